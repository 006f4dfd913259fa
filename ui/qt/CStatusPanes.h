// The status bar's panes: pane 0 stretches and shows messages; every other pane is sized by the text its
// indicator id names in the string table and is drawn with a sunken edge, optionally filled with a colour
// and its text centred in a colour of its own (the frame's painted mode panes).
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ui/core/CaptionColorTable.h"

class QProgressBar;

class CStatusPanes : public QWidget {
public:
  struct Pane {
    int nId = 0;
    std::string strSizing;
    std::string strText;
    bool bPainted = false;  // filled with crBack, text in crText, centred
    COLORREF crBack = 0xC0C0C0;
    COLORREF crText = 0;
  };

  explicit CStatusPanes(QWidget* pParent = nullptr);

  // Replaces the panes (the texts of panes kept by id survive).
  void SetIndicators(const std::vector<std::pair<int, std::string>>& indicators);
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  int CommandToIndex(int nId) const;
  int GetItemId(int nIndex) const { return nIndex >= 0 && nIndex < GetCount() ? m_panes[nIndex].nId : -1; }
  const Pane& GetPane(int nIndex) const { return m_panes.at(nIndex); }

  void SetPaneText(int nIndex, const std::string& strText, bool bUpdate = true);
  std::string GetPaneText(int nIndex) const;
  // The painted look of a pane; SetPanePlain returns it to plain text.
  void SetPaneColors(int nIndex, COLORREF crBack, COLORREF crText);
  void SetPanePlain(int nIndex);
  QRect GetItemRect(int nIndex) const;

  // The progress bar in pane 0 (the frame decides when).
  QProgressBar* ShowProgress(const QRect& rc, int nLower, int nUpper);
  void HideProgress();
  QProgressBar* GetProgress() const { return m_pProgress; }

  // A left button press on a pane; the frame sets it.
  std::function<void(int nIndex)> m_onPanePressed;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override { Relayout(); }
  void mousePressEvent(QMouseEvent* e) override;
  QSize sizeHint() const override;

private:
  void Relayout();
  std::vector<Pane> m_panes;
  std::vector<QRect> m_rects;
  QProgressBar* m_pProgress = nullptr;
};
