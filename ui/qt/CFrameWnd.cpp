// The main window of the widget layer.
#include "ui/qt/CFrameWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "ui/qt/CStatusPanes.h"
#include "ui/qt/QtKeys.h"

namespace {
// Menu items and toolbar buttons both carry their command number under this property, which is how
// the updates and searches below recognise them.
const char* const kCommandProperty = "quilloCommand";
// Gives 0 for an action without a command, such as a separator or the title of a submenu; the
// update loops skip these by testing for id <= 0.
int ActionCommand(const QAction* a) {
  const QVariant v = a->property(kCommandProperty);
  return v.isValid() ? v.toInt() : 0;
}
}  // namespace

CFrameWnd::CFrameWnd(QWidget* pParent) : QMainWindow(pParent) {
  m_pPanes = new CStatusPanes(this);
  statusBar()->addWidget(m_pPanes, 1);
  statusBar()->setSizeGripEnabled(false);
  m_pIdleTimer = new QTimer(this);
  m_pIdleTimer->setInterval(250);
  QObject::connect(m_pIdleTimer, &QTimer::timeout, this, [this] { IdleUpdate(); });
  m_pIdleTimer->start();
  // The filter sits on the application because key events go to the focused child widget, not to
  // the frame.
  qApp->installEventFilter(this);
}

// The filter comes off while the frame's members still exist, so no key can reach DispatchKey
// during the rest of the teardown.
CFrameWnd::~CFrameWnd() { qApp->removeEventFilter(this); }

// Calls itself for each nested popup, so the QMenu tree takes the shape of the node tree.
void CFrameWnd::AddMenuItems(QMenu* pMenu, const MenuNode& node) {
  for (const MenuNode& item : node.children) {
    if (item.nId == kMenuSeparator) {
      pMenu->addSeparator();
    } else if (item.nId == kMenuPopup) {
      QMenu* sub = pMenu->addMenu(QString::fromStdString(item.strText));
      AddMenuItems(sub, item);
      // Each submenu needs its own connection, because UpdateMenu refreshes one level only.
      QObject::connect(sub, &QMenu::aboutToShow, this, [this, sub] { UpdateMenu(sub); });
    } else {
      QAction* a = pMenu->addAction(QString::fromStdString(item.strText));
      a->setProperty(kCommandProperty, item.nId);
      // The id is copied for the lambda: the node may belong to a tree that is gone by the time
      // the item is chosen, as in LoadMenuBar, where the root is a local.
      const int id = item.nId;
      QObject::connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    }
  }
}

void CFrameWnd::LoadMenuBar(int nMenu) {
  menuBar()->clear();
  const MenuNode root = LoadMenuResource(nMenu);
  for (const MenuNode& popup : root.children) {
    QMenu* m = menuBar()->addMenu(QString::fromStdString(popup.strText));
    AddMenuItems(m, popup);
    QObject::connect(m, &QMenu::aboutToShow, this, [this, m] { UpdateMenu(m); });
  }
}

// With a parent given, Qt deletes the menu along with it; with a null parent the caller has to
// delete it.
QMenu* CFrameWnd::CreatePopupMenu(const MenuNode& node, QWidget* pParent) {
  auto* m = new QMenu(pParent);
  AddMenuItems(m, node);
  QObject::connect(m, &QMenu::aboutToShow, this, [this, m] { UpdateMenu(m); });
  return m;
}

// Searches every action below the frame, so a command that has both a menu item and a toolbar
// button yields both.
std::vector<QAction*> CFrameWnd::FindActions(int nID) const {
  std::vector<QAction*> out;
  for (QAction* a : findChildren<QAction*>())
    if (ActionCommand(a) == nID) out.push_back(a);
  return out;
}

// Walks the menu bar only, depth first in menu order, and returns the first match or nullptr.
QAction* CFrameWnd::FindMenuAction(int nID) const {
  std::function<QAction*(const QMenu*)> walk = [&](const QMenu* m) -> QAction* {
    for (QAction* a : m->actions()) {
      if (ActionCommand(a) == nID) return a;
      if (a->menu())
        if (QAction* f = walk(a->menu())) return f;
    }
    return nullptr;
  };
  for (QAction* top : menuBar()->actions())
    if (top->menu())
      if (QAction* f = walk(top->menu())) return f;
  return nullptr;
}

void CFrameWnd::ApplyUpdate(QAction* pAction, const CCmdUI& ui) {
  pAction->setEnabled(ui.IsEnabled());
  // An action becomes checkable only once a handler has set a check state, so plain commands get
  // no check mark.
  if (ui.CheckChanged()) {
    pAction->setCheckable(true);
    pAction->setChecked(ui.GetCheck() != 0);
  }
  // Toolbar buttons keep their empty text even when a handler sets one for the command.
  if (ui.TextChanged() && ui.IsMenuItem()) pAction->setText(QString::fromStdString(ui.GetText()));
}

void CFrameWnd::UpdateMenu(QMenu* pMenu) {
  for (QAction* a : pMenu->actions()) {
    const int id = ActionCommand(a);
    if (id <= 0) continue;
    CCmdUI ui(id, CmdUIKind::MenuItem, a->text().toStdString());
    if (m_pRouter) m_pRouter->UpdateCommandUI(ui);
    // The hook works on the same object before it is applied, so whatever it changes reaches the
    // action too; it runs even without a router.
    OnMenuItemUpdated(ui);
    ApplyUpdate(a, ui);
  }
}

QToolBar* CFrameWnd::CreateToolBar(int nToolbar, const QString& strTitle,
                                   const std::function<QIcon(int, int)>& icon) {
  auto* tb = new QToolBar(strTitle, this);
  tb->setObjectName(QString("toolbar%1").arg(nToolbar));
  tb->setIconSize(QSize(20, 20));
  // Counts buttons only, since separators have no picture: for the resource 101, 0, 102 the
  // callback gets (101, 0) and then (102, 1).
  int nImage = 0;
  for (int cmd : LoadToolbarResource(nToolbar)) {
    if (cmd == 0) {
      tb->addSeparator();
      continue;
    }
    QAction* a = tb->addAction(icon ? icon(cmd, nImage) : QIcon(), QString());
    ++nImage;
    a->setProperty(kCommandProperty, cmd);
    QObject::connect(a, &QAction::triggered, this, [this, cmd] { ExecuteCommand(cmd); });
  }
  addToolBar(Qt::TopToolBarArea, tb);
  m_toolBars.push_back(tb);
  return tb;
}

QAction* CFrameWnd::FindToolAction(int nID) const {
  for (QToolBar* tb : m_toolBars)
    for (QAction* a : tb->actions())
      if (ActionCommand(a) == nID) return a;
  return nullptr;
}

bool CFrameWnd::ExecuteCommand(int nID) {
  if (!m_pRouter) return false;
  const bool bRan = m_pRouter->ExecuteCommand(nID);
  // Shows the command's effect on buttons and panes at once instead of up to 250 ms later, at the
  // next timer tick.
  IdleUpdate();
  return bRan;
}

void CFrameWnd::UpdateStatusPane(int nIndex, int nId) {
  if (!m_pRouter || nId <= 0) return;
  // The handler starts from the text now in the pane, which stays as it is unless the handler sets
  // another.
  CCmdUI ui(nId, CmdUIKind::StatusPane, m_pPanes->GetPaneText(nIndex));
  m_pRouter->UpdateCommandUI(ui);
  if (ui.TextChanged()) m_pPanes->SetPaneText(nIndex, ui.GetText());
}

void CFrameWnd::IdleUpdate() {
  if (!m_pRouter) return;
  for (QToolBar* tb : m_toolBars) {
    // Hidden toolbars cost no handler calls; their buttons catch up at the first idle update after
    // they are shown.
    if (!tb->isVisible()) continue;
    for (QAction* a : tb->actions()) {
      const int id = ActionCommand(a);
      if (id <= 0) continue;
      CCmdUI ui(id, CmdUIKind::ToolButton);
      m_pRouter->UpdateCommandUI(ui);
      ApplyUpdate(a, ui);
    }
  }
  // Goes through the virtual UpdateStatusPane, so a derived frame can fill some panes itself.
  for (int i = 0; i < m_pPanes->GetCount(); ++i) UpdateStatusPane(i, m_pPanes->GetItemId(i));
  OnIdleUpdate();
}

void CFrameWnd::ResetToolBar(QToolBar* pBar) {
  if (!pBar) return;
  for (QAction* a : pBar->actions()) a->setVisible(true);
  OnToolbarReset(pBar);
}

// The key hook sees presses and releases, but only a press goes on to the accelerator table.
bool CFrameWnd::DispatchKey(const KeyStroke& key, bool bDown) {
  if (PreTranslateKey(key, bDown)) return true;
  if (!bDown) return false;
  int cmd = m_accelerators.Find(key.nModifiers, key.nKey);
  // F1, which no key map binds, is the framework's help command.
  if (!cmd && key.nKey == VK_F1 && key.nModifiers == 0) cmd = kHelpCommand;
  if (!cmd || !m_pRouter) return false;
  // A disabled command is dropped; the key then goes on to the focused control.
  return ExecuteCommand(cmd);
}

// Returning true ends the event here; false lets it travel on to its widget.
bool CFrameWnd::eventFilter(QObject* obj, QEvent* e) {
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && obj->isWidgetType()) {
    auto* w = static_cast<QWidget*>(obj);
    // Keys typed in another top-level window, such as a dialog, or while a popup menu is open are
    // left to that window.
    if (w->window() != this || QApplication::activePopupWidget()) return false;
    // Each key once: at its first receiver (the focused widget, or the frame when nothing has the focus). When
    // the application has no focus widget (a message box just closed and the window manager gave the window
    // no activation), the window still hands the key to its own focus widget: that one is the first receiver.
    QWidget* focus = QApplication::focusWidget();
    const bool bFirst = focus && focus->window() == this ? w == focus : (w == this || w == focusWidget());
    if (!bFirst) return false;
    KeyStroke key;
    auto* k = static_cast<QKeyEvent*>(e);
    if (!TranslateKeyEvent(*k, key)) return false;
    const bool bTaken = DispatchKey(key, e->type() == QEvent::KeyPress);
    // Only a press that gives exactly one printable character gets here, so Enter or Tab does not.
    // The character hook cannot consume it: the event still goes on to the control.
    if (!bTaken && e->type() == QEvent::KeyPress && k->text().size() == 1 && k->text()[0].isPrint())
      PreTranslateChar(static_cast<char16_t>(k->text()[0].unicode()));
    return bTaken;
  }
  return QMainWindow::eventFilter(obj, e);
}
