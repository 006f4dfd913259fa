// quillo-probe commands of this topic: the native caption document.
#include <cstdio>
#include <string>

#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "platform/TextEncoding.h"
#include "tools/probe/Probe.h"

// cap-dump FILE: loads a caption document and prints one line per row of every program, tab-separated:
// program letter, row, start, stop ("-" when none), display mode, horizontal and vertical position,
// justification, plain text (line breaks shown as "|").
int ProbeCapDump(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("cap-dump FILE");
  CQuilloDoc doc;
  int err = CNativeFile::Load(args[0], doc);
  if (err != 0) {
    std::fprintf(stderr, "Error: %d\n", err);
    return 1;
  }
  for (int p = 0; p < kProgramCount; ++p) {
    doc.SetCurrentProgram(p);
    for (int r = 1; r <= doc.GetRowCount(); ++r) {
      CTimecode start, stop;
      const bool hasStart = doc.GetStartTime(r, start);
      const bool hasStop = doc.GetStopTime(r, stop);
      uint16_t mode = 0;
      float h = 0, v = 0;
      int16_t j = 2;
      doc.GetDisplayMode(r, mode);
      doc.GetHorzPos(r, h);
      doc.GetVertPos(r, v);
      doc.GetJustify(r, j);
      std::u16string plain;
      doc.GetRowPlainText(r, plain);
      std::u16string shown;
      for (char16_t c : plain) shown.push_back(c == u'\r' || c == u'\n' ? u'|' : c);
      std::printf("%c\t%d\t%s\t%s\t%u\t%s\t%s\t%s\t%s\n", 'A' + p, r, hasStart ? start.GetText().c_str() : "-",
                  hasStop ? stop.GetText().c_str() : "-", mode, CQuilloDoc::FormatHorzPosition(h).c_str(),
                  CQuilloDoc::FormatVertPosition(v).c_str(), CQuilloDoc::FormatJustification(j).c_str(),
                  Utf16ToUtf8(shown).c_str());
    }
  }
  return 0;
}
