// Automatic time stamping through the outside aligner.
#include "live/CAutoTimeStamp.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "document/CQuilloDoc.h"
#include "platform/CChildProcess.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

constexpr const char* kErrorTitle = "Error performing Auto Time Stamp.\n\n";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's buffer, not a copy, so that buffer has to outlive it. A
// string of blanks comes back empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Milliseconds of a time code measured from the offset, rounded.
int64_t MillisecondsFrom(const CTimecode& tc, const CTimecode& offset, double dRate) {
  const CTimecode distance = tc - offset;  // stops at zero
  const double ms = distance.ToMilliseconds(dRate);
  // Adding 0.5 before the cast rounds to the nearest millisecond, so 1000.4 gives 1000 and 1000.5
  // gives 1001. A time code at or before the offset gives 0, which still differs from the -1 that
  // Import uses for no limit.
  return ms > 0 ? static_cast<int64_t>(ms + 0.5) : 0;
}

// The run's private folder, removed with what is in it.
class CPrivateFolder {
public:
  explicit CPrivateFolder(const std::string& strBase) {
    std::string base = strBase;
    if (base.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp && *tmp ? tmp : "/tmp";
    }
    // mkdtemp overwrites the six X characters in place, so the pattern needs its own writable
    // string and holds the real folder name afterwards. If it fails, the path stays empty: the
    // destructor then removes nothing and Import hands GenTextFile an empty file name.
    std::string pattern = base + "/quillo-ats-XXXXXX";
    if (mkdtemp(pattern.data())) m_strPath = pattern;
  }
  ~CPrivateFolder() {
    if (m_strPath.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_strPath, ec);
  }
  const std::string& Path() const { return m_strPath; }

private:
  std::string m_strPath;
};

}  // namespace

CAutoTimeStamp::CAutoTimeStamp(IReporter& reporter, AutoTimeStampSettings settings)
    : m_reporter(reporter), m_settings(std::move(settings)) {}

CAutoTimeStamp::~CAutoTimeStamp() { CloseFile(); }

void CAutoTimeStamp::CloseFile() { m_bFileOpen = false; }

double CAutoTimeStamp::VideoFrameRateOf(int nIndex) {
  switch (nIndex) {
    case 0: return 30.0;
    case 2: return 25.0;
    case 3: return 24.0;
    case 4: return 24.0 / 1.001;
    case 5: return 50.0;
    case 6: return 60.0 / 1.001;
    case 7: return 60.0;
    // Index 1 and any value outside the table give 30/1.001, about 29.97 frames per second.
    default: return 30.0 / 1.001;
  }
}

void CAutoTimeStamp::Fail(int nExitCode, const std::string& strReason) {
  m_nCommandLineExitCode = nExitCode;
  // In batch mode the reporter writes it on standard error, so the run's exit code has its reason beside it.
  m_reporter.Message(kErrorTitle + strReason, ReportIcon::Error);
}

std::u16string CAutoTimeStamp::GetRowPlainText(int nRow, const CQuilloDoc& doc) {
  std::vector<std::u16string> lines;
  doc.GetRowTextLines(nRow, lines);
  std::u16string text;
  // At most the first 15 lines of a row reach the script. A blank goes in when there is text on
  // both sides: "A", "", "B" gives "A B", with no double blank for the empty line.
  for (size_t i = 0; i < lines.size() && i < 15; ++i) {
    if (!text.empty() && !lines[i].empty()) text.push_back(u' ');
    text += lines[i];
  }
  return text;
}

std::vector<std::string> CAutoTimeStamp::AlignerArgs(const std::string& strLauncher, const std::string& strJar,
                                                     const std::string& strScript, const std::string& strMedia,
                                                     const std::string& strResult, int64_t nInMs,
                                                     int64_t nOutMs) const {
  // The heap option stands before -jar because the Java launcher passes whatever follows the jar
  // to the program as its own arguments.
  std::vector<std::string> args{strLauncher, "-Xmx1023m", "-jar", strJar, strScript, strMedia, strResult};
  if (nInMs >= 0) {
    args.push_back("-in");
    args.push_back(std::to_string(nInMs));
  }
  if (nOutMs >= 0) {
    args.push_back("-out");
    args.push_back(std::to_string(nOutMs));
  }
  if (m_settings.bBatchMode) args.push_back("-s");
  return args;
}

// The steps run in a fixed order: offset and range, script, aligner, result. GenTextFile and
// ImportResultFile both read the range members set here, so the first script line belongs to the
// row the import starts with.
int CAutoTimeStamp::Import(const std::string& strInFile, CQuilloDoc& doc) {
  const int nMode = doc.GetTimeCodeMode();
  const CTimecode tcOFS =
      doc.m_video.m_bMovieOffsetSet ? CTimecode(doc.m_video.m_strMovieOffset, nMode) : CTimecode(0, nMode);
  const int64_t dwOFS = tcOFS.GetFrames();
  const double fVidFrameRate = VideoFrameRateOf(doc.GetVideoFrameRate());

  // The selected range of two or more rows (the grid has none in command-line mode).
  m_bRangeValid = false;
  m_bStartTimeValid = m_bEndTimeValid = false;
  int nFirst = 0, nLast = 0;
  if (!m_settings.bBatchMode && doc.GetSelectedRowRange(nFirst, nLast) && nFirst >= 1 && nLast > nFirst &&
      nLast <= doc.GetRowCount()) {
    m_bRangeValid = true;
    m_nStartRow = nFirst;
    m_nEndRow = nLast;
    m_bStartTimeValid = doc.GetStartTime(nFirst, m_StartTime);
    m_bEndTimeValid = doc.GetStartTime(nLast, m_EndTime);
  }
  // A limit is -1, and its argument left out, when there is no range or the row has no start time.
  // The offset is taken off here and added back by ImportResultFile, so the aligner sees times
  // free of it.
  const int64_t nInMs = m_bRangeValid && m_bStartTimeValid ? MillisecondsFrom(m_StartTime, tcOFS, fVidFrameRate) : -1;
  const int64_t nOutMs = m_bRangeValid && m_bEndTimeValid ? MillisecondsFrom(m_EndTime, tcOFS, fVidFrameRate) : -1;

  const std::string strInstall = m_settings.strProgramFolder;
  const std::string strJar = (std::filesystem::path(strInstall) / kAlignerJar).string();
  const std::string strName = std::filesystem::path(strInFile).stem().string();
  // An Escape pressed before the run does not abort it.
  m_reporter.EscapePressed();

  {
    CPrivateFolder folder(m_settings.strTempFolder);
    const std::string strScript = folder.Path().empty() ? std::string() : folder.Path() + "/" + strName + "_ATS_Script.txt";
    const std::string strResult = folder.Path().empty() ? std::string() : folder.Path() + "/" + strName + "_ATS_Result.txt";
    // An abort (-2) skips the aligner and the import without an error box; a failure (-1) has
    // already been reported by GenTextFile.
    if (GenTextFile(strScript, doc) == 0) {
      std::string strLauncher = m_settings.strJavaLauncher;
      if (strLauncher.empty()) strLauncher = CChildProcess::FindProgram("java");
      // Without a launcher nothing is run, and the missing result file below leads to the report
      // with exit code 701.
      if (!strLauncher.empty())
        RunAligner(AlignerArgs(strLauncher, strJar, strScript, strInFile, strResult, nInMs, nOutMs));
      if (std::filesystem::is_regular_file(strResult)) {
        ImportResultFile(strResult, doc, dwOFS, fVidFrameRate);
      } else {
        Fail(kExitNoResult,
             "The Java Auto Time Stamp utility did not create an output file.\n\n"
             "Make sure the Java VM software is installed properly.\n");
      }
    }
  }  // the script, the result and the folder go here
  CloseFile();
  if (!m_settings.bBatchMode) doc.ClearTimingFlags();
  return 0;
}

int CAutoTimeStamp::GenTextFile(const std::string& strOutFile, CQuilloDoc& doc) {
  std::ofstream out;
  if (!strOutFile.empty()) out.open(strOutFile, std::ios::binary | std::ios::trunc);
  if (!out) {
    Fail(kExitScriptNotCreated, "Error creating temp script file.\n\n");
    return -1;
  }
  m_bFileOpen = true;
  const bool bProgress = m_reporter.BeginProgress(0, 100, 188);
  const int nFirst = m_bRangeValid ? m_nStartRow : 1;
  const int nLast = m_bRangeValid ? m_nEndRow : doc.GetRowCount();
  int result = 0;
  std::string line;
  for (int nRow = nFirst; nRow <= nLast; ++nRow) {
    line.clear();
    // One byte a character; a character beyond Latin-1 is written as "?" so that no byte of it can end the
    // line early and put the result lines out of step with the rows.
    for (char16_t c : GetRowPlainText(nRow, doc)) line.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    // A row without text still gets its line, since ImportResultFile matches result lines to rows
    // by counting alone.
    line += "\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (bProgress) m_reporter.StepProgress(static_cast<int>(static_cast<int64_t>(nRow) * 100 / std::max(nLast, 1)));
    if (m_reporter.EscapeAbort(kAbortQuestion)) {
      result = -2;
      break;
    }
  }
  m_reporter.EndProgress();
  // Closing has to come before the test below: it writes out what is still buffered, so a failed
  // write may not show in the stream state until now.
  out.close();
  m_bFileOpen = false;
  if (result == 0 && !out) {  // a full disc leaves a script the aligner must not take
    Fail(kExitScriptNotCreated, "Error creating temp script file.\n\n");
    return -1;
  }
  return result;
}

void CAutoTimeStamp::RunAligner(const std::vector<std::string>& args) {
  CRunningChild child = CChildProcess::Spawn(args, CChildProcess::EnvironmentWith({}));
  if (!child.IsStarted()) return;  // the missing result file reports it
  if (!m_settings.bBatchMode && m_settings.waitForAligner) m_settings.waitForAligner(child);
  // This also runs after waitForAligner has returned, so the import cannot begin until Wait has
  // reported the end. There is no upper limit on the time.
  while (!child.Wait(1000)) {
  }
}

bool CAutoTimeStamp::ParseResultLine(std::string_view line, uint32_t& nStartMs, uint32_t& nEndMs,
                                     uint32_t& nConfidence) {
  line = Trim(line);
  nStartMs = nEndMs = nConfidence = 0;
  if (line.empty()) return false;
  uint32_t* fields[3] = {&nStartMs, &nEndMs, &nConfidence};
  size_t nField = 0;
  for (char c : line) {
    if (c == '\t') {
      // The third tab ends the line, which keeps nField a valid index and ignores further columns.
      // "1200\t3400\t87" gives 1200, 3400 and 87; "1200\t\t87" leaves the end at 0.
      if (++nField == 3) break;
      continue;
    }
    if (c < '0' || c > '9') continue;
    uint32_t& v = *fields[nField];
    const uint32_t d = static_cast<uint32_t>(c - '0');
    // The test comes before the multiplication, so the value cannot wrap. At 429496729 a digit 5
    // still fits and gives 4294967295, while a digit 6 saturates; a saturated field stays at that
    // value.
    v = v > (UINT32_MAX - d) / 10 ? UINT32_MAX : v * 10 + d;
  }
  return true;
}

int CAutoTimeStamp::ImportResultFile(const std::string& strResultFile, CQuilloDoc& doc, int64_t dwOFS,
                                     double fVidFrameRate) {
  std::FILE* f = std::fopen(strResultFile.c_str(), "rb");
  if (!f) {
    Fail(kExitResultNotOpened, "Error opening temp time stamp file.\n\n");
    return -1;
  }
  m_bFileOpen = true;
  const bool bProgress = m_reporter.BeginProgress(0, 100, 171);
  const int nMode = doc.GetTimeCodeMode();
  // Undoes MillisecondsFrom: milliseconds from the aligner become a time code at the video rate,
  // then the movie offset is added in frames.
  auto fromMs = [&](uint32_t ms) {
    CTimecode tc(0, nMode);
    tc.FromMilliseconds(static_cast<double>(ms), fVidFrameRate);
    tc += dwOFS;
    return tc;
  };
  int nRow = m_bRangeValid ? m_nStartRow : 1;
  int nLast = m_bRangeValid ? m_nEndRow : doc.GetRowCount();
  // Zero frames stands for no earlier caption, so no gap row is put before the first one.
  CTimecode prevEnd(0, nMode);
  int nPrevConfidence = 0;
  bool bTimed = false;
  int result = 0;
  std::string line;
  while (nRow <= doc.GetRowCount() && nRow <= nLast) {
    // One line: bytes up to a line feed, carriage returns dropped; the end of the file, or a line that
    // reaches its 3,001st byte, makes it the last.
    line.clear();
    bool bLastLine = false;
    int nBytes = 0;
    for (;;) {
      const int c = std::getc(f);
      if (c == EOF || ++nBytes > kMaxResultLine) {
        bLastLine = true;
        break;
      }
      if (c == '\n') break;
      if (c != '\r') line.push_back(static_cast<char>(c));
    }
    uint32_t nStartMs = 0, nEndMs = 0, nConfidence = 0;
    if (ParseResultLine(line, nStartMs, nEndMs, nConfidence)) {
      const CTimecode start = fromMs(nStartMs);
      const CTimecode end = fromMs(nEndMs);
      // Without the cap a saturated field would turn negative as an int; 250 counts as 100.
      const int nConf = static_cast<int>(std::min<uint32_t>(nConfidence, 100));
      std::u16string text;
      doc.GetRowPlainText(nRow, text);
      // A gap of more than five frames before a caption with text gets an empty row at the previous end.
      if (start.GetFrames() != 0 && prevEnd.GetFrames() != 0 && start.GetFrames() - prevEnd.GetFrames() > 5 &&
          !text.empty() && doc.InsertRows(nRow, 1)) {
        // The insertion pushes the caption down one row, so nLast and nRow both move on and the
        // next result line still meets its own row. With a previous end at frame 100, a start at
        // 106 gets an empty row and one at 105 does not. If InsertRows fails, the caption is timed
        // without the gap row.
        ++nLast;
        doc.SetStartTime(nRow, prevEnd);
        doc.SetConfidence(nRow, nPrevConfidence);
        ++nRow;
      }
      doc.SetStartTime(nRow, start);
      doc.SetConfidence(nRow, nConf);
      prevEnd = end;
      nPrevConfidence = nConf;
      bTimed = true;
    }
    if (bProgress) m_reporter.StepProgress(static_cast<int>(static_cast<int64_t>(nRow) * 100 / std::max(nLast, 1)));
    // A blank result line comes here too: its row keeps its old time and the lines after it stay
    // in step.
    ++nRow;
    if (m_reporter.EscapeAbort(kAbortQuestion)) {
      result = -2;
      break;
    }
    if (bLastLine) break;
  }
  // The out time of the last timed caption: the start of the row after it (a new row after the last).
  if (bTimed) {
    // An abort also gets here, so the rows timed up to then stay timed and the last end is still
    // stored. AddRow is needed when the reading reached the bottom of the document; if it fails,
    // that end is dropped.
    if (nRow > doc.GetRowCount()) {
      if (doc.AddRow()) {
        doc.SetStartTime(doc.GetRowCount(), prevEnd);
        doc.SetConfidence(doc.GetRowCount(), nPrevConfidence);
      }
    } else {
      doc.SetStartTime(nRow, prevEnd);
      doc.SetConfidence(nRow, nPrevConfidence);
    }
  }
  std::fclose(f);
  m_bFileOpen = false;
  m_reporter.EndProgress();
  return result;
}
