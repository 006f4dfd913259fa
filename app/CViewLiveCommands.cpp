#include "app/CViewLiveCommands.h"

#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "live/CVudeDirtionCtrl.h"
#include "live/LiveOptionDialogs.h"

bool CViewLiveCommands::IsLive() const { return m_host.Facade().IsLiveMode(); }

void CViewLiveCommands::ApplyLineLengthRule() { ApplyLiveWidthLimit(m_host.Facade()); }

void CViewLiveCommands::ToggleLiveCaption() {
  CCaptionControl& cc = m_host.Facade();
  CConfiguration& cfg = m_host.Config();
  cc.SetLiveMode(!cc.IsLiveMode());
  if (cc.IsLiveMode()) {
    m_bRestoreTranscriptionEdit = m_bRestoreTranscription = m_bRestoreAutoRow = m_bRestoreAutoShuttle = false;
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
      m_host.DrawButton(33205, false);
    }
    if (cfg.m_EnableVideoFileAutoShuttling) {
      m_bRestoreAutoShuttle = true;
      cfg.m_EnableVideoFileAutoShuttling = 0;
      m_host.DrawButton(33128, false);
    }
    ApplyLineLengthRule();
    cfg.m_bAnchorActive = cfg.m_EnaAnchorEdit != 0;
    m_host.CommitGridEdit();
    m_host.ClearUndo();
    if (cfg.m_BlinkAutoSyncStatus) m_host.StartBlink();
    m_host.ShowGrid(false);
    m_host.ShowLiveControl(true);
    m_host.StartLiveControl(m_host.GridCurrentRow(), cfg.m_TannetFontHeight, cc.IsDeviceOpen());
  } else {
    const int nRow = m_host.StopLiveControl();
    m_host.ShowLiveControl(false);
    m_host.ShowGrid(true);
    cfg.m_bAnchorActive = cfg.m_EnaAnchorEdit != 0;
    m_host.StopBlink();
    m_host.FocusEditor();
    m_host.SetGridCell(nRow, 25);
    if (m_bRestoreTranscriptionEdit) m_host.SetTranscriptionEditMode(true);
    if (m_bRestoreTranscription) cfg.m_TranscriptionMode = 1;
    if (m_bRestoreAutoRow) m_host.RunCommand(33205);
    if (m_bRestoreAutoShuttle) m_host.RunCommand(33128);
  }
  m_host.DrawButton(32825, cc.IsLiveMode());
  m_host.SetLiveStatusLayout(cc.IsLiveMode());
}

float CViewLiveCommands::IndentPosition(int nColumns, bool bCaptionDevice, float fSubtitleWidth) {
  if (nColumns == 0) return 0.0f;
  const float f = static_cast<float>(nColumns) * 0.03125f;
  return bCaptionDevice ? f : f * fSubtitleWidth;
}

void CViewLiveCommands::SetLiveIndent(int nColumns) {
  CCaptionControl& cc = m_host.Facade();
  m_liveIndent = nColumns;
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
  m_liveRollUp = nLines;
  m_host.Facade().GetBlock().RollUpLines = static_cast<uint16_t>(nLines);
  if (CVudeDirtionCtrl* live = m_host.LiveControl(); IsLive() && live != nullptr) live->SetCaptionMode(nLines);
}

bool CViewLiveCommands::IndentItemEnabled() const {
  const CQuilloDoc* doc = m_host.Document();
  return !(doc != nullptr && doc->m_bAutoSyncRunning && doc->m_nPlayoutMode == 0);
}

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
  if (cc.IsDeviceOpen()) {
    cc.CloseDevice();
    m_host.RefreshEncoderPane();
  }
  m_host.RunBridge();
}
