// The main view's caption device commands: sending lines and erasures through the grid, clearing,
// initialising and closing the device, pass-through, the beep option, the live roll-up blank line, and the
// caption/subtitle switch of the view's panel. The view routes its command ids to these operations
// (Commands()) and asks the update rules here; the device work is the facade's.
#pragma once

#include <vector>

class CCaptionControl;
class IDeviceViewHost;

class CViewDeviceCommands {
public:
  CViewDeviceCommands(CCaptionControl& facade, IDeviceViewHost& host) : m_facade(facade), m_host(host) {}

  // "Send Caption Line(s)" / "Send Subtitle Line(s)": End Of Caption alone when the grid's flag says the
  // caption is already on the device, otherwise the grid sends the selected rows.
  void SendLines();
  void SendErase();
  void ClearCaption();
  // Pass-through of the open device; a device that cannot enter it shows 9206.
  void GoToPassThrough();
  // Subtitle cards are closed and opened again; other devices get their initialisation again. The rows'
  // timing checks are cleared either way.
  void InitializeDevice();
  void CloseDevice();
  void ToggleBeepOnSend();
  // Rolls the live caption up one blank line: the current row's layout sent as a row position.
  void RollUpBlankLine();

  // Update rules.
  bool CanSend() const;                 // a grid to send from, not busy
  bool CanToggleBeep(bool bSubtitles) const;
  bool CanRollUpBlankLine() const;

  // A left click on the caption/subtitle switch (the right half selects subtitles); ignored while busy or
  // live. TRUE when the device type changed.
  bool OnSwitchClick(bool bSubtitleHalf);

  // The view's command ids and what they run.
  struct CommandRow {
    int nId;
    void (CViewDeviceCommands::*pfnRun)();
  };
  static const std::vector<CommandRow>& Commands();

private:
  CCaptionControl& m_facade;
  IDeviceViewHost& m_host;
};
