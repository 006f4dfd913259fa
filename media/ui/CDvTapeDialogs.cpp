// The DV tape dialogs (see CDvTapeDialogs.h).
#include "media/ui/CDvTapeDialogs.h"

#include <QFileDialog>
#include <QProgressBar>

#include "ui/core/Resources.h"

namespace {

// Runs a DV capture and a tape playback from two dialogs built on one pattern. The rules object
// holds the state and a view; the dialog copies its fields into the rules, calls them, and
// ShowView copies the view back to the controls. A successful start arms the timer, whose timeouts
// call Turn, and Turn calls Tick until it returns FALSE. Stop only tells the rules, so its effect
// appears at the next Turn. OK and Cancel close a dialog only when CanExit agrees.
constexpr int IDC_CAP_FILE = 1587, IDC_CAP_PREVIEW = 1588, IDC_CAP_START = 1589, IDC_CAP_STOP = 1590,
              IDC_CAP_BROWSE = 1591, IDC_STATUS = 1586, IDC_CAP_DURATION = 1593;
constexpr int IDC_PRN_FILE = 1580, IDC_PRN_BROWSE = 1581, IDC_PRN_PLAY = 1582, IDC_PRN_STOP = 1583,
              IDC_PRN_PROGRESS = 1584, IDC_PRN_PAUSE = 1585;
constexpr int kTurnWaitMs = 100;
// Qt separates the filters at ";;" and takes the patterns from the parentheses.
const char kQtFilter[] = "Video Files (*.avi);;All Files (*)";

}  // namespace

// ---- Capture DV Video -------------------------------------------------------------------------------------

CCaptureDvDlg::CCaptureDvDlg(IDvTapeDevice& device, IReporter& reporter, const std::string& strDefInputDir,
                             const std::string& strDefInputDirVideo, QWidget* pParent)
    : CDialog(kTemplate, pParent), m_device(device), m_reporter(reporter) {
  m_rules.m_strDefInputDir = strDefInputDir;
  m_rules.m_strDefInputDirVideo = strDefInputDirVideo;
  // With interval 0 Qt fires the timer once the waiting events are handled, so clicks get their
  // chance between turns.
  m_timer.setInterval(0);
  QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Turn(); });
}

void CCaptureDvDlg::OnInitDialog() {
  SetDlgItemText(IDC_CAP_FILE, m_rules.m_strOutput);
  SetCheck(IDC_CAP_PREVIEW, m_rules.m_bPreview ? 1 : 0);
  ShowView();
}

// Rules and field change together: OnStartCapture reads the path back from the field, so a path
// put only into the rules would be overwritten there.
void CCaptureDvDlg::SetOutputPath(const std::string& strPath) {
  m_rules.m_strOutput = strPath;
  SetDlgItemText(IDC_CAP_FILE, strPath);
}

void CCaptureDvDlg::OnStartCapture() {
  m_rules.m_strOutput = GetDlgItemText(IDC_CAP_FILE);
  m_rules.m_bPreview = GetCheck(IDC_CAP_PREVIEW) != 0;
  const bool bStarted = m_rules.Start(m_device, m_reporter);
  // Shown on failure too, so that what Start left in the view reaches the user; the timer runs
  // only after a success.
  ShowView();
  if (bStarted) m_timer.start();
}

void CCaptureDvDlg::Turn() {
  const bool bGoesOn = m_rules.Tick(m_device, m_reporter, kTurnWaitMs);
  if (!bGoesOn) m_timer.stop();
  // Comes after Tick so that the last turn also shows the finished state; no further turn would do
  // it.
  ShowView();
}

void CCaptureDvDlg::OnCommand(int nID) {
  switch (nID) {
    case IDC_CAP_BROWSE: {
      const QString path = QFileDialog::getSaveFileName(
          this, "Enter Output Video File Name",
          QString::fromStdString(DvBrowseFolder(m_rules.m_strDefInputDir, m_rules.m_strDefInputDirVideo)), kQtFilter);
      // A cancelled dialog gives an empty path, and the earlier output name stays.
      if (path.isEmpty()) break;
      std::string p = path.toStdString();
      // The dot is looked for after the last slash only: "/a.b/tape" becomes "/a.b/tape.avi",
      // while "/a.b/tape.dv" stays. Without a slash npos + 1 wraps to 0 and the whole name is
      // searched.
      if (p.find('.', p.find_last_of('/') + 1) == std::string::npos) p += ".avi";
      SetOutputPath(p);
      break;
    }
    case IDC_CAP_START: OnStartCapture(); break;
    case IDC_CAP_STOP: m_rules.OnStopCapture(); break;
    default: break;
  }
}

void CCaptureDvDlg::OnOK() {
  if (m_rules.CanExit()) CDialog::OnOK();
}

void CCaptureDvDlg::OnCancel() {
  if (m_rules.CanExit()) CDialog::OnCancel();
}

void CCaptureDvDlg::ShowView() {
  const CCaptureDvRules::View& v = m_rules.m_view;
  EnableDlgItem(IDC_CAP_FILE, v.bEdit);
  EnableDlgItem(IDC_CAP_BROWSE, v.bBrowse);
  EnableDlgItem(IDC_CAP_PREVIEW, v.bPreview);
  EnableDlgItem(IDC_CAP_START, v.bStart);
  EnableDlgItem(IDC_CAP_STOP, v.bStop);
  EnableDlgItem(IDOK, v.bExit);
  SetDlgItemText(IDC_STATUS, v.strStatus);
  SetDlgItemText(IDC_CAP_DURATION, v.strDuration);
  ShowDlgItem(IDC_STATUS, v.bStatusShown);
  ShowDlgItem(IDC_CAP_DURATION, v.bDurationShown);
}

// ---- Print DV Video To Tape -------------------------------------------------------------------------------

CPrintToTapeDlg::CPrintToTapeDlg(IDvTapeDevice& device, IReporter& reporter, const std::string& strDefInputDir,
                                 const std::string& strDefInputDirVideo, QWidget* pParent)
    : CDialog(kTemplate, pParent), m_device(device), m_reporter(reporter) {
  m_rules.m_strDefInputDir = strDefInputDir;
  m_rules.m_strDefInputDirVideo = strDefInputDirVideo;
  m_timer.setInterval(0);
  QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Turn(); });
  // The cast gives null when the control is missing or is no progress bar, and the range is then
  // left alone.
  if (auto* bar = dynamic_cast<QProgressBar*>(GetDlgItem(IDC_PRN_PROGRESS))) bar->setRange(0, 100);
}

void CPrintToTapeDlg::OnInitDialog() {
  SetDlgItemText(IDC_PRN_FILE, m_rules.m_strInput);
  ShowView();
}

void CPrintToTapeDlg::SetInputPath(const std::string& strPath) {
  m_rules.m_strInput = strPath;
  SetDlgItemText(IDC_PRN_FILE, strPath);
}

// Shared by Play and Pause. FALSE does not stop the timer, so a transfer already running keeps its
// turns.
void CPrintToTapeDlg::Started(bool bStarted) {
  ShowView();
  if (bStarted) m_timer.start();
}

void CPrintToTapeDlg::Turn() {
  if (!m_rules.Tick(m_device, m_reporter, kTurnWaitMs)) m_timer.stop();
  ShowView();
}

void CPrintToTapeDlg::OnCommand(int nID) {
  // Typed text reaches the rules before any button is handled, so Play uses what the field shows.
  // During playback the rules keep the path they started with.
  if (!m_rules.m_bPlaying) m_rules.m_strInput = GetDlgItemText(IDC_PRN_FILE);
  switch (nID) {
    case IDC_PRN_BROWSE: {
      const QString path = QFileDialog::getOpenFileName(
          this, "Select Video File",
          QString::fromStdString(DvBrowseFolder(m_rules.m_strDefInputDir, m_rules.m_strDefInputDirVideo)), kQtFilter);
      if (!path.isEmpty()) SetInputPath(path.toStdString());
      break;
    }
    case IDC_PRN_PLAY: Started(m_rules.OnPlay(m_device, m_reporter)); break;
    case IDC_PRN_PAUSE: Started(m_rules.OnPause(m_device, m_reporter)); break;
    case IDC_PRN_STOP: m_rules.OnStop(); break;
    default: break;
  }
}

void CPrintToTapeDlg::OnOK() {
  if (m_rules.CanExit()) CDialog::OnOK();
}

void CPrintToTapeDlg::OnCancel() {
  if (m_rules.CanExit()) CDialog::OnCancel();
}

void CPrintToTapeDlg::ShowView() {
  const CPrintToTapeRules::View& v = m_rules.m_view;
  EnableDlgItem(IDC_PRN_FILE, v.bEdit);
  EnableDlgItem(IDC_PRN_BROWSE, v.bBrowse);
  // Play is also enabled while a running playback is paused, whatever bPlay says.
  EnableDlgItem(IDC_PRN_PLAY, v.bPlay || (m_rules.m_bPlaying && m_rules.m_bPaused));
  EnableDlgItem(IDC_PRN_PAUSE, v.bPause);
  EnableDlgItem(IDC_PRN_STOP, v.bStop);
  EnableDlgItem(IDOK, v.bExit);
  if (auto* bar = dynamic_cast<QProgressBar*>(GetDlgItem(IDC_PRN_PROGRESS))) bar->setValue(v.nProgress);
  ShowDlgItem(IDC_PRN_PROGRESS, v.bProgressShown);
  SetDlgItemText(IDC_STATUS, v.strStatus);
  ShowDlgItem(IDC_STATUS, v.bStatusShown);
}
