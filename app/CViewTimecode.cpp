// What the main view keeps for time code and transport: the reader, the deck and the transport with their links
// to the application (the commands are the view's).
#include "app/CViewTimecode.h"

#include "app/IViewHost.h"
#include "devices/CCaptionControl.h"
#include "devices/ui/CTimecodeReaderWnd.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGrid.h"
#include "media/dv/DvDocEntries.h"
#include "platform/TextEncoding.h"
#include "ui/qt/CUiLoop.h"
#include "video/CVideoCtrl.h"

CViewTimecode::CViewTimecode(IViewHost& host) : m_host(host) {
  m_profile.LoadFile(CSettingsStore::DefaultFilePath());
  m_reader.SetHost(this);
  m_deck.SetHost(this);
  m_reader.Create(IDC_VIEW_TIMECODE_READER);
  // The deck after the reader: they may share one stored record.
  m_deck.SetReader(&m_reader);
  m_deck.LoadSettings();
  m_reader.SetDeckDevice(&m_deck.m_device);
  // Video playback reads the time code from the open movie's position.
  m_reader.SetVideo(host.VideoControl());
  if (CCaptionControl* cc = host.CaptionDevice()) {
    m_reader.SetCaptionDevice(cc);
    cc->SetSharedReader(&m_reader);
  }
  CViewTransport::Links l;
  l.pVideo = host.VideoControl();
  l.pDeck = &m_deck;
  l.pReader = &m_reader;
  l.pConfig = host.Config();
  l.pReporter = &host.ShellReporter();
  l.document = [this] { return m_host.Document(); };
  l.redrawReader = [this] {
    m_reader.Invalidate();
    m_host.ShowReaderTimecode();
  };
  l.currentRowStart = [this](std::string& text) {
    CQuilloDoc* doc = m_host.Document();
    CFormGrid* grid = m_host.GetGrid();
    CTimecode start;
    if (doc == nullptr || grid == nullptr || !doc->GetStartTime(grid->Core().GetCurrentRow(), start)) return false;
    text = start.GetText();
    return true;
  };
  l.repaintOverlay = [this] { m_host.RefreshPreview(); };
  l.positionPoll = [this](bool bOn) {
    if (bOn) CUiLoop::Get().Timers().SetTimer(&m_host.TimerOwner(), IDT_MOVIE_POSITION, 200);
    else CUiLoop::Get().Timers().KillTimer(&m_host.TimerOwner(), IDT_MOVIE_POSITION);
  };
  l.movieChanged = [this] {
    if (m_host.ViewWidget()->width() > 0 && m_host.ViewWidget()->height() > 0) m_host.RecalcLayout();
  };
  m_transport.SetLinks(l);
}

CViewTimecode::~CViewTimecode() {
  if (CCaptionControl* cc = m_host.CaptionDevice()) cc->SetSharedReader(nullptr);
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

bool CViewTimecode::IsBatchMode() const { return m_host.IsCommandLineMode(); }
IReporter* CViewTimecode::Reporter() { return &m_host.ShellReporter(); }
const CComPortMap* CViewTimecode::PortMap() {
  return m_host.CaptionDevice() ? &m_host.CaptionDevice()->GetComPortMap() : nullptr;
}
CQuilloDoc* CViewTimecode::ActiveDocument() { return m_host.Document(); }
CConfiguration* CViewTimecode::Configuration() { return m_host.Config(); }
CTimerSet* CViewTimecode::Timers() { return &CUiLoop::Get().Timers(); }
void CViewTimecode::PostShowRows(intptr_t wParam, intptr_t lParam) {
  CUiLoop::Get().Messages().PostMessage(m_host.GetSafeHwnd(), WM_AUTOSYNC_SHOW_ROWS, wParam, lParam);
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

QWidget* CreateTimecodeReaderWindow(QWidget* pParent, std::unique_ptr<CViewTimecode>& pTimecode) {
  return new CTimecodeReaderWnd(pTimecode->m_reader, pParent);
}
