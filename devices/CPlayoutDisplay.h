// What the main view shows while AutoSync plays a document out: the rows the output thread sends are
// marked in the grid and drawn in the preview (a roll-up caption line by line, as it builds up on the
// screen), an erase blanks the preview, and the keyer shows its picture. Begin and end of the playout
// set the preview, the pop-up preview of the keyer, the movie and the status blink up and back.
#pragma once

class CCaptionControl;
class CConfiguration;
class IDeviceViewHost;

// ShowPlayoutRows flags: an erase.
inline constexpr int kPlayoutErase = 0x200;

class CPlayoutDisplay {
public:
  CPlayoutDisplay(CCaptionControl& facade, CConfiguration& config, IDeviceViewHost& host)
      : m_facade(facade), m_config(config), m_host(host) {}

  // Rows nFirst..nLast are on their way to the device (nFirst 0 or the erase flag: the screen is cleared).
  void ShowPlayoutRows(int nFirst, int nLast, int nFlags);
  void BeginPlayout();
  void EndPlayout();

  // The view state the preview draws from: a blank preview, the row shown instead of the grid's current
  // one (0: the current row), and the caption line it is drawn on (-1: its own).
  bool IsPreviewBlank() const { return m_bPreviewBlank; }
  int ShownRowOverride() const { return m_nShownRow; }
  int CaptionLineOverride() const { return m_nCaptionLine; }
  void SetShownRowOverride(int nRow) { m_nShownRow = nRow; }

private:
  bool IsKeyerType() const;
  void Render(int nRow, int nLine, bool bFresh);

  CCaptionControl& m_facade;
  CConfiguration& m_config;
  IDeviceViewHost& m_host;
  bool m_bPreviewBlank = false;
  bool m_bBlinking = false;
  int m_nShownRow = 0;
  int m_nCaptionLine = -1;
};
