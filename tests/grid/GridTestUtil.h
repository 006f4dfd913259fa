// Fixtures of the caption grid tests: a document with a caption device facade, a grid core on it with a
// recording host and an in-memory clipboard.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/RichTextHelpers.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"
#include "platform/TextEncoding.h"

// Lets grid tests run without a window or a system clipboard: what the grid core asks of its host
// lands in lists that a test reads back, and copied data lands in a map. The fixture's constructor
// does the wiring, fills the rows and only then wipes the traces of that setup, so recorded
// messages and undo steps come from the test's own actions. Results can be read from the document
// directly or through the grid's cells.
struct MemoryClipboard : IGridClipboard {
  std::map<std::string, std::string> items;
  bool bHeld = false;
  bool HasFormat(const std::string& m) const override { return items.count(m) != 0; }
  std::string GetData(const std::string& m) const override {
    // A format that is absent and one stored empty both give an empty string; HasFormat tells them
    // apart.
    auto it = items.find(m);
    return it == items.end() ? std::string() : it->second;
  }
  bool SetData(const std::vector<std::pair<std::string, std::string>>& v) override {
    // Each call replaces the whole content, so formats from an earlier copy do not linger.
    items.clear();
    for (auto& [k, b] : v) items[k] = b;
    return true;
  }
  bool IsHeldOpen() const override { return bHeld; }
};

struct RecordingHost : IGridHost {
  struct Msg {
    unsigned nMsg;
    intptr_t w, l;
    bool bPosted;
  };
  std::vector<Msg> messages;
  std::vector<std::string> boxes;
  bool bPasteOk = true;
  int nPasteOptionCalls = 0;
  intptr_t SendViewMessage(unsigned m, intptr_t w, intptr_t l) override {
    messages.push_back({m, w, l, false});
    return 0;
  }
  void PostViewMessage(unsigned m, intptr_t w, intptr_t l) override { messages.push_back({m, w, l, true}); }
  // The answer is Ok whatever buttons were offered; a test that needs another answer must override
  // this.
  ReportAnswer ShowMessage(const std::string& t, ReportButtons, ReportIcon) override {
    boxes.push_back(t);
    return ReportAnswer::Ok;
  }
  bool EditPasteOptions(ImportOptions&) override {
    ++nPasteOptionCalls;
    return bPasteOk;
  }
  int Count(unsigned m) const {
    int n = 0;
    for (auto& x : messages) n += x.nMsg == m;
    return n;
  }
};

// A small program: rows 1 to 8 with start times two seconds apart and text, rows 9 and 10 empty.
struct GridFixture {
  CQuilloDoc doc;
  CConfiguration cfg;
  CCaptionControl facade;
  CFormGridCore grid;
  RecordingHost host;
  MemoryClipboard clip;

  explicit GridFixture(int nTimedRows = 8) {
    doc.SetRowFormatter(&facade);
    grid.Attach(&doc, &cfg, &facade);
    grid.SetHost(&host);
    grid.SetClipboard(&clip);
    grid.InitColumnWidths(7);
    grid.OnInitialUpdate();
    for (int r = 1; r <= nTimedRows; ++r) {
      // The row number times 60 is the start in frames, so row 3 starts at frame 180.
      doc.SetStartTimeText(r, CTimecode(static_cast<int64_t>(r) * 60, doc.GetTimeCodeMode()).GetText());
      doc.SetRowText(r, "Caption row " + std::to_string(r));
    }
    grid.Param().ClearAll();
    host.messages.clear();
  }
  std::string Plain(int row, int program = -1) const {
    std::u16string s;
    doc.GetRowPlainText(row, s, program);
    return Utf16ToUtf8(s);
  }
  std::string Cell(int row, int col) const {
    GridCell c;
    grid.ReadCell(row, col, c);
    // The text column comes back as RTF and is reduced to plain text; other columns are returned
    // as they are.
    return col == COL_TEXT ? Utf16ToUtf8(RtfToPlainText(c.text)) : c.text;
  }
  size_t UndoCount() { return grid.Param().Current().undo.size(); }
};
