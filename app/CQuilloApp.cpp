// Application start-up and shutdown, batch mode.
#include "app/CQuilloApp.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "app/CommandLineValidation.h"

namespace {

// The folder of the running executable, without a trailing separator; empty when it cannot be found.
std::string FindProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

}  // namespace

CQuilloApp::CQuilloApp() : m_reporter([this](const std::string& line) { WriteLog(line); }) {}

CQuilloApp::~CQuilloApp() = default;

int CQuilloApp::Run(const std::vector<std::string>& args) {
  if (InitInstance(args)) {
    // Interactive seam: the main window's message loop runs here.
  }
  return ToProcessExitCode(ExitInstance(), stderr);
}

bool CQuilloApp::InitInstance(const std::vector<std::string>& args) {
  // 1. Program folder.
  m_strProgramFolder = FindProgramFolder();

  // 2. The command line.
  m_cmdInfo = CMyCmdLineInfo();
  m_cmdInfo.ParseCommandLine(args);
  m_nOpenError = 0;
  m_nJobResult = 0;
  m_nCommandLineError = 0;

  // 3. Mode, validation, the temporary folder and the masks.
  if (m_cmdInfo.HasOptions()) {
    m_cmdInfo.YouTubeLive = -1;
    if (m_cmdInfo.QcMode == 1 || m_cmdInfo.QcMode == 2)
      m_bQcMode = 1;
    else
      m_bCommandLineMode = 1;
    m_nCommandLineError = ValidateCommandLine(m_cmdInfo, [this](const std::string& t) { WriteLog(t); });
  }

  if (!m_bCommandLineMode) {
    // Interactive seam: common controls, splash, the main frame, the QC and YouTube Live start-up
    // sequences. The interactive editor is not part of this build.
    std::fprintf(stderr, "quillo: the interactive editor is not available in this build\n");
    return false;
  }

  // 4 to 8: common controls, splash, COM and QuickTime belong to the interactive face (QuickTime's batch
  // exports 89 and 106 come with the media exports).
  CreateApplicationObjects();

  // 17. The batch run.
  RunBatch();
  return false;
}

void CQuilloApp::CreateApplicationObjects() {}

bool CQuilloApp::OpenDocumentFile(const std::string&) { return false; }

void CQuilloApp::RunBatch() {
  if (m_nCommandLineError != 0) return;
  // Import and export are connected with the document model.
  m_nOpenError = BATCH_OPEN_FAILED;
  m_bBatchRunFinished = true;
}

void CQuilloApp::RunBatchJob(const CMyCmdLineInfo&, int& nOpenError, int& nJobResult) {
  nOpenError = BATCH_OPEN_FAILED;
  nJobResult = 0;
}

int CQuilloApp::ExitInstance() {
  // Teardown in order: device facade, word substitution list, live distributor, keyer, video control,
  // settings (never saved in batch mode), key map, grey brush.
  if (!m_bCommandLineMode) return 100;  // the interactive face is not built
  if (m_nCommandLineError) return m_nCommandLineError;
  if (m_nOpenError) return m_nOpenError;
  if (m_nJobResult) return m_nJobResult;
  return m_bBatchRunFinished ? 0 : BATCH_OPEN_FAILED;
}

void CQuilloApp::WriteLog(const std::string&) {}
