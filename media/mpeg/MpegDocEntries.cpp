// The document side of captions in MPEG-2 video (see MpegDocEntries.h).
#include "media/mpeg/MpegDocEntries.h"

#include <new>
#include <thread>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDataService.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/CaptionEmbedSettings.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "formats/common/MediaClock.h"
#include "formats/common/MediaRateWindow.h"
#include "media/mpeg/CByteChannel.h"
#include "media/mpeg/CMpegFile.h"
#include "media/mpeg/MpegTransportRoute.h"
#include "media/outside/ProgramStreamMux.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

uint32_t ServiceMask(int nService) {
  if (nService >= 0 && nService <= 3) return 1u << nService;
  if (nService >= 4 && nService <= 9) return 0x200u << (nService - 4);
  return 0x001;
}

// The MPEG result of an import as its error id (the batch job gives 100 to 102).
int ImportError(int nResult) {
  switch (nResult) {
    case Mpeg_Ok:
    case Mpeg_Aborted: return 0;
    case Mpeg_HdNeedsTarget2: return kErrMpegHdImport;
    case Mpeg_NoCaptions: return kErrMpegNoCaptions;
    case Mpeg_NoTargetKind: return kErrMpegNoTargetKind;
    case Mpeg_TransportStream: return kErrMpegTransport;
    case Mpeg_OpenFailed: return kErrMpegInputOpen;
    default: return kErrImportFailed;
  }
}

int ExportError(int nResult) {
  switch (nResult) {
    case Mpeg_Ok: return 0;
    case Mpeg_Aborted: return kFormatNoOutput;
    case Mpeg_OpenFailed: return kErrMpegInputOpen;
    case Mpeg_NotMpeg: return kErrMpegNotMpeg;
    case Mpeg_HdNeedsTarget2: return kErrMpegHdExport;
    case Mpeg_NoMemory: return kErrMpegNoMemory;
    case Mpeg_TransportStream: return kErrMpegTransport;
    case Mpeg_IndexFailed: return kErrMpegIndex;
    default: return kErrExportFailed;
  }
}

// The message a failure shows outside batch mode (batch mode logs it).
void Report(int nError, const std::string& strPath, IReporter& reporter, bool bExport) {
  std::string text;
  switch (nError) {
    case kErrMpegInputOpen: text = "Error exporting to MPEG video file.\n\nError opening input file.\n\n" + strPath; break;
    case kErrMpegNotMpeg: text = "Error scanning MPEG video file.\n\nError reading input file.\n\n" + strPath; break;
    case kErrMpegIndex: text = "Could not successfully read or interpret this MPEG file."; break;
    case kErrMpegNoMemory: text = "Error - Out of Memory\n"; break;
    case kErrMpegHdExport:
    case kErrMpegHdImport:
      text = std::string("The input file contains HD (high definition) video.\n\n") +
             (bExport ? "To encode captions into this file, you must select\n"
                        "the option to encode captions into an ATSC HD file.\n"
                      : "To retrieve captions from this file, you must select\n"
                        "the option to retrieve captions from an ATSC HD file.\n");
      break;
    case kErrMpegNoCaptions: text = "Error: no captions found in input file.\n"; break;
    case kErrMpegTransport:
      text = std::string("The input file appears to be an MPEG Transport Stream and\n") +
             (bExport ? "Quillora can not currently insert closed captions into this type of file.\n"
                      : "Quillora can not currently retrieve closed captions from this type of file.\n");
      break;
    default: return;
  }
  // Batch mode prints the reason on standard error.
  reporter.Message(text, ReportIcon::Error);
}

// The copy keeps the video as it is: a caption that starts after its last picture (nEndFrame: the time-code
// frame after it, known once the stream is read) has no picture to go on. Those are counted in a warning and
// the output is written; when no caption at all lies before the end the export is refused with the reason.
int PastEndError(const CQuilloDoc& doc, int64_t nEndFrame, const std::string& strPath, IReporter& reporter) {
  const int64_t nLast = LastCaptionStartFrame(doc);
  if (nEndFrame < 0 || nLast < nEndFrame) return 0;
  const int nPast = CountCaptionsFrom(doc, nEndFrame), nAll = CountCaptionsFrom(doc, 0);
  const std::string end = CTimecode(nEndFrame, doc.GetTimeCodeMode()).GetText();
  if (nPast < nAll) {
    WarnCaptionsLeftOut(nPast, "00:00:00:00", end, strPath, reporter);
    return 0;
  }
  reporter.Message("The captions run past the end of the video: a caption starts at " +
                       CTimecode(nLast, doc.GetTimeCodeMode()).GetText() + ", the video ends at " + end + ".",
                   ReportIcon::Error);
  return kErrMpegPastEnd;
}

// The movie's clock as the media layer tells it (the time code of the first GOP header among it), else as the
// first GOP header does: the time-code mode of its rate, its time code, its length when known.
MovieClockSpan MpegMovieSpan(const std::string& strPath, int nDocMode, const FormatContext& ctx) {
  MovieClockSpan movie;
  if (ProbeMovieClockSpan(ctx.pMedia, strPath, movie)) return movie;
  movie.strPath = strPath;
  movie.nMode = nDocMode;
  CTimecode first(0, nDocMode);
  bool bFound = false;
  CSilentReporter quiet;
  if (ScanMpegTimeCode(strPath, nDocMode, &first, true, &bFound, nullptr, quiet) == 0 && bFound) {
    movie.nMode = first.GetMode();
    if (first.GetFrames() > 0) movie.strTimeCode = first.GetText();
  }
  return movie;
}

// TRUE when the file is a transport stream by its content.
bool IsTransportStreamFile(const std::string& strPath) {
  CMpegInput in;
  return in.Open(strPath) && CMpegFile::IsTransportStream(in);
}

// The clock is taken only from a file the route can caption: another movie under an MPEG name (an MP4 named
// .mpg) is named by the export for what it is, not refused for where its captions fall.
bool HoldsMpegVideo(const std::string& strPath) {
  return IsTransportStreamFile(strPath) || !CMpegFile::ScanFile(strPath, nullptr);
}

}  // namespace

int MpegTargetOfFormat(int nFormatId) {
  switch (nFormatId) {
    case 33: return MpegTarget_Dvd;
    case 51: return MpegTarget_AtscSd;
    case 52: return MpegTarget_AtscHd;
    case 53: return MpegTarget_CCubeLinear;
    case 54: return MpegTarget_CCubeTemporal;
    default: return 0;
  }
}

int ScanMpegTimeCode(const std::string& strPath, int nDocMode, CTimecode* pFirst, bool bFirstOnly, bool* pFound,
                     std::vector<uint32_t>* pStore, IReporter& reporter) {
  *pFound = false;
  if (pStore) pStore->clear();
  CMpegInput in;
  if (!in.Open(strPath)) {
    reporter.Message("Error opening MPEG file for scanning.\n\n" + strPath, ReportIcon::Error);
    return 1;
  }
  CTimecode running(0, nDocMode), gop(0, nDocMode);
  bool bSeq = false, bGop = false, bPic = false;
  int counted = 0;
  int frameRateCode = -1;
  int halfFrame = 0;  // at 50 and 60 pictures a second: pictures since the last whole time-code frame
  uint8_t seq[8] = {};
  int zeros = 0;
  int result = -1;
  try {
    for (;;) {
      // The next start code (as the index finds them).
      int code = -1;
      for (;;) {
        const int b = in.Get();
        if (b < 0) break;
        if (b == 0) ++zeros;
        else if (b == 1 && zeros >= 2) {
          code = in.Get();
          zeros = code == 0 ? 1 : 0;
          break;
        } else zeros = 0;
      }
      if (code < 0) break;
      if (!(bSeq && bGop && bPic)) {
        if (++counted >= 51) {
          if (pStore) pStore->clear();
          result = 2;
          break;
        }
      } else if (bFirstOnly) {
        result = 0;
        break;
      }
      auto readN = [&](uint8_t* p, int n) {
        for (int i = 0; i < n; ++i) {
          const int b = in.Get();
          if (b < 0) return false;
          p[i] = static_cast<uint8_t>(b);
        }
        zeros = 0;
        return true;
      };
      if (code == 0xB3) {
        if (!readN(seq, 8)) break;
        frameRateCode = seq[3] & 0x0F;
        bSeq = true;
        uint8_t skip[64];
        if (seq[7] & 0x02) {
          if (!readN(skip, 64)) break;
          if ((skip[63] & 0x01) && !readN(skip, 64)) break;
        } else if ((seq[7] & 0x01) && !readN(skip, 64)) {
          break;
        }
      } else if (code == 0xB8) {
        uint8_t b[4];
        if (!readN(b, 4)) break;
        const bool bHalve = frameRateCode >= 6 && frameRateCode <= 8;
        const unsigned h = (b[0] >> 2) & 0x1F, m = ((b[0] & 0x03) << 4) | (b[1] >> 4);
        const unsigned s = ((b[1] & 0x07) << 3) | (b[2] >> 5);
        const unsigned f = bHalve ? (b[2] & 0x1F) : (((b[2] & 0x1F) << 1) | (b[3] >> 7));
        if (!bGop) {
          int mode;
          if (frameRateCode == 1 || frameRateCode == 2) mode = 3;
          else if (frameRateCode == 3 || frameRateCode == 6) mode = 2;
          else mode = (b[0] & 0x80) ? 1 : 0;
          gop.SetHMSF(h, m, s, f, mode);
          running = gop;
          halfFrame = bHalve ? (b[3] >> 7) : 0;
          if (pFirst) *pFirst = gop;
          *pFound = true;
          bGop = true;
        } else {
          gop.SetHMSF(h, m, s, f, gop.GetMode());
          if (gop.GetText() != running.GetText()) {
            running = gop;
            halfFrame = bHalve ? (b[3] >> 7) : 0;
          }
        }
      } else if (code == 0x00) {
        bPic = true;
        if (!bFirstOnly && pStore) {
          const std::string& t = running.GetText();
          auto num = [&](int at) { return static_cast<uint32_t>((t[at] - '0') * 10 + (t[at + 1] - '0')); };
          pStore->push_back(num(0) | num(3) << 8 | num(6) << 16 | num(9) << 24);
        }
        // Time codes count frames: at frame_rate_code 6 to 8 two pictures make one.
        if (frameRateCode < 6 || frameRateCode > 8 || ++halfFrame == 2) {
          running.AddSignedFrames(1);
          halfFrame = 0;
        }
      }
      if (reporter.EscapeAbort("Abort file scanning ?")) {
        if (pStore) pStore->clear();
        *pFound = false;
        result = 0;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    if (pStore) pStore->clear();
    return 3;
  }
  if (result < 0) result = bFirstOnly || !*pFound ? 4 : 0;
  return result;
}

int LoadMpegCaptions(int nFormatId, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  const int nTarget = MpegTargetOfFormat(nFormatId);
  if (nTarget == 0) return kErrImportFailed;
  IReporter& reporter = ctx.Reporter();
  const int nMode = doc.GetTimeCodeMode();
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, nMode);
  decoder.m_bCorrectOverIndent = options.Correct608OverIndent != 0;
  decoder.SetOptions(ServiceMask(options.ImportService), false, false, false, false, options.Assume16x9Padding != 0);
  decoder.BeginDecoding();
  const int result = CMpegFile::RetrieveCC(options.ImportFile, nTarget, nMode, options.ImportStartTimeCode, decoder,
                                           reporter);
  decoder.EndDecoding();
  const int error = ImportError(result);
  Report(error, options.ImportFile, reporter, false);
  return error;
}

int SaveMpegCaptions(int nFormatId, const CQuilloDoc& source, const ExportOptions& options, CByteSink& sink,
                     const FormatContext& ctx) {
  const int nTarget = MpegTargetOfFormat(nFormatId);
  if (nTarget == 0) return kErrExportFailed;
  IReporter& reporter = ctx.Reporter();
  // The document on the movie's clock: its rate always; in batch runs (no starting time code is asked for)
  // its time zero and the captions outside the movie as well. The stream is counted from 00:00:00:00.
  CQuilloDoc doc;
  const MovieClockSpan movie = MpegMovieSpan(options.ExportInputFile, source.GetTimeCodeMode(), ctx);
  if (reporter.IsBatchMode() && HoldsMpegVideo(options.ExportInputFile)) {
    if (const int r = PlaceCaptionsOnMovie(source, movie, std::string(), kErrMpegPastEnd, doc, reporter); r != 0)
      return r;
  } else {
    RetimeDocumentToMovie(source, movie.nMode, doc);
  }
  CCaptionCache cache;
  CCaptionControl own;
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  const int built = service.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter);
  if (built == kFormatNoOutput || (built == 0 && cache.IsEmpty())) return kErrFormatNoRows;
  if (built != 0) return built;
  if (nTarget == MpegTarget_CCubeLinear || nTarget == MpegTarget_CCubeTemporal) {
    static const char* const kNames[] = {" CC3", " CC4", " T3", " T4"};
    static const int kChannels[] = {2, 3, 6, 7};
    std::string used;
    for (int i = 0; i < 4; ++i)
      if (cache.IsChannelUsed(kChannels[i])) used += kNames[i];
    if (!used.empty()) {
      reporter.Message("Error - You are attempting to encode" + used + "\n" +
                           "into a CCube MPEG2 video file.\n\n" +
                           "Only CC1 CC2 T1 T2 can be encoded into CCube MPEG2 video files.\n",
                       ReportIcon::Error);
      return kErrMpegCCubeChannel;
    }
  }
  CaptionEmbedSettings settings;
  doc.GetCaptionExportSettings(settings, false);
  const std::string start = reporter.IsBatchMode() && doc.m_video.m_bMovieOffsetSet ? doc.m_video.m_strMovieOffset : std::string();
  // A copy of the whole movie: its save does not wait for the disk.
  sink.CommitWithoutFlush();
  int error;
  int64_t nEndFrame = -1;
  // ATSC captions into a transport stream take the transport-stream route, asked for or not.
  const bool bAtsc = nTarget == MpegTarget_AtscSd || nTarget == MpegTarget_AtscHd;
  if (bAtsc && (options.UseManzanita || IsTransportStreamFile(options.ExportInputFile))) {
    error = SaveMpegTransportCaptions(nTarget, options, cache, doc.GetTimeCodeMode(), start, settings, sink, ctx,
                                      &nEndFrame);
    if (error == 0) error = PastEndError(doc, nEndFrame, options.ExportInputFile, reporter);
  } else if (HasDvdPacks(options.ExportInputFile)) {
    // A DVD program stream keeps its 2048-byte packs, which DVD authoring needs: the captioned stream, its
    // packs grown by the caption data, is packed again as it is made, on a thread of its own (the encode stays
    // here, where it may ask the operator).
    CByteChannel channel;
    bool bRepacked = false;
    std::string why;
    std::thread repack([&] {
      try {
        bRepacked = RepackDvdProgramStream(
            options.ExportInputFile, [&channel](uint8_t* p, size_t n) { return channel.Read(p, n); }, sink, &why);
      } catch (const std::bad_alloc&) {
        why = "out of memory";
      }
      channel.EndReading();
    });
    CByteSink grown;
    int encoded = Mpeg_NoMemory;
    try {
      encoded = CMpegFile::EncodeCC(options.ExportInputFile, grown, cache, doc.GetTimeCodeMode(), nTarget, start,
                                    settings, reporter, &nEndFrame,
                                    [&channel](CByteSink& s) { channel.Write(s.Bytes()); });
    } catch (const std::bad_alloc&) {
      encoded = Mpeg_NoMemory;
    }
    channel.EndWriting(encoded == Mpeg_Ok);
    repack.join();
    error = ExportError(encoded);
    if (error == 0) error = PastEndError(doc, nEndFrame, options.ExportInputFile, reporter);
    if (error == 0 && !bRepacked) {
      error = kErrExportFailed;
      reporter.Message("Error exporting to MPEG video file.\n\nThe 2048-byte packs could not be written again: " + why,
                       ReportIcon::Error);
    }
  } else {
    error = ExportError(CMpegFile::EncodeCC(options.ExportInputFile, sink, cache, doc.GetTimeCodeMode(), nTarget,
                                            start, settings, reporter, &nEndFrame));
    if (error == 0) error = PastEndError(doc, nEndFrame, options.ExportInputFile, reporter);
  }
  if (error != 0) sink.Bytes().clear();
  Report(error, options.ExportInputFile, reporter, true);
  return error;
}
