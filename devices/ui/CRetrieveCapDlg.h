// The "Retrieve Caption" window (194): the retrieval device, the field and its channels, the triggers,
// Start and Stop, the processed count, the blinking status box and the live distributor's options. Its
// rules are CRetrieveCapLogic.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "devices/CRetrieveCapture.h"

class CCmdTarget;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

class CRetrieveCapDlg : public QDialog {
public:
  static constexpr int kBlinkMs = 800;   // timer 4370
  CRetrieveCapDlg(CRetrieveCapLogic& logic, QWidget* pParent = nullptr);
  ~CRetrieveCapDlg() override;
  // Runs the window over the rows of pSink from nFirstRow on; onRowsChanged moves the grid to the
  // decoder's current row. Returns 1 when it has closed. bStartUnattended (the start-up of an unattended
  // relay): "Disable Database Updatinig" is checked and Start pressed as soon as the window shows.
  static int Run(CRetrieveCapLogic& logic, ICaptionRowSink* pSink, int nFirstRow, QWidget* pParent = nullptr,
                 std::function<void(int)> onRowsChanged = {}, bool bStartUnattended = false);

  QPushButton* StartButton() const { return m_pStart; }
  QPushButton* StopButton() const { return m_pStop; }
  QLabel* ProcessedLabel() const { return m_pProcessed; }
  CMessageQueue& Messages() { return m_queue; }
  CMessageQueue::HWND Window() const { return m_hWnd; }

private:
  void TakeValues();
  void Refresh();
  void done(int r) override;
  CRetrieveCapLogic& m_logic;
  std::function<void(int)> m_onRows;
  CMessageQueue m_queue;
  std::unique_ptr<CCmdTarget> m_pTarget;
  CMessageQueue::HWND m_hWnd = 0;
  QComboBox* m_pDevice;
  QPushButton *m_pConfigure, *m_pStart, *m_pStop;
  QRadioButton *m_pField1, *m_pField2;
  QCheckBox *m_pC[4], *m_pVChip, *m_pWebTv, *m_pWinkT2, *m_pWinkXds, *m_pNoDb, *m_pLog;
  QLabel *m_pProcessed, *m_pStatus, *m_pMonitor;
  QTimer* m_pBlink;
  bool m_bBlinkOn = false;
};
