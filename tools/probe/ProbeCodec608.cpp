// quillo-probe commands of the 608 codecs: decode an SCC file to rows, encode a document to SCC lines.
#include <cstdio>
#include <fstream>
#include <string>

#include "codec/CCapDecoder.h"
#include "devices/CCaptionControl.h"
#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "formats/broadcast/CSccFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "tools/probe/Probe.h"

// decode608 FILE.scc CHANNEL: one line per decoded row: start time code, display mode, vertical and
// horizontal position (as the grid shows them), the plain text with its line breaks written as \n.
// A file whose first time code has ";" before the frames counts in drop frame.
int ProbeDecode608(const ProbeArgs& args) {
  if (args.size() != 2) return ProbeUsage("decode608 FILE.scc CC1|CC2|CC3|CC4");
  const std::string& ch = args[1];
  if (ch.size() != 3 || ch[0] != 'C' || ch[1] != 'C' || ch[2] < '1' || ch[2] > '4')
    return ProbeUsage("decode608 FILE.scc CC1|CC2|CC3|CC4");
  int nChannel = ch[2] - '1';
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::vector<std::pair<std::string, std::vector<uint8_t>>> lines;
  std::string line;
  int nMode = -1;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.find("Scenarist_SCC") != std::string::npos) continue;
    if (line.find_first_of("\t ") == std::string::npos) continue;
    std::string_view tcView;
    std::vector<uint8_t> bytes;
    CSccFile::ParseDataLine(line, tcView, bytes, false);
    std::string tc(tcView);
    if (nMode < 0) nMode = tc.find(';') != std::string::npos ? TC_MODE_NTSC_DF : TC_MODE_NTSC_NDF;
    lines.emplace_back(tc, std::move(bytes));
  }
  if (nMode < 0) nMode = TC_MODE_NTSC_NDF;
  CCaptionRowCollector sink;
  CCapDecoder dec;
  dec.Init(nullptr, &sink, 1, nMode);
  dec.SetOptions(1u << nChannel, false, false, false, false, false);
  dec.BeginDecoding();
  int nField = nChannel >= 2 ? 1 : 0;
  for (const auto& [tc, bytes] : lines) {
    CTimecode t(tc, nMode);
    for (size_t off = 0; off < bytes.size(); off += 1050)
      dec.DecodeCaptionFileDataInParts(static_cast<uint32_t>(t.GetFrames()), bytes.data() + off,
                                       std::min<size_t>(1050, bytes.size() - off), nField);
  }
  dec.EndDecoding();
  for (const CaptionRowOut& r : sink.m_rows) {
    std::u16string text;
    for (char16_t c : r.m_strText) {
      if (c == u'\r') text += u"\\n";
      else text += c;
    }
    std::printf("%s\t%d\t%s\t%s\t%s\n", CTimecode(r.m_nStartFrame, nMode).GetText().c_str(), r.m_nDisplayMode,
                CQuilloDoc::FormatVertPosition(r.m_fVertPos).c_str(), CQuilloDoc::FormatHorzPosition(r.m_fHorzPos).c_str(),
                Utf16ToUtf8(text).c_str());
  }
  return 0;
}

// encode608 FILE.cap: the SCC lines that the document's current program encodes to.
int ProbeEncode608(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("encode608 FILE.cap");
  CQuilloDoc doc;
  if (int err = CNativeFile::Load(args[0], doc)) {
    std::fprintf(stderr, "cannot load %s (error %d)\n", args[0].c_str(), err);
    return 1;
  }
  CSilentReporter rep;
  CCaptionControl cc;
  cc.SetReporter(&rep);
  doc.SetRowFormatter(&cc);
  cc.BeginFileMode(0, doc.GetProgramChannel());
  doc.GetCapStream().Clear();
  cc.EncodeProgramRows(doc, doc.GetCapStream(), false, true, false, false, true);
  cc.EndFileMode();
  std::string out;
  CSccFile::DrainStream(doc.GetCapStream(), 4, false, false, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!rep.m_strLastMessage.empty()) std::fprintf(stderr, "%s\n", rep.m_strLastMessage.c_str());
  return 0;
}
