// The main view's time-code reader, deck and transport commands.
#include "app/CViewTimecode.h"

#include "app/CCapFormView.h"
#include "app/CQuilloApp.h"
#include "app/resources/CommandIds.h"
#include "devices/CCaptionControl.h"
#include "devices/IVideoCtrl.h"
#include "devices/TcvtrStrings.h"
#include "devices/ui/CTcvtrDialogs.h"
#include "devices/ui/CTimecodeReaderWnd.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGrid.h"
#include "grid/TimecodeDialogs.h"
#include "media/dv/DvDocEntries.h"
#include "platform/TextEncoding.h"
#include "ui/core/CCmdUI.h"
#include "ui/qt/CToggleButton.h"
#include "ui/qt/CUiLoop.h"
#include "video/CVideoCtrl.h"

CViewTimecode::CViewTimecode(CQuilloApp& app, CCapFormView& view) : m_app(app), m_view(view) {
  m_profile.LoadFile(CSettingsStore::DefaultFilePath());
  m_reader.SetHost(this);
  m_deck.SetHost(this);
  m_reader.Create(IDC_VIEW_TIMECODE_READER);
  // The deck after the reader: they may share one stored record.
  m_deck.SetReader(&m_reader);
  m_deck.LoadSettings();
  m_reader.SetDeckDevice(&m_deck.m_device);
  // Video playback reads the time code from the open movie's position.
  m_reader.SetVideo(app.m_pVideoCtrl.get());
  if (CCaptionControl* cc = app.m_pCaptionControl.get()) {
    m_reader.SetCaptionDevice(cc);
    cc->SetSharedReader(&m_reader);
  }
  CViewTransport::Links l;
  l.pVideo = app.m_pVideoCtrl.get();
  l.pDeck = &m_deck;
  l.pReader = &m_reader;
  l.pConfig = app.m_pConfiguration.get();
  l.pReporter = &app.ShellReporter();
  l.document = [this] { return m_app.GetDocument(); };
  l.redrawReader = [this] {
    m_reader.Invalidate();
    m_view.ShowReaderTimecode();
  };
  l.currentRowStart = [this](std::string& text) {
    CQuilloDoc* doc = m_app.GetDocument();
    CFormGrid* grid = m_view.GetGrid();
    CTimecode start;
    if (doc == nullptr || grid == nullptr || !doc->GetStartTime(grid->Core().GetCurrentRow(), start)) return false;
    text = start.GetText();
    return true;
  };
  l.repaintOverlay = [this] { m_view.RefreshPreview(); };
  l.positionPoll = [this](bool bOn) {
    if (bOn) CUiLoop::Get().Timers().SetTimer(&m_view, IDT_MOVIE_POSITION, 200);
    else CUiLoop::Get().Timers().KillTimer(&m_view, IDT_MOVIE_POSITION);
  };
  l.movieChanged = [this] {
    if (m_view.width() > 0 && m_view.height() > 0) m_view.RecalcLayout();
  };
  m_transport.SetLinks(l);
}

CViewTimecode::~CViewTimecode() {
  if (CCaptionControl* cc = m_app.m_pCaptionControl.get()) cc->SetSharedReader(nullptr);
  m_reader.OnDestroy();
  m_deck.Close();
  m_deck.SaveSettings();
  // The profile goes before the deck and the reader: they store nothing more.
  m_deck.SetHost(nullptr);
  m_reader.SetHost(nullptr);
  if (IsBatchMode()) return;
  // Only the two sections of the reader and the deck are written back; the rest of the file is kept.
  CSettingsStore file;
  const std::string path = CSettingsStore::DefaultFilePath();
  if (file.LoadFile(path) == CSettingsStore::LoadResult::Damaged) file.Clear();
  for (const char* section : {CTimecodeReader::kSection, CVtrControl::kSection}) {
    file.RemoveSection(section);
    for (const std::string& name : m_profile.ValueNames(section))
    {
      std::string text;
      int64_t n = 0;
      if (m_profile.GetString(section, name, text)) file.SetString(section, name, text);
      else if (m_profile.GetInt(section, name, n)) file.SetInt(section, name, n);
    }
  }
  file.SaveFile(path);
}

bool CViewTimecode::IsBatchMode() const { return m_app.IsCommandLineMode(); }
IReporter* CViewTimecode::Reporter() { return &m_app.ShellReporter(); }
const CComPortMap* CViewTimecode::PortMap() {
  return m_app.m_pCaptionControl ? &m_app.m_pCaptionControl->GetComPortMap() : nullptr;
}
CQuilloDoc* CViewTimecode::ActiveDocument() { return m_app.GetDocument(); }
CConfiguration* CViewTimecode::Configuration() { return m_app.m_pConfiguration.get(); }
CTimerSet* CViewTimecode::Timers() { return &CUiLoop::Get().Timers(); }
void CViewTimecode::PostShowRows(intptr_t wParam, intptr_t lParam) {
  CUiLoop::Get().Messages().PostMessage(m_view.GetSafeHwnd(), WM_AUTOSYNC_SHOW_ROWS, wParam, lParam);
}

int CViewTimecode::ScanDvTimeCode(const std::u16string& strPath, CTimecode& first, bool& bFound) {
  CQuilloDoc* doc = ActiveDocument();
  const int mode = doc != nullptr ? doc->GetTimeCodeMode() : 0;
  m_reader.m_scanning = true;
  m_reader.m_scannedFile.clear();
  const int rc = ::ScanDvTimeCode(Utf16ToUtf8(strPath), mode, &first, false, &bFound, &m_reader.m_scannedTimecodes,
                                  *Reporter());
  if (rc == 0 && bFound) m_reader.m_scannedFile = strPath;
  m_reader.m_scanning = false;
  return rc;
}

QWidget* CreateTimecodeReaderWindow(CCapFormView& view, std::unique_ptr<CViewTimecode>& pTimecode) {
  return new CTimecodeReaderWnd(pTimecode->m_reader, &view);
}

CTimecodeReader* CCapFormView::GetTimecodeReader() const { return m_pTimecode ? &m_pTimecode->m_reader : nullptr; }
CVtrControl* CCapFormView::GetVtrControl() const { return m_pTimecode ? &m_pTimecode->m_deck : nullptr; }
CViewTransport* CCapFormView::GetTransport() const { return m_pTimecode ? &m_pTimecode->m_transport : nullptr; }

void CCapFormView::BuildTimecodeCommands() {
  CViewTimecode& tc = *m_pTimecode;
  for (int id : CViewTransport::kTransportCommands) {
    OnCommand(id, [this, id, &tc] {
      if (IsLive() && id == ID_SEEK_VTR_TO_CURRENT_START_TIME) return;
      tc.m_transport.OnCommand(id);
      if (tc.m_transport.m_nDeckError != 0) tc.m_transport.m_nDeckError = 0;   // shown by the deck already
    });
    OnUpdate(id, [this, id, &tc](CCmdUI& ui) {
      ui.Enable(id != ID_VTR_RESET_COUNTER || tc.m_deck.m_device.type == kTcPanasonicAg5710);
      m_app.AppendAcceleratorText(ui);
    });
  }
  // Start Time Code Reader: a video-playback reader stays open while a movie is open.
  OnCommand(ID_START_TIME_CODE_READER, [&tc] {
    if (!tc.m_reader.IsOpen()) {
      tc.m_reader.OpenDevice(true, true);
    } else {
      IVideoCtrl* video = tc.m_transport.GetLinks().pVideo;
      if (tc.m_reader.GetType() == kTcVideoPlayback && video && video->IsFileOpen()) return;
      tc.m_reader.CloseDevice();
    }
  });
  OnUpdate(ID_START_TIME_CODE_READER, [this, &tc](CCmdUI& ui) {
    ui.Enable(!IsBusy());
    ui.SetCheck(tc.m_reader.IsOpen());
  });
  // Enable Video File Auto Shuttling and Enable Auto Row Select: not while live captioning.
  for (int id : {ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING, ID_ENABLE_AUTO_ROW_SELECT}) {
    OnCommand(id, [this, id] {
      if (IsLive()) return;
      CConfiguration& c = *m_pConfiguration;
      int& flag = id == ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING ? c.m_EnableVideoFileAutoShuttling : c.m_EnableAutoRowSelect;
      flag = flag ? 0 : 1;
      if (id == ID_ENABLE_AUTO_ROW_SELECT && flag) c.m_bAutoRowSelectJustEnabled = true;
      if (CToggleButton* b = GetButton(id)) b->SetChecked(flag != 0);
    });
    OnUpdate(id, [this, id](CCmdUI& ui) {
      const CConfiguration& c = *m_pConfiguration;
      ui.Enable(!IsLive());
      ui.SetCheck((id == ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING ? c.m_EnableVideoFileAutoShuttling : c.m_EnableAutoRowSelect) != 0);
    });
  }
  // Stop Time Code Reader.
  OnCommand(ID_STOP_TIME_CODE_READER, [&tc] {
    if (tc.m_reader.IsOpen()) tc.m_reader.CloseDevice();
  });
  OnUpdate(ID_STOP_TIME_CODE_READER, [this, &tc](CCmdUI& ui) { ui.Enable(tc.m_reader.IsOpen() && !IsBusy()); });
  // Pause Time Code Reader.
  OnCommand(ID_PAUSE_TIME_CODE_READER, [&tc] {
    if (tc.m_reader.IsHeld())
      tc.m_reader.Release();
    else
      tc.m_reader.Hold();
  });
  OnUpdate(ID_PAUSE_TIME_CODE_READER, [this, &tc](CCmdUI& ui) {
    ui.Enable(tc.m_reader.IsOpen() && !IsBusy());
    ui.SetCheck(tc.m_reader.IsHeld());
  });
  // The system timer's start time, typed or taken from the current row.
  OnCommand(ID_SYSTEM_TIMER_START_TIME, [this, &tc] {
    TcReaderDisplayOptions o;
    tc.m_reader.GetDisplayOptions(&o);
    std::string start = o.StartTimecode.GetText();
    if (!CSetTimerStartDlg::Run(this, start)) return;
    o.StartTimecode.SetText(start);
    tc.m_reader.SetDisplayOptions(&o);
  });
  OnCommand(ID_SET_SYSTEM_TIMER_TO_CURRENT_START_TIME, [this, &tc] {
    CQuilloDoc* doc = m_app.GetDocument();
    if (IsLive() || !doc || !m_pGrid) return;
    CFormGridCore& g = m_pGrid->Core();
    const int row = g.GetCurrentRow();
    CTimecode start;
    if (!doc->GetStartTime(row, start)) return;
    tc.m_reader.SetSystemTimerStart(start, true);
    if (tc.m_reader.IsOpen() && row < doc->GetRowCount()) g.GotoRow(row + 1);
  });
  for (int id : {ID_SYSTEM_TIMER_START_TIME, ID_SET_SYSTEM_TIMER_TO_CURRENT_START_TIME})
    OnUpdate(id, [this, &tc](CCmdUI& ui) { ui.Enable(tc.m_reader.GetType() == kTcSystemTimer && !IsBusy()); });
  // AutoAdvance after Mark Time Code.
  OnCommand(ID_AUTOADVANCE_AFTER_MARK_TIME_CODE, [&tc] { tc.m_reader.m_autoAdvanceIn = tc.m_reader.m_autoAdvanceIn ? 0 : 1; });
  OnUpdate(ID_AUTOADVANCE_AFTER_MARK_TIME_CODE, [this, &tc](CCmdUI& ui) {
    ui.Enable(!IsBusy());
    ui.SetCheck(tc.m_reader.m_autoAdvanceIn != 0);
  });
  // The reader's properties.
  OnCommand(ID_TIME_CODE_PROPERTIES, [this, &tc] {
    TcvtrDialogs::RunReaderSheet(this, tc.m_reader, &tc.m_deck, m_app.m_pCaptionControl.get(), &tc);
  });
  // The deck's properties.
  OnCommand(ID_VTR_PROPERTIES, [this, &tc] { TcvtrDialogs::RunVtrProperties(this, tc.m_deck, &tc.m_reader); });
  OnUpdate(ID_VTR_PROPERTIES, [this](CCmdUI& ui) {
    ui.Enable(true);
    m_app.AppendAcceleratorText(ui);
  });
  // The foot pedal's release-back time.
  OnCommand(ID_VPEDAL_PROPERTIES, [this] {
    int seconds = m_pConfiguration->m_VpedalReleaseBackSeconds;
    if (TcvtrDialogs::RunVpedal(this, seconds)) m_pConfiguration->m_VpedalReleaseBackSeconds = seconds;
  });
  OnUpdate(ID_VPEDAL_PROPERTIES, [this](CCmdUI& ui) {
    ui.Enable(true);
    m_app.AppendAcceleratorText(ui);
  });
}
