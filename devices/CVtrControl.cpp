// The deck front end.
#include "devices/CVtrControl.h"

#include <algorithm>

#include "devices/CTimecodeReader.h"
#include "devices/ITimecodeHost.h"
#include "devices/TcvtrStrings.h"
#include "platform/CSettingsStore.h"
#include "platform/ComPortOwners.h"
#include "platform/Reporter.h"

namespace {

// These two models take the same STX commands, and one may use the port that the reader opened for
// the other.
bool IsPanaStx(int t) { return t == kTcPanasonicAg5710 || t == kTcPanasonicAjD650; }
// The AG-2580 uses the ASCII commands but shares the Panasonic speed scale, so it belongs here and
// not in IsPanaStx.
bool IsPanasonic(int t) { return IsPanaStx(t) || t == kTcPanasonicAg2580; }

struct SpeedEntry {
  const char* label;
  double factor;
};
// Indexed directly by m_shuttleSpeed, 0 to 5 here and 1 to 7 in the Sony table. The Sony entry 0
// is a placeholder with a null label, which must not be assigned to a string.
const SpeedEntry kPanaSpeeds[6] = {{"0", 0}, {"1/30", 1.0 / 30}, {"1/5", 0.2}, {"1x", 1}, {"5x", 5}, {"7x", 7}};
const SpeedEntry kSonySpeeds[8] = {{nullptr, -1}, {"1/30", 1.0 / 30}, {"1/10", 0.1}, {"1/5", 0.2},
                                   {"1/2", 0.5},  {"1x", 1},          {"2x", 2},     {"5x", 5}};

}  // namespace

CVtrControl::CVtrControl() { TcGetDeviceInfo(kTcVideoPlayback, &m_device); }

// Closing looks at the reader's device record and saving uses the host, so any reader or host
// still set must be alive here.
CVtrControl::~CVtrControl() {
  if (IsOpen()) Close();
  SaveSettings();
}

// Both pointers are borrowed. The record pointer lets Open and Close see whether the reader holds
// the same port.
void CVtrControl::SetReader(CTimecodeReader* p) {
  m_pReader = p;
  m_pReaderDevice = p != nullptr ? p->GetDeviceRecord() : nullptr;
}

bool CVtrControl::LoadSettings() {
  TcDeviceInfo d;
  const int type = LoadCurrentDevice();
  // A failed load falls back to the built-in record of the same type, or to video playback when
  // the stored type is outside 0 to 15.
  if (!LoadDeviceConfig(type, &d)) TcGetDeviceInfo(type < 0 || type > 15 ? kTcVideoPlayback : type, &d);
  // The stored text can set the type as well, so it is checked before the record is accepted.
  if (d.type < kTcDeviceCount) m_device = d;
  if (CSettingsStore* s = m_pHost != nullptr ? m_pHost->Profile() : nullptr) {
    s->GetInt(kSection, "ShuttleSpeed", m_shuttleSpeed);
    s->GetInt(kSection, "ByteDelayMS", m_byteDelayMs);
    s->GetInt(kSection, "CommandDelayMS", m_commandDelayMs);
  }
  // A speed stored for another deck's scale is brought into this one's.
  const int low = IsPanasonic(m_device.type) ? 0 : 1;
  // The setting is an index, not a speed: 7 from a Sony deck becomes 5 on a Panasonic, and 0 from
  // a Panasonic becomes 1 on a Sony.
  m_shuttleSpeed = std::clamp(m_shuttleSpeed, low, GetMaxShuttleSpeed());
  return true;
}

void CVtrControl::SaveSettings() {
  SaveDeviceConfig(&m_device);
  if (CSettingsStore* s = m_pHost != nullptr ? m_pHost->Profile() : nullptr) {
    s->SetInt(kSection, "ShuttleSpeed", m_shuttleSpeed);
    s->SetInt(kSection, "ByteDelayMS", m_byteDelayMs);
    s->SetInt(kSection, "CommandDelayMS", m_commandDelayMs);
  }
}

int CVtrControl::LoadCurrentDevice() const {
  int type = kTcVideoPlayback;
  if (CSettingsStore* s = m_pHost != nullptr ? m_pHost->Profile() : nullptr) s->GetInt(kSection, "CurDevice", type);
  return type;
}

// Starts from the built-in record and lays the stored text over it. No stored text counts as
// success with the defaults; text that can't be parsed gives false.
bool CVtrControl::LoadDeviceConfig(int nType, TcDeviceInfo* pOut) const {
  if (nType < 0 || !TcGetDeviceInfo(static_cast<unsigned>(nType), pOut)) return false;
  std::string text;
  if (CSettingsStore* s = m_pHost != nullptr ? m_pHost->Profile() : nullptr) {
    // These two types keep their settings in the reader's section, so deck and reader work from
    // one record for the same machine. SaveDeviceConfig must use the same split.
    if (nType == kTcSonyBvu800 || nType == kTcPanasonicAg5710)
      s->GetString(CTimecodeReader::kSection, "Reader" + std::to_string(nType), text);
    else
      s->GetString(kSection, "Device" + std::to_string(nType), text);
  }
  return text.empty() || TcParseRecordText(text, pOut);
}

bool CVtrControl::SaveDeviceConfig(const TcDeviceInfo* pIn) {
  CSettingsStore* s = m_pHost != nullptr ? m_pHost->Profile() : nullptr;
  if (pIn == nullptr || s == nullptr) return false;
  bool ok;
  if (pIn->type == kTcSonyBvu800 || pIn->type == kTcPanasonicAg5710)
    ok = s->SetString(CTimecodeReader::kSection, "Reader" + std::to_string(pIn->type), TcFormatRecordText(*pIn, true));
  else
    ok = s->SetString(kSection, "Device" + std::to_string(pIn->type), TcFormatRecordText(*pIn, true));
  // The current type is written after its record is stored, so it doesn't move to a device whose
  // settings failed to save.
  if (ok) s->SetInt(kSection, "CurDevice", pIn->type);
  return ok;
}

// Sharing means holding the very same handle with a matching command set; equal port numbers are
// not enough.
bool CVtrControl::IsSharedWithReader() const {
  const TcDeviceInfo* r = m_pReaderDevice;
  if (r == nullptr || m_device.commHandle == nullptr || r->commHandle != m_device.commHandle) return false;
  if (m_device.type == kTcSonyBvu800) return r->type == kTcSonyBvu800;
  if (IsPanaStx(m_device.type)) return IsPanaStx(r->type);
  return false;
}

void CVtrControl::ShowError() {
  if (m_error == 0 || m_pHost == nullptr || m_pHost->Reporter() == nullptr) return;
  m_pHost->Reporter()->Message(TcvtrErrorBoxText(m_error), ReportIcon::Error);
}

// Either joins the connection the reader already has to the same port, or opens its own. Calling
// it on an open deck succeeds at once, so the commands can open on demand.
bool CVtrControl::Open() {
  m_error = 0;
  if (IsOpen()) return true;
  // Clamped before the cast, since a delay of -5 would otherwise become an enormous unsigned wait.
  m_device.byteDelayMs = static_cast<uint32_t>(std::max(0, m_byteDelayMs));
  m_device.commandDelayMs = static_cast<uint32_t>(std::max(0, m_commandDelayMs));
  if (m_pHost != nullptr) m_device.pPortMap = m_pHost->PortMap();
  const int t = m_device.type;
  const TcDeviceInfo* r = m_pReaderDevice;
  bool shared = false;
  // Joining needs a matching command set, the same port and a reader that is open; otherwise the
  // deck goes through the port ownership check.
  if (r != nullptr && ((t == kTcSonyBvu800 && r->type == kTcSonyBvu800) || (IsPanaStx(t) && IsPanaStx(r->type))) &&
      r->port == m_device.port && r->commHandle != nullptr && TcIsOpen(r)) {
    // Held to the end of this block, so the reader can't be in the middle of a locked exchange
    // while its handle is taken over.
    std::unique_lock<std::recursive_mutex> lock;
    if (m_pReader != nullptr) lock = std::unique_lock<std::recursive_mutex>(m_pReader->ReadLock());
    m_device.commHandle = r->commHandle;
    m_device.state |= kTcStateOpen;
    shared = true;
  }
  if (!shared) {
    CComPortOwners* owners = m_pHost != nullptr ? m_pHost->ComPortOwners() : nullptr;
    IReporter* rep = m_pHost != nullptr ? m_pHost->Reporter() : nullptr;
    // The check gets the reporter and m_error stays 0, so a busy port returns false without the
    // general open error.
    if (TcNeedsSerialPort(t) && owners != nullptr &&
        owners->CheckComPortInUse(static_cast<int>(m_device.port), COM_PORT_VTR, rep))
      return false;
    if (!TcOpen(&m_device)) m_error = IDS_VTR_OPEN_ERROR;
  }
  if (m_error != 0) {
    ShowError();
    return false;
  }
  m_transportState = kVtrUnknown;
  // A shared port keeps the owner it has; the deck registers a port that it opened itself.
  if (!shared && TcNeedsSerialPort(t) && m_pHost != nullptr && m_pHost->ComPortOwners() != nullptr)
    m_pHost->ComPortOwners()->SetComPortOwner(static_cast<int>(m_device.port), COM_PORT_VTR);
  return true;
}

bool CVtrControl::Close() {
  m_error = 0;
  // Must be tested before the handle is dropped, because the test compares handles. A shared
  // connection is let go without TcClose or freeing the port, which would cut off the reader.
  if (IsSharedWithReader()) {
    m_device.state &= ~kTcStateOpen;
    m_device.commHandle.reset();
    return true;
  }
  if (IsOpen()) TcClose(&m_device);
  m_device.state = 0;
  m_device.commHandle.reset();
  m_transportState = kVtrUnknown;
  if (TcNeedsSerialPort(m_device.type) && m_pHost != nullptr && m_pHost->ComPortOwners() != nullptr)
    m_pHost->ComPortOwners()->SetComPortOwner(static_cast<int>(m_device.port), COM_PORT_FREE);
  return true;
}

// Runs a command under the reader's lock while the port is shared, so that commands and readings
// don't mix on the line. The mutex is recursive, so a thread that already holds it can call in
// again.
template <typename F>
bool CVtrControl::Locked(F f) {
  if (m_pReader != nullptr && IsSharedWithReader()) {
    std::lock_guard<std::recursive_mutex> lock(m_pReader->ReadLock());
    return f();
  }
  return f();
}

// The common end of most commands. The new state is recorded after success alone, so a failed
// command leaves the last known one in place.
bool CVtrControl::Finish(bool ok, uint32_t newState) {
  if (!ok) m_error = IDS_VTR_COMMAND_ERROR;
  if (m_error != 0) {
    ShowError();
  } else {
    m_transportState = newState;
  }
  return m_error == 0;
}

// Picks one of three command functions by deck type. A null function means there is nothing to
// send and counts as success; video playback sends nothing and just records the state.
bool CVtrControl::Run(bool (*sony)(TcDeviceInfo*), bool (*stx)(TcDeviceInfo*), bool (*ascii)(TcDeviceInfo*),
                      uint32_t newState) {
  m_error = 0;
  if (!IsOpen() && !Open()) return false;
  const int t = m_device.type;
  bool ok = true;
  if (t == kTcVideoPlayback) ok = true;
  else if (IsPanaStx(t)) ok = stx == nullptr || Locked([&] { return stx(&m_device); });
  else if (t == kTcPanasonicAg2580) ok = ascii == nullptr || Locked([&] { return ascii(&m_device); });
  else ok = sony == nullptr || Locked([&] { return sony(&m_device); });
  return Finish(ok, newState);
}

bool CVtrControl::Play() { return Run(Sony9PinPlay, PanaStxPlay, PanaAsciiPlay, kVtrPlay); }
bool CVtrControl::Stop() { return Run(Sony9PinStop, PanaStxStop, PanaAsciiStop, kVtrStop); }
// The deck is stopped first, and a failed stop ends the call before the wind command goes out.
// FastForward and Eject do the same.
bool CVtrControl::Rewind() { return Stop() && Run(Sony9PinRewind, PanaStxRewind, PanaAsciiRewind, kVtrRewind); }
bool CVtrControl::FastForward() {
  return Stop() && Run(Sony9PinFastForward, PanaStxFastForward, PanaAsciiFastForward, kVtrFastForward);
}

bool CVtrControl::ShuttleReverse() {
  m_error = 0;
  if (!IsOpen() && !Open()) return false;
  // The speed is an index into the deck's own scale. The AG-2580 search command takes no speed, so
  // the index has no effect there.
  const int t = m_device.type, s = m_shuttleSpeed;
  bool ok = true;
  if (IsPanaStx(t)) ok = Locked([&] { return PanaStxShuttleReverse(&m_device, s); });
  else if (t == kTcPanasonicAg2580) ok = Locked([&] { return PanaAsciiSearchReverse(&m_device); });
  else if (t != kTcVideoPlayback)
    ok = Locked([&] { return s == 0 ? Sony9PinStill(&m_device) : Sony9PinShuttleReverse(&m_device, s); });
  return Finish(ok, kVtrShuttleReverse);
}

bool CVtrControl::ShuttleForward() {
  m_error = 0;
  if (!IsOpen() && !Open()) return false;
  const int t = m_device.type, s = m_shuttleSpeed;
  bool ok = true;
  if (IsPanaStx(t)) ok = Locked([&] { return PanaStxShuttleForward(&m_device, s); });
  else if (t == kTcPanasonicAg2580) ok = Locked([&] { return PanaAsciiSearchForward(&m_device); });
  else if (t != kTcVideoPlayback)
    ok = Locked([&] { return s == 0 ? Sony9PinStill(&m_device) : Sony9PinShuttleForward(&m_device, s); });
  return Finish(ok, kVtrShuttleForward);
}

bool CVtrControl::StepFrame(bool bForward) {
  m_error = 0;
  if (!IsOpen() && !Open()) return false;
  const int t = m_device.type;
  bool ok = true;
  // The command functions take a reverse flag, so the direction is inverted on the way in.
  if (IsPanaStx(t)) ok = Locked([&] { return PanaStxStepFrame(&m_device, !bForward); });
  else if (t == kTcPanasonicAg2580) ok = Locked([&] { return PanaAsciiStep(&m_device, !bForward); });
  else if (t != kTcVideoPlayback) ok = Locked([&] { return Sony9PinStepFrame(&m_device, !bForward); });
  return Finish(ok, kVtrStill);
}

// Video playback and the AG-2580 get no cue command; for them the call just records the cue state.
bool CVtrControl::Cue(const std::string& strTime) {
  m_error = 0;
  if (!IsOpen() && !Open()) return false;
  const int t = m_device.type;
  bool ok = true;
  if (IsPanaStx(t)) ok = Locked([&] { return PanaStxCue(&m_device, strTime.c_str()); });
  else if (t != kTcVideoPlayback && t != kTcPanasonicAg2580)
    ok = Locked([&] { return Sony9PinCue(&m_device, strTime.c_str()); });
  return Finish(ok, kVtrCue);
}

bool CVtrControl::TogglePause() {
  // Worked out from the recorded state before the command is sent. If the command fails, Finish
  // doesn't store it and the next toggle starts from the same point.
  const uint32_t next = m_transportState == kVtrStill ? kVtrPlay : kVtrStill;
  return Run(Sony9PinStill, PanaStxPause, PanaAsciiPause, next);
}

bool CVtrControl::Eject() {
  m_error = 0;
  // Stop also opens the deck when needed, so no separate open is made here.
  if (!Stop()) return false;
  const int t = m_device.type;
  bool ok = true;
  if (IsPanaStx(t)) ok = Locked([&] { return PanaStxEject(&m_device); });
  else if (t != kTcPanasonicAg2580 && t != kTcVideoPlayback) ok = Locked([&] { return Sony9PinEject(&m_device); });
  if (!ok) {
    m_error = IDS_VTR_COMMAND_ERROR;
    ShowError();
    return false;
  }
  // With the tape out, the recorded stop state no longer applies.
  m_transportState = kVtrUnknown;
  return true;
}

bool CVtrControl::ResetCounter() {
  m_error = 0;
  const int t = m_device.type;
  // Decks without a counter reset command succeed here without being opened.
  if (!IsPanasonic(t)) return true;
  if (!IsOpen() && !Open()) return false;
  const bool ok = Locked([&] { return IsPanaStx(t) ? PanaStxCounterReset(&m_device) : PanaAsciiZero(&m_device); });
  if (!ok) {
    m_error = IDS_VTR_COMMAND_ERROR;
    ShowError();
  }
  return ok;
}

// STX decks are asked directly, while the others report the state recorded by the last successful
// command. Asking can open the deck; 0 is returned on failure, and the queried state is not
// stored.
uint32_t CVtrControl::GetStatus() {
  m_error = 0;
  if (!IsOpen() && !Open()) return 0;
  if (IsPanaStx(m_device.type)) {
    uint32_t state = 0;
    int speed = 0;
    if (!Locked([&] { return PanaStxQueryOperation(&m_device, &state, &speed); })) {
      m_error = IDS_VTR_COMMAND_ERROR;
      ShowError();
      return 0;
    }
    return state;
  }
  return m_transportState;
}

// The highest index of the scale, not a speed: index 5 is 7x on a Panasonic, while index 7 is 5x
// on a Sony.
int CVtrControl::GetMaxShuttleSpeed() const { return IsPanasonic(m_device.type) ? 5 : 7; }

int CVtrControl::ClampShuttleSpeed() {
  m_shuttleSpeed = std::clamp(m_shuttleSpeed, 1, GetMaxShuttleSpeed());
  return m_shuttleSpeed;
}

void CVtrControl::SetShuttleSpeed(int nIndex) {
  m_shuttleSpeed = IsPanasonic(m_device.type) ? std::clamp(nIndex, 0, 5) : std::clamp(nIndex, 1, 7);
  // A deck that is already shuttling gets the command again, since it would otherwise run on at
  // the old speed. GetStatus opens a closed deck.
  const uint32_t state = GetStatus();
  if (state & kVtrShuttleForward) ShuttleForward();
  else if (state & kVtrShuttleReverse) ShuttleReverse();
}

// The reference is to a member that the next call may overwrite, so copy it to keep it. An index
// outside the scale leaves the previous text.
const std::string& CVtrControl::GetShuttleSpeedText() {
  const int i = m_shuttleSpeed;
  if (IsPanasonic(m_device.type)) {
    if (i >= 0 && i <= 5) m_strSpeedText = kPanaSpeeds[i].label;
  } else if (i >= 1 && i <= 7) {
    m_strSpeedText = kSonySpeeds[i].label;
  }
  return m_strSpeedText;
}

double CVtrControl::GetShuttleSpeedValue() {
  // Clamping changes the stored index, so this getter can alter the setting. Index 4 gives 5.0 on
  // a Panasonic and 0.5 on a Sony.
  const int i = ClampShuttleSpeed();
  if (IsPanasonic(m_device.type)) return i >= 0 && i <= 5 ? kPanaSpeeds[i].factor : -1.0;
  return i >= 1 && i <= 7 ? kSonySpeeds[i].factor : -1.0;
}
