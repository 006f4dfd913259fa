// The capture device's dialogs behind the capture menu: "Video Format" chooses the picture format (pixel
// format and size) of the open device, "Video Source" edits its settings (brightness, contrast, ...), each
// change applied at once and taken back by Cancel. The menu itself is shown at a screen point and runs
// the chosen entry.
#pragma once

#include "video/IVideoCaptureDevices.h"

#include <QDialog>

#include <cstdint>
#include <map>
#include <vector>

class CVideoCtrl;
class QComboBox;
class QPoint;

class CCaptureFormatDlg : public QDialog {
public:
  CCaptureFormatDlg(std::vector<CaptureFormat> formats, const CaptureFormat& current, QWidget* pParent = nullptr);
  // The format chosen in the lists (the current one until the operator changes it).
  CaptureFormat Chosen() const;
  QComboBox* PixelFormatList() const { return m_pPixel; }
  QComboBox* SizeList() const { return m_pSize; }

private:
  void FillSizes(uint32_t nFourcc, int32_t nWidth, int32_t nHeight);
  std::vector<CaptureFormat> m_formats;
  QComboBox* m_pPixel = nullptr;
  QComboBox* m_pSize = nullptr;
};

class CCaptureSettingsDlg : public QDialog {
public:
  CCaptureSettingsDlg(CVideoCtrl* pVideo, QWidget* pParent = nullptr);
  // The editor of a setting (a slider, check box or list), null for an id the device does not have.
  QWidget* Editor(uint32_t nId) const;
  // Every setting back to the device's default.
  void RestoreDefaults();
  // Cancel: what was changed while the dialog was open is taken back.
  void reject() override;

private:
  void Apply(uint32_t nId, int32_t nValue);
  void Show(const CaptureControl& c, int32_t nValue);
  CVideoCtrl* m_pVideo;
  std::vector<CaptureControl> m_controls;  // as they were when the dialog opened
  std::map<uint32_t, QWidget*> m_editors;
  bool m_bShowing = false;
};

// The capture menu at the screen point, with the window as parent of its dialogs; FALSE when the video
// control has no menu or nothing was chosen.
bool ShowCaptureMenu(CVideoCtrl* pVideo, QWidget* pParent, const QPoint& screenPoint);
// Runs a capture menu entry: the two dialogs modally, an input through the control.
bool RunCaptureMenuCommand(CVideoCtrl* pVideo, QWidget* pParent, int nCommand);
