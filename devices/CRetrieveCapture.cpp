// Retrieve Caption: the worker, the queue and the dialog's rules.
#include "devices/CRetrieveCapture.h"

#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "devices/capdev/ICapDevLink.h"
#include "platform/Clock.h"

// ---- The program's reader -----------------------------------------------------------------------------------

bool CReaderRetrieveAdapter::IsOpen() const { return m_r.IsOpen(); }
bool CReaderRetrieveAdapter::OpenDevice() { return m_r.OpenDevice(true, true); }
void CReaderRetrieveAdapter::CloseDevice() { m_r.CloseDevice(); }
bool CReaderRetrieveAdapter::ReadDeviceTimecode(CTimecode* pOut) { return m_r.ReadDeviceTimecode(pOut); }
void CReaderRetrieveAdapter::SetCaptureEnabled(bool bOn) { m_r.SetCaptureEnabled(bOn); }
bool CReaderRetrieveAdapter::PopCaptureByte(uint8_t* pOut) { return m_r.PopCaptureByte(pOut); }
void CReaderRetrieveAdapter::FlushCapture() { m_r.FlushCapture(); }

// ---- Queue ---------------------------------------------------------------------------------------------------

bool CRetrieveQueue::Push(const RetrievedByte& r) {
  // The worker thread pushes while the dialog's side pops, so each access to m_q takes the lock.
  std::lock_guard<std::mutex> lock(m_mutex);
  // A full queue refuses the new byte and keeps the older ones, so what is already waiting stays
  // in order.
  if (m_q.size() >= kMax) return false;
  m_q.push_back(r);
  return true;
}

bool CRetrieveQueue::Pop(RetrievedByte& r) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_q.empty()) return false;
  r = m_q.front();
  m_q.pop_front();
  return true;
}

size_t CRetrieveQueue::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_q.size();
}

void CRetrieveQueue::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_q.clear();
}

// ---- Rules of the bytes and masks ------------------------------------------------------------------------

bool AdjustRetrievedByte(int nType, uint16_t wMask, uint8_t& b) {
  switch (nType) {
    case 3:
    case 8:
      // The top bit is the field mark that HandOver reads back: set means the second field. These
      // types get it from the mask, where 0xCC covers the second field's bits. With mask 0x04 a
      // byte 0x14 becomes 0x94; with mask 0x01 a byte 0x94 becomes 0x14.
      b = (wMask & 0xCC) != 0 ? static_cast<uint8_t>(b | 0x80) : static_cast<uint8_t>(b & 0x7F);
      return true;
    case 20:
      // False makes Run drop the byte before it reaches the queue.
      return b != 0xF0 && b != 0xE0;   // field markers
    case 21:
    case 43:
      b &= 0x7F;
      return true;
    default:
      return true;   // type 34: the reader marks field 2 itself
  }
}

uint16_t CaptureChannels(const RetrieveChecks& c, bool bSettingsForm) {
  uint16_t m = 0;
  if (c.c1) m |= 0x1;
  if (c.c2) m |= 0x2;
  if (c.c3) m |= 0x4;
  if (c.c4) m |= 0x8;
  if (c.webTv) m |= 0x20;
  if (bSettingsForm) {
    // In the settings form either Wink box sets both bits, 0x20 and 0x100. The form used by Start
    // keeps them apart, so winkT2 alone gives 0x120 here and 0x20 there.
    if (c.winkT2 || c.winkXds) m |= 0x120;
  } else {
    if (c.winkT2) m |= 0x20;
    if (c.winkXds) m |= 0x100;
  }
  if (c.vchip) m |= 0x100;
  // With no box ticked the first channel is taken, so the result is never 0.
  return m == 0 ? 1 : m;
}

// Removes the bits that do not belong to the chosen field. From 0x125, field 1 keeps 0x104 and
// field 0 keeps 0x021. The result can be 0, for example 0x1 with field 1.
uint16_t RetrievalMask(uint16_t w, int nField) { return static_cast<uint16_t>(w & (nField == 1 ? 0xFFCC : 0xFE33)); }

// ---- Worker ------------------------------------------------------------------------------------------------

bool CRetrieveWorker::Start(const Params& p) {
  // A running worker has to be joined first: it reads m_p without a lock, and assigning to a
  // std::thread that is still joinable ends the program.
  Stop();
  // Type 34 takes its bytes from the reader, every other type from the read function, so each
  // needs its own source. A refused start leaves no thread running.
  if (p.pQueue == nullptr || (p.nType != 34 && !p.read) || (p.nType == 34 && p.pReader == nullptr)) return false;
  m_p = p;
  m_bStop = false;
  m_nQueued = 0;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CRetrieveWorker::Stop() {
  // Makes repeated calls harmless, including one before the first Start.
  if (!m_thread.joinable()) return;
  m_bStop = true;
  // Once join returns, nothing more is pushed, so the caller can drain the queue to a definite
  // end.
  m_thread.join();
}

void CRetrieveWorker::Run() {
  // At least 1 ms, so that the type 34 loop sleeps between polls when no byte is there.
  const int poll = m_p.nPollMs < 1 ? 1 : m_p.nPollMs;
  CTimecode tc;
  if (m_p.nType == 34) {
    m_p.pReader->ReadDeviceTimecode(&tc);
    m_p.pReader->FlushCapture();
  } else {
    // What the device had waiting is stale: dropped for half a second on the monotonic clock.
    const uint64_t until = MonotonicMilliseconds() + static_cast<uint64_t>(m_p.nDiscardMs);
    // The bytes read here are thrown away. The stop flag is tested as well, so Stop need not wait
    // for the whole discard time.
    uint8_t b;
    while (!m_bStop && MonotonicMilliseconds() < until) m_p.read(b, poll);
  }
  while (!m_bStop) {
    // The time is read before the byte, so a byte that arrives while the read waits carries the
    // time from before that wait.
    if (m_p.pReader != nullptr) m_p.pReader->ReadDeviceTimecode(&tc);
    uint8_t b = 0;
    bool got = m_p.nType == 34 ? m_p.pReader->PopCaptureByte(&b) : m_p.read(b, poll);
    if (m_p.nType == 34 && !got) SleepMilliseconds(poll);
    // Zero is tested after the adjustment. A null byte of the second field is 0x80 by then and
    // passes; HandOver drops a pair made of two such bytes.
    if (!got || !AdjustRetrievedByte(m_p.nType, m_p.wMask, b) || b == 0) continue;
    // The window is told only about a byte that was really queued; one refused by a full queue is
    // neither counted nor announced.
    if (m_p.pQueue->Push({tc, b})) {
      ++m_nQueued;
      if (m_p.pMessages != nullptr) m_p.pMessages->PostMessage(m_p.hWnd, WM_RETRIEVE_QUEUE, 0, 0);
    }
  }
}

// ---- Dialog rules --------------------------------------------------------------------------------------------

const std::vector<int>& CRetrieveCapLogic::DeviceTypes() {
  static const std::vector<int> v = {3, 8, 20, 21, 34, 43};
  return v;
}

CRetrieveCapLogic::CRetrieveCapLogic(CCaptionControl& cc, IRetrieveReader& reader, CCapDecoder& decoder,
                                     IRetrieveDistributor* pDist)
    : m_cc(cc), m_reader(reader), m_decoder(decoder), m_pDist(pDist) {}

// The worker uses the queue and the reader, so it must have ended before the members are
// destroyed.
CRetrieveCapLogic::~CRetrieveCapLogic() { m_worker.Stop(); }

void CRetrieveCapLogic::BeginRun(ICaptionRowSink* pSink, int nFirstRow, CMessageQueue* pMessages,
                                 CMessageQueue::HWND hWnd) {
  m_pMessages = pMessages;
  m_hWnd = hWnd;
  // The device type and the reader's state are noted before anything is changed, because EndRun
  // restores both.
  m_nTypeAtStart = m_cc.GetDeviceIndex();
  m_bReaderWasOpen = m_reader.IsOpen();
  m_checks.field = m_cc.m_wCaptureField == 1 ? 1 : 0;
  const uint16_t ch = m_cc.m_wCaptureChannels;
  m_checks.c1 = (ch & 1) != 0;
  m_checks.c2 = (ch & 2) != 0;
  m_checks.c3 = (ch & 4) != 0;
  m_checks.c4 = (ch & 8) != 0;
  m_checks.vchip = m_cc.m_bCaptureVChip;
  m_checks.webTv = m_cc.m_bCaptureWebTV;
  m_checks.winkT2 = m_cc.m_bCaptureWinkT2;
  m_checks.winkXds = m_cc.m_bCaptureWinkXDS;
  m_nDevice = m_cc.m_nCaptureDevice;
  bool known = false;
  for (int t : DeviceTypes()) known = known || t == m_nDevice;
  // A stored type that cannot retrieve is replaced by the first of the list, type 3.
  if (!known) m_nDevice = DeviceTypes().front();
  m_decoder.Init(this, pSink, nFirstRow);
  m_decoder.m_bNoDocumentUpdate = false;
  if (m_pDist != nullptr) m_pDist->SetRetrieving(true);
  m_cc.SelectDevice(m_nDevice, true);
}

void CRetrieveCapLogic::EndRun() {
  // Stop comes before the decoder flags are cleared, since it still decodes the queued bytes and
  // writes the pending captions.
  if (m_bRetrieving) Stop();
  m_worker.Stop();
  m_decoder.m_bRetrieving = false;
  m_decoder.m_bNoDocumentUpdate = false;
  if (m_pDist != nullptr) {
    m_pDist->OpenLog(false);
    m_pDist->SetRetrieving(false);
  }
  m_cc.m_wCaptureField = static_cast<uint16_t>(m_checks.field);
  // Written in the settings form, which replaces the narrower value Start put there for the
  // retrieval.
  m_cc.m_wCaptureChannels = CaptureChannels(m_checks, true);
  m_cc.m_bCaptureVChip = m_checks.vchip;
  m_cc.m_bCaptureWebTV = m_checks.webTv;
  m_cc.m_bCaptureWinkT2 = m_checks.winkT2;
  m_cc.m_bCaptureWinkXDS = m_checks.winkXds;
  m_cc.m_nCaptureDevice = m_nDevice;
  // A reader that was already open at BeginRun belongs to someone else's use and stays open.
  if (!m_bReaderWasOpen && m_reader.IsOpen()) m_reader.CloseDevice();
  m_cc.SelectDevice(m_nTypeAtStart, true);
  m_queue.Clear();
}

void CRetrieveCapLogic::CheckChannel(int n, bool bOn) {
  bool* boxes[4] = {&m_checks.c1, &m_checks.c2, &m_checks.c3, &m_checks.c4};
  if (n < 1 || n > 4) return;
  *boxes[n - 1] = bOn;
  // The boxes exclude each other in pairs, 1 with 2 and 3 with 4: for n = 3 the index 2 ^ 1 = 3
  // clears box 4. Unticking a box leaves its partner alone.
  if (bOn) *boxes[(n - 1) ^ 1] = false;
}

void CRetrieveCapLogic::SetNoDocumentUpdate(bool b) {
  m_bNoDocumentUpdate = b;
  m_decoder.m_bNoDocumentUpdate = b;
}

bool CRetrieveCapLogic::Start() {
  m_decoder.ResetTriggers();
  const uint16_t channels = CaptureChannels(m_checks, false);
  m_cc.m_wCaptureField = static_cast<uint16_t>(m_checks.field);
  m_cc.m_wCaptureChannels = channels;
  // The decoder and the device get this same mask, so both work on the channels of one field.
  const uint16_t mask = RetrievalMask(channels, m_checks.field);
  m_decoder.SetOptions(mask, (mask & 0x20) != 0, (mask & 0x20) != 0, (mask & 0x100) != 0, (mask & 0x100) != 0,
                       false);
  // The reader is opened for every type: type 34 gets its bytes from it, the others the timecode
  // for theirs.
  if (!m_reader.OpenDevice()) return false;
  m_cc.m_nCaptureDevice = m_nDevice;
  if (m_nDevice != 34) {
    m_cc.SelectDevice(m_nDevice, true);
    if (m_cc.IsDeviceOpen()) m_cc.CloseDevice();
  }
  if (!m_cc.StartRetrieval(mask)) return false;
  if (m_nDevice == 34) m_reader.SetCaptureEnabled(true);
  CRetrieveWorker::Params p;
  p.nType = m_nDevice;
  p.wMask = mask;
  p.pReader = &m_reader;
  p.pQueue = &m_queue;
  p.pMessages = m_pMessages;
  p.hWnd = m_hWnd;
  p.nPollMs = m_nPollMs;
  p.nDiscardMs = m_nDiscardMs;
  if (m_nDevice != 34) {
    // The device's link: serial port or TCP connection, each read bounded by the poll.
    ICapDevLink* link = m_cc.GetBlock().Link;
    // The link pointer is copied when retrieval starts, so the link must outlive the worker. Stop
    // keeps to this by joining the worker before it closes the device.
    p.read = [link](uint8_t& b, int ms) { return link != nullptr && link->ReadByte(b, ms); };
  }
  if (!m_worker.Start(p)) return false;
  m_bRetrieving = true;
  m_decoder.m_bRetrieving = true;
  // -1 means nothing is held; a real byte lies between 0 and 0x7F and so cannot be mistaken for
  // it. This keeps half a pair from the previous retrieval out of the new one.
  m_held[0] = m_held[1] = -1;
  m_lastCtrl[0] = m_lastCtrl[1] = -1;
  return true;
}

void CRetrieveCapLogic::Stop() {
  // The worker ends first, because it reads from the device and the reader that are shut next.
  m_worker.Stop();
  if (m_cc.IsDeviceOpen()) m_cc.CloseDevice();
  if (m_nDevice == 34) m_reader.SetCaptureEnabled(false);
  // What is still queued is decoded as it was retrieved (with the document updates off, into no row),
  // then the pending captions are written.
  while (OnQueue()) {
  }
  // The flag stays set while the queue is drained, since HandOver passes nothing on without it.
  m_decoder.m_bRetrieving = false;
  m_bRetrieving = false;
  m_decoder.FinishDecoding();
}

void CRetrieveCapLogic::SelectDeviceType(int nType) {
  // The running worker was started for one type, so the type stays fixed until Stop.
  if (m_bRetrieving) return;
  m_nDevice = nType;
  m_cc.m_nCaptureDevice = nType;
  m_cc.SelectDevice(nType, true);
}

void CRetrieveCapLogic::BeginConfigure(CaptionDeviceBlock& block, CaptionDeviceProfile& profile) {
  if (m_cc.IsDeviceOpen()) m_cc.CloseDevice();
  // Selecting the type again makes it the current device before its block and profile are read.
  SelectDeviceType(m_nDevice);
  m_cc.GetDeviceBlock(&block);
  m_cc.GetProfile(&profile, m_nDevice);
}

void CRetrieveCapLogic::EndConfigure(const CaptionDeviceBlock& block, const CaptionDeviceProfile& profile) {
  m_cc.SetDeviceBlock(&block);
  m_cc.SetProfile(&profile, m_nDevice);
  m_cc.SelectDevice(m_nDevice, false);
}

bool CRetrieveCapLogic::EnableLog(bool bOn) {
  // Switching on succeeds only with a distributor whose log opens. Switching off leaves m_bLog
  // false and therefore returns true.
  m_bLog = bOn && m_pDist != nullptr && m_pDist->OpenLog(bOn);
  if (!bOn && m_pDist != nullptr) m_pDist->OpenLog(false);
  return m_bLog == bOn;
}

void CRetrieveCapLogic::HandOver(const RetrievedByte& r) {
  if (m_pDist == nullptr || !m_decoder.m_bRetrieving) return;
  const int field = (r.byte & 0x80) ? 1 : 0;
  const uint8_t b = r.byte & 0x7F;
  // Bytes come singly but are meant in pairs. The first is held per field, so bytes of the two
  // fields may alternate without mixing their pairs.
  if (m_held[field] < 0) {
    m_held[field] = b;
    return;
  }
  const uint8_t b1 = static_cast<uint8_t>(m_held[field]);
  m_held[field] = -1;
  if (b1 == 0 && b == 0) return;
  if (b1 >= 0x10 && b1 <= 0x1F) {
    // Bit 3 of a control byte picks the channel within the field: 0x1C in the second field gives 2
    // + 1 = 3. Text carries no channel, so it goes to the one last chosen for its field.
    m_chan[field] = field * 2 + ((b1 & 0x08) ? 1 : 0);
    const int pair = (b1 << 8) | b;
    if (pair == m_lastCtrl[field]) return;   // the repeated copy of a control pair
    // Remembered to recognise the copy. Text or XDS in between resets it, so the same control pair
    // passes again later.
    m_lastCtrl[field] = pair;
  } else if (b1 < 0x10) {
    m_lastCtrl[field] = -1;
    return;   // XDS
  } else {
    m_lastCtrl[field] = -1;
  }
  const uint32_t mask = m_decoder.GetChannelMask();
  // Channels 0 to 3 match the mask bits 0x1 to 0x8.
  if ((mask & (1u << m_chan[field])) != 0) m_pDist->AddRetrievedPair(b1, b, m_chan[field]);
}

bool CRetrieveCapLogic::OnQueue() {
  RetrievedByte r;
  // False means the queue was empty, which is what ends the drain loop in Stop.
  if (!m_queue.Pop(r)) return false;
  HandOver(r);
  CCapDecoderByte d;
  d.m_nFrame = static_cast<uint32_t>(r.tc.GetFrames());
  d.m_nTimeCodeMode = r.tc.GetMode();
  d.m_byte = r.byte;
  m_decoder.ProcessRetrievedByte(d);
  // One byte is handled per call, and each asks for the next, so a backlog runs down while other
  // messages still get their turn.
  if (m_pMessages != nullptr && m_hWnd != 0) m_pMessages->PostMessage(m_hWnd, WM_RETRIEVE_QUEUE, 0, 0);
  return true;
}

void CRetrieveCapLogic::OnRowWritten(int nNextRow, int nChannel) {
  // With a window the progress travels as a message and is handled later; without one it is
  // handled at once.
  if (m_pMessages != nullptr && m_hWnd != 0) m_pMessages->PostMessage(m_hWnd, WM_RETRIEVE_PROGRESS, nNextRow, nChannel);
  else OnProgress(nNextRow, nChannel);
}

void CRetrieveCapLogic::OnProgress(int, int nChannel) {
  // The counter returns to 0 after 99999, so it never needs more than five digits.
  m_nProcessed = m_nProcessed >= 99999 ? 0 : m_nProcessed + 1;
  if (nChannel >= 0 && nChannel <= 3) {
    // The channel is stored as a bit: channel 2 becomes 0x4.
    m_cc.GetBlock().Channel = static_cast<uint16_t>(1u << nChannel);
  } else if (nChannel >= 9 && m_bNoDocumentUpdate && m_pDist != nullptr && m_pDist->AnyTargetActive()) {
    std::string t = m_pDist->GetLastCaptionText();
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t.compare(i, 2, "\r\n") == 0) {
        out.push_back(' ');
        // Steps over the LF; the loop itself steps over the CR.
        ++i;
      } else if (t.compare(i, 6, "\xC3\xA2\xC2\x99\xC2\xAA") == 0) {
        out += "\xC2\xA7";   // the three characters U+00E2 U+0099 U+00AA stand for U+00A7
        // The match is six bytes long: five are skipped here and the sixth by the loop.
        i += 5;
      } else {
        out.push_back(t[i]);
      }
    }
    m_strMonitor = out;
  }
}

CRetrieveCapLogic::Enables CRetrieveCapLogic::GetEnables() const {
  Enables e{};
  e.device = e.fieldRadios = !m_bRetrieving;
  // Only the boxes of the chosen field can be used, and none during retrieval, because the mask
  // was fixed at Start.
  e.field1Channels = m_checks.field == 0 && !m_bRetrieving;
  e.field2Channels = m_checks.field == 1 && !m_bRetrieving;
  e.status = m_bRetrieving;
  const bool any = m_pDist != nullptr && m_pDist->AnyTargetActive();
  e.distributor = any;
  e.logFile = m_pDist != nullptr && m_pDist->LogTargetActive() && !m_pDist->LogFileName().empty();
  // The same two conditions under which OnProgress fills the monitor text.
  e.monitor = any && m_bNoDocumentUpdate;
  return e;
}
