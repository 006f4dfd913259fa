// The main view: its form, layout, commands with their update rules, key dispatch and timers.
#include "app/CCapFormView.h"
#include "app/CViewEditingCommands.h"
#include "app/CViewImageCommands.h"
#include "app/CViewInCellEditing.h"
#include "app/CViewLiveCommands.h"
#include "app/CViewPreview.h"
#include "app/CViewSpeech.h"
#include "app/CViewToolCommands.h"
#include "app/CViewTranscriptTyping.h"
#include "app/CViewTriggerCommands.h"
#include "live/ui/CVudeDirtionWnd.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QCursor>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <optional>

#include "app/CCheckRowsDlg.h"
#include "app/CKeystrokeMap.h"
#include "app/IViewFrame.h"
#include "ui/core/CommandIds.h"
#include "app/resources/ControlIds.h"
#include "ui/core/CCommandRouter.h"
#include "app/CQuilloApp.h"
#include "app/CReformatDlgs.h"
#include "app/CShellDialogs.h"
#include "app/DeviceCommands.h"
#include "devices/CTimecodeReader.h"
#include "devices/CVtrControl.h"
#include "devices/IVideoCtrl.h"
#include "devices/TcvtrStrings.h"
#include "document/CTimecode.h"
#include "grid/EditingDialogs.h"
#include "app/CViewDocumentHost.h"
#include "app/CViewTimecode.h"
#include "app/PanelImages.h"
#include "app/ViewCheckCommands.h"
#include "app/ViewCommands.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "devices/CGridCaptionSender.h"
#include "devices/CPlayoutDisplay.h"
#include "devices/CRetrieveCapture.h"
#include "devices/CViewDeviceCommands.h"
#include "devices/IDeviceViewHost.h"
#include "devices/ui/CRetrieveCapDlg.h"
#include "devices/ui/CTcvtrDialogs.h"
#include "live/CBwkStreamRetrieve.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"
#include "document/MakeDefaultDocumentName.h"
#include "grid/CFormGrid.h"
#include "grid/CSpellCheckDlg.h"
#include "grid/GridDialogs.h"
#include "grid/TimecodeDialogs.h"
#include "grid/GridMessages.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CaptionColorTable.h"
#include "ui/core/Resources.h"
#include "ui/qt/CToggleButton.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "app/CViewTransport.h"
#include "video/CVideoCtrl.h"
#include "video/ui/CAudioWaveformWin.h"
#include "video/ui/CCapPreviewWnd.h"
#include "video/ui/CFullSizeImageWin.h"
#include "video/ui/CQtAudioSink.h"
#include "video/ui/CVideoWindow.h"

namespace {

// A COLORREF keeps red in its lowest byte; this grey has equal parts, so the byte order does not
// show.
constexpr COLORREF kViewBackground = 0x686868;


// The commands whose key lights the panel button of the same id.
constexpr int kPanelCommands[] = {ID_INSERT_ROWS, ID_DELETE_ROWS, ID_MERGE_ROWS, ID_SPLIT_ROW, ID_SELECT_ROW, ID_VTR_PLAY, ID_VTR_PAUSE, ID_VTR_STOP, ID_VTR_REWIND, ID_VTR_FAST_FORWARD, ID_VTR_EJECT,
                                  ID_VTR_SEEK_TIME_CODE, ID_VTR_SHUTTLE_REVERSE, ID_VTR_SHUTTLE_FORWARD, ID_VTR_FRAME_ADVANCE_REVERSE, ID_VTR_FRAME_ADVANCE_FORWARD, ID_VTR_SET_FRAME_ADVANCE_STEP_SIZE, ID_VTR_STEP_1_FRAME_REVERSE, ID_VTR_STEP_1_FRAME_FORWARD, IDC_MAIN_FORM_VTR_TEXT_1, ID_VTR_STEP_5_FRAMES_REVERSE, ID_VTR_STEP_5_FRAMES_FORWARD,
                                  IDC_MAIN_FORM_VTR_TEXT_2, ID_VTR_DECREASE_SHUTTLE_SPEED, ID_VTR_INCREASE_SHUTTLE_SPEED, IDC_MAIN_FORM_VTR_TEXT_3, ID_LIVE_CAPTION_SEND_TO_TOP, ID_LIVE_CAPTION_SEND_TO_BOTTOM, ID_VERTICAL_POSITION_MOVE_UP_1_LINE, ID_VERTICAL_POSITION_MOVE_DOWN_1_LINE, ID_HORIZONTAL_POSITION_MOVE_LEFT_1_CHARACTER, ID_HORIZONTAL_POSITION_MOVE_RIGHT_1_CHARACTER, ID_CAPTION_INITIALIZE_DEVICE,
                                  ID_CLEAR_CAPTION, ID_INSERT_SINGLE_MUSIC_SYMBOL, ID_INSERT_SURROUNDING_MUSIC_SYMBOLS, ID_LIVE_CAPTION_ON_OFF, ID_LIVE_CAPTION_ROLL_UP_1_BLANK_LINE, ID_LIVE_CAPTION_LEFT_INDENT_SET, ID_START_TIME_CODE_READER, ID_MARK_TIME_CODE_ON_SEND_LINES, ID_TIME_CODE_PROPERTIES, ID_SEND_CAPTION_LINES, ID_SEND_CAPTION_ERASE};

// The tool tips of the panel buttons, with the key bound to the command where bKeyText is set. A tip that is
// the command's name in the Customize Keystrokes dialog takes it from the command list (NAMED_TIP).
struct TipRow {
  // The id serves both as the command and as the panel button that shows the tip.
  int nID;
  const char* pszTip;
  // When set, UpdateToolTips appends the bound key in brackets; a command without a binding shows
  // the plain tip.
  bool bKeyText;
};
// The symbol is used twice, as the id and as the name inside CommandName, so a command without an
// entry there does not compile.
#define NAMED_TIP(symbol, bKeyText) {symbol, CommandName::symbol, bKeyText}
const TipRow kTips[] = {
    {ID_FULL_SIZE_PREVIEW_WINDOW, "Pop-Up Preview Window", true}, NAMED_TIP(ID_SELECT_ROW, true), {ID_SET_SUBTITLE_IMAGE_FONT, "Image Font", true},
    {ID_IMAGE_COLORS, "Image Colors", true}, {ID_VIDEO_CONTROL, "Video Control", true}, {ID_MARGINS_PADDING, "Margins/Padding", true},
    NAMED_TIP(ID_INSERT_ROWS, true), NAMED_TIP(ID_DELETE_ROWS, true), NAMED_TIP(ID_MERGE_ROWS, true),
    NAMED_TIP(ID_SPLIT_ROW, true), NAMED_TIP(ID_START_TIME_CODE_READER, true),
    {ID_MARK_TIME_CODE_ON_SEND_LINES, "Mark Time Code on Send Line(s)", true}, NAMED_TIP(ID_TIME_CODE_PROPERTIES, true),
    {ID_SEND_CAPTION_LINES, "Send Caption/Subtitle", true}, {ID_SEND_CAPTION_ERASE, "Send Caption/Subtitle Erase", true},
    NAMED_TIP(ID_VTR_PLAY, true), NAMED_TIP(ID_VTR_PAUSE, true), NAMED_TIP(ID_VTR_STOP, true), NAMED_TIP(ID_VTR_REWIND, true),
    NAMED_TIP(ID_VTR_FAST_FORWARD, true), NAMED_TIP(ID_VTR_SHUTTLE_FORWARD, true), {ID_VTR_SHUTTLE_REVERSE, "VTR Shuttle Rewind", true},
    NAMED_TIP(ID_VTR_SEEK_TIME_CODE, true), {ID_VTR_FRAME_ADVANCE_REVERSE, "VTR Reverse Frame Advance", true},
    {ID_VTR_FRAME_ADVANCE_FORWARD, "VTR Forward Frame Advance", true}, NAMED_TIP(ID_VTR_DECREASE_SHUTTLE_SPEED, true),
    NAMED_TIP(ID_VTR_INCREASE_SHUTTLE_SPEED, true), NAMED_TIP(ID_VTR_EJECT, true),
    {ID_VTR_SET_FRAME_ADVANCE_STEP_SIZE, "VTR Frame Advance Step Size", true}, {ID_VTR_STEP_1_FRAME_FORWARD, "VTR Forward Frame Advance 1 Frame", true},
    {ID_VTR_STEP_1_FRAME_REVERSE, "VTR Reverse Frame Advance 1 Frame", true}, {ID_VTR_STEP_5_FRAMES_FORWARD, "VTR Forward Frame Advance 5 Frames", true},
    {ID_VTR_STEP_5_FRAMES_REVERSE, "VTR Reverse Frame Advance 5 Frames", true}, NAMED_TIP(ID_SEEK_PREVIOUS_SHOT_CHANGE, true),
    NAMED_TIP(ID_SEEK_NEXT_SHOT_CHANGE, true), {ID_LIVE_CAPTION_SEND_TO_TOP, "Top", true}, {ID_LIVE_CAPTION_SEND_TO_BOTTOM, "Bottom", true},
    {ID_VERTICAL_POSITION_MOVE_UP_1_LINE, "Move Up 1 Line", true}, {ID_VERTICAL_POSITION_MOVE_DOWN_1_LINE, "Move Down 1 Line", true}, {ID_HORIZONTAL_POSITION_MOVE_LEFT_1_CHARACTER, "Move Left 1 Character", true},
    {ID_HORIZONTAL_POSITION_MOVE_RIGHT_1_CHARACTER, "Move Right 1 Character", true}, NAMED_TIP(ID_CAPTION_INITIALIZE_DEVICE, true),
    {ID_CLEAR_CAPTION, "Clear Caption/Subtitle", true}, {ID_INSERT_SINGLE_MUSIC_SYMBOL, "Insert Music Symbol", true},
    {ID_INSERT_SURROUNDING_MUSIC_SYMBOLS, "Insert Music Symbols", true}, {ID_LIVE_CAPTION_ON_OFF, "Live Caption", true}, {ID_LIVE_CAPTION_LEFT_INDENT_SET, "Left Indent", true},
    {ID_LIVE_CAPTION_ROLL_UP_1_BLANK_LINE, "Roll Up 1 Blank Line", true}, {ID_PLAY_PAUSE, "Play/Pause", true}, {ID_REWIND, "Rewind", true},
    {ID_FAST_FORWARD, "Fast Forward", true}, {ID_LEFT, "Left", true}, {ID_CENTER, "Center", true}, {ID_RIGHT, "Right", true},
    {ID_BOLD_FLASH_BUTTON, "Bold/Flash", true}, NAMED_TIP(ID_ITALIC, true), NAMED_TIP(ID_UNDERLINE, true),
    {ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING, "Auto Shuttle (Video Follows Captions)", true}, {ID_ENABLE_AUTO_ROW_SELECT, "Auto Row (Captions Follow Video)", true},
    NAMED_TIP(ID_PULL_FIRST_WORD, true), NAMED_TIP(ID_PUSH_LAST_WORD, true), NAMED_TIP(ID_COMPRESS_TEXT_BLOCK, true),
    NAMED_TIP(ID_EXPAND_TEXT_BLOCK, true), {ID_ALTERNATE_BREAK, "Alternate Break Formatting", true}, NAMED_TIP(ID_TEXT_COLOR, true),
    {ID_PREVIEW_PLAY_BUTTON, "Preview Play", true}, {ID_TIME_STAMP_BUTTON, "Time Stamp", true}, NAMED_TIP(ID_TRANSCRIPTION_EDIT_MODE, true),
    {ID_FRAME_STEP_REVERSE, "Frame Step Reverse", false}, {ID_FRAME_STEP_FORWARD, "Frame Step Forward", false},
    {2017, "Display in Captions or Subtitle Mode", false}, {2019, "Mode Indicator", false},
    NAMED_TIP(ID_SELECT_PROGRAM_A, false), NAMED_TIP(ID_SELECT_PROGRAM_B, false), NAMED_TIP(ID_SELECT_PROGRAM_C, false),
    NAMED_TIP(ID_SELECT_PROGRAM_D, false), NAMED_TIP(ID_SELECT_PROGRAM_E, false), NAMED_TIP(ID_SELECT_PROGRAM_F, false),
};

// Takes the colour apart channel by channel, because QColor expects red first while a COLORREF
// number has red in the low byte; passing the number directly would swap red and blue.
QColor Rgb(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A dark area with a grey frame: the caption preview and the area the caption grid takes.
class CAreaWidget : public QWidget {
public:
  // The text pointer is kept, not copied, so it must outlive the widget; null draws no text.
  CAreaWidget(QWidget* p, COLORREF inner, const char* pszText) : QWidget(p), m_inner(inner), m_pszText(pszText) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Rgb(m_inner));
    p.setPen(Rgb(0x808080));
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle it is given.
    // For a widget 100 wide the rectangle is made 99 wide, so the last line falls on pixel 99,
    // inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_pszText) {
      p.setPen(QColor(0x9A, 0x9A, 0x9A));
      p.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(m_pszText));
    }
  }

private:
  COLORREF m_inner;
  const char* m_pszText;
};

}  // namespace

CCapFormView::CCapFormView(CQuilloApp& app, IViewFrame& frame, QWidget* pParent)
    : QWidget(pParent), m_app(app), m_frame(frame), m_pConfiguration(app.m_pConfiguration.get()) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Rgb(kViewBackground));
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  setMinimumSize(640, 480);
  // The hosts of the grid and of the caption device send their messages to the view through this
  // handle, so it is taken before the modules and their commands are made. The destructor gives it
  // back.
  m_hWnd = CUiLoop::Get().Messages().Register(this);
  SetWindowHandle(this, m_hWnd);
  m_pTimecode = std::make_unique<CViewTimecode>(*this);
  m_pPreviewModule = std::make_unique<CViewPreview>(*this, frame);
  m_pSpeechModule = std::make_unique<CViewSpeech>(*this);
  m_pTypingModule = std::make_unique<CViewTranscriptTyping>(*this, frame);
  m_pInCellModule = std::make_unique<CViewInCellEditing>(*this);
  // The controls come first: BuildGridCommands needs the grid made here, and the reader's window
  // made here needs m_pTimecode from above. The commands of the modules follow once the view's own
  // are registered.
  CreateControls();
  BuildCommands();
  BuildGridCommands();
  BuildDeviceCommands();
  BuildTimecodeCommands();
  BuildLiveCommands();
  BuildTranscriptionCommands();
  m_pTypingModule->BuildCommands();
  m_pInCellModule->BuildCommands();
  m_pSpeechModule->BuildCommands();
}

CCapFormView::~CCapFormView() {
  // This must run while the typing module is alive, because the waveform window is released
  // through it.
  DetachVideoWindow();
  // The reader's window goes before the reader it shows.
  delete GetControl(IDC_MAIN_FORM_TIME_CODE_READER_AREA);
  m_controls.erase(32771);
  m_pTimecode.reset();
  // A timer left running would call OnTimer on a destroyed view.
  CUiLoop::Get().Timers().KillAll(this);
  CUiLoop::Get().Messages().Unregister(m_hWnd);
  // The document outlives the view, so its list of observers must not keep this pointer.
  if (CQuilloDoc* doc = m_app.GetDocument()) doc->RemoveObserver(this);
}

// Makes one child widget for each row of dialog template 101. Qt's parent relation owns the
// widgets; m_controls and m_buttons only hold pointers for lookup by id. The positions set here
// are the template's, and RecalcLayout replaces them with positions for the real window size.
void CCapFormView::CreateControls() {
  for (const DialogControlRes* c : GetDialogControls(101)) {
    QWidget* w = nullptr;
    const QString text = QString::fromUtf8(c->pszText ? c->pszText : "");
    switch (c->kind) {
      case ControlKind::ToggleButton: {
        auto* b = new CToggleButton(this, c->nId);
        if (c->pszText) b->SetText(c->pszText);
        // Toggle buttons are also kept in a map of their own, so GetButton needs no cast and loops
        // over the panel buttons meet nothing else.
        m_buttons[c->nId] = b;
        w = b;
        break;
      }
      case ControlKind::Placeholder:
        if (c->nId == IDC_MAIN_FORM_PREVIEW_AREA)
          w = new CAreaWidget(this, 0x141414, nullptr);
        else if (c->nId == 202)
          w = m_pGrid = new CFormGrid(this);
        else if (c->nId == IDC_MAIN_FORM_TIME_CODE_READER_AREA)
          w = CreateTimecodeReaderWindow(this, m_pTimecode);
        else
          w = new QWidget(this);
        break;
      case ControlKind::GroupBox: {
        auto* g = new QGroupBox(text, this);
        g->setStyleSheet("QGroupBox { color: white; border: 1px solid #8A8A8A; margin-top: 8px; }"
                         "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }");
        w = g;
        break;
      }
      case ControlKind::Slider: w = new QSlider(Qt::Horizontal, this); break;
      case ControlKind::RadioButton: w = new QRadioButton(text, this); break;
      default: {
        auto* l = new QLabel(text, this);
        l->setStyleSheet("color: white;");
        w = l;
        break;
      }
    }
    w->setGeometry(c->x, c->y, c->cx, c->cy);
    if (c->nStyle & kCtlHidden) w->hide();
    // The id is the key: a second row with the same id would take over the entry, while both
    // widgets stay on the form.
    m_controls[c->nId] = w;
  }
  // Done after the loop because the slider is looked up in m_controls.
  WireMovieSlider();
  // Group boxes lie under their buttons.
  for (int id : {1026, 1025, 1027, 1028, 1024, 1031})
    if (QWidget* g = GetControl(id)) g->lower();
  // The looks of the special buttons.
  if (CToggleButton* b = GetButton(IDC_MAIN_FORM_CAPTIONS_BUTTON)) b->m_bSwitchLook = true;
  if (CToggleButton* b = GetButton(IDC_MAIN_FORM_SPEECH_TO_TEXT_BUTTON)) b->m_bAccountLook = true;
  if (CToggleButton* b = GetButton(IDC_MAIN_FORM_SUBTITLES_BUTTON)) {
    b->SetText("Edit Mode");
    b->setEnabled(true);
  }
  if (QLabel* l = qobject_cast<QLabel*>(GetControl(IDC_MAIN_FORM_SPEECH_STATUS_TEXT))) l->setText("Not Connected");
}

CToggleButton* CCapFormView::GetButton(int nID) const {
  auto it = m_buttons.find(nID);
  return it == m_buttons.end() ? nullptr : it->second;
}

QWidget* CCapFormView::GetControl(int nID) const {
  auto it = m_controls.find(nID);
  return it == m_controls.end() ? nullptr : it->second;
}

// Without a document the view counts as not busy, so commands that need one must test for it
// themselves.
bool CCapFormView::IsBusy() const {
  const CQuilloDoc* doc = m_app.GetDocument();
  return doc && doc->m_bBusy;
}

// This is m_TranscriptionMode2, not m_TranscriptionMode; the latter drives the older typing in
// OnCharTyped and the Enter key in DispatchKeystroke.
bool CCapFormView::IsTranscriptionMode() const { return m_pConfiguration && m_pConfiguration->m_TranscriptionMode2; }

// The rows of the commands whose shared rule the view keeps: those it runs itself, and those another target
// carries out (the device and live modules, the frame, the application). The modules keep theirs on their
// own rows.
ViewCommandTable CCapFormView::RuleRows() {
  using R = ViewRule;
  return {
      // The view runs these itself (the grid's rows, the spelling, the timing error settings).
      {ID_INSERT_ROWS, R::kNotBusyNotLive},
      {ID_DELETE_ROWS, R::kNotBusyNotLive},
      {ID_SPELLING, R::kNotBusyNotLive},
      {ID_CAPTION_TIMING_ERROR_SETTINGS, R::kCaptionDevice},
      {ID_SUBTITLE_TIMING_ERROR_SETTINGS, R::kSubtitleDevice},
      {ID_AUTO_TIME_STAMP_OPTIONS, R::kNotBusy},
      {ID_CAPTION_FINAL_CHECKING, R::kCaptionDevice},
      {ID_SUBTITLE_FINAL_CHECKING, R::kSubtitleDevice},
      // The time-code reader's properties (the view's time-code commands).
      {ID_TIME_CODE_PROPERTIES, R::kNotBusyNotLive},
      // The caption device's commands (the device module runs them).
      {ID_CLEAR_CAPTION, R::kCaptionDevice},
      {ID_CAPTION_INITIALIZE_DEVICE, R::kCaptionDevice},
      {ID_CLOSE_DEVICE, R::kCaptionDevice},
      {ID_GO_TO_PASS_THROUGH_MODE, R::kCaptionDevice},
      {ID_SEND_SUBTITLE_LINES, R::kSubtitleDevice},
      {ID_SEND_SUBTITLE_ERASE, R::kSubtitleDevice},
      {ID_CLEAR_SUBTITLE, R::kSubtitleDevice},
      {ID_SUBTITLE_INITIALIZE_DEVICE, R::kSubtitleDevice},
      // The live options (the live module runs them).
      {ID_SEND_OPTIONS, R::kNotBusy},
      {ID_DEBUGGING_OPTIONS, R::kNotBusy},
      {ID_LIVE_CAPTION_CAPTION_LENGTH, R::kCaptionDevice},
      // The frame's and the application's commands.
      {ID_CAPTION_DEVICE, R::kNotBusyNotLive},
      {ID_SUBTITLE_DEVICE, R::kNotBusyNotLive},
      {ID_CAPTION_PROPERTIES, R::kCaptionDevice},
      {ID_SUBTITLE_PROPERTIES, R::kSubtitleDevice},
      {ID_CUSTOMIZE_KEYSTROKES, R::kNotBusy},
      {ID_CONFIGURE_WORD_SUBSTITUTION, R::kNotBusy},
      {ID_TEXT_COLOR, R::kNotBusyOrOtherMode},
      {ID_BACKGROUND_COLOR, R::kNotBusyOrOtherMode},
      {ID_SET_BLANK_FRAMES, R::kNotBusyNotLive},
      // No target runs it: its item stays off.
      {ID_ROW_TOOL_33145, R::kNotBusyNotLive},
  };
}

// ---- What the modules reach through the view -----------------------------------------------------------------

CQuilloDoc* CCapFormView::Document() const { return m_app.GetDocument(); }
// These accessors hand out the application's objects without passing ownership. The pointer can be
// null, and callers have to test it, as BuildDeviceCommands does.
CCaptionControl* CCapFormView::CaptionDevice() const { return m_app.m_pCaptionControl.get(); }
CKeystrokeMap* CCapFormView::KeyMap() const { return m_app.m_pKeystrokeMap.get(); }
CWordSubstitutionList* CCapFormView::WordList() const { return m_app.m_pWordSubstitutionList.get(); }
CVideoCtrl* CCapFormView::VideoControl() const { return m_app.m_pVideoCtrl.get(); }
void CCapFormView::AppendAcceleratorText(CCmdUI& ui) const { m_app.AppendAcceleratorText(ui); }
IReporter& CCapFormView::ShellReporter() { return m_app.ShellReporter(); }
IReporter& CCapFormView::AppReporter() { return m_app.Reporter(); }
void CCapFormView::WriteLog(const std::string& strText) { m_app.WriteLog(strText); }
bool CCapFormView::IsCommandLineMode() const { return m_app.IsCommandLineMode(); }

void CCapFormView::SetTranscriptionEditMode(bool bApplyOnly) { m_pTypingModule->SetTranscriptionEditMode(bApplyOnly); }
bool CCapFormView::RunVideoSettings(const std::string& strPath, bool bOpenMovie) {
  return m_pTypingModule->RunVideoSettings(strPath, bOpenMovie);
}
CAudioWaveformWin* CCapFormView::GetWaveformWindow() const { return m_pTypingModule->GetWaveformWindow(); }
void CCapFormView::RebuildRenderState() { m_pPreviewModule->RebuildRenderState(); }
void CCapFormView::UpdateCurrentRowDisplay(const CCaptionEditCtrl* pSource) {
  m_pPreviewModule->UpdateCurrentRowDisplay(pSource);
}
void CCapFormView::LoadCurrentRowText(bool bRefresh, const CCaptionEditCtrl* pSource) {
  m_pPreviewModule->LoadCurrentRowText(bRefresh, pSource);
}
bool CCapFormView::RefreshPreview(bool bPopupOnly, bool* pResult, bool bRedrawNow, bool bForce) {
  return m_pPreviewModule->RefreshPreview(bPopupOnly, pResult, bRedrawNow, bForce);
}
void CCapFormView::UpdateWaveformCaptions(bool bForce) { m_pPreviewModule->UpdateWaveformCaptions(bForce); }
CCapPreviewWnd* CCapFormView::GetPopupPreview() const { return m_pPreviewModule->GetPopupPreview(); }
CPreviewRenderState& CCapFormView::RenderState() { return m_pPreviewModule->RenderState(); }
bool CCapFormView::IsSpeechJobRunning() const { return m_pSpeechModule->IsSpeechJobRunning(); }
bool CCapFormView::SpeechRuleAllows(int nID) const { return m_pSpeechModule->SpeechRuleAllows(nID); }
// Asks the targets of the frame's router in turn and stops at the first one with a handler.
// Without a router the answer is false, so a command nobody can carry out is not taken as
// available.
bool CCapFormView::IsCommandHandled(int nID) const {
  const CCommandRouter* r = m_frame.GetRouter();
  if (!r) return false;
  for (CCmdTarget* t : r->GetTargets())
    if (t && t->HasCommandHandler(nID)) return true;
  return false;
}

void CCapFormView::BuildCommands() {
  // The shared update rules: a command is enabled by its rule and only when some target carries it out.
  RegisterViewCommands(*this, RuleRows());
  // Programs A to F.
  OnUpdateRange(ID_SELECT_PROGRAM_A, ID_SELECT_PROGRAM_F, [this](CCmdUI& ui) {
    const CQuilloDoc* doc = m_app.GetDocument();
    ui.Enable(!IsBusy());
    // The program number is the distance from the first id, so the six ids must stay consecutive
    // and in the order A to F. With program C current, number 2, the third item is checked.
    ui.SetCheck(doc && doc->GetCurrentProgram() == ui.GetID() - ID_SELECT_PROGRAM_A);
  });
  using R = ViewRule;
  // The spreadsheet layouts (no key text on their items).
  ViewCommandTable rows = {
      {ID_FULL_SCREEN_SPREADSHEET, R::kOwn,
       [this] {
         m_pConfiguration->m_FullScrnGrid = !m_pConfiguration->m_FullScrnGrid;
         // The two layouts exclude each other: switching one on clears the other, while switching
         // it off leaves both off and returns to the normal form.
         if (m_pConfiguration->m_FullScrnGrid) m_pConfiguration->m_SemiFullScrnGrid = 0;
         RecalcLayout();
       },
       [this](CCmdUI& ui) { ui.SetCheck(m_pConfiguration->m_FullScrnGrid != 0); }, false},
      {ID_SEMI_FULL_SCREEN_SPREADSHEET, R::kOwn,
       [this] {
         m_pConfiguration->m_SemiFullScrnGrid = !m_pConfiguration->m_SemiFullScrnGrid;
         if (m_pConfiguration->m_SemiFullScrnGrid) m_pConfiguration->m_FullScrnGrid = 0;
         RecalcLayout();
       },
       [this](CCmdUI& ui) { ui.SetCheck(m_pConfiguration->m_SemiFullScrnGrid != 0); }, false},
  };
  // Video modes and time-code modes of the document.
  const int videoModes[][2] = {{ID_NTSC, 0}, {ID_VIDEO_MODE_PAL, 1}, {ID_HD720, 3}, {ID_HD1080, 4}, {ID_UHD_1, 5}};
  // The second number of a pair is the mode the document stores, not the position in the table;
  // mode 2 has no command here.
  for (const auto& [id, mode] : videoModes) {
    // The lambdas outlive the loop, so each captures its own copy of the mode by value. The plain
    // int also avoids capturing a structured binding, which C++ allows only from C++20 on.
    const int m = mode;
    rows.push_back({id, R::kOwn,
                    [this, m] {
                      CQuilloDoc* doc = m_app.GetDocument();
                      if (!doc || IsBusy()) return;
                      doc->SetVideoMode(m);
                      // The configuration takes the mode the document holds after the call, not
                      // the one asked for, so both agree. It must be set before RecalcLayout,
                      // which reads the mode from the configuration.
                      m_pConfiguration->m_VideoMode = doc->GetVideoMode();
                      RecalcLayout();
                    },
                    [this, m](CCmdUI& ui) {
                      ui.Enable(!IsBusy());
                      ui.SetCheck(m_pConfiguration->m_VideoMode == m);
                    },
                    false});
  }
  const int tcModes[][2] = {{ID_NON_DROP_FRAME, 0}, {ID_DROP_FRAME, 1}, {ID_TIME_CODE_MODE_PAL, 2}, {ID_FILM, 3}};
  for (const auto& [id, mode] : tcModes) {
    const int m = mode;
    rows.push_back({id, R::kOwn,
                    [this, m] {
                      if (CQuilloDoc* doc = m_app.GetDocument(); doc && !IsBusy()) doc->SetTimeCodeMode(m, true, true);
                    },
                    [this, m](CCmdUI& ui) {
                      const CQuilloDoc* doc = m_app.GetDocument();
                      // Unlike the video modes above, the time-code mode is kept only in the
                      // document, so these items need one to be enabled or checked.
                      ui.Enable(doc && !IsBusy());
                      ui.SetCheck(doc && doc->GetTimeCodeMode() == m);
                    },
                    false});
  }
  RegisterViewCommands(*this, rows);
  // A pressed program button selects its program.
  OnMessage(WM_TOGGLE_BUTTON_UP, [this](intptr_t id, intptr_t) -> intptr_t {
    // The button's id is used as the command id, so a click takes the same route through the frame
    // as a menu item or key.
    m_frame.ExecuteCommand(static_cast<int>(id));
    return 0;
  });
  OnMessage(WM_USER + 43, [this](intptr_t, intptr_t) -> intptr_t {  // lay the view out again
    RecalcLayout();
    return 0;
  });
}

// Runs its body once. Images are cached in m_images by image number, and the buttons receive plain
// pointers into that cache, so an entry must not be dropped while a button can still draw it.
void CCapFormView::LoadPanelImages() {
  if (m_bImagesLoaded) return;
  m_bImagesLoaded = true;
  for (auto& [id, b] : m_buttons) {
    const int image = PanelImageOfButton(id, m_pConfiguration->m_JustifyPos0, m_pConfiguration->m_JustifyPos1,
                                         m_pConfiguration->m_JustifyPos2);
    if (!image) continue;
    auto& slot = m_images[image];
    // Two buttons with the same image share one drawing; the slot is filled by the first of them.
    if (!slot) slot = std::make_unique<QImage>(DrawPanelImage(image));
    b->SetImage(slot.get());
  }
  // The other images the position buttons may show.
  for (int image : {384, 385, 386, 403, 404, 405, 406, 407, 408})
    if (!m_images[image]) m_images[image] = std::make_unique<QImage>(DrawPanelImage(image));
  UpdateToolTips();
  // The panel buttons lit by their keys.
  if (CKeystrokeMap* map = m_app.m_pKeystrokeMap.get())
    for (int cmd : kPanelCommands) {
      // FindCommand gives a negative index for a command the map does not hold. Only a command
      // with both an entry and a button is linked, and through this link Lookup later tells
      // DispatchKeystroke which button to show pressed.
      const int i = map->FindCommand(static_cast<uint16_t>(cmd));
      if (i >= 0 && GetButton(cmd)) map->SetButton(i, static_cast<uint16_t>(cmd));
    }
}

// Every tip is rebuilt from the table, so calling this again after the bindings change replaces
// the key text instead of adding a second one.
void CCapFormView::UpdateToolTips() {
  const CKeystrokeMap* map = m_app.m_pKeystrokeMap.get();
  for (const TipRow& t : kTips) {
    CToggleButton* b = GetButton(t.nID);
    if (!b) continue;
    std::string tip = t.pszTip;
    if (t.bKeyText && map) {
      const int i = map->FindCommand(static_cast<uint16_t>(t.nID));
      if (i >= 0) tip += " (" + map->GetBindingText(i) + ")";
    }
    b->setToolTip(QString::fromStdString(tip));
  }
}

// The remainder of the code picks the button and the whole code picks the image: code 4 goes to
// ID_CENTER, because 4 % 3 is 1. The code must not be negative, since the remainder is used as an
// array index.
void CCapFormView::SetJustifyPosButtonImage(int nCode) {
  static const int kButtons[3] = {ID_LEFT, ID_CENTER, ID_RIGHT};
  const int image = PositionImageOfCode(nCode);
  CToggleButton* b = GetButton(kButtons[nCode % 3]);
  if (!b || !image) return;
  auto& slot = m_images[image];
  if (!slot) slot = std::make_unique<QImage>(DrawPanelImage(image));
  b->SetImage(slot.get());
  b->update();
}

// Can run again for another document. Observing, attaching the grid and clearing the modified flag
// happen each time; the grid's own start-up, the panel images and the first layout are done once,
// behind their flags.
void CCapFormView::OnInitialUpdate() {
  CQuilloDoc* doc = m_app.GetDocument();
  if (doc) {
    doc->m_bViewMark = true;
    // Removing before adding keeps the view registered once when this runs again on the same
    // document.
    doc->RemoveObserver(this);
    doc->AddObserver(this);
  }
  if (m_pGrid) {
    // The grid host was made by BuildGridCommands in the constructor, so it is ready by the time
    // the grid is attached.
    m_pGrid->Attach(doc, m_pConfiguration, m_app.m_pCaptionControl.get(), m_pGridHost.get());
    m_pGrid->Core().SetWordSubstitutionList(m_app.m_pWordSubstitutionList.get());
    if (!m_bGridInitialized) {
      m_bGridInitialized = true;
      m_pGrid->OnInitialUpdate();
    }
  }
  m_frame.RebuildAccelerators();
  m_nControlGroup = m_pConfiguration->m_ViewGroupBtnOpt;
  if (!m_bInitialized) {
    LoadPanelImages();
    // Until this is set, resize events and OnUpdate return early, because the panel images and the
    // layout are not ready.
    m_bInitialized = true;
    RecalcLayout();
    m_pSpeechModule->UpdateCloudConnectionStatus();
  }
  // Comes after the grid is attached and set up, so changes made during that work do not leave a
  // newly opened document marked as modified.
  if (doc) doc->SetModifiedFlag(false);
  // Once a second the grid is given the chance to send its pending notice of a row change.
  // Command-line mode needs no timer, since OnTimer ignores all events there.
  if (!m_app.IsCommandLineMode()) CUiLoop::Get().Timers().SetTimer(this, IDT_GRID_TICK, 1000);
  OnUpdate();
}

void CCapFormView::OnDocumentChanged(const CQuilloDoc& doc, const DocumentChange& change) {
  if (change.kind == DocumentChange::Kind::DocumentReplaced) {
    OnUpdate();
    m_pTypingModule->RefreshWaveformWindow();
  }
  if (change.kind == DocumentChange::Kind::ProgramSwitched) UpdatePanelButtonStates();
  // The previews show the current row as it is now.
  const bool bRows = change.kind == DocumentChange::Kind::RowsChanged ||
                     change.kind == DocumentChange::Kind::RowsInserted || change.kind == DocumentChange::Kind::RowsRemoved;
  if (bRows && change.nProgram == doc.GetCurrentProgram() && !m_bPreviewRefreshQueued) {
    // Many row changes in one turn of the event loop are gathered into one refresh: 200 changes
    // sent before control returns to the loop queue a single call. Changes in a program other than
    // the current one are left out, as the previews do not show it.
    m_bPreviewRefreshQueued = true;
    // Passing the view as context makes Qt drop the call if the view is destroyed first. The flag
    // is cleared before the reload, so a change the reload itself causes can queue another
    // refresh.
    QTimer::singleShot(0, this, [this] {
      m_bPreviewRefreshQueued = false;
      if (m_bInitialized && !IsBusy()) LoadCurrentRowText(true);
    });
  }
}

void CCapFormView::OnUpdate() {
  // m_bUpdating is set while an automatic save or backup runs, which keeps a save from refreshing
  // the whole view in the middle of its work.
  if (m_bUpdating || !m_bInitialized) return;
  // The Live Caption button shows only for the misc. controls with a caption device.
  const bool caption = m_app.m_pCaptionControl && m_app.m_pCaptionControl->IsCaptionDevice();
  if (QWidget* b = GetControl(ID_LIVE_CAPTION_ON_OFF))
    b->setVisible(m_nControlGroup == 1 && !m_pConfiguration->m_FullScrnGrid && caption && !IsBusy());
  if (CToggleButton* b = GetButton(ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING)) b->SetChecked(m_pConfiguration->m_EnableVideoFileAutoShuttling != 0);
  if (CToggleButton* b = GetButton(ID_ENABLE_AUTO_ROW_SELECT)) b->SetChecked(m_pConfiguration->m_EnableAutoRowSelect != 0);
  if (CToggleButton* b = GetButton(ID_TRANSCRIPTION_EDIT_MODE)) b->SetChecked(m_pConfiguration->m_TranscriptionMode2 != 0);
  if (CToggleButton* b = GetButton(IDC_MAIN_FORM_CAPTIONS_BUTTON)) b->m_bSwitchOn = caption;
  UpdatePanelButtonStates();
  // This runs on every update, and the timer functions ignore a request that changes nothing, so
  // the countdown is not restarted each time.
  SetAutoSaveTimer(m_pConfiguration->m_AutoSave != 0);
  SetAutoBackupTimer(m_pConfiguration->m_AutoBackup != 0);
  // The document's movie: the reader follows it and the video control opens or closes it.
  if (CTimecodeReader* reader = GetTimecodeReader()) reader->SyncToVideoFile();
  if (CViewTransport* t = GetTransport()) t->SyncMovieWithDocument();
  RebuildRenderState();
  update();
}

void CCapFormView::UpdatePanelButtonStates() {
  const CQuilloDoc* doc = m_app.GetDocument();
  int program = doc ? doc->GetCurrentProgram() : 0;
  // A program number outside 0 to 5 is shown as program A, so exactly one of the six buttons is
  // the one to check.
  if (program < 0 || program > 5) program = 0;
  for (int i = 0; i < 6; ++i)
    if (CToggleButton* b = GetButton(ID_SELECT_PROGRAM_A + i)) b->SetChecked(i == program);
  if (QLabel* l = qobject_cast<QLabel*>(GetControl(IDC_MAIN_FORM_ROW_STATUS_TEXT)))
    l->setText(doc && doc->GetRowCount() > 0
                   ? QString("Row %1 of %2").arg(m_pGrid ? m_pGrid->Core().GetCurrentRow() : 1).arg(doc->GetRowCount())
                   : QString());
}

// The panel buttons of commands follow the update rules: a button whose command is disabled is drawn disabled
// and takes no press, as its menu item and toolbar button do. Control ids from kFirstCommandId up are commands;
// the switch, the speech button and the mode banner below are not.
void CCapFormView::UpdateDialogControls() {
  constexpr int kFirstCommandId = 0x8000;
  const CCommandRouter* router = m_frame.GetRouter();
  if (!router) return;
  for (auto& [id, button] : m_buttons) {
    if (id < kFirstCommandId || !button) continue;
    // The router fills this object by the same update rules that serve the menus; only the enabled
    // state is taken from it, while the check marks of the buttons are set elsewhere.
    CCmdUI ui(id, CmdUIKind::Other);
    router->UpdateCommandUI(ui);
    // Only a real change is passed on, which spares the buttons a repaint on each round of
    // updates.
    if (button->isEnabled() != ui.IsEnabled()) button->setEnabled(ui.IsEnabled());
  }
}

// Collects sizes, settings and the template into one input, lets ComputeViewLayout work out the
// places and then applies them. It starts from the template's rectangles and not from the widgets'
// present ones, so rounding does not add up over many resizes.
void CCapFormView::RecalcLayout() {
  ViewLayoutInput in;
  for (const DialogControlRes* c : GetDialogControls(101)) in.templateRects[c->nId] = {c->x, c->y, c->x + c->cx, c->y + c->cy};
  in.nClientWidth = width();
  in.nClientHeight = height();
  in.nRasterWidth = kRasterWidth;
  in.nRasterHeight = kRasterHeight;
  in.bFullScreenGrid = m_pConfiguration->m_FullScrnGrid != 0;
  in.bSemiFullScreenGrid = m_pConfiguration->m_SemiFullScrnGrid != 0;
  in.nVideoMode = m_pConfiguration->m_VideoMode;
  // The movie slider while the document's movie is open, over the movie's frames.
  const CVideoCtrl* video = m_app.m_pVideoCtrl.get();
  in.bSliderAvailable = video != nullptr && video->IsFileOpen();
  if (auto* slider = qobject_cast<QSlider*>(GetControl(IDC_MAIN_FORM_MOVIE_SLIDER))) {
    int32_t count = 0;
    if (in.bSliderAvailable && m_app.m_pVideoCtrl->GetFrameCount(&count) && count > 0) {
      // Changing the range can move the value and send signals; they are blocked so that a new
      // layout is not taken for the user moving the slider.
      const QSignalBlocker quiet(slider);
      // Frames count from 0, so a movie of 300 frames gives the range 0 to 299.
      slider->setRange(0, count - 1);
    } else {
      // An open movie whose length cannot be read, or is zero, is treated as having no slider.
      in.bSliderAvailable = false;
    }
  }
  m_layout = ComputeViewLayout(in);
  for (const auto& [id, place] : m_layout.controls) {
    QWidget* w = GetControl(id);
    // The layout may name ids for which the form made no widget.
    if (!w) continue;
    w->setGeometry(place.rect.left, place.rect.top, place.rect.Width(), place.rect.Height());
    w->setVisible(place.bVisible);
  }
  update();
}

void CCapFormView::resizeEvent(QResizeEvent*) {
  if (m_bInitialized && width() >= 1 && height() >= 1) RecalcLayout();
}

void CCapFormView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Rgb(kViewBackground));
}

void CCapFormView::SetAutoSaveTimer(bool bEnable) {
  // Nothing changes while the state already matches. A new interval therefore takes effect the
  // next time the timer is switched off and on again, not while it is running.
  if (bEnable == m_bAutoSaveArmed) return;
  // The setting is in minutes and the timer in milliseconds, so 5 becomes 300000. The flag is set
  // only when SetTimer returns the requested id; after a failure it stays false and the next
  // OnUpdate tries again.
  if (bEnable)
    m_bAutoSaveArmed = CUiLoop::Get().Timers().SetTimer(this, IDT_AUTOSAVE, static_cast<uint32_t>(m_pConfiguration->m_AutoSaveMin) * 60000u) == IDT_AUTOSAVE;
  else {
    CUiLoop::Get().Timers().KillTimer(this, IDT_AUTOSAVE);
    m_bAutoSaveArmed = false;
  }
}

void CCapFormView::SetAutoBackupTimer(bool bEnable) {
  // Works as SetAutoSaveTimer does, with its own flag, interval and event.
  if (bEnable == m_bAutoBackupArmed) return;
  if (bEnable)
    m_bAutoBackupArmed = CUiLoop::Get().Timers().SetTimer(this, IDT_AUTOBACKUP, static_cast<uint32_t>(m_pConfiguration->m_AutoBackupMin) * 60000u) == IDT_AUTOBACKUP;
  else {
    CUiLoop::Get().Timers().KillTimer(this, IDT_AUTOBACKUP);
    m_bAutoBackupArmed = false;
  }
}

// The caller must have made sure that a document exists. The title is refreshed whether or not the
// save worked, because the name or the modified mark may differ afterwards.
bool CCapFormView::SaveUnder(const std::string& path) {
  CQuilloDoc* doc = m_app.GetDocument();
  const bool bOk = doc->OnSaveDocument(path);
  m_frame.OnUpdateFrameTitle();
  return bOk;
}

// Leaves the save out while the document is unmodified or busy, during an import or export, and
// while another automatic save is under way. The next tick tries again, so nothing has to be
// queued.
void CCapFormView::RunAutoSave() {
  CQuilloDoc* doc = m_app.GetDocument();
  if (!doc || doc->m_bBusy || !doc->IsModified() || doc->m_bImportRunning || doc->m_bExportRunning ||
      m_app.IsCommandLineMode() || doc->m_bAutoSaveRunning)
    return;
  std::string path = doc->GetPathName();
  // An untitled document is saved under a generated name; if none can be made, this round is
  // skipped.
  if (path.empty()) MakeDefaultDocumentName(path);
  if (path.empty()) return;
  // m_bUpdating holds back OnUpdate and m_bAutoSaveRunning keeps a second timer event from
  // starting another save inside this one. Both must be cleared on the way out, or later updates
  // and saves would be blocked.
  m_bUpdating = true;
  doc->m_bAutoSaveRunning = true;
  const bool bOk = SaveUnder(path);
  doc->m_bAutoSaveRunning = false;
  m_bUpdating = false;
  // A failed autosave is reported once; the document stays modified.
  if (!bOk && !m_bAutoSaveFailReported)
    m_app.ShellReporter().Message("The automatic save to " + path + " failed; the document is not saved.",
                                  ReportIcon::Warning);
  // A success re-arms the message. After the results fail, fail, success, fail, the user is told
  // at the first and at the fourth.
  m_bAutoSaveFailReported = !bOk;
}

void CCapFormView::RunBackup() {
  CQuilloDoc* doc = m_app.GetDocument();
  if (!doc || doc->m_bBusy || doc->m_bImportRunning || doc->m_bExportRunning || m_app.IsCommandLineMode() ||
      doc->m_bBackupRunning)
    return;
  const std::string path = doc->GetPathName();
  if (!path.empty()) {
    // The document counts as modified during the backup and gets its former state back afterwards,
    // so a backup does not make unsaved edits look saved.
    const bool bWasModified = doc->IsModified();
    doc->SetModifiedFlag(true);
    m_bUpdating = true;
    doc->m_bBackupRunning = true;
    doc->OnSaveDocument(path);
    doc->m_bBackupRunning = false;
    m_bUpdating = false;
    doc->SetModifiedFlag(bWasModified);
    return;
  }
  // An untitled document has no file to back up, so it is saved under a generated name by the
  // automatic-save route instead. That is why this part tests and sets m_bAutoSaveRunning.
  if (doc->m_bAutoSaveRunning) return;
  std::string name;
  MakeDefaultDocumentName(name);
  if (name.empty()) return;
  m_bUpdating = true;
  doc->m_bAutoSaveRunning = true;
  SaveUnder(name);
  doc->m_bAutoSaveRunning = false;
  m_bUpdating = false;
}

void CCapFormView::OnTimer(unsigned nIDEvent) {
  // In command-line mode no timer event is acted on, so a run without a user is not interrupted by
  // saves or display work.
  if (m_app.IsCommandLineMode()) return;
  switch (nIDEvent) {
    case IDT_AUTOSAVE: RunAutoSave(); break;
    case IDT_AUTOBACKUP: RunBackup(); break;
    case IDT_SPEECH_JOB_POLL: m_pSpeechModule->PollSpeechJob(); break;
    case IDT_STATUS_BLINK:
      m_bBlinkShown = !m_bBlinkShown;
      ToggleStatusBlink();
      break;
    case IDT_GRID_TICK:
      if (m_pGrid) m_pGrid->Core().FlushCurrentRowNotice();
      break;
    case IDT_MOVIE_POSITION: PollMoviePosition(); break;
    default: break;
  }
}

// ---- Time code and transport ---------------------------------------------------------------------------

CTimecodeReader* CCapFormView::GetTimecodeReader() const { return m_pTimecode ? &m_pTimecode->m_reader : nullptr; }
CVtrControl* CCapFormView::GetVtrControl() const { return m_pTimecode ? &m_pTimecode->m_deck : nullptr; }
CViewTransport* CCapFormView::GetTransport() const { return m_pTimecode ? &m_pTimecode->m_transport : nullptr; }

void CCapFormView::BuildTimecodeCommands() {
  // The command lambdas keep this reference, so the object behind m_pTimecode must not be replaced
  // once the commands are registered.
  CViewTimecode& tc = *m_pTimecode;
  using R = ViewRule;
  ViewCommandTable rows;
  for (int id : CViewTransport::kTransportCommands)
    rows.push_back({id, R::kOwn,
                    [this, id, &tc] {
                      // Of the transport commands only this one is refused during live captioning;
                      // the rest go to the transport as they are.
                      if (IsLive() && id == ID_SEEK_VTR_TO_CURRENT_START_TIME) return;
                      tc.m_transport.OnCommand(id);
                      if (tc.m_transport.m_nDeckError != 0) tc.m_transport.m_nDeckError = 0;  // shown by the deck already
                    },
                    [id, &tc](CCmdUI& ui) { ui.Enable(id != ID_VTR_RESET_COUNTER || tc.m_deck.m_device.type == kTcPanasonicAg5710); }});
  // The deck's properties, and the foot pedal's release-back time.
  rows.push_back({ID_VTR_PROPERTIES, R::kOwn, [this, &tc] { TcvtrDialogs::RunVtrProperties(this, tc.m_deck, &tc.m_reader); },
                  [](CCmdUI& ui) { ui.Enable(true); }});
  rows.push_back({ID_VPEDAL_PROPERTIES, R::kOwn,
                  [this] {
                    // The dialog edits a copy, so cancelling leaves the configuration as it was.
                    int seconds = m_pConfiguration->m_VpedalReleaseBackSeconds;
                    if (TcvtrDialogs::RunVpedal(this, seconds)) m_pConfiguration->m_VpedalReleaseBackSeconds = seconds;
                  },
                  [](CCmdUI& ui) { ui.Enable(true); }});
  // The reader's commands (no key text on their items).
  auto reader = [&rows](int nId, CCmdTarget::CommandFn run, CCmdTarget::UpdateFn update) {
    rows.push_back({nId, R::kOwn, std::move(run), std::move(update), false});
  };
  // Start Time Code Reader: a video-playback reader stays open while a movie is open.
  reader(
      ID_START_TIME_CODE_READER,
      [&tc] {
        if (!tc.m_reader.IsOpen()) {
          tc.m_reader.OpenDevice(true, true);
        } else {
          IVideoCtrl* video = tc.m_transport.GetLinks().pVideo;
          // Returning here makes the command a toggle with one exception: it opens a closed reader
          // and closes an open one, but does not close the playback reader under an open movie.
          if (tc.m_reader.GetType() == kTcVideoPlayback && video && video->IsFileOpen()) return;
          tc.m_reader.CloseDevice();
        }
      },
      [this, &tc](CCmdUI& ui) {
        ui.Enable(!IsBusy());
        ui.SetCheck(tc.m_reader.IsOpen());
      });
  // Enable Video File Auto Shuttling and Enable Auto Row Select: not while live captioning.
  for (int id : {ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING, ID_ENABLE_AUTO_ROW_SELECT})
    reader(
        id,
        [this, id] {
          if (IsLive()) return;
          CConfiguration& c = *m_pConfiguration;
          // The reference picks the setting once, so toggling, storing and showing the state are
          // the same code for both commands.
          int& flag = id == ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING ? c.m_EnableVideoFileAutoShuttling : c.m_EnableAutoRowSelect;
          flag = flag ? 0 : 1;
          // The mark is set only when Auto Row goes from off to on, not when it is switched off.
          if (id == ID_ENABLE_AUTO_ROW_SELECT && flag) c.m_bAutoRowSelectJustEnabled = true;
          // The button is set here directly because this command does not run OnUpdate, which
          // otherwise copies the setting to it.
          if (CToggleButton* b = GetButton(id)) b->SetChecked(flag != 0);
        },
        [this, id](CCmdUI& ui) {
          const CConfiguration& c = *m_pConfiguration;
          ui.Enable(!IsLive());
          ui.SetCheck((id == ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING ? c.m_EnableVideoFileAutoShuttling : c.m_EnableAutoRowSelect) != 0);
        });
  reader(
      ID_STOP_TIME_CODE_READER, [&tc] { if (tc.m_reader.IsOpen()) tc.m_reader.CloseDevice(); },
      [this, &tc](CCmdUI& ui) { ui.Enable(tc.m_reader.IsOpen() && !IsBusy()); });
  reader(
      ID_PAUSE_TIME_CODE_READER,
      [&tc] {
        if (tc.m_reader.IsHeld())
          tc.m_reader.Release();
        else
          tc.m_reader.Hold();
      },
      [this, &tc](CCmdUI& ui) {
        ui.Enable(tc.m_reader.IsOpen() && !IsBusy());
        ui.SetCheck(tc.m_reader.IsHeld());
      });
  // The system timer's start time, typed or taken from the current row.
  auto systemTimer = [this, &tc](CCmdUI& ui) { ui.Enable(tc.m_reader.GetType() == kTcSystemTimer && !IsBusy()); };
  reader(
      ID_SYSTEM_TIMER_START_TIME,
      [this, &tc] {
        TcReaderDisplayOptions o;
        // The whole option record is read, one field is changed and the record is written back, so
        // the other display options survive. Cancelling returns before anything is written.
        tc.m_reader.GetDisplayOptions(&o);
        std::string start = o.StartTimecode.GetText();
        if (!CSetTimerStartDlg::Run(this, start)) return;
        o.StartTimecode.SetText(start);
        tc.m_reader.SetDisplayOptions(&o);
      },
      systemTimer);
  reader(
      ID_SET_SYSTEM_TIMER_TO_CURRENT_START_TIME,
      [this, &tc] {
        CQuilloDoc* doc = m_app.GetDocument();
        if (IsLive() || !doc || !m_pGrid) return;
        CFormGridCore& g = m_pGrid->Core();
        const int row = g.GetCurrentRow();
        CTimecode start;
        // A row without a start time leaves the timer and the current row alone.
        if (!doc->GetStartTime(row, start)) return;
        tc.m_reader.SetSystemTimerStart(start, true);
        // Rows count from 1, so the last row is the row count: on row 10 of 10 the timer is set
        // but the grid does not move on.
        if (tc.m_reader.IsOpen() && row < doc->GetRowCount()) g.GotoRow(row + 1);
      },
      systemTimer);
  reader(
      ID_AUTOADVANCE_AFTER_MARK_TIME_CODE, [&tc] { tc.m_reader.m_autoAdvanceIn = tc.m_reader.m_autoAdvanceIn ? 0 : 1; },
      [this, &tc](CCmdUI& ui) {
        ui.Enable(!IsBusy());
        ui.SetCheck(tc.m_reader.m_autoAdvanceIn != 0);
      });
  RegisterViewCommands(*this, rows);
  // The reader's properties (their rule is the view's row, RuleRows).
  OnCommand(ID_TIME_CODE_PROPERTIES, [this, &tc] {
    TcvtrDialogs::RunReaderSheet(this, tc.m_reader, &tc.m_deck, m_app.m_pCaptionControl.get(), &tc);
  });
}

void CCapFormView::ShowReaderTimecode() { m_frame.RefreshStatusPane(ID_INDICATOR_READER_TIME_CODE); }

// Brings the reader, the status pane and the slider into line with the playing movie. It does
// nothing without an open movie.
void CCapFormView::PollMoviePosition() {
  CVideoCtrl* video = m_app.m_pVideoCtrl.get();
  CTimecodeReader* reader = GetTimecodeReader();
  if (video == nullptr || !video->IsFileOpen() || reader == nullptr) return;
  // A video-playback reader that runs on its own timer reads by itself.
  if (reader->IsOpen() && reader->GetType() == kTcVideoPlayback && !reader->IsTimerRunning()) {
    reader->ReadDeviceTimecode(nullptr);
    reader->UpdateDisplays();
  }
  ShowReaderTimecode();
  // The slider's thumb follows the movie, unless the user holds it.
  auto* slider = qobject_cast<QSlider*>(GetControl(IDC_MAIN_FORM_MOVIE_SLIDER));
  int32_t frame = 0;
  if (slider != nullptr && slider->isVisible() && !slider->isSliderDown() && video->GetPosition(&frame)) {
    // The slider is moved by the program here; with its signals blocked, the move is not reported
    // as if the user had made it.
    const QSignalBlocker quiet(slider);
    slider->setValue(frame);
  }
}

void CCapFormView::WireMovieSlider() {
  auto* slider = qobject_cast<QSlider*>(GetControl(IDC_MAIN_FORM_MOVIE_SLIDER));
  if (slider == nullptr) return;
  // The keys stay with the grid and the transport (Space, the arrows).
  slider->setFocusPolicy(Qt::NoFocus);
  slider->setTracking(true);
  auto seek = [this](int frame) {
    // The transport is asked for at each seek rather than once, since it can be gone while the
    // view is being taken down.
    if (CViewTransport* t = GetTransport()) t->SeekToFrame(frame);
  };
  // Dragging the thumb seeks as it goes.
  QObject::connect(slider, &QSlider::sliderMoved, this, seek);
  // A click in the channel beside the thumb goes to the frame clicked, not one page on.
  QObject::connect(slider, &QSlider::actionTriggered, this, [this, slider, seek](int action) {
    // A click beside the thumb arrives as one of the two page steps; other actions keep Qt's own
    // handling.
    if (action != QAbstractSlider::SliderPageStepAdd && action != QAbstractSlider::SliderPageStepSub) return;
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    // Half the thumb is taken off so that its centre lands under the pointer. The usable travel is
    // the groove less one thumb: with a groove of 210, a thumb of 10 and the range 0 to 200, a
    // click 105 from the groove's left gives 100 of 200, which is frame 100.
    const int x = slider->mapFromGlobal(QCursor::pos()).x() - groove.left() - handle.width() / 2;
    const int frame = QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), x,
                                                      std::max(1, groove.width() - handle.width()));
    // Qt sends actionTriggered before it passes the new position on as the value, so setting the
    // position here replaces the page step. The seek is then made directly, as a click in the
    // channel is not a drag.
    slider->setSliderPosition(frame);
    seek(frame);
  });
}

// Gives the character a word-ending key types, or 0 for any other key. The shifted cases follow
// the US key layout, and VK_OEM_1 appears twice because it types ";" alone and ":" with Shift.
char16_t LiveSubstitutionTrigger(const KeyStroke& key) {
  if (key.nModifiers == 0) {
    switch (key.nKey) {
      case VK_SPACE: return u' ';
      case VK_OEM_PERIOD: return u'.';
      case VK_OEM_COMMA: return u',';
      case VK_OEM_1: return u';';
      default: return 0;
    }
  }
  if (key.nModifiers == KEYMOD_SHIFT) {
    switch (key.nKey) {
      case VK_OEM_2: return u'?';
      case '1': return u'!';
      case VK_OEM_1: return u':';
      default: return 0;
    }
  }
  return 0;
}

// The keys that never type into a time-code cell: letters, digits with a modifier, Space, the keypad's
// operators and the punctuation keys (not ";").
static bool IsTimecodeGuardKey(const KeyStroke& key) {
  const uint16_t k = key.nKey;
  if (k >= VK_A && k <= VK_Z) return true;
  // Plain digits are what a time code is made of, so a digit is held back only with a modifier.
  if (k >= VK_0 && k <= VK_9) return key.nModifiers != 0;
  if (k == VK_SPACE) return true;
  if (k == VK_MULTIPLY || k == VK_ADD || k == VK_SUBTRACT || k == VK_DECIMAL || k == VK_DIVIDE) return true;
  // The ranges rely on the order of the Windows key codes. VK_OEM_1 lies just before VK_OEM_PLUS,
  // so ";" stays outside and can be typed into the cell.
  return (k >= VK_OEM_PLUS && k <= VK_OEM_3) || (k >= VK_OEM_4 && k <= VK_OEM_7);
}

// True means the key is used up; false passes it on to the accelerators and the focused widget.
// The steps run in a fixed order and the first that answers wins, so moving one changes which
// meaning a key gets when several apply.
bool CCapFormView::DispatchKeystroke(const KeyStroke& key) {
  // The live caption control takes its keys itself.
  if (IsLive() && m_pLiveWnd != nullptr && m_pLiveWnd->hasFocus()) return false;
  const bool trans = IsTranscriptionMode();
  const uint16_t mods = key.nModifiers;
  // 1. Live word substitution: the keys that end a word hand their character to the caption cell.
  if (m_pConfiguration && m_pConfiguration->m_EnableLiveWordSubstitution && !IsLive() && m_pGrid) {
    // If no word is replaced, the key goes on through the steps below and the character is typed
    // as usual.
    if (const char16_t ch = LiveSubstitutionTrigger(key); ch != 0 && m_pGrid->Core().SubstituteTypedWord(ch)) return true;
  }
  // 2. Transcription mode: the bound arrows, the punctuation keys and the position pad go to the grid's
  // in-cell operations.
  if (trans && m_pInCellModule->DispatchTranscriptionKey(key)) return true;
  // 3. Space plays or pauses, unless it is text typed into a cell or an edit control.
  const bool typing = IsTypingText();
  if (key.nKey == VK_SPACE && mods == 0 && !trans && !IsLive() && !typing) {
    m_frame.ExecuteCommand(ID_PLAY_PAUSE);
    return true;
  }
  // 4. J, K and L shuttle the movie or the deck.
  if (DispatchJklKey(key, typing)) return true;
  // 5. Alt with Up, Down, Home or End makes the previous, next, first or last row current.
  if (mods == KEYMOD_ALT && !trans &&
      (key.nKey == VK_UP || key.nKey == VK_DOWN || key.nKey == VK_HOME || key.nKey == VK_END)) {
    // The keys are used up even where no move is possible, so Alt with an arrow does not reach the
    // grid and do something else there.
    if (IsLive() || !m_pGrid) return true;
    CFormGridCore& g = m_pGrid->Core();
    const int count = g.GetRowCount();
    const int row = g.GetCurrentRow();
    if (!g.HasCurrentCell() || count < 1) return true;
    int target = row;
    switch (key.nKey) {
      // Up and Down stop at the first and last row. On row 1 Alt+Up gives target 1, which equals
      // the current row, so nothing is moved or redrawn.
      case VK_UP: target = std::max(1, row - 1); break;
      case VK_DOWN: target = std::min(count, row + 1); break;
      case VK_HOME: target = 1; break;
      default: target = count; break;
    }
    if (target != row && g.GotoRow(target)) {
      UpdateCurrentRowDisplay();
      RefreshPreview();
    }
    return true;
  }
  // 6. A bound key shows its panel button pressed; the accelerator then runs the command. An unbound Enter
  // in the old transcription typing goes on to the next row.
  if (const CKeystrokeMap* map = m_app.m_pKeystrokeMap.get()) {
    uint16_t cmd = 0, button = 0;
    if (map->Lookup(mods, key.nKey, &cmd, &button)) {
      // Only the look of the button changes here. The false that follows is needed for the
      // accelerator to run the command, and OnKeyUp releases the button again.
      if (CToggleButton* b = button ? GetButton(button) : nullptr) b->SetState(true);
      return false;
    }
  }
  // A bound Enter has already left through the lookup above, so only an unbound one arrives here.
  if (key.nKey == VK_RETURN && m_pConfiguration && m_pConfiguration->m_TranscriptionMode && m_pGrid) {
    int row = 0;
    m_pGrid->Core().AdvanceToNextRow(row);
    return true;
  }
  // 7. Letters, modified digits, Space and punctuation never reach a time-code cell unless a key binding
  // takes them.
  if (m_pGrid && IsTimecodeColumn(m_pGrid->Core().CurrentCol()) && m_pGrid->Core().HasCurrentCell() &&
      IsTimecodeGuardKey(key)) {
    const CKeystrokeMap* map = m_app.m_pKeystrokeMap.get();
    // A key with an active binding goes on so that its command can run; without one it is
    // swallowed before the cell sees it.
    if (!map || map->FindActiveKey(mods, key.nKey) < 0) return true;
  }
  // 8. Transcription mode keeps the arrows and Tab from the grid's navigation.
  if (trans) {
    // The four arrow keys have consecutive codes from VK_LEFT to VK_DOWN, so one range test covers
    // them.
    const bool arrow = key.nKey >= VK_LEFT && key.nKey <= VK_DOWN;
    if ((arrow && (mods == 0 || mods == KEYMOD_SHIFT)) || (key.nKey == VK_TAB && (mods == 0 || mods == KEYMOD_SHIFT || mods == KEYMOD_CTRL)))
      return true;
  }
  return false;
}

// Tells whether a letter or Space should be text and not a command. The grid is asked first, then
// the focused widget by its type; read-only fields do not count as typing.
bool CCapFormView::IsTypingText() const {
  const QWidget* focus = QApplication::focusWidget();
  if (m_pGrid) {
    // The grid's own cell editors count while the user works in them, not when the grid opened one itself.
    if (m_pGrid->Core().IsEditorInUse()) return true;
    // This must come before the line-edit test below, because an editor the grid opened by itself
    // has the focus too and would otherwise block Space and J, K, L.
    if (focus != nullptr && focus->parentWidget() == m_pGrid->viewport()) return false;
  }
  if (focus == nullptr) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
  if (qobject_cast<const QAbstractSpinBox*>(focus) != nullptr) return true;
  // A combo box with a fixed list takes no text, so shortcut keys stay active on it.
  if (const auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
  return false;
}

// False leaves the letter to whoever comes next, usually as text; true means it was used, or
// deliberately swallowed. J and L step through shuttle speeds in opposite directions, from the
// fixed positions of a movie or by the speed commands of a deck.
bool CCapFormView::DispatchJklKey(const KeyStroke& key, bool bTyping) {
  // Virtual key codes of letters equal the capital letters, whether or not Shift is down; the
  // modifiers are tested separately.
  if (key.nKey != 'J' && key.nKey != 'K' && key.nKey != 'L') return false;
  if (!m_pConfiguration || !m_pConfiguration->m_EnableJklControl || IsLive() || IsTranscriptionMode() ||
      key.nModifiers != 0)
    return false;
  CViewTransport* t = GetTransport();
  if (t == nullptr) return false;
  // a. In a text or notes cell the letter is typed while the cell is edited or still empty.
  if (m_pGrid) {
    CFormGridCore& g = m_pGrid->Core();
    const int col = g.CurrentCol();
    if (col == COL_TEXT || col == COL_NOTES) {
      // A stored text can carry formatting without any words, so the text column is also checked
      // with IsRichTextEmpty. On an empty cell J starts typing; on a filled cell that is not being
      // edited it shuttles.
      const bool empty = g.GetStoreValue(g.GetCurrentRow(), col).empty() ||
                         (col == COL_TEXT && m_app.GetDocument() &&
                          m_app.GetDocument()->IsRichTextEmpty(g.GetStoreValue(g.GetCurrentRow(), col)));
      if (empty || bTyping) return false;
    }
  }
  if (bTyping) return false;
  IVideoCtrl* video = t->GetLinks().pVideo;
  const bool movie = video != nullptr && video->IsFileOpen();
  // b. A video-playback deck without a movie has nothing to shuttle.
  const CVtrControl* deck = GetVtrControl();
  // The key is swallowed rather than passed on, so it does not start typing into the grid.
  if (deck != nullptr && deck->m_device.type == kTcVideoPlayback && !movie) return true;
  auto run = [this](int id) { m_frame.ExecuteCommand(id); };
  // c. K stops.
  if (key.nKey == 'K') {
    run(ID_VTR_STOP);
    return true;
  }
  const bool j = key.nKey == 'J';
  // Brings the speed to 1.0 by the same commands a user would press. First it speeds up until at
  // least 1.0, then slows down until at most 1.0. The limit of 12 steps each ends the loops when a
  // command has no effect, for instance while it is disabled.
  auto normalise = [&] {
    for (int i = 0; i < 12 && t->GetShuttleRate() < 1.0; ++i) run(ID_VTR_INCREASE_SHUTTLE_SPEED);
    for (int i = 0; i < 12 && t->GetShuttleRate() > 1.0; ++i) run(ID_VTR_DECREASE_SHUTTLE_SPEED);
  };
  int state = t->m_transportState;
  if (state == kTransportFastForward || state == kTransportRewinding) {
    // Rewind and fast forward are stopped first; the local state is then set by hand, so the key
    // continues as if pressed on a stopped movie or deck.
    run(ID_VTR_STOP);
    state = kTransportStopped;
  }
  if (state == kTransportShuttleForward || state == kTransportShuttleReverse) {
    const bool forward = state == kTransportShuttleForward;
    if (movie) {
      // L searches upward from the present position and J downward. A negative answer means no
      // enabled position is left in that direction, and the shuttle goes on as it is.
      const int p = t->FindEnabledJklPosition(t->GetJklPosition(), !j);
      if (p >= 0) {
        t->SetJklPosition(p);
        // Position 11 is the middle: lower positions run in reverse, higher ones forward, and 11
        // itself keeps the direction already running. Position 9 therefore gives reverse and 13
        // forward.
        run(p < 11 ? ID_VTR_SHUTTLE_REVERSE : p > 11 ? ID_VTR_SHUTTLE_FORWARD : (forward ? ID_VTR_SHUTTLE_FORWARD : ID_VTR_SHUTTLE_REVERSE));
      }
    } else if (forward == j) {
      // Slowing down in the running direction; below normal speed it turns round.
      if (t->GetShuttleRate() > 1.0) {
        // Here the key works against the running direction. Forward at speed 2.0, J slows down one
        // step and repeats the forward command; at 1.0 or below it goes to normal speed and turns
        // to reverse.
        run(ID_VTR_DECREASE_SHUTTLE_SPEED);
        run(forward ? ID_VTR_SHUTTLE_FORWARD : ID_VTR_SHUTTLE_REVERSE);
      } else {
        normalise();
        run(forward ? ID_VTR_SHUTTLE_REVERSE : ID_VTR_SHUTTLE_FORWARD);
      }
    } else {
      // The key agrees with the running direction, so it speeds up by one step; the shuttle
      // command is sent again after the speed change.
      run(ID_VTR_INCREASE_SHUTTLE_SPEED);
      run(forward ? ID_VTR_SHUTTLE_FORWARD : ID_VTR_SHUTTLE_REVERSE);
    }
    return true;
  }
  // Stopped, paused or playing.
  if (movie) {
    // The search starts at the middle and goes the key's way. If nothing is enabled there, 5 or 17
    // is used, six places to either side of 11.
    int p = t->FindEnabledJklPosition(11, !j);
    if (p < 0) p = j ? 5 : 17;
    t->SetJklPosition(p);
  } else {
    normalise();
  }
  run(j ? ID_VTR_SHUTTLE_REVERSE : ID_VTR_SHUTTLE_FORWARD);
  return true;
}

void CCapFormView::OnCharTyped(char16_t ch) {
  if (m_pConfiguration && m_pConfiguration->m_TranscriptionMode && m_pGrid && !IsLive())
    m_pGrid->Core().TranscriptionTypeChar(ch);
}

// Releases the button that DispatchKeystroke showed as pressed. The answer is false throughout, so
// the key release still reaches the focused widget.
bool CCapFormView::OnKeyUp(const KeyStroke& key) {
  if (const CKeystrokeMap* map = m_app.m_pKeystrokeMap.get()) {
    uint16_t cmd = 0, button = 0;
    if (map->Lookup(key.nModifiers, key.nKey, &cmd, &button) && button)
      if (CToggleButton* b = GetButton(button)) b->SetState(false);
  }
  return false;
}

namespace {

// What the grid asks of the view: its messages, the routing of menu commands, key texts, boxes, progress.
class CViewGridHost : public IGridHost {
public:
  // Keeps references only. The view owns this host through m_pGridHost, so the view outlives it.
  CViewGridHost(CQuilloApp& app, IViewFrame& frame, CCapFormView& view) : m_app(app), m_frame(frame), m_view(view) {}
  intptr_t SendViewMessage(unsigned nMsg, intptr_t w, intptr_t l) override {
    return CUiLoop::Get().Messages().SendMessage(m_view.GetSafeHwnd(), nMsg, w, l);
  }
  void PostViewMessage(unsigned nMsg, intptr_t w, intptr_t l) override {
    CUiLoop::Get().Messages().PostMessage(m_view.GetSafeHwnd(), nMsg, w, l);
  }
  ReportAnswer ShowMessage(const std::string& text, ReportButtons b, ReportIcon i) override {
    return ButtonIdToAnswer(ShowMessageBox(&m_view, text, b, i));
  }
  bool EditPasteOptions(ImportOptions& options) override { return CPasteOptionsDlg::Edit(&m_view, options); }
  bool EditRipple(RippleValues& v) override { return CRippleTimeDlg::Run(&m_view, v, m_app.m_pConfiguration.get()); }
  bool EditStretchShrink(StretchShrinkValues& v) override { return CStretchShrinkTimeCodeDlg::Run(&m_view, v); }
  bool EditFillTime(FillTimeValues& v) override { return CFillTimeDlg::Run(&m_view, v); }
  bool EditReadingSpeed(int nFirst, int nLast, int& nWpm) override {
    return CReadSpeedDlg::Run(&m_view, nFirst, nLast, nWpm);
  }
  bool EditDurationLimit(int nFirst, int nLast, int& nSeconds) override {
    return CLimitDurationsDlg::Run(&m_view, nFirst, nLast, nSeconds);
  }
  bool EditRollUp(int& nDepth, bool& bForceMinimum, int& nMinFrames) override {
    return CConvertToRollDlg::EditRollUp(&m_view, nDepth, bForceMinimum, nMinFrames);
  }
  bool EditPopOnLines(int& nLines) override { return CConvertToPopDlg::EditPopOnLines(&m_view, nLines); }
  bool EditReformatOptions(int& nBreakOptions, int& nCharsPerLine, int& nLinesPerCell) override {
    return CBreakLinesDlg::EditBreakSettings(nBreakOptions, nCharsPerLine, nLinesPerCell, &m_view);
  }
  bool EditWebTVLink(std::u16string& strLink, const std::string& strStart, const std::string& strStop) override {
    return CWebTVLinkDlg::EditLink(&m_view, strLink, strStart, strStop);
  }
  bool EditHorzPosition(float& f, int nColumns) override { return CHorizPositionDlg::Edit(&m_view, f, nColumns); }
  bool EditVertPosition(float& f, int nRows) override { return CVertPositionDlg::Edit(&m_view, f, nRows); }
  bool EditCodiFont(int& nFont) override { return RunCodiFontSelection(m_app, &m_view, nFont); }
  bool EscapePressed() override { return m_app.ShellReporter().EscapePressed(); }
  bool ReadReaderTimecode(CTimecode& tc) override {
    CTimecodeReader* reader = m_view.GetTimecodeReader();
    return reader && reader->ReadTimecode(&tc);
  }
  bool GetLastReaderTimecode(CTimecode& tc) override {
    CTimecodeReader* reader = m_view.GetTimecodeReader();
    // A closed reader is refused here, so the caller does not take an old time for a current one.
    if (!reader || !reader->IsOpen()) return false;
    reader->GetTimecode(&tc);
    return true;
  }
  void ShowStatusText(const std::string& text) override { m_frame.SetStatusMessage(text); }
  bool IsAutoAdvanceIn() const override {
    const CTimecodeReader* reader = m_view.GetTimecodeReader();
    return reader && reader->m_autoAdvanceIn != 0;
  }
  bool ShotChangeFrameToTimecode(int32_t nFrame, CTimecode& tc) override {
    CTimecodeReader* reader = m_view.GetTimecodeReader();
    const CQuilloDoc* doc = m_app.GetDocument();
    if (!reader || !doc) return false;
    const int rate = doc->GetVideoFrameRate();
    reader->LookupScannedTimecode(nFrame, rate >= 5 && rate <= 7, &tc);
    return true;
  }
  void ProgressStart(const std::string& text, int range) override { m_app.ShellReporter().ProgressStart(text, range); }
  void ProgressStep(int position) override { m_app.ShellReporter().ProgressStep(position); }
  void ProgressEnd() override { m_app.ShellReporter().ProgressEnd(); }
  void RunCommand(int nID) override { m_frame.ExecuteCommand(nID); }
  std::string KeyTextOf(int nID) const override {
    const CKeystrokeMap* map = m_app.m_pKeystrokeMap.get();
    // A null map and an unknown command both end as a negative index, so either gives an empty
    // text.
    const int i = map ? map->FindCommand(static_cast<uint16_t>(nID)) : -1;
    return i >= 0 ? map->GetBindingText(i) : std::string();
  }
  bool EditCheckRange(int& nFirst, int& nLast, const std::string& title) override {
    // The dialog is opened without its language choice here, and the value is only a placeholder
    // for the shared helper.
    int language = 0;
    return RunCheckRows(nFirst, nLast, language, title, false);
  }
  bool EditSpellCheckRange(int& nFirst, int& nLast, int& nLanguage) override {
    return RunCheckRows(nFirst, nLast, nLanguage, "Select Rows to Spell Check", true);
  }
  SpellCheckDecision AskSpelling(const SpellCheckProblem& problem) override {
    // The dialog is made at the first problem and kept for the following ones until EndSpellCheck,
    // so it is not opened afresh for each word. A check that finds nothing makes no dialog.
    if (!m_pSpellDlg) m_pSpellDlg = std::make_unique<CSpellCheckDlg>(&m_view);
    return m_pSpellDlg->Ask(problem);
  }
  void EndSpellCheck() override { m_pSpellDlg.reset(); }
  int RepairUserDictionary(const std::string& strPath, const std::string& strLanguage) override {
    return CRepairUsrDictDlg::Run(&m_view, strPath, strLanguage);
  }
  bool EditUserDictionary(std::vector<std::u16string>& words, const std::string& strPath) override {
    return CUserDictionaryDlg::Run(&m_view, words, strPath);
  }

private:
  bool RunCheckRows(int& nFirst, int& nLast, int& nLanguage, const std::string& title, bool bLanguage) {
    CCheckRowsDlg dlg(&m_view);
    dlg.m_strTitle = title;
    dlg.m_nFirst = nFirst;
    dlg.m_nLast = nLast;
    dlg.m_nCursor = m_view.GetGrid() ? m_view.GetGrid()->Core().GetCurrentRow() : 1;
    dlg.m_nLastRow = m_view.GetGrid() ? m_view.GetGrid()->Core().GetRowCount() : 1;
    dlg.m_bLanguage = bLanguage;
    dlg.m_nLanguage = nLanguage;
    // On cancel the caller's range and language stay untouched; they are written only after this
    // line.
    if (!dlg.Run()) return false;
    nFirst = dlg.m_nFirst;
    nLast = dlg.m_nLast;
    nLanguage = dlg.m_nLanguage;
    return true;
  }
  CQuilloApp& m_app;
  IViewFrame& m_frame;
  CCapFormView& m_view;
  std::unique_ptr<CSpellCheckDlg> m_pSpellDlg;
};

}  // namespace

// The Edit commands, row insertion and removal and the timing error settings go to the grid.
void CCapFormView::BuildGridCommands() {
  // Without a grid neither its host nor the commands of the modules below are made, so the
  // pointers stay null.
  if (!m_pGrid) return;
  m_pGridHost = std::make_unique<CViewGridHost>(m_app, m_frame, *this);
  // The lambdas below keep this reference; the grid is a child of the view and must stay the same
  // object as long as the commands exist.
  CFormGridCore& g = m_pGrid->Core();
  auto refresh = [this] { UpdatePanelButtonStates(); };
  using R = ViewRule;
  // The timing error settings: the rows' flags are checked again with the new ones.
  auto errorSettings = [this, &g] {
    if (!CErrorColorDlg::Run(this, *m_pConfiguration)) return;
    // The old flags are cleared before the new settings are loaded and the grid is redrawn, so no
    // row keeps a mark that was made under the old limits.
    if (CQuilloDoc* doc = m_app.GetDocument()) doc->ClearTimingFlags();
    g.ReloadErrorSettings();
    g.RefreshGrid(2);
  };
  // Undo and Redo refresh the panel only when they did something. The rows carry their own update
  // rule (kOwn) because undo, copy and paste each depend on what the grid can do at the moment.
  RegisterViewCommands(*this, {
      {ID_EDIT_UNDO, R::kOwn, [&g, refresh] { if (g.Undo()) refresh(); },
       [this, &g](CCmdUI& ui) { ui.Enable(!IsBusy() && g.CanUndo()); }},
      {ID_EDIT_REDO, R::kOwn, [&g, refresh] { if (g.Redo()) refresh(); },
       [this, &g](CCmdUI& ui) { ui.Enable(!IsBusy() && g.CanRedo()); }},
      {ID_EDIT_CUT, R::kOwn, [&g, refresh] { g.Cut(), refresh(); },
       [this, &g](CCmdUI& ui) { ui.Enable(!IsBusy() && g.CanCopy()); }},
      {ID_EDIT_COPY, R::kOwn, [&g, refresh] { g.Copy(), refresh(); },
       [this, &g](CCmdUI& ui) { ui.Enable(!IsBusy() && g.CanCopy()); }},
      {ID_EDIT_PASTE, R::kOwn, [&g, refresh] { g.Paste(), refresh(); },
       [this, &g](CCmdUI& ui) { ui.Enable(!IsBusy() && g.CanPaste()); }},
      {ID_EDIT_FIND, R::kOwn,
       [this, &g, refresh] {
         if (IsLive()) return;
         // Takes the text of an open cell editor into the document first, so the search also sees
         // what was just typed.
         g.TransferCurrentCell(true, false);
         m_pGrid->OnFind();
         refresh();
       },
       [this](CCmdUI& ui) { ui.Enable(!IsLive()); }},
      // Replace has no rule: it is enabled while a target runs it.
      {ID_EDIT_REPLACE, R::kNone,
       [this, &g, refresh] {
         if (IsLive()) return;
         g.TransferCurrentCell(true, false);
         m_pGrid->OnReplace();
         refresh();
       }},
  });
  // The rows' commands of the view's rule rows (RuleRows).
  OnCommand(ID_INSERT_ROWS, [this, &g, refresh] {
    // The update rule only greys the menu item, so the action tests again in case the command
    // arrives by another way.
    if (!IsBusy()) g.InsertRows(), refresh();
  });
  OnCommand(ID_DELETE_ROWS, [this, &g, refresh] {
    if (!IsBusy()) g.DeleteRows(true, true), refresh();
  });
  OnCommand(ID_SPELLING, [this, &g, refresh] {
    // The flag keeps a second check from starting while the first one waits in its dialog, where
    // the event loop is still running.
    if (!IsBusy() && !IsLive() && !g.m_bSpellCheckRunning) g.SpellCheck(), refresh();
  });
  for (int id : {ID_CAPTION_TIMING_ERROR_SETTINGS, ID_SUBTITLE_TIMING_ERROR_SETTINGS, ID_AUTO_TIME_STAMP_OPTIONS})
    OnCommand(id, errorSettings);
  // The central point for a changed current row: program buttons and row text first, then
  // waveform, edit text and preview. The device host sends the same message after a change of
  // device kind to get the same refresh.
  OnMessage(WM_GRID_ROW_CHANGED, [this, refresh](intptr_t, intptr_t) -> intptr_t {
    refresh();
    UpdateWaveformCaptions(false);
    UpdateCurrentRowDisplay();
    RefreshPreview();
    return 0;
  });
  // "Set Codi F&ont..." and the font column's right click: the rows' subtitle card font.
  auto codiFont = [this, &g] {
    if (IsLive()) return;
    g.SetCodiFont();
  };
  RegisterViewCommands(*this, {{ID_SET_CODI_FONT, R::kOwn, codiFont, [this](CCmdUI& ui) {
                                  const CCaptionControl* cc = m_app.m_pCaptionControl.get();
                                  // No device control gives -1, which matches none of the three
                                  // device numbers, so the item is off.
                                  const int t = cc != nullptr ? cc->GetDeviceIndex() : -1;
                                  ui.Enable(!IsBusy() && (t == 13 || t == 14 || t == 30));
                                }}});
  // The reader's row following (Auto Row with a movie): the caption on air becomes the current row.
  OnMessage(WM_AUTOSYNC_SHOW_ROWS, [this, &g](intptr_t w, intptr_t) -> intptr_t {
    const CQuilloDoc* doc = m_app.GetDocument();
    const int row = static_cast<int>(w);
    // Row 0 or less names no row, and the row that is already current needs no work; without this
    // test each repeated notice would redraw the previews.
    if (doc == nullptr || doc->m_bAutoSyncRunning || row < 1 || row == g.GetCurrentRow()) return 0;
    if (g.GotoRow(row)) {
      UpdateCurrentRowDisplay();
      RefreshPreview();
    }
    return 0;
  });
  OnMessage(WM_SET_CODI_FONT, [codiFont](intptr_t, intptr_t) -> intptr_t {
    codiFont();
    return 0;
  });
  OnMessage(WM_GRID_ACTIVATE_TEXT, [&g](intptr_t, intptr_t) -> intptr_t {
    // An editor that is already active is left alone, so text being typed is not disturbed.
    if (g.CurrentCol() == COL_TEXT && !g.GetEditor().bActive) g.ActivateEditor(-1, true);
    return 0;
  });
  // The grid's command modules: each is made with the grid's commands and registers its own. The final
  // check and the page setup of the grid's printing come with the trigger commands (app/CCapFormViewChecks.cpp).
  m_pEditingCommands = std::make_unique<CViewEditingCommands>(*this);
  m_pEditingCommands->BuildCommands();
  m_pToolCommands = std::make_unique<CViewToolCommands>(*this, m_frame);
  m_pToolCommands->BuildCommands();
  m_pTriggerCommands = std::make_unique<CViewTriggerCommands>(*this);
  m_pTriggerCommands->BuildCommands();
  BuildCheckAndPrintCommands(*this, m_app);
  m_pImageCommands = std::make_unique<CViewImageCommands>(*this);
  m_pImageCommands->BuildCommands();
  m_pPreviewModule->BuildCommands();
  BuildStyleCommands();
}

namespace {

// What the sender of caption lines asks of the grid.
class CViewGridSendHost : public IGridSendHost {
public:
  CViewGridSendHost(CFormGridCore& grid, const CConfiguration& config) : m_grid(grid), m_config(config) {}
  bool GetSelectedRows(int& nFirst, int& nLast) override {
    const std::vector<int> rows = m_grid.GetSelectedRows();
    // An empty selection, or one that holds nothing but the heading row 0, has no rows to send.
    // The first and last entries are used as the limits, so the list must be in ascending order.
    if (rows.empty() || rows.back() < 1) return false;
    // Row 0 is the heading: a selection of rows 0 to 5 is sent as 1 to 5.
    nFirst = std::max(1, rows.front());
    nLast = rows.back();
    return true;
  }
  int CurrentColumn() const override { return m_grid.CurrentCol(); }
  void CommitEdit() override { m_grid.TransferCurrentCell(true, false); }
  void SetCurrentCell(int nRow, int nColumn) override { m_grid.MoveCurrentCell(nRow, nColumn); }
  int CurrentRow() const override { return m_grid.GetCurrentRow(); }
  void SelectRows(int nFirst, int nLast) override { m_grid.SelectRows(nFirst, nLast); }
  void RefreshGrid() override { m_grid.RefreshGrid(2); }
  // Either enlarged layout counts, since both change how much of the form is left around the grid.
  bool FullScreenGrid() const override { return m_config.m_FullScrnGrid || m_config.m_SemiFullScrnGrid; }

private:
  CFormGridCore& m_grid;
  const CConfiguration& m_config;
};

// What the view offers its device commands and its playout display.
class CViewDeviceHost : public IDeviceViewHost {
public:
  CViewDeviceHost(CQuilloApp& app, IViewFrame& frame, CCapFormView& view) : m_app(app), m_frame(frame), m_view(view) {}
  CQuilloDoc* Document() override { return m_app.GetDocument(); }
  CGridCaptionSender* GridSender() override {
    CQuilloDoc* doc = m_app.GetDocument();
    CFormGrid* grid = m_view.GetGrid();
    // Sending needs all four, so null tells the caller that nothing can be sent at present.
    if (!doc || !grid || !m_app.m_pCaptionControl || !m_app.m_pConfiguration) return nullptr;
    // The sender is bound to one document. It is kept between calls and made again only when the
    // application has changed to another document.
    if (!m_pSender || m_pSenderDoc != doc) {
      m_pGridHost = std::make_unique<CViewGridSendHost>(grid->Core(), *m_app.m_pConfiguration);
      m_pSender = std::make_unique<CGridCaptionSender>(*doc, *m_app.m_pCaptionControl, *m_pGridHost);
      m_pSenderDoc = doc;
    }
    return m_pSender.get();
  }
  int CurrentRow() const override { return m_view.GetGrid() ? m_view.GetGrid()->Core().GetCurrentRow() : 1; }
  void SetGridCurrentCell(int nRow, int nColumn) override {
    if (CFormGrid* grid = m_view.GetGrid()) grid->Core().MoveCurrentCell(nRow, nColumn);
  }
  bool IsBusy() const override { return m_view.IsBusy(); }
  bool IsLive() const override { return m_view.IsLive(); }
  void OnDeviceKindChanged() override {
    m_frame.RebuildAccelerators();
    m_view.OnUpdate();
    // A new device kind can change how the row is shown, so the row is announced as changed
    // although the current row is the same.
    CUiLoop::Get().Messages().SendMessage(m_view.GetSafeHwnd(), WM_GRID_ROW_CHANGED, CurrentRow(), 0);
  }
  void RefreshPreview() override { m_view.RefreshPreview(); }
  void UpdateAllViews() override { m_view.OnUpdate(); }
  void StartStatusBlink() override { m_view.StartStatusBlink(); }
  void StopStatusBlink() override { m_view.StopStatusBlink(); }
  // The movie AutoSync plays: the document's, through the view's transport.
  bool HasVideoControl() const override { return m_app.m_pVideoCtrl != nullptr; }
  bool SyncMovieWithDocument() override {
    CViewTransport* t = m_view.GetTransport();
    return t != nullptr && t->SyncMovieWithDocument();
  }
  bool IsMovieOpen() const override { return m_app.m_pVideoCtrl && m_app.m_pVideoCtrl->IsFileOpen(); }
  bool IsMoviePlaying() const override { return m_app.m_pVideoCtrl && m_app.m_pVideoCtrl->IsPlaying(); }
  void StopMovie() override {
    if (m_app.m_pVideoCtrl) m_app.m_pVideoCtrl->Stop();
  }

private:
  CQuilloApp& m_app;
  IViewFrame& m_frame;
  CCapFormView& m_view;
  std::unique_ptr<CViewGridSendHost> m_pGridHost;
  std::unique_ptr<CGridCaptionSender> m_pSender;
  const CQuilloDoc* m_pSenderDoc = nullptr;
};

// A left click on the caption/subtitle switch: its right half selects subtitles. The click is the
// switch's own; the button does not run a command.
class CSwitchClickFilter : public QObject {
public:
  explicit CSwitchClickFilter(CViewDeviceCommands& commands) : m_commands(commands) {}

protected:
  bool eventFilter(QObject* pObject, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
      return false;
    auto* me = static_cast<QMouseEvent*>(e);
    // Other mouse buttons pass through to the button as usual.
    if (me->button() != Qt::LeftButton) return false;
    if (t == QEvent::MouseButtonPress) {
      auto* w = static_cast<QWidget*>(pObject);
      // The choice is made on the press. In a switch 80 wide, x = 39 selects captions and x = 40
      // subtitles.
      m_commands.OnSwitchClick(me->position().x() >= w->width() / 2.0);
    }
    // Press, release and double-click of the left button are all used up, so the button below
    // neither changes its state nor sends its own command.
    return true;
  }

private:
  CViewDeviceCommands& m_commands;
};

}  // namespace

// The caption device commands, the caption/subtitle switch and the playout display.
void CCapFormView::BuildDeviceCommands() {
  CCaptionControl* facade = m_app.m_pCaptionControl.get();
  // Without a caption device control the hosts, the commands and the playout display are not made;
  // ShowPlayoutRows, BeginPlayout and EndPlayout then do nothing.
  if (!facade) return;
  m_pDeviceHost = std::make_unique<CViewDeviceHost>(m_app, m_frame, *this);
  m_pDeviceCommands = std::make_unique<CViewDeviceCommands>(*facade, *m_pDeviceHost);
  m_pPlayout = std::make_unique<CPlayoutDisplay>(*facade, *m_pConfiguration, *m_pDeviceHost);
  CViewDeviceCommands& cmds = *m_pDeviceCommands;
  for (const CViewDeviceCommands::CommandRow& row : CViewDeviceCommands::Commands()) {
    // The member pointer is copied, so the lambda does not depend on the table row it came from.
    auto run = row.pfnRun;
    OnCommand(row.nId, [&cmds, run] { (cmds.*run)(); });
  }
  // Retrieve Caption: what a caption decoder reads back becomes rows from the grid's current row on.
  OnCommand(ID_RETRIEVE_CAPTION, [this, facade] {
    CQuilloDoc* doc = m_app.GetDocument();
    CTimecodeReader* reader = GetTimecodeReader();
    if (doc == nullptr || reader == nullptr) return;
    // The adapter, decoder, logic and sink live on the stack and refer to each other. This holds
    // because CRetrieveCapDlg::Run is the last use of them before the handler returns.
    CReaderRetrieveAdapter adapter(*reader);
    CCapDecoder decoder;
    // The live distributor: the window's pairs go to its targets, and each caption it cuts comes back to
    // the window (WM_RETRIEVE_PROGRESS, lParam 100) for the monitor.
    CRetrieveCapLogic* pLogic = nullptr;
    std::optional<CBwkStreamRetrieveAdapter> dist;
    if (m_app.m_pBwkStream)
      dist.emplace(*m_app.m_pBwkStream, [&pLogic] {
        // The callback has to exist before the logic, because the logic takes the distributor's
        // address. It therefore reaches the logic through pLogic, which is still null until the
        // next statements have run.
        if (pLogic != nullptr) pLogic->OnRowWritten(0, 100);
      });
    CRetrieveCapLogic logic(*facade, adapter, decoder, dist ? &*dist : nullptr);
    pLogic = &logic;
    const int current = m_pGrid != nullptr ? m_pGrid->Core().GetCurrentRow() : 0;
    // Without a grid or a current row, writing starts at row 1.
    const int first = current > 0 ? current : 1;
    CCaptionRowDocWriter sink(*doc, nullptr, first);
    // Started with YouTubeLive=1, the first run relays unattended: no rows written, started at once.
    const bool unattended = m_app.m_cmdInfo.YouTubeLive == 1 && !m_bUnattendedRetrieveDone;
    // Marks the unattended start as used, so a later Retrieve Caption in the same session opens
    // for the user in the normal way.
    m_bUnattendedRetrieveDone = m_bUnattendedRetrieveDone || unattended;
    CRetrieveCapDlg::Run(
        logic, &sink, first, this,
        [this](int nNextRow) {
          if (m_pGrid == nullptr || nNextRow < 1) return;   // the distributor's notice names no row
          m_pGrid->Core().GotoRow(nNextRow);
          m_pGrid->InvalidateAll();
        },
        unattended);
  });
  // The rules of the device commands (their actions are the device module's rows above).
  using R = ViewRule;
  ViewCommandTable rules;
  for (int id : {ID_SEND_CAPTION_LINES, ID_SEND_CAPTION_ERASE})
    rules.push_back({id, R::kOwn, nullptr,
                     [&cmds, facade](CCmdUI& ui) { ui.Enable(cmds.CanSend() && facade->IsCaptionDevice()); }});
  for (int id : {ID_BEEP_WHEN_SENDING_CAPTIONS, ID_BEEP_WHEN_SENDING_SUBTITLES})
    rules.push_back({id, R::kOwn, nullptr, [&cmds, facade, id](CCmdUI& ui) {
                       // One rule serves both beep commands: the id decides whether the caption or
                       // the subtitle case is asked about, while the check mark comes from a
                       // single flag they share.
                       ui.Enable(cmds.CanToggleBeep(id == ID_BEEP_WHEN_SENDING_SUBTITLES));
                       ui.SetCheck(facade->m_bBeepOnSend);
                     }});
  rules.push_back({ID_LIVE_CAPTION_ROLL_UP_1_BLANK_LINE, R::kOwn, nullptr,
                   [&cmds](CCmdUI& ui) { ui.Enable(cmds.CanRollUpBlankLine()); }});
  // These rows have no action, only the rule; the actions were registered above from the device
  // module's table.
  RegisterViewCommands(*this, rules);
  if (CToggleButton* b = GetButton(IDC_MAIN_FORM_CAPTIONS_BUTTON)) {
    m_pSwitchFilter = std::make_unique<CSwitchClickFilter>(cmds);
    b->installEventFilter(m_pSwitchFilter.get());
  }
}

void CCapFormView::ShowPlayoutRows(int nFirst, int nLast, int nFlags) {
  if (m_pPlayout) m_pPlayout->ShowPlayoutRows(nFirst, nLast, nFlags);
}

void CCapFormView::BeginPlayout() {
  if (m_pPlayout) m_pPlayout->BeginPlayout();
}

void CCapFormView::EndPlayout() {
  if (m_pPlayout) m_pPlayout->EndPlayout();
}

// ---- Tool windows -------------------------------------------------------------------------------------------

bool IsDefaultToolWindowPlace(int x, int y, int w, int h) {
  // The position 0, 0 counts as never chosen, so the window gets a calculated place.
  if (x == 0 && y == 0) return true;
  // The size is raised to at least one pixel, since an empty rectangle intersects nothing. One
  // visible pixel on any screen is enough to keep a saved place; x = 2500 with a single screen
  // 1920 wide asks for a new one.
  const QRect want(x, y, std::max(w, 1), std::max(h, 1));
  for (QScreen* s : QGuiApplication::screens())
    if (s->availableGeometry().intersects(want)) return false;
  return true;
}

// Tries the places in the order of the numbered steps and returns the first that fits: outside the
// main window, then outside but smaller, then over the band above the grid, and finally inside the
// main window. Only steps 2 and 3 can change the size.
QRect ToolWindowRect(const ToolWindowSpace& sp, const QSize& size, bool bTop, int nMinWidth) {
  const QRect& avail = sp.avail;
  const QRect& frame = sp.frame;
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow. A window taller than the screen is then placed at its top. The +1 is there because
  // QRect::bottom is the last row inside the rectangle.
  auto clampY = [&](int y, int h) { return std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() - h + 1)); };
  auto clampX = [&](int x, int w) { return std::clamp(x, avail.left(), std::max(avail.left(), avail.right() - w + 1)); };
  const int w = size.width(), h = size.height();
  const int yBeside = clampY(bTop ? sp.nTop + 10 : sp.nBottom - h - 10, h);
  // 1. Off the main window, beside it, at the size asked: right, left, below, above.
  const int right = avail.right() - frame.right(), left = frame.left() - avail.left();
  // With a screen ending at x = 1919 and the main window ending at 1399, 520 pixels are free; a
  // window 500 wide fits and starts at 1400.
  if (w <= right) return {frame.right() + 1, yBeside, w, h};
  if (w <= left) return {frame.left() - w, yBeside, w, h};
  if (h <= avail.bottom() - frame.bottom()) return {clampX(frame.right() - w + 1, w), frame.bottom() + 1, w, h};
  if (h <= frame.top() - avail.top()) return {clampX(frame.right() - w + 1, w), frame.top() - h, w, h};
  // 2. Beside it, narrower, where the screen leaves a strip the window can still use (its height in proportion).
  const int strip = std::max(right, left);
  if (strip >= nMinWidth && w > 0) {
    // The height shrinks by the same ratio as the width: 600 by 300 in a strip of 400 becomes 400
    // by 200. The wider of the two sides is used, and the right one when they are equal.
    const int nh = std::max(1, h * strip / w);
    return {right >= left ? frame.right() + 1 : avail.left(), clampY(bTop ? sp.nTop + 10 : sp.nBottom - nh - 10, nh),
            strip, nh};
  }
  // 3. Over the main window where it hides no grid column: the band above the grid, at its right end, smaller
  //    in proportion where the band is lower than the window (not narrower than nMinWidth).
  const int band = sp.nGridTop - sp.nTop - 20;
  // The band already has ten pixels taken off above and below. It is zero or negative when the
  // grid starts at the top of the area, and then this step is skipped.
  if (band > 0 && h > 0) {
    // A window of 600 by 300 over a band 150 high becomes 300 by 150. A band higher than the
    // window leaves the size alone.
    const int nh = std::min(h, band), nw = w * nh / h;
    // The smaller of the two widths is the limit, so a window that is already narrower than
    // nMinWidth is not refused for that.
    if (nw >= std::min(w, nMinWidth)) return {clampX(sp.client.right() - nw - 10, nw), sp.nTop + 10, nw, nh};
  }
  // 4. The screen holds no such place: inside the main window below its menus, at its right end.
  return {clampX(sp.client.right() - w - 10, w), clampY(bTop ? sp.nTop + 10 : sp.nBottom - h - 10, h), w, h};
}

QRect CCapFormView::DefaultToolWindowRect(const QSize& size, bool bTop, int nMinWidth) const {
  const QMainWindow& window = m_frame.FrameWindow();
  ToolWindowSpace sp;
  sp.frame = window.frameGeometry();
  // A window that has no screen yet is measured against the primary one, and without any screen
  // the frame itself is taken as the available area.
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  sp.avail = screen ? screen->availableGeometry() : sp.frame;
  // Everything is converted to global coordinates, because the frame and the screen area are given
  // that way and ToolWindowRect compares them directly.
  sp.client = QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
  const QWidget* central = window.centralWidget();
  sp.nTop = central ? central->mapToGlobal(QPoint(0, 0)).y() : sp.client.top();
  sp.nBottom = central ? central->mapToGlobal(QPoint(0, central->height())).y() : sp.client.bottom();
  const QWidget* gridArea = GetGridArea();
  // With the grid hidden the whole area down to the bottom counts as free, so the window may be
  // placed over it.
  sp.nGridTop = gridArea && gridArea->isVisible() ? gridArea->mapToGlobal(QPoint(0, 0)).y() : sp.nBottom;
  return ToolWindowRect(sp, size, bTop, nMinWidth);
}

QPoint CCapFormView::DefaultToolWindowPlace(const QSize& size, bool bTop) const {
  // Passing the full width as the minimum rules out the shrunken places, so the corner returned
  // belongs to a window of the size asked.
  return DefaultToolWindowRect(size, bTop, size.width()).topLeft();
}


void CCapFormView::CloseToolWindows() {
  // The two open marks are read before the windows are hidden and written back afterwards.
  // Whatever hiding does to them, the configuration still says which windows were open when the
  // view closed them.
  const int popupOpen = m_pConfiguration != nullptr ? m_pConfiguration->m_FullWinOpen : 0;
  const int waveOpen = m_pConfiguration != nullptr ? m_pConfiguration->m_WaveformWinOpen : 0;
  if (CFullSizeImageWin* popup = m_frame.FindFullSizeImageWin(); popup != nullptr && popup->IsPreviewVisible())
    popup->HidePreview();
  if (CAudioWaveformWin* wave = GetWaveformWindow(); wave != nullptr && wave->isVisible()) wave->HideWaveform();
  if (m_pConfiguration != nullptr) {
    m_pConfiguration->m_FullWinOpen = popupOpen;
    m_pConfiguration->m_WaveformWinOpen = waveOpen;
  }
}

// ---- The video window and dropped files ------------------------------------------------------------------

namespace {

// Files dragged over the view: which region the point is in (0 none, 1 the video area, 2 the grid, 3 the
// band between them), and the drop.
class CViewDropFilter : public QObject {
public:
  explicit CViewDropFilter(CCapFormView* pView) : QObject(pView), m_pView(pView) {}
  bool eventFilter(QObject* pWatched, QEvent* e) override {
    // The filter is installed on the view itself; events of other objects pass through.
    if (pWatched != m_pView) return false;
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      auto* d = static_cast<QDropEvent*>(e);
      // Moves are checked as well as the entry, so the pointer shows at each place whether a drop
      // would be taken there.
      const bool ok = d->mimeData()->hasUrls() && m_pView->DropRegionAt(d->position().toPoint()) != 0;
      if (ok) d->acceptProposedAction(); else d->ignore();
      return true;
    }
    if (e->type() == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(e);
      const QList<QUrl> urls = d->mimeData()->urls();
      if (!urls.isEmpty()) {
        // Only the first of several dropped files is used. An address that is no local file gives
        // an empty path, which OnDropFile ignores.
        std::string path = urls.front().toLocalFile().toStdString();
        if (path.size() > 2048) path.resize(2048);
        m_pView->OnDropFile(path, m_pView->DropRegionAt(d->position().toPoint()));
        d->acceptProposedAction();
      }
      return true;
    }
    return false;
  }

private:
  CCapFormView* m_pView;
};

}  // namespace

int CCapFormView::DropRegionAt(const QPoint& pt) const {
  QWidget* video = GetControl(IDC_MAIN_FORM_PREVIEW_AREA);
  QWidget* grid = GetGridArea();
  const bool full = m_pConfiguration != nullptr && (m_pConfiguration->m_FullScrnGrid || m_pConfiguration->m_SemiFullScrnGrid);
  const QRect g = grid != nullptr ? grid->geometry().adjusted(-4, -4, 4, 4) : QRect();
  // The grid is tested first, so a point in the four-pixel margins of both areas counts as the
  // grid.
  if (g.contains(pt)) return 2;
  // In the enlarged layouts the preview area is not considered; a point outside the grid is
  // treated like the band.
  if (full) return 3;
  const QRect v = video != nullptr ? video->geometry().adjusted(-4, -4, 4, 4) : QRect();
  if (v.contains(pt)) return 1;
  if (video != nullptr && grid != nullptr) {
    // The band is as wide as the video area. With the video ending at y = 300 and the grid
    // starting at 340, y = 320 lies outside both margins and gives region 3.
    const QRect band(video->geometry().left(), video->geometry().bottom(), video->geometry().width(),
                     grid->geometry().top() - video->geometry().bottom());
    if (band.contains(pt)) return 3;
  }
  return 0;
}

void CCapFormView::OnDropFile(const std::string& strPath, int nRegion) {
  if (strPath.empty() || nRegion == 0) return;
  // Region 3 belongs to both halves: the file first goes to the video settings and is then opened
  // or imported. Region 1 does only the first, region 2 only the second.
  if (nRegion == 1 || nRegion == 3) RunVideoSettings(strPath, false);
  if (nRegion == 2 || nRegion == 3) m_app.OpenOrImportFile(strPath);
}

void CCapFormView::AttachVideoWindow() {
  setAcceptDrops(true);
  // The filter becomes a child of the view, so Qt deletes it with the view. It is installed before
  // the return below, so files can be dropped even without a video control.
  installEventFilter(new CViewDropFilter(this));
  CVideoCtrl* video = m_app.m_pVideoCtrl.get();
  QWidget* area = GetControl(IDC_MAIN_FORM_PREVIEW_AREA);
  // The test of m_pPreview keeps a second call from making another preview and attaching the video
  // twice.
  if (video == nullptr || area == nullptr || m_pPreview != nullptr) return;
  m_pAudioSink = std::make_unique<CQtAudioSink>();
  // Without a sound device the control is given no sink at all, instead of one that cannot play.
  video->SetAudioSink(m_pAudioSink->HasDevice() ? m_pAudioSink.get() : nullptr);
  // The small caption preview fills the video area and holds the video control's window.
  m_pPreview = new CCapPreviewWnd(area);
  // The area can still have no size when this runs, so the preview and its bitmap are made at
  // least one pixel wide and high.
  m_pPreview->CreatePreview("SmallPreviewWnd", 0, 0, std::max(area->width(), 1), std::max(area->height(), 1), 118);
  m_pPreview->CreateBitmap(std::max(area->width(), 1), std::max(area->height(), 1));
  m_pPreview->SetBackColor(0x141414);
  m_pPreview->FillParent();
  m_pPreview->SetVideoCtrl(video);
  m_pPreview->SetPreviewKind(0);
  m_pPreview->AttachVideo();
  m_pVideoWindow = m_pPreview->GetVideoWindow();
  if (m_pVideoWindow != nullptr) m_pVideoWindow->hide();
}

// The order matters: the document and the video control outlive the view and must give up their
// pointers before the objects behind them are deleted.
void CCapFormView::DetachVideoWindow() {
  // The document no longer asks the view (it outlives it).
  CQuilloDoc* doc = m_app.GetDocument();
  // Only the view's own host is removed; a host set by someone else stays in place.
  if (doc != nullptr && doc->GetHost() == m_pDocHost.get()) doc->SetHost(nullptr);
  m_pDocHost.reset();
  // The control outlives the view: it lets go of the window and the sound output first.
  if (CVideoCtrl* video = m_app.m_pVideoCtrl.get()) {
    video->CloseAll();
    video->SetAudioSink(nullptr);
  }
  m_pTypingModule->ReleaseWaveformWindow();
  // The video window sits inside the preview, so it goes first. Deleting the preview first would
  // let Qt delete its child windows with it, and this pointer would then be deleted a second time.
  delete m_pVideoWindow;
  m_pVideoWindow = nullptr;
  delete m_pPreview;
  m_pPreview = nullptr;
  // The sink goes last, after the control has been told to use none.
  m_pAudioSink.reset();
}

// The host is made first and set on the document, which is also given the transcription mode from
// the configuration so that both start with the same value. The video window is attached after
// that.
void CCapFormView::BuildTranscriptionCommands() {
  // The document asks the view and the video control through its host from now on.
  m_pDocHost = std::make_unique<CViewDocumentHost>(*this, *m_pTypingModule);
  if (CQuilloDoc* doc = m_app.GetDocument()) {
    doc->SetHost(m_pDocHost.get());
    doc->m_bTranscriptionMode2 = m_pConfiguration != nullptr && m_pConfiguration->m_TranscriptionMode2 != 0;
  }
  AttachVideoWindow();
}
