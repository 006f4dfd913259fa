// The main view's live caption commands: Live Caption on and off (the grid gives way to the live caption
// control, the modes that would fight it are switched off and back on), the line length, indent, roll-up
// and placement, the send and debugging options, bridge mode, pass-through start and the modem commands.
// It owns these commands and their update rules (BuildCommands puts them on the view's message map). The
// view's widgets and the option dialogs are reached through a host, so the tests run these rules without
// them.
#pragma once

#include <string>

class CCaptionControl;
class CConfiguration;
class CCmdTarget;
class CCmdUI;
class CLiveOptionRules;
class CQuilloDoc;
class CVudeDirtionCtrl;

class IViewLiveHost {
public:
  virtual ~IViewLiveHost() = default;
  virtual CConfiguration& Config() = 0;
  virtual CCaptionControl& Facade() = 0;
  // The facade, or null while the program has none (the update rules then disable the items).
  virtual CCaptionControl* FacadeIfAny() { return &Facade(); }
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
  // A live option dialog over its rules: TRUE on OK, when the rules hold the choices.
  virtual bool EditOption(CLiveOptionRules& rules) { return false; }
  // The bridge settings window.
  virtual void RunBridgeSettings() {}
  // The bound key's text on a menu item.
  virtual void AppendAcceleratorText(CCmdUI& ui) {}
};

class CViewLiveCommands {
public:
  explicit CViewLiveCommands(IViewLiveHost& host) : m_host(host) {}

  // The live commands and their update rules on the view's message map: 32825, the option dialogs 33051,
  // 33080, 33087, 33084 and 33109, the indents 33039..33044, the roll-ups 33046..33048, bridge mode 33170
  // and its settings 33171, and pass-through start 33192.
  void BuildCommands(CCmdTarget& target);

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

  // The live indent (columns) and roll-up depth (2 to 4) as the device facade holds them: the stored settings
  // until a command changes them.
  int LiveIndent() const;
  int LiveRollUp() const;
  // The restore flags of the modes switched off for live captioning.
  bool m_bRestoreTranscriptionEdit = false, m_bRestoreTranscription = false, m_bRestoreAutoRow = false,
       m_bRestoreAutoShuttle = false;

private:
  IViewLiveHost& m_host;
};
