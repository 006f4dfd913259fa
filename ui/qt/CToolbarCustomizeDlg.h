// The toolbar customisation dialog: the frame's toolbars, each with a check box for its visibility, and the
// buttons of the chosen toolbar, each with a check box that shows or hides it on the bar. "Reset" returns
// the chosen toolbar to its default buttons (all shown, and whatever the frame's reset rules apply).
// Changes take effect at once; "Close" ends the dialog.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolBar;

class CToolbarCustomizeDlg : public QDialog {
public:
  CToolbarCustomizeDlg(std::vector<QToolBar*> bars, std::function<void(QToolBar*)> onReset,
                       QWidget* pParent = nullptr);

  QListWidget* GetToolbarList() const { return m_pBars; }
  QListWidget* GetButtonList() const { return m_pButtons; }
  QPushButton* GetResetButton() const { return m_pReset; }
  // Chooses the toolbar whose buttons the lower list shows.
  void SelectToolbar(int nIndex);

private:
  void FillButtons();
  void OnBarItemChanged(QListWidgetItem* pItem);
  void OnButtonItemChanged(QListWidgetItem* pItem);
  void OnReset();
  QToolBar* CurrentBar() const;

  std::vector<QToolBar*> m_bars;
  std::function<void(QToolBar*)> m_onReset;
  QListWidget* m_pBars = nullptr;
  QListWidget* m_pButtons = nullptr;
  QPushButton* m_pReset = nullptr;
  bool m_bFilling = false;
};
