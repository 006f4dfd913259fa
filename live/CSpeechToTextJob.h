// A speech-to-text job: the companion program, started with an argument vector, uploads the media to the
// cloud service and streams the recognised words back over a loopback connection, one line per event
// ("result:", "progress:", "error:"). The words become two-line pop-on caption rows of the document's
// current program while the job runs; when the companion ends, the pending row and a clearing row are
// added and its exit code is judged (0 and 1 success).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "live/CServerSocket.h"

class CQuilloDoc;
class IReporter;

// What a job is started with.
struct SpeechJobParams {
  std::string strCompanion;  // absolute path of the companion program
  std::string strAccessKey;
  std::string strSecretKey;
  std::string strProjectId;
  std::string strJobName;
  int nDialogTrack = 0;      // 1..16 is passed, other values are not
  std::string strMediaPath;  // UTF-8
  int nStartOffsetFrames = 0;  // the movie's start time code in frames (0: none)
  // Row building.
  int nMaxCharsPerLine = 32;
  bool bWrapOnPunctuation = true;
  bool bWrapOnTimeGap = true;
  int nTimeGapMilliseconds = 800;
};

class CSpeechToTextJob {
public:
  static constexpr const char* kCompanionRelativePath = "stt/Parlevo.exe";
  static constexpr const char* kCancelQuestion =
      "Are you sure you want to cancel the job in progress?\n\nYou will still be billed for any minutes that have "
      "been uploaded.";

  CSpeechToTextJob(CQuilloDoc& doc, IReporter& reporter);
  ~CSpeechToTextJob();

  // The companion's arguments (its path first); the keys stay out of every log and message.
  static std::vector<std::string> CompanionArgs(const SpeechJobParams& params, int nPort);

  // Listens, starts the companion and begins the job; FALSE (the reason shown) when it could not start.
  bool Start(const SpeechJobParams& params);
  // Asks the cancel question; on Yes closes the connection (the companion is expected to end by itself).
  void Cancel();
  // The window timer's tick: takes waiting lines, and when the companion has ended finishes the job.
  void Poll();
  bool IsRunning() const { return m_bRunning; }
  const std::string& StatusText() const { return m_strStatus; }
  CServerSocket* Listener() { return m_pListener.get(); }

  // One companion line: result words are placed, progress is shown, the error text kept.
  void ProcessLine(const std::string& strLine);
  // Ends the job as the companion's end does (exit code, -1 when none is known).
  void Finish(int nExitCode);
  // Resets the row state for a new job.
  void ResetRows(const SpeechJobParams& params);

private:
  void ProcessQueuedLines();
  void PlaceWord(const std::u16string& word, double dStart, double dEnd);
  void Wrap();
  void AddTranscribedRow(double dSeconds);

  CQuilloDoc& m_doc;
  IReporter& m_reporter;
  SpeechJobParams m_params;
  std::unique_ptr<CServerSocket> m_pListener;
  pid_t m_pid = -1;
  bool m_bRunning = false;
  bool m_bFirstResultPending = false;
  std::u16string m_strLines[2];
  int m_nCurrentLine = 0;
  double m_dRowStart = -1.0;
  double m_dLastWordEnd = -1.0;
  std::string m_strJobError;
  std::string m_strStatus;
};
