// CC4 trigger list import (see CCc4TriggerList.h).
#include "formats/broadcast/CCc4TriggerList.h"

#include <cstdio>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CaptionDataText.h"
#include "formats/common/CPrivateTempFolder.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

// Turns a list of trigger times and texts, held in the import file option itself, into captions.
// Read first checks the time codes of the whole list, asks the media layer for the stream's start
// if some time is relative, and then builds a byte sequence per trigger and feeds it to the
// decoder, which writes the rows. A failure before decoding adds no rows; one found during
// decoding comes after the earlier triggers were decoded.
std::vector<CCc4TriggerList::Trigger> CCc4TriggerList::Split(std::string_view list) {
  std::vector<Trigger> pairs;
  size_t pos = 0;
  auto field = [&](bool bText) {
    const size_t comma = list.find(',', pos);
    std::string_view f = list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    // After the last field pos is size + 1, which says that no field is left. A trailing comma
    // leaves pos at size instead, and the text after it reads as empty.
    pos = comma == std::string_view::npos ? list.size() + 1 : comma + 1;
    std::string out;
    for (char c : f)
      if (!bText || c != '"') out.push_back(c);
    return out;
  };
  while (pos <= list.size() && pos < list.size()) {
    Trigger t;
    t.strTime = field(false);
    if (pos <= list.size()) t.strText = field(true);
    pairs.push_back(std::move(t));
  }
  return pairs;
}

std::vector<uint8_t> CCc4TriggerList::CaptionBytes(std::string_view text) {
  // CEA-608 codes for CC4: start a pop-on caption, erase the hidden memory and go to row 15; after
  // the text, erase the displayed caption and flip the new one in.
  std::vector<uint8_t> b = {0x1D, 0x20, 0x1D, 0x2E, 0x1C, 0x60};
  for (char16_t c : Utf8ToUtf16(text)) b.push_back(static_cast<uint8_t>(c & 0xFF));
  b.insert(b.end(), {0x1D, 0x2C, 0x1D, 0x2F});
  return b;
}

int CCc4TriggerList::Read(CByteSource&, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  // Cleared first, so that only a run that identifies a stream leaves valid MPEG information
  // behind.
  doc.m_mpegInfo.m_bValid = false;
  const std::string& list = options.ImportFile;
  // A list that breaks a rule fails with the rule it broke.
  const auto broken = [&ctx](std::string rule) {
    ctx.strFailureReason = "the trigger list is not valid: " + std::move(rule);
    return kErrBadList;
  };
  if (list.size() < 18) return broken("it is shorter than one trigger (18 characters)");
  const std::vector<Trigger> triggers = Split(list);
  bool bRelative = false;
  for (size_t i = 0; i < triggers.size(); ++i) {
    const Trigger& t = triggers[i];
    // A time as hh:mm:ss:ff has 11 characters; a leading minus sign makes it 12.
    if (t.strTime.size() < 11)
      return broken("the time code of trigger " + std::to_string(i + 1) + " is shorter than 11 characters");
    if (!t.strTime.empty() && t.strTime[0] == '-') bRelative = true;
  }
  const int nMode = doc.GetTimeCodeMode();
  CTimecode base(0, nMode);
  if (bRelative) {
    // Relative times need an MPEG-2 export of a stream that the stream identification reads.
    const bool bMpegExport = options.TriggerExportType == 51 || options.TriggerExportType == 52;
    if (!bMpegExport || options.TriggerUseManzanita < 1 || options.TriggerMpegFile.empty()) return kErrImportFailed;
    if (!ctx.pMedia || !ctx.pMedia->FindMpegId(ctx.Reporter())) return kErrNoMpegId;
    CPrivateTempFolder work;
    if (!work.Create(options.TriggerTempFolder.empty() ? ctx.strTempFolder : options.TriggerTempFolder))
      return kErrImportFailed;
    MpegStreamStart start;
    // A negative part of the start time counts as a failed identification.
    if (ctx.pMedia->RunMpegId(options.TriggerMpegFile, work.Path(), start) != 0 || start.nSeconds < 0 ||
        start.nHours < 0 || start.nMinutes < 0)
      return kErrImportFailed;
    char text[16];
    // The remainders keep each part to two digits, so the text takes 11 characters and its end
    // mark.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:00", start.nHours % 100, start.nMinutes % 100,
                  start.nSeconds % 100);
    base = CTimecode(std::string_view(text), nMode);
    doc.m_mpegInfo.m_strStartTime = text;
    doc.m_mpegInfo.m_strDescription = start.strDescription;
    doc.m_mpegInfo.m_bValid = true;
  }

  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, nMode);
  decoder.SetOptions(8, false, false, false, false, false);
  decoder.BeginDecoding();
  int result = 0;
  CTimecode previous(0, nMode);
  for (size_t i = 0; i < triggers.size(); ++i) {
    const Trigger& t = triggers[i];
    if (t.strTime.size() < 11 || t.strText.empty()) {
      result = broken("trigger " + std::to_string(i + 1) + " has no caption text");
      break;
    }
    CTimecode tc(0, nMode);
    if (t.strTime[0] == '-') {
      // With a stream start of 01:00:00:00, "-00:00:10:00" gives 00:59:50:00 in mode 0.
      tc = base;
      tc -= CTimecode(std::string_view(t.strTime).substr(1), nMode);  // clamped at 0
    } else {
      tc = CTimecode(std::string_view(t.strTime), nMode);
    }
    // Equal times pass; only a step back is refused.
    if (i > 0 && tc < previous) {
      result = broken("trigger " + std::to_string(i + 1) + " is earlier than the trigger before it");
      break;
    }
    previous = tc;
    DecodeLineBytes(decoder, static_cast<uint32_t>(tc.GetFrames()), CaptionBytes(t.strText), 1);
  }
  // Runs after a broken trigger too, so the decoder is closed before the error is returned.
  decoder.EndDecoding();
  if (result != 0) return result;
  doc.SetProgramChannel(8);
  return 0;
}

const FormatFunctions g_Cc4TriggerFunctions = {nullptr, CCc4TriggerList::Read, nullptr,
                                               FormatCap_Channels,
                                               FormatOpt_None};
