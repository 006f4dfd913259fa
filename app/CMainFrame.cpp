// The main window.
#include "app/CMainFrame.h"

#include "devices/CTimecodeReader.h"
#include "document/CTimecode.h"

#include <algorithm>
#include <cstdio>

#include "grid/CFormGrid.h"

#include <QCloseEvent>
#include <QLayout>
#include <QShowEvent>
#include <QDate>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>

#include "app/CAboutDlg.h"
#include "app/CCapFormView.h"
#include "app/CKeymapDlg.h"
#include "app/CKeystrokeMap.h"
#include "app/CMainFrameMessages.h"
#include "app/CQuilloApp.h"
#include "app/CStringTable.h"
#include "app/CWordSubstitutionDlg.h"
#include "app/PanelImages.h"
#include "app/UpdateCheck.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"
#include "platform/TextEncoding.h"
#include "ui/core/CommandIds.h"
#include "ui/core/StringTable.h"
#include "ui/qt/CLockKeyState.h"
#include "ui/qt/CStatusPanes.h"
#include "ui/qt/CToolbarCustomizeDlg.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "video/render/IPreviewKeyer.h"
#include "video/ui/CFullSizeImageWin.h"

namespace {

// Builds the main window and keeps its toolbars, status bar, accelerators and stored placement in
// step with the configuration and the key map. OnCreate makes the bars, wires the commands,
// restores the placement and starts the update timer, in that order. Key input goes to the view,
// while RebuildAccelerators turns the key map into accelerators for the current kind of device.
// Pane 0 of the status bar carries messages and is held by a progress display until EndProgress;
// the other panes are refreshed by id. On closing, CanClose writes the toolbar visibility and the
// placement back to the configuration.
constexpr unsigned IDT_UPDATE_CHECK = 20;

// Commands that get an accelerator only while a caption device is in use. Together with the
// subtitle list below it decides which of two twin commands answers a key they share, so a new
// twin pair needs an entry in both lists.
constexpr int kCaptionDeviceCommands[] = {ID_CAPTION_DEVICE, ID_CAPTION_PROPERTIES, ID_SEND_CAPTION_LINES, ID_CAPTION_AUTOSYNC, ID_CAPTION_DISPLAY_PREVIEW_IMAGE, ID_HIGHLIGHT_ROWS_DURING_AUTOSYNC, ID_BLINKING_AUTOSYNC_STATUS, ID_CAPTION_PREVIEW_IMAGE_MATCHES_LINES_SENT, ID_CAPTION_FINAL_CHECKING,
                                          ID_CLEAR_CAPTION, ID_CAPTION_AUTOPREVIEW, ID_CAPTION_INITIALIZE_DEVICE, ID_SEND_CAPTION_ERASE, ID_CLOSE_DEVICE, ID_GO_TO_PASS_THROUGH_MODE, ID_CAPTION_JUMP_TO_NEXT_TIMING_ERROR, ID_CAPTION_JUMP_TO_PREVIOUS_TIMING_ERROR};
constexpr int kSubtitleDeviceCommands[] = {ID_SEND_SUBTITLE_LINES, ID_CLEAR_SUBTITLE, ID_SUBTITLE_PREVIEW_IMAGE_MATCHES_LINES_SENT, ID_SUBTITLE_AUTOPREVIEW, ID_SUBTITLE_FINAL_CHECKING, ID_SUBTITLE_DISPLAY_PREVIEW_IMAGE, ID_HIGHLIGHT_ROWS_DURING_AUTOPREVIEW, ID_BLINKING_AUTOPREVIEW_STATUS, ID_SUBTITLE_DEVICE,
                                           ID_SUBTITLE_PROPERTIES, ID_SUBTITLE_INITIALIZE_DEVICE, ID_SUBTITLE_AUTOSYNC, ID_SEND_SUBTITLE_ERASE, ID_SUBTITLE_JUMP_TO_NEXT_TIMING_ERROR, ID_SUBTITLE_JUMP_TO_PREVIOUS_TIMING_ERROR};

// Taking the array by reference lets N be deduced, so the two lists can differ in length.
template <size_t N>
bool In(const int (&ids)[N], int id) {
  for (int x : ids)
    if (x == id) return true;
  return false;
}

// The status bar's indicators in pane order with the string that sizes each.
std::vector<std::pair<int, std::string>> Indicators(bool bLive) {
  std::vector<std::pair<int, std::string>> v;
  // The order fixes the pane indices: 0 is the message pane, 1 the output mode and 2 the operating
  // mode. The press handler in OnCreate relies on index 2.
  for (int id : {0, ID_INDICATOR_OUTPUT_MODE, ID_INDICATOR_OPERATING_MODE, ID_INDICATOR_READER_TIME_CODE, ID_INDICATOR_TIME_CODE_MODE, ID_INDICATOR_VIDEO_MODE, ID_INDICATOR_CHANNEL, ID_INDICATOR_DEVICE, ID_INDICATOR_COLUMN}) v.push_back({id, LoadUiString(id)});
  // The live layout shows the caption position in place of the Caps Lock and Num Lock panes.
  if (bLive) {
    v.push_back({ID_INDICATOR_POSITION, LoadUiString(ID_INDICATOR_POSITION)});
  } else {
    v.push_back({ID_INDICATOR_CAPS, LoadUiString(ID_INDICATOR_CAPS)});
    v.push_back({ID_INDICATOR_NUM, LoadUiString(ID_INDICATOR_NUM)});
  }
  return v;
}

}  // namespace

// The configuration pointer is borrowed from the application, which must outlive the frame.
// setCentralWidget hands the view to Qt, so the destructor does not delete it.
CMainFrame::CMainFrame(CQuilloApp& app) : m_app(app), m_pConfiguration(app.m_pConfiguration.get()) {
  m_pView = new CCapFormView(app, *this, this);
  setCentralWidget(m_pView);
}

CMainFrame::~CMainFrame() {
  ReleaseFullSizeImageWin();
  // Timers go before the members they would reach, so that no tick arrives at a half-destroyed
  // frame.
  CUiLoop::Get().Timers().KillAll(this);
  ReleaseMonitor();
  m_pMessages.reset();   // stops AutoSync
  if (m_hWnd != 0) CUiLoop::Get().Messages().Unregister(m_hWnd);
}

CQuilloDoc* CMainFrame::GetActiveDocument() const { return m_app.GetDocument(); }

// Only the command decides the picture; the toolbar id and the index are ignored. A command
// without a picture gets an empty icon.
QIcon CMainFrame::ToolbarIcon(int, int nCommand, int) {
  const QImage img = DrawToolbarImage(nCommand);
  return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

// Replaces the whole set of panes, so the idle message has to be put back afterwards. The layout
// is remembered for SetLiveStatusLayout, which calls here only on a change.
void CMainFrame::SetIndicators(bool bLive) {
  m_bLiveLayout = bLive;
  Panes()->SetIndicators(Indicators(bLive));
  Panes()->SetPaneText(0, LoadUiString(ID_IDLE_MESSAGE));
}

bool CMainFrame::OnCreate() {
  // Marks the frame as not ready while it is being built; it is cleared just before the successful
  // return and stays set when a toolbar cannot be made.
  m_bClosing = 1;
  // 2. The menu bar from menu 143.
  LoadMenuBar(143);
  // 4 to 6. The toolbars and the status bar.
  QToolBar* main = CreateToolBar(129, "Main", [this](int c, int i) { return ToolbarIcon(129, c, i); });
  QToolBar* anc = CreateToolBar(342, "Ancillary", [this](int c, int i) { return ToolbarIcon(342, c, i); });
  QToolBar* vtr = CreateToolBar(340, "VTR", [this](int c, int i) { return ToolbarIcon(340, c, i); });
  if (!main || !anc || !vtr) return false;
  main->setVisible(m_pConfiguration->m_ShowMainToolbar != 0);
  anc->setVisible(m_pConfiguration->m_ShowAncillaryToolbar != 0);
  vtr->setVisible(m_pConfiguration->m_ShowVtrToolbar != 0);
  // The menu buttons and the pictures the reset rules give (the position buttons show the remembered codes).
  for (QToolBar* tb : {main, anc, vtr}) OnToolbarReset(tb);
  // Comes after the resets, because it fills in a text only where a button has none, and the
  // position and shuttle buttons have received theirs by then.
  UpdateToolbarTips();
  SetIndicators(false);
  // The command is posted, not run here, so it is carried out from the message loop after the
  // mouse press has been dealt with.
  Panes()->m_onPanePressed = [this](int nIndex) {
    // A press on the mode pane asks for the transcription mode command.
    if (nIndex == 2) CUiLoop::Get().Messages().PostMessage(m_pView->GetSafeHwnd(), WM_COMMAND, ID_OLD_TRANSCRIPTION_MODE);
  };
  BuildCommands();
  BuildAutoSync();
  // 12. The window position.
  // The first start's size, no higher than the screen's available area (the first show fits the frame's edges
  // too); the first show widens it for the grid as far as the screen allows.
  QSize first(1180, 860);
  // On a screen with 768 available lines the first height becomes 768 instead of 860; the width is
  // left alone here.
  if (const QScreen* scr = QGuiApplication::primaryScreen())
    first.setHeight(std::min(first.height(), scr->availableGeometry().height()));
  resize(first);
  // The grid fit on first show is wanted only when no stored placement could be used; a restored
  // size is not changed.
  m_bFitGridOnShow = !RestoreWindowPosition(m_pConfiguration->m_WindowPos);
  // 13. The splash, and the update check every five minutes.
  CSplashWnd::EnableSplash(!m_app.IsCommandLineMode() && !HasMessageBoxHook());
  CSplashWnd::ShowSplash(this, m_pConfiguration->m_WindowPos);
  // 300000 ms is five minutes; OnTimer acts on every third tick that qualifies.
  CUiLoop::Get().Timers().SetTimer(this, IDT_UPDATE_CHECK, 300000);
  m_bClosing = 0;
  return true;
}

void CMainFrame::BuildCommands() {
  OnCommand(126, [this] { OnCustomize(); });
  OnUpdate(126, [](CCmdUI& ui) { ui.Enable(true); });
  // The position menus: code = 3 x justification + position, slot = position.
  OnCommandRange(ID_1_LEFT_JUSTIFY_LEFT_POSITION, ID_3_RIGHT_JUSTIFY_RIGHT_POSITION, [this](int id) {
    // The nine menu ids must be consecutive. The sixth gives code 5, which is justification 1
    // (center) and position 2 (right), so it goes to slot 2.
    const int code = id - ID_1_LEFT_JUSTIFY_LEFT_POSITION;
    SetJustifyPosButton(code, code % 3);
  });
  OnUpdateRange(ID_1_LEFT_JUSTIFY_LEFT_POSITION, ID_3_RIGHT_JUSTIFY_RIGHT_POSITION, [this](CCmdUI& ui) {
    const int code = ui.GetID() - ID_1_LEFT_JUSTIFY_LEFT_POSITION;
    const int slot = code % 3;
    const int stored = slot == 0 ? m_pConfiguration->m_JustifyPos0 : slot == 1 ? m_pConfiguration->m_JustifyPos1
                                                                               : m_pConfiguration->m_JustifyPos2;
    // Each slot remembers one code, so one item is checked among the three that share a position.
    ui.SetCheck(stored == code);
  });
  OnCommand(ID_CUSTOMIZE_KEYSTROKES, [this] {
    CKeystrokeMap* map = m_app.m_pKeystrokeMap.get();
    if (!map) return;
    if (CKeymapDlg::Run(*map, this)) {
      // The empty path selects the default file, and without a reporter a failed save shows no
      // message. The edited map is used for this run either way.
      map->Save({}, nullptr);
      // Also refreshes the toolbar tips, so only the view's own tips are left to update.
      RebuildAccelerators();
      if (m_pView) m_pView->UpdateToolTips();
    }
  });
  // Configure Word Substitution: the list and its two settings; a changed list is saved to its default
  // file and, while live substitution is on, its live lists are rebuilt.
  OnCommand(ID_CONFIGURE_WORD_SUBSTITUTION, [this] {
    CWordSubstitutionList* list = m_app.m_pWordSubstitutionList.get();
    if (!list || !m_pConfiguration) return;
    if (CWordSubstitutionDlg::Run(*list, m_pConfiguration->m_WordSubstitutionMatchCase,
                                  m_pConfiguration->m_WordSubstitutionDisableWarning, this)) {
      list->Save({}, &m_app.ShellReporter());
      if (m_pConfiguration->m_EnableLiveWordSubstitution) list->BuildLiveLists();
    }
  });
  BuildFrameCommands();
}

// Must run again whenever the map, the kind of device or the transcription setting changes, since
// all three decide which bindings are added. Without a map the table is left empty.
void CMainFrame::RebuildAccelerators() {
  Accelerators().Clear();
  const CKeystrokeMap* map = m_app.m_pKeystrokeMap.get();
  if (!map) return;
  const bool bCaption = IsCaptionDevice();
  for (int i = 0; i < map->GetCount(); ++i) {
    const int cmd = map->GetCommand(i);
    // Twins sit in the map under the same combination. With a caption device the caption command
    // is added and the subtitle one skipped, otherwise the reverse, so the two do not compete for
    // the key. Commands in neither list pass both tests.
    if (In(kCaptionDeviceCommands, cmd) && !bCaption) continue;
    if (In(kSubtitleDeviceCommands, cmd) && bCaption) continue;
    if (!CKeystrokeMap::IsCommandActive(static_cast<uint16_t>(cmd))) continue;
    Accelerators().Add(map->GetModifiers(i), map->GetKey(i), cmd);
  }
  UpdateToolbarTips();
}

void CMainFrame::UpdateMenuAcceleratorTexts(QMenu* pMenu) {
  // A std::function, because the lambda calls itself for submenus. The depth limit ends the walk
  // if menus are nested beyond 20 levels.
  std::function<void(QMenu*, int)> walk = [&](QMenu* m, int depth) {
    if (depth > 20) return;
    for (QAction* a : m->actions()) {
      if (a->menu()) {
        walk(a->menu(), depth + 1);
        continue;
      }
      const QVariant v = a->property("quilloCommand");
      // Separators and entries that carry no command id are passed over.
      if (!v.isValid() || v.toInt() <= 0) continue;
      CCmdUI ui(v.toInt(), CmdUIKind::MenuItem, a->text().toStdString());
      m_app.AppendAcceleratorText(ui);
      a->setText(QString::fromStdString(ui.GetText()));
    }
  };
  walk(pMenu, 0);
}

void CMainFrame::OnMenuItemUpdated(CCmdUI& ui) { m_app.AppendAcceleratorText(ui); }

// Stores the code, then updates the toolbar button and the view. Values out of range are ignored,
// but the caller must see to it that code % 3 equals the slot, as both callers here do.
void CMainFrame::SetJustifyPosButton(int nCode, int nSlot) {
  if (nCode < 0 || nCode > 8 || nSlot < 0 || nSlot > 2) return;
  int& stored = nSlot == 0 ? m_pConfiguration->m_JustifyPos0 : nSlot == 1 ? m_pConfiguration->m_JustifyPos1
                                                                           : m_pConfiguration->m_JustifyPos2;
  stored = nCode;
  static const int kSlotButton[3] = {ID_LEFT, ID_CENTER, ID_RIGHT};
  static const char* const kCodeName[9] = {"Left/Left",  "Left/Center",  "Left/Right",  "Center/Left", "Center/Center",
                                           "Center/Right", "Right/Left", "Right/Center", "Right/Right"};
  if (QAction* a = FindToolAction(kSlotButton[nSlot])) {
    a->setText(kCodeName[nCode]);
    // ARGB32 gives the pixels an alpha channel that the recolouring below can read and write.
    const QImage img = DrawPanelImage(PositionImageOfCode(nCode)).convertToFormat(QImage::Format_ARGB32);
    // Toolbar pictures are dark on the light bar.
    QImage dark = img;
    for (int y = 0; y < dark.height(); ++y)
      for (int x = 0; x < dark.width(); ++x) {
        const QColor c = dark.pixelColor(x, y);
        // Only the alpha of the source is kept: a half transparent white pixel becomes half
        // transparent dark grey, so smooth edges survive.
        dark.setPixelColor(x, y, QColor(40, 40, 48, c.alpha()));
      }
    a->setIcon(QIcon(QPixmap::fromImage(dark)));
  }
  if (m_pView) m_pView->SetJustifyPosButtonImage(nCode);
}

void CMainFrame::SetLiveStatusLayout(bool bLive) {
  if (bLive != m_bLiveLayout) SetIndicators(bLive);
}

// Without a caption control the answer is false, so RebuildAccelerators then takes the subtitle
// commands.
bool CMainFrame::IsCaptionDevice() const {
  return m_app.m_pCaptionControl && m_app.m_pCaptionControl->IsCaptionDevice();
}

void CMainFrame::SetShuttleSpeedButton(const std::string& strLabel) {
  QToolBar* vtr = findChild<QToolBar*>("toolbar340");
  QAction* a = FindToolAction(ID_CURRENT_VTR_SHUTTLE_SPEED);
  // Returns before the picture number is recorded, so a call made after the bar is shown again
  // still draws the current speed.
  if (!vtr || vtr->isHidden() || !a || !a->isVisible()) return;
  const int image = ShuttleSpeedImageOfLabel(strLabel);
  // 0 stands for a label without a picture. An unchanged picture is not drawn again.
  if (image == 0 || image == m_nShuttleImage) return;
  m_nShuttleImage = image;
  a->setIcon(QIcon(QPixmap::fromImage(DrawShuttleSpeedImage(image))));
}

void CMainFrame::OnToolbarReset(QToolBar* pBar) {
  if (!pBar) return;
  if (pBar->objectName() == "toolbar340") {
    // The shuttle speed button shows the rate, 1x after a reset.
    if (QAction* a = FindToolAction(ID_CURRENT_VTR_SHUTTLE_SPEED)) {
      // The number is recorded along with the icon; otherwise SetShuttleSpeedButton would compare
      // against the picture shown before the reset and might skip a needed change.
      m_nShuttleImage = 14;
      a->setIcon(QIcon(QPixmap::fromImage(DrawShuttleSpeedImage(14))));
      a->setText("Current VTR shuttle speed");
    }
  } else if (pBar->objectName() == "toolbar129") {
    // The position buttons open their menus of justification and position; each shows its remembered code.
    const int kButton[3] = {ID_LEFT, ID_CENTER, ID_RIGHT}, kMenu[3] = {154, 155, 156};
    const int stored[3] = {m_pConfiguration->m_JustifyPos0, m_pConfiguration->m_JustifyPos1,
                           m_pConfiguration->m_JustifyPos2};
    // Each slot accepts only codes with its own position: 0, 3 and 6 for left, 1, 4 and 7 for
    // center, 2, 5 and 8 for right. Anything else falls back to 0, 4 or 8. A stored 5 in slot 0
    // becomes 0, and SetJustifyPosButton writes that back to the configuration.
    const int code[3] = {stored[0] == 3 || stored[0] == 6 ? stored[0] : 0,
                         stored[1] == 1 || stored[1] == 7 ? stored[1] : 4,
                         stored[2] == 2 || stored[2] == 5 ? stored[2] : 8};
    for (int slot = 0; slot < 3; ++slot) {
      QAction* a = FindToolAction(kButton[slot]);
      auto* button = a ? qobject_cast<QToolButton*>(pBar->widgetForAction(a)) : nullptr;
      if (!button) continue;
      // A button that survives the reset keeps its menu, so repeated resets do not pile up menus.
      if (!button->menu()) button->setMenu(CreatePopupMenu(LoadMenuResource(kMenu[slot]), button));
      button->setPopupMode(QToolButton::MenuButtonPopup);
      SetJustifyPosButton(code[slot], slot);
    }
  }
}

void CMainFrame::OnCustomize() {
  CToolbarCustomizeDlg dlg(GetToolBars(), [this](QToolBar* bar) { ResetToolBar(bar); }, this);
  dlg.exec();
  // The visibility is kept as the close keeps it.
  for (QToolBar* tb : GetToolBars()) {
    // isHidden reports whether the bar itself was hidden; isVisible would also be false while the
    // frame is not on screen.
    if (tb->objectName() == "toolbar129") m_pConfiguration->m_ShowMainToolbar = !tb->isHidden();
    if (tb->objectName() == "toolbar342") m_pConfiguration->m_ShowAncillaryToolbar = !tb->isHidden();
    if (tb->objectName() == "toolbar340") m_pConfiguration->m_ShowVtrToolbar = !tb->isHidden();
  }
}

// QMainWindow calls this for the context menu of its toolbars. The toggle actions belong to the
// bars; only the Customize entry is made here.
QMenu* CMainFrame::createPopupMenu() {
  auto* m = new QMenu(this);
  for (QToolBar* tb : GetToolBars()) m->addAction(tb->toggleViewAction());
  m->addSeparator();
  QAction* customize = m->addAction("Customize...");
  // The property gives the entry its command id, in the same form as the ids that the menu walk
  // and the toolbar tips read.
  customize->setProperty("quilloCommand", 126);
  QObject::connect(customize, &QAction::triggered, this, [this] { ExecuteCommand(126); });
  return m;
}

void CMainFrame::UpdateToolbarTips() {
  const CKeystrokeMap* map = m_app.m_pKeystrokeMap.get();
  for (QToolBar* tb : GetToolBars())
    for (QAction* a : tb->actions()) {
      const int cmd = a->property("quilloCommand").toInt();
      if (cmd <= 0) continue;
      const char* s = LoadStringText(cmd);
      if (!s) continue;
      const std::string full(s);
      const size_t nl = full.find('\n');
      // The string holds a long text, a newline and the short tip: "Open a document\nOpen" gives
      // "Open". Without a newline the whole string is the tip.
      const std::string tip = nl == std::string::npos ? full : full.substr(nl + 1);
      // The position and shuttle buttons carry texts of their own; only their tips change.
      if (a->text().isEmpty()) a->setText(QString::fromStdString(tip));
      std::string text = tip;
      if (map) {
        // Finds the first binding of the command, so a command with several keys shows one of
        // them, as in "Open (Ctrl+O)".
        const int i = map->FindCommand(static_cast<uint16_t>(cmd));
        if (i >= 0) text += " (" + map->GetBindingText(i) + ")";
      }
      // The limit counts the key text too, so a long tip may lose the end of its key name.
      if (text.size() > 80) text.resize(80);
      a->setToolTip(QString::fromStdString(text));
    }
}

void CMainFrame::OnIdleUpdate() {
  if (m_pView) m_pView->UpdateDialogControls();
  FlushMonitorLog();
  UpdateSizeLock();
}

// Takes the document's title, else the file name from its path, else "Untitled". With no slash in
// the path, find_last_of gives npos and npos + 1 is 0, so the whole path is used.
std::string CMainFrame::MakeTitle() const {
  std::string title;
  if (const CQuilloDoc* doc = GetActiveDocument()) {
    if (!doc->GetTitle().empty())
      title = Utf16ToUtf8(doc->GetTitle());
    else if (!doc->GetPathName().empty())
      title = doc->GetPathName().substr(doc->GetPathName().find_last_of('/') + 1);
    else
      title = "Untitled";
  }
  return title + " - Quillora v" + ShortVersionText();
}

void CMainFrame::OnUpdateFrameTitle() {
  const QString t = QString::fromStdString(MakeTitle());
  // Called from every paint, so the title is set only when it has changed.
  if (windowTitle() != t) setWindowTitle(t);
}

void CMainFrame::paintEvent(QPaintEvent* e) {
  OnUpdateFrameTitle();
  CFrameWnd::paintEvent(e);
}

void CMainFrame::showEvent(QShowEvent* e) {
  CFrameWnd::showEvent(e);
  if (!m_bFitGridOnShow) return;
  // Cleared before the fit, so that later shows, and any show event the resizing may cause, leave
  // the size alone.
  m_bFitGridOnShow = false;
  FitGridOnFirstShow();
}

// Fits the height first, then widens the window until the grid's columns show or the screen ends.
// A maximized or full screen window is left as it is.
void CMainFrame::FitGridOnFirstShow() {
  CFormGrid* grid = m_pView ? m_pView->GetGrid() : nullptr;
  if (!grid || isMaximized() || isFullScreen()) return;
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect avail = s->availableGeometry();
  // The first window fits the screen's height, so that its status bar is in view.
  const int frameExtraH = frameGeometry().height() - height();
  if (height() + frameExtraH > avail.height())
    resize(width(), std::max(minimumSizeHint().height(), avail.height() - frameExtraH));
  if (frameGeometry().bottom() > avail.bottom() || frameGeometry().top() < avail.top())
    move(x(), std::max(avail.top(), avail.bottom() + 1 - frameGeometry().height()));
  // Applies the pending layout now; otherwise the viewport width read next could still be that of
  // the old size.
  if (QLayout* l = layout()) l->activate();
  const int need = grid->ContentWidth() - grid->viewport()->width();
  if (need <= 0) return;
  const int frameExtra = frameGeometry().width() - width();
  // With width 1180, need 150, 1280 available and a frame extra of 10, the result is min(1332,
  // 1270) = 1270.
  const int w = std::min(width() + need + 2, avail.width() - frameExtra);
  if (w <= width()) return;
  resize(w, height());
  // Kept on the screen: moved left as far as its new width needs.
  const QRect f = frameGeometry();
  // QRect::right() is the last pixel inside. A right edge of 1300 against 1279 moves the window 21
  // to the left, but not past the left edge of the available area.
  if (f.right() > avail.right()) move(std::max(avail.left(), x() - (f.right() - avail.right())), y());
}

void CMainFrame::PreTranslateChar(char16_t ch) {
  if (m_pView) m_pView->OnCharTyped(ch);
}

// The view decides on both presses and releases, and its answer is passed back unchanged.
bool CMainFrame::PreTranslateKey(const KeyStroke& key, bool bDown) {
  if (!m_pView) return false;
  return bDown ? m_pView->DispatchKeystroke(key) : m_pView->OnKeyUp(key);
}

void CMainFrame::RefreshStatusPane(int nId) {
  CStatusPanes* panes = Panes();
  const int i = panes != nullptr ? panes->CommandToIndex(nId) : -1;
  // An id missing from the current layout is skipped, such as the lock key panes in the live
  // layout, and so is the message pane at 0.
  if (i > 0) UpdateStatusPane(i, nId);
}

void CMainFrame::SetBlinkPhase(bool bLive, bool bShown) {
  if (bLive)
    m_bLiveBlinkOn = bShown ? 1 : 0;
  else
    m_bStatusBlinkOn = bShown ? 1 : 0;
  // An off phase clears both flags, whichever was named; an on phase sets one and leaves the other
  // as it was.
  if (!bShown) m_bLiveBlinkOn = m_bStatusBlinkOn = 0;
}

void CMainFrame::UpdateStatusPane(int nIndex, int nId) {
  CStatusPanes* panes = Panes();
  // Pane 0 belongs to the status messages and the progress display, so the refresh by id keeps off
  // it.
  if (nIndex == 0 || m_bPrintPreview) return;
  const CQuilloDoc* doc = GetActiveDocument();
  const CCaptionControl* dev = m_app.m_pCaptionControl.get();
  switch (nId) {
    case ID_INDICATOR_OUTPUT_MODE:  // output mode of the caption device: no device is driven in this build
      if (!dev || !dev->IsDeviceOpen() || !dev->IsCaptionDevice())
        panes->SetPaneText(nIndex, "  "), panes->SetPaneColors(nIndex, 0xC0C0C0, 0x000000);
      else
        panes->SetPaneText(nIndex, " Encoding "), panes->SetPaneColors(nIndex, 0x00C000, 0x000000);
      break;
    case ID_INDICATOR_OPERATING_MODE: {  // operating mode
      std::string text;
      // Colours are in COLORREF order, 0x00BBGGRR, so 0x008000 is green and 0xC00000 is blue.
      COLORREF back = 0xC0C0C0, fore = 0x000000;
      if (!doc) {
        // Without a document the last mode text is shown again.
        text = m_strLastModeText;
        if (m_bStatusBlinkOn) back = 0x008000, fore = 0xFFFFFF;
      } else if (doc->m_bAutoSyncRunning) {
        text = doc->m_bAutoSyncDisplayOnly ? " AutoPreview " : " AutoSync ";
        if (m_bStatusBlinkOn) back = 0x008000, fore = 0xFFFFFF;
      } else if (m_pView != nullptr && m_pView->IsLive()) {
        // Live captioning: green while the device link is up (brighter in the blink's on phase), else blue.
        text = " Live ";
        fore = 0xFFFFFF;
        back = dev != nullptr && dev->IsDeviceOpen() ? (m_bLiveBlinkOn ? 0x00C000 : 0x008000) : 0xC00000;
      } else if (m_pConfiguration->m_TranscriptionMode) {
        text = " Old Transcription Mode ";
      } else if (m_pConfiguration->m_TranscriptionMode2) {
        text = " Transcription Mode ";
      } else {
        text = " Edit ";
      }
      m_strLastModeText = text;
      panes->SetPaneText(nIndex, text);
      panes->SetPaneColors(nIndex, back, fore);
      break;
    }
    case ID_INDICATOR_READER_TIME_CODE: {  // the time-code reader's display: its last reading
      CTimecode reading;
      if (CTimecodeReader* reader = m_pView != nullptr ? m_pView->GetTimecodeReader() : nullptr) reader->GetTimecode(&reading);
      panes->SetPaneText(nIndex, " " + reading.GetText());
      break;
    }
    case ID_INDICATOR_TIME_CODE_MODE: {
      // Without a document mode 1 is assumed, which shows " D".
      const int mode = doc ? doc->GetTimeCodeMode() : 1;
      panes->SetPaneText(nIndex, mode == 1 ? " D" : mode == 2 ? " P" : mode == 3 ? " F" : " N");
      break;
    }
    case ID_INDICATOR_VIDEO_MODE: {
      // Without a document the value is 0, and any value not listed below shows as NTSC.
      const int v = doc ? m_pConfiguration->m_VideoMode : 0;
      panes->SetPaneText(nIndex, v == 1 ? " PAL" : v == 3 ? " HD720" : v == 4 ? " HD1080" : v == 5 ? " UHD-1" : " NTSC");
      break;
    }
    case ID_INDICATOR_CHANNEL: panes->SetPaneText(nIndex, dev && dev->IsCaptionDevice() ? " C1" : " "); break;
    case ID_INDICATOR_DEVICE: panes->SetPaneText(nIndex, " No Device"); break;
    case ID_INDICATOR_COLUMN: {  // the caret column of the caption being edited
      int col = -1;
      const bool bCol = m_pView && m_pView->GetGrid() && m_pView->GetGrid()->Core().GetCaretColumn(col);
      char text[16] = "";
      // The pane stays empty without a caret or past column 99; column 7 shows as "Col 07".
      if (bCol && col >= 0 && col <= 99) std::snprintf(text, sizeof text, "Col %02d", col);
      panes->SetPaneText(nIndex, text);
      break;
    }
    case ID_INDICATOR_POSITION: {  // the live caption's row, left indent and roll-up depth
      int row = 15, indent = 0, rollUp = 3;
      if (dev != nullptr) {
        row = dev->m_nTannetYPos;
        indent = dev->GetBlock().LeftIndent;
        // Depths outside 2 to 4 keep the default of 3.
        if (dev->GetBlock().RollUpLines >= 2 && dev->GetBlock().RollUpLines <= 4) rollUp = dev->GetBlock().RollUpLines;
      }
      char text[32];
      // The defaults give "V15L00R3". Clamping to 0 to 99 keeps row and indent at two digits, so
      // the text does not outgrow its pane.
      std::snprintf(text, sizeof text, "V%02dL%02dR%d", std::clamp(row, 0, 99), std::clamp(indent, 0, 99), rollUp);
      panes->SetPaneText(nIndex, text);
      break;
    }
    case ID_INDICATOR_CAPS: panes->SetPaneText(nIndex, CLockKeyState::Get().IsCapsLockOn() ? "CAP" : ""); break;
    case ID_INDICATOR_NUM: panes->SetPaneText(nIndex, CLockKeyState::Get().IsNumLockOn() ? "NUM" : ""); break;
    default: CFrameWnd::UpdateStatusPane(nIndex, nId);
  }
}

void CMainFrame::SetStatusMessage(const std::string& strText) {
  // A message would overwrite the text beside the progress bar, so it is dropped while one is
  // shown, not kept for later.
  if (m_bProgressShown) return;
  Panes()->SetPaneText(0, strText);
}

bool CMainFrame::BeginProgress(int nLower, int nUpper, int nTextId) {
  // Text id 0 selects string 170; a string that cannot be loaded leaves just the dots.
  const char* s = LoadStringText(nTextId == 0 ? 170 : nTextId);
  return BeginProgressText(nLower, nUpper, std::string(s ? s : "") + "...");
}

bool CMainFrame::BeginProgressText(int nLower, int nUpper, const std::string& strText) {
  if (!m_app.m_bInitDone || !m_app.m_pCaptionControl) return false;
  // A second start ends the running display first, so two bars are not stacked; the first caller's
  // steps then move the new bar.
  if (m_bProgressShown) EndProgress();
  Panes()->SetPaneText(0, strText);
  QRect r = Panes()->GetItemRect(0).adjusted(1, 1, -1, -1);
  r.setRight(r.right() - 5);
  // Leaves room for the text at an estimated 7 pixels per byte, so "Saving..." moves the left edge
  // by 63.
  r.setLeft(r.left() + 7 * static_cast<int>(strText.size()));
  m_bProgressShown = Panes()->ShowProgress(r, nLower, nUpper) != nullptr;
  // Draws at once, since the work that follows may not return to the event loop for a while.
  Panes()->repaint();
  return m_bProgressShown;
}

// Returns the position before the step, or 0 when no progress is shown.
int CMainFrame::StepProgress(int nPosition) {
  if (!m_bProgressShown || !Panes()->GetProgress()) return 0;
  const int previous = Panes()->GetProgress()->value();
  Panes()->GetProgress()->setValue(nPosition);
  return previous;
}

void CMainFrame::EndProgress() {
  if (m_bProgressShown) {
    Panes()->HideProgress();
    Panes()->SetPaneText(0, LoadUiString(ID_IDLE_MESSAGE));
  }
  m_bProgressShown = 0;
}

bool CMainFrame::RestoreWindowPosition(const std::string& strWindowPos) {
  unsigned flags = 0, show = 0;
  int minX, minY, maxX, maxY, l, t, r, b;
  char tail = 0;
  // The eleventh conversion catches trailing text: a good string gives exactly 10, while one with
  // extra characters gives 11 and is refused like a short one.
  const int n = std::sscanf(strWindowPos.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d%c", &flags, &show, &minX, &minY,
                            &maxX, &maxY, &l, &t, &r, &b, &tail);
  if (n != 10 || r <= l || b <= t) return false;
  // A placement off every screen is not used: the window shows where the system puts it.
  const QRect want(l, t, r - l, b - t);
  bool bOnScreen = false;
  for (QScreen* s : QGuiApplication::screens())
    if (s->availableGeometry().intersects(want)) bOnScreen = true;
  if (!bOnScreen) return false;
  // The normal geometry is set before the maximized state, so that restoring the window later has
  // a size to go back to.
  setGeometry(want);
  if (show == 3 || (flags & 2)) setWindowState(Qt::WindowMaximized);
  return true;
}

std::string CMainFrame::SaveWindowPosition() const {
  // While maximized the normal geometry is saved, so the size to restore is not lost; geometry()
  // stands in when Qt has none.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  const unsigned flags = isMaximized() ? 2 : 0, show = isMaximized() ? 3 : 1;
  char buf[160];
  // Right and bottom are written as left + width and top + height, because QRect::right() is one
  // less. RestoreWindowPosition subtracts them again, so a width of 1180 comes back as 1180.
  std::snprintf(buf, sizeof buf, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", flags, show, -1, -1, -1, -1, g.left(), g.top(),
                g.left() + g.width(), g.top() + g.height());
  return buf;
}

// Each refusal returns before the later steps, so the placement is saved only for a close that
// goes ahead, while the toolbar visibility is already stored by then.
bool CMainFrame::CanClose() {
  if (m_bPrintPreview) return false;
  // 2. The toolbars' visibility.
  for (QToolBar* tb : findChildren<QToolBar*>()) {
    if (tb->objectName() == "toolbar129") m_pConfiguration->m_ShowMainToolbar = !tb->isHidden();
    if (tb->objectName() == "toolbar342") m_pConfiguration->m_ShowAncillaryToolbar = !tb->isHidden();
    if (tb->objectName() == "toolbar340") m_pConfiguration->m_ShowVtrToolbar = !tb->isHidden();
  }
  // 3. Not while AutoSync runs.
  if (const CQuilloDoc* doc = GetActiveDocument(); doc && doc->m_bAutoSyncRunning) {
    ShowMessageBox(this, LoadUiString(180), ReportButtons::Ok, ReportIcon::Information);
    return false;
  }
  // Not while the grid's spelling check runs: a change it made is in the document, the rest of the check waits.
  if (m_pView && m_pView->GetGrid() && m_pView->GetGrid()->Core().m_bSpellCheckRunning) {
    ShowMessageBox(this,
                   "Spell Check is still in progress.\n\nYou must stop the Spell Check operation before terminating the "
                   "application.",
                   ReportButtons::Ok, ReportIcon::Information);
    return false;
  }
  // 4. The save question.
  if (!m_app.IsCommandLineMode()) {
    if (!m_app.SaveModified()) return false;
  }
  // Reached only once the save question is settled or does not apply, so the document no longer
  // counts as modified.
  if (CQuilloDoc* doc = GetActiveDocument()) doc->SetModifiedFlag(false);
  // 6. The window position.
  if (!m_app.IsCommandLineMode()) m_pConfiguration->m_WindowPos = SaveWindowPosition();
  m_bClosing = 1;
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  if (!CanClose()) {
    e->ignore();
    return;
  }
  // Runs only after CanClose has agreed; a refused close leaves the splash and the tool windows
  // alone.
  CSplashWnd::HideSplash();
  // The pop-up preview and the waveform window close with the main window (the program then ends).
  if (m_pView) m_pView->CloseToolWindows();
  e->accept();
}

void CMainFrame::OnTimer(unsigned nIDEvent) {
  // The stream timers share this handler and are offered the event first.
  if (OnStreamTimer(nIDEvent)) return;
  if (nIDEvent != IDT_UPDATE_CHECK || m_app.IsCommandLineMode() || m_bInUpdateCheck) return;
  // Every third tick (15 minutes), with a document not running AutoSync and the daily check on.
  const CQuilloDoc* doc = GetActiveDocument();
  if (!doc || doc->m_bAutoSyncRunning || !m_pConfiguration->m_EnableAutoCheckForUpdates) return;
  // Only ticks that passed the tests above are counted, so time without a document or during
  // AutoSync does not count towards the 15 minutes.
  if (++m_nUpdateCheckTicks < 3) return;
  m_nUpdateCheckTicks = 0;
  const QDate today = QDate::currentDate();
  // Packs the day into one number of the form yyyymmdd, in which a later day is always the larger
  // number.
  RunDailyUpdateCheck(today.year() * 10000 + today.month() * 100 + today.day());
}

void CMainFrame::RunDailyUpdateCheck(int nToday) {
  // While this is set OnTimer ignores update ticks, so a tick delivered during the check cannot
  // start a second one. It is cleared before the message box opens.
  m_bInUpdateCheck = 1;
  std::string latest;
  const bool bNewer = DailyUpdateCheck(*m_pConfiguration, nToday, latest);
  m_bInUpdateCheck = 0;
  if (bNewer && ShowMessageBox(this, UpdateAvailableText(latest), ReportButtons::OkCancel, ReportIcon::Information) == IDOK)
    CUiLoop::Get().Messages().PostMessage(m_hWnd, WM_COMMAND, ID_DOWNLOADS);
}
