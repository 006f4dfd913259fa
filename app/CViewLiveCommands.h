// The main view's live caption commands: Live Caption on and off (the grid gives way to the live caption
// control, the modes that would fight it are switched off and back on), the line length, indent, roll-up
// and placement, the send and debugging options, bridge mode, pass-through start and the modem commands.
// The view's widgets are reached through a host, so the tests run these rules without them.
#pragma once

#include <string>

class CCaptionControl;
class CConfiguration;
class CCmdUI;
class CQuilloDoc;
class CVudeDirtionCtrl;

class IViewLiveHost {
public:
  virtual ~IViewLiveHost() = default;
  virtual CConfiguration& Config() = 0;
  virtual CCaptionControl& Facade() = 0;
  virtual CQuilloDoc* Document() = 0;
  // Transcription Edit Mode (with its buttons), and a command run once (33205, 33128).
  virtual void SetTranscriptionEditMode(bool bOn) = 0;
  virtual void RunCommand(int nId) = 0;
  virtual void DrawButton(int nId, bool bPressed) {}
  // The grid.
  virtual int GridCurrentRow() const = 0;
  virtual void SetGridCell(int nRow, int nColumn) {}
  virtual void CommitGridEdit() {}
  virtual void ClearUndo() {}
  virtual void ShowGrid(bool bShow) {}
  virtual void SetGridHorizontalPosition(float f) {}
  virtual void ReloadRowText() {}
  // The live caption control (null while none exists).
  virtual CVudeDirtionCtrl* LiveControl() = 0;
  virtual void ShowLiveControl(bool bShow) {}
  // Starts the control with the view's objects; stops it and returns the row live captioning reached.
  virtual void StartLiveControl(int nStartRow, int nFontPoints, bool bDeviceWasOpen) {}
  virtual int StopLiveControl() { return 1; }
  virtual void StartBlink() {}
  virtual void StopBlink() {}
  virtual void SetLiveStatusLayout(bool bLive) {}
  virtual void FocusEditor() {}
  // The subtitle area's width in its units, for the indent of a subtitle device.
  virtual float SubtitleAreaWidth() const { return 1.0f; }
  // Bridge mode.
  virtual void RunBridge() {}
  virtual void RefreshEncoderPane() {}
  virtual void ErrorBox(const std::string& strText) = 0;
};

class CViewLiveCommands {
public:
  explicit CViewLiveCommands(IViewLiveHost& host) : m_host(host) {}

  // 32825 "&Live Caption".
  void ToggleLiveCaption();
  bool IsLive() const;
  // The line length rule: more than 32 characters only on the Virtual Encoder and the Cavena STU.
  void ApplyLineLengthRule();
  // Indent in columns: the facade, the menus and the live control or the grid's selected rows.
  void SetLiveIndent(int nColumns);
  static float IndentPosition(int nColumns, bool bCaptionDevice, float fSubtitleWidth);
  // 33046..33048.
  void SetRollUp(int nLines);
  // 33170 "Live Bridge Mode".
  void RunBridgeMode();
  // Update rules of the indent and roll-up items: not while AutoSync runs in mode 0 (and the roll-up items
  // only for a caption device).
  bool IndentItemEnabled() const;
  bool RollUpItemEnabled() const;

  int m_liveIndent = 0;
  int m_liveRollUp = 3;
  // The restore flags of the modes switched off for live captioning.
  bool m_bRestoreTranscriptionEdit = false, m_bRestoreTranscription = false, m_bRestoreAutoRow = false,
       m_bRestoreAutoShuttle = false;

private:
  IViewLiveHost& m_host;
};
