// The caption output queue between the caption sources and the open device: a first-in-first-out queue that
// the output thread sends to the device one packet per pass, three time-ordered queues (field 1, field 2,
// XDS) that playout fills and AutoSync empties as time code reaches their packets, the three
// channel-initialisation strings sent whenever the field class of the traffic changes, and the thread's own
// copy of the device block. The thread waits 1 ms on its stop event per pass, sends a 0x00 keep-alive to an
// idle TCP device every 10 s, reports link errors to the main window and reconnects a lost TCP link once.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CTimecode.h"
#include "platform/Clock.h"
#include "platform/WaitEvent.h"

class CCaptionControl;
class IBwkStream;
class ICaptionDeviceHost;

// CaptionFieldClass.
constexpr int16_t kCapClassField1 = 0x33;
constexpr int16_t kCapClassField2 = 0xCC;
constexpr int16_t kCapClassXds = 0x100;
// The field class of a channel mask: XDS when it has the XDS bit, else field 2 when it has a field-2 bit,
// else field 1.
int16_t CaptionFieldClassOf(uint16_t wMask);

// Item flags.
constexpr uint16_t kCapItemFlushMarker = 0x2000;   // no bytes: the live distributor sends what it holds
constexpr uint16_t kCapItemAtEnd = 0x100;          // exactly this value: to the end of its timed queue

// One output packet; owns its bytes.
class CCapTriggerItem {
public:
  int32_t m_nFirstRow = 0;
  int32_t m_nLastRow = 0;
  CTimecode m_timecode;
  std::vector<uint8_t> m_data;
  uint16_t m_wFlags = 0;
  uint16_t m_wChannelMask = 0;
  int16_t m_nClass = 0;
  uint16_t m_nRepeatCount = 0;
  uint32_t m_nRepeatInterval = 0;
  int16_t m_nExtra1 = 0;
  uint32_t m_nExtra2 = 0;
  int32_t Length() const { return static_cast<int32_t>(m_data.size()); }
  const uint8_t* Data() const { return m_data.empty() ? nullptr : m_data.data(); }
};

class CCapTrigger {
public:
  static constexpr int kInitMax = 200;
  static constexpr uint64_t kKeepAliveMs = 10000;

  CCapTrigger();
  ~CCapTrigger();
  CCapTrigger(const CCapTrigger&) = delete;
  CCapTrigger& operator=(const CCapTrigger&) = delete;

  // What the thread works with besides its block: the facade it sends through, the live distributor, the
  // main window's reports and the clock of the keep-alive (null: the monotonic clock).
  void SetContext(CCaptionControl* pControl, IBwkStream* pStream, ICaptionDeviceHost* pHost,
                  const IClock* pClock = nullptr);

  // A new item with the mask, its class and a copy of the bytes; null when it cannot be made.
  std::unique_ptr<CCapTriggerItem> CreateItem(uint16_t wMask, int nLength, const uint8_t* pBytes);
  bool QueueItem(std::unique_ptr<CCapTriggerItem> pItem);
  std::unique_ptr<CCapTriggerItem> PopItem();
  void ClearFifo();
  size_t FifoSize() const;
  // The items queued and the one the thread is sending: 0 once everything queued has gone out.
  size_t PendingItems() const;
  // How many queued items the device did not take whole (a failed or cut write).
  int SendFailures() const { return m_nSendFailures.load(); }

  bool AddTimedItem(uint16_t wMask, int nFirstRow, int nLastRow, const CTimecode& tc, uint16_t wFlags, int nLength,
                    const uint8_t* pBytes, uint16_t nRepeatCount = 0, uint32_t nRepeatInterval = 0,
                    int16_t nExtra1 = 0, uint32_t nExtra2 = 0);
  // The first item of the mask's timed queue, left in place (valid until the queue changes).
  const CCapTriggerItem* PeekTimedItem(uint16_t wMask) const;
  // Removes the first item of that queue and hands it over; null when empty.
  std::unique_ptr<CCapTriggerItem> RemoveTimedItem(uint16_t wMask);
  void ClearTimedQueues();
  size_t TimedSize(uint16_t wMask) const;

  void SetDeviceBlock(const CaptionDeviceBlock* pBlock);
  const CaptionDeviceBlock& GetDeviceBlock() const { return m_block; }
  // Channel-initialisation strings: null bytes or length 0 empty the string; one over 200 bytes is
  // refused (the string is emptied and FALSE returned).
  bool SetField1Init(int nLength, const uint8_t* pBytes) { return SetInit(m_init[0], nLength, pBytes); }
  bool SetField2Init(int nLength, const uint8_t* pBytes) { return SetInit(m_init[1], nLength, pBytes); }
  bool SetXdsInit(int nLength, const uint8_t* pBytes) { return SetInit(m_init[2], nLength, pBytes); }
  // A channel-initialisation string as stored (0 field 1, 1 field 2, 2 XDS).
  std::vector<uint8_t> GetInit(int nWhich) const {
    const InitString& s = m_init[nWhich < 0 || nWhich > 2 ? 0 : nWhich];
    return std::vector<uint8_t>(s.bytes, s.bytes + s.nLength);
  }
  // Current mask and its class (as items derive it), together.
  void SetFieldClass(uint16_t wMask);
  // Class 0: the next packet is preceded by its initialisation string.
  void ResetFieldClass();
  int16_t CurrentClass() const;
  void SetMonitorOn(bool b);

  bool StartThread();
  // Stops the thread in bounded time (waits and paced sends see the stop) and empties the FIFO.
  bool StopThread();
  bool IsRunning() const { return m_bRunning; }

  // The output thread's send: the facade's send, then one reconnection of a lost TCP link and one more try.
  bool SendToDevice(CaptionDeviceBlock& block, const uint8_t* pBytes, int nLength, bool bCheckReply);

private:
  struct InitString {
    int nLength = 0;
    uint8_t bytes[kInitMax] = {};
  };
  bool SetInit(InitString& s, int nLength, const uint8_t* pBytes);
  void ThreadProc();
  // PopItem for the thread: the item stays counted as pending until SendDone.
  std::unique_ptr<CCapTriggerItem> TakeItemToSend();
  void SendDone();
  void OnePass(uint64_t& lastSend);
  void SendInitFor(int16_t newClass, int16_t oldClass, uint64_t& lastSend);
  void ReportErrors();
  uint64_t Now() const;

  std::deque<std::unique_ptr<CCapTriggerItem>> m_fifo;
  std::deque<std::unique_ptr<CCapTriggerItem>> m_timed[3];
  CaptionDeviceBlock m_block;
  InitString m_init[3];
  int16_t m_nCurClass = 0;
  uint16_t m_wCurMask = 0;
  mutable std::recursive_mutex m_csTimed;
  mutable std::mutex m_csFifo;
  CWaitEvent m_stop;
  std::thread m_thread;
  std::atomic<bool> m_bRunning{false};
  bool m_bItemInHand = false;  // under m_csFifo: the thread has taken an item and not finished sending it
  std::atomic<int> m_nSendFailures{0};

  CCaptionControl* m_pControl = nullptr;
  IBwkStream* m_pStream = nullptr;
  ICaptionDeviceHost* m_pHost = nullptr;
  const IClock* m_pClock = nullptr;
};
