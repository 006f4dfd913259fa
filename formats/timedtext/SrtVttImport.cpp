// Import of the SubRip, YouTube and WebVTT cue files into caption rows.
#include <algorithm>

#include "document/CQuilloDoc.h"
#include "formats/common/CCueQueue.h"
#include "formats/common/CueRichText.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/timedtext/SrtVttReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

int LoadSrtWebVtt(CByteSource& source, CueFormat format, CQuilloDoc& doc, const CCueImportOptions& options,
                  IReporter& reporter) {
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.nImportFrameRate);
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 174);
  // The cues point into the source's bytes, which stay as they are until the rows are written.
  CCueSpans read;
  const bool readOk = ReadCueSpans(source.View().substr(source.Position()), format, reporter, read);
  if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)));
  if (!readOk) {
    reporter.EndProgress();
    return 0;
  }
  auto frames = [&](int64_t ms) {
    CTimecode tc(0, mode);
    tc.FromMilliseconds(static_cast<double>(ms), rate);
    return static_cast<int64_t>(tc.GetFrames());
  };
  // A file without a cue gives no rows (not even the closing clear), so batch mode finds no caption rows.
  if (read.cues.empty()) {
    reporter.EndProgress();
    return 0;
  }
  CCueQueue queue;
  for (size_t i = 0; i < read.cues.size(); ++i) {
    const int64_t start = frames(read.cues[i].nStartMs);
    int64_t end = frames(read.cues[i].nEndMs);
    // A cue shorter than a frame still shows for one frame (rounded to none it would last until the next).
    if (end <= start && read.cues[i].nEndMs > read.cues[i].nStartMs) end = start + 1;
    queue.Add(start, end, i);
  }
  CCueQueueRules rules;
  rules.bClearAlways = true;
  const CHARFORMAT2W base = DefaultCaptionCharFormat();
  // Each cue's text is decoded and written into these, and the row keeps a copy of just its size.
  CCueUnits units;
  std::string rtf;
  for (const CCueRowEvent& ev : queue.TakeRows(rules)) {
    const std::string start = CTimecode(ev.nStart, mode).GetText();
    CGridRow* row = doc.AddRow();
    if (!row) break;
    row->SetStartTimeText(start);
    if (ev.bClear) continue;
    const CCueSpan& cue = read.cues[ev.nPayload];
    DecodeCueSpan(read, cue, format, units);
    if (units.lines == 0) {
      row->SetText(std::string());
    } else {
      CueUnitsToRtf(units, base, PFA_CENTER, rtf);
      row->SetText(rtf);
    }
    if (format == CueFormat::WebVtt) {
      float h = 0, v = 0;
      short j = 2;
      std::string_view align, position, size, line;
      ReadCueSpanSettings(cue, align, position, size, line);
      ParseVttCueSetting(h, v, j, line, align, position, size, cue.nTextLines);
      row->SetHorzPos(h);
      row->SetVertPos(v);
      row->SetJustify(j);
    }
  }
  reporter.EndProgress();
  return 0;
}
