// Helpers of the caption-data and subtitle-script tests: a document of rows built from short texts, the
// readers and writers run through the format registry, rows read back as short texts.
#pragma once

#include <string>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "document/RtfReader.h"
#include "formats/FormatRegistry.h"
#include "formats/common/CueRichText.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace scripttest {

// A document whose current program starts without rows.
struct TestDoc {
  CQuilloDoc doc;
  explicit TestDoc(int nMode = 0) {
    doc.SetTimeCodeMode(nMode);
    doc.GetProgram()->RemoveAllRows();
  }
  // A row: its start (empty: none) and text ("|" between lines; "*" toggles bold, "_" italic). UTF-8.
  CGridRow* Add(const std::string& start, const std::string& text = {}, float h = -1.0f, float v = -2.0f) {
    CGridRow* r = doc.AddRow();
    if (!start.empty()) r->SetStartTimeText(start);
    r->SetHorzPos(h);
    r->SetVertPos(v);
    if (text.empty()) return r;
    CCueText t(1);
    uint8_t attrs = 0;
    for (char16_t c : Utf8ToUtf16(text)) {
      if (c == u'|')
        t.emplace_back();
      else if (c == u'*')
        attrs ^= kCueBold;
      else if (c == u'_')
        attrs ^= kCueItalic;
      else
        t.back().Append(c, attrs);
    }
    r->SetText(CueTextToRtf(t, DefaultCaptionCharFormat()));
    return r;
  }
};

// "start text" of every row (text lines joined by "|", UTF-8), "start" alone for a row without text.
inline std::vector<std::string> Rows(const CQuilloDoc& doc) {
  std::vector<std::string> out;
  for (int i = 1; i <= doc.GetRowCount(); ++i) {
    std::string rtf;
    doc.GetRowText(i, rtf);
    std::string s = doc.GetRow(i)->GetStartTimeText();
    const CCueText t = RtfToCueText(rtf);
    if (!t.empty()) s += " " + Utf16ToUtf8(CueTextPlain(t, u'|'));
    out.push_back(s);
  }
  return out;
}

// The attributes of the characters of a row's line (kCue bits per character).
inline std::vector<uint8_t> LineAttrs(const CQuilloDoc& doc, int nRow, size_t nLine) {
  std::string rtf;
  doc.GetRowText(nRow, rtf);
  const CCueText t = RtfToCueText(rtf);
  std::vector<uint8_t> out;
  if (nLine >= t.size()) return out;
  for (const CCueRun& r : t[nLine].runs) out.insert(out.end(), r.text.size(), r.attrs);
  return out;
}

struct FormatRun {
  CSilentReporter reporter;
  FormatContext ctx{reporter};
  ImportOptions importOptions;
  ExportOptions exportOptions;

  int Read(int nId, const std::string& bytes, CQuilloDoc& doc) {
    CByteSource src(bytes);
    const FormatDescriptor* f = FindImportFormat(nId);
    if (!f) return -1;
    return f->Reader()(src, importOptions, doc, ctx);
  }
  int Write(int nId, const CQuilloDoc& doc, std::string& out) {
    CByteSink sink;
    const FormatDescriptor* f = FindExportFormat(nId);
    if (!f) return -1;
    const int r = f->Writer()(doc, exportOptions, sink, ctx);
    out = sink.Bytes();
    return r;
  }
};

inline std::string Utf16Le(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

}  // namespace scripttest
