/*
 * Sends a prepared caption to the caption device once per interval, paced by timer readings. Begin
 * turns the entered settings into time codes, checks them, readies the device and starts the
 * display; Turn then handles one loop pass, sending the packets that have come due and having
 * Prepare build the next caption. Prepare uses the facade's output buffer as scratch space and
 * copies the bytes out, so nothing is encoded at the moment of sending. The loop ends through
 * m_bRunning, which messages dispatched inside Turn can clear.
 */
#include "live/CAutoRepeatDlg.h"

#include <algorithm>

#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CConfiguration.h"

// ---- The reader as display ---------------------------------------------------------------------------------

void CAutoRepeatReaderDisplay::SetStartTimecode(const CTimecode& tc) {
  TcReaderDisplayOptions o;
  // The options are read first and written back whole, so that setting the start time code keeps
  // the reader's other display options.
  m_reader.GetDisplayOptions(&o);
  o.StartTimecode = tc;
  m_reader.SetDisplayOptions(&o);
}
bool CAutoRepeatReaderDisplay::Open() { return m_reader.OpenDevice(false, false); }
void CAutoRepeatReaderDisplay::Close() { m_reader.CloseDevice(); }
void CAutoRepeatReaderDisplay::SetSystemTimerStart(const CTimecode& tc) { m_reader.SetSystemTimerStart(tc, true); }
bool CAutoRepeatReaderDisplay::Read(CTimecode& tc) { return m_reader.ReadDeviceTimecode(&tc); }
void CAutoRepeatReaderDisplay::Refresh() { m_reader.UpdateDisplays(); }

// ---- Settings ----------------------------------------------------------------------------------------------

void CAutoRepeatDlg::Settings::Load(const CConfiguration& c) {
  RepeatOpts = c.m_RepeatOpts;
  RepeatMode = c.m_RepeatMode;
  RepeatFile = c.m_RepeatFile;
  RepeatUser = c.m_RepeatUser;
  RepeatUseClock = c.m_RepeatUseClock;
  RepeatStart = c.m_RepeatStart;
  RepeatStop = c.m_RepeatStop;
  RepeatInterval = c.m_RepeatInterval;
  RepeatText = c.m_RepeatText;
  RepeatPreStart = c.m_RepeatPreStart;
  RepeatPostStop = c.m_RepeatPostStop;
}

// The dialog edits its own copy in m_s; the configuration keeps its old values until this runs. A
// new setting needs a line in both Load and Store.
void CAutoRepeatDlg::Settings::Store(CConfiguration& c) const {
  c.m_RepeatOpts = RepeatOpts;
  c.m_RepeatMode = RepeatMode;
  c.m_RepeatFile = RepeatFile;
  c.m_RepeatUser = RepeatUser;
  c.m_RepeatUseClock = RepeatUseClock;
  c.m_RepeatStart = RepeatStart;
  c.m_RepeatStop = RepeatStop;
  c.m_RepeatInterval = RepeatInterval;
  c.m_RepeatText = RepeatText;
  c.m_RepeatPreStart = RepeatPreStart;
  c.m_RepeatPostStop = RepeatPostStop;
}

// ---- Dialog ------------------------------------------------------------------------------------------------

CAutoRepeatDlg::CAutoRepeatDlg(CCaptionControl& facade, IAutoRepeatDisplay& display, IAutoRepeatHost& host,
                               int nMode)
    : m_facade(facade), m_display(display), m_host(host), m_nMode(nMode) {}

// Time codes per day, 86400 seconds at 25, 24 or 30 frames. Drop frame skips 108 numbers an hour:
// 108000 - 108 = 107892, times 24 is 2589408.
int64_t CAutoRepeatDlg::DayFrames(int nMode) {
  switch (nMode) {
    case TC_MODE_NTSC_DF: return 2589408;
    case TC_MODE_PAL: return 2160000;
    case TC_MODE_FILM: return 2073600;
    default: return 2592000;
  }
}

void CAutoRepeatDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Radio(dx, 1383, m_s.RepeatOpts);
  // A negative index becomes 0, for which Prepare sends the time code; 1 selects the fixed text.
  if (m_s.RepeatOpts < 0) m_s.RepeatOpts = 0;
  DDX_Check(dx, 1380, m_s.RepeatFile);
  DDX_Check(dx, 1381, m_s.RepeatUser);
  DDX_Check(dx, 1395, m_s.RepeatUseClock);
  DDX_Text(dx, 1329, m_s.RepeatStart);
  DDV_MaxChars(dx, 1329, m_s.RepeatStart, 11);
  DDX_Text(dx, 1330, m_s.RepeatStop);
  DDV_MaxChars(dx, 1330, m_s.RepeatStop, 11);
  DDX_Text(dx, 1045, m_s.RepeatInterval);
  DDV_MaxChars(dx, 1045, m_s.RepeatInterval, 11);
  DDX_Text(dx, 1046, m_s.RepeatText);
  DDV_MaxChars(dx, 1046, m_s.RepeatText, 32);
  DDX_Text(dx, 1331, m_s.RepeatPreStart);
  DDV_MaxChars(dx, 1331, m_s.RepeatPreStart, 11);
  DDX_Text(dx, 1332, m_s.RepeatPostStop);
  DDV_MaxChars(dx, 1332, m_s.RepeatPostStop, 11);
}

// Passes the typed text through CTimecode, so that the field and its setting end up with the same
// normal form. Controls other than these five, such as the free text 1046, are left alone.
void CAutoRepeatDlg::FocusLost(IDialogControls& c, int nID) {
  std::string* p = nID == 1329 ? &m_s.RepeatStart : nID == 1330 ? &m_s.RepeatStop : nID == 1045 ? &m_s.RepeatInterval
                 : nID == 1331 ? &m_s.RepeatPreStart : nID == 1332 ? &m_s.RepeatPostStop : nullptr;
  if (p == nullptr) return;
  *p = c.GetControlText(nID);
  *p = CTimecode(*p, m_nMode).GetText();
  c.SetControlText(nID, *p);
}

// Tests the settings, so the data exchange must have stored the new check state first. Switching
// one box on clears the other; both may be off.
void CAutoRepeatDlg::OnCheck(int nID) {
  if (nID == 1380 && m_s.RepeatFile) m_s.RepeatUser = 0;
  if (nID == 1381 && m_s.RepeatUser) m_s.RepeatFile = 0;
  if (nID == 1380 || nID == 1381) m_bRunning = false;   // "Stop" is selected
}

// Returns pairs of control id and enabled state. The start and stop fields are off in clock mode,
// which does not use them. The Stop button 1015 depends on the user setting alone, so it stays
// usable during a run.
std::vector<std::pair<int, bool>> CAutoRepeatDlg::Enabling() const {
  const bool user = m_s.RepeatUser != 0, clock = m_s.RepeatUseClock != 0, run = m_bRunning;
  std::vector<std::pair<int, bool>> v;
  for (int id : {1394, 1014, 1015}) v.emplace_back(id, user);
  for (int id : {1329, 1390, 1330, 1391}) v.emplace_back(id, user && !clock && !run);
  for (int id : {1045, 1392, 1387, 1388, 1383, 1384}) v.emplace_back(id, user && !run);
  v.emplace_back(1046, user && !run && m_s.RepeatOpts == 1);
  v.emplace_back(1389, user && run);
  for (int id : {1380, 1381, 1005}) v.emplace_back(id, !run);
  for (int id : {1397, 1393, 1331, 1396, 1332}) v.emplace_back(id, !run && !(user && clock));
  return v;
}

// ---- Start and the loop ------------------------------------------------------------------------------------

void CAutoRepeatDlg::Stop() {
  m_display.Close();
  m_bRunning = false;
}

void CAutoRepeatDlg::Start() {
  if (!Begin()) return;
  while (m_bRunning) Turn();
}

CaptionLayoutInfo CAutoRepeatDlg::Layout() const {
  CaptionLayoutInfo l{};
  l.Mode = m_s.RepeatMode;
  l.BaseRow = 15;
  l.Indent = 0;
  // The range test relies on the roll-up modes having consecutive values; they are set left, the
  // other modes centred.
  const int j = m_s.RepeatMode >= kCapModeRollUp2 && m_s.RepeatMode <= kCapModeRollUp4 ? kCapJustLeft : kCapJustCentre;
  l.Justify = j;
  l.BlockPos = j;
  l.FgColour = m_facade.GetBlock().DefForgndIndex;
  return l;
}

bool CAutoRepeatDlg::Begin() {
  m_bRunning = true;
  // The entered texts take their normal form here, even when a check below then refuses them.
  m_start = CTimecode(m_s.RepeatStart, m_nMode);
  m_stop = CTimecode(m_s.RepeatStop, m_nMode);
  m_interval = CTimecode(m_s.RepeatInterval, m_nMode);
  m_s.RepeatStart = m_start.GetText();
  m_s.RepeatStop = m_stop.GetText();
  m_s.RepeatInterval = m_interval.GetText();
  const bool clock = m_s.RepeatUseClock != 0;
  auto refuse = [&](const char* text, int nId) {
    m_host.ErrorBox(text, nId);
    Stop();
    return false;
  };
  if (!clock && m_start >= m_stop) return refuse("An invalid start time was entered.", 1329);
  if (m_interval.GetFrames() < 10)
    return refuse("An invalid interval time was entered.\n\nThe interval must be larger than 9 frames.", 1045);
  if (!clock && m_interval.GetFrames() > m_stop.GetFrames() - m_start.GetFrames())
    return refuse("An invalid interval time was entered.\n\nThe interval time must be less than the start/stop "
                  "duration.",
                  1045);

  if (m_facade.IsDeviceOpen()) {
    if (!m_facade.EraseCaption(true)) return false;   // running stays set; Stop clears it
  } else if (!m_facade.ReinitDevice()) {
    return false;
  }
  // Must come before the pre-start is subtracted: the first caption belongs to the entered start,
  // while the timer begins earlier to leave time for sending its packets. With the default
  // settings the timer starts at 00:59:56:00 for a caption at 01:00:00:00.
  Prepare(m_start);
  m_enteredStart = m_start;
  m_next = m_start;
  m_enteredStop = m_stop;
  m_pre = CTimecode(m_s.RepeatPreStart, m_nMode);
  m_post = CTimecode(m_s.RepeatPostStop, m_nMode);
  m_start -= m_pre;
  m_nStopExt = std::min<int64_t>(static_cast<int64_t>(m_stop.GetFrames()) + m_post.GetFrames(), DayFrames(m_nMode));
  // The wall clock replaces the start, and the first caption falls one interval later. This second
  // Prepare overwrites the packets made for the entered start.
  if (clock) {
    int h = 0, mi = 0, s = 0;
    m_host.WallClock(h, mi, s);
    m_start.SetHMSF(static_cast<unsigned>(h), static_cast<unsigned>(mi), static_cast<unsigned>(s), 0, m_nMode);
    m_next = m_start + m_interval;
    Prepare(m_next);
  }
  m_display.SetStartTimecode(m_start);
  m_display.Open();
  m_display.SetSystemTimerStart(m_start);
  m_last = CTimecode(0, m_nMode);
  return true;
}

void CAutoRepeatDlg::Turn() {
  m_host.WaitAndDispatchOne(1);
  // The message just dispatched may have been Stop, which has closed the display.
  if (!m_bRunning) return;
  CTimecode r;
  // The timer can be read several times within a frame; only a reading above the last one is acted
  // on.
  if (!m_display.Read(r) || r <= m_last) return;
  m_display.Refresh();
  m_last = r;
  CaptionDeviceBlock& block = m_facade.GetBlock();
  // The packet kinds are numbered in the order of their due times, so when one reading passes
  // several of them, the packets still leave in the right sequence.
  for (PacketKind k : {kText, kErase, kEndOfCaption}) {
    Packet& p = m_packets[k];
    if (!p.bPending || p.due > r) continue;
    if (!p.bytes.empty()) m_facade.SendToDevice(block, p.bytes.data(), static_cast<int>(p.bytes.size()), false, false);
    p.bPending = false;
    if (m_onSend) m_onSend(k, r);
  }
  const bool clock = m_s.RepeatUseClock != 0;
  // Captions go out for the send times up to the entered stop: the one after it is not prepared.
  if (r >= m_next && (clock || m_next + m_interval <= m_enteredStop)) {
    // Runs after the send loop, because Prepare overwrites the packets. With a stop of 01:05:00:00
    // and a one-second interval, the step at 01:04:59:00 prepares the caption for the stop itself,
    // and the next step prepares none.
    m_next += m_interval;
    Prepare(m_next);
  }
  if (!clock && r.GetFrames() > m_nStopExt) {
    // The timer jumps back to the start of the cycle, so m_last must go back too, or Turn would
    // drop the new cycle's readings as old.
    m_last = CTimecode(0, m_nMode);
    m_display.SetSystemTimerStart(m_start);
    m_next = m_enteredStart;
    m_facade.EraseCaption(true);
    Prepare(m_next);
  }
}

void CAutoRepeatDlg::Prepare(const CTimecode& t) {
  CaptionDeviceBlock& block = m_facade.GetBlock();
  const int mode = m_s.RepeatMode;
  Packet& text = m_packets[kText];
  Packet& eoc = m_packets[kEndOfCaption];
  Packet& erase = m_packets[kErase];
  text.bPending = true;
  eoc.bPending = mode == kCapModePopOn;
  erase.bPending = mode != kCapModePopOn && block.EnaBlankFrames != 0;
  // Copies the bytes out of the shared buffer, which the next command reuses. A negative length
  // counts as empty.
  auto take = [&](Packet& p) { p.bytes.assign(block.Out, block.Out + std::max(0, block.OutLen)); };

  m_facade.ClearOutput();
  CaptionLayoutInfo layout = Layout();
  const std::string s = m_s.RepeatOpts == 1 ? m_s.RepeatText : t.GetText();
  m_facade.EncodeCaptionText(std::u16string(s.begin(), s.end()), &layout);
  take(text);
  text.nFrames = m_facade.GetSendFrames(mode);
  eoc.nFrames = erase.nFrames = 0;
  eoc.bytes.clear();
  erase.bytes.clear();
  if (eoc.bPending) {
    // Clearing before each command keeps the previous packet's bytes out of this one.
    m_facade.ClearOutput();
    m_facade.SendEndOfCaption(-1, false);
    take(eoc);
    eoc.nFrames = m_facade.GetCommandFrames(mode);
  }
  if (erase.bPending) {
    m_facade.ClearOutput();
    m_facade.EraseCaption(false);
    take(erase);
    erase.nFrames = m_facade.GetCommandFramesEx(mode) + block.BlankFrames;
  }
  m_facade.ClearOutput();
  // Works backwards from the send time. If End Of Caption takes 2 frames and the text 20, a pop-on
  // caption for 01:00:00:00 at 30 frames non-drop has its End Of Caption due at 00:59:59:28 and
  // its text at 00:59:59:08. A packet that is not used counts 0 frames and shifts nothing.
  eoc.due = t - eoc.nFrames;
  erase.due = eoc.due - erase.nFrames;
  text.due = erase.due - text.nFrames;
}
