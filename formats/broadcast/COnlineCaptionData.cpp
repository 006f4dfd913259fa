// Online caption data file: reader and writer.
#include "formats/broadcast/COnlineCaptionData.h"

#include <algorithm>
#include <string>
#include <vector>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "formats/broadcast/ScriptSupport.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "formats/common/TimedRows.h"

namespace {

constexpr uint8_t kMarker = 0x1A;
// Write puts this byte after the caption's bytes and before any erase and end-of-caption bytes.
// Read drops it wherever it occurs in a record.
constexpr uint8_t kRecordSeparator = 0xB3;
constexpr size_t kTimeCodeLength = 11;
// The erase option of a file-mode caption device: on, with two pauses of two 0x00 bytes each.
constexpr bool kEraseOption = true;
constexpr int kErasePauses = 2;

// Reads the low byte first: 4C 04 gives 0x044C, or 1100. On a short read v keeps its old value.
bool ReadU16(CByteSource& src, uint16_t& v) {
  uint8_t b[2];
  if (!src.Read(b, 2)) return false;
  v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

// Only the low 16 bits are kept, so a caller must pass a value below 65536; record lengths stay
// within kMaxRecord.
void PutU16(std::string& out, size_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The channel code of a channel mask: of CC1, CC2, T1, T2, CC3, CC4, T3, T4 the last set wins; 3 when none.
uint16_t ChannelCode(uint16_t mask) {
  static constexpr uint16_t kOrder[] = {kCapChanCC1, kCapChanCC2, kCapChanT1, kCapChanT2,
                                        kCapChanCC3, kCapChanCC4, kCapChanT3, kCapChanT4};
  uint16_t code = 3;
  // The loop runs on after a match, so a later channel overrides an earlier one: CC1 with CC3
  // gives 5. T1 alone gives 3, the same code as an empty mask.
  for (uint16_t i = 0; i < 8; ++i)
    if (mask & kOrder[i]) code = static_cast<uint16_t>(i + 1);
  return code;
}

}  // namespace

int COnlineCaptionData::Read(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  source.Seek(0);
  uint8_t sig[36];
  uint8_t marker = 0, drop = 0;
  uint16_t version = 0, channel = 0, len1 = 0, len2 = 0;
  if (!source.Read(sig, sizeof sig) || std::string_view(reinterpret_cast<const char*>(sig), sizeof sig) != kSignature)
    return kErrInvalidFile;
  // The || chain reads the fields in file order, and each block length is read just before the
  // Skip that uses it. The document is untouched until the whole header has passed.
  if (!source.ReadByte(marker) || marker != kMarker || !ReadU16(source, version) || !source.ReadByte(drop) ||
      !ReadU16(source, channel) || !ReadU16(source, len1) || !source.Skip(len1) || !ReadU16(source, len2) ||
      !source.Skip(len2))
    return kErrInvalidFile;
  // The drop-frame byte counts only from version 3 on; an older file is read as non-drop whatever
  // that byte holds.
  const int mode = version >= 3 && drop == 1 ? TC_MODE_NTSC_DF : TC_MODE_NTSC_NDF;
  doc.SetTimeCodeMode(mode, false, false);

  IReporter& reporter = ctx.Reporter();
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 176);
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, mode);
  decoder.BeginDecoding();
  CCapDecoderItem item;
  for (;;) {
    uint16_t length = 0;
    // A record too short to hold its time code, or longer than a caption's bytes can be, ends the import.
    if (!ReadU16(source, length) || length > kMaxRecord || length < kTimeCodeLength) break;
    // A record cut off by the end of the file is not decoded. The records before it stay imported
    // and the result is still 0.
    if (source.Remaining() < length) break;
    const std::string_view tc(reinterpret_cast<const char*>(source.Current()), kTimeCodeLength);
    item.Reset();
    item.SetTimecode(static_cast<uint32_t>(CTimecode(tc, mode).GetFrames()), mode);
    const uint8_t* p = source.Current() + kTimeCodeLength;
    // The length check above keeps this subtraction from wrapping. A record of length 14 has 3
    // bytes after its time code.
    for (size_t i = 0; i < length - kTimeCodeLength; ++i)
      if (p[i] != kRecordSeparator) item.AddByte(p[i]);
    source.Skip(length);
    decoder.DecodeItem(item, true);
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
  }
  decoder.FinishDecoding();
  reporter.EndProgress();
  return 0;
}

int COnlineCaptionData::Write(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const int nProgram = doc.GetCurrentProgram();
  // The file is formatted for caption device type 0 on a facade of the run's own (the operator's device and
  // screen size stay as they are).
  CCaptionControl facade;
  facade.SetReporter(&reporter);
  if (!facade.BeginFileMode(kCapDevEegDe241cg, doc.GetProgramChannel(nProgram))) return kErrExportFailed;
  facade.SetDefaultRowWidth();
  CaptionDeviceBlock& block = facade.GetBlock();
  // The device calls leave their bytes in block.Out. The erase command is copied out here once,
  // and the buffer is cleared again so that it does not run into the first caption.
  CapDevClearOutput(&block);
  CapDevEraseDisplay(&block, false);
  const std::string erase(reinterpret_cast<const char*>(block.Out), static_cast<size_t>(block.OutLen));
  CapDevClearOutput(&block);

  std::string out(kSignature);
  out.push_back(static_cast<char>(kMarker));
  PutU16(out, kVersion);
  out.push_back(doc.GetTimeCodeMode() == TC_MODE_NTSC_DF ? 1 : 0);
  PutU16(out, ChannelCode(block.Channel));
  // The clamped value serves as both the stored length and the number of bytes appended, so Read's
  // Skip lands exactly on the second block's length.
  const size_t modeLen = static_cast<size_t>(std::clamp<int32_t>(block.ModeLen, 0, kCapDevCmdSize));
  PutU16(out, modeLen);
  out.append(block.ModeCmd, modeLen);
  PutU16(out, 0);

  CaptionBuildContext bctx;
  bctx.m_pBlock = &block;
  bctx.m_pReporter = &reporter;
  const int count = doc.GetRowCount();
  const bool progress = reporter.BeginProgress(1, count, 188);
  const int tcMode = doc.GetTimeCodeMode();
  COrderCheck order;
  int error = 0;
  for (int r = 1; r <= count; ++r) {
    if (progress) reporter.StepProgress(r);
    // The answer is kept until the current caption is done, so stopping never leaves half a
    // record. The captions finished by then are still written and the result is 0.
    const bool stop = EscapeStopsAfterRow(reporter, doc, r, "Abort DOS BWK-E file generation ?");
    std::string rtf;
    doc.GetRowText(r, rtf);
    CTimecode start(0, tcMode);
    const bool hasStart = doc.GetStartTime(r, start);
    // A row without a start time is passed over only if it has no text; one with text is still
    // formatted.
    if (!hasStart && (rtf.empty() || doc.IsRichTextEmpty(rtf))) {
      if (stop) break;
      continue;
    }
    bool outOfOrder = false;
    if (hasStart && !order.Check(start)) {
      ReportOrderError(reporter, r);
      outOfOrder = true;
    }
    // The max keeps last from falling below r, which would send the loop backwards when r is set
    // to last. A caption on rows 4 to 6 gives last 6, and the loop goes on at row 7.
    const int last = std::max(r, doc.GetCaptionLastRow(r));
    uint16_t displayMode = 0;
    bool allBlank = true;
    if (FormatRowBytes(doc, bctx, r, last, displayMode, allBlank, -1)) {
      std::string caption(reinterpret_cast<const char*>(block.Out), static_cast<size_t>(block.OutLen));
      std::string trailer;
      std::string insert;
      if (!allBlank) {
        CapDevClearOutput(&block);
        CapDevEndOfCaption(&block, displayMode, false);
        trailer.assign(reinterpret_cast<const char*>(block.Out), static_cast<size_t>(block.OutLen));
        // A pop-on caption is sent first, then the erase and four 0x00 bytes, then the
        // end-of-caption bytes from trailer.
        if (displayMode == kCapModePopOn && kEraseOption) insert = erase + std::string(2 * kErasePauses, '\0');
      } else if (displayMode == kCapModePopOn) {
        caption.clear();
        trailer = erase;
      } else {
        caption.clear();
      }
      CapDevClearOutput(&block);
      std::string tc = hasStart ? start.GetText() : std::string();
      // The field must be exactly 11 characters because Read finds the data by that offset; a
      // caption without a start time gets 11 blanks.
      tc.resize(kTimeCodeLength, ' ');
      // The 1 is the separator. With a 40-byte caption, an 8-byte insert and a 4-byte trailer, the
      // length is 11 + 40 + 1 + 8 + 4 = 64.
      const size_t length = kTimeCodeLength + caption.size() + 1 + insert.size() + trailer.size();
      // A caption whose bytes do not fit one record cannot be read back; it is left out.
      if (length <= kMaxRecord) {
        PutU16(out, length);
        out += tc;
        out += caption;
        out.push_back(static_cast<char>(kRecordSeparator));
        out += insert;
        out += trailer;
      }
    }
    r = last;
    if (outOfOrder) {
      error = kErrFormatOrder;
      break;
    }
    if (stop) break;
  }
  reporter.EndProgress();
  facade.EndFileMode();
  // All output is gathered in out, so an order error returns with nothing sent to the sink.
  if (error != 0) return error;
  sink.Write(out);
  return 0;
}

namespace {

int ReadOnline(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return COnlineCaptionData::Read(source, options, doc, ctx);
}
int WriteOnline(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return COnlineCaptionData::Write(doc, options, sink, ctx);
}
// substr shortens itself to the bytes there are, so a file under 36 bytes simply compares unequal.
bool ProbeOnline(const CByteSource& source) { return source.View().substr(0, 36) == COnlineCaptionData::kSignature; }

}  // namespace

const FormatFunctions g_OnlineCaptionDataFunctions = {
    ProbeOnline, ReadOnline, WriteOnline,
    FormatCap_None,
    FormatOpt_None};
