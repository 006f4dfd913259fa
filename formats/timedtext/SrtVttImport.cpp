// Import of the SubRip, YouTube and WebVTT cue files into caption rows.
#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "formats/common/CCueQueue.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/timedtext/SrtVttReader.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace {

// What a cue's row gets besides its start: its text and (WebVTT) the layout its cue settings give.
struct CKeptCue {
  CueRowText text;
  float fHorzPos;
  float fVertPos;
  short nJustify;
  bool bPositioned;
  int nLines;
  bool bTaken = false;  // its row has it for the last time
};

// The rows of a caption of cues shown together (from `first` on) that would share the bottom of the screen
// are stacked: the last one stays at the bottom, each one before it goes on the rows just above.
void StackRows(CQuilloDoc& doc, int first, const std::vector<std::pair<bool, int>>& rows) {
  int bottom = 15;  // the screen row the next row up ends on
  for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
    if (!rows[static_cast<size_t>(i)].first) continue;  // a cue placed by its own settings
    const int lines = std::max(rows[static_cast<size_t>(i)].second, 1);
    const int top = std::max(bottom - lines + 1, 1);
    doc.SetVertPos(first + i, bottom == 15 ? -2.0f : top <= 1 ? 0.0f : static_cast<float>(top - 1) / 15.0f);
    bottom = top - 1;
  }
}

}  // namespace

int LoadSrtWebVtt(CByteSource& source, CueFormat format, CQuilloDoc& doc, const CCueImportOptions& options,
                  IReporter& reporter) {
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.nImportFrameRate);
  const CInputFile* file = source.File();
  const int total = static_cast<int>(std::min<uint64_t>(file ? file->Size() : source.Size(), 0x7FFFFFFF));
  const bool progress = reporter.BeginProgress(1, total, 174);
  auto frames = [&](int64_t ms) {
    CTimecode tc(0, mode);
    tc.FromMilliseconds(static_cast<double>(ms), rate);
    return static_cast<int64_t>(tc.GetFrames());
  };
  // Of each cue only its times (in the queue), its row's text and its layout are kept until the rows are
  // written, in file order. The rows take them in time order, which is file order in most files: what the
  // rows have taken from the front is let go at once.
  CCueQueue queue;
  std::deque<CKeptCue> kept;
  uint32_t firstKept = 0;  // the index of kept.front()
  const CueRowsRead read = ReadCueRows(source, format, reporter, [&](CCueRow& cue) {
    const int64_t start = frames(cue.nStartMs);
    int64_t end = frames(cue.nEndMs);
    // A cue shorter than a frame still shows for one frame (rounded to none it would last until the next).
    if (end <= start && cue.nEndMs > cue.nStartMs) end = start + 1;
    queue.Add(start, end, static_cast<uint32_t>(kept.size()));
    kept.push_back({std::move(cue.text), cue.fHorzPos, cue.fVertPos, cue.nJustify, cue.bPositioned, cue.nLines});
  }, options.nReadBlockBytes);
  if (progress) reporter.StepProgress(total);
  // A file without a cue gives no rows (not even the closing clear), so batch mode finds no caption rows.
  if (read != CueRowsRead::Done || kept.empty()) {
    reporter.EndProgress();
    return read == CueRowsRead::ReadFailed ? kErrImportFailed : 0;
  }
  CCueQueueRules rules;
  rules.bClearAlways = true;
  rules.bStackOverlaps = true;  // cues at overlapping times are shown together, each on rows of its own
  std::vector<std::pair<bool, int>> stack;  // of the caption being written: stacked at the bottom, lines
  queue.TakeRows(rules, [&](const CCueRowEvent& ev) {
    const std::string start = CTimecode(ev.nStart, mode).GetText();
    CGridRow* row = doc.AddRow();
    if (!row) return false;
    row->SetStartTimeText(start);
    if (ev.bClear) return true;
    CKeptCue& cue = kept[ev.nPayload - firstKept];
    if (ev.bLastUse)
      row->SetText(std::move(cue.text));
    else
      row->SetText(CueRowText(cue.text));  // the one stored copy, shared
    if (cue.bPositioned) {
      row->SetHorzPos(cue.fHorzPos);
      row->SetVertPos(cue.fVertPos);
      row->SetJustify(cue.nJustify);
    }
    if (ev.nRows > 1) {
      if (ev.nRow == 0) stack.clear();
      stack.emplace_back(!cue.bPositioned || cue.fVertPos == -2.0f, cue.nLines);
      if (ev.nRow + 1 == ev.nRows) StackRows(doc, doc.GetRowCount() - ev.nRows + 1, stack);
    }
    if (ev.bLastUse) cue.bTaken = true;
    for (; !kept.empty() && kept.front().bTaken; ++firstKept) kept.pop_front();
    return true;
  });
  if (queue.DroppedCues())
    reporter.Message(std::to_string(queue.DroppedCues()) + " cues are shown at times when more than " +
                         std::to_string(rules.nMaxStackedRows) + " others show; each is left off from then on.",
                     ReportIcon::Warning);
  reporter.EndProgress();
  return 0;
}
