// Caption output queue and its thread.
#include "devices/CCapTrigger.h"

#include <algorithm>
#include <cstring>

#include "devices/CCapDevLinks.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDeviceHost.h"
#include "devices/IBwkStream.h"
#include "devices/capdev/CaptionDeviceLib.h"

// Carries caption packets from their producers to the open device through a FIFO that one worker
// thread drains. On a pass the thread takes an item, sends an initialisation string if the item's
// class differs from the current one, sends the bytes and then marks the item done. The timed
// queues are ordered storage that the thread does not touch. m_csFifo guards the FIFO, the in-hand
// flag and the current class, m_csTimed guards the timed queues, and a pass holds neither while
// sending. SetContext and SetDeviceBlock belong before StartThread, because the thread reads what
// they set without a lock.
int16_t CaptionFieldClassOf(uint16_t wMask) {
  if (wMask & kCapChanXds) return kCapClassXds;
  if (wMask & kCapChanField2) return kCapClassField2;
  return kCapClassField1;
}

namespace {

// Index into m_timed, in the same order as m_init. A mask with both the XDS and a field-2 bit
// gives 2, because the class test looks for XDS first.
int QueueIndex(uint16_t wMask) {
  switch (CaptionFieldClassOf(wMask)) {
    case kCapClassXds: return 2;
    case kCapClassField2: return 1;
    default: return 0;
  }
}

}  // namespace

CCapTrigger::CCapTrigger() { CapDevInit(&m_block); }

// The thread has to be joined before the members go: it uses them, and destroying a joinable
// std::thread ends the process.
CCapTrigger::~CCapTrigger() {
  StopThread();
  ClearTimedQueues();
}

void CCapTrigger::SetContext(CCaptionControl* pControl, IBwkStream* pStream, ICaptionDeviceHost* pHost,
                             const IClock* pClock) {
  m_pControl = pControl;
  m_pStream = pStream;
  m_pHost = pHost;
  m_pClock = pClock;
}

uint64_t CCapTrigger::Now() const { return m_pClock != nullptr ? m_pClock->NowMilliseconds() : MonotonicMilliseconds(); }

// ---- Items and queues --------------------------------------------------------------------------------------

std::unique_ptr<CCapTriggerItem> CCapTrigger::CreateItem(uint16_t wMask, int nLength, const uint8_t* pBytes) {
  // AddTimedItem calls this with m_csTimed already held, which is why that mutex is recursive.
  std::lock_guard<std::recursive_mutex> lock(m_csTimed);
  try {
    auto item = std::make_unique<CCapTriggerItem>();
    item->m_wChannelMask = wMask;
    item->m_nClass = CaptionFieldClassOf(wMask);
    // Null bytes or a length of 0 or less still give an item; with no data, it makes OnePass
    // switch the class and send no packet.
    if (pBytes != nullptr && nLength > 0) item->m_data.assign(pBytes, pBytes + nLength);
    return item;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool CCapTrigger::QueueItem(std::unique_ptr<CCapTriggerItem> pItem) {
  if (pItem == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_csFifo);
  m_fifo.push_back(std::move(pItem));
  return true;
}

// Unlike TakeItemToSend this leaves m_bItemInHand alone, so an item popped here no longer counts
// as pending.
std::unique_ptr<CCapTriggerItem> CCapTrigger::PopItem() {
  std::lock_guard<std::mutex> lock(m_csFifo);
  if (m_fifo.empty()) return nullptr;
  std::unique_ptr<CCapTriggerItem> p = std::move(m_fifo.front());
  m_fifo.pop_front();
  return p;
}

void CCapTrigger::ClearFifo() {
  std::lock_guard<std::mutex> lock(m_csFifo);
  m_fifo.clear();
}

size_t CCapTrigger::FifoSize() const {
  std::lock_guard<std::mutex> lock(m_csFifo);
  return m_fifo.size();
}

size_t CCapTrigger::PendingItems() const {
  std::lock_guard<std::mutex> lock(m_csFifo);
  return m_fifo.size() + (m_bItemInHand ? 1 : 0);
}

std::unique_ptr<CCapTriggerItem> CCapTrigger::TakeItemToSend() {
  std::lock_guard<std::mutex> lock(m_csFifo);
  if (m_fifo.empty()) return nullptr;
  std::unique_ptr<CCapTriggerItem> p = std::move(m_fifo.front());
  m_fifo.pop_front();
  // Set under the same lock as the pop, so that PendingItems cannot read 0 between the item
  // leaving the queue and its bytes going out.
  m_bItemInHand = true;
  return p;
}

void CCapTrigger::SendDone() {
  std::lock_guard<std::mutex> lock(m_csFifo);
  m_bItemInHand = false;
}

bool CCapTrigger::AddTimedItem(uint16_t wMask, int nFirstRow, int nLastRow, const CTimecode& tc, uint16_t wFlags,
                               int nLength, const uint8_t* pBytes, uint16_t nRepeatCount, uint32_t nRepeatInterval,
                               int16_t nExtra1, uint32_t nExtra2) {
  std::lock_guard<std::recursive_mutex> lock(m_csTimed);
  std::unique_ptr<CCapTriggerItem> item = CreateItem(wMask, nLength, pBytes);
  if (item == nullptr) return false;
  item->m_nFirstRow = nFirstRow;
  item->m_nLastRow = nLastRow;
  item->m_timecode = tc;
  item->m_wFlags = wFlags;
  item->m_nRepeatCount = nRepeatCount;
  item->m_nRepeatInterval = nRepeatInterval;
  item->m_nExtra1 = nExtra1;
  item->m_nExtra2 = nExtra2;
  auto& q = m_timed[QueueIndex(wMask)];
  // Compared as a whole value, not as a bit: 0x2100 holds the 0x100 bit but is still inserted by
  // time.
  if (wFlags == kCapItemAtEnd) {
    q.push_back(std::move(item));
    return true;
  }
  // Before the first later item, so that items of equal time keep their order.
  auto at = std::find_if(q.begin(), q.end(), [&](const auto& p) { return p->m_timecode > tc; });
  // With items at 10, 20, 20 and 30, a new 20 goes in front of the 30. With no later item, find_if
  // gives end() and the item is appended.
  q.insert(at, std::move(item));
  return true;
}

// The queue keeps ownership and the lock ends on return, so the caller must prevent removal or
// clearing while it uses the pointer.
const CCapTriggerItem* CCapTrigger::PeekTimedItem(uint16_t wMask) const {
  std::lock_guard<std::recursive_mutex> lock(m_csTimed);
  const auto& q = m_timed[QueueIndex(wMask)];
  return q.empty() ? nullptr : q.front().get();
}

std::unique_ptr<CCapTriggerItem> CCapTrigger::RemoveTimedItem(uint16_t wMask) {
  std::lock_guard<std::recursive_mutex> lock(m_csTimed);
  auto& q = m_timed[QueueIndex(wMask)];
  if (q.empty()) return nullptr;
  std::unique_ptr<CCapTriggerItem> p = std::move(q.front());
  q.pop_front();
  return p;
}

void CCapTrigger::ClearTimedQueues() {
  std::lock_guard<std::recursive_mutex> lock(m_csTimed);
  for (auto& q : m_timed) q.clear();
}

size_t CCapTrigger::TimedSize(uint16_t wMask) const {
  std::lock_guard<std::recursive_mutex> lock(m_csTimed);
  return m_timed[QueueIndex(wMask)].size();
}

// ---- Block, strings, class ---------------------------------------------------------------------------------

void CCapTrigger::SetDeviceBlock(const CaptionDeviceBlock* pBlock) {
  // A bytewise copy: the Link pointer is copied too, so this block sends through the same link
  // object as its source.
  if (pBlock != nullptr) std::memcpy(&m_block, pBlock, sizeof m_block);
}

// The old string is wiped before the length test, which is why a refused one leaves it empty.
// Exactly 200 bytes fit; 201 are refused.
bool CCapTrigger::SetInit(InitString& s, int nLength, const uint8_t* pBytes) {
  std::memset(s.bytes, 0, sizeof s.bytes);
  s.nLength = 0;
  if (pBytes == nullptr || nLength <= 0) return true;
  if (nLength > kInitMax) return false;   // a cut initialisation string would select the wrong mode
  std::memcpy(s.bytes, pBytes, static_cast<size_t>(nLength));
  s.nLength = nLength;
  return true;
}

// Records the class without sending anything, so a following packet of the same class goes out
// with no initialisation string.
void CCapTrigger::SetFieldClass(uint16_t wMask) {
  std::lock_guard<std::mutex> lock(m_csFifo);
  m_wCurMask = wMask;
  m_nCurClass = CaptionFieldClassOf(wMask);
}

void CCapTrigger::ResetFieldClass() {
  std::lock_guard<std::mutex> lock(m_csFifo);
  // CaptionFieldClassOf does not return 0, so the next item made by CreateItem is bound to differ
  // and take the initialisation path.
  m_nCurClass = 0;
}

int16_t CCapTrigger::CurrentClass() const {
  std::lock_guard<std::mutex> lock(m_csFifo);
  return m_nCurClass;
}

void CCapTrigger::SetMonitorOn(bool b) { m_block.MonitorOn = b ? 1 : 0; }

// ---- Thread ------------------------------------------------------------------------------------------------

bool CCapTrigger::StartThread() {
  // A running thread is kept as it is; a second start just drops what was queued.
  if (m_bRunning) {
    ClearFifo();
    return true;
  }
  m_stop.Reset();
  // A stop request still set on the link would cut short the new thread's first paced send or
  // wait.
  if (auto* link = dynamic_cast<CCapDevLinkBase*>(m_block.Link)) link->RequestStop(false);
  try {
    m_thread = std::thread([this] { ThreadProc(); });
  } catch (const std::system_error&) {
    return false;
  }
  m_bRunning = true;
  return true;
}

// The order matters: the event ends the loop, the link request breaks off a send in progress, and
// only then can the join return promptly.
bool CCapTrigger::StopThread() {
  if (m_bRunning) {
    m_stop.Set();
    // Waits for acknowledgements, prompts and reconnections, and paced sends, end when they see this.
    auto* link = dynamic_cast<CCapDevLinkBase*>(m_block.Link);
    if (link != nullptr) link->RequestStop(true);
    if (m_thread.joinable()) m_thread.join();
    // Withdrawn after the join, because other blocks share this link and their sends would
    // otherwise end at once.
    if (link != nullptr) link->RequestStop(false);
    m_stop.Reset();
    m_bRunning = false;
  }
  ClearFifo();
  return true;
}

void CCapTrigger::ThreadProc() {
  // Counting from the start of the thread puts the first keep-alive a full interval later instead
  // of on the first pass.
  uint64_t lastSend = Now();
  while (!m_stop.Wait(1)) OnePass(lastSend);
}

void CCapTrigger::SendInitFor(int16_t newClass, int16_t oldClass, uint64_t& lastSend) {
  const InitString* s = nullptr;
  bool check = true;
  // The class values share no bits (0x33, 0xCC, 0x100), so a class matches just its own branch.
  // The reply check is dropped only when going from XDS back to a field; an empty string sends
  // nothing.
  if ((newClass & kCapClassField1) && m_init[0].nLength > 0) {
    s = &m_init[0];
    check = oldClass != kCapClassXds;
  } else if ((newClass & kCapClassField2) && m_init[1].nLength > 0) {
    s = &m_init[1];
    check = oldClass != kCapClassXds;
  } else if (newClass == kCapClassXds && m_init[2].nLength > 0) {
    s = &m_init[2];
  }
  if (s == nullptr) return;
  SendToDevice(m_block, s->bytes, s->nLength, check);
  lastSend = Now();
}

void CCapTrigger::OnePass(uint64_t& lastSend) {
  const int type = m_block.Profile.Type;
  if (type == kCapDevSkyMicro) SendToDevice(m_block, nullptr, 0, false);
  if (std::unique_ptr<CCapTriggerItem> item = TakeItemToSend()) {
    // The marker travels in the FIFO, so the flush happens after the packets queued ahead of it.
    // It leaves the current class unchanged.
    if (item->m_wFlags & kCapItemFlushMarker) {
      if (m_pStream != nullptr) m_pStream->FlushCavenaNow();
    } else {
      int16_t cur;
      {
        std::lock_guard<std::mutex> lock(m_csFifo);
        cur = m_nCurClass;
      }
      if (item->m_nClass != cur) {
        // Sent without m_csFifo, so producers can go on queueing during a slow send. The new class
        // is recorded afterwards even if the string was empty or failed, so it is not repeated for
        // the next packet.
        SendInitFor(item->m_nClass, cur, lastSend);
        std::lock_guard<std::mutex> lock(m_csFifo);
        m_nCurClass = item->m_nClass;
        m_wCurMask = item->m_wChannelMask;
      }
      if (!item->m_data.empty()) {
        // Packets ask for a reply check only in the XDS class. A failed one is counted, not queued
        // again.
        if (!SendToDevice(m_block, item->Data(), item->Length(), item->m_nClass == kCapClassXds)) ++m_nSendFailures;
        lastSend = Now();
        if (m_pStream != nullptr) m_pStream->AddOutputBytes(item->Data(), item->Length(), item->m_wChannelMask);
      }
    }
    // Cleared after the send and the stream's byte report, so PendingItems reaches 0 only when
    // both are over.
    SendDone();
  }
  if (type == kCapDevCavenaStu && m_pStream != nullptr) m_pStream->CavenaTick();
  ReportErrors();
  // With a last send at 50000 ms, the zero byte is due from 60000 ms on. Real traffic moves
  // lastSend and so postpones it.
  if (m_block.Profile.Transport == 2 && !m_block.DisableEncoderKeepAlive && type != kCapDevCavenaStu &&
      Now() - lastSend >= kKeepAliveMs) {
    const uint8_t zero = 0;
    SendToDevice(m_block, &zero, 1, false);
    lastSend = Now();
  }
}

void CCapTrigger::ReportErrors() {
  const int n = m_block.ErrorCount;
  if (n < 1) return;
  // ErrorCount is not trusted as an index: the loop also stops at the size of the log.
  for (int i = 0; i < n && i < kCapDevErrorLogSize; ++i) {
    const int kind = m_block.ErrorKind[i];
    if (kind >= 1 && kind <= 4 && m_pHost != nullptr) m_pHost->PostCommReport(kind, m_block.ErrorValue[i]);
  }
  // Emptied even without a host, so that old entries are not reported again on the next pass.
  m_block.ErrorCount = 0;
}

bool CCapTrigger::SendToDevice(CaptionDeviceBlock& block, const uint8_t* pBytes, int nLength, bool bCheckReply) {
  if (m_pControl == nullptr) return false;
  bool ok = m_pControl->SendToDevice(block, pBytes, nLength, bCheckReply, false);
  bool lost = false;
  if (block.Profile.Transport == 2 && block.ErrorCount > 0) {
    for (int i = 0; i < block.ErrorCount && i < kCapDevErrorLogSize; ++i)
      if (block.ErrorKind[i] == 3) lost = true;
    // The first try's entries are dropped here, so what ReportErrors later finds comes from the
    // reconnection or the second try.
    block.ErrorCount = 0;
  }
  if (lost) {
    if (m_pControl->ReconnectLan(block)) {
      // The whole packet is sent again from its first byte, and the second result replaces the
      // first.
      ok = m_pControl->SendToDevice(block, pBytes, nLength, bCheckReply, false);
    } else if (block.ErrorCount < kCapDevErrorLogSize) {
      // Kind 4 tells the host that the reconnection failed; the return value stays that of the
      // first try.
      CapDevLogError(&block, 4, 0);
    }
  }
  return ok;
}
