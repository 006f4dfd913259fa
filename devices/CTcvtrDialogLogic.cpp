// The rules of the deck and reader settings dialogs and of the reader's property sheet.
#include "devices/CTcvtrDialogLogic.h"

#include <cstdio>

#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "devices/CVtrControl.h"
#include "devices/ITimecodeHost.h"
#include "devices/TcvtrStrings.h"
#include "platform/CSettingsStore.h"

// ---- Time Code Reader Settings ------------------------------------------------------------------------------

const std::vector<uint32_t>& CTCRConnectionLogic::BaudRates() {
  static const std::vector<uint32_t> k = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  return k;
}

std::vector<TcListEntry> CTCRConnectionLogic::PortList() {
  std::vector<TcListEntry> v;
  for (int i = 1; i <= 8; ++i) v.push_back({"COM" + std::to_string(i), i});
  return v;
}

void CTCRConnectionLogic::Begin(const TcDeviceInfo& d) {
  m_device = d;
  LoadSelections();
}

const char* CTCRConnectionLogic::DeviceName() const {
  const char* p = TcGetDeviceName(m_device.type);
  return p != nullptr ? p : "Decoder";
}

// Turns device values into zero-based list positions, with -1 for a value the list lacks. COM3
// gives 2, 8 data bits give 1 and 2 stop bits give 1; a baud rate must match an entry exactly.
void CTCRConnectionLogic::LoadSelections() {
  auto inRange = [](int i, int n) { return i >= 0 && i < n ? i : -1; };
  m_nPort = inRange(static_cast<int>(m_device.port) - 1, 8);
  m_nBaud = -1;
  for (size_t i = 0; i < BaudRates().size(); ++i)
    if (BaudRates()[i] == m_device.baudRate) m_nBaud = static_cast<int>(i);
  m_nParity = inRange(m_device.parity, 3);
  m_nDataBits = inRange(m_device.dataBits - 7, 2);
  m_nStopBits = inRange(m_device.stopBits - 1, 2);
}

// The reverse of LoadSelections. A selection of -1 leaves its field alone, so a device value that
// the lists cannot show survives the dialog.
void CTCRConnectionLogic::ApplySelections() {
  if (m_nPort >= 0) m_device.port = static_cast<uint32_t>(m_nPort + 1);
  if (m_nBaud >= 0 && m_nBaud < static_cast<int>(BaudRates().size())) m_device.baudRate = BaudRates()[m_nBaud];
  if (m_nParity >= 0) m_device.parity = static_cast<uint8_t>(m_nParity);
  if (m_nDataBits >= 0) m_device.dataBits = static_cast<uint8_t>(m_nDataBits + 7);
  if (m_nStopBits >= 0) m_device.stopBits = static_cast<uint8_t>(m_nStopBits + 1);
}

void CTCRConnectionLogic::RestoreDefaults() {
  TcGetDeviceInfo(m_device.type, &m_device);
  // Without this reload, the next ApplySelections would write the old choices over the defaults.
  LoadSelections();
}

// ---- VTR Properties ---------------------------------------------------------------------------------------------

const int CVtrPropertiesLogic::kTypes[5] = {kTcSonyBvu800, kTcPanasonicAg5710, kTcPanasonicAjD650, kTcPanasonicAg2580,
                                            kTcVideoPlayback};

void CVtrPropertiesLogic::Begin(CVtrControl& deck, CTimecodeReader* pReader) {
  m_pDeck = &deck;
  m_pReader = pReader;
  // Read before Close, since End needs to know whether the deck was open when the dialog started.
  m_bWasOpen = deck.IsOpen();
  if (m_bWasOpen) deck.Close();
  if (pReader != nullptr) pReader->CloseDevice();
  // Edits go to this copy and to the two delay fields; the deck's own fields are assigned only in
  // End, on OK.
  m_work = deck.m_device;
  m_nType = m_nTypeBefore = m_work.type;
  m_nByteDelay = deck.m_byteDelayMs;
  m_nCommandDelay = deck.m_commandDelayMs;
}

// A type outside kTypes shows as the first entry, but m_nType keeps its value until SelectIndex is
// called.
int CVtrPropertiesLogic::SelectedIndex() const {
  for (int i = 0; i < 5; ++i)
    if (kTypes[i] == m_nType) return i;
  return 0;
}

void CVtrPropertiesLogic::SelectIndex(int nIndex) {
  if (nIndex < 0 || nIndex >= 5 || m_pDeck == nullptr) return;
  m_nType = kTypes[nIndex];
  // Replaces the working copy with the chosen type's configuration, so settings belong to the type
  // and are not carried over from the previous one.
  m_pDeck->LoadDeviceConfig(m_nType, &m_work);
}

void CVtrPropertiesLogic::End(bool bOk) {
  if (m_pDeck == nullptr) return;
  if (bOk) {
    m_work.type = static_cast<uint16_t>(m_nType);
    m_pDeck->m_device = m_work;
    m_pDeck->m_byteDelayMs = m_nByteDelay;
    m_pDeck->m_commandDelayMs = m_nCommandDelay;
    m_pDeck->SaveDeviceConfig(&m_work);
    // For these reader types the reader's configuration is loaded again once the deck's has been
    // saved. If the load fails, the reader keeps what it has.
    const int rt = m_pReader != nullptr ? m_pReader->GetType() : -1;
    if (rt == 9 || rt == 11 || rt == 13 || rt == 14) {
      TcDeviceInfo r;
      if (m_pReader->LoadReaderConfig(rt, &r)) m_pReader->SetDeviceInfo(&r);
    }
  }
  // A deck that was closed before the dialog, or whose selected type has changed, stays closed.
  if (m_bWasOpen && m_nType == m_nTypeBefore) m_pDeck->Open();
}

// ---- Reader property sheet ----------------------------------------------------------------------------------

void CTCReaderSheetLogic::Begin(CTimecodeReader& reader, CVtrControl* pDeck, CCaptionControl* pFacade,
                                ITimecodeHost* pHost) {
  m_pReader = &reader;
  m_pDeck = pDeck;
  m_pFacade = pFacade;
  m_pHost = pHost;
  // These two snapshots are what Cancel puts back. The other methods use m_pReader unchecked, so
  // Begin has to run before them; the deck, facade and host may be null.
  reader.GetDeviceInfo(&m_saved);
  reader.GetDisplayOptions(&m_savedOptions);
  m_bModified = false;
}

void CTCReaderSheetLogic::CloseReader() {
  if (m_pReader->IsOpen()) m_pReader->CloseDevice();
}

// One type is skipped, so a row's position can differ from its type number; callers must take the
// type from nData.
std::vector<TcListEntry> CTCReaderSheetLogic::TypeList() const {
  std::vector<TcListEntry> v;
  for (int t = 0; t < TcGetDeviceCount(); ++t)
    if (t != kTcPanasonicAg2580) v.push_back({TcGetDeviceName(t), t});
  return v;
}

// The reader's address kind picks the list: COM ports for 1, hexadecimal addresses for 2 to 4, and
// nothing for other kinds. Address 0x200 is shown as "200".
std::vector<TcListEntry> CTCReaderSheetLogic::PortList() const {
  TcDeviceInfo d;
  m_pReader->GetDeviceInfo(&d);
  std::vector<TcListEntry> v;
  char buf[16];
  auto hex = [&](const char* fmt, int value) {
    std::snprintf(buf, sizeof buf, fmt, value);
    v.push_back({buf, value});
  };
  switch (d.addressKind) {
    case 1:
      for (int i = 1; i <= 11; ++i) v.push_back({"COM" + std::to_string(i), i});
      break;
    case 2:
      for (int a : {0x200, 0x220, 0x280, 0x2A0, 0x300, 0x320, 0x380, 0x3A0}) hex("%03X", a);
      break;
    case 3:
      for (int a : {0xC000, 0xC400, 0xC800, 0xCC00, 0xD000, 0xD400, 0xD800, 0xDC00}) hex("%03X", a);
      break;
    case 4:
      // The end value is included, which gives 18 entries, "1000" to "2100".
      for (int a = 0x1000; a <= 0x2100; a += 0x100) hex("%04X", a);
      break;
    default:
      break;
  }
  return v;
}

// An unlisted port selects the first row; -1 means that the list is empty.
int CTCReaderSheetLogic::PortIndex() const {
  TcDeviceInfo d;
  m_pReader->GetDeviceInfo(&d);
  const auto list = PortList();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].nData == static_cast<int>(d.port)) return static_cast<int>(i);
  return list.empty() ? -1 : 0;
}

// The mode can be chosen only where bEnabled is set. Elsewhere the same text fills four rows, so
// indexes 0 to 3 all read alike: type 3 with document mode 2 shows "25 fps PAL" whichever is
// selected. Types 1 and 2 ignore the document mode. The timer and playback types are tested first,
// so they get all four real modes.
CTCReaderSheetLogic::ModeList CTCReaderSheetLogic::GetModeList() const {
  const int t = m_pReader->GetType();
  const int doc = m_pReader->GetDocTimeCodeMode();
  ModeList m;
  auto four = [&](const char* s) { m.entries.assign(4, s); };
  if (t == kTcSystemTimer || t == kTcVideoPlayback) {
    m.entries = {"30 fps Non-Drop", "29.97 fps Drop", "25 fps PAL", "24 fps FILM"};
    m.bEnabled = true;
  } else if (t == 1 || t == 2) {
    four("Auto");
  } else if (t == 3 || t == 4 || t == 5 || t == 6 || t == 12) {
    four(doc == 2 ? "25 fps PAL" : doc == 3 ? "24 fps FILM" : "Auto");
  } else if (doc == 2 || doc == 3) {
    four(doc == 2 ? "25 fps PAL" : "24 fps FILM");
  } else {
    m.entries = {"30 fps Non-Drop", "29.97 fps Drop"};
    m.bEnabled = true;
  }
  return m;
}

bool CTCReaderSheetLogic::LocateEnabled() const {
  const int t = m_pReader->GetType();
  return !m_pReader->IsOpen() && t != kTcSystemTimer && t != kTcVideoPlayback;
}

bool CTCReaderSheetLogic::ConfigureEnabled() const {
  const int t = m_pReader->GetType();
  return (t >= 6 && t <= 11) || t == 14 || t == 15;
}

// Type 15 can be configured but has no serial dialog, which is the one difference from
// ConfigureEnabled.
bool CTCReaderSheetLogic::HasSerialDialog() const {
  const int t = m_pReader->GetType();
  return (t >= 6 && t <= 11) || t == 14;
}

void CTCReaderSheetLogic::SelectType(int nType) {
  CloseReader();
  TcDeviceInfo d;
  // With no saved configuration for this type, its built-in description is used instead.
  if (!m_pReader->LoadReaderConfig(nType, &d)) TcGetDeviceInfo(static_cast<unsigned>(nType), &d);
  m_pReader->SetDeviceInfo(&d);
  m_bModified = true;
}

void CTCReaderSheetLogic::SelectPort(int nPortValue) {
  CloseReader();
  TcDeviceInfo d;
  m_pReader->GetDeviceInfo(&d);
  d.port = static_cast<uint32_t>(nPortValue);
  m_pReader->SetDeviceInfo(&d);
  m_bModified = true;
}

void CTCReaderSheetLogic::SelectMode(int nIndex) {
  CloseReader();
  TcDeviceInfo d;
  m_pReader->GetDeviceInfo(&d);
  // The mode takes the low three bits and the other options stay: 0x15 with index 2 becomes 0x12.
  d.options = (d.options & ~7u) | static_cast<uint32_t>(nIndex & 7);
  m_pReader->SetDeviceInfo(&d);
  m_bModified = true;
}

// Tries each candidate port on the reader itself, since Probe works on the settings it holds. The
// first that answers stays set; if none does, the earlier settings return.
int CTCReaderSheetLogic::Locate() {
  CloseReader();
  TcDeviceInfo before;
  m_pReader->GetDeviceInfo(&before);
  TcDeviceInfo copy = before;
  if (copy.type == kTcSonyBvu800) {
    // The byte delay the deck uses ("CmdDelayMS" is written nowhere; its intent is the deck's byte delay).
    int delay = 0;
    // Without a host or profile the delay stays 0, and a negative stored value is raised to 0
    // below.
    if (CSettingsStore* s = m_pHost != nullptr ? m_pHost->Profile() : nullptr) s->GetInt("VTR", "ByteDelayMS", delay);
    copy.byteDelayMs = static_cast<uint32_t>(delay < 0 ? 0 : delay);
  }
  std::vector<int> candidates;
  if (copy.addressKind == 1) {
    // Only COM1 to COM4 are probed on serial readers, though PortList offers up to COM11; other
    // kinds try every listed address.
    candidates = {1, 2, 3, 4};
  } else {
    for (const TcListEntry& e : PortList()) candidates.push_back(e.nData);
  }
  for (int c : candidates) {
    copy.port = static_cast<uint32_t>(c);
    m_pReader->SetDeviceInfo(&copy);
    if (m_pReader->Probe()) {
      m_bModified = true;
      return IDS_TCR_FOUND;
    }
  }
  m_pReader->SetDeviceInfo(&before);
  return IDS_TCR_NONE_DETECTED;
}

void CTCReaderSheetLogic::CloseForConfigure() {
  if (m_pDeck != nullptr && m_pDeck->IsOpen()) m_pDeck->Close();
  CloseReader();
}

void CTCReaderSheetLogic::ApplySerialSettings(const TcDeviceInfo& d) {
  m_pReader->SetDeviceInfo(&d);
  m_pReader->SaveReaderConfig(&d, false);
  // Two reader types have a matching caption device profile. It takes the same line settings only
  // when it names the same COM port, so that both uses of that port agree.
  const int captionType = d.type == kTcUltechInsertaCap ? 9 : d.type == kTcUltechDisplayaCap ? 2 : -1;
  if (captionType >= 0 && m_pFacade != nullptr) {
    CaptionDeviceProfile p;
    if (m_pFacade->GetProfile(&p, captionType) && p.ComPort == static_cast<int>(d.port)) {
      p.Baud = static_cast<int32_t>(d.baudRate);
      p.Parity = d.parity;
      p.DataBits = d.dataBits;
      p.StopBits = d.stopBits;
      m_pFacade->SetProfile(&p, captionType);
    }
  }
  m_bModified = true;
}

void CTCReaderSheetLogic::SetTimerUpdateFrames(int n) {
  TcReaderDisplayOptions o;
  m_pReader->GetDisplayOptions(&o);
  // An unchanged value must not restart the timer or mark the sheet modified.
  if (o.TimerUpdateFrames == n) return;
  o.TimerUpdateFrames = n;
  m_pReader->SetDisplayOptions(&o);
  m_pReader->RestartTimer();
  m_bModified = true;
}

void CTCReaderSheetLogic::SetDropFlag(int nBit, bool bOn) {
  TcReaderDisplayOptions o;
  m_pReader->GetDisplayOptions(&o);
  // Changes one bit and keeps the rest: flags 5 with bit 1 on give 7, and with bit 0 off give 4.
  o.DropDispFlags = bOn ? (o.DropDispFlags | (1 << nBit)) : (o.DropDispFlags & ~(1 << nBit));
  m_pReader->SetDisplayOptions(&o);
  m_bModified = true;
}

// The selection handlers have already changed the reader, so this only stores what it now holds
// and redraws it.
void CTCReaderSheetLogic::Apply() {
  TcDeviceInfo d;
  m_pReader->GetDeviceInfo(&d);
  TcReaderDisplayOptions o;
  m_pReader->GetDisplayOptions(&o);
  m_pReader->SaveReaderConfig(&d, true);
  m_pReader->SaveDisplaySettings(&o);
  m_pReader->Invalidate();
}

int CTCReaderSheetLogic::Ok() {
  Apply();
  TcDeviceInfo d;
  m_pReader->GetDeviceInfo(&d);
  // These two types are also deck types, so the deck takes over the reader's settings. It is
  // closed first and left closed.
  if (m_pDeck != nullptr && (d.type == kTcSonyBvu800 || d.type == kTcPanasonicAg5710)) {
    m_pDeck->Close();
    m_pDeck->m_device = d;
  }
  // The result is the string ID of a message to show, or 0 for none.
  return d.type == kTcAecExternalBox ? IDS_TCR_AEC_BOX_SWITCHES : 0;
}

// Selections act on the reader at once and Apply may have saved them, so both snapshots are set
// again and also written back to storage.
void CTCReaderSheetLogic::Cancel() {
  CloseReader();
  m_pReader->SetDeviceInfo(&m_saved);
  m_pReader->SetDisplayOptions(&m_savedOptions);
  m_pReader->SaveReaderConfig(&m_saved, true);
  m_pReader->SaveDisplaySettings(&m_savedOptions);
  m_pReader->Invalidate();
}
