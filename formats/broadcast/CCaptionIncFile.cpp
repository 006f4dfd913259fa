// Caption Inc. file: the reader and the writer (see CCaptionIncFile.h).
#include "formats/broadcast/CCaptionIncFile.h"

#include <algorithm>
#include <vector>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/ICaptionDataService.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CCapStream.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CaptionDataText.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Reads CC1 data records into the program through a CEA-608 decoder, and writes the program back
// as such records from an encoded caption stream. In reading, a time line leaves its time and byte
// count in locals that the data line after it uses. In writing, the header is built while the
// stream is still full, because it looks at the first and latest packets, and then the records
// drain the stream. The reader adds three frames to the times and the writer takes three off, so
// times of three frames or more survive a round trip.
std::string_view TrimBoth(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Eight time-code digits hhmmssff as a time code text.
std::string DigitsToTimecode(std::string_view d) {
  // Needs eight characters in d; the caller has checked the line for 12 before it cuts them out.
  return std::string{d[0], d[1], ':', d[2], d[3], ':', d[4], d[5], ':', d[6], d[7]};
}

// Keeps the digits of the time text and drops the separators, whatever they are: 01:02:03:04 gives
// 01020304.
std::string TimecodeDigits(const CTimecode& tc) {
  std::string d;
  for (char c : tc.GetText())
    if (c >= '0' && c <= '9') d.push_back(c);
  return d;
}

}  // namespace

int CCaptionIncFile::Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const std::string_view all = source.View();
  // The header: the first line (to its CR or LF), trimmed.
  size_t end = 0;
  while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
  // A blank first line is refused; nothing else in the header is checked or used.
  if (TrimBoth(all.substr(0, end)).empty()) return kErrInvalidFile;

  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, doc.GetTimeCodeMode());
  decoder.SetOptions(1, false, false, false, false, false);
  decoder.BeginDecoding();
  const bool bProgress = reporter.BeginProgress(0, static_cast<int>(std::min<size_t>(all.size(), 0x7FFFFFFF)), 176);
  int result = 0;
  size_t nExpected = 0;
  CTimecode tc(0, doc.GetTimeCodeMode());
  std::vector<uint8_t> bytes;
  ForEachTextLine(all.substr(end), 0, [&](std::string_view line, bool) {
    if (static_cast<uint8_t>(line[0]) == 0x1A) return true;  // end-of-file mark
    if (bProgress) reporter.StepProgress(static_cast<int>(line.data() - all.data()));
    if (static_cast<uint8_t>(line[0]) == kTimeMark) {
      // The mark, three count characters and eight time digits make 12 bytes.
      if (line.size() < 12) {
        result = kErrInvalidFile;
        return false;
      }
      tc = CTimecode(std::string_view(DigitsToTimecode(line.substr(4, 8))), doc.GetTimeCodeMode());
      // Gives back the three frames that the writer takes off.
      tc += 3;
      if (line[1] == '-') {
        // The CEA-608 command that erases the displayed caption of CC1. No data line belongs to a
        // clear, so the expected count goes back to 0.
        static const uint8_t kClear[2] = {0x14, 0x2C};
        decoder.DecodeCaptionFileData(static_cast<uint32_t>(tc.GetFrames()), kClear, 2, 0);
        nExpected = 0;
      } else {
        nExpected = 0;
        for (int i = 1; i <= 3; ++i)
          if (line[static_cast<size_t>(i)] >= '0' && line[static_cast<size_t>(i)] <= '9')
            nExpected = nExpected * 10 + static_cast<size_t>(line[static_cast<size_t>(i)] - '0');
      }
      return true;
    }
    // Fewer bytes than announced end the import with an error; a longer line is taken whole.
    if (line.size() < nExpected) {
      result = kErrInvalidFile;
      return false;
    }
    // Control codes are written once; the decoder takes them doubled.
    bytes.clear();
    for (size_t i = 0; i < line.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(line[i]);
      const uint8_t next = i + 1 < line.size() ? static_cast<uint8_t>(line[i + 1]) : 0;
      if (b >= 0x01 && b <= 0x1F && next >= 0x20 && next <= 0x7F) {
        // Byte pairs start at even offsets, so a zero fills an odd place before a control code: 41
        // 14 2C becomes 41 00 14 2C 14 2C.
        if (bytes.size() % 2) bytes.push_back(0);
        bytes.insert(bytes.end(), {b, next, b, next});
        ++i;
      } else {
        bytes.push_back(b);
      }
    }
    DecodeLineBytes(decoder, static_cast<uint32_t>(tc.GetFrames()), bytes, 0);
    return true;
  });
  // Reached after a bad line too, so decoding and progress are closed before the error is
  // returned.
  decoder.EndDecoding();
  if (bProgress) reporter.EndProgress();
  return result;
}

std::string CCaptionIncFile::BuildHeader(const std::string& strOutputPath, const CCapStream& stream, int nMode) {
  // Starting from blanks leaves a field blank when it has no value, such as the times of a stream
  // without packets.
  std::string h(kHeaderBytes, ' ');
  // The output file's name without folder and extension.
  std::string name = strOutputPath.substr(strOutputPath.find_last_of("/\\") == std::string::npos
                                              ? 0
                                              : strOutputPath.find_last_of("/\\") + 1);
  const size_t dot = name.rfind('.');
  // A dot in first place is part of the name, so .cin stays whole while show.cin becomes show.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (size_t i = 0; i < 8 && i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    h[i] = c >= 0x20 && c <= 0x7F ? static_cast<char>(c) : ' ';
  }
  if (CCapStreamPacketView first; stream.PeekFirstPacket(kSlotCC1, first)) {
    CTimecode t = first.GetTime();
    if (t.GetFrames() >= 3) t -= 3;
    h.replace(8, 8, TimecodeDigits(t));
  }
  CTimecode latest;
  if (stream.GetLatestPacketTime(latest)) h.replace(16, 8, TimecodeDigits(latest));
  const std::string desc = "program description";
  h.replace(24, desc.size(), desc);
  const std::string creator = "Morvane, LLC Quillora";
  h.replace(232, creator.size(), creator);
  // N stands for time code mode 0, D for the other modes.
  h[253] = nMode == 0 ? 'N' : 'D';
  h[254] = '\r';
  h[255] = '\n';
  return h;
}

// Each pass takes the earliest packet time and handles the slots whose first packet has that time.
// CC1 packets become records; packets of other slots are dropped unwritten, which lets the
// earliest time move on.
void CCaptionIncFile::WriteRecords(CCapStream& stream, std::string& out, IReporter* pReporter) {
  const bool bProgress = pReporter && pReporter->BeginProgress(0, static_cast<int>(stream.GetMaxPacketCount()), 191);
  int nPass = 0;
  bool bAbort = false;
  CTimecode t;
  while (!bAbort && stream.HasPackets() && stream.GetEarliestPacketTime(t)) {
    if (bProgress) pReporter->StepProgress(nPass);
    ++nPass;
    // The pass under way is still finished after an abort, and Write saves the records made up to
    // then.
    if (pReporter && pReporter->EscapeAbort("Abort Caption Inc. file generation ?")) bAbort = true;
    bool bTook = false;
    for (int slot = 0; slot < kCapStreamSlots; ++slot) {
      CCapStreamPacketView packet;
      if (!stream.IsSlotUsed(slot) || !stream.IsFirstPacketAt(t, slot) || !stream.PeekFirstPacket(slot, packet))
        continue;
      bTook = true;
      std::string data;
      if (slot == kSlotCC1) {
        // The mask removes the parity bit. Zero bytes are padding, so a packet of padding alone
        // leaves data empty and gives no record.
        for (size_t i = 0; i < packet.nCount; ++i)
          if ((packet.pBytes[i] & 0x7F) != 0) data.push_back(static_cast<char>(packet.pBytes[i] & 0x7F));
      }
      // Must come before the test for empty data: a packet left in the stream would be the
      // earliest again on the next pass, and the loop would not end.
      stream.DropFirstPacket(slot);
      if (data.empty()) continue;
      CTimecode lineTime = t;
      if (lineTime.GetFrames() >= 3) lineTime -= 3;
      char count[8];
      // The count has three digits, so it stops at 999; the data line is still written in full,
      // and the reader accepts more bytes than announced.
      std::snprintf(count, sizeof count, "%03d", static_cast<int>(std::min<size_t>(data.size(), 999)));
      out.push_back(static_cast<char>(kTimeMark));
      out.append(count);
      out.append(TimecodeDigits(lineTime));
      out.append("\r\n");
      out.append(data);
      out.append("\r\n");
    }
    // A pass that took no packet leaves the stream unchanged, so another one would repeat it
    // without end.
    if (!bTook) break;
  }
  if (bProgress) pReporter->EndProgress();
}

int CCaptionIncFile::Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                           const FormatContext& ctx) {
  CaptionFileEncodeRequest request;
  request.nDeviceType = kCapDevEegDe241cg;
  request.bSkipOrderCheck = false;
  request.bThreeFrame = true;
  CCapStream stream;
  const int error = EncodeCaptionStream(doc, request, stream, ctx);
  // The encoder's general failure becomes this format's own error; other errors are passed on as
  // they are.
  if (error == kErrExportFailed) return kErrExport;
  if (error != 0) return error;
  // Has to run before WriteRecords, which empties the stream that the header takes its times from.
  std::string out = BuildHeader(options.ExportFile, stream, doc.GetTimeCodeMode());
  WriteRecords(stream, out, &ctx.Reporter());
  sink.Write(out);
  return 0;
}

const FormatFunctions g_CaptionIncFunctions = {
    nullptr, CCaptionIncFile::Read, CCaptionIncFile::Write,
    FormatCap_None,
    FormatOpt_None};
