// The main window of the widget layer: a menu bar and toolbars built from the resources, whose items issue
// numbered commands through the program's router (disabled items do nothing), menus refreshed by the update
// handlers each time they open, toolbar buttons and status panes refreshed while the program is idle, and
// keys turned into commands through our accelerator table (no Qt shortcuts), after the frame's own key
// hook had its look.
#pragma once

#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include "ui/core/CAcceleratorTable.h"
#include "ui/core/CCmdTarget.h"
#include "ui/core/CCommandRouter.h"
#include "ui/core/Resources.h"
#include "ui/core/VirtualKeys.h"

class CStatusPanes;
class QTimer;

// The framework's help commands: help (F1), help index, context help and using help.
inline constexpr int kHelpCommand = 57670;
inline constexpr int kHelpCommands[] = {57667, 57669, 57670, 57671};
class QToolBar;

class CFrameWnd : public QMainWindow, public CCmdTarget {
public:
  explicit CFrameWnd(QWidget* pParent = nullptr);
  ~CFrameWnd() override;

  void SetRouter(CCommandRouter* pRouter) { m_pRouter = pRouter; }
  CCommandRouter* GetRouter() const { return m_pRouter; }

  // Menus: the menu bar from a menu resource; a popup of any resource for context menus.
  void LoadMenuBar(int nMenu);
  QMenu* CreatePopupMenu(const MenuNode& node, QWidget* pParent);
  std::vector<QAction*> FindActions(int nID) const;
  QAction* FindMenuAction(int nID) const;
  // Refreshes a menu's items through the update handlers (what opening it does).
  void UpdateMenu(QMenu* pMenu);

  // Toolbars from toolbar resources; the icon of each button comes from the callback.
  QToolBar* CreateToolBar(int nToolbar, const QString& strTitle, const std::function<QIcon(int nCommand, int nImage)>& icon);
  QAction* FindToolAction(int nID) const;
  const std::vector<QToolBar*>& GetToolBars() const { return m_toolBars; }
  // Returns a toolbar to its default buttons (all shown) and runs the frame's reset rules on it.
  void ResetToolBar(QToolBar* pBar);

  CAcceleratorTable& Accelerators() { return m_accelerators; }
  CStatusPanes* Panes() const { return m_pPanes; }

  // A keystroke as the frame handles it: the key hook first (the view's dispatch), then the accelerator
  // table. TRUE when the key was used.
  bool DispatchKey(const KeyStroke& key, bool bDown);
  // Runs a command through the router as a menu, button or key does: only when enabled.
  bool ExecuteCommand(int nID);

  // The idle update of the toolbars and status panes (also run by a timer while the program is idle).
  void IdleUpdate();

protected:
  // The frame's key hook; TRUE consumes the key.
  virtual bool PreTranslateKey(const KeyStroke& key, bool bDown) { return false; }
  // A typed character on its way to the focused control (after its key was not taken).
  virtual void PreTranslateChar(char16_t ch) {}
  // Every refreshed menu item passes here after its update handler (the key text of the key map).
  virtual void OnMenuItemUpdated(CCmdUI& ui) {}
  // The update of one status pane (index and id); the default asks the router with the pane's id.
  virtual void UpdateStatusPane(int nIndex, int nId);
  // After the idle update of the bars and panes (the view's controls).
  virtual void OnIdleUpdate() {}
  // A toolbar rebuilt to its defaults: the frame's own buttons (menu buttons, pictures) are set again.
  virtual void OnToolbarReset(QToolBar* pBar) {}
  bool eventFilter(QObject* obj, QEvent* e) override;

private:
  void ApplyUpdate(QAction* pAction, const CCmdUI& ui);
  void AddMenuItems(QMenu* pMenu, const MenuNode& node);

  CCommandRouter* m_pRouter = nullptr;
  CAcceleratorTable m_accelerators;
  CStatusPanes* m_pPanes = nullptr;
  QTimer* m_pIdleTimer = nullptr;
  std::vector<QToolBar*> m_toolBars;
};
