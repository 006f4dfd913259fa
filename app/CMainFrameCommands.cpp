// The main frame's own commands: the colour pop-ups, blank frames, the AutoSync family's subtitle commands
// and error checking, AutoRepeat, the transcription mode, Open Movie, the local documents, the
// communication monitor and its log, and the frozen size while the document imports or exports.
#include <QCursor>
#include <QFileDialog>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CCapExportSettingsDlg.h"
#include "app/CMainFrameMessages.h"
#include "app/CQuilloApp.h"
#include "app/CShellDialogs.h"
#include "app/ShellOpen.h"
#include "app/UpdateCheck.h"
#include "ui/core/CommandIds.h"
#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "devices/capdev/ICapDevLink.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CCaptionEditCtrl.h"
#include "grid/CFormGrid.h"
#include "video/render/CPreviewRenderState.h"
#include "video/ui/CCapPreviewWnd.h"
#include "live/CBwkStream.h"
#include "live/ui/CAutoRepeatDlgWnd.h"
#include "ui/core/CCmdUI.h"
#include "ui/qt/CColorMenu.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

// The monitor's bytes, posted by the caption output thread to the frame's message queue.
class CFrameMonitorSink : public ICapDevMonitor {
public:
  explicit CFrameMonitorSink(CMessageQueue::HWND hWnd) : m_hWnd(hWnd) {}
  void Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    CUiLoop::Get().Messages().PostMessage(m_hWnd, msg, static_cast<intptr_t>(wParam), lParam);
  }

private:
  CMessageQueue::HWND m_hWnd;
};

namespace {

// The device types AutoSync of subtitles drives.
bool IsSubtitleSyncType(int nType) { return nType == 13 || nType == 14 || nType == 18 || nType == 30 || nType == 31; }

// The vertical position for blocks of 1 to 10 lines from the alignment choice: the top or the bottom of the
// screen for blocks aligned at that edge; for the mixed choices on a caption device the top line of the
// tallest block; on a subtitle device the positions from the heights of the sample blocks of 1 to N lines
// (measure(k, top, bottom) renders one, FALSE when it shows nothing).
std::vector<float> AlignmentPositions(const CAlignTextBlock::RunValues& v, bool bCaptionDevice,
                                      const std::function<bool(int, int&, int&)>& measure, int nAreaTop,
                                      int nRasterHeight, int nAreaHeight) {
  std::vector<float> p(10, -2.0f);
  const int N = std::clamp(v.nLineLimit, 1, 10);
  if (v.fVertPos == 0.0f && v.bTopAlign) return std::vector<float>(10, 0.0f);
  if (v.fVertPos == -2.0f && !v.bTopAlign) return p;
  if (bCaptionDevice) return std::vector<float>(10, static_cast<float>(15 - N) / 15.0f);
  std::vector<int> heights(static_cast<size_t>(N), 0);
  for (int k = 1; k <= N; ++k) {
    int top = 0, bottom = 0;
    if (!measure(k, top, bottom)) continue;
    heights[static_cast<size_t>(k - 1)] = bottom - top;
    if (v.fVertPos == -2.0f && nRasterHeight > 0)
      p[static_cast<size_t>(k - 1)] = static_cast<float>(bottom - top - 1 + nAreaTop) / static_cast<float>(nRasterHeight);
  }
  if (v.fVertPos == -2.0f) {
    // All blocks start at the top line of the tallest block.
    for (int k = 1; k < N; ++k) p[static_cast<size_t>(k - 1)] = p[static_cast<size_t>(N - 1)];
    return p;
  }
  // All blocks end where the tallest block ends.
  const int H = *std::max_element(heights.begin(), heights.end());
  p[static_cast<size_t>(N - 1)] = 0.0f;
  for (int k = 1; k < N; ++k)
    p[static_cast<size_t>(k - 1)] =
        nAreaHeight > 0 ? static_cast<float>(H - heights[static_cast<size_t>(k - 1)]) / static_cast<float>(nAreaHeight) : 0.0f;
  return p;
}

// The sample subtitle of k lines ("?j" each) rendered as the pop-up preview shows it: its box in the
// raster; FALSE when nothing was rendered.
bool MeasureSampleBlock(CCapFormView& view, CCaptionControl* cc, int k, int& top, int& bottom) {
  CPreviewRenderState& st = view.RenderState();
  CCapPreviewWnd* popup = view.GetPopupPreview();
  std::string rtf = "{\\rtf1\\ansi\\pard ";
  for (int j = 0; j < k; ++j) rtf += j ? "\\par ?j" : "?j";
  rtf += "}";
  CCaptionEditCtrl sample;
  sample.SetRtf(rtf);
  CaptionLayoutInfo info{};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  info.Justify = kCapJustCentre;
  info.BlockPos = kCapJustCentre;
  if (cc) {
    std::u16string text;
    std::vector<uint16_t> attribs;
    cc->LayoutCaptionCell(sample, info, text, attribs);
  }
  RenderedCaption target;
  if (!target.CreateArea(std::max(1, st.raster.Width()), std::max(1, st.raster.Height()))) return false;
  if (popup) {
    const PreviewRect m = popup->GetMarginRect();
    if (m.right > m.left && m.bottom > m.top) target.margins = {m.left, m.top, m.right, m.bottom};
  }
  std::lock_guard<std::recursive_mutex> guard(st.lock);
  // The pop-up's unscaled settings; every preview render sets its own again.
  if (st.bOutline && st.nOutlineWidth > 0) st.render.SetOutline(st.nOutlineWidth, st.colors.crOutline);
  st.render.SetPlacementRect(st.placement[0], st.placement[1], st.placement[2], st.placement[3]);
  st.render.SetOverlayOptions(false, false, false, static_cast<uint8_t>(std::clamp(st.block.Transparency, 0, 255)));
  if (st.bSlot1InUse) st.render.SelectFontSlot(1);
  int32_t wrapped = 0;
  const bool ok = st.render.RenderPreview(&target, &sample, st.bOutline, &wrapped, false, nullptr, target.margins.left);
  if (st.bSlot1InUse) st.render.SelectFontSlot(0);
  if (!ok || target.rowCount <= 0 || target.bounds.IsEmpty()) return false;
  top = target.bounds.top;
  bottom = target.bounds.bottom;
  return true;
}

}  // namespace

bool CMainFrame::IsMonitorOn() const {
  const CCaptionControl* cc = m_app.m_pCaptionControl.get();
  return cc != nullptr && cc->GetBlock().MonitorOn != 0;
}

void CMainFrame::ReleaseMonitor() {
  if (CCaptionControl* cc = m_app.m_pCaptionControl.get(); cc != nullptr && m_pMonitorSink) {
    CaptionDeviceBlock& b = cc->GetBlock();
    if (b.MonitorWnd == m_pMonitorSink.get()) {
      b.MonitorOn = 0;
      b.MonitorWnd = nullptr;
      cc->SetOutputMonitor(false);
    }
  }
  FlushMonitorLog();
  if (m_pMonitorLog) std::fclose(m_pMonitorLog);
  m_pMonitorLog = nullptr;
}

void CMainFrame::FlushMonitorLog() {
  CMainFrameMessages* m = m_pMessages.get();
  if (!m || m->m_monitorLog.empty()) return;
  if (m_pMonitorLog) {
    for (const std::string& line : m->m_monitorLog) std::fputs(line.c_str(), m_pMonitorLog);
    std::fflush(m_pMonitorLog);
  }
  m->m_monitorLog.clear();
}

void CMainFrame::UpdateSizeLock() {
  const CQuilloDoc* doc = GetActiveDocument();
  const bool bBusy = doc != nullptr && (doc->m_bImportRunning || doc->m_bExportRunning);
  if (bBusy == m_bSizeLocked) return;
  m_bSizeLocked = bBusy;
  if (bBusy) {
    // Neither resized nor maximised until the import or export ends.
    setMinimumSize(size());
    setMaximumSize(size());
  } else {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

bool CMainFrame::EditCaptionEmbedSettings() {
  CQuilloDoc* doc = GetActiveDocument();
  if (!doc) return false;
  CaptionEmbedSettings s;
  doc->GetCaptionExportSettings(s, true);
  if (!CCapExportSettingsDlg::EditSettings(s, this)) return false;
  doc->SetCaptionExportSettings(s);
  doc->SetModifiedFlag(true);
  m_app.SaveDeviceSettings();
  return true;
}

void CMainFrame::BuildFrameCommands() {
  // The colour pop-ups: the chosen colour's command goes to the view.
  for (auto [id, kind] : {std::pair{ID_TEXT_COLOR, 2}, std::pair{ID_BACKGROUND_COLOR, 0}})
    OnCommand(id, [this, kind = kind] {
      m_nColorMenuKind = kind;
      CColorMenu menu(kind, this);
      const int cmd = menu.Track(QCursor::pos());
      if (cmd != 0 && m_pView) CUiLoop::Get().Messages().PostMessage(m_pView->GetSafeHwnd(), WM_COMMAND, cmd);
    });

  // Blank frames: edited on a copy of the device block, stored back on OK.
  OnCommand(ID_SET_BLANK_FRAMES, [this] {
    CCaptionControl* cc = m_app.m_pCaptionControl.get();
    if (!cc || !GetActiveDocument()) return;
    CaptionDeviceBlock block;
    cc->GetDeviceBlock(&block);
    if (!CBlankFramesDlg::EditBlankFrames(block, this)) return;
    cc->SetDeviceBlock(&block);
    if (m_pView) m_pView->OnUpdate();
  });

  // The AutoSync family: subtitles' AutoPreviewSync, the error checking switches, their update rules.
  OnCommand(ID_SUBTITLE_AUTOPREVIEW, [this] { m_pMessages->StartStopAutoSync(true); });
  OnCommand(ID_CAPTION_AUTOSYNC_ERROR_CHECKING, [this] { m_pConfiguration->m_CapAutoSyncErrorCheck = !m_pConfiguration->m_CapAutoSyncErrorCheck; });
  OnCommand(ID_SUBTITLE_AUTOSYNC_ERROR_CHECKING, [this] { m_pConfiguration->m_SubAutoSyncErrorCheck = !m_pConfiguration->m_SubAutoSyncErrorCheck; });
  for (int id : {ID_CAPTION_AUTOSYNC, ID_SUBTITLE_AUTOSYNC, ID_CAPTION_AUTOPREVIEW, ID_SUBTITLE_AUTOPREVIEW, ID_CAPTION_AUTOSYNC_ERROR_CHECKING, ID_SUBTITLE_AUTOSYNC_ERROR_CHECKING})
    OnUpdate(id, [this, id](CCmdUI& ui) {
      const CQuilloDoc* doc = GetActiveDocument();
      if (!doc) return;
      const CCaptionControl* cc = m_app.m_pCaptionControl.get();
      const bool caption = cc && cc->IsCaptionDevice(), subtitle = cc && cc->IsSubtitleDevice();
      const bool full = doc->m_bAutoSyncRunning && !doc->m_bAutoSyncDisplayOnly;
      const bool preview = doc->m_bAutoSyncRunning && doc->m_bAutoSyncDisplayOnly;
      const bool live = m_pView != nullptr && m_pView->IsLive();
      const bool transcription = m_pConfiguration->m_TranscriptionMode2 != 0;
      const bool speech = m_pView != nullptr && m_pView->IsSpeechJobRunning();
      // An export or an import of the document keeps AutoSync from starting.
      const bool idle = !doc->m_bBusy || doc->m_bAutoSyncRunning;
      switch (id) {
        case ID_CAPTION_AUTOSYNC:
          ui.Enable(idle && caption && !preview && !live && !transcription && !speech);
          ui.SetCheck(full);
          break;
        case ID_SUBTITLE_AUTOSYNC:
          ui.Enable(idle && cc && IsSubtitleSyncType(cc->GetDeviceIndex()) && !preview && !transcription && !speech);
          ui.SetCheck(full);
          break;
        case ID_CAPTION_AUTOPREVIEW:
          ui.Enable(idle && caption && !live && !transcription && !speech && !full);
          ui.SetCheck(preview);
          break;
        case ID_SUBTITLE_AUTOPREVIEW:
          ui.Enable(idle && subtitle && !transcription && !speech && !full);
          ui.SetCheck(preview);
          break;
        case ID_CAPTION_AUTOSYNC_ERROR_CHECKING:
          ui.Enable(caption && !preview && !live);
          ui.SetCheck(m_pConfiguration->m_CapAutoSyncErrorCheck != 0);
          break;
        default:
          ui.Enable(subtitle && !doc->m_bAutoSyncRunning);
          ui.SetCheck(m_pConfiguration->m_SubAutoSyncErrorCheck != 0);
          break;
      }
      m_app.AppendAcceleratorText(ui);
    });

  // AutoRepeat of subtitles, as of captions.
  OnCommand(ID_SUBTITLE_AUTOREPEAT, [this] {
    CTimecodeReader* reader = m_pView != nullptr ? m_pView->GetTimecodeReader() : nullptr;
    if (reader != nullptr && m_app.m_pCaptionControl)
      CAutoRepeatDlgWnd::Run(*m_pConfiguration, *m_app.m_pCaptionControl, *reader, this);
  });
  OnUpdate(ID_SUBTITLE_AUTOREPEAT, [this](CCmdUI& ui) {
    const CQuilloDoc* doc = GetActiveDocument();
    ui.Enable(m_pView != nullptr && !m_pView->IsLive() && !(doc != nullptr && doc->m_bAutoSyncRunning));
  });

  // The old transcription mode: switched only while nothing plays out.
  OnCommand(ID_OLD_TRANSCRIPTION_MODE, [this] {
    const CQuilloDoc* doc = GetActiveDocument();
    if (!doc || doc->m_bAutoSyncRunning || (m_pView && m_pView->IsLive()) || m_pConfiguration->m_TranscriptionMode2)
      return;
    m_pConfiguration->m_TranscriptionMode = !m_pConfiguration->m_TranscriptionMode;
  });
  OnUpdate(ID_OLD_TRANSCRIPTION_MODE, [this](CCmdUI& ui) {
    ui.Enable(GetActiveDocument() != nullptr);
    ui.SetCheck(m_pConfiguration->m_TranscriptionMode != 0);
  });

  // Open Movie: the video settings in their movie-file mode.
  OnCommand(ID_OPEN_MOVIE, [this] {
    if (!m_pView) return;
    m_pConfiguration->m_bOpenMovieRunning = true;
    m_pView->RunVideoSettings({}, true);
    m_pConfiguration->m_bOpenMovieRunning = false;
  });

  // The local documents installed in the program folder.
  // A document that is missing, or that no program opens, is named in a message.
  const struct {
    int nID;
    const char* name;
    const char* what;
  } localDocuments[] = {
      {ID_QUICK_START_GUIDE_LOCAL, "Pelloran and Quillora Quick Start Guide.pdf", "The quick start guide"},
      {ID_COMMANDLINE_DOCUMENTATION_LOCAL, "Quillora_CommandLine_Options.pdf", "The command-line documentation"}};
  for (const auto& d : localDocuments)
    OnCommand(d.nID, [this, name = std::string(d.name), what = std::string(d.what)] {
      const std::string path = ProgramFolderDocument(m_pConfiguration->GetProgramFolder(), name);
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec)) {
        ShowMessageBox(this, what + " was not found:\n\n" + path, ReportButtons::Ok, ReportIcon::Warning);
        return;
      }
      if (const std::string why = OpenWithDesktop(path); !why.empty())
        ShowMessageBox(this, what + " could not be opened:\n\n" + path + "\n\n" + why, ReportButtons::Ok,
                       ReportIcon::Warning);
    });

  // Downloads: the update check dialog with its daily option; the support page in the browser.
  OnCommand(ID_DOWNLOADS, [this] {
    if (m_pConfiguration->m_UpdateVersionFileUrl.empty()) {
      ShowMessageBox(this,
                     "The update check is not set up: no address of the version file is set (setting "
                     "\"UpdateVersionFileUrl\").",
                     ReportButtons::Ok, ReportIcon::Information);
      return;
    }
    CAutoUpdateDlg::Run(UpdateEndpoints::FromSettings(*m_pConfiguration), m_pConfiguration->m_EnableAutoCheckForUpdates,
                        this);
  });
  OnUpdate(ID_DOWNLOADS, [](CCmdUI& ui) { ui.Enable(true); });
  OnCommand(ID_ONLINE_TECHNICAL_SUPPORT, [this] {
    const std::string& url = m_pConfiguration->m_UpdateSupportPageUrl;
    if (url.empty()) {
      ShowMessageBox(this,
                     "The technical support page is not set up: no address of it is set (setting "
                     "\"UpdateSupportPageUrl\").",
                     ReportButtons::Ok, ReportIcon::Information);
      return;
    }
    if (const std::string why = OpenWithDesktop(url); !why.empty())
      ShowMessageBox(this, "The technical support page could not be opened:\n\n" + url + "\n\n" + why,
                     ReportButtons::Ok, ReportIcon::Warning);
  });

  // The small option dialogs of the settings.
  auto dialog = [this](int nID, std::function<void()> run) {
    OnCommand(nID, std::move(run));
    OnUpdate(nID, [this](CCmdUI& ui) {
      ui.Enable(true);
      m_app.AppendAcceleratorText(ui);
    });
  };
  dialog(ID_AUTO_SAVE, [this] { CAutoSaveDlg::EditAutoSave(*m_pConfiguration, this); });
  dialog(ID_DEFAULT_FILE_FOLDERS, [this] { CDefDirectoryDlg::EditFolders(*m_pConfiguration, this); });
  dialog(ID_CONFIGURE_AUTO_SPLIT_ROWS, [this] { CAutoSplitRowsDlg::EditAutoSplit(*m_pConfiguration, this); });
  // Set Vertical Alignment: the dialog, then the positions by line count for the selected rows.
  OnCommand(ID_ALIGN_TEXT_BLOCKS, [this] {
    if (!CAlignTextBlock::EditAlignment(this) || !m_pView || !m_pView->GetGrid()) return;
    CCaptionControl* cc = m_app.m_pCaptionControl.get();
    const CPreviewRenderState& st = m_pView->RenderState();
    CCapPreviewWnd* popup = m_pView->GetPopupPreview();
    const PreviewRect area = popup ? popup->GetAreaRect() : PreviewRect{0, 0, st.raster.Width(), st.raster.Height()};
    const CAlignTextBlock::RunValues& v = CAlignTextBlock::Values();
    const std::vector<float> positions = AlignmentPositions(
        v, cc && cc->IsCaptionDevice(),
        [this, cc](int k, int& top, int& bottom) { return MeasureSampleBlock(*m_pView, cc, k, top, bottom); }, area.top,
        st.raster.Height(), area.bottom - area.top);
    m_pView->GetGrid()->Core().AlignVertically(positions, v.nLineLimit);
    m_pView->LoadCurrentRowText(true);
  });
  OnUpdate(ID_ALIGN_TEXT_BLOCKS, [this](CCmdUI& ui) {
    const CQuilloDoc* doc = GetActiveDocument();
    const CCaptionControl* cc = m_app.m_pCaptionControl.get();
    ui.Enable(doc && cc && cc->IsSubtitleDevice() && !doc->m_bAutoSyncRunning && !(m_pView && m_pView->IsLive()));
    m_app.AppendAcceleratorText(ui);
  });
  // Enable "JKL" Control: the J, K and L keys shuttle the movie or the deck.
  OnCommand(ID_VTR_ENABLE_JKL_CONTROL, [this] { m_pConfiguration->m_EnableJklControl = m_pConfiguration->m_EnableJklControl ? 0 : 1; });
  OnUpdate(ID_VTR_ENABLE_JKL_CONTROL, [this](CCmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(m_pConfiguration->m_EnableJklControl != 0);
  });
  dialog(ID_CONFIGURE_JKL_CONTROL, [this] {
    int flags[23];
    JklTableToFlags(m_pConfiguration->m_JklSpeedsTable, flags);
    if (CJklConfigDlg::EditJklSpeeds(flags, this)) m_pConfiguration->m_JklSpeedsTable = JklFlagsToTable(flags);
  });
  dialog(ID_UVAULT_CONNECTION_OPTIONS, [this] {
    const CBwkStream* s = m_app.m_pBwkStream.get();
    CUvaultConfigDlg::EditUvault(*m_pConfiguration, s && s->IsTargetActive(kStreamUvault), this);
  });
  dialog(ID_YOUTUBE_LIVE_CONNECTION_OPTIONS, [this] {
    const CBwkStream* s = m_app.m_pBwkStream.get();
    CYouTubeConfigDlg::EditYouTube(*m_pConfiguration, s && s->IsTargetActive(kStreamYouTubeLive), this);
  });

  // The communication monitor: every byte the facade sends is posted to this frame.
  OnCommand(ID_COMM_MONITOR, [this] {
    CCaptionControl* cc = m_app.m_pCaptionControl.get();
    if (!cc) return;
    CaptionDeviceBlock& b = cc->GetBlock();
    if (b.MonitorOn) {
      b.MonitorOn = 0;
      cc->SetOutputMonitor(false);
      return;
    }
    if (!m_pMonitorSink) m_pMonitorSink = std::make_shared<CFrameMonitorSink>(m_hWnd);
    b.MonitorWnd = m_pMonitorSink.get();
    b.MonitorMsg = WM_COMM_REPORT;
    CUiLoop::Get().Messages().PostMessage(m_hWnd, WM_COMM_REPORT, kCommOpenMonitor, 0);
    b.MonitorOn = 1;
    cc->SetOutputMonitor(true);
  });
  OnUpdate(ID_COMM_MONITOR, [this](CCmdUI& ui) {
    ui.Enable(m_app.m_pCaptionControl != nullptr);
    ui.SetCheck(IsMonitorOn());
  });
  // Its log: one line a byte, into a text file the operator names.
  OnCommand(ID_COMM_MONITOR_LOG_FILE, [this] {
    if (m_pMonitorLog) {
      FlushMonitorLog();
      std::fclose(m_pMonitorLog);
      m_pMonitorLog = nullptr;
      if (m_pMessages) m_pMessages->m_bMonitorLogOn = false;
      return;
    }
    std::string path;
    if (m_chooseMonitorLogFile) {
      path = m_chooseMonitorLogFile();
    } else {
      QFileDialog dlg(this, "Enter Comm Monitor Log File", {}, "Log Files (*.txt);;All Files (*.*)");
      dlg.setAcceptMode(QFileDialog::AcceptSave);
      dlg.setDefaultSuffix("txt");
      if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        path = dlg.selectedFiles().front().toStdString();
    }
    if (path.empty()) return;
    m_pMonitorLog = std::fopen(path.c_str(), "w");
    if (m_pMonitorLog && m_pMessages) {
      m_pMessages->m_monitorLog.clear();
      m_pMessages->m_bMonitorLogOn = true;
    }
  });
  OnUpdate(ID_COMM_MONITOR_LOG_FILE, [this](CCmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(IsMonitorLogOpen());
  });
}
