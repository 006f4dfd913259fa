// Speech-to-text jobs through the companion program.
#include "live/CSpeechToTextJob.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/RichTextFormat.h"
#include "live/AppTekXmlImporter.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

// Runs one speech-to-text job: starts an outside program with the port it must connect back to,
// then turns the lines it sends into caption rows. Poll and Cancel do nothing until Start has
// succeeded; after that each Poll takes waiting lines and tests whether the process has ended.
// ProcessLine hands words to PlaceWord, which fills two line buffers, and Wrap turns a full pair
// into a row through AddTranscribedRow. Finish flushes what these shared buffers still hold.
extern char** environ;

namespace {

constexpr const char* kStartError = "Error starting Speech to Text Engine.\n\n";

// Frames per second of the document's time-code mode: 30, 30000/1001, 25 or 24.
double FrameRateOfMode(int nMode) {
  int64_t num = 30, den = 1;
  CTimecode::RealRateOf(nMode, num, den);
  return static_cast<double>(num) / static_cast<double>(den);
}

// PlaceWord puts a blank before every word, a line's first one too, so lines are stripped here
// when they become a row. A text of blanks only gives an empty string.
std::u16string TrimLeadingBlanks(const std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  return s.substr(i);
}

}  // namespace

CSpeechToTextJob::CSpeechToTextJob(CQuilloDoc& doc, IReporter& reporter) : m_doc(doc), m_reporter(reporter) {}

CSpeechToTextJob::~CSpeechToTextJob() {
  m_pListener.reset();
  // The companion is not ended with the window; only its process entry is collected when it has ended.
  if (m_pid > 0) ::waitpid(m_pid, nullptr, WNOHANG);
}

std::vector<std::string> CSpeechToTextJob::CompanionArgs(const SpeechJobParams& p, int nPort) {
  std::vector<std::string> args{p.strCompanion, "-u", p.strAccessKey, "-p", p.strSecretKey, "-pid", p.strProjectId,
                                "-n", p.strJobName};
  if (p.nDialogTrack >= 1 && p.nDialogTrack <= 16) {
    args.push_back("-t");
    args.push_back(std::to_string(p.nDialogTrack));
  }
  args.push_back(std::to_string(nPort));
  args.push_back(p.strMediaPath);
  return args;
}

void CSpeechToTextJob::ResetRows(const SpeechJobParams& params) {
  m_params = params;
  m_strLines[0].clear();
  m_strLines[1].clear();
  m_nCurrentLine = 0;
  m_dRowStart = -1.0;
  m_dLastWordEnd = -1.0;
  m_strJobError.clear();
  m_bFirstResultPending = true;
}

bool CSpeechToTextJob::Start(const SpeechJobParams& params) {
  if (m_bRunning) return false;
  if (params.strProjectId.empty()) {
    m_reporter.Message(std::string(kStartError) + "Invalid Project ID.", ReportIcon::Error);
    return false;
  }
  ResetRows(params);
  // Listening comes before the start of the companion because the port goes into its arguments.
  // The socket becomes a member only after the start has worked.
  auto listener = std::make_unique<CServerSocket>();
  int nPort = 0;
  if (const int err = listener->Listen(nPort)) {
    m_reporter.Message(std::string(kStartError) + "Error " + std::to_string(err) + " opening socket.", ReportIcon::Error);
    return false;
  }
  const std::vector<std::string> args = CompanionArgs(params, nPort);
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must therefore stay alive and unchanged
  // until posix_spawn returns; the list has to end with a null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, params.strCompanion.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    m_reporter.Message(std::string(kStartError) + "Error " + std::to_string(rc) + "\n" + std::strerror(rc),
                       ReportIcon::Error);
    return false;
  }
  m_pid = pid;
  m_pListener = std::move(listener);
  m_bRunning = true;
  m_strStatus = "Processing..0%";
  return true;
}

// The job counts as running until Poll sees the process end. Without a listener no more lines are
// taken, but rows already added stay and Finish still adds the pending one.
void CSpeechToTextJob::Cancel() {
  if (!m_bRunning) return;
  if (m_reporter.Ask(kCancelQuestion, ReportButtons::YesNo, ReportAnswer::No) == ReportAnswer::Yes)
    m_pListener.reset();
}

void CSpeechToTextJob::Poll() {
  if (!m_bRunning) return;
  if (m_pListener) m_pListener->Poll();
  int status = 0;
  // waitpid with -1 would collect any child of the program, hence the test for a known process. 0
  // means still running; an error counts as ended without an exit code.
  const pid_t r = m_pid > 0 ? ::waitpid(m_pid, &status, WNOHANG) : -1;
  if (r == 0) {
    ProcessQueuedLines();
    return;
  }
  // The end is noticed first and the socket read afterwards; the other way round, lines sent
  // between the two would be lost.
  if (m_pListener) m_pListener->Poll();  // what the companion wrote before it ended
  m_pid = -1;
  Finish(r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

void CSpeechToTextJob::ProcessQueuedLines() {
  std::string line;
  while (m_pListener && m_pListener->PopLine(line)) ProcessLine(line);
}

void CSpeechToTextJob::Finish(int nExitCode) {
  std::string message;
  if (nExitCode != 0 && nExitCode != 1) {
    message = nExitCode < 0 ? "The Speech to Text Engine has stopped.\n\nUnable to obtain an exit code."
                            : "The Speech to Text Engine has stopped with an error.\n\nExit Code = " +
                                  std::to_string(nExitCode);
  }
  // Waiting lines go in before the pending row is flushed, since they may still hold words, and
  // before the message is completed, since they may hold the error text.
  ProcessQueuedLines();
  if (!message.empty() && !m_strJobError.empty()) message += "\n\nError Message = " + m_strJobError;
  m_bRunning = false;
  if (!m_strLines[0].empty() || !m_strLines[1].empty()) AddTranscribedRow(m_dRowStart);
  m_strLines[0].clear();
  m_strLines[1].clear();
  m_nCurrentLine = 0;
  m_dRowStart = -1.0;
  // Without any word there is no clearing row. Otherwise it starts where the last word ended: 12
  // seconds at 25 frames give 300, and an offset of 90000 makes it 90300.
  if (m_dLastWordEnd >= 0 && m_doc.AddRow()) {
    const double frames = std::trunc(m_dLastWordEnd * FrameRateOfMode(m_doc.GetTimeCodeMode()) + 0.5);
    m_doc.SetStartTime(m_doc.GetRowCount(),
                       CTimecode(static_cast<int64_t>(std::min(frames, 1e15)) + m_params.nStartOffsetFrames,
                                 m_doc.GetTimeCodeMode()));
  }
  m_pListener.reset();
  m_strStatus = "Finished";
  if (!message.empty()) m_reporter.Message(message, ReportIcon::Error);
}

void CSpeechToTextJob::ProcessLine(const std::string& strLine) {
  const size_t tab = strLine.find('\t');
  const std::string rest = tab == std::string::npos ? std::string() : strLine.substr(tab + 1);
  if (strLine.find("result:") != std::string::npos) {
    const size_t t1 = rest.find('\t');
    if (t1 == std::string::npos) return;
    const size_t t2 = rest.find('\t', t1 + 1);
    if (t2 == std::string::npos) return;
    // For a rest of "1.20", "1.55" and "Hello" parted by tabs, t1 is 4 and t2 is 9. The word is
    // everything after the second tab, further tabs included.
    const std::string start = rest.substr(0, t1), end = rest.substr(t1 + 1, t2 - t1 - 1), word = rest.substr(t2 + 1);
    if (start.empty() || end.empty() || word.empty()) return;
    PlaceWord(DecodeCaptionWord(word), ParseUnsignedDecimal(start), ParseUnsignedDecimal(end));
  } else if (strLine.find("progress:") != std::string::npos) {
    size_t i = 0;
    while (i < rest.size() && !(rest[i] >= '0' && rest[i] <= '9')) ++i;
    int value = 0, digits = 0;
    // Reading four digits at most keeps value far from overflow. "42%" gives 42; "250" leaves the
    // status as it was.
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && digits < 4; ++i, ++digits)
      value = value * 10 + (rest[i] - '0');
    const bool bMore = i < rest.size() && rest[i] >= '0' && rest[i] <= '9';  // a longer run is over 100
    if (digits > 0 && !bMore && value <= 100) m_strStatus = "Processing.." + std::to_string(value) + "%";
  } else if (strLine.find("error:") != std::string::npos) {
    if (!rest.empty()) m_strJobError = rest;
  }
}

void CSpeechToTextJob::PlaceWord(const std::u16string& word, double dStart, double dEnd) {
  const double gap = m_dLastWordEnd < 0 ? 0.0 : dStart - m_dLastWordEnd;
  const std::u16string& current = m_strLines[m_nCurrentLine];
  // The blank before the new word counts: with a limit of 32, a line of 26 characters takes a word
  // of 5 but not one of 6. The signed cast keeps a negative limit from comparing as a huge number.
  const bool bFits = static_cast<long>(current.size() + 1 + word.size()) <= m_params.nMaxCharsPerLine &&
                     (!m_params.bWrapOnTimeGap || gap <= m_params.nTimeGapMilliseconds / 1000.0);
  if (!bFits) Wrap();
  std::u16string& line = m_strLines[m_nCurrentLine];
  line.push_back(u' ');
  line += word;
  if (m_dRowStart < 0) m_dRowStart = dStart;
  m_dLastWordEnd = dEnd;
  if (bFits && m_params.bWrapOnPunctuation) {
    const char16_t last = word.back();
    if (last == u'.' || last == u'!' || last == u'?') Wrap();
  }
}

// The first call of a row only moves on to the second line; the next one writes both lines out and
// starts afresh. The last word's end is kept, so time gaps are measured across rows as well.
void CSpeechToTextJob::Wrap() {
  if (m_nCurrentLine == 0) {
    m_nCurrentLine = 1;
    return;
  }
  if (!m_strLines[0].empty() || !m_strLines[1].empty()) AddTranscribedRow(m_dRowStart);
  m_strLines[0].clear();
  m_strLines[1].clear();
  m_nCurrentLine = 0;
  m_dRowStart = -1.0;
}

void CSpeechToTextJob::AddTranscribedRow(double dSeconds) {
  const int nMode = m_doc.GetTimeCodeMode();
  double frames = std::trunc(dSeconds * FrameRateOfMode(nMode) + 0.5);
  // The negated test turns NaN into 0 along with negative values, and the limit of 1e15 keeps the
  // cast within int64_t. At 25 frames per second, 1.5 seconds give 38.
  if (!(frames > 0)) frames = 0;
  const CTimecode start(static_cast<int64_t>(std::min(frames, 1e15)) + m_params.nStartOffsetFrames, nMode);

  CCaptionEditCtrl& ctrl = *m_doc.GetComposeCtrl();
  CHARFORMATW grid;
  m_doc.GetGridFont(grid);
  grid.dwEffects = CFE_AUTOCOLOR;
  ctrl.SetDefaultCharFormat(grid);
  ctrl.SetTextEx(u"");
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  ctrl.SetSel(0, -1);
  ctrl.SetParaFormat(pf);

  // The first row of a job takes the place of the empty rows at the end of the program.
  if (m_bFirstResultPending) {
    m_bFirstResultPending = false;
    // Going from the last row upwards, a removal does not shift the rows still to be tested. An
    // empty row with a start time other than 0 ends the search, so the clearing row of an earlier
    // job survives.
    for (int nRow = m_doc.GetRowCount(); nRow >= 1; --nRow) {
      std::u16string text;
      m_doc.GetRowPlainText(nRow, text);
      const bool bEmpty = TrimLeadingBlanks(text).empty();
      CTimecode tc;
      const bool bHasStart = m_doc.GetStartTime(nRow, tc);
      if (!bEmpty || (bHasStart && tc.GetFrames() != 0)) break;
      m_doc.RemoveRows(nRow, nRow);
    }
  }
  ctrl.SetSel(0, 0);
  ctrl.ReplaceSel(TrimLeadingBlanks(m_strLines[0]) + u"\r" + TrimLeadingBlanks(m_strLines[1]));
  const std::string rtf = ctrl.GetRtf();
  if (!m_doc.AddRow()) return;
  const int nRow = m_doc.GetRowCount();
  m_doc.SetStartTime(nRow, start);
  m_doc.SetHorzPos(nRow, -1.0f);
  m_doc.SetVertPos(nRow, -2.0f);
  m_doc.SetJustify(nRow, 2);
  m_doc.SetDisplayMode(nRow, 0);
  m_doc.SetRowText(nRow, rtf);
  m_doc.SetModifiedFlag();
}
