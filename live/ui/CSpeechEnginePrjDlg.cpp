// The speech-to-text job window.
#include "live/ui/CSpeechEnginePrjDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <filesystem>

#include "document/CConfiguration.h"
#include "live/ui/LiveControlIds.h"
#include "ui/qt/MessageBox.h"

namespace {

// Strips spaces and tabs, not line breaks, from both ends. For " a.mp4\t" b stops at 1 and e at 6,
// which gives "a.mp4"; in a text of blanks b meets e and the result is empty.
std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

CSpeechEnginePrjDlg::CSpeechEnginePrjDlg(CConfiguration& cfg, std::string strMoviePath, QWidget* pParent)
    : CDialog(IDD_SPEECH_ENGINE_PRJ, pParent), m_cfg(cfg), m_strMoviePath(std::move(strMoviePath)) {}

// Moves values between controls and members in the direction given by m_bSaveAndValidate. The
// project index is only read here, since OnInitDialog makes the first selection.
void CSpeechEnginePrjDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, IDC_SPEECHJOB_USE_MOVIE_CHECK, m_bUseMovie);
  DDX_Text(dx, IDC_SPEECHJOB_VIDEO_FILE_EDIT, m_strVideoFile);
  DDX_Text(dx, IDC_SPEECHJOB_JOB_NAME_EDIT, m_strJobName);
  DDX_Text(dx, IDC_SPEECHJOB_MAX_CHARS_EDIT, m_nMaxChars);
  DDV_MinMaxInt(dx, IDC_SPEECHJOB_MAX_CHARS_EDIT, m_nMaxChars, 1, 100);
  DDX_Check(dx, IDC_SPEECHJOB_WRAP_PUNCTUATION_CHECK, m_bWrapOnPunctuation);
  DDX_Check(dx, IDC_SPEECHJOB_WRAP_GAP_CHECK, m_bWrapOnGap);
  DDX_Text(dx, IDC_SPEECHJOB_GAP_EDIT, m_nGapMs);
  // The gap is exchanged and range-checked even while m_bWrapOnGap is 0 and its edit is disabled.
  DDV_MinMaxInt(dx, IDC_SPEECHJOB_GAP_EDIT, m_nGapMs, 1, 5000);
  auto* project = qobject_cast<QComboBox*>(GetDlgItem(IDC_SPEECHJOB_PROJECT_COMBO));
  auto* track = qobject_cast<QComboBox*>(GetDlgItem(IDC_SPEECHJOB_TRACK_COMBO));
  if (dx.m_bSaveAndValidate) {
    if (project) m_nProject = project->currentIndex();
    if (track) m_nDialogTrack = track->currentIndex();
  } else if (track) {
    // Item 0 is "Default", so the index equals the track number; 17 or -1 falls back to 0.
    // OnInitDialog repeats this after adding the items, because an empty combo cannot hold a
    // selection.
    track->setCurrentIndex(m_nDialogTrack >= 0 && m_nDialogTrack <= 16 ? m_nDialogTrack : 0);
  }
}

// The source follows m_bUseMovie, so that member must be current before the call.
// "/media/show.mp4" gives "show.mp4", and an empty path gives an empty name.
std::string CSpeechEnginePrjDlg::MediaFileName() const {
  const std::string& path = m_bUseMovie ? m_strMoviePath : m_strVideoFile;
  return std::filesystem::path(path).filename().string();
}

void CSpeechEnginePrjDlg::OnInitDialog() {
  if (auto* project = qobject_cast<QComboBox*>(GetDlgItem(IDC_SPEECHJOB_PROJECT_COMBO))) {
    for (const std::string& n : m_names) project->addItem(QString::fromStdString(n));
    project->setCurrentIndex(m_names.empty() ? -1 : 0);
  }
  if (auto* track = qobject_cast<QComboBox*>(GetDlgItem(IDC_SPEECHJOB_TRACK_COMBO))) {
    track->addItem("Default");
    for (int i = 1; i <= 16; ++i) track->addItem(QString::number(i));
    track->setCurrentIndex(m_nDialogTrack >= 0 && m_nDialogTrack <= 16 ? m_nDialogTrack : 0);
  }
  if (m_strMoviePath.empty()) {
    // Without an open movie the stored choice cannot apply, so the member and the box are both
    // cleared. This must come before SetEnabledStates, which reads the box, and MediaFileName,
    // which reads the member.
    m_bUseMovie = 0;
    SetCheck(IDC_SPEECHJOB_USE_MOVIE_CHECK, 0);
    EnableDlgItem(IDC_SPEECHJOB_USE_MOVIE_CHECK, false);
  }
  // These two boxes decide which other controls are enabled, so their clicks go to TakeControls;
  // Browse arrives through OnCommand.
  for (int id : {IDC_SPEECHJOB_USE_MOVIE_CHECK, IDC_SPEECHJOB_WRAP_GAP_CHECK})
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(id)))
      QObject::connect(box, &QCheckBox::clicked, this, [this] { TakeControls(); });
  SetEnabledStates();
  // The name starts from the current media each time the window opens, as Run does not load the
  // stored job name.
  m_strJobName = MediaFileName();
  SetControlText(IDC_SPEECHJOB_JOB_NAME_EDIT, m_strJobName);
}

// Reads the boxes, not the members, so it is right even before the members have been updated.
void CSpeechEnginePrjDlg::SetEnabledStates() {
  const bool bFile = GetCheck(IDC_SPEECHJOB_USE_MOVIE_CHECK) == 0;
  EnableDlgItem(IDC_SPEECHJOB_VIDEO_FILE_EDIT, bFile);
  EnableDlgItem(IDC_SPEECHJOB_VIDEO_FILE_TEXT, bFile);
  EnableDlgItem(IDC_SPEECHJOB_BROWSE_BUTTON, bFile);
  EnableDlgItem(IDC_SPEECHJOB_GAP_EDIT, GetCheck(IDC_SPEECHJOB_WRAP_GAP_CHECK) != 0);
}

// Takes only what the default job name needs. A full UpdateData would also run the number checks,
// in the middle of the operator's typing.
void CSpeechEnginePrjDlg::TakeControls() {
  m_bUseMovie = GetCheck(IDC_SPEECHJOB_USE_MOVIE_CHECK);
  m_strVideoFile = GetControlText(IDC_SPEECHJOB_VIDEO_FILE_EDIT);
  m_strJobName = GetControlText(IDC_SPEECHJOB_JOB_NAME_EDIT);
  SetEnabledStates();
  // Only an empty name is refilled. With "a.mp4" as the name, choosing b.mp4 keeps "a.mp4"; once
  // the name is cleared, the next call puts in "b.mp4".
  if (m_strJobName.empty()) SetControlText(IDC_SPEECHJOB_JOB_NAME_EDIT, m_strJobName = MediaFileName());
}

void CSpeechEnginePrjDlg::OnCommand(int nID) {
  if (nID != IDC_SPEECHJOB_BROWSE_BUTTON) return;
  // The general input folder stands in when no video folder is set.
  std::string folder = m_cfg.m_DefInputDirVideo.empty() ? m_cfg.m_DefInputDir : m_cfg.m_DefInputDirVideo;
  const QString path = QFileDialog::getOpenFileName(this, "Video File", QString::fromStdString(folder),
                                                    "Video and Audio Files (*.mp4 *.mov *.mxf *.avi *.mpg *.ts "
                                                    "*.wmv *.wav *.mp3 *.m4a);;All Files (*)");
  if (!path.isEmpty()) SetControlText(IDC_SPEECHJOB_VIDEO_FILE_EDIT, path.toStdString());
  // Runs after a cancelled file dialog too, where it can still refill an emptied job name.
  TakeControls();
}

void CSpeechEnginePrjDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (!m_bUseMovie) {
    // The trimmed path stays in the member, so the disk check and the settings both get it without
    // the blanks.
    m_strVideoFile = Trimmed(m_strVideoFile);
    if (m_strVideoFile.empty()) {
      ShowMessageBox(this, "You must specify a Video File.", ReportButtons::Ok, ReportIcon::Error);
      return;
    }
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be queried counts as not found.
    if (!std::filesystem::exists(m_strVideoFile, ec)) {
      ShowMessageBox(this, "Video file not found on disk\n\n" + m_strVideoFile, ReportButtons::Ok, ReportIcon::Error);
      return;
    }
  }
  if (m_strJobName.find('"') != std::string::npos) {
    ShowMessageBox(this, "Job Name cannot contain quotation marks.", ReportButtons::Ok, ReportIcon::Error);
    return;
  }
  EndDialog(IDOK);
}

// The dialog edits copies, so a cancelled run leaves cfg as it was. The job name travels one way
// only, from the dialog to the settings.
int CSpeechEnginePrjDlg::Run(const std::vector<std::string>* pNames, CConfiguration& cfg,
                             const std::string& strMoviePath, QWidget* pParent) {
  if (!pNames) return -1;
  CSpeechEnginePrjDlg dlg(cfg, strMoviePath, pParent);
  dlg.m_names = *pNames;
  dlg.m_bUseMovie = cfg.m_SpeechToTextEngineUseVidedOptionsFileName;
  dlg.m_strVideoFile = cfg.m_strSpeechJobVideoFile;
  dlg.m_nDialogTrack = cfg.m_SpeechToTextEngineDialogTrack;
  dlg.m_nMaxChars = cfg.m_SpeechToTextEngineMaxCharsPerLine;
  dlg.m_bWrapOnPunctuation = cfg.m_SpeechToTextEngineWrapOnEndOfSentencePunctuation;
  dlg.m_bWrapOnGap = cfg.m_SpeechToTextEngineWrapOnTimeGap;
  dlg.m_nGapMs = cfg.m_SpeechToTextEngineTimeGapMilliSeconds;
  if (dlg.DoModal() != IDOK) return -2;
  cfg.m_SpeechToTextEngineUseVidedOptionsFileName = dlg.m_bUseMovie;
  cfg.m_strSpeechJobVideoFile = dlg.m_strVideoFile;
  cfg.m_strSpeechJobName = dlg.m_strJobName;
  cfg.m_SpeechToTextEngineDialogTrack = dlg.m_nDialogTrack;
  cfg.m_SpeechToTextEngineMaxCharsPerLine = dlg.m_nMaxChars;
  cfg.m_SpeechToTextEngineWrapOnEndOfSentencePunctuation = dlg.m_bWrapOnPunctuation;
  cfg.m_SpeechToTextEngineWrapOnTimeGap = dlg.m_bWrapOnGap;
  cfg.m_SpeechToTextEngineTimeGapMilliSeconds = dlg.m_nGapMs;
  // The result is an index into *pNames. With an empty list the settings have still been written
  // although -1 comes back, whereas a null list returns -1 before any window opens.
  return dlg.m_names.empty() ? -1 : dlg.m_nProject;
}
