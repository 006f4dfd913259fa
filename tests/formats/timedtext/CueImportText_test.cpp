// The import's own way from cue bytes to row RTF (each cue decoded as it is read, flat units written straight
// to RTF, the bytes read whole or from the file in blocks) against the general way: ReadCueBlocks, then the cue
// text as a rich-text content through the RTF writer. Both must give the same cues and the same bytes.
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <random>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "document/RtfWriter.h"
#include "formats/FormatRegistry.h"
#include "formats/common/CueRichText.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/timedtext/SrtVttReader.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "tests/TestFiles.h"

namespace {

// The RTF of a cue as a content: each line a paragraph in the alignment, each unit the base with its
// attributes.
std::string ContentRtf(const CCueText& text, const CHARFORMAT2W& base, uint16_t alignment) {
  CRichTextContent content;
  content.Clear(base, alignment);
  uint32_t formats[8];
  for (uint8_t a = 0; a < 8; ++a) formats[a] = content.formats.Add(CueAttrFormat(base, a));
  for (size_t i = 0; i < text.size(); ++i) {
    if (i) {
      content.text.push_back(u'\r');
      content.charFormat.push_back(formats[0]);
      content.paraAlign.push_back(alignment);
    }
    for (const auto& run : text[i].runs) {
      content.text += run.text;
      content.charFormat.insert(content.charFormat.end(), run.text.size(), formats[run.attrs & 7]);
    }
  }
  return CRtfWriter::Write(content);
}

std::vector<CHARFORMAT2W> Bases() {
  std::vector<CHARFORMAT2W> bases{DefaultCaptionCharFormat()};
  CHARFORMAT2W coloured = DefaultCaptionCharFormat();
  coloured.dwEffects &= ~(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
  coloured.crTextColor = 0x0000FFFF;
  coloured.crBackColor = 0x00800000;
  coloured.dwEffects |= CFE_ITALIC;  // the base's own italic is replaced by the cue's
  bases.push_back(coloured);
  CHARFORMAT2W other = DefaultCaptionCharFormat();
  other.SetFaceName(u" Ar{i}al; ");
  other.bCharSet = 238;  // a font of another code page: characters outside ASCII as \u
  other.bPitchAndFamily = 0x22;
  other.yHeight = 245;
  other.crTextColor = 0x00030201;
  other.dwEffects = CFE_AUTOBACKCOLOR;
  bases.push_back(other);
  return bases;
}

TEST(CueImportText, FlatUnitsWriteWhatTheContentWrites) {
  const CCueText cases[] = {
      {},
      {CCueLine{}},
      {CCueLine{}, CCueLine{}},
      {CCueLine{}, CCueLine{{{u"after an empty first line", 0}}}},
      {CCueLine{{{u"Hello", 0}}}},
      {CCueLine{{{u"one ", 0}, {u"two", kCueBold}}}, CCueLine{{{u"\u00E9\u20AC\u00A7 ", kCueItalic | kCueUnderline}}}},
      {CCueLine{{{u"a", kCueBold | kCueItalic | kCueUnderline}}}, CCueLine{}, CCueLine{{{u"b", 0}}}},
      // A mark inside a line (a character reference): the paragraphs past the lines are left aligned.
      {CCueLine{{{u"x\ry", kCueBold}}}, CCueLine{{{u"z\r", 0}}}},
      {CCueLine{{{u"\rlead", 0}}}},
      // Neighbouring runs of one look, braces, backslashes, tabs, controls and a surrogate pair.
      {CCueLine{{{u"{a}", kCueItalic}, {u"\\b\t", kCueItalic}, {u"\x01\x7F\U0001F600 ", 0}}}},
      {CCueLine{{{u" ", kCueUnderline}}}, CCueLine{{{u"\u2019\u0152\u00FF\u0100", kCueBold}}}},
  };
  std::string flat;
  const std::vector<CHARFORMAT2W> bases = Bases();
  for (const CHARFORMAT2W& base : bases) {
    for (uint16_t align : {PFA_CENTER, PFA_LEFT, PFA_RIGHT, PFA_JUSTIFY}) {
      for (const auto& text : cases) {
        const std::string want = ContentRtf(text, base, align);
        EXPECT_EQ(CueTextToRtf(text, base, align), want);
        CueTextToRtf(text, base, align, flat);
        EXPECT_EQ(flat, want);
      }
    }
  }

  // Random lines of random runs, the units drawn from what cue files hold.
  std::mt19937 rng(14);
  const char16_t pool[] = {u'a', u'Z', u' ', u' ', u'\t', u'\r', u'{', u'}', u'\\', u';', u'\x05', u'\u00E9',
                           u'\u20AC', u'\u0416', char16_t(0xD83D), char16_t(0xDE00), u'0', u'\u00A0'};
  for (int n = 0; n < 3000; ++n) {
    CCueText text(rng() % 5);
    for (auto& line : text) {
      const int runs = static_cast<int>(rng() % 4);
      for (int r = 0; r < runs; ++r) {
        CCueRun run;
        run.attrs = static_cast<uint8_t>(rng() % 8);
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) run.text.push_back(pool[rng() % std::size(pool)]);
        line.runs.push_back(run);
      }
    }
    const CHARFORMAT2W& base = bases[n % bases.size()];
    const uint16_t align = static_cast<uint16_t>(1 + rng() % 4);
    ASSERT_EQ(CueTextToRtf(text, base, align), ContentRtf(text, base, align)) << n;
  }
}

// A cue file of random blocks: numbers, identifiers, time lines good, short and bad, settings, tags,
// references, trailing blanks, blank-only lines, missing blank lines and 8-bit bytes.
std::string RandomCueFile(std::mt19937& rng, CueFormat format) {
  const bool vtt = format == CueFormat::WebVtt;
  const bool yt = format == CueFormat::YouTube;
  auto pick = [&](std::initializer_list<const char*> v) { return std::string(*(v.begin() + rng() % v.size())); };
  std::string f;
  if (vtt && rng() % 8) f += "WEBVTT\n\n";
  if (rng() % 4 == 0) f = "\xEF\xBB\xBF" + f;
  const int blocks = 1 + static_cast<int>(rng() % 12);
  for (int b = 0; b < blocks; ++b) {
    if (!yt && rng() % 3) f += std::to_string(b + 1) + "\n";
    const int s = static_cast<int>(rng() % 5000), e = s + static_cast<int>(rng() % 3000);
    char t[64];
    if (yt) {
      std::snprintf(t, sizeof t, "00:00:%02d.%03d,00:00:%02d.%03d", s / 1000 % 60, s % 1000, e / 1000 % 60,
                    e % 1000);
      f += std::string(t) + "\n";
    } else {
      const char sep = vtt ? '.' : ',';
      std::snprintf(t, sizeof t, "00:00:%02d%c%03d --> 00:00:%02d%c%03d", s / 1000 % 60, sep, s % 1000,
                    e / 1000 % 60, sep, e % 1000);
      std::string line = t;
      if (rng() % 10 == 0) line[7] = 'x';                  // a time that cannot be read
      if (rng() % 10 == 0) line = vtt ? line.substr(3) : line.substr(0, 8) + " --> " + line.substr(17, 8);
      if (vtt && rng() % 2)
        line += pick({" align:start line:85% position:23% size:50%", " A:end L:3 T:40%,line-left",
                      " line:-2 align:middle", " size:  position:", " align:left position:60%,end size:30%"});
      f += line + "\n";
    }
    const int lines = static_cast<int>(rng() % 4);
    for (int l = 0; l < lines; ++l) {
      std::string text;
      for (int k = static_cast<int>(rng() % 6); k > 0; --k)
        text += pick({"word", " ", "  ", "\t", "<b>", "</b>", "<i>", "</i>", "<u>", "</u>", "<c.yellow>", "</c>",
                      "<v Bob>", "<00:00:01.000>", "&amp;", "&lt;", "&gt;", "&#13;", "&#x41;", "&hellip;",
                      "&euro;", "&nbsp;", "&", "<", "\xC3\xA9", "\xE2\x99\xAA", "\xF0\x9F\x98\x80", "\xE9",
                      "42", "WEBVTT"});
      f += text + "\n";
    }
    // Usually a blank line ends the block; sometimes it holds blanks, or is missing.
    f += pick({"\n", "\n", "\n", "  \n", "\t\n", ""});
  }
  if (rng() % 2) f += "\r\n";
  return f;
}

// Every log line, in order.
class CLogReporter : public CSilentReporter {
public:
  void Log(const std::string& line) override {
    CSilentReporter::Log(line);
    m_lines.push_back(line);
  }
  std::vector<std::string> m_lines;
};

std::vector<CCueRow> ReadRows(CByteSource& source, CueFormat format, IReporter& reporter, size_t block,
                              CueRowsRead& result) {
  std::vector<CCueRow> rows;
  result = ReadCueRows(source, format, reporter, [&](CCueRow& cue) { rows.push_back(std::move(cue)); }, block);
  return rows;
}

// The cues of the bytes as the import reads them: from the bytes, and from the file in blocks of `block`.
struct CImportReads {
  std::vector<CCueRow> fromBytes, fromFile;
  std::vector<std::string> bytesLog, fileLog;
};

CImportReads ReadBothWays(const std::string& bytes, const std::string& path, CueFormat format, size_t block) {
  CImportReads r;
  CueRowsRead result;
  CLogReporter bytesLog, fileLog;
  CByteSource source(bytes);
  r.fromBytes = ReadRows(source, format, bytesLog, block, result);
  EXPECT_EQ(result, CueRowsRead::Done);
  WriteWholeFile(path, bytes);
  CInputFile file;
  EXPECT_TRUE(file.Open(path));
  CByteSource fileSource(file);
  r.fromFile = ReadRows(fileSource, format, fileLog, block, result);
  EXPECT_EQ(result, CueRowsRead::Done);
  r.bytesLog = bytesLog.m_lines;
  r.fileLog = fileLog.m_lines;
  return r;
}

void ExpectSameRow(const CCueRow& got, const CCueRow& want) {
  EXPECT_EQ(got.nStartMs, want.nStartMs);
  EXPECT_EQ(got.nEndMs, want.nEndMs);
  EXPECT_EQ(got.nLine, want.nLine);
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(got.fHorzPos, want.fHorzPos);
  EXPECT_EQ(got.fVertPos, want.fVertPos);
  EXPECT_EQ(got.nJustify, want.nJustify);
}

// The import's cues, read from the bytes and from the file in blocks of a few bytes (so that cues, lines and
// CR LF pairs lie across block edges), against the cues of the block reader: the same times, log lines, RTF
// and WebVTT layout.
TEST(CueImportText, ImportCuesAreTheCuesOfTheBlockReader) {
  CScratchDir dir;
  const std::string path = dir / "in.txt";
  std::mt19937 rng(1405);
  const CHARFORMAT2W& base = DefaultCaptionCharFormat();
  for (CueFormat format : {CueFormat::SubRip, CueFormat::WebVtt, CueFormat::YouTube}) {
    for (int n = 0; n < 1500; ++n) {
      std::string file = RandomCueFile(rng, format);
      if (rng() % 3 == 0)
        for (char& c : file)
          if (c == '\n' && rng() % 2) c = '\r';
      if (rng() % 4 == 0) {
        std::string crlf;
        for (char c : file) {
          if (c == '\n' && rng() % 2) crlf += '\r';
          crlf += c;
        }
        file = crlf;
      }
      const size_t block = 1 + rng() % 24;
      CLogReporter blockLog;
      CByteSource source(file);
      const CCueReadResult blocks = ReadCueBlocks(source, format, blockLog);
      const CImportReads reads = ReadBothWays(file, path, format, block);
      ASSERT_EQ(reads.fromBytes.size(), blocks.cues.size()) << file;
      ASSERT_EQ(reads.fromFile.size(), blocks.cues.size()) << file << block;
      EXPECT_EQ(reads.bytesLog, blockLog.m_lines);
      EXPECT_EQ(reads.fileLog, blockLog.m_lines);
      for (size_t i = 0; i < blocks.cues.size(); ++i) {
        const CReadCue& want = blocks.cues[i];
        CCueRow expected;
        expected.nStartMs = want.nStartMs;
        expected.nEndMs = want.nEndMs;
        expected.nLine = want.nLine;
        if (!want.text.empty()) expected.text = CueTextToRtf(want.text, base, PFA_CENTER);
        if (format == CueFormat::WebVtt) {
          const CVttCueSettings& st = want.settings;
          ParseVttCueSetting(expected.fHorzPos, expected.fVertPos, expected.nJustify, st.line, st.align,
                             st.position, st.size, want.nTextLines);
        }
        SCOPED_TRACE(file);
        ExpectSameRow(reads.fromBytes[i], expected);
        ExpectSameRow(reads.fromFile[i], expected);
      }
    }
  }
}

// A byte-order mark starts the first line whatever the block size; the blocks may end inside it.
TEST(CueImportText, ByteOrderMarkAcrossBlockEdges) {
  CScratchDir dir;
  const std::string vtt = "\xEF\xBB\xBFWEBVTT\r\n\r\n00:00:01.000 --> 00:00:02.000 align:start\r\nA\r\n";
  const std::string srt = "\xEF\xBB\xBF" "1\n00:00:01,000 --> 00:00:02,000\n<i>A</i>\n";
  const std::string bare = "\xEF\xBB\xBF" "00:00:01.000,00:00:02.000\nA";
  const std::pair<CueFormat, std::string> cases[] = {
      {CueFormat::WebVtt, vtt},
      {CueFormat::SubRip, srt},
      {CueFormat::YouTube, bare},
      {CueFormat::SubRip, "\xEF\xBB\xBF"},
      {CueFormat::SubRip, "\xEF\xBB"},
      {CueFormat::WebVtt, "\xEF\xBB\xBF\nWEBVTT\n\n00:00:01.000 --> 00:00:02.000\nA"},
  };
  for (const auto& [format, bytes] : cases) {
    for (size_t block : {1, 2, 3, 4, 7, 64}) {
      SCOPED_TRACE(bytes + " " + std::to_string(block));
      const CImportReads reads = ReadBothWays(bytes, dir / "bom.txt", format, block);
      ASSERT_EQ(reads.fromFile.size(), reads.fromBytes.size());
      for (size_t i = 0; i < reads.fromBytes.size(); ++i) ExpectSameRow(reads.fromFile[i], reads.fromBytes[i]);
      EXPECT_EQ(reads.fileLog, reads.bytesLog);
      const bool oneCue = bytes.size() > 3;
      ASSERT_EQ(reads.fromBytes.size(), oneCue ? 1u : 0u);
      if (oneCue) {
        EXPECT_EQ(reads.fromBytes[0].nStartMs, 1000);
      }
    }
  }
}

// A file without the WebVTT signature that the operator refuses gives no cue, read either way.
TEST(CueImportText, RefusedFileGivesNoCue) {
  class CRefuse : public CSilentReporter {
  public:
    bool IsBatchMode() const override { return false; }
    ReportAnswer Ask(const std::string&, ReportButtons, ReportAnswer, ReportIcon) override {
      return ReportAnswer::Cancel;
    }
  } refuse;
  CScratchDir dir;
  const std::string bytes = "\n00:00:01.000 --> 00:00:02.000\nText\n\n00:00:03.000 --> 00:00:04.000\nMore\n";
  CueRowsRead result;
  CByteSource source(bytes);
  EXPECT_TRUE(ReadRows(source, CueFormat::WebVtt, refuse, 4, result).empty());
  EXPECT_EQ(result, CueRowsRead::Refused);
  const std::string path = dir / "refused.vtt";
  WriteWholeFile(path, bytes);
  CInputFile file;
  ASSERT_TRUE(file.Open(path));
  CByteSource fileSource(file);
  EXPECT_TRUE(ReadRows(fileSource, CueFormat::WebVtt, refuse, 4, result).empty());
  EXPECT_EQ(result, CueRowsRead::Refused);
}

// The import of a cue file's path reads the open file; the rows are those of its bytes. A folder fails with
// the reason the whole-file reader gives, and a read that fails midway fails the import with its reason.
TEST(CueImportText, ImportOfAPathGivesTheRowsOfTheBytes) {
  CScratchDir dir;
  std::mt19937 rng(59);
  for (CueFormat format : {CueFormat::SubRip, CueFormat::WebVtt, CueFormat::YouTube}) {
    const int id = static_cast<int>(format);
    SCOPED_TRACE(id);
    ASSERT_TRUE(GetDocFormatTable().ReaderReadsFile(id));
    std::string bytes = format == CueFormat::WebVtt ? "WEBVTT\r\n\r\n" : "";
    while (bytes.size() < 3 * kFileLineBlockBytes) bytes += RandomCueFile(rng, format);
    const std::string path = dir / "in.txt";
    WriteWholeFile(path, bytes);
    CSilentReporter reporter;
    FormatContext ctx(reporter);
    ImportOptions options;
    CQuilloDoc fromPath, fromBytes;
    ASSERT_EQ(ImportDocumentFile(fromPath, &GetDocFormatTable(), id, path, options, ctx, ImportPlacement::NewDocument),
              0);
    CByteSource source(bytes);
    ASSERT_EQ(ImportDocument(fromBytes, &GetDocFormatTable(), id, source, options, ctx, ImportPlacement::NewDocument),
              0);
    ASSERT_GT(fromPath.GetRowCount(), 100);
    ASSERT_EQ(fromPath.GetRowCount(), fromBytes.GetRowCount());
    for (int r = 1; r <= fromPath.GetRowCount(); ++r) EXPECT_TRUE(*fromPath.GetRow(r) == *fromBytes.GetRow(r)) << r;
    // The cues are far from time order and overlap: the captions show the cues of their times together (a
    // cue shown while others start or end is in each of those captions; of more than kMaxStackedRows at once
    // the latest), so every row's text is the text of a cue, and each start frame has its caption.
    std::vector<std::pair<int64_t, std::string>> cues;
    for (const CReadCue& cue : ReadCueBlocks(source, format, reporter).cues) {
      CTimecode tc(0, fromBytes.GetTimeCodeMode());
      tc.FromMilliseconds(static_cast<double>(cue.nStartMs), RealFrameRateOfIndex(options.ImportFrameRate));
      if (!cue.text.empty()) cues.emplace_back(tc.GetFrames(), CueTextToRtf(cue.text, DefaultCaptionCharFormat()));
    }
    std::stable_sort(cues.begin(), cues.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> want, got;
    for (const auto& cue : cues) want.push_back(cue.second);
    for (int r = 1; r <= fromBytes.GetRowCount(); ++r)
      if (!fromBytes.GetRow(r)->GetText().empty()) got.push_back(fromBytes.GetRow(r)->GetText());
    const std::set<std::string> texts(want.begin(), want.end());
    for (const std::string& text : got) EXPECT_TRUE(texts.count(text)) << text;
    std::set<int64_t> starts;
    for (const auto& cue : cues) starts.insert(cue.first);
    EXPECT_GE(got.size(), starts.size());

    CQuilloDoc doc;
    std::string unused, why;
    ASSERT_FALSE(ReadWholeFile(dir.Path().string(), unused, &why));
    EXPECT_EQ(ImportDocumentFile(doc, &GetDocFormatTable(), id, dir.Path().string(), options, ctx,
                                 ImportPlacement::NewDocument),
              kErrImportFailed);
    EXPECT_EQ(reporter.m_strLastLog, "Import from " + dir.Path().string() + " failed: " + why);

    // The file grows past the size it may have after it was opened.
    CInputFile file;
    ASSERT_TRUE(file.Open(path, nullptr, bytes.size()));
    WriteWholeFile(path, bytes + bytes);
    CByteSource grown(file);
    CQuilloDoc partial;
    EXPECT_EQ(LoadSrtWebVtt(grown, format, partial, CCueImportOptions(), reporter), kErrImportFailed);
    EXPECT_EQ(reporter.m_strLastLog,
              "Import from " + path + " failed: the file is larger than " + std::to_string(bytes.size()) + " bytes");
  }
}

}  // namespace
