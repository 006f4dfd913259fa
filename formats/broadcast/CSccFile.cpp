// SCC caption file: the text-word layer (lines, time codes, four-digit words with odd parity) and the
// format entries that connect it to the CEA-608 decoder and the caption stream encoder.
#include "formats/broadcast/CSccFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>

#include "codec/CCapDecoder.h"
#include "codec/Cea608Codes.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCapStream.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/common/CaptionTextLineReader.h"
#include "formats/common/TimedRows.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace {

// The value of each byte as a hexadecimal digit; a byte that is not one counts as 0.
constexpr auto kHexValue = [] {
  std::array<uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
  return t;
}();

// Each byte as written: its 7 data bits, and the same for field-1 data, where 0x09 is read as 0x00; and
// whether it carries odd parity.
constexpr auto kDataBits = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b & 0x7F);
  return t;
}();
constexpr auto kField1Data = [] {
  std::array<uint8_t, 256> t = kDataBits;
  for (int b = 0; b < 256; ++b)
    if (t[b] == 0x09) t[b] = 0;
  return t;
}();
constexpr auto kOddParityOk = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = std::popcount(static_cast<unsigned>(b)) & 1;
  return t;
}();

bool IsTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Each byte as the two hexadecimal digits of its 7 bits with odd parity.
const auto kParityHex = [] {
  const char digits[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const uint8_t v = Cea608OddParity(static_cast<uint8_t>(b));
    t[b] = {digits[v >> 4], digits[v & 15]};
  }
  return t;
}();

// Writes the data bytes of the word at w (its first four characters) to out, through `data` (kDataBits or
// kField1Data), and returns where they end; a word whose bytes do not both carry odd parity goes to pFaults.
[[gnu::always_inline]] inline uint8_t* PutWord(const char* w, uint8_t* out, const uint8_t* base, const uint8_t* data,
                                               std::vector<CSccFile::ParityFault>* pFaults) {
  const uint8_t raw1 = static_cast<uint8_t>((kHexValue[static_cast<uint8_t>(w[0])] << 4) |
                                            kHexValue[static_cast<uint8_t>(w[1])]);
  const uint8_t raw2 = static_cast<uint8_t>((kHexValue[static_cast<uint8_t>(w[2])] << 4) |
                                            kHexValue[static_cast<uint8_t>(w[3])]);
  if (pFaults && !(kOddParityOk[raw1] & kOddParityOk[raw2]))
    pFaults->push_back({static_cast<uint32_t>(out - base), raw1, raw2});
  out[0] = data[raw1];
  out[1] = data[raw2];
  return out + 2;
}

}  // namespace

bool CSccFile::IsHeaderLine(std::string_view line) {
  return line.find(kSccHeader) != std::string_view::npos || line.find(kGlaHeader) != std::string_view::npos;
}

void CSccFile::ParseDataLine(std::string_view line, std::string_view& timecode, std::vector<uint8_t>& bytes,
                             bool bField1, std::vector<ParityFault>* pParityFaults) {
  size_t pos = 0;
  const size_t n = line.size();
  while (pos < n && line[pos] != '\t' && line[pos] != ' ') ++pos;
  timecode = line.substr(0, pos);
  // One separator after the time code; a second TAB becomes part of the first word.
  if (pos < n && (line[pos] == '\t' || line[pos] == ' ')) ++pos;
  // Every word takes at least four characters and gives two bytes: room for them all first, cut to what
  // the words gave at the end.
  const size_t at = bytes.size();
  bytes.resize(at + (n - pos) / 2 + 2);
  uint8_t* const base = bytes.data();
  uint8_t* out = base + at;
  const char* p = line.data();
  const uint8_t* const data = bField1 ? kField1Data.data() : kDataBits.data();
  while (pos < n) {
    // Nearly every word is four characters and a blank; the line's last word and any other take the long way.
    if (pos + 4 < n && p[pos + 4] == ' ' && p[pos] != ' ' && p[pos + 1] != ' ' && p[pos + 2] != ' ' &&
        p[pos + 3] != ' ') {
      out = PutWord(p + pos, out, base, data, pParityFaults);
      pos += 5;
      continue;
    }
    if (p[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t start = pos;
    while (pos < n && p[pos] != ' ') ++pos;
    if (pos - start >= 4) out = PutWord(p + start, out, base, data, pParityFaults);
  }
  bytes.resize(static_cast<size_t>(out - base));
}

bool CSccFile::IsPossibleTimecode(std::string_view tc) {
  if (tc.size() != 11 || tc[2] != ':' || tc[5] != ':') return false;
  auto field = [&](size_t at, int& v) {
    if (tc[at] < '0' || tc[at] > '9' || tc[at + 1] < '0' || tc[at + 1] > '9') return false;
    v = (tc[at] - '0') * 10 + (tc[at + 1] - '0');
    return true;
  };
  int hh = 0, mm = 0, ss = 0, ff = 0;
  if (!field(0, hh) || !field(3, mm) || !field(6, ss) || !field(9, ff)) return false;
  const char sep = tc[8];
  if (sep != ':' && sep != ';' && sep != '.' && sep != ',') return false;
  return hh < 24 && mm < 60 && ss < 60;
}

bool CSccFile::FramesPastRate(std::string_view tc) {
  return tc.size() == 11 && (tc[9] - '0') * 10 + (tc[10] - '0') >= 30;
}

namespace {

// TRUE for a data line as the writer makes it: a time code that can exist, one TAB or blank, then one or more
// words of four hexadecimal digits separated by blanks.
bool IsSccDataLine(std::string_view line) {
  const size_t sep = line.find_first_of("\t ");
  if (sep == std::string_view::npos || !CSccFile::IsPossibleTimecode(line.substr(0, sep))) return false;
  size_t pos = sep + 1, words = 0;
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < line.size() && line[end] != ' ') {
      if (!std::isxdigit(static_cast<unsigned char>(line[end]))) return false;
      ++end;
    }
    if (end - pos != 4) return false;
    ++words;
    pos = end;
  }
  return words > 0;
}

// The line rules of ScanLines, one line at a time: empty lines and the header line are passed over, data
// before a header fails the read unless it is an SCC data line (then the file is read without its header,
// with a warning), and a line whose time code cannot exist is skipped with a log line.
class CSccLineScan {
public:
  CSccLineScan(bool bField1, const CSccFile::LineFn& onLine, IReporter* pReporter)
      : m_bField1(bField1), m_onLine(onLine), m_pReporter(pReporter) {}
  // FALSE ends the scan, with its result in Result().
  bool Take(std::string_view line) {
    ++m_nLine;
    if (line.empty()) return true;
    if (CSccFile::IsHeaderLine(line)) {
      m_bHeaderSeen = true;
      return true;
    }
    while (!line.empty() && IsTrailingSpace(line.back())) line.remove_suffix(1);
    if (line.empty()) return true;
    if (!m_bHeaderSeen) {
      if (!IsSccDataLine(line)) {
        Refuse("The file is not an SCC file: line " + std::to_string(m_nLine) + " is neither the \"" +
               std::string(CSccFile::kSccHeader) + "\" header nor a line of SCC data (a time code, a tab and "
               "hexadecimal words).");
        return false;
      }
      m_bHeaderSeen = true;
      if (m_pReporter)
        m_pReporter->Message("The SCC file has no \"" + std::string(CSccFile::kSccHeader) + "\" header line; line " +
                                 std::to_string(m_nLine) + " and the lines after it are read as SCC data.",
                             ReportIcon::Warning);
    }
    std::string_view timecode;
    m_bytes.clear();
    m_faults.clear();
    CSccFile::ParseDataLine(line, timecode, m_bytes, m_bField1, m_bNoParity ? nullptr : &m_faults);
    DropParityFaults();
    if (!CSccFile::IsPossibleTimecode(timecode)) {
      Warn("line " + std::to_string(m_nLine) + ": the time code \"" + std::string(timecode) +
           "\" cannot exist; the line is skipped.");
      return true;
    }
    if (CSccFile::FramesPastRate(timecode))
      Warn("line " + std::to_string(m_nLine) + ": the frames of the time code \"" + std::string(timecode) +
           "\" are past the rate; they are read modulo the rate.");
    return m_onLine(timecode, m_bytes);
  }
  // Every line of `text`; FALSE when the scan ended.
  bool TakeAll(std::string_view text) {
    size_t pos = 0;
    std::string_view line;
    while (NextByteLine(text, pos, line))
      if (!Take(line)) return false;
    return true;
  }
  int Result() const { return m_nResult; }
  void Fail() { m_nResult = kErrImportFailed; }
  // Fails the scan with its reason: on standard error in batch mode (the reason of the run's exit code), in the
  // log otherwise, where the editor's own message about the import follows.
  void Refuse(const std::string& text) {
    Fail();
    if (!m_pReporter) return;
    if (m_pReporter->IsBatchMode())
      m_pReporter->Message(text, ReportIcon::Error);
    else
      m_pReporter->Log(text);
  }

  // A fault of the file's lines: on standard error in batch mode, in the log in the editor.
  void Warn(const std::string& text) {
    if (!m_pReporter) return;
    if (m_pReporter->IsBatchMode()) m_pReporter->Message("SCC " + text, ReportIcon::Warning);
    else m_pReporter->Log("Warning: " + text);
  }

private:
  // The parity rule of ScanLines on the line just parsed (its words that fail odd parity in m_faults).
  void DropParityFaults() {
    if (m_bNoParity) return;
    // The line's character bytes (pads aside), and those of them that fail, until the file has told.
    if (m_nChars < kParityDecided) {
      for (size_t i = 0; i + 1 < m_bytes.size(); i += 2)
        if (m_bytes[i] >= 0x20) m_nChars += 1 + (m_bytes[i + 1] != 0);
      for (const CSccFile::ParityFault& f : m_faults)
        if ((f.nRaw1 & 0x7F) >= 0x20)
          for (uint8_t b : {f.nRaw1, f.nRaw2})
            if ((b & 0x7F) != 0 && !Cea608ParityOk(b)) ++m_nCharFaults;
    }
    if (m_faults.empty()) return;
    // Characters written without parity bits fail it about one time in two.
    if (m_nChars >= kParityEvidence && m_nCharFaults * 8 >= m_nChars) {
      m_bNoParity = true;
      return;
    }
    if (m_nChars < kParityEvidence) return;
    std::string dropped;
    int nDropped = 0;
    for (const CSccFile::ParityFault& f : m_faults) {
      const uint8_t b1 = m_bytes[f.nAt];
      if (b1 < 0x10 || b1 > 0x1F) continue;
      m_bytes[f.nAt] = m_bytes[f.nAt + 1] = 0;
      ++nDropped;
      static constexpr char kHex[] = "0123456789abcdef";
      dropped += dropped.empty() ? "\"" : ", \"";
      for (uint8_t b : {f.nRaw1, f.nRaw2}) {
        dropped += kHex[b >> 4];
        dropped += kHex[b & 15];
      }
      dropped += '"';
    }
    if (nDropped > 0 && m_pReporter)
      m_pReporter->Message("Line " + std::to_string(m_nLine) +
                               (nDropped == 1 ? ": the control pair " + dropped + " fails the parity check; it is dropped."
                                              : ": the control pairs " + dropped +
                                                    " fail the parity check; they are dropped."),
                           ReportIcon::Warning);
  }

  // Character bytes that tell whether a file carries parity, and that leave no doubt.
  static constexpr size_t kParityEvidence = 8;
  static constexpr size_t kParityDecided = 4096;

  bool m_bField1;
  const CSccFile::LineFn& m_onLine;
  IReporter* m_pReporter;
  bool m_bHeaderSeen = false;
  std::vector<uint8_t> m_bytes;
  std::vector<CSccFile::ParityFault> m_faults;
  size_t m_nChars = 0, m_nCharFaults = 0;  // the file's character bytes so far, and those that fail parity
  bool m_bNoParity = false;                 // the file carries no parity bits
  int m_nLine = 0;
  int m_nResult = 0;
};

// The lines of an open file, read in blocks of whole lines.
int ScanFileLines(CInputFile& file, CSccLineScan& scan) {
  std::string why;
  if (!ReadFileLines(file, [&](std::string_view text) { return scan.TakeAll(text); }, why))
    scan.Refuse("Import from " + file.Path() + " failed: " + why);
  return scan.Result();
}

}  // namespace

int CSccFile::ScanLines(const CByteSource& source, bool bField1, const LineFn& onLine, IReporter* pReporter) {
  CSccLineScan scan(bField1, onLine, pReporter);
  if (CInputFile* file = source.File()) return ScanFileLines(*file, scan);
  scan.TakeAll(source.View());
  return scan.Result();
}

void CSccFile::WriteHeader(std::string& out, int nFormatId) {
  out.append(nFormatId == SccFormat_Gla ? kGlaHeader : kSccHeader);
  out.append("\r\n\r\n");
}

void CSccFile::WriteDataLine(std::string& out, std::string_view timecode, const uint8_t* pBytes, size_t nBytes,
                             bool bSemicolon) {
  const size_t words = (nBytes + 1) / 2;
  const size_t tcStart = out.size();
  // The line's length is known: it is written in place.
  out.resize(tcStart + timecode.size() + 1 + (words ? words * 5 - 1 : 0) + 4);
  char* p = out.data() + tcStart;
  std::memcpy(p, timecode.data(), timecode.size());
  if (bSemicolon && timecode.size() >= 9) p[8] = ';';
  p += timecode.size();
  *p++ = '\t';
  for (size_t i = 0; i < nBytes; i += 2) {
    if (i > 0) *p++ = ' ';
    const char* h1 = kParityHex[pBytes[i]].data();
    const char* h2 = kParityHex[i + 1 < nBytes ? pBytes[i + 1] : 0x00].data();
    p[0] = h1[0];
    p[1] = h1[1];
    p[2] = h2[0];
    p[3] = h2[1];
    p += 4;
  }
  std::memcpy(p, "\r\n\r\n", 4);
}

uint32_t CSccFile::LineFrame(std::string_view timecode, int nMode, bool b3FrameComp) {
  // "hh:mm:ss;ff" with any separators: the frame count of its fields, each taken within its range, as the
  // time code reads it.
  const auto digit = [&](size_t i) { return timecode[i] >= '0' && timecode[i] <= '9'; };
  if (!b3FrameComp && timecode.size() == 11 && !digit(2) && !digit(5) && !digit(8) && digit(0) && digit(1) &&
      digit(3) && digit(4) && digit(6) && digit(7) && digit(9) && digit(10)) {
    const auto field = [&](size_t i) { return unsigned(timecode[i] - '0') * 10 + unsigned(timecode[i + 1] - '0'); };
    const unsigned fps = static_cast<unsigned>(CTimecode::FramesPerSecondOf(nMode));
    return static_cast<uint32_t>(
        CTimecode::HmsfToFrames(field(0) % 24, field(3) % 60, field(6) % 60, field(9) % fps, nMode));
  }
  CTimecode tc(timecode, nMode);
  if (b3FrameComp) tc += 3;
  return static_cast<uint32_t>(tc.GetFrames());
}

int CSccFile::DecodeLines(const CByteSource& source, const ReadSettings& settings, const ChunkFn& onChunk,
                          IReporter* pReporter) {
  const int nField = settings.FieldOfService();
  const char* pBase = source.View().data();
  // Progress in bytes: of the file read so far when the reader reads an open file.
  const CInputFile* pFile = source.File();
  const uint64_t nTotal = pFile ? pFile->Size() : source.Size();
  const bool bProgress =
      pReporter && pReporter->BeginProgress(1, static_cast<int>(std::min<uint64_t>(nTotal, 0x7FFFFFFF)), 176);
  int result = ScanLines(source, nField == 0, [&](std::string_view timecode, const std::vector<uint8_t>& bytes) {
    if (bProgress) {
      const uint64_t at = pFile ? std::min(pFile->Position(), nTotal) : static_cast<uint64_t>(timecode.data() - pBase);
      pReporter->StepProgress(static_cast<int>(std::min<uint64_t>(at, 0x7FFFFFFF)));
    }
    if (pReporter && pReporter->EscapeAbort("Abort Import ?")) return false;
    const uint32_t nFrame = LineFrame(timecode, settings.nTimeCodeMode, settings.b3FrameComp);
    // The decoder continues a chunk that starts before the previous one ended from that end, so a long
    // line becomes one continuous run.
    for (size_t pos = 0; pos < bytes.size(); pos += kDecodeChunkBytes) {
      size_t n = std::min(kDecodeChunkBytes, bytes.size() - pos);
      onChunk(nFrame, bytes.data() + pos, n, nField);
    }
    return true;
  }, pReporter);
  if (bProgress) pReporter->EndProgress();
  return result;
}

int CSccFile::DecodeToSink(const CByteSource& source, const ReadSettings& settings, int nFormatId,
                           ICaptionRowSink& sink, IReporter* pReporter) {
  CCapDecoder decoder;
  decoder.Init(nullptr, &sink, 1, settings.nTimeCodeMode);
  decoder.m_bCorrectOverIndent = settings.bOverIndent;
  // GLA data carries no fallback character ahead of an extended character.
  decoder.m_bGlaMode = nFormatId == SccFormat_Gla;
  decoder.SetOptions(settings.ChannelMask(), false, false, false, false, false);
  decoder.BeginDecoding();
  int result = DecodeLines(
      source, settings,
      [&](uint32_t nFrame, const uint8_t* p, size_t n, int nField) { decoder.DecodeCaptionFileDataInParts(nFrame, p, n, nField); },
      pReporter);
  decoder.EndDecoding();
  return result;
}

int CSccFile::CacheLines(const CByteSource& source, const ReadSettings& settings, const CacheLineFn& onLine) {
  return ScanLines(source, true, [&](std::string_view timecode, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return true;
    const uint32_t nFrame = LineFrame(timecode, settings.nTimeCodeMode, settings.b3FrameComp);
    onLine(nFrame, bytes.data(), std::min(bytes.size(), kCacheLineBytes));
    return true;
  });
}

namespace {

// The passes of DrainStream (see CSccFile.h) while the earliest first-packet time is below nBefore.
void WritePasses(CCapStream& stream, int nFormatId, bool bSemicolon, bool b3FrameComp, std::string& out,
                 CByteSink* pSink, int64_t nBefore, IReporter* pReporter, bool bProgress) {
  constexpr size_t kFlushBytes = size_t(64) << 10;
  int nPass = 0;
  CTimecode t;
  while (stream.HasPackets() && stream.GetEarliestPacketTime(t) && t.GetFrames() < nBefore) {
    if (bProgress) pReporter->StepProgress(nPass);
    ++nPass;
    CTimecode lineTime = t;
    if (b3FrameComp && lineTime.GetFrames() >= 3) lineTime -= 3;
    const std::string& text = lineTime.GetText();
    bool bTookAny = false;
    for (int slot = 0; slot < kCapStreamSlots; ++slot) {
      CCapStreamPacketView packet;
      if (!stream.IsSlotUsed(slot) || !stream.IsFirstPacketAt(t, slot) || !stream.PeekFirstPacket(slot, packet))
        continue;
      bTookAny = true;
      const bool bWritten = nFormatId == SccFormat_T2Links
                                ? slot == kSlotWebTV
                                : (slot == kSlotCC1 || slot == kSlotCC2 || slot == kSlotCC3 || slot == kSlotCC4 ||
                                   slot == kSlotT2);
      if (bWritten && packet.nCount > 0) CSccFile::WriteDataLine(out, text, packet.pBytes, packet.nCount, bSemicolon);
      stream.DropFirstPacket(slot);
    }
    if (pSink && out.size() >= kFlushBytes) {
      pSink->Write(out);
      out.clear();
    }
    // The earliest packet always lies within one frame of itself; this only guards a stream that would
    // report a time no slot holds.
    if (!bTookAny) break;
  }
}

}  // namespace

void CSccFile::DrainStream(CCapStream& stream, int nFormatId, bool bSemicolon, bool b3FrameComp, std::string& out,
                           IReporter* pReporter, CByteSink* pSink) {
  WriteHeader(out, nFormatId);
  DrainRest(stream, nFormatId, bSemicolon, b3FrameComp, out, pReporter, pSink);
}

void CSccFile::DrainRest(CCapStream& stream, int nFormatId, bool bSemicolon, bool b3FrameComp, std::string& out,
                         IReporter* pReporter, CByteSink* pSink) {
  const bool bProgress = pReporter && pReporter->BeginProgress(1, static_cast<int>(stream.GetMaxPacketCount()), 191);
  WritePasses(stream, nFormatId, bSemicolon, b3FrameComp, out, pSink, INT64_MAX, pReporter, bProgress);
  if (bProgress) pReporter->EndProgress();
}

void CSccFile::DrainBefore(CCapStream& stream, int nFloor, int nFormatId, bool bSemicolon, bool b3FrameComp,
                           std::string& out, CByteSink* pSink) {
  // A pass at T also takes the packets at T + 1, so it is the same pass as in the whole stream while T + 1
  // lies before every packet still to come: those go after the packets up to T + 1 of their slots.
  WritePasses(stream, nFormatId, bSemicolon, b3FrameComp, out, pSink, static_cast<int64_t>(nFloor) - 1, nullptr,
              false);
}

namespace {

CSccFile::ReadSettings SettingsOf(const ImportOptions& options, int nMode) {
  CSccFile::ReadSettings s;
  s.nTimeCodeMode = nMode;
  s.nService = options.ImportService;
  s.b3FrameComp = options.Import3FrameCompensation != 0;
  s.bOverIndent = options.Correct608OverIndent != 0;
  return s;
}

}  // namespace

int CSccFile::ReadToCache(CByteSource& source, const ImportOptions& options, CCaptionCache& cache, int nMode,
                          IReporter& reporter) {
  ReadSettings settings = SettingsOf(options, nMode);
  settings.nService = 0;  // cached bytes are field-1 data of CC1
  const int result = CacheLines(source, settings, [&](uint32_t nFrame, const uint8_t* p, size_t n) {
    cache.AddBytes(nFrame, kCaptionChannelCC1, p, n, false);
  });
  return result;
}

int CSccFile::ReadFileToCache(const std::string& strPath, const ImportOptions& options, CCaptionCache& cache,
                              int nMode, IReporter& reporter) {
  std::string bytes;
  if (!ReadWholeFile(strPath, bytes)) return kErrImportFailed;
  CByteSource source(bytes);
  return ReadToCache(source, options, cache, nMode, reporter);
}

int CSccFile::Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx,
                   int nFormatId) {
  // Rows go into the current program from row 1, composed in the document's caption edit control.
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  return DecodeToSink(source, SettingsOf(options, doc.GetTimeCodeMode()), nFormatId, rows, &ctx.Reporter());
}

int CSccFile::Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                    int nFormatId) {
  // Caption data is timed: without a timed caption row there is nothing to write.
  if (const int error = RequireTimedCaptionRow(doc, ctx.Reporter())) return error;
  const bool b3Frame = options.Export3FrameCompensation != 0;
  const bool bScc = nFormatId == SccFormat_DvdCaption;
  CaptionFileEncodeRequest request;
  // SCC is written for the EEG DE 241CG model; GLA keeps the device type that is selected.
  request.nDeviceType = nFormatId == SccFormat_Gla ? -1 : kCapDevEegDe241cg;
  request.bThreeFrame = b3Frame;
  request.bScc = bScc;
  request.nLowestFrame =
      bScc ? static_cast<uint32_t>(CTimecode(options.CaptionDataLowestLimit, doc.GetTimeCodeMode()).GetFrames()) : 0;
  // Without a facade (a document on its own) the writer lays captions out on a facade of its own.
  CCaptionControl own;
  ICaptionDataService& encoder = ctx.pCaptionData ? *ctx.pCaptionData : own;
  const bool bSemicolon = options.SccUseSemicolonForFrames != 0;
  std::string out;
  WriteHeader(out, nFormatId);
  // The lines that no packet still to come can change are written while the stream is being filled, so the
  // stream holds only the captions near the one being encoded.
  CCapStream stream;
  stream.SetEarlyDrain([&](CCapStream& s, int nFloor) { DrainBefore(s, nFloor, nFormatId, bSemicolon, b3Frame, out, &sink); });
  const int error = encoder.EncodeProgramToStream(doc, request, stream, ctx.Reporter());
  if (error == kErrExportFailed) return kErrorExport;
  if (error != 0) return error;
  DrainRest(stream, nFormatId, bSemicolon, b3Frame, out, &ctx.Reporter(), &sink);
  sink.Write(out);
  return 0;
}

namespace {
constexpr uint32_t kSccCaps = FormatCap_Channels;
constexpr uint32_t kSccOptions = FormatOpt_None;

bool ProbeScc(const CByteSource& source) {
  std::string_view all = source.View();
  size_t end = all.find_first_of("\r\n");
  return CSccFile::IsHeaderLine(all.substr(0, end == std::string_view::npos ? all.size() : end));
}

template <int Id>
int ReadAs(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return CSccFile::Read(source, options, doc, ctx, Id);
}

template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return CSccFile::Write(doc, options, sink, ctx, Id);
}

}  // namespace

const FormatFunctions g_SccDvdCaptionFunctions = {ProbeScc, ReadAs<SccFormat_DvdCaption>, WriteAs<SccFormat_DvdCaption>,
                                                  kSccCaps, kSccOptions, true};
const FormatFunctions g_SccDvdCcFunctions = {ProbeScc, ReadAs<SccFormat_DvdCc>, WriteAs<SccFormat_DvdCc>, kSccCaps,
                                             kSccOptions, true};
const FormatFunctions g_SccRawFunctions = {ProbeScc, ReadAs<SccFormat_Raw>, WriteAs<SccFormat_Raw>, kSccCaps,
                                           kSccOptions, true};
const FormatFunctions g_SccT2LinksFunctions = {nullptr, nullptr, WriteAs<SccFormat_T2Links>,
                                               FormatCap_None,
                                               kSccOptions};
const FormatFunctions g_SccGlaFunctions = {ProbeScc, ReadAs<SccFormat_Gla>, WriteAs<SccFormat_Gla>, kSccCaps,
                                           kSccOptions, true};
