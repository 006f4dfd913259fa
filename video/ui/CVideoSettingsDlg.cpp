// The video settings dialog.
#include "video/ui/CVideoSettingsDlg.h"

#include "document/CConfiguration.h"
#include "document/CShotChangeList.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"
#include "ui/qt/CToggleButton.h"
#include "ui/qt/MessageBox.h"
#include "video/CVideoCtrl.h"
#include "video/ui/CCaptureDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>

#include <filesystem>

namespace {
// Edits a document's movie settings together with the live capture options. EditSettings has
// Prepare copy the document into m_values, runs the dialog and copies the values back only after
// OK. In between, WriteControls and ReadControls move m_values to and from the controls, and
// ApplyEnabling reads the controls again before greying them by the rules. The capture, preview,
// device and rendered-display controls do not wait for OK: their handlers act on the video control
// and the configuration at once.
constexpr int IDC_DISP_RENDERED = 1041, IDC_CAPTURE = 1976, IDC_CAPTURE_SETTINGS = 1406, IDC_DEVICE = 1091,
              IDC_EXTERNAL = 1046, IDC_PAUSE = 1047, IDC_FROM_DISK = 1048, IDC_AUTOSYNC = 1049, IDC_ENGINE = 2021,
              IDC_HELP = 2090, IDC_BROWSE = 1408, IDC_FILE = 1407, IDC_SCAN = 1542, IDC_FOLLOW = 1541,
              IDC_FILE_TC = 1545, IDC_OFFSET_ON = 1489, IDC_OFFSET = 1409, IDC_TC_MODE = 1547, IDC_RATE = 1548;
// The position in this list is the time-code mode stored in the document, so 2 is 25 fps PAL. A
// new entry also needs the limit in WriteControls raised.
constexpr const char* kModes[] = {"30 fps Non-Drop", "29.97 fps Drop", "25 fps PAL", "24 fps FILM"};
// The position is the stored frame rate index, which EditSettings also passes to FrameRateOfIndex:
// 2 is 25 fps and 5 is 50 fps. Reordering would change the meaning of saved documents.
constexpr const char* kRates[] = {"30 fps", "29.97 fps", "25 fps", "24 fps", "23.98 fps", "50 fps", "59.94 fps", "60 fps"};

QComboBox* Combo(const CDialog& d, int id) { return dynamic_cast<QComboBox*>(d.GetDlgItem(id)); }
}  // namespace

CVideoSettingsDlg::CVideoSettingsDlg(CVideoCtrl* pVideo, CConfiguration* pConfig, QWidget* pParent)
    : CDialog(kTemplate, pParent), m_pVideo(pVideo), m_pConfig(pConfig) {
  // The error_code form makes a path that cannot be examined count as missing instead of throwing.
  // A folder does not count as a file.
  m_fileExists = [](const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  };
  for (const char* m : kModes) Combo(*this, IDC_TC_MODE)->addItem(m);
  for (const char* r : kRates) Combo(*this, IDC_RATE)->addItem(r);
  // Every check box re-applies the enabling rules.
  for (int id : {IDC_FOLLOW, IDC_FILE_TC, IDC_OFFSET_ON, IDC_CAPTURE, IDC_EXTERNAL, IDC_FROM_DISK, IDC_DISP_RENDERED}) {
    // clicked comes from the user and not from a check state set in code, so the boxes changed
    // inside the handler do not start it again.
    if (auto* c = dynamic_cast<QCheckBox*>(GetDlgItem(id)))
      QObject::connect(c, &QCheckBox::clicked, this, [this, id](bool on) {
        // File time codes are cleared along with following, before ApplyEnabling reads the boxes.
        if (id == IDC_FOLLOW && !on) SetCheck(IDC_FILE_TC, 0);
        if (m_pConfig != nullptr && id == IDC_DISP_RENDERED) m_pConfig->m_DispRendered = on ? 1 : 0;
        if (m_pVideo != nullptr && id == IDC_CAPTURE) {
          if (m_pConfig != nullptr) m_pConfig->m_EnableVideoCapture = on ? 1 : 0;
          // Open devices are closed while capture is still enabled; the device list is then
          // enumerated and filled anew for the new state.
          if (!on && m_pVideo->HasCaptureDevices()) m_pVideo->CloseAll();
          m_pVideo->SetCaptureEnabled(on);
          m_pVideo->EnumerateCaptureDevices();
          Combo(*this, IDC_DEVICE)->clear();
          for (int i = 0; i < m_pVideo->GetCaptureDeviceCount(); ++i)
            Combo(*this, IDC_DEVICE)->addItem(QString::fromStdString(m_pVideo->GetCaptureDeviceName(i)), i);
        }
        if (m_pVideo != nullptr && id == IDC_EXTERNAL && m_pVideo->HasCaptureDevices()) {
          if (on) {
            m_pVideo->StartPreview();
            SetCheck(IDC_FROM_DISK, 0);
          } else {
            m_pVideo->CloseAll();
          }
          // The box shows what the video control reports, so it goes back to off when the preview
          // did not start. The configuration takes that result, not the click.
          SetCheck(IDC_EXTERNAL, m_pVideo->IsActive() && m_pVideo->IsPreviewing());
          if (m_pConfig != nullptr) m_pConfig->m_VideoPreview = GetCheck(IDC_EXTERNAL);
        }
        // Live preview and playback from disk exclude each other: starting the preview clears the
        // disk box above, and choosing the disk closes a running preview here.
        if (m_pVideo != nullptr && id == IDC_FROM_DISK && on && m_pVideo->IsPreviewing()) {
          m_pVideo->CloseAll();
          SetCheck(IDC_EXTERNAL, 0);
        }
        ApplyEnabling();
      });
  }
  // activated is signalled for a user's choice only, so clearing and refilling the list selects no
  // device.
  QObject::connect(Combo(*this, IDC_DEVICE), &QComboBox::activated, this, [this](int i) {
    if (m_pConfig != nullptr) m_pConfig->m_VideoDevice = i;
    // The current device is not selected again. A selection that fails closes everything.
    if (m_pVideo != nullptr && i != m_pVideo->GetCaptureDevice() && !m_pVideo->SelectCaptureDevice(i, 0, true))
      m_pVideo->CloseAll();
  });
}

// Fills m_values from the document and must run before DoModal, since OnInitDialog shows those
// values.
void CVideoSettingsDlg::Prepare(const DocVideoSettings& doc, const std::string& strPath, bool bOpenMovie) {
  VideoSettingsValues& v = m_values;
  v.strFile = Utf16ToUtf8(doc.m_strMoviePath);
  v.strOffset = doc.m_strMovieOffset;
  // Two document flags share one check box; EditSettings writes its state back to both.
  v.bPlaybackFromDisk = doc.m_bPlayFromDisk || doc.m_bMovieIsTimeSource;
  v.bReaderFollowsVideo = doc.m_bReaderFollowsVideo;
  v.bUseFileTimecodes = doc.m_bAllowFileTimeCode;
  v.bOffsetEnabled = doc.m_bMovieOffsetSet;
  v.bQuickTime = doc.m_bQuickTimeEngine;
  v.bMediaFoundation = doc.m_bMediaFoundationEngine;
  v.nFrameRateIndex = doc.m_nVideoFrameRate;
  v.nFileTimecodeMode = doc.m_nVideoTimeCodeMode;
  v.bPlayDuringAutoSync = m_pConfig != nullptr && m_pConfig->m_EnaAutosyncPlayback != 0;
  // Taken before ApplyGivenPath can put strPath in its place, so that OnOK and EditSettings
  // compare with the document's own file.
  m_strPreviousPath = v.strFile;
  CVideoSettingsRules::ApplyGivenPath(v, strPath, bOpenMovie);
  if (m_pVideo != nullptr && m_pConfig != nullptr) m_pVideo->SetCaptureEnabled(m_pConfig->m_EnableVideoCapture != 0);
}

void CVideoSettingsDlg::WriteControls() {
  const VideoSettingsValues& v = m_values;
  SetDlgItemText(IDC_FILE, v.strFile);
  SetDlgItemText(IDC_OFFSET, v.strOffset);
  SetCheck(IDC_FROM_DISK, v.bPlaybackFromDisk);
  SetCheck(IDC_AUTOSYNC, v.bPlayDuringAutoSync);
  SetCheck(IDC_FOLLOW, v.bReaderFollowsVideo);
  SetCheck(IDC_FILE_TC, v.bUseFileTimecodes);
  SetCheck(IDC_OFFSET_ON, v.bOffsetEnabled);
  // The engine's radio buttons have consecutive ids, so index 1 checks 2022.
  SetCheck(IDC_ENGINE + v.EngineIndex(), 1);
  // Stored numbers outside the lists are pulled to the nearest entry: a mode of 7 shows entry 3, a
  // rate index of -1 shows entry 0.
  Combo(*this, IDC_TC_MODE)->setCurrentIndex(std::clamp(v.nFileTimecodeMode, 0, 3));
  Combo(*this, IDC_RATE)->setCurrentIndex(std::clamp(v.nFrameRateIndex, 0, 7));
  if (m_pConfig != nullptr) {
    SetCheck(IDC_DISP_RENDERED, m_pConfig->m_DispRendered != 0);
    SetCheck(IDC_CAPTURE, m_pConfig->m_EnableVideoCapture != 0);
    // A saved preview setting alone does not check the box; the preview must also be running.
    SetCheck(IDC_EXTERNAL, m_pConfig->m_VideoPreview != 0 && m_pVideo != nullptr && m_pVideo->IsPreviewing());
  }
}

void CVideoSettingsDlg::ReadControls() {
  VideoSettingsValues& v = m_values;
  v.strFile = GetDlgItemText(IDC_FILE);
  v.strOffset = GetDlgItemText(IDC_OFFSET);
  v.bPlaybackFromDisk = GetCheck(IDC_FROM_DISK) != 0;
  v.bPlayDuringAutoSync = GetCheck(IDC_AUTOSYNC) != 0;
  v.bReaderFollowsVideo = GetCheck(IDC_FOLLOW) != 0;
  v.bUseFileTimecodes = GetCheck(IDC_FILE_TC) != 0;
  v.bOffsetEnabled = GetCheck(IDC_OFFSET_ON) != 0;
  // Tests the third button, then the second; with neither checked the engine is 0.
  v.SetEngineIndex(GetCheck(IDC_ENGINE + 2) ? 2 : GetCheck(IDC_ENGINE + 1) ? 1 : 0);
  v.nFileTimecodeMode = Combo(*this, IDC_TC_MODE)->currentIndex();
  v.nFrameRateIndex = Combo(*this, IDC_RATE)->currentIndex();
}

void CVideoSettingsDlg::ApplyEnabling() {
  // The rules must judge what is on the screen now, so m_values is refreshed first. Its earlier
  // contents are overwritten.
  ReadControls();
  const VideoSettingsValues& v = m_values;
  const bool capture = GetCheck(IDC_CAPTURE) != 0;
  const bool devices = m_pVideo != nullptr && m_pVideo->HasCaptureDevices();
  for (int id : {1090, IDC_DEVICE, IDC_EXTERNAL}) EnableDlgItem(id, devices && capture);
  EnableDlgItem(IDC_CAPTURE_SETTINGS, capture && m_pVideo != nullptr && m_pVideo->HasCaptureMenu());
  const bool active = m_pVideo != nullptr && m_pVideo->IsActive();
  for (int id : {IDC_DISP_RENDERED, IDC_PAUSE, 1050}) EnableDlgItem(id, active);
  // active is false without a video control, which keeps the call behind it from using a null
  // pointer.
  if (auto* pause = dynamic_cast<CToggleButton*>(GetDlgItem(IDC_PAUSE))) pause->SetChecked(active && m_pVideo->IsPreviewPaused());
  EnableDlgItem(IDC_SCAN, CVideoSettingsRules::ScanEnabled(v));
  EnableDlgItem(IDC_FILE_TC, CVideoSettingsRules::UseFileTimecodesEnabled(v));
  for (int id : {1053, IDC_OFFSET_ON, IDC_TC_MODE, IDC_RATE, 1054, 1055})
    EnableDlgItem(id, CVideoSettingsRules::OffsetGroupEnabled(v));
  EnableDlgItem(IDC_OFFSET, CVideoSettingsRules::OffsetFieldEnabled(v));
}

void CVideoSettingsDlg::OnInitDialog() {
  if (m_pVideo != nullptr) {
    Combo(*this, IDC_DEVICE)->clear();
    for (int i = 0; i < m_pVideo->GetCaptureDeviceCount(); ++i)
      Combo(*this, IDC_DEVICE)->addItem(QString::fromStdString(m_pVideo->GetCaptureDeviceName(i)), i);
    Combo(*this, IDC_DEVICE)->setCurrentIndex(m_pVideo->GetCaptureDevice());
  }
  // The order matters: ApplyEnabling reads the controls back into m_values, and would replace the
  // prepared values with those of unfilled controls if it ran first.
  WriteControls();
  ApplyEnabling();
}

void CVideoSettingsDlg::OnCommand(int nID) {
  if (nID == IDC_SCAN) {
    // The scan works on the file name as typed, which may differ from the one loaded. An empty
    // name ends it without a message.
    ReadControls();
    if (m_values.strFile.empty()) return;
    const TimecodeScanResult r = CVideoSettingsRules::ScanTimecode(m_values.strFile, m_scanners);
    if (!r.bFound) {
      ShowMessageBox(this, r.strMessage, ReportButtons::Ok, ReportIcon::Error);
      return;
    }
    if (ShowMessageBox(this, r.strMessage, ReportButtons::YesNo, ReportIcon::Question) == IDYES) {
      CVideoSettingsRules::AcceptScan(m_values, r);
      // The frame rate goes with the time-code mode the scan found: the movie's own rate where it can be read.
      MovieRateReading reading;
      // A rate that was read but not taken leaves the index alone; the fallback below runs only
      // when there is no reader or the reading fails.
      if (m_readMovieRate && m_readMovieRate(m_values.strFile, reading)) {
        const MovieRateChoice c = CVideoSettingsRules::ChooseMovieRate(m_values.strFile, reading);
        if (c.bTaken) m_values.nFrameRateIndex = c.nFrameRateIndex;
      } else if (r.nMode == 2 && m_values.nFrameRateIndex != 5) {
        m_values.nFrameRateIndex = 2;
      }
      WriteControls();
      ApplyEnabling();
    }
  } else if (nID == IDC_BROWSE) {
    const QString f = QFileDialog::getOpenFileName(this, "Open Movie", QString::fromStdString(GetDlgItemText(IDC_FILE)));
    if (!f.isEmpty()) {
      SetDlgItemText(IDC_FILE, f.toStdString());
      // Other extensions leave the chosen engine as it is.
      if (CVideoSettingsRules::ExtensionSelectsQuickTime(f.toStdString())) SetCheck(IDC_ENGINE + 1, 1);
    }
  } else if (nID == IDC_HELP) {
    ShowMessageBox(this,
                   "Quillora plays the video file with the option chosen here; every option decodes the file "
                   "frame by frame, so the frames shown are the frames the exports write.",
                   ReportButtons::Ok, ReportIcon::Information);
  } else if (nID == IDC_CAPTURE_SETTINGS) {
    // The capture menu, 5 pixels right of the button's top-left corner.
    if (QWidget* b = GetDlgItem(IDC_CAPTURE_SETTINGS))
      ShowCaptureMenu(m_pVideo, this, b->mapToGlobal(QPoint(5, 0)));
  }
}

void CVideoSettingsDlg::OnOK() {
  ReadControls();
  // A failed check shows its message and returns without ending the dialog, so the user's entries
  // stay.
  const std::string err = CVideoSettingsRules::CheckOk(m_values, m_fileExists);
  if (!err.empty()) {
    ShowMessageBox(this, err, ReportButtons::Ok, ReportIcon::Error);
    return;
  }
  // An open file is closed only when playback from disk is on and the path differs from the
  // document's, so confirming other changes leaves the movie open.
  if (m_values.bPlaybackFromDisk && m_values.strFile != m_strPreviousPath && m_pVideo != nullptr &&
      m_pVideo->IsFileOpen())
    m_pVideo->CloseAll();
  EndDialog(IDOK);
}

bool CVideoSettingsDlg::EditSettings(DocVideoSettings& doc, CShotChangeList* pShotChanges, const std::string& strPath,
                                     bool bOpenMovie) {
  Prepare(doc, strPath, bOpenMovie);
  if (DoModal() != IDOK) return false;
  const VideoSettingsValues& v = m_values;
  // Shot changes belong to one movie; the rules decide from the old and new path whether the list
  // is emptied.
  if (pShotChanges != nullptr && CVideoSettingsRules::NewFileClearsShotChanges(m_strPreviousPath, v.strFile))
    pShotChanges->Clear();
  doc.m_strMoviePath = Utf8ToUtf16(v.strFile);
  doc.m_strMovieOffset = v.strOffset;
  doc.m_bPlayFromDisk = v.bPlaybackFromDisk;
  doc.m_bMovieIsTimeSource = v.bPlaybackFromDisk;
  doc.m_bMovieOffsetSet = v.bOffsetEnabled;
  doc.m_bQuickTimeEngine = v.bQuickTime;
  doc.m_bMediaFoundationEngine = v.bMediaFoundation;
  doc.m_bReaderFollowsVideo = v.bReaderFollowsVideo;
  doc.m_bAllowFileTimeCode = v.bUseFileTimecodes;
  // The list index, at most 7, fits the document's 16-bit field.
  doc.m_nVideoFrameRate = static_cast<int16_t>(v.nFrameRateIndex);
  doc.m_nVideoTimeCodeMode = static_cast<int16_t>(v.nFileTimecodeMode);
  if (m_pConfig != nullptr) {
    m_pConfig->m_EnaAutosyncPlayback = v.bPlayDuringAutoSync ? 1 : 0;
    // These boxes are not part of m_values, so they are read from the controls after the dialog
    // has closed.
    m_pConfig->m_VideoPreview = GetCheck(IDC_EXTERNAL);
    if (m_pVideo != nullptr) m_pConfig->m_VideoTypeIndex = m_pVideo->GetCaptureInput();
    m_pConfig->m_EnableVideoCapture = GetCheck(IDC_CAPTURE);
  }
  if (m_pVideo != nullptr) {
    // The video control gets the accepted capture state and rate last, after the document and
    // configuration hold them.
    m_pVideo->SetCaptureEnabled(GetCheck(IDC_CAPTURE) != 0);
    m_pVideo->SetFrameRate(CVideoCtrl::FrameRateOfIndex(v.nFrameRateIndex));
  }
  return true;
}
