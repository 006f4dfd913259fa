// The video control's transport: play, stop, pause and resume, fast forward, rewind and the shuttle at
// eleven rates. The player plays forward up to 2x itself (sound at 1x); faster rates and every reverse
// rate are emulated by seeking the movie on a 25 ms timer, since a decoder does not play backward.
#include "video/CVideoCtrl.h"

// Drives the player and an emulation timer from one shared set of state flags. Shuttle calls go
// through ApplyShuttleRate, which picks a row here and either passes its rate to the player or
// starts the timer with its step. OnTimer adds that step to its own position counter, seeks there
// and calls Stop at either end. m_nShuttleIndex keeps the chosen rate, while m_nCurrentRateIndex
// is overwritten by play, shuttle pause and rate requests.
const ShuttleRateRow kShuttleRateTable[11] = {
    {0.03333, "1/30", 1}, {0.1, "1/10", 3}, {0.2, "1/5", 6},   {0.5, "1/2", 16}, {0.75, "3/4", 24},
    {1.0, "1x", 33},      {1.5, "1.5x", 49}, {2.0, "2x", 66},  {4.0, "4x", 150}, {6.0, "6x", 300},
    {8.0, "8x", 600},
};

bool CVideoCtrl::ApplyShuttleRate(int32_t nRow, bool bForward, bool bReport, bool* pEmulated) {
  // Stored before the range check and the player calls, so it changes even on failure;
  // SetShuttleIndex puts the old value back itself.
  m_nCurrentRateIndex = nRow;
  if (nRow < 0 || nRow > 10) {
    if (bReport) ShowVideoError(kVideoErrRate);
    return false;
  }
  if (m_pPlayer == nullptr) return true;
  const ShuttleRateRow& row = kShuttleRateTable[nRow];
  // Read before the timer is stopped: a running timer means the player was already paused, so
  // Pause is not repeated below.
  const bool bWasTimer = m_bShuttleTimer;
  // StartShuttleTimer does nothing while a timer runs, so without this stop a new rate would keep
  // the old step.
  StopShuttleTimer();
  m_bShuttleForward = bForward;
  if (bForward && CFfPlayer::IsRateSupported(static_cast<float>(row.dRate))) {
    if (m_pPlayer->SetRate(static_cast<float>(row.dRate)) < 0) {
      if (bReport) ShowVideoError(kVideoErrRate);
      return false;
    }
    if (pEmulated != nullptr) *pEmulated = false;
    return true;
  }
  // Emulated: the player holds still and the timer moves it.
  if (!bWasTimer && m_pPlayer->Pause() < 0) {
    if (bReport) ShowVideoError(kVideoErrRate);
    return false;
  }
  // Row 10 gives 600 forward and -600 in reverse; OnTimer reads the direction from the sign.
  StartShuttleTimer(bForward ? row.nEmulatedStepMs : -row.nEmulatedStepMs);
  m_bTransportActive = true;
  m_bPaused = false;
  m_bStopped = false;
  if (pEmulated != nullptr) *pEmulated = true;
  return true;
}

bool CVideoCtrl::StartShuttleTimer(int32_t nStep) {
  if (m_bShuttleTimer) return true;
  m_nEmulatedStep = nStep;
  m_nEmulatedPos = 0;
  int32_t ms = 0;
  // The position is read once and then counted by OnTimer, so an inexact seek does not shift later
  // steps. If reading fails, counting starts at 0.
  if (GetPositionChecked(&ms, false)) m_nEmulatedPos = static_cast<uint32_t>(ms);
  if (m_pHost != nullptr) m_pHost->SetTimer(kTimerShuttleEmulation, kShuttleTickMs);
  m_bShuttleTimer = true;
  return true;
}

void CVideoCtrl::StopShuttleTimer() {
  if (!m_bShuttleTimer) return;
  if (m_pHost != nullptr) m_pHost->KillTimer(kTimerShuttleEmulation);
  m_bShuttleTimer = false;
  m_nEmulatedStep = 0;
  m_nEmulatedPos = 0;
}

void CVideoCtrl::OnTimer(int nId) {
  if (nId != kTimerShuttleEmulation || !m_bShuttleTimer) return;
  if (m_nEmulatedStep < 0) {
    const uint32_t mag = static_cast<uint32_t>(-m_nEmulatedStep);
    // The compare keeps the unsigned subtraction from wrapping: at 400 ms a step of -600 gives 0.
    m_nEmulatedPos = m_nEmulatedPos > mag ? m_nEmulatedPos - mag : 0;
    SetPosition(m_nEmulatedPos, false, false);
    if (m_nEmulatedPos == 0) Stop();
  } else if (m_nEmulatedStep >= 1) {
    if (m_nEmulatedPos < m_nDurationMs)
      m_nEmulatedPos += static_cast<uint32_t>(m_nEmulatedStep);
    else
      m_nEmulatedPos = m_nDurationMs;
    // Past the end the movie shows its last frame.
    SetPosition(std::min(m_nEmulatedPos, m_nDurationMs), false, false);
    // In a 10000 ms movie, 9900 plus 600 gives 10500, the seek goes to 10000 and the shuttle ends.
    // Stop follows the seek because it zeroes the counter.
    if (m_nEmulatedPos >= m_nDurationMs) Stop();
  }
}

bool CVideoCtrl::Play() {
  if (!m_bFileOpen) {
    ShowVideoError(kVideoErrNotLoaded);
    return false;
  }
  ShowVideo(true);
  StopShuttleTimer();
  m_bShuttleForward = true;
  // Row 5 is 1x; m_nShuttleIndex is left alone, so the next Shuttle still uses the chosen rate.
  m_nCurrentRateIndex = 5;
  if (m_pPlayer != nullptr && m_pPlayer->Play() < 0) return false;
  m_bTransportActive = true;
  m_bEjected = false;
  m_bStopped = false;
  m_bPaused = false;
  m_bShuttling = false;
  return true;
}

bool CVideoCtrl::Stop() {
  if (!m_bFileOpen) {
    ShowVideoError(kVideoErrNotLoaded);
    return false;
  }
  if (m_bTransportActive) {
    StopShuttleTimer();
    if (m_pPlayer != nullptr && m_pPlayer->Pause() < 0) return false;
  }
  m_bTransportActive = false;
  m_bEjected = false;
  m_bPaused = false;
  m_bShuttling = false;
  m_bStopped = true;
  return true;
}

// m_bShuttling and m_bPaused select one of four cases. Stop, Play and Shuttle rewrite these flags,
// so each branch sets its own after the call.
bool CVideoCtrl::TogglePause(int) {
  m_bEjected = false;
  if (m_bStopped || !m_bTransportActive) return false;
  bool ok;
  if (!m_bShuttling && !m_bPaused) {
    ok = Stop();
    m_bPaused = true;
    m_bShuttling = false;
  } else if (!m_bShuttling) {
    ok = Play();
    m_bPaused = false;
    m_bShuttling = false;
  } else if (!m_bPaused) {
    ok = Stop();
    m_bPaused = true;
    // Stop cleared this; setting it again makes the next toggle resume the shuttle instead of
    // plain play.
    m_bShuttling = true;
    m_nCurrentRateIndex = -1;
  } else {
    ok = Shuttle(m_bShuttleForward);
    m_bShuttling = true;
    m_bPaused = false;
  }
  // A paused movie counts as playing.
  m_bStopped = false;
  // Stop also cleared this, and the check at the top would then refuse to resume.
  m_bTransportActive = true;
  return ok;
}

// Fast forward and rewind: row 10 in either direction.
bool CVideoCtrl::ShuttleFast(bool bForward) {
  if (m_pPlayer != nullptr && !ApplyShuttleRate(10, bForward, false, nullptr)) {
    ShowVideoError(kVideoErrRate);
    return false;
  }
  m_bTransportActive = true;
  m_bPaused = false;
  m_bStopped = false;
  m_bShuttling = true;
  m_bEjected = false;
  return true;
}

bool CVideoCtrl::FastForward() { return ShuttleFast(true); }

bool CVideoCtrl::Rewind() { return ShuttleFast(false); }

bool CVideoCtrl::Shuttle(bool bForward) {
  if (!ApplyShuttleRate(m_nShuttleIndex, bForward, false, nullptr)) {
    ShowVideoError(kVideoErrRate);
    return false;
  }
  m_bStopped = false;
  m_bPaused = false;
  m_bTransportActive = true;
  m_bShuttling = true;
  m_bEjected = false;
  return true;
}

bool CVideoCtrl::SetShuttleIndex(uint32_t nIndex, bool bApply) {
  if (nIndex > 10) return false;
  // Only a running shuttle changes speed at once; otherwise the index waits for the next Shuttle.
  if (bApply && m_bTransportActive && !m_bPaused && m_bShuttling) {
    const int32_t old = m_nCurrentRateIndex;
    if (!ApplyShuttleRate(static_cast<int32_t>(nIndex), m_bShuttleForward, true, nullptr)) {
      m_nCurrentRateIndex = old;
      return false;
    }
  }
  m_nShuttleIndex = static_cast<int32_t>(nIndex);
  return true;
}

std::string CVideoCtrl::GetShuttleRateLabel(int nIndex) const {
  const int i = nIndex == -1 ? m_nShuttleIndex : nIndex;
  if (i < 0 || i > 10) return {};
  return kShuttleRateTable[i].pLabel;
}

double CVideoCtrl::GetShuttleRate() const {
  if (m_nShuttleIndex < 0 || m_nShuttleIndex > 10) return -1.0;
  return kShuttleRateTable[m_nShuttleIndex].dRate;
}
