// The document side of captions in DV video (see DvDocEntries.h).
#include "media/dv/DvDocEntries.h"

#include <new>

#include "codec/CCapDecoder.h"
#include "codec/CCapEncoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDataService.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "formats/common/MediaClock.h"
#include "media/dv/DvDif.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// The import caption service as a decoder channel mask: 1 CC2, 2 CC3, 3 CC4, any other CC1.
uint32_t ServiceMask(int nService) { return nService >= 1 && nService <= 3 ? 1u << nService : 1u; }

// A failure message: shown outside batch mode; in it, written to standard error and logged.
void Tell(IReporter& reporter, const std::string& text) { reporter.Message(text, ReportIcon::Error); }

// The progress of one operation over the file: the bytes read scaled to the bar's range.
class CDvProgress {
public:
  CDvProgress(IReporter& reporter, uint64_t nSize, int nStringId) : m_reporter(reporter) {
    m_nDivisor = dv::ProgressDivisor(nSize);
    m_bShown = !reporter.IsBatchMode() && reporter.BeginProgress(0, static_cast<int>(nSize / m_nDivisor), nStringId);
    reporter.EscapePressed();  // queued presses are discarded
  }
  ~CDvProgress() {
    if (m_bShown) m_reporter.EndProgress();
  }
  void Step(uint64_t nRead) {
    if (m_bShown) m_reporter.StepProgress(static_cast<int>(nRead / m_nDivisor));
  }

private:
  IReporter& m_reporter;
  uint64_t m_nDivisor = 1;
  bool m_bShown = false;
};

// The time code a frame's pack gives in the scan's mode rule.
CTimecode ScanTimecode(const dv::DvTimecode& t, bool bPal) {
  CTimecode tc;
  tc.SetHMSF(t.nHours, t.nMinutes, t.nSeconds, t.nFrames, bPal ? TC_MODE_PAL : t.bDropFrame ? TC_MODE_NTSC_DF : TC_MODE_NTSC_NDF);
  return tc;
}

// A frame's time code in the document's mode (the import and export).
CTimecode DocTimecode(const dv::DvTimecode& t, int nMode) {
  CTimecode tc;
  tc.SetHMSF(t.nHours, t.nMinutes, t.nSeconds, t.nFrames, nMode);
  return tc;
}

uint32_t TableEntry(const std::string& t) {
  auto num = [&](int at) { return static_cast<uint32_t>((t[at] - '0') * 10 + (t[at + 1] - '0')); };
  return num(0) | num(3) << 8 | num(6) << 16 | num(9) << 24;
}

// The start time code a media reader or writer asks for before its first frame: the shell's dialog when there
// is one, else the proposal. FALSE on Cancel.
bool ChooseStart(const FormatContext& ctx, const CQuilloDoc& doc, const std::string& strFileTime, int nMode,
                 std::string& strStart) {
  if (ctx.Reporter().IsBatchMode() || ctx.pDialogs == nullptr) return true;
  const std::string settings = doc.m_video.m_bMovieOffsetSet ? doc.m_video.m_strMovieOffset : std::string();
  return ctx.pDialogs->ChooseStartTimeCode(strFileTime, settings, nMode, strStart);
}

}  // namespace

int ScanDvTimeCode(const std::string& strPath, int nDocMode, CTimecode* pFirst, bool bFirstOnly, bool* pFound,
                   std::vector<uint32_t>* pStore, IReporter& reporter) {
  *pFound = false;
  if (pStore) pStore->clear();
  dv::CDvFileInput in;
  dv::CDvFrameWalker walker(in, nullptr);
  if (!walker.Allocate()) return DvScan_NoMemory;
  if (!in.Open(strPath)) return DvScan_OpenFailed;
  CTimecode working(0, nDocMode);
  std::string kept;
  int result = -1;
  int passes = 0;
  CDvProgress progress(reporter, in.Size(), 0);
  try {
    while (result < 0) {
      ++passes;
      const dv::DvStep step = walker.Next();
      if (step == dv::DvStep::End) break;
      if (step == dv::DvStep::CutFrame) {
        result = DvScan_NoTimecode;
        break;
      }
      if (step == dv::DvStep::Skipped) {
        if (passes > 20 && !*pFound) result = DvScan_NoTimecode;
      } else {
        dv::DvTimecode t;
        if (dv::FrameTimecode(walker, t)) {
          working = ScanTimecode(t, walker.IsPal());
          kept = working.GetText();
          if (!*pFound) {
            if (pFirst) *pFirst = working;
            *pFound = true;
            if (bFirstOnly) {
              result = DvScan_Ok;
              break;
            }
          }
        }
        if (pStore && *pFound) pStore->push_back(TableEntry(kept));
        walker.ConsumeFrame();
      }
      progress.Step(walker.BytesRead());
      if (reporter.EscapeAbort("Abort scanning DV file ?")) break;
    }
  } catch (const std::bad_alloc&) {
    if (pStore) {
      pStore->clear();
      pStore->shrink_to_fit();
    }
    return DvScan_NoMemory;
  }
  if (result < 0) result = *pFound ? DvScan_Ok : DvScan_NoTimecode;
  return result;
}

int LoadDvCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const int nMode = doc.GetTimeCodeMode();
  dv::CDvFileInput in;
  dv::CDvFrameWalker walker(in, nullptr);
  if (!walker.Allocate()) return kErrDvImportMemory;
  if (!in.Open(options.ImportFile)) {
    Tell(reporter, "Error retrieving CC from DV video file.\n\nError opening input file.\n\n" + options.ImportFile);
    return kErrImportFailed;
  }
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, nMode);
  decoder.m_bCorrectOverIndent = options.Correct608OverIndent != 0;
  decoder.SetOptions(ServiceMask(options.ImportService), false, false, false, false, options.Assume16x9Padding != 0);
  decoder.BeginDecoding();
  CTimecode running(0, nMode);
  if (!options.ImportStartTimeCode.empty()) running.SetText(options.ImportStartTimeCode);
  int error = 0;
  bool bFirst = true;
  {
    CDvProgress progress(reporter, in.Size(), 176);
    for (;;) {
      const dv::DvStep step = walker.Next();
      if (step == dv::DvStep::End) break;
      if (step == dv::DvStep::CutFrame) {
        error = kErrDvImportFrame;
        break;
      }
      if (step == dv::DvStep::Frame) {
        if (bFirst) {
          bFirst = false;
          dv::DvTimecode t;
          std::string fileTime;
          if (dv::FrameTimecode(walker, t)) fileTime = DocTimecode(t, nMode).GetText();
          std::string start = running.GetText();
          if (options.ImportStartTimeCode.empty() && !ChooseStart(ctx, doc, fileTime, nMode, start)) break;
          running.SetText(start);
        }
        uint8_t f1[2], f2[2];
        if (dv::FrameCaptionPairs(walker, f1, f2)) {
          decoder.DecodeCaptionFileData(running, f1, 2, 0);
          decoder.DecodeCaptionFileData(running, f2, 2, 1);
        }
        walker.ConsumeFrame();
        running += 1;
      }
      progress.Step(walker.BytesRead());
      if (reporter.EscapeAbort("Abort Import from DV file ?")) break;
    }
  }
  decoder.EndDecoding();
  if (error == kErrDvImportFrame)
    Tell(reporter, "Error importing from DV video file.\n\nUnable to buffer one of the video frames.\n\n"
                   "Possible causes: invalid file type, corrupted file, etc.");
  return error;
}

namespace {

// The clock is taken only from a file that holds DV frames: another movie under a DV name is named by the
// export for what it is, not refused for where its captions fall.
bool HoldsDvFrame(const std::string& strPath) {
  dv::CDvFileInput in;
  if (!in.Open(strPath)) return false;
  dv::CDvFrameWalker walker(in, nullptr);
  if (!walker.Allocate()) return false;
  for (;;) {
    const dv::DvStep step = walker.Next();
    if (step == dv::DvStep::Frame) return true;
    if (step != dv::DvStep::Skipped) return false;
  }
}

}  // namespace

int SaveDvCaptions(const CQuilloDoc& source, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  // A batch run puts the document on the file's clock by the rule of every media route (its time code or its
  // first frame, counted from 00:00:00:00); the editor asks for the start.
  CQuilloDoc doc;
  MovieClockSpan movie;
  if (reporter.IsBatchMode() && HoldsDvFrame(options.ExportInputFile) &&
      ProbeMovieClockSpan(ctx.pMedia, options.ExportInputFile, movie)) {
    if (const int r = PlaceCaptionsOnMovie(source, movie, std::string(), kErrMpegPastEnd, doc, reporter); r != 0)
      return r;
  } else {
    doc = source;
  }
  const int nMode = doc.GetTimeCodeMode();
  CCaptionCache cache;
  CCaptionControl own;
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  const int built = service.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter);
  if (built == kFormatNoOutput || (built == 0 && cache.IsEmpty())) return kErrFormatNoRows;
  if (built != 0) return built;
  dv::CDvFileInput in;
  dv::CDvFrameWalker walker(in, &sink);
  if (!walker.Allocate()) {
    Tell(reporter, "Error exporting to DV video file.\n\nMemory allocation error.\n\n"
                   "Insufficient memory available to perform this operation.");
    return kErrDvExportMemory;
  }
  if (!in.Open(options.ExportInputFile)) {
    Tell(reporter, "Error exporting to DV video file.\n\nError opening input file.\n\n" + options.ExportInputFile);
    return kErrDvExportInputOpen;
  }
  CCapEncoder encoder;
  CTimecode running(0, nMode);
  int64_t firstFrame = 0;
  size_t nLeftOut = 0;
  if (doc.m_video.m_bMovieOffsetSet) running.SetText(doc.m_video.m_strMovieOffset);
  bool bFirst = true;
  CDvProgress progress(reporter, in.Size(), 191);
  for (;;) {
    const dv::DvStep step = walker.Next();
    if (step == dv::DvStep::End) break;
    if (step == dv::DvStep::CutFrame) {
      Tell(reporter, "Error exporting to DV video file.\n\nUnable to buffer one of the video frames.\n\n" +
                         options.ExportInputFile);
      return kErrDvExportFrame;
    }
    if (step == dv::DvStep::Frame) {
      const int nSeq = walker.Sequences();
      if (bFirst) {
        bFirst = false;
        dv::DvTimecode t;
        std::string fileTime;
        if (dv::FrameTimecode(walker, t)) fileTime = DocTimecode(t, nMode).GetText();
        std::string start = running.GetText();
        if (!ChooseStart(ctx, doc, fileTime, nMode, start)) return kFormatNoOutput;
        running.SetText(start);
        // Captions whose bytes would all be sent before the first frame have no frame to go on: left out
        // (and counted) rather than crowded into the first frames.
        const int64_t first = running.GetFrames();
        firstFrame = first;
        cache.RemoveEntriesIf([&](const CCaptionCacheEntry& e) {
          const bool bOut = static_cast<int64_t>(e.m_nFrame) + static_cast<int64_t>(e.PairCount()) <= first;
          if (bOut && e.HasText()) ++nLeftOut;
          return bOut;
        });
      }
      // The source's caption data: pack 44 of DIF sequence 0 and pack 5 of the last one.
      uint8_t pairs[4] = {0, 0, 0, 0}, kept66[5] = {};
      bool bHave65 = false, bHave66 = false;
      const size_t sourceAt[2] = {dv::kCaptionPackEven, static_cast<size_t>(nSeq - 1) * dv::kSequenceSize + dv::kCaptionPackOdd};
      for (size_t at : sourceAt) {
        uint8_t pack[5];
        walker.CopyOut(at, pack, 5);
        if (pack[1] == 0xFF || pack[2] == 0xFF || pack[3] == 0xFF || pack[4] == 0xFF) continue;
        if (pack[0] == dv::kPackCaption && !bHave65) {
          for (int i = 0; i < 4; ++i) pairs[i] = pack[i + 1] & 0x7F;
          bHave65 = true;
        } else if (pack[0] == dv::kPackKeptByWriter && !bHave66) {
          for (int i = 0; i < 5; ++i) kept66[i] = pack[i];
          bHave66 = true;
        }
      }
      const uint32_t frame = static_cast<uint32_t>(running.GetFrames());
      encoder.MergePair(frame, 0, &pairs[0], &pairs[1], cache);
      encoder.MergePair(frame, 1, &pairs[2], &pairs[3], cache);
      const uint8_t caption[5] = {dv::kPackCaption, OddParity(pairs[0]), OddParity(pairs[1]), OddParity(pairs[2]),
                                  OddParity(pairs[3])};
      for (int k = 0; k < nSeq; ++k) {
        const size_t at = static_cast<size_t>(k) * dv::kSequenceSize + dv::CaptionPackOffset(k);
        walker.CopyIn(at, bHave66 && k < nSeq - 2 ? kept66 : caption, 5);
      }
      walker.ConsumeFrame();
      running += 1;
    }
    progress.Step(walker.BytesRead());
    if (reporter.EscapeAbort("Abort Export into DV file ?")) return kFormatNoOutput;
  }
  // A movie without one DV frame is not copied as if it had been captioned.
  if (bFirst) {
    Tell(reporter, "Error exporting to DV video file.\n\nThe input file holds no DV video frames.\n\n" +
                       options.ExportInputFile);
    return kErrDvExportNotDv;
  }
  // Captions from the frame after the last on had no frame to go on either.
  const int64_t end = running.GetFrames();
  for (const CCaptionCacheEntry& e : cache.GetEntries())
    if (static_cast<int64_t>(e.m_nFrame) >= end && e.HasText()) ++nLeftOut;
  if (nLeftOut > 0) {
    const std::string text = "WARNING exporting to DV video file.\n\n" + std::to_string(nLeftOut) +
                             (nLeftOut == 1 ? " caption lies" : " captions lie") +
                             " outside the time code span of the video file (" + CTimecode(firstFrame, nMode).GetText() +
                             " to " + running.GetText() + ") and " + (nLeftOut == 1 ? "was" : "were") +
                             " left out.\n\n" + options.ExportInputFile;
    reporter.Message(text, reporter.IsBatchMode() ? ReportIcon::Error : ReportIcon::Warning);  // batch: standard error
  }
  return 0;
}
