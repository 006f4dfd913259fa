// Helpers of the timed-text tests: documents built from a few rows, imports and exports through the format
// registry, and row facts read back.
#pragma once

#include <string>
#include <vector>

#include "document/CGridData.h"
#include "document/CQuilloDoc.h"
#include "document/ImportExportDispatch.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/common/CaptionTextCompose.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace tttest {

struct RowSpec {
  std::string start;      // time code, empty for none
  std::u16string text;    // '\r' between lines; "*" toggles italic
  float h = -1.0f, v = -2.0f;
  int16_t justify = 2;
  uint16_t mode = 0;
};

inline std::string Rtf(const std::u16string& text) {
  CCaptionTextComposer c(DefaultCaptionCharFormat(), PFA_CENTER);
  bool italic = false;
  for (char16_t ch : text) {
    if (ch == u'*') {
      italic = !italic;
      continue;
    }
    if (ch == u'\r') c.LineBreak();
    else c.Append(ch, italic ? kComposeItalic : 0);
  }
  return c.TakeRtf();
}

// The current program's rows become these.
inline void AddRows(CQuilloDoc& doc, const std::vector<RowSpec>& rows) {
  doc.GetProgram()->RemoveAllRows();
  for (const RowSpec& r : rows) {
    CGridRow* row = doc.AddRow();
    if (!r.start.empty()) row->SetStartTimeText(r.start);
    row->SetText(r.text.empty() ? std::string() : Rtf(r.text), 0);
    row->SetHorzPos(r.h);
    row->SetVertPos(r.v);
    row->SetJustify(r.justify);
    row->SetDisplayMode(r.mode);
  }
}

inline std::string Export(const CQuilloDoc& doc, int id, ExportOptions options = {}, int* pError = nullptr,
                          CByteSink* pSink = nullptr) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSink local;
  CByteSink& sink = pSink ? *pSink : local;
  const FormatDescriptor* f = FindExportFormat(id);
  const int error = f ? f->Writer()(doc, options, sink, ctx) : -1;
  if (pError) *pError = error;
  return sink.Bytes();
}

// Imports as a new document through the dispatcher; `bInto` reads into the document as it is.
inline int Import(CQuilloDoc& doc, int id, const std::string& bytes, ImportOptions options = {}, bool bInto = false) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSource source(bytes);
  return ImportDocument(doc, &GetDocFormatTable(), id, source, options, ctx,
                        bInto ? ImportPlacement::IntoDocument : ImportPlacement::NewDocument);
}

// "start|plain text" of each row ("" start when it has none), lines joined by "/".
inline std::vector<std::string> RowSummary(const CQuilloDoc& doc) {
  std::vector<std::string> out;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    CTimecode tc;
    std::string s = doc.GetStartTime(r, tc) ? tc.GetText() : std::string();
    std::vector<std::u16string> lines;
    const int n = doc.GetRowTextLines(r, lines);
    std::string text;
    for (int i = 0; i < n; ++i) {
      if (i) text += "/";
      for (char16_t ch : lines[static_cast<size_t>(i)]) text += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    out.push_back(s + "|" + text);
  }
  return out;
}

inline size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace tttest
