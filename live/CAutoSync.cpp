/*
 * Releases timed caption items when the time code reaches them. A worker thread polls the reader
 * about every millisecond, ReadTimeCode filters out jumps, and ProcessQueue takes due items from
 * the trigger's three timed queues, hands their data to the trigger for output and posts messages
 * about their rows. The trigger and the reader are borrowed and must stay alive until Stop has
 * joined the worker.
 */
#include "live/CAutoSync.h"

#include <system_error>

#include "devices/CCapTrigger.h"
#include "devices/CTimecodeReader.h"

namespace {

// A last good frame of 1000 accepts readings from 996 to 1449; 995 and 1450 count as jumps.
constexpr int kJumpBackFrames = 5;
constexpr int kJumpAheadFrames = 450;
constexpr uint64_t kLastingJumpMs = 1000;
constexpr int kModeCheckReadings = 10;

}  // namespace

bool CTimecodeReaderSource::ReadDeviceTimecode(CTimecode* pOut) { return m_reader.ReadDeviceTimecode(pOut); }
void CTimecodeReaderSource::UpdateDisplays() { m_reader.UpdateDisplays(); }

CAutoSync::CAutoSync(PostFn post, const IClock* pClock) : m_post(std::move(post)), m_pClock(pClock) {}

CAutoSync::~CAutoSync() {
  if (m_bRunning) Stop();
}

bool CAutoSync::Start(CCapTrigger* pTrigger, IAutoSyncReader* pReader, int nDocMode) {
  if (m_bRunning) return true;
  if (pTrigger == nullptr || pReader == nullptr) return false;
  pTrigger->ClearTimedQueues();
  m_pTrigger = pTrigger;
  m_pReader = pReader;
  m_nDocMode = nDocMode;
  m_pTrigger->StartThread();
  // Both events are reset before the thread exists, so a signal left from an earlier run cannot
  // end the new one.
  m_stop.Reset();
  m_stopped.Reset();
  try {
    m_thread = std::thread([this] { WorkerProc(); });
    m_bRunning = true;
  } catch (const std::system_error&) {
    m_bRunning = false;
  }
  return m_bRunning;
}

// Must not be called on the worker thread, which would then wait for its own answer. The trigger's
// thread pauses while the worker ends and runs again afterwards.
bool CAutoSync::Stop() {
  if (!m_bRunning) return true;
  m_pTrigger->StopThread();
  m_stop.Set();
  // The worker answers within one turn: a 1 ms wait, one reading and three looks at the queues.
  while (!m_stopped.Wait(100)) {
  }
  if (m_thread.joinable()) m_thread.join();
  m_bRunning = false;
  m_pTrigger->StartThread();
  return true;
}

void CAutoSync::WorkerProc() {
  CTimecode reading, previous;
  bool bModeCheck = true;
  int nChanged = 0;
  m_bJumping = false;
  m_nJumpStart = 0;
  m_lastGood = CTimecode();
  m_nLastGood = 0;
  m_bStopFlag = false;
  for (;;) {
    m_bEndOfPass = false;
    while (!m_bEndOfPass) {
      previous = reading;
      if (m_stop.Wait(1)) {
        m_stopped.Set();
        return;
      }
      if (m_bStopFlag || !ReadTimeCode(reading)) continue;
      if (bModeCheck && reading != previous) {
        // Ten changed readings pass before the mode is compared, and a mismatch is posted once per
        // run.
        if (nChanged < kModeCheckReadings) {
          ++nChanged;
        } else if (reading.GetMode() != m_nDocMode) {
          m_post(WM_TIMECODE_MODE_MISMATCH, reading.GetMode(), m_nDocMode);
          bModeCheck = false;
        }
      }
      ProcessQueue(kCapClassField1, reading);
      ProcessQueue(kCapClassField2, reading);
      ProcessQueue(kCapClassXds, reading);
    }
    // Reached after a lasting jump: items timed for the old position are dropped, and a new pass
    // begins at the new one.
    m_pTrigger->ClearTimedQueues();
    m_post(WM_AUTOSYNC_PASS_DONE, 0, 0);
  }
}

bool CAutoSync::ReadTimeCode(CTimecode& reading) {
  if (!m_pReader->ReadDeviceTimecode(&reading)) return false;
  if (reading != m_lastGood) m_pReader->UpdateDisplays();
  bool bJump = false;
  // With no last good frame above zero there is nothing to compare with, so the reading is
  // accepted.
  if (m_lastGood.GetFrames() > 0) {
    const int64_t diff = static_cast<int64_t>(reading.GetFrames()) - m_lastGood.GetFrames();
    bJump = diff <= -kJumpBackFrames || diff >= kJumpAheadFrames;
  }
  if (!bJump) {
    m_lastGood = reading;
    m_nLastGood = reading.GetFrames();
    m_bJumping = false;
    return true;
  }
  const uint64_t now = Ticks();
  if (!m_bJumping) {
    m_bJumping = true;
    // A jump must last over a second before it is believed; a normal reading in between cancels
    // it.
    m_nJumpStart = now;
  } else if (now - m_nJumpStart > kLastingJumpMs) {
    m_lastGood = reading;
    m_nLastGood = reading.GetFrames();
    m_bJumping = false;
    m_bEndOfPass = true;
  }
  return false;
}

void CAutoSync::ProcessQueue(int16_t nClass, const CTimecode& reading) {
  const uint16_t wQueue = static_cast<uint16_t>(nClass);
  const CCapTriggerItem* pFirst = m_pTrigger->PeekTimedItem(wQueue);
  // At most one item per queue leaves in a turn; further due items follow in later turns.
  if (pFirst == nullptr || reading < pFirst->m_timecode) return;
  std::unique_ptr<CCapTriggerItem> item = m_pTrigger->RemoveTimedItem(wQueue);
  if (item == nullptr) return;
  const int nFirst = item->m_nFirstRow, nLast = item->m_nLastRow;
  const uint16_t wFlags = item->m_wFlags;

  // The count includes this firing: count 3 and interval 30 at frame 100 fire at 100, 130 and 160.
  if ((wFlags & kAutoSyncRepeatFlag) && item->m_nRepeatCount > 1) {
    --item->m_nRepeatCount;
    item->m_timecode += static_cast<int64_t>(item->m_nRepeatInterval);
    m_pTrigger->AddTimedItem(item->m_wChannelMask, nFirst, nLast, item->m_timecode, wFlags, item->Length(),
                             item->Data(), item->m_nRepeatCount, item->m_nRepeatInterval, item->m_nExtra1,
                             item->m_nExtra2);
  }
  if ((wFlags & kAutoSyncOutputFlags) && item->Length() > 0) m_pTrigger->QueueItem(std::move(item));

  // The flags go in the upper part and the row count in the low 16 bits: flags 2 with rows 5 to 7
  // give 0x00020003.
  const intptr_t lParam = (static_cast<intptr_t>(wFlags) << 16) | static_cast<uint16_t>(nLast - nFirst + 1);
  if (wFlags & kAutoSyncShowFlags)
    m_post(WM_AUTOSYNC_SHOW_ROWS, nFirst, lParam);
  else if (wFlags & kAutoSyncEraseFlag)
    m_post(WM_AUTOSYNC_ERASE, nFirst, lParam);
  if (wFlags & kAutoSyncRowRangeFlag) m_post(WM_AUTOSYNC_ROW_RANGE, nFirst, nLast);
  if (wFlags & kAutoSyncStopFlag) {
    m_bStopFlag = true;
    m_post(WM_AUTOSYNC_STOP, 0, 0);
  }
}
