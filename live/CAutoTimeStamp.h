// Automatic time stamping: the rows of the current program get start times and confidence values from an
// outside aligner that matches their text with the audio of a media file. The rows' texts go into a script
// file, the aligner (a Java program run by the Java launcher) writes one result line per script line, and
// the result's times go back into the rows, with empty rows where consecutive captions leave a gap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/CTimecode.h"

class CQuilloDoc;
class CRunningChild;
class IReporter;

// What a run needs of the application.
struct AutoTimeStampSettings {
  std::string strProgramFolder;  // the installation folder, which holds the aligner
  std::string strJavaLauncher;   // absolute path of the Java launcher; empty: "java" found on PATH
  std::string strTempFolder;     // where the run's private folder is made; empty: the system's
  bool bBatchMode = false;       // command-line mode: no messages, no range, "-s" for the aligner
  // Interactive runs: how the aligner is waited for (a window that keeps the interface painted until the
  // child has ended). Unset, and in batch mode, the run waits for the child itself.
  std::function<void(CRunningChild&)> waitForAligner;
};

class CAutoTimeStamp {
public:
  // Exit codes a run leaves for the command-line job.
  enum : int {
    kExitScriptNotCreated = 700,  // the script file could not be created
    kExitNoResult = 701,          // the aligner left no result file (also: Java or the aligner did not start)
    kExitResultNotOpened = 702,   // the result file could not be opened for reading
  };
  static constexpr const char* kAlignerJar = "autotimestamp.jar";
  static constexpr const char* kAbortQuestion = "Abort Auto Time Stamp ?";
  // Bytes of one result line; the byte after them ends the reading.
  static constexpr int kMaxResultLine = 3000;

  CAutoTimeStamp(IReporter& reporter, AutoTimeStampSettings settings);
  virtual ~CAutoTimeStamp();

  // Runs one time stamping of the document's rows against the media file; always 0 (failures are reported
  // by message and CommandLineExitCode).
  int Import(const std::string& strInFile, CQuilloDoc& doc);
  // Writes the script: 0 done, -2 aborted by the operator, -1 the file could not be created.
  int GenTextFile(const std::string& strOutFile, CQuilloDoc& doc);
  // Reads the result into the rows: 0 done, -2 aborted, -1 the file could not be opened.
  int ImportResultFile(const std::string& strResultFile, CQuilloDoc& doc, int64_t dwOFS, double fVidFrameRate);
  // Starts the aligner and waits for its end (through the settings' wait in interactive mode); its exit
  // status is not looked at. A child the wait gave up on is ended.
  void RunAligner(const std::vector<std::string>& args);
  void CloseFile();

  // The row's text as the script holds it: its display lines joined by one blank between non-empty parts.
  static std::u16string GetRowPlainText(int nRow, const CQuilloDoc& doc);
  // The aligner's argument vector (the launcher first); nInMs/nOutMs below 0 leave "-in"/"-out" out.
  std::vector<std::string> AlignerArgs(const std::string& strLauncher, const std::string& strJar,
                                       const std::string& strScript, const std::string& strMedia,
                                       const std::string& strResult, int64_t nInMs, int64_t nOutMs) const;
  // Frames per second of a video frame-rate index (VideoFrameRate).
  static double VideoFrameRateOf(int nIndex);
  // One result line, trimmed: start and end in milliseconds and the confidence; FALSE for an empty line.
  // Characters other than digits and tabs are ignored, a missing field is 0, fields saturate.
  static bool ParseResultLine(std::string_view line, uint32_t& nStartMs, uint32_t& nEndMs, uint32_t& nConfidence);

  int CommandLineExitCode() const { return m_nCommandLineExitCode; }

private:
  void Fail(int nExitCode, const std::string& strReason);

  IReporter& m_reporter;
  AutoTimeStampSettings m_settings;
  int m_nCommandLineExitCode = 0;
  bool m_bFileOpen = false;
  bool m_bRangeValid = false;
  int m_nStartRow = -1;
  int m_nEndRow = -1;
  CTimecode m_StartTime;
  bool m_bStartTimeValid = false;
  CTimecode m_EndTime;
  bool m_bEndTimeValid = false;
};
