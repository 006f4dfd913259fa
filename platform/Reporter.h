// The one way library code reaches the operator: messages, questions, progress and the log.
// The interactive shell shows them; batch mode and tests answer at once with the default answer, so no
// library operation ever waits on a person when no one is there.
#pragma once

#include <string>

// Answers of a question, as the message box buttons name them.
enum class ReportAnswer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

// The buttons a question offers.
enum class ReportButtons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };

enum class ReportIcon { None, Information, Warning, Error, Question };

class IReporter {
public:
  virtual ~IReporter() = default;

  // A message the operator reads; batch mode writes it to the log or standard error.
  virtual void Message(const std::string& text, ReportIcon icon = ReportIcon::Information) = 0;

  // A question; `defaultAnswer` is what batch mode and tests answer.
  virtual ReportAnswer Ask(const std::string& text, ReportButtons buttons, ReportAnswer defaultAnswer,
                           ReportIcon icon = ReportIcon::Question) = 0;
  // A question under a title of its own (the interactive face's box caption); elsewhere the same as Ask.
  virtual ReportAnswer AskTitled(const std::string& title, const std::string& text, ReportButtons buttons,
                                 ReportAnswer defaultAnswer, ReportIcon icon = ReportIcon::Question) {
    (void)title;
    return Ask(text, buttons, defaultAnswer, icon);
  }

  // Status-bar progress: one bar at a time. `text` is the message shown before "...".
  virtual void ProgressStart(const std::string& text, int range) = 0;
  virtual void ProgressStep(int position) = 0;
  virtual void ProgressEnd() = 0;

  // TRUE when the operator pressed Escape since the last call (never in batch mode).
  virtual bool EscapePressed() { return false; }

  // A diagnostic line for the application log (written only when logging is on).
  virtual void Log(const std::string& line) = 0;

  // TRUE in batch (command-line) mode: nothing is shown and nothing waits.
  virtual bool IsBatchMode() const = 0;

  // The text of a string-table id, empty when the table has none. The shell answers from its string table;
  // library code uses it for progress texts and messages that are given by id.
  virtual std::string StringText(int id) const { return {}; }

  // Status-bar progress by string id (0: string 170 "Processing"); the text shown is the string followed by
  // "...". FALSE when no bar is shown (always in batch mode): the caller then steps nothing.
  bool BeginProgress(int lower, int upper, int stringId) {
    if (IsBatchMode()) return false;
    std::string text = StringText(stringId == 0 ? 170 : stringId);
    ProgressStart(text + "...", upper - lower);
    m_bProgressShown = true;
    m_nProgressLower = lower;
    m_nProgressPos = lower;
    return true;
  }
  // Moves the bar; returns its previous position (0 when no bar is shown).
  int StepProgress(int position) {
    if (!m_bProgressShown) return 0;
    const int previous = m_nProgressPos;
    m_nProgressPos = position;
    ProgressStep(position - m_nProgressLower);
    return previous;
  }
  void EndProgress() {
    if (m_bProgressShown) ProgressEnd();
    m_bProgressShown = false;
  }

  // The Escape test of long operations: when the operator pressed Escape, asks `question` (Yes/No, default
  // No) and gives TRUE for Yes. Batch mode never asks and never aborts.
  bool EscapeAbort(const std::string& question) {
    if (IsBatchMode() || !EscapePressed()) return false;
    const bool stop = Ask(question, ReportButtons::YesNo, ReportAnswer::No) == ReportAnswer::Yes;
    if (stop) m_bStopped = true;
    return stop;
  }

  // Forgets an Escape pressed before now: the start of a long operation that polls the key.
  void DiscardEscape() {
    if (!IsBatchMode()) EscapePressed();
  }

  // The start of an import, an export or another long operation: an Escape pressed before it (closing a menu
  // or a dialog) does not stop it, and no earlier stop is remembered.
  void BeginStoppableRun() {
    DiscardEscape();
    m_bStopped = false;
    m_nKeptCaptions = -1;
  }
  // A writer that keeps what it wrote when the operator stops it tells how many captions that is.
  void NoteKeptCaptions(int nCaptions) { m_nKeptCaptions = nCaptions; }
  // TRUE when the operator stopped the run with Yes since it began; nCaptions is what the writer kept (-1
  // when it did not say).
  bool WasStopped(int* pKeptCaptions = nullptr) const {
    if (pKeptCaptions) *pKeptCaptions = m_nKeptCaptions;
    return m_bStopped;
  }

private:
  bool m_bStopped = false;
  int m_nKeptCaptions = -1;
  bool m_bProgressShown = false;
  int m_nProgressLower = 0;
  int m_nProgressPos = 0;
};

// A reporter that shows nothing and answers every question with its default: tests and batch runs
// that collect nothing. Messages and log lines are kept for inspection.
class CSilentReporter : public IReporter {
public:
  void Message(const std::string& text, ReportIcon) override { m_strLastMessage = text; ++m_nMessages; }
  ReportAnswer Ask(const std::string& text, ReportButtons, ReportAnswer defaultAnswer, ReportIcon) override {
    m_strLastMessage = text;
    ++m_nQuestions;
    return defaultAnswer;
  }
  void ProgressStart(const std::string&, int) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
  void Log(const std::string& line) override { m_strLastLog = line; }
  bool IsBatchMode() const override { return true; }

  std::string m_strLastMessage;
  std::string m_strLastLog;
  int m_nMessages = 0;
  int m_nQuestions = 0;
};
