/*
 * Runs the live captioning commands against a host that supplies the device facade, the
 * configuration, the document and the widgets. BuildCommands binds command ids to lambdas, most of
 * which lead to the methods here, and the update lambdas read their check marks back from the
 * facade instead of a cached copy. A changed setting is stored first, and the running live control
 * is told about it afterwards when there is one. ToggleLiveCaption parks conflicting modes in the
 * restore flags on the way in and replays them on the way out, so a mode added to one half needs
 * its counterpart in the other.
 */
#include "app/CViewLiveCommands.h"

#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "live/CVudeDirtionCtrl.h"
#include "live/LiveOptionDialogs.h"
#include "ui/core/CCmdTarget.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CommandIds.h"

bool CViewLiveCommands::IsLive() const { return m_host.Facade().IsLiveMode(); }

void CViewLiveCommands::ApplyLineLengthRule() { ApplyLiveWidthLimit(m_host.Facade()); }

// Flips the facade's mode first and branches on the new value, so IsLive() already gives the new
// answer to everything called from either branch.
void CViewLiveCommands::ToggleLiveCaption() {
  CCaptionControl& cc = m_host.Facade();
  CConfiguration& cfg = m_host.Config();
  cc.SetLiveMode(!cc.IsLiveMode());
  if (cc.IsLiveMode()) {
    // The off branch does not reset these flags, so they are cleared here; otherwise a mode parked
    // in an earlier session would be switched on again after this one.
    m_bRestoreTranscriptionEdit = m_bRestoreTranscription = m_bRestoreAutoRow = m_bRestoreAutoShuttle = false;
    // Edit mode is tested first and excludes the plain mode, so one session sets at most one of
    // the two transcription flags.
    if (cfg.m_TranscriptionMode2) {
      m_bRestoreTranscriptionEdit = true;
      m_host.SetTranscriptionEditMode(false);
    } else if (cfg.m_TranscriptionMode) {
      m_bRestoreTranscription = true;
      cfg.m_TranscriptionMode = 0;
    }
    if (cfg.m_EnableAutoRowSelect) {
      m_bRestoreAutoRow = true;
      cfg.m_EnableAutoRowSelect = 0;
      m_host.DrawButton(ID_ENABLE_AUTO_ROW_SELECT, false);
    }
    if (cfg.m_EnableVideoFileAutoShuttling) {
      m_bRestoreAutoShuttle = true;
      cfg.m_EnableVideoFileAutoShuttling = 0;
      m_host.DrawButton(ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING, false);
    }
    ApplyLineLengthRule();
    cfg.m_bAnchorActive = cfg.m_EnaAnchorEdit != 0;
    // The open cell edit is committed while the grid is still shown, and the undo list is cleared
    // after it, so anything the commit adds there goes too.
    m_host.CommitGridEdit();
    m_host.ClearUndo();
    if (cfg.m_BlinkAutoSyncStatus) m_host.StartBlink();
    m_host.ShowGrid(false);
    m_host.ShowLiveControl(true);
    m_host.StartLiveControl(m_host.GridCurrentRow(), cfg.m_TannetFontHeight, cc.IsDeviceOpen());
  } else {
    // The row reached has to be taken when the control stops; it is used further down, once the
    // grid is visible again, to put the cursor where captioning ended.
    const int nRow = m_host.StopLiveControl();
    m_host.ShowLiveControl(false);
    m_host.ShowGrid(true);
    cfg.m_bAnchorActive = cfg.m_EnaAnchorEdit != 0;
    m_host.StopBlink();
    m_host.FocusEditor();
    m_host.SetGridCell(nRow, 25);
    // The parked modes come back last, when live mode is already off and the grid is in place, so
    // the commands run here meet the normal editing state.
    if (m_bRestoreTranscriptionEdit) m_host.SetTranscriptionEditMode(true);
    if (m_bRestoreTranscription) cfg.m_TranscriptionMode = 1;
    if (m_bRestoreAutoRow) m_host.RunCommand(ID_ENABLE_AUTO_ROW_SELECT);
    if (m_bRestoreAutoShuttle) m_host.RunCommand(ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING);
  }
  m_host.DrawButton(ID_LIVE_CAPTION_ON_OFF, cc.IsLiveMode());
  m_host.SetLiveStatusLayout(cc.IsLiveMode());
}

// One column is 1/32 of the width: 8 columns give 0.25 on a caption device, and 180 on a subtitle
// area 720 units wide.
float CViewLiveCommands::IndentPosition(int nColumns, bool bCaptionDevice, float fSubtitleWidth) {
  if (nColumns == 0) return 0.0f;
  const float f = static_cast<float>(nColumns) * 0.03125f;
  return bCaptionDevice ? f : f * fSubtitleWidth;
}

// Stores the indent in the facade's block, which LiveIndent and the menu checks read, then moves
// either the live control or the grid, never both.
void CViewLiveCommands::SetLiveIndent(int nColumns) {
  CCaptionControl& cc = m_host.Facade();
  cc.GetBlock().LeftIndent = static_cast<uint16_t>(nColumns);
  const float x = IndentPosition(nColumns, cc.IsCaptionDevice(), m_host.SubtitleAreaWidth());
  CVudeDirtionCtrl* live = m_host.LiveControl();
  if (IsLive() && live != nullptr) {
    live->SetHorzPos(x);
    live->RecalcCharsPerLine();
  } else {
    m_host.SetGridHorizontalPosition(x);
    m_host.ReloadRowText();
  }
}

void CViewLiveCommands::SetRollUp(int nLines) {
  m_host.Facade().GetBlock().RollUpLines = static_cast<uint16_t>(nLines);
  if (CVudeDirtionCtrl* live = m_host.LiveControl(); IsLive() && live != nullptr) live->SetCaptionMode(nLines);
}

int CViewLiveCommands::LiveIndent() const {
  CCaptionControl* cc = m_host.FacadeIfAny();
  return cc != nullptr ? cc->GetBlock().LeftIndent : 0;
}

// A stored depth outside 2 to 4 reads as 3, for example 0 or 7, so one of the three roll-up items
// is checked whatever the block holds.
int CViewLiveCommands::LiveRollUp() const {
  CCaptionControl* cc = m_host.FacadeIfAny();
  const int n = cc != nullptr ? cc->GetBlock().RollUpLines : 3;
  return n >= 2 && n <= 4 ? n : 3;
}

bool CViewLiveCommands::IndentItemEnabled() const {
  const CQuilloDoc* doc = m_host.Document();
  return !(doc != nullptr && doc->m_bAutoSyncRunning && doc->m_nPlayoutMode == 0);
}

// Unlike the indent items, these are disabled during AutoSync in every playout mode.
bool CViewLiveCommands::RollUpItemEnabled() const {
  const CQuilloDoc* doc = m_host.Document();
  return m_host.Facade().IsCaptionDevice() && !(doc != nullptr && doc->m_bAutoSyncRunning);
}

void CViewLiveCommands::RunBridgeMode() {
  CCaptionControl& cc = m_host.Facade();
  if (!cc.IsCaptionDevice()) {
    m_host.ErrorBox("Error starting Bridge Mode.\n\nThe currently selected device is not a captioning device.\n"
                    "Bridge Mode only works with captioning devices.");
    return;
  }
  if (!cc.IsSerialLink()) {
    m_host.ErrorBox("Error starting Bridge Mode.\n\nThe currently selected device is not using RS-232 serial.\n"
                    "Bridge Mode only works with serial devices.");
    return;
  }
  // An open device is closed and its pane refreshed before the bridge starts, so RunBridge begins
  // with the device closed.
  if (cc.IsDeviceOpen()) {
    cc.CloseDevice();
    m_host.RefreshEncoderPane();
  }
  m_host.RunBridge();
}

// The handlers capture this object by pointer, so it must live as long as the target can still
// call them.
void CViewLiveCommands::BuildCommands(CCmdTarget& target) {
  // Gives the control only in live mode; outside it the option handlers just store their values.
  auto live = [this]() -> CVudeDirtionCtrl* { return IsLive() ? m_host.LiveControl() : nullptr; };
  auto autoSync = [this] {
    const CQuilloDoc* doc = m_host.Document();
    return doc != nullptr && doc->m_bAutoSyncRunning;
  };
  target.OnCommand(ID_LIVE_CAPTION_ON_OFF, [this] { ToggleLiveCaption(); });
  target.OnUpdate(ID_LIVE_CAPTION_ON_OFF, [this, autoSync](CCmdUI& ui) {
    CCaptionControl* cc = m_host.FacadeIfAny();
    ui.Enable(cc != nullptr && cc->IsCaptionDevice() && !autoSync());
    ui.SetCheck(cc != nullptr && cc->IsLiveMode() ? 1 : 0);
    m_host.AppendAcceleratorText(ui);
  });
  target.OnCommand(ID_LIVE_CAPTION_CAPTION_LENGTH, [this, live] {
    CCaptionControl& cc = m_host.Facade();
    CLiveCharsPerLineDlg rules(cc.m_nLiveCharsPerLine);
    if (!m_host.EditOption(rules)) return;
    cc.m_nLiveCharsPerLine = rules.m_nChars;
    // The length rule runs between storing the number and recalculating, so the live control works
    // with the limited value.
    ApplyLineLengthRule();
    if (CVudeDirtionCtrl* c = live()) c->RecalcCharsPerLine();
  });
  target.OnCommand(ID_FONT_HEIGHT, [this, live] {
    CConfiguration& cfg = m_host.Config();
    CTannetFontHgtDlg rules(cfg.m_TannetFontHeight);
    if (!m_host.EditOption(rules)) return;
    cfg.m_TannetFontHeight = rules.m_nHeight;
    if (CVudeDirtionCtrl* c = live()) c->SetFontHeight(rules.m_nHeight);
  });
  target.OnCommand(ID_LIVE_CAPTION_ALL_ATTRIBUTES, [this, live] {
    CCaptionControl& cc = m_host.Facade();
    CTannetAllAttribs rules(cc.m_nLiveCharsPerLine, LiveIndent(), LiveRollUp(),
                            CQuilloDoc::RowToVertPosition(cc.m_nTannetYPos));
    if (!m_host.EditOption(rules)) return;
    cc.m_nLiveCharsPerLine = rules.Chars();
    SetLiveIndent(rules.Indent());
    SetRollUp(rules.RollUp());
    cc.m_nTannetYPos = CQuilloDoc::VertPositionToRow(rules.VertPos());
    ApplyLineLengthRule();
    // SetLiveIndent has already recalculated the line once, but before the length rule was
    // applied, so the live control does it again here.
    if (CVudeDirtionCtrl* c = live()) {
      c->RecalcCharsPerLine();
      c->SetCaptionMode(rules.RollUp());
      c->SetCaptionRow(rules.VertPos());
    }
  });
  target.OnCommand(ID_SEND_OPTIONS, [this] {
    CLiveSendOpts rules(m_host.Facade());
    if (m_host.EditOption(rules)) rules.Store(m_host.Facade());
  });
  target.OnCommand(ID_DEBUGGING_OPTIONS, [this] {
    // These options live in the control itself, not in the facade or configuration, so without a
    // control there is nothing to edit.
    CVudeDirtionCtrl* c = m_host.LiveControl();
    if (c == nullptr) return;
    CLiveDebugOpts rules(c->m_bKeystrokeLog, c->m_strKeystrokeLogFile);
    if (!m_host.EditOption(rules)) return;
    c->m_bKeystrokeLog = rules.m_nLog != 0;
    c->m_strKeystrokeLogFile = rules.m_strPath;
  });
  for (int i = 0; i < 6; ++i) {
    // The ids must be consecutive: i = 3 gives the fourth id and 12 columns. An indent of 6 set in
    // the dialog matches no item and leaves all six unchecked.
    const int id = ID_LIVE_CAPTION_FAST_INDENT_0 + i, columns = i * 4;
    target.OnCommand(id, [this, columns] { SetLiveIndent(columns); });
    target.OnUpdate(id, [this, columns](CCmdUI& ui) {
      ui.Enable(IndentItemEnabled());
      ui.SetCheck(LiveIndent() == columns ? 1 : 0);
    });
  }
  for (int lines = 2; lines <= 4; ++lines) {
    // The offset starts at 2, so the id directly after the 20-column indent is skipped and 2, 3
    // and 4 lines take the three after it.
    const int id = ID_LIVE_CAPTION_FAST_INDENT_20 + lines;
    target.OnCommand(id, [this, lines] { SetRollUp(lines); });
    target.OnUpdate(id, [this, lines](CCmdUI& ui) {
      ui.Enable(RollUpItemEnabled());
      ui.SetCheck(LiveRollUp() == lines ? 1 : 0);
    });
  }
  target.OnCommand(ID_LIVE_BRIDGE_MODE, [this] { RunBridgeMode(); });
  target.OnUpdate(ID_LIVE_BRIDGE_MODE, [this](CCmdUI& ui) {
    CCaptionControl* cc = m_host.FacadeIfAny();
    ui.Enable(cc != nullptr && cc->IsLiveMode());
  });
  target.OnCommand(ID_LIVE_BRIDGE_MODE_OPTIONS, [this] {
    if (m_host.FacadeIfAny() != nullptr) m_host.RunBridgeSettings();
  });
  target.OnCommand(ID_START_IN_PASS_THROUGH_MODE, [this] {
    if (CCaptionControl* cc = m_host.FacadeIfAny()) cc->GetBlock().StartInPassthruMode = !cc->GetBlock().StartInPassthruMode;
  });
  target.OnUpdate(ID_START_IN_PASS_THROUGH_MODE, [this, autoSync](CCmdUI& ui) {
    CCaptionControl* cc = m_host.FacadeIfAny();
    ui.Enable(cc != nullptr && cc->IsCaptionDevice() && !autoSync());
    ui.SetCheck(cc != nullptr && cc->GetBlock().StartInPassthruMode ? 1 : 0);
  });
}
