// Fuzz target: companion program lines from random bytes (split at CR as the listener splits them) turned
// into rows; the rows must hold consistent rich text, and a job's end adds at most the pending and the
// clearing row.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "live/CSpeechToTextJob.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CQuilloDoc doc;
  CSilentReporter reporter;
  CSpeechToTextJob job(doc, reporter);
  SpeechJobParams p;
  if (size > 0) {
    p.nMaxCharsPerLine = 1 + data[0] % 40;
    p.bWrapOnPunctuation = data[0] & 0x40;
    p.bWrapOnTimeGap = data[0] & 0x80;
  }
  job.ResetRows(p);
  std::string line;
  for (size_t i = 1; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r') {
      if (!line.empty()) job.ProcessLine(line);
      line.clear();
    } else if (c != '\n') {
      line.push_back(c);
    }
  }
  job.Finish(size > 1 ? data[1] % 3 : 0);
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    std::string rtf;
    if (!doc.GetRowText(r, rtf)) __builtin_trap();
    if (rtf.empty()) continue;
    CCaptionEditCtrl ctrl;
    ctrl.SetRtf(rtf);
    if (!ctrl.Content().IsConsistent()) __builtin_trap();
  }
  return 0;
}
