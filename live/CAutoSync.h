// AutoSync: plays the three timed queues of the caption output queue out against incoming time code. One
// worker thread reads the time-code reader about once a millisecond, refuses readings that jump (5 frames
// back or 450 frames on), and whenever the reading reaches the first item of a queue takes it: the item's
// bytes go to the output queue's FIFO, a repeating item goes back with a later time code, and the main
// frame is told by posted messages which rows to show, when to erase, which rows fall due and when playout
// ends. A jump that lasts more than one second ends the pass: the timed queues are emptied and the frame
// fills them again for the new position.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "devices/CTimecodeReader.h"
#include "document/CTimecode.h"
#include "platform/Clock.h"
#include "platform/WaitEvent.h"
#include "ui/core/CMessageQueue.h"

class CCapTrigger;

// Messages to the main window.
inline constexpr unsigned WM_AUTOSYNC_PASS_DONE = WM_USER + 12;
// WM_AUTOSYNC_SHOW_ROWS (WM_USER + 13) is the reader's own (devices/CTimecodeReader.h).
inline constexpr unsigned WM_AUTOSYNC_ERASE = WM_USER + 14;
inline constexpr unsigned WM_AUTOSYNC_ROW_RANGE = WM_USER + 15;
inline constexpr unsigned WM_AUTOSYNC_STOP = WM_USER + 16;
inline constexpr unsigned WM_TIMECODE_MODE_MISMATCH = WM_USER + 30;

// Item flags the worker acts on.
inline constexpr uint16_t kAutoSyncOutputFlags = 0x1C07;
inline constexpr uint16_t kAutoSyncShowFlags = 0x02E0;
inline constexpr uint16_t kAutoSyncEraseFlag = 0x0004;
inline constexpr uint16_t kAutoSyncRowRangeFlag = 0x0010;
inline constexpr uint16_t kAutoSyncStopFlag = 0x0100;
inline constexpr uint16_t kAutoSyncRepeatFlag = 0x1000;

// What the worker reads: the main view's time-code reader, or a script in the tests.
class IAutoSyncReader {
public:
  virtual ~IAutoSyncReader() = default;
  virtual bool ReadDeviceTimecode(CTimecode* pOut) = 0;
  virtual void UpdateDisplays() = 0;
};

class CTimecodeReaderSource final : public IAutoSyncReader {
public:
  explicit CTimecodeReaderSource(CTimecodeReader& reader) : m_reader(reader) {}
  bool ReadDeviceTimecode(CTimecode* pOut) override;
  void UpdateDisplays() override;

private:
  CTimecodeReader& m_reader;
};

class CAutoSync {
public:
  // Posts one message to the main window; any thread.
  using PostFn = std::function<void(unsigned nMsg, intptr_t wParam, intptr_t lParam)>;

  // The clock gives the tick count of the jump test (null: the monotonic clock).
  explicit CAutoSync(PostFn post, const IClock* pClock = nullptr);
  ~CAutoSync();
  CAutoSync(const CAutoSync&) = delete;
  CAutoSync& operator=(const CAutoSync&) = delete;

  // TRUE at once when running. Otherwise empties the timed queues, starts the output thread and then the
  // worker; returns whether the worker runs.
  bool Start(CCapTrigger* pTrigger, IAutoSyncReader* pReader, int nDocMode);
  // Stops the output thread (which empties its FIFO), then the worker, and starts the output thread again.
  bool Stop();
  bool IsRunning() const { return m_bRunning; }
  // After an item with flag 0x100 the worker takes nothing more until the frame clears the flag (AutoRepeat).
  bool IsStopFlagSet() const { return m_bStopFlag; }
  void ClearStopFlag() { m_bStopFlag = false; }
  // The last accepted reading, for the tests of the jump rules.
  int LastGoodFrames() const { return m_nLastGood; }

private:
  void WorkerProc();
  bool ReadTimeCode(CTimecode& reading);
  void ProcessQueue(int16_t nClass, const CTimecode& reading);
  uint64_t Ticks() const { return m_pClock != nullptr ? m_pClock->NowMilliseconds() : MonotonicMilliseconds(); }

  PostFn m_post;
  const IClock* m_pClock;
  bool m_bRunning = false;
  std::thread m_thread;
  CCapTrigger* m_pTrigger = nullptr;
  IAutoSyncReader* m_pReader = nullptr;
  int m_nDocMode = 0;
  uint64_t m_nJumpStart = 0;
  bool m_bJumping = false;
  CTimecode m_lastGood;
  std::atomic<int> m_nLastGood{0};
  std::atomic<bool> m_bStopFlag{false};
  bool m_bEndOfPass = false;
  CWaitEvent m_stop;
  CWaitEvent m_stopped;
};
