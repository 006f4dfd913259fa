// The main view's caption device commands.
#include "devices/CViewDeviceCommands.h"

#include "devices/CCaptionControl.h"
#include "devices/CGridCaptionSender.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/IDeviceViewHost.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "ui/core/CommandIds.h"

namespace {
// Tested against the facade's device index to choose between reopening and reinitialising in
// InitializeDevice.
bool IsSubtitleCard(int nType) { return nType == 13 || nType == 14 || nType == 30; }
}  // namespace

// Caption and subtitle ids share one method, so the operation itself doesn't know which menu item
// was chosen. The table is built on the first call and lives until the program ends, so callers
// may keep the reference.
const std::vector<CViewDeviceCommands::CommandRow>& CViewDeviceCommands::Commands() {
  using C = CViewDeviceCommands;
  static const std::vector<CommandRow> rows = {
      {ID_SEND_CAPTION_LINES, &C::SendLines},        {ID_SEND_SUBTITLE_LINES, &C::SendLines},        {ID_SEND_CAPTION_ERASE, &C::SendErase},
      {ID_SEND_SUBTITLE_ERASE, &C::SendErase},        {ID_CLEAR_CAPTION, &C::ClearCaption},     {ID_CLEAR_SUBTITLE, &C::ClearCaption},
      {ID_GO_TO_PASS_THROUGH_MODE, &C::GoToPassThrough},  {ID_CAPTION_INITIALIZE_DEVICE, &C::InitializeDevice}, {ID_SUBTITLE_INITIALIZE_DEVICE, &C::InitializeDevice},
      {ID_CLOSE_DEVICE, &C::CloseDevice},      {ID_BEEP_WHEN_SENDING_CAPTIONS, &C::ToggleBeepOnSend}, {ID_BEEP_WHEN_SENDING_SUBTITLES, &C::ToggleBeepOnSend},
      {ID_LIVE_CAPTION_ROLL_UP_1_BLANK_LINE, &C::RollUpBlankLine},
  };
  return rows;
}

void CViewDeviceCommands::SendLines() {
  if (m_host.GridEndOfCaption()) {
    m_facade.SendEndOfCaption(-1, true);
    // The beep is given here because this branch bypasses the grid sender.
    if (m_facade.m_bBeepOnSend) m_facade.Beep();
  } else if (CGridCaptionSender* sender = m_host.GridSender()) {
    sender->SendCaptionLines();
  }
  // Reloaded after either branch, and also when there is no grid sender and nothing was sent.
  m_host.LoadCurrentRowText(true);
}

void CViewDeviceCommands::SendErase() {
  if (CGridCaptionSender* sender = m_host.GridSender()) sender->SendCaptionErase();
  m_host.LoadCurrentRowText(true);
}

void CViewDeviceCommands::ClearCaption() { m_facade.EraseCaption(true); }

void CViewDeviceCommands::GoToPassThrough() {
  // The facade shows a failed build itself; a device that is closed or has no pass-through says so here.
  if (!m_facade.StartPassthrough() && m_facade.GetError() == 0) m_facade.ShowDeviceError(9206);
}

void CViewDeviceCommands::InitializeDevice() {
  if (IsSubtitleCard(m_facade.GetDeviceIndex())) {
    m_facade.CloseDevice();
    // The open result isn't consulted, so the timing flags below are cleared whether or not the
    // card came back.
    m_facade.OpenDevice(nullptr, false);
  } else {
    m_facade.ReinitDevice();
  }
  if (CQuilloDoc* doc = m_host.Document()) doc->ClearTimingFlags();
}

void CViewDeviceCommands::CloseDevice() {
  if (m_facade.IsDeviceOpen()) m_facade.CloseDevice();
}

void CViewDeviceCommands::ToggleBeepOnSend() { m_facade.m_bBeepOnSend = !m_facade.m_bBeepOnSend; }

// Does nothing without a document or when the current row yields no layout, so no half-filled
// layout reaches the device.
void CViewDeviceCommands::RollUpBlankLine() {
  CQuilloDoc* doc = m_host.Document();
  if (doc == nullptr) return;
  CaptionLayoutInfo info;
  if (!GetRowLayoutInfo(*doc, m_host.CurrentRow(), info)) return;
  m_facade.SendRowPosition(&info, 0, nullptr);
}

bool CViewDeviceCommands::CanSend() const { return m_host.GridSender() != nullptr && !m_host.IsBusy(); }

// The argument picks which kind of device must be selected, so the caption and subtitle menu items
// are never enabled by the other kind's check.
bool CViewDeviceCommands::CanToggleBeep(bool bSubtitles) const {
  const bool kind = bSubtitles ? m_facade.IsSubtitleDevice() : m_facade.IsCaptionDevice();
  return kind && !m_host.IsLive() && !m_host.IsBusy();
}

// Needs live mode, the opposite of CanToggleBeep.
bool CViewDeviceCommands::CanRollUpBlankLine() const {
  return m_facade.IsCaptionDevice() && m_host.IsLive() && !m_host.IsBusy();
}

// The refusals come first, so a click while busy or live leaves the device untouched. Without a
// document the video mode passed on is 0.
bool CViewDeviceCommands::OnSwitchClick(bool bSubtitleHalf) {
  if (m_host.IsBusy() || m_host.IsLive()) return false;
  CQuilloDoc* doc = m_host.Document();
  if (!ApplyCaptionSubtitleSwitch(m_facade, bSubtitleHalf, doc != nullptr ? doc->GetVideoMode() : 0)) return false;
  // Reached after a real change of device type. The flags are cleared before the host is told, so
  // whatever it refreshes sees them already reset.
  if (doc != nullptr) doc->ClearTimingFlags();
  m_host.OnDeviceKindChanged();
  return true;
}
