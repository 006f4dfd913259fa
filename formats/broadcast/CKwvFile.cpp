// KWV caption file: the line reader and expander, the time base of the readers, the caption and teletext
// retrieval, the frame-by-frame reader and the encoder (see CKwvFile.h).
#include "formats/broadcast/CKwvFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "codec/CCapDecoder.h"
#include "codec/CCapEncoder.h"
#include "codec/CCdp.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CTeletextEncoder.h"
#include "document/CCaptionCache.h"
#include "document/CaptionEmbedSettings.h"
#include "document/ExportOptions.h"
#include "document/ParseVersionString.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Heads the messages of ReadLine too, so a damaged line in the input of a merge is reported under
// this heading although Encode has headings of its own.
constexpr const char* kImportPrefix = "Error importing KWV file.\n\n";

// The bytes a compression letter stands for (either case); null for a character that is none.
struct CompressionCode {
  const uint8_t* pBytes;
  int nCount;
};

CompressionCode CodeOf(char c) {
  // Nine triplets in a row, so that the codes G to O can share the table: each takes its first 3
  // to 27 bytes. I, the third letter, stands for 9 bytes.
  static const uint8_t kTriplets[27] = {0xFA, 0, 0, 0xFA, 0, 0, 0xFA, 0, 0, 0xFA, 0, 0, 0xFA, 0, 0,
                                        0xFA, 0, 0, 0xFA, 0, 0, 0xFA, 0, 0, 0xFA, 0, 0};
  static const uint8_t kP[] = {0xFB, 0x80, 0x80}, kQ[] = {0xFC, 0x80, 0x80}, kR[] = {0xFD, 0x80, 0x80};
  static const uint8_t kS[] = {0x96, 0x69}, kT[] = {0x61, 0x01}, kU[] = {0xE1, 0, 0, 0}, kZ[] = {0};
  // Both cases are accepted. The letters A to F are no codes here, as they are hexadecimal digits
  // and ReadLine tries those first.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 'G' && c <= 'O') return {kTriplets, 3 * (c - 'G' + 1)};
  switch (c) {
    case 'P': return {kP, 3};
    case 'Q': return {kQ, 3};
    case 'R': return {kR, 3};
    case 'S': return {kS, 2};
    case 'T': return {kT, 2};
    case 'U': return {kU, 4};
    case 'Z': return {kZ, 1};
    default: return {nullptr, 0};
  }
}

std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A character that is no digit counts as 0, so "1x" gives 10 and a malformed time code yields a
// number rather than an error. Two characters must be readable at the pointer.
int TwoDigits(const char* p) {
  const int a = p[0] >= '0' && p[0] <= '9' ? p[0] - '0' : 0;
  const int b = p[1] >= '0' && p[1] <= '9' ? p[1] - '0' : 0;
  return a * 10 + b;
}

std::string Format(const char* pszFormat, int a, int b = 0) {
  char text[160];
  // A longer message is cut at 159 characters. Both numbers are passed whatever the format uses,
  // which is allowed; the surplus one is ignored.
  std::snprintf(text, sizeof text, pszFormat, a, b);
  return text;
}

// Frame parameters of the writer by VideoFrameRate (any other value as 29.97).
int NormalRate(int nVideoFrameRate) { return nVideoFrameRate >= 0 && nVideoFrameRate <= 7 ? nVideoFrameRate : 1; }

}  // namespace

KwvEncodeOptions KwvEncodeOptions::FromExportOptions(const ExportOptions& o, int64_t nNowSeconds) {
  KwvEncodeOptions k;
  k.nVideoFrameRate = o.ExportFrameRate;
  k.strRangeStart = o.ExportRangeStart;
  k.strRangeEnd = o.ExportRangeEnd;
  k.nTeletextVancLineF1 = o.TeletextVancLineF1;
  k.nTeletextVancLineF2 = o.TeletextVancLineF2;
  k.nTeletextPage = o.TeletextPage;
  k.nTeletextVbiLineF1 = o.TeletextVbiLineF1;
  k.nTeletextVbiLineF2 = o.TeletextVbiLineF2;
  k.nTeletextFillerType = o.TeletextFillerType;
  k.nTeletextNationalOption = o.TeletextNationalOption;
  // The creation time comes from the caller, so the same options and time give the same header
  // date on a given machine. bBatchDialogJob is not among the copied fields and keeps its default.
  k.nCreationTime = nNowSeconds;
  return k;
}

// The reporter may be null: messages are then dropped, no progress is shown and a bad checksum
// counts as an abort. It is not deleted here.
CKwvFile::CKwvFile(IReporter* pReporter) : m_pReporter(pReporter) {}

CKwvFile::~CKwvFile() { CloseInput(); }

// --- input ------------------------------------------------------------------------------------------------

bool CKwvFile::OpenInput(const std::string& strPath) {
  CloseInput();
  m_pFile = std::fopen(strPath.c_str(), "rb");
  if (!m_pFile) return false;
  m_nInputSize = 0;
  if (std::fseek(m_pFile, 0, SEEK_END) == 0) {
    // The size serves the progress display only, so a failure to find it leaves 0 and the file is
    // still read.
    const long n = std::ftell(m_pFile);
    m_nInputSize = n > 0 ? static_cast<size_t>(n) : 0;
  }
  std::rewind(m_pFile);
  m_nBlockPos = m_nBlockEnd = 0;
  ResetReading();
  return true;
}

void CKwvFile::OpenInputBytes(std::string_view bytes) {
  CloseInput();
  m_bMemory = true;
  m_mem = bytes;
  m_nMemPos = 0;
  m_nInputSize = bytes.size();
  ResetReading();
}

// May be called with nothing open. What was learned from the header, such as the rate and the
// signature flag, is left alone and can be used after closing.
void CKwvFile::CloseInput() {
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
  m_nBlockPos = m_nBlockEnd = 0;
  m_bMemory = false;
  m_mem = {};
  m_nMemPos = 0;
}

void CKwvFile::ResetReading() {
  m_bEof = false;
  m_bSignature = false;
  // -1 means that no rate line has been read; CheckFirstDataLine relies on it.
  m_nRateNumber = m_nVideoFrameRate = m_nTimeCodeMode = -1;
  m_nLine = 0;
  m_nBytesRead = 0;
  m_bIgnoreAll = false;
  m_bBaseSet = false;
  m_nCurrentFrame = m_nTargetFrame = m_nChanges = 0;
  m_strCurrentTc.clear();
  m_strPreviousTc.clear();
  m_nLookAheadLength = 0;
  m_nFramePackets = 0;
}

// Goes back to the first byte but, unlike ResetReading, keeps the rate, the signature flag, the
// base frame and an Ignore All answer. ScanOpened needs these for its second pass.
void CKwvFile::Rewind() {
  if (m_pFile) std::rewind(m_pFile);
  m_nBlockPos = m_nBlockEnd = 0;
  m_nMemPos = 0;
  m_bEof = false;
  m_nLine = 0;
  m_nBytesRead = 0;
}

// Shows the bytes that are ready without taking them; the caller reports what it used through
// Consume. The file is read in blocks of 65536 bytes, and a block is refilled only once it is used
// up, so a view must not be used after a later call. An empty view means the end.
std::string_view CKwvFile::Unread() {
  if (m_pFile) {
    if (m_nBlockPos == m_nBlockEnd) {
      if (m_block.empty()) m_block.resize(size_t(1) << 16);
      m_nBlockPos = 0;
      m_nBlockEnd = std::fread(m_block.data(), 1, m_block.size(), m_pFile);  // 0 at the end or on a fault
    }
    return {m_block.data() + m_nBlockPos, m_nBlockEnd - m_nBlockPos};
  }
  if (m_bMemory) return m_mem.substr(std::min(m_nMemPos, m_mem.size()));
  return {};
}

void CKwvFile::Consume(size_t n) {
  // The count must not exceed the size of the view Unread gave, since the position is not checked
  // here.
  if (m_pFile) m_nBlockPos += n;
  else m_nMemPos += n;
}

void CKwvFile::ShowError(const std::string& text) const {
  // Without a reporter the text is lost, but callers still return their error code, so failure
  // does not depend on a message being shown.
  if (!m_pReporter) return;
  // Batch mode too, on standard error, without the buttons of the question the editor asks.
  if (m_pReporter->IsBatchMode())
    m_pReporter->Message(text.substr(0, text.find("\n\nAbort = ")), ReportIcon::Error);
  else
    m_pReporter->Message(text, ReportIcon::Error);
}

bool CKwvFile::ParseRate(std::string_view line) {
  struct Rate {
    const char* pszText;
    int nNumber, nVideoRate, nMode;
  };
  // The values are searched as substrings in this order, so "30DF" must come before "30" and
  // "60DF" before "60", or drop-frame files would be read as non-drop. 30DF and 60DF get the
  // numbers 29 and 59, so tests against 30 still tell single from double rates.
  static constexpr Rate kRates[] = {{"24", 24, 3, 3},   {"25", 25, 2, 2},   {"30DF", 29, 1, 1}, {"30", 30, 0, 0},
                                    {"50", 50, 5, 2},   {"60DF", 59, 6, 1}, {"60", 60, 7, 0}};
  const size_t eq = line.find("Time Code Rate=");
  // 15 is the length of "Time Code Rate="; the caller has made sure that the text is in the line.
  std::string_view value = line.substr(eq + 15);
  for (const Rate& r : kRates) {
    if (value.find(r.pszText) != std::string_view::npos) {
      m_nRateNumber = r.nNumber;
      m_nVideoFrameRate = r.nVideoRate;
      m_nTimeCodeMode = r.nMode;
      return true;
    }
  }
  return false;
}

// Delivers the next packet, expanded, with its checksum as the last byte. Header and comment lines
// are dealt with on the way, so signature and rate are known by the first data line. A return of 0
// with a count of 0 is the end of the input, and negative values are errors. The buffers must hold
// kMaxPacketBytes bytes and 12 characters.
int CKwvFile::ReadLine(uint8_t* pPacket, int& nCount, char* pszTimecode, int& nField, int& nLine) {
  nCount = 0;
  if (!IsInputOpen()) return kReadNoInput;
  for (;;) {
    if (m_bEof) return 0;
    ++m_nLine;
    m_line.clear();
    // The line's bytes up to its line feed, taken a run at a time; carriage returns are left out and not
    // counted in its length (its line feed is).
    size_t nLineBytes = 0;
    for (;;) {
      const std::string_view unread = Unread();
      // The text gathered before the end still goes through the checks below, so a last line
      // without a line feed counts; m_bEof makes the next call return 0.
      if (unread.empty()) {
        m_bEof = true;
        break;
      }
      const auto* lf = static_cast<const char*>(std::memchr(unread.data(), '\n', unread.size()));
      const std::string_view run = unread.substr(0, lf ? static_cast<size_t>(lf - unread.data()) + 1 : unread.size());
      const size_t nCr = static_cast<size_t>(std::count(run.begin(), run.end(), '\r'));
      // The length is tested before the run is copied, so m_line stays below the limit even if no
      // line feed ever comes.
      if (nLineBytes + run.size() - nCr >= kMaxLineBytes) {
        // Too long within this run: its bytes up to the one that makes it so are read.
        size_t i = 0;
        while (i < run.size() && (run[i] == '\r' || ++nLineBytes < kMaxLineBytes)) ++i;
        m_nBytesRead += i + 1;
        Consume(i + 1);
        ShowError(kImportPrefix + Format("Line %d is too long.", m_nLine));
        return kReadLineTooLong;
      }
      m_nBytesRead += run.size();
      nLineBytes += run.size() - nCr;
      const size_t nText = lf ? run.size() - 1 : run.size();
      if (nCr == 0) {
        m_line.append(run.data(), nText);
      } else {
        for (size_t i = 0; i < nText; ++i)
          if (run[i] != '\r') m_line.push_back(run[i]);
      }
      Consume(run.size());
      if (lf) break;
    }
    if (m_nLine == 1) {
      if (m_line != kSignatureV1 && m_line != kSignatureV2) {
        ShowError(std::string(kImportPrefix) + "Improper file header (bad signature line).");
        return kReadBadSignature;
      }
      m_bSignature = true;
      continue;
    }
    const std::string_view t = Trim(m_line);
    // Comments must be skipped before the test for an equals sign: the notes WriteHeader puts in
    // the file contain "Time Code Rate=[24, 25, ...]", which would otherwise be taken for a rate
    // of 24.
    if (t.empty() || t.substr(0, 2) == "//") continue;
    // The header lines are the ones with an equals sign (a data line has none).
    if (t.find('=') != std::string_view::npos) {
      if (t.find("UUID=") != std::string_view::npos || t.find("Creation Program=") != std::string_view::npos ||
          t.find("Creation Date=") != std::string_view::npos || t.find("Creation Time=") != std::string_view::npos)
        continue;
      if (t.find("Time Code Rate=") != std::string_view::npos) {
        if (!ParseRate(t)) {
          ShowError(std::string(kImportPrefix) + "Improper file header (bad Time Code Rate).");
          return kReadBadRate;
        }
        continue;
      }
    }
    // 11 characters of time code, a separator and one character of data are the least a data line
    // can have; anything shorter is passed over without an error.
    if (t.size() < 13) continue;

    // A data line: the time code, an optional field and line suffix, one separator, the packet text.
    std::memcpy(pszTimecode, t.data(), 11);
    pszTimecode[11] = '\0';
    nField = 0;
    nLine = 9;
    size_t pos = 11;
    if (t[11] == '.') {
      nField = t[12] >= '0' && t[12] <= '9' ? t[12] - '0' : 0;
      pos = 13;
      if (pos < t.size() && t[pos] == ',') {
        nLine = 0;
        // Once the number has reached 100000 further digits are ignored, so it ends at 999999 at
        // most and cannot overflow.
        for (++pos; pos < t.size() && t[pos] != '\t'; ++pos)
          if (t[pos] >= '0' && t[pos] <= '9' && nLine < 100000) nLine = nLine * 10 + (t[pos] - '0');
      }
    }
    ++pos;  // the separator, whatever it is
    // Columns in messages count from 1 in the line before trimming, so leading blanks are added
    // back.
    const size_t nColumnBase = static_cast<size_t>(t.data() - m_line.data()) + 1;
    int n = 0;
    int nHigh = -1;
    auto append = [&](uint8_t b) {
      // Stops one byte short of the buffer, so a packet delivered here is shorter than
      // kMaxPacketBytes, the limit NextFrame tests again.
      if (n >= static_cast<int>(kMaxPacketBytes) - 1) return false;
      pPacket[n++] = b;
      return true;
    };
    for (size_t i = pos; i < t.size(); ++i) {
      // Two digits make one byte and a code letter adds its whole sequence, so T05Z expands to 61
      // 01 05 00.
      const int v = HexDigitValue(t[i]);
      if (v >= 0) {
        if (nHigh < 0) {
          nHigh = v;
        } else {
          if (!append(static_cast<uint8_t>(nHigh << 4 | v))) {
            ShowError(kImportPrefix + Format("Line %d is too long after expansion.", m_nLine));
            return kReadTooLongExpanded;
          }
          nHigh = -1;
        }
        continue;
      }
      const CompressionCode code = CodeOf(t[i]);
      if (!code.pBytes) {
        ShowError(kImportPrefix + Format("Bad character: line %d col %d.", m_nLine, static_cast<int>(nColumnBase + i)));
        return nHigh < 0 ? kReadBadFirstDigit : kReadBadSecondDigit;
      }
      for (int k = 0; k < code.nCount; ++k) {
        if (!append(code.pBytes[k])) {
          ShowError(kImportPrefix + Format("Line %d is too long after expansion.", m_nLine));
          return kReadTooLongExpanded;
        }
      }
    }
    // The third byte counts the payload; identifier, second identifier, count and checksum make
    // the other four. A count of 73 therefore needs 77 bytes. The test for fewer than 4 comes
    // first because a shorter packet may have no third byte.
    if (n < 4 || n != pPacket[2] + 4) {
      ShowError(kImportPrefix + Format("Line %d: bad DC.", m_nLine));
      return kReadBadDc;
    }
    // The checksum is the sum of the bytes before it, modulo 256: 61 01 02 10 20 must end in 94.
    uint8_t sum = 0;
    for (int i = 0; i < n - 1; ++i) sum = static_cast<uint8_t>(sum + pPacket[i]);
    if (sum != pPacket[n - 1] && !m_bIgnoreAll) {
      const std::string text = kImportPrefix + Format("Line %d: bad checksum.", m_nLine) +
                               "\n\nA bad checksum indicates that the file is corrupt." +
                               "\n\nAbort = Abort importing the file." +
                               "\n\nIgnore = Ignore this error and continue trying to import the file." +
                               "\n\nIgnore All = Ignore all errors and continue trying to import the file.";
      if (!m_pReporter || m_pReporter->IsBatchMode()) {
        ShowError(text);
        return kReadBadChecksum;
      }
      // The three-button error question: Abort, Ignore, and Retry standing for Ignore All.
      const ReportAnswer a =
          m_pReporter->Ask(text, ReportButtons::AbortRetryIgnore, ReportAnswer::Abort, ReportIcon::Error);
      // Ignore All holds until ResetReading. An ignored packet is delivered as it was read, wrong
      // checksum included.
      if (a == ReportAnswer::Retry) m_bIgnoreAll = true;
      else if (a != ReportAnswer::Ignore) return kReadBadChecksum;
    }
    nCount = n;
    return 0;
  }
}

int64_t CKwvFile::BaseFrameOf(const char* tc) const {
  // Up to 30 per second a time code is one frame of the mode and can be converted directly.
  if (m_nRateNumber <= 30) return CTimecode(std::string_view(tc, 11), m_nTimeCodeMode).GetFrames();
  const int h = std::min(TwoDigits(tc), 23), m = std::min(TwoDigits(tc + 3), 59), s = std::min(TwoDigits(tc + 6), 59);
  int f = TwoDigits(tc + 9);
  if (m_nVideoFrameRate == 5) f = std::min(f, 49);
  char text[32];
  // At 50 and 60 the file counts twice as many frames as the mode does, so the number is halved:
  // 01:00:00:58 at 60 becomes frame 29 of that second.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", h, m, s, f / 2);
  return CTimecode(std::string_view(text), m_nTimeCodeMode).GetFrames();
}

// Only the first time code is converted to a frame number; after that frames are counted by
// changes of the text. Several packets with one time code share a frame, and a jump in the time
// codes advances by one step, like any other change.
void CKwvFile::CountTimecode(const char* tc) {
  if (!m_bBaseSet) {
    m_bBaseSet = true;
    m_nCurrentFrame = BaseFrameOf(tc);
    m_strCurrentTc = m_strPreviousTc = tc;
    return;
  }
  if (m_strPreviousTc != tc) {
    ++m_nChanges;
    // At the double rates two time codes share a frame number, so it moves on with the second,
    // fourth and later even changes only.
    if (m_nRateNumber <= 30 || m_nChanges % 2 == 0) ++m_nCurrentFrame;
    m_strPreviousTc = m_strCurrentTc = tc;
  }
}

// Called at the first data line, by which the header must have supplied signature and rate.
// Converting a time code needs the mode, so this check comes before CountTimecode in the readers.
int CKwvFile::CheckFirstDataLine(const char* pszWhat) {
  if (!m_bSignature) {
    ShowError(std::string(pszWhat) + "File signature not found.");
    return -1;
  }
  if (m_nRateNumber < 0) {
    ShowError(std::string(pszWhat) + "Time Code Rate not found.");
    return -1;
  }
  return 0;
}

// Reads no further than the first data line. The result is 0 only if such a line was found and the
// header was complete; a file with a header but no data gives -1 without a message.
int CKwvFile::ValidateOpened() {
  uint8_t packet[kMaxPacketBytes];
  char tc[12];
  int n = 0, field = 0, line = 0;
  const int r = ReadLine(packet, n, tc, field, line);
  int result = -1;
  if (r == 0 && n > 0) {
    // ReadLine has shown its own message for the two excluded faults. For other faults a missing
    // signature or rate is reported in addition.
    result = CheckFirstDataLine(kImportPrefix);
  } else if (r < 0 && r != kReadBadSignature && r != kReadBadRate) {
    if (!m_bSignature) ShowError(std::string(kImportPrefix) + "File signature not found.");
    else if (m_nRateNumber < 0) ShowError(std::string(kImportPrefix) + "Time Code Rate not found.");
  }
  return result;
}

int CKwvFile::ValidateFile(const std::string& strPath) {
  if (!OpenInput(strPath)) {
    ShowError(std::string(kImportPrefix) + "Error opening file.\n\n" + strPath);
    return -1;
  }
  const int r = ValidateOpened();
  CloseInput();
  return r;
}

int CKwvFile::ValidateBytes(std::string_view bytes) {
  OpenInputBytes(bytes);
  const int r = ValidateOpened();
  CloseInput();
  return r;
}

// Gives each packet to one decoder with the frame it belongs to; if both are passed, the teletext
// decoder gets the file and the caption decoder nothing. The input is closed on every way out.
// Returns 0 at the end, -1 for an error and -2 when the user stops it.
int CKwvFile::RetrieveOpened(CCapDecoder* pDecoder, CTeletextDecoder* pTeletext) {
  const bool bProgress =
      m_pReporter && m_pReporter->BeginProgress(0, static_cast<int>(std::min<size_t>(m_nInputSize, 0x7FFFFFFF)), 176);
  uint8_t packet[kMaxPacketBytes];
  char tc[12];
  int result = 0;
  bool bFirst = true;
  CCdp cdp;
  for (;;) {
    int n = 0, field = 0, line = 0;
    const int r = ReadLine(packet, n, tc, field, line);
    if (r < 0) {
      result = -1;
      break;
    }
    if (n == 0) break;
    if (bFirst) {
      bFirst = false;
      if (CheckFirstDataLine(kImportPrefix) != 0) {
        result = -1;
        break;
      }
    }
    // The frame must be counted before the packet is looked at, since packets of other kinds also
    // carry time codes that move the count on.
    CountTimecode(tc);
    const CTimecode frame(m_nCurrentFrame, m_nTimeCodeMode);
    if (pTeletext) {
      if (n >= 2 && (packet[0] == 0x43 || packet[1] == 0x02)) pTeletext->ProcessSdp(packet, static_cast<size_t>(n), frame);
    } else if (n >= 2 && (packet[0] == 0x61 || packet[1] == 0x01)) {
      // The payload: the DC bytes after DID, SDID and DC; a packet that is not well formed is skipped.
      if (cdp.SetBytes(packet + 3, packet[2]) && cdp.Parse() == kCdpOk) {
        cdp.m_strTimecode = tc;
        pDecoder->DecodeCdp(cdp, frame);
      }
    }
    if (bProgress) m_pReporter->StepProgress(static_cast<int>(std::min<size_t>(m_nBytesRead, 0x7FFFFFFF)));
    if (m_pReporter && m_pReporter->EscapeAbort("Abort Retrieve Captions from KWV file ?")) {
      // Packets decoded so far have already reached the decoder, so the caller decides what
      // becomes of them.
      result = -2;
      break;
    }
  }
  if (bProgress) m_pReporter->EndProgress();
  CloseInput();
  return result;
}

int CKwvFile::RetrieveCC(const std::string& strPath, CCapDecoder* pDecoder, CTeletextDecoder* pTeletext) {
  if (!pDecoder && !pTeletext) return -1;
  if (!OpenInput(strPath)) {
    ShowError(std::string(kImportPrefix) + "Error opening file.\n\n" + strPath);
    return -1;
  }
  return RetrieveOpened(pDecoder, pTeletext);
}

int CKwvFile::RetrieveCCBytes(std::string_view bytes, CCapDecoder* pDecoder, CTeletextDecoder* pTeletext) {
  if (!pDecoder && !pTeletext) return -1;
  OpenInputBytes(bytes);
  return RetrieveOpened(pDecoder, pTeletext);
}

// --- frame-by-frame reading -----------------------------------------------------------------------------

int CKwvFile::ScanOpened() {
  // The state stays closed until the whole file has been read without an error, so
  // SyncGetNextFrame and NextFrame refuse a file whose scan failed.
  m_nState = kClosed;
  const bool bProgress =
      m_pReporter && m_pReporter->BeginProgress(0, static_cast<int>(std::min<size_t>(m_nInputSize, 0x7FFFFFFF)), 232);
  uint8_t packet[kMaxPacketBytes];
  char tc[12];
  int result = 0;
  bool bFirst = true;
  for (;;) {
    int n = 0, field = 0, line = 0;
    const int r = ReadLine(packet, n, tc, field, line);
    if (r < 0) {
      result = -1;
      break;
    }
    if (n == 0) break;
    if (bFirst) {
      bFirst = false;
      if (CheckFirstDataLine(kImportPrefix) != 0) {
        result = -1;
        break;
      }
      m_szFirstFileTimeCodeString = tc;
      // Only the first data line is counted in this pass, which fixes the base frame; the frame
      // number thus stands at the start of the file when the scan is over.
      CountTimecode(tc);
    }
    if (bProgress) m_pReporter->StepProgress(static_cast<int>(std::min<size_t>(m_nBytesRead, 0x7FFFFFFF)));
  }
  if (bProgress) m_pReporter->EndProgress();
  // bFirst is still set when the file held no data line, and that counts as a failure here.
  if (result == 0 && (bFirst || !m_bSignature || m_nRateNumber < 0)) result = -1;
  if (result != 0) return -1;
  Rewind();
  m_nChanges = 0;
  // With the first time code as the previous one, the first packet of the second pass is not
  // mistaken for a change of frame.
  m_strCurrentTc = m_strPreviousTc = m_szFirstFileTimeCodeString;
  m_nLookAheadLength = 0;
  m_nFramePackets = 0;
  m_nState = kScanned;
  return 0;
}

int CKwvFile::OpenAndScanFile(const std::string& strPath) {
  m_nState = kClosed;
  if (!OpenInput(strPath)) {
    ShowError(std::string(kImportPrefix) + "Error opening file.\n\n" + strPath);
    return -1;
  }
  return ScanOpened();
}

int CKwvFile::OpenAndScanBytes(std::string_view bytes) {
  m_nState = kClosed;
  OpenInputBytes(bytes);
  return ScanOpened();
}

// Holds one packet ahead, since the end of a frame shows only in the time code of the packet after
// it. The length is 0 both at the end and after an error, so the return value must be looked at as
// well.
int CKwvFile::ReadLookAhead() {
  int n = 0;
  const int r = ReadLine(m_lookAhead, n, m_szLookAheadTc, m_nLookAheadField, m_nLookAheadLine);
  m_nLookAheadLength = r == 0 ? n : 0;
  return r;
}

// Brings the file and the video to the same frame before the first NextFrame. A file that starts
// later waits, one that starts earlier is read forward and its packets dropped, and equal starts
// are in step at once.
int CKwvFile::SyncGetNextFrame(const CTimecode& videoStart) {
  if (m_nState == kClosed) return -1;
  m_timecode = CTimecode(m_nCurrentFrame, m_nTimeCodeMode);
  // Between different modes the time code text is carried over, not the frame number, so the
  // position sought is the one that reads the same in the file's mode.
  m_nTargetFrame = videoStart.GetMode() == m_nTimeCodeMode
                       ? videoStart.GetFrames()
                       : CTimecode(std::string_view(videoStart.GetText()), m_nTimeCodeMode).GetFrames();
  if (m_nCurrentFrame >= m_nTargetFrame) {
    const int r = ReadLookAhead();
    if (r < 0) return r;
    m_nState = m_nCurrentFrame == m_nTargetFrame ? (m_nLookAheadLength > 0 ? kInStep : m_nState) : kWaitingForVideo;
    return 0;
  }
  m_nState = kCatchingUp;
  while (m_nCurrentFrame < m_nTargetFrame) {
    const int r = NextFrame();
    if (r != 0) return r;
    // The file ended before the video start was reached. The state stays at catching up and there
    // is nothing left to deliver.
    if (m_bEof && m_nLookAheadLength == 0) return 0;
  }
  m_nState = kInStep;
  return 0;
}

// Collects the packets of one time code in m_framePackets; zero packets is a valid result. Returns
// 3 before SyncGetNextFrame has put the file into a running state, 2 for a packet that is too long
// and the negative codes of ReadLine. The first test relies on the order of the state values.
int CKwvFile::NextFrame() {
  if (m_nState < kCatchingUp) return 3;
  m_nFramePackets = 0;
  if (m_nState == kWaitingForVideo) {
    // While the video is behind the file each call yields an empty frame. With the file at 100 and
    // the video at 97, three calls come back empty and the fourth delivers frame 100.
    if (m_nTargetFrame < m_nCurrentFrame) {
      ++m_nTargetFrame;
      return 0;
    }
    m_nState = kInStep;
  }
  // The last frame's look-ahead is still to be delivered after the end of the file was read.
  if (m_nState == kInStep && m_bEof && m_nLookAheadLength == 0) return 0;
  for (;;) {
    if (m_nLookAheadLength > 0) {
      if (m_nLookAheadField == 1 && m_nLookAheadLine < 563) m_nLookAheadLine += 563;
      if (m_nLookAheadLength >= static_cast<int>(kMaxPacketBytes)) return 2;
      // Packets are stored only when in step, which is how SyncGetNextFrame reads past earlier
      // frames. Those beyond kMaxFramePackets are read but not kept.
      if (m_nState == kInStep && m_nFramePackets < kMaxFramePackets) {
        std::memcpy(m_framePackets[m_nFramePackets], m_lookAhead, static_cast<size_t>(m_nLookAheadLength));
        m_framePacketLength[m_nFramePackets] = m_nLookAheadLength;
        m_framePacketLine[m_nFramePackets] = m_nLookAheadLine;
        ++m_nFramePackets;
      }
    }
    const int r = ReadLookAhead();
    if (r < 0) return r;
    if (m_nLookAheadLength == 0) break;
    // The packet just read belongs to the next frame. It stays in the look-ahead and is stored at
    // the start of the next call.
    if (m_strPreviousTc != m_szLookAheadTc) {
      ++m_nChanges;
      if (m_nRateNumber <= 30 || m_nChanges % 2 == 0) ++m_nCurrentFrame;
      m_timecode = CTimecode(m_nCurrentFrame, m_nTimeCodeMode);
      m_strPreviousTc = m_strCurrentTc = m_szLookAheadTc;
      break;
    }
  }
  if (m_nState == kInStep) ++m_nTargetFrame;
  return 0;
}

// Passes over packets with other identifiers and payloads SetBytes refuses. -1 stands both for the
// end and for a faulty line, so Encode asks m_bEof which it was.
int CKwvFile::GetNextCdp(CCdp& cdp) {
  uint8_t packet[kMaxPacketBytes];
  char tc[12];
  for (;;) {
    int n = 0, field = 0, line = 0;
    if (ReadLine(packet, n, tc, field, line) != 0 || n == 0) return -1;
    if (packet[0] != 0x61 || packet[1] != 0x01) continue;
    if (!cdp.SetBytes(packet + 3, packet[2])) continue;
    cdp.m_strTimecode = tc;
    return 0;
  }
}

void CKwvFile::CloseFile() {
  m_nState = kClosed;
  CloseInput();
}

// --- output ---------------------------------------------------------------------------------------------

const char* CKwvFile::RateText(int nVideoFrameRate) {
  switch (nVideoFrameRate) {
    case 0: return "30";
    case 2: return "25";
    case 3:
    case 4: return "24";
    case 5: return "50";
    case 6:
    case 7: return "60";
    // Covers 1 and values out of range, in keeping with NormalRate, which turns the latter into 1.
    default: return "30DF";
  }
}

int CKwvFile::WrittenTimeCodeMode(int nVideoFrameRate) {
  // Indexed by frame rate. Rates 6 and 7 share mode 0 because RateText writes both as "60",
  // without drop frame.
  static constexpr int kModes[8] = {0, 1, 2, 3, 3, 2, 0, 0};
  return kModes[NormalRate(nVideoFrameRate)];
}

bool CKwvFile::TwoFramesPerTimecode(int nVideoFrameRate) {
  const int r = NormalRate(nVideoFrameRate);
  return r == 5 || r == 6 || r == 7;
}

std::string CKwvFile::VideoFrameText(int64_t nVideoFrame, int nVideoFrameRate) {
  const int nMode = WrittenTimeCodeMode(nVideoFrameRate);
  if (!TwoFramesPerTimecode(nVideoFrameRate)) return CTimecode(nVideoFrame, nMode).GetText();
  // The mode counts 25 or 30 frames a second, so the frame is halved for the conversion and its
  // number doubled again, plus the odd one. At rate 7 frame 61 converts as 30, which reads
  // 00:00:01:00, and is written as 00:00:01:01.
  const std::string t = CTimecode(nVideoFrame / 2, nMode).GetText();
  const int ff = TwoDigits(t.c_str() + 9) * 2 + static_cast<int>(nVideoFrame % 2);
  char text[16];
  std::snprintf(text, sizeof text, "%.9s%02d", t.c_str(), ff);
  return text;
}

// Must come before the first WriteLine, and the sink must live until the output is ended. Nothing
// is written yet: the header waits for the first line, which settles the version.
void CKwvFile::BeginOutput(CByteSink& out, int nVideoFrameRate, int64_t nCreationTime) {
  m_pOut = &out;
  m_nWrittenLines = 0;
  m_nOutputRate = nVideoFrameRate;
  m_nCreationTime = nCreationTime;
}

void CKwvFile::WriteHeader(bool bVersion2) {
  std::string h;
  h.reserve(3000);
  const std::string slashes(83, '/');
  auto line = [&h](std::string_view s) {
    h.append(s);
    h.push_back('\n');
  };
  line(bVersion2 ? kSignatureV2 : kSignatureV1);
  line("");
  line(slashes);
  line("// Morvane, LLC");
  line("// Ancillary Data Packet Transfer File");
  line("//");
  line("// Permission to generate this format is granted provided that");
  line("//   1. This ANC Transfer file format is used on an as-is basis and no warranty is given, and");
  line("//   2. This entire descriptive information text is included in a generated .kwv file.");
  line("//");
  line("// General file format:");
  line("//   HH:MM:SS:FF(tab)[Hexadecimal ANC data in groups of 2 characters]");
  line("//     Hexadecimal data starts with the Ancillary Data Packet DID (Data ID defined in S291M)");
  line("//       and concludes with the Check Sum following the User Data Words.");
  line("//     Each time code line must contain at most one complete ancillary data packet.");
  line("//     To transfer additional ANC Data successive lines may contain identical time code.");
  line("//     Time Code Rate=[24, 25, 30, 30DF, 50, 60, 60DF]");
  line("//");
  line("//   ANC data bytes may be represented by one ASCII character according to the following schema:");
  line("//     G  FAh 00h 00h");
  // H to O stand for 2 to 9 triplets; this text has to agree with the table in CodeOf and the
  // letters WriteLine chooses.
  for (int k = 2; k <= 9; ++k) {
    char text[40];
    std::snprintf(text, sizeof text, "//     %c  %d x (FAh 00h 00h)", 'G' + k - 1, k);
    line(text);
  }
  line("//     P  FBh 80h 80h");
  line("//     Q  FCh 80h 80h");
  line("//     R  FDh 80h 80h");
  line("//     S  96h 69h");
  line("//     T  61h 01h");
  line("//     U  E1h 00h 00h 00h");
  line("//     Z  00h");
  line("//");
  line(slashes);
  line("");
  line(kUuidLine);
  line(std::string("Creation Program=Quillora Version ") + kRunningVersionText);
  const std::time_t now = static_cast<std::time_t>(m_nCreationTime);
  std::tm local{};
  // The date is given in the local time zone of the machine, so one creation time can read
  // differently on another.
  localtime_r(&now, &local);
  char date[80], time[32];
  std::strftime(date, sizeof date, "%A, %B %d, %Y", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  line(std::string("Creation Date=") + date);
  line(std::string("Creation Time=") + time);
  line(std::string("Time Code Rate=") + RateText(m_nOutputRate));
  line("");
  m_pOut->Write(h);
}

// Takes a packet without its checksum, which is worked out and added here, and writes it as one
// compressed line. The data must begin with the two identifiers and the count for ReadLine to
// accept it again.
void CKwvFile::WriteLine(const uint8_t* pData, int nCount, std::string_view timecode, int nField, int nLine) {
  if (!m_pOut) return;
  if (m_nWrittenLines == 0) {
    // The signature is chosen by the first line alone: a field or line other than 0 and 9 makes it
    // version 2. Later lines do not change it.
    WriteHeader(nField != 0 || nLine != 9);
    ++m_nWrittenLines;
  }
  // Comes after the header, so a call with no data writes the header block by itself.
  if (nCount <= 0) return;
  uint8_t bytes[kMaxPacketBytes];
  // One byte is left for the checksum; longer data is cut.
  const int n = std::min(nCount, static_cast<int>(kMaxPacketBytes) - 1);
  uint8_t sum = 0;
  for (int i = 0; i < n; ++i) {
    bytes[i] = pData[i];
    sum = static_cast<uint8_t>(sum + pData[i]);
  }
  bytes[n] = sum;
  const int total = n + 1;
  std::string out;
  out.reserve(32 + 2 * static_cast<size_t>(total));
  out.append(timecode);
  if (nField != 0 || nLine != 9) {
    out.push_back('.');
    out.append(std::to_string(nField));
    if (nLine != 9) {
      out.push_back(',');
      out.append(std::to_string(nLine));
    }
  }
  out.push_back('\t');
  static const char kHex[] = "0123456789ABCDEF";
  // At each position the sequences are tried first and plain hexadecimal is the fallback. The
  // packet 61 01 03 FA 00 00 with its checksum 5F becomes T03G5F.
  for (int i = 0; i < total;) {
    int k = 0;
    // Counts up to nine triplets, the most one letter can stand for; ten come out as O followed by
    // G. The length is tested before the bytes, so nothing beyond the checksum is read.
    while (k < 9 && i + 3 * (k + 1) <= total && bytes[i + 3 * k] == 0xFA && bytes[i + 3 * k + 1] == 0 &&
           bytes[i + 3 * k + 2] == 0)
      ++k;
    if (k > 0) {
      out.push_back(static_cast<char>('G' + k - 1));
      i += 3 * k;
      continue;
    }
    if (i + 3 <= total && bytes[i + 1] == 0x80 && bytes[i + 2] == 0x80 &&
        (bytes[i] == 0xFB || bytes[i] == 0xFC || bytes[i] == 0xFD)) {
      out.push_back(static_cast<char>('P' + (bytes[i] - 0xFB)));
      i += 3;
      continue;
    }
    if (i + 2 <= total && bytes[i] == 0x96 && bytes[i + 1] == 0x69) {
      out.push_back('S');
      i += 2;
      continue;
    }
    if (i + 2 <= total && bytes[i] == 0x61 && bytes[i + 1] == 0x01) {
      out.push_back('T');
      i += 2;
      continue;
    }
    if (i + 4 <= total && bytes[i] == 0xE1 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 0) {
      out.push_back('U');
      i += 4;
      continue;
    }
    if (bytes[i] == 0) {
      out.push_back('Z');
      ++i;
      continue;
    }
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
    ++i;
  }
  out.push_back('\n');
  m_pOut->Write(out);
  ++m_nWrittenLines;
}

void CKwvFile::WriteCdpLine(const CCdp& cdp) {
  uint8_t bytes[kMaxPacketBytes];
  // Four bytes are kept free for the two identifiers, the count and the checksum WriteLine adds.
  // The count is taken from the limited length, so it agrees with the bytes written.
  const size_t n = std::min(cdp.m_nLength, kMaxPacketBytes - 4);
  bytes[0] = 0x61;
  bytes[1] = 0x01;
  bytes[2] = static_cast<uint8_t>(n);
  std::memcpy(bytes + 3, cdp.m_data, n);
  WriteLine(bytes, static_cast<int>(n + 3), cdp.m_strTimecode, 0, 9);
}

// Works in one of three ways: with an input file it merges the captions of the cache into that
// file's packets, with a cache alone it encodes the captions, and with neither it encodes the
// teletext. Returns 0, -1 for a failure and -2 when the user stops it; lines written before that
// stay in the sink.
int CKwvFile::Encode(const std::string& strInputKwv, CByteSink& out, const CCaptionCache* pCache,
                     const CTeletextCache* pTeletext, int nDocMode, const CaptionEmbedSettings* pSettings,
                     const KwvEncodeOptions& options) {
  // Time is counted in units finer than a frame so that document and video rates can differ
  // without rounding: 24 frames of 10 units and 30 frames of 8 both make 240 a second.
  const int nUnitsPerDocFrame = nDocMode == 3 ? 10 : 8;
  const bool bMerge = !strInputKwv.empty();
  const bool bTeletext = !bMerge && !pCache && pTeletext;
  if (bMerge && !OpenInput(strInputKwv)) {
    ShowError("Error exporting KWV file.\n\nError opening input file.\n\n" + strInputKwv);
    return -1;
  }
  if (!bMerge) {
    CloseInput();
    // Without an input the counters and flags of an earlier read would otherwise carry over into
    // this run.
    ResetReading();
  }
  CCapEncoder encoder;
  if (pCache) encoder.SetupServices(pSettings);
  if (m_pReporter) m_pReporter->EscapePressed();  // a pending Escape press is discarded

  CCdp input;
  int nRate = NormalRate(options.nVideoFrameRate);
  if (bMerge) {
    // The first packet is fetched before the output begins, so an unusable input leaves the sink
    // untouched. It also brings in the header, from which the rate is taken in place of the one in
    // the options.
    if (GetNextCdp(input) != 0) {
      if (!m_bSignature) ShowError("Error reading input KWV file.\n\nFile signature not found.");
      else if (m_nRateNumber < 0) ShowError("Error reading input KWV file.\n\nTime Code Rate not found.");
      CloseInput();
      return -1;
    }
    nRate = m_nVideoFrameRate;
  }
  BeginOutput(out, nRate, options.nCreationTime);
  const int nUnitsPerVideoFrame = CCaptionPacing::UnitsPerVideoFrame(nRate);
  const int nWrittenMode = WrittenTimeCodeMode(nRate);

  // The range in quarter-slot units.
  uint64_t nStart = 0, nEnd = 0;
  bool bOpenEnd = false;
  auto cacheEnd = [&](uint32_t nExtra) -> uint64_t {
    if (!pCache || pCache->IsEmpty()) return 0;
    const CCaptionCacheEntry& last = pCache->GetEntry(pCache->GetCount() - 1);
    size_t nMax = 0;
    for (int c = 0; c <= 6; ++c) nMax = std::max(nMax, last.m_data[static_cast<size_t>(c)].size());
    // The last caption runs on for as long as its longest channel takes at two bytes a frame. An
    // entry at frame 300 with 64 bytes and an extra of 2 ends at 334.
    return last.m_nFrame + nMax / 2 + nExtra;
  };
  if (bMerge) {
    const char* tc = input.m_strTimecode.c_str();
    int64_t nFrames;
    if (nRate >= 5) {
      const int h = std::min(TwoDigits(tc), 23), m = std::min(TwoDigits(tc + 3), 59), s = std::min(TwoDigits(tc + 6), 59);
      const int f = std::min(TwoDigits(tc + 9), nRate == 5 ? 49 : 59);
      // At 50 and 60 the video frames are counted straight from the digits: 00:00:02:10 at 50 is 2
      // x 50 + 10 = 110.
      nFrames = ((h * 60LL + m) * 60 + s) * (nRate == 5 ? 50 : 60) + f;
    } else {
      nFrames = CTimecode(std::string_view(input.m_strTimecode), nWrittenMode).GetFrames();
    }
    nStart = static_cast<uint64_t>(nFrames) * static_cast<uint64_t>(nUnitsPerVideoFrame);
    bOpenEnd = true;
  } else if (options.bBatchDialogJob && pCache) {
    const uint32_t nFirst = pCache->IsEmpty() ? 0 : pCache->GetEntry(0).m_nFrame;
    // Starts 10 frames ahead of the first caption; the test keeps the unsigned subtraction from
    // wrapping when the caption comes earlier than that.
    nStart = nFirst > 10 ? nFirst - 10 : 0;
    nEnd = cacheEnd(10);
  } else {
    nStart = static_cast<uint64_t>(CTimecode(std::string_view(options.strRangeStart), nDocMode).GetFrames());
    nEnd = static_cast<uint64_t>(CTimecode(std::string_view(options.strRangeEnd), nDocMode).GetFrames());
    // An end of 0 means no end was set, so the range runs to the end of the material plus a few
    // frames.
    if (nEnd == 0) {
      if (pCache) {
        nEnd = cacheEnd(2);
      } else if (pTeletext && !pTeletext->IsEmpty()) {
        const CTeletextCacheItem& last = pTeletext->Items().back();
        nEnd = last.m_nFrame + last.EntryCount() + 5;
      }
    }
  }
  // The range so far is in document frames and becomes units here; a merge has its start in units
  // already.
  if (!bMerge) {
    nStart *= static_cast<uint64_t>(nUnitsPerDocFrame);
    // An end before the start is raised to it. Otherwise the subtraction for the progress range
    // would wrap; as it is, one frame is still encoded.
    nEnd = std::max(nEnd * static_cast<uint64_t>(nUnitsPerDocFrame), nStart);
  }
  const uint32_t nStartDocFrame = static_cast<uint32_t>(nStart / static_cast<uint64_t>(nUnitsPerDocFrame));
  if (pCache || bMerge) encoder.Configure(nRate, nDocMode, nStartDocFrame, pSettings, true);

  CTeletextEncoder teletext;
  if (bTeletext) {
    // Page numbers outside 100 to 899 fall back to 888. Magazine 8 is coded as 0 and the last two
    // digits are packed one to a half byte, so page 123 gives magazine 1 and 0x23, and page 888
    // gives 0 and 0x88.
    const int page = options.nTeletextPage >= 100 && options.nTeletextPage <= 899 ? options.nTeletextPage : 888;
    const int magazine = page / 100 == 8 ? 0 : page / 100;
    const int bcd = ((page / 10) % 10) << 4 | (page % 10);
    // The order of the words is fixed by SetPageSettings. If the first VBI line is 0 the second
    // takes its place and the second slot becomes 0.
    int words[12] = {nRate >= 5 ? 1 : 0,
                     options.nTeletextVancLineF1,
                     options.nTeletextVancLineF2,
                     magazine,
                     bcd,
                     options.nTeletextVbiLineF1 != 0 ? options.nTeletextVbiLineF1 : options.nTeletextVbiLineF2,
                     options.nTeletextVbiLineF1 != 0 ? options.nTeletextVbiLineF2 : 0,
                     0,
                     0,
                     0,
                     options.nTeletextFillerType,
                     options.nTeletextNationalOption};
    teletext.SetPageSettings(words);
    teletext.Configure(nRate, nDocMode, nStartDocFrame);
  }

  // A merge does not know its length in frames, so it reports bytes of the input read; the other
  // ways report frames written.
  const bool bProgress =
      m_pReporter &&
      m_pReporter->BeginProgress(0,
                                 bOpenEnd ? static_cast<int>(std::min<size_t>(m_nInputSize, 0x7FFFFFFF))
                                          : static_cast<int>(std::min<uint64_t>((nEnd - nStart) / nUnitsPerVideoFrame + 1,
                                                                                0x7FFFFFFF)),
                                 191);
  int result = 0;
  uint64_t t = nStart;
  int64_t nWritten = 0;
  CCdp cdp;
  uint8_t packet1[CTeletextEncoder::kMaxSdpBytes + 8], packet2[CTeletextEncoder::kMaxSdpBytes + 8];
  for (;;) {
    // The input's packet goes to the encoder before the frame is built, so that the frame can take
    // it in together with the cache.
    if (bMerge && input.m_nLength > 0) encoder.PassThroughCdp(input, pCache);
    const int64_t f = static_cast<int64_t>(t / static_cast<uint64_t>(nUnitsPerVideoFrame));
    // A merge repeats the time codes of its input as text, so gaps or jumps in them come through
    // unchanged.
    const std::string tc = bMerge ? input.m_strTimecode : VideoFrameText(f, nRate);
    if (bTeletext) {
      size_t l1 = 0, l2 = 0;
      const int nPackets = teletext.EncodeFrame(*pTeletext, packet1, &l1, packet2, &l2);
      if (nPackets >= 1 && l1 > 0)
        WriteLine(packet1, static_cast<int>(l1), tc, 0, options.nTeletextVancLineF1);
      // The second packet is marked as field 1 and its line counted from that field's start: 575
      // is written as 12, and NextFrame adds the 563 again.
      if (nPackets >= 2 && l2 > 0)
        WriteLine(packet2, static_cast<int>(l2), tc, 1, options.nTeletextVancLineF2 - 563);
    } else {
      // An empty program ends after its header. A merge is exempt, since without captions of its
      // own it still has the input's packets to write.
      if (!bMerge && (!pCache || pCache->IsEmpty())) {
        WriteLine(nullptr, 0, {}, 0, 9);  // the header block alone
        break;
      }
      encoder.EncodeFrame(cdp, pCache);
      cdp.m_strTimecode = tc;
      WriteCdpLine(cdp);
    }
    t += static_cast<uint64_t>(nUnitsPerVideoFrame);
    ++nWritten;
    if (bMerge) {
      // The merge ends with its input: the end of the file is its normal end, a damaged line a failure.
      if (GetNextCdp(input) != 0) {
        if (!m_bEof) result = -1;
        break;
      }
    } else if (t > nEnd) {
      break;
    }
    if (bProgress)
      m_pReporter->StepProgress(bOpenEnd ? static_cast<int>(std::min<size_t>(m_nBytesRead, 0x7FFFFFFF))
                                         : static_cast<int>(std::min<int64_t>(nWritten, 0x7FFFFFFF)));
    if (m_pReporter && m_pReporter->EscapeAbort("Abort Encode Captions to KWV file ?")) {
      result = -2;
      break;
    }
  }
  if (bProgress) m_pReporter->EndProgress();
  // Reached from each way out of the loop, a stop by the user included, so neither the input nor
  // the sink pointer is left set after a run.
  CloseInput();
  EndOutput();
  return result;
}
