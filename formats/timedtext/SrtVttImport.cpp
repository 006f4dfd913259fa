// Import of the SubRip, YouTube and WebVTT cue files into caption rows.
#include <algorithm>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "formats/common/CCueQueue.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/timedtext/SrtVttReader.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace {

// The layout a WebVTT cue's settings give its row.
struct CCueLayout {
  float fHorzPos;
  float fVertPos;
  short nJustify;
};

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
  // written.
  const bool webVtt = format == CueFormat::WebVtt;
  CCueQueue queue;
  std::vector<CueRowText> texts;
  std::vector<CCueLayout> layouts;
  const CueRowsRead read = ReadCueRows(source, format, reporter, [&](CCueRow& cue) {
    const int64_t start = frames(cue.nStartMs);
    int64_t end = frames(cue.nEndMs);
    // A cue shorter than a frame still shows for one frame (rounded to none it would last until the next).
    if (end <= start && cue.nEndMs > cue.nStartMs) end = start + 1;
    queue.Add(start, end, static_cast<uint32_t>(texts.size()));
    texts.push_back(std::move(cue.text));
    if (webVtt) layouts.push_back({cue.fHorzPos, cue.fVertPos, cue.nJustify});
  }, options.nReadBlockBytes);
  if (progress) reporter.StepProgress(total);
  // A file without a cue gives no rows (not even the closing clear), so batch mode finds no caption rows.
  if (read != CueRowsRead::Done || texts.empty()) {
    reporter.EndProgress();
    return read == CueRowsRead::ReadFailed ? kErrImportFailed : 0;
  }
  // The lists stay while the rows are made: without the room they grew into.
  texts.shrink_to_fit();
  layouts.shrink_to_fit();
  CCueQueueRules rules;
  rules.bClearAlways = true;
  queue.TakeRows(rules, [&](const CCueRowEvent& ev) {
    const std::string start = CTimecode(ev.nStart, mode).GetText();
    CGridRow* row = doc.AddRow();
    if (!row) return false;
    row->SetStartTimeText(start);
    if (ev.bClear) return true;
    row->SetText(std::move(texts[ev.nPayload]));
    if (webVtt) {
      const CCueLayout& layout = layouts[ev.nPayload];
      row->SetHorzPos(layout.fHorzPos);
      row->SetVertPos(layout.fVertPos);
      row->SetJustify(layout.nJustify);
    }
    return true;
  });
  reporter.EndProgress();
  return 0;
}
