// The media layer's caption calls (see CMediaCaptionLayer.h).
#include "media/CMediaCaptionLayer.h"

#include <ctime>
#include <filesystem>
#include <random>
#include <string_view>

#include "codec/CCdp.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "formats/broadcast/CKwvFile.h"
#include "media/avi/NleBlackVideo.h"
#include "media/avi/Yuy2Avi.h"
#include "media/avi/Nle720Avi.h"
#include "media/dv/DvDocEntries.h"
#include "media/mov/MovCaptionTrack.h"
#include "media/mpeg/MpegDocEntries.h"
#include "media/mxf/MxfDocEntries.h"
#include "media/mxf/MxfExport.h"
#include "media/outside/CBwkExtract.h"
#include "media/outside/MediaWorkflows.h"
#include "media/outside/Mpeg422Captions.h"
#include "media/outside/TransportStreamConfig.h"
#include "media/outside/TransportStreamMux.h"
#include "platform/ByteIO.h"
#include "media/wmv/WmvCaptions.h"
#include "platform/Reporter.h"
#include "video/burnin/BurnInEntries.h"

int CMediaCaptionLayer::Extract(const std::string& strMedia, const std::string& strKwvOut, int nOptionWord,
                                  IReporter& reporter) {
  return CBwkExtract(reporter).Extract(strMedia, strKwvOut, nOptionWord);
}

int CMediaCaptionLayer::Insert(const std::string& strVideo, const std::string& strKwv, const std::string& strOut,
                                 int nOptionWord, int64_t nFirstFrame, IReporter& reporter) {
  return CBwkExtract(reporter).Insert(strVideo, strKwv, strOut, nFirstFrame, nOptionWord);
}

int CMediaCaptionLayer::GetMediaInfo(const std::string& strMedia, MediaFileInfo& info) {
  return CBwkExtract::GetMediaInfo(strMedia, info);
}

namespace {

// The KWV file's caption distribution packets, one a frame, as the samples of a 'c708' track.
bool CdpSamplesOfKwv(const std::string& strKwv, const MediaFileInfo& info, MovCaptionSamples& samples) {
  CKwvFile kwv;
  if (kwv.OpenAndScanFile(strKwv) != 0) return false;
  int nRate = 0, nMode = 0;
  bool bHalved = false;
  if (!MediaRateWindow(info, nRate, nMode, bHalved)) return false;
  const int64_t first = bHalved ? info.nFirstFrame / 2 : info.nFirstFrame;
  if (kwv.SyncGetNextFrame(CTimecode(first, CKwvFile::WrittenTimeCodeMode(nRate))) < 0) return false;
  samples.nTimeScale = static_cast<uint32_t>(info.nRateNumerator);
  samples.nSampleDuration = static_cast<uint32_t>(info.nRateDenominator);
  const uint8_t rateByte = CCdp::FrameRateByteForVideoRate(nRate);
  CCdp padding;
  for (int64_t f = 0; f < info.nDurationFrames; ++f) {
    kwv.NextFrame();
    CCdp cdp;
    bool bFound = false;
    for (int i = 0; i < kwv.FramePacketCount() && !bFound; ++i)
      bFound = cdp.FindInAnc(kwv.FramePacket(i), static_cast<size_t>(kwv.FramePacketLength(i))) == 0;
    if (!bFound) {
      padding.m_nTriplets = 0;
      padding.m_nLength = padding.Build(rateByte);
      samples.cdps.emplace_back(reinterpret_cast<const char*>(padding.m_data), padding.m_nLength);
    } else {
      samples.cdps.emplace_back(reinterpret_cast<const char*>(cdp.m_data), cdp.m_nLength);
    }
  }
  kwv.CloseFile();
  return true;
}

std::string TimecodeTextOf(const MediaFileInfo& info) {
  CTimecode tc;
  bool bFound = false;
  if (MediaStartTimecodeOf(0, info, tc, bFound) != 0) return "00:00:00:00";
  std::string text = tc.GetText();
  if (tc.GetMode() == 1 && text.size() == 11) text[8] = ';';
  return text;
}

}  // namespace

int CMediaCaptionLayer::RunEmbedCaptionsWorkflow(const std::string& strVideo, const std::string& strKwv,
                                                   const std::string& strOut, const char* pszContainer) {
  MediaFileInfo info;
  if (const int r = CBwkExtract::GetMediaInfo(strVideo, info); r != 0) return r;
  const std::string strCopy = strOut + ".copy";
  struct Remove {
    const std::string& path;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  } cleanup{strCopy};
  if (std::string_view(pszContainer) == "op1a") {
    // MPEG-2 and DV pictures into OP1a first, then the KWV file's packets into its ANC data.
    bool bDv = false;
    if (const int r = RemuxToMxfOp1a(strVideo, strCopy, TimecodeTextOf(info), bDv); r != 0) return r;
    CMxfFileInput in;
    if (!in.Open(strCopy)) return kMediaReadFailed;
    MxfExportRequest req;
    req.strSource = strVideo;
    req.strKwvPath = strKwv;
    req.bAcceptCdci = bDv;
    req.nNowSeconds = static_cast<int64_t>(std::time(nullptr));
    req.newUid = [](uint8_t* out) {
      std::random_device rd;
      for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(rd());
    };
    CSilentReporter quiet;
    CByteSink sink;
    if (!sink.SpoolTo(strOut)) return kMediaGeneralFailure;
    std::string bytes;
    if (ExportMxfCaptions(in, req, bytes, quiet) != 0) return kMediaGeneralFailure;
    sink.Write(bytes);
    return sink.SaveAs(strOut) ? 0 : kMediaGeneralFailure;
  }
  // QuickTime: the movie copied, then a 'c708' track of the packets.
  if (const int r = CopyMovie(strVideo, strCopy); r != 0) return r;
  MovCaptionSamples samples;
  if (!CdpSamplesOfKwv(strKwv, info, samples)) return kMediaReadFailed;
  return AddC708Track(strCopy, strOut, samples) == kMovCaptionOk ? 0 : kMediaGeneralFailure;
}

// The stream identification runs in process (media/outside/): it is always there.
bool CMediaCaptionLayer::FindMpegId(IReporter&) { return true; }

int CMediaCaptionLayer::RunMpegId(const std::string& strInput, const std::string&, MpegStreamStart& start) {
  TransportStreamInfo info;
  if (ProbeTransportStream(strInput, info) != Ts_Ok) return kMediaOpenFailed;
  start.nHours = info.nDurationHours;
  start.nMinutes = info.nDurationMinutes;
  start.nSeconds = info.nDurationSeconds;
  const std::string text = CTransportStreamConfig().BuildConfig(info, {}, {}, {}, {}, false);
  start.strDescription.assign(text.begin(), text.end());
  return 0;
}

int CMediaCaptionLayer::LoadMpegCaptions(int nFormatId, const ImportOptions& options, CQuilloDoc& doc,
                                           const FormatContext& ctx) {
  if (nFormatId == 71 || nFormatId == 79) return LoadMpeg422Captions(nFormatId, options, doc, ctx);
  return ::LoadMpegCaptions(nFormatId, options, doc, ctx);
}

int CMediaCaptionLayer::SaveMpegCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                           CByteSink& sink, const FormatContext& ctx) {
  if (nFormatId == 71 || nFormatId == 79) return SaveMpeg422Captions(nFormatId, doc, options, sink, ctx);
  return ::SaveMpegCaptions(nFormatId, doc, options, sink, ctx);
}

int CMediaCaptionLayer::LoadMxfCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ::LoadMxfCaptions(options, doc, ctx);
}

int CMediaCaptionLayer::SaveMxfCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                          CByteSink& sink, const FormatContext& ctx) {
  return ::SaveMxfCaptions(nFormatId, doc, options, sink, ctx);
}

int CMediaCaptionLayer::SaveAvidAaf(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                      CByteSink& sink, const FormatContext& ctx) {
  return ::SaveAvidAaf(nFormatId, doc, options, sink, ctx);
}

int CMediaCaptionLayer::SaveBurnInVideo(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                          CByteSink& sink, const FormatContext& ctx) {
  return ::SaveBurnInVideo(nFormatId, doc, options, sink, ctx);
}

int CMediaCaptionLayer::SaveNleBlackVideo(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                            CByteSink& sink, const FormatContext& ctx) {
  ExportOptions run = options;
  run.ExportFileType = nFormatId;
  return ::SaveNleBlackVideo(doc, run, sink, ctx, 0);
}

int CMediaCaptionLayer::LoadYuy2AviCaptions(const ImportOptions& options, CQuilloDoc& doc,
                                              const FormatContext& ctx) {
  return ::LoadYuy2AviCaptions(options, doc, ctx);
}

int CMediaCaptionLayer::SaveYuy2AviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                              const FormatContext& ctx) {
  return ::SaveYuy2AviCaptions(doc, options, sink, ctx);
}

int CMediaCaptionLayer::LoadNleAviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ::LoadNleAviCaptions(options, doc, ctx);
}

int CMediaCaptionLayer::SaveNleAviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                             const FormatContext& ctx) {
  return ::SaveNleAviCaptions(doc, options, sink, ctx);
}

int CMediaCaptionLayer::LoadDvCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ::LoadDvCaptions(options, doc, ctx);
}

int CMediaCaptionLayer::SaveDvCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                         const FormatContext& ctx) {
  return ::SaveDvCaptions(doc, options, sink, ctx);
}

int CMediaCaptionLayer::LoadWmvCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ::LoadWmvCaptions(options, doc, ctx);
}

int CMediaCaptionLayer::SaveWmvCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                          const FormatContext& ctx) {
  return ::SaveWmvCaptions(doc, options, sink, ctx);
}
