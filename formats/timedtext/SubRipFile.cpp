// SubRip video subtitle script: the cue writer of formats 59, 65 and 114.
#include "formats/timedtext/SubRipFile.h"

#include <cmath>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/timedtext/SrtVttReader.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/common/TimedRows.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Echo360 milliseconds: frames / r x 1000 + 0.5, where r is halved for the double rates.
int64_t EchoMilliseconds(int64_t frames, double rate) {
  double r = rate > 31 ? rate / 2 : rate;
  return static_cast<int64_t>(static_cast<double>(frames) / r * 1000.0 + 0.5);
}

// The ordering error 9058 for a row, in batch mode too (on standard error there).
void ReportNotAscending(IReporter& reporter, int nRow) {
  char msg[300];
  snprintf(msg, sizeof msg,
           "The adjusted time code for row %d is not ascending. The time code for this caption needs to be "
           "adjusted to allow for more time\n\nThe export operation will be terminated.",
           nRow);
  reporter.Message(msg, ReportIcon::Error);
}

}  // namespace

int SaveSrt(const CQuilloDoc& doc, SrtKind kind, const CSrtExportOptions& options, CByteSink& sink, IReporter& reporter) {
  // Cues are timed: without a timed caption row there is nothing to write.
  if (const int error = RequireTimedCaptionRow(doc, reporter)) return error;
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.nExportFrameRate);
  const bool batch = reporter.IsBatchMode();
  const bool rebase = !batch && kind != SrtKind::Echo360;
  CTimecode offset(0, mode);
  if (kind != SrtKind::Echo360 && !options.strFirstSubtitleOffset.empty())
    offset = CTimecode(options.strFirstSubtitleOffset, mode);
  const bool blankFrames = options.bEnaBlankFrames && options.nBlankFrames > 0;
  const int progressText = kind == SrtKind::YouTube ? 236 : kind == SrtKind::SubRip ? 237 : 188;
  const char* abortQuestion = kind == SrtKind::YouTube ? "Abort Google/YouTube Video Subtitle Script file generation ?"
                              : kind == SrtKind::SubRip ? "Abort SubRip Video Subtitle Script file generation ?"
                                                        : "Abort Echo360 file generation ?";
  const int count = doc.GetRowCount();
  reporter.BeginProgress(1, count, progressText);

  std::string out;
  WriteSrtHeader(out, kind);
  bool haveFirst = false, abort = false, outOfOrder = false;
  bool haveReference = false;
  CTimecode firstStart(0, mode), reference(0, mode);
  int cue = 1;
  CRowContentReader rows(doc);
  const CSrtLineFormat lineFormat = SrtLineFormat(kind);
  for (int i = 1; i <= count && !abort; ++i) {
    reporter.StepProgress(i);
    if (reporter.EscapeAbort(abortQuestion)) abort = true;
    if (!rows.IsVisible(i)) continue;

    CSrtCaption caption;
    caption.nCueNumber = cue;
    int last = i;
    bool followingHasText = false;
    CTimecode start(0, mode);
    if (doc.GetStartTime(i, start)) {
      last = std::max(i, doc.GetCaptionLastRow(i));
      if (!haveFirst) {
        firstStart = start;
        haveFirst = true;
      }
      followingHasText = blankFrames && last + 1 <= count && rows.IsVisible(last + 1) &&
                         !ContinuesInNextCaption(doc, i, last, last + 1);
      if (rebase) {
        start -= firstStart;
        start += offset;
      }
      caption.bHasStart = true;
      caption.strStart = start.FormatRealTime(RT_FORM_MILLISECONDS, rate);
      caption.nStartMs = EchoMilliseconds(start.GetFrames(), rate);
      // Each start is compared with the caption before it (a start earlier than the previous caption's is
      // out of order, wherever the first caption is).
      if (haveReference && start < reference) {
        abort = outOfOrder = true;
        ReportNotAscending(reporter, i);
      }
      reference = start;
      haveReference = true;
      CTimecode stop(0, mode);
      if (doc.GetStopTime(i, stop)) {
        if (rebase) {
          stop -= firstStart;
          stop += offset;
        }
        if (stop < start) {
          // The caption ends where the next row starts, and that row starts before it: the next row is out
          // of order, and this caption is not written with its end before its start.
          if (!outOfOrder) ReportNotAscending(reporter, last + 1);
          abort = outOfOrder = true;
          break;
        }
        if (followingHasText) {
          CTimecode moved = stop - options.nBlankFrames;
          if (moved > start) stop = moved;
        }
        caption.bHasStop = true;
        caption.strStop = stop.FormatRealTime(RT_FORM_MILLISECONDS, rate);
        caption.nDurationMs = EchoMilliseconds(stop.GetFrames() - start.GetFrames(), rate);
      } else if (kind != SrtKind::Echo360) {
        // Nothing ends this caption (the last of the program): a cue line needs an end for every reader.
        CTimecode end(0, mode);
        end.FromMilliseconds(start.ToMilliseconds(rate) + kOpenEndedCaptionMs, rate);
        caption.bHasStop = true;
        caption.strStop = end.FormatRealTime(RT_FORM_MILLISECONDS, rate);
      }
    }
    // The lines go out straight from the rows' text; an empty line would end the cue for every reader.
    WriteSrtCaptionStart(out, kind, caption);
    bool firstLine = true;
    for (int r = i; r <= last; ++r) {
      if (const CRichTextContent* content = rows.Content(r))
        AppendContentLines(out, *content, lineFormat.style, firstLine, lineFormat.separator, lineFormat.eol);
    }
    WriteSrtCaptionEnd(out, kind);
    // The text goes to the sink as it grows: a long file is never held whole.
    if (out.size() >= kCueFlushBytes) {
      sink.Write(out);
      out.clear();
    }
    ++cue;
    i = last;
  }
  WriteSrtFooter(out, kind);
  sink.Write(out);
  reporter.EndProgress();
  if (abort && !outOfOrder) reporter.NoteKeptCaptions(cue - 1);
  // Times out of order fail the export (what was written never becomes a file).
  return outOfOrder ? kErrFormatOrder : 0;
}

CSrtExportOptions SrtExportOptionsFrom(const ExportOptions& options, const FormatContext& ctx) {
  CSrtExportOptions o;
  o.nExportFrameRate = options.ExportFrameRate;
  o.strFirstSubtitleOffset = options.WebCast.FirstSubtitleOffset;
  o.bEnaBlankFrames = ctx.device.bEnaBlankFrames;
  o.nBlankFrames = ctx.device.nBlankFrames;
  return o;
}

CCueImportOptions CueImportOptionsFrom(const ImportOptions& options) {
  CCueImportOptions o;
  o.nImportFrameRate = options.ImportFrameRate;
  return o;
}

namespace {

int ReadSubRip(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadSrtWebVtt(source, CueFormat::SubRip, doc, CueImportOptionsFrom(options), ctx.Reporter());
}

int WriteSubRip(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveSrt(doc, SrtKind::SubRip, SrtExportOptionsFrom(options, ctx), sink, ctx.Reporter());
}

}  // namespace

const FormatFunctions g_SubRipFunctions = {
    nullptr, ReadSubRip, WriteSubRip,
    FormatCap_None,
    FormatOpt_None, true};
