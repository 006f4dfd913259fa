// Caption device facade: opening and closing the current device by its link kind, reset, initialisation,
// caption retrieval, the channel mask, and the device error box.
#include <cstdio>
#include <cstring>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/CLanConnect.h"
#include "devices/ICaptionDeviceHost.h"
#include "devices/ICaptionKeyer.h"
#include "devices/ISharedReaderPort.h"
#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/ComPortOwners.h"
#include "platform/Reporter.h"

namespace {

// The fallback wording for one error number. ShowDeviceError uses this table after the reporter's
// own strings and the keyer's texts have given nothing.
struct ErrorText {
  int nId;
  const char* pszText;
};

constexpr ErrorText kErrors[] = {
    {9200, "Invalid caption/subtitle device selected."},
    {9201, "Error opening the caption/subtitle device for I/O."},
    {9202, "Error closing the caption/subtitle device for I/O."},
    {9203, "Error resetting the caption/subtitle device for I/O."},
    {9204, "Error formatting the caption/subtitle data for sending."},
    {9205, "Error initializing the opened caption/subtitle device."},
    {9206, "Error sending the formatted caption/subtitle data."},
    {9207, "No caption/subtitle segments were available for formatting."},
    {9208, "An invalid number of caption/subtitle lines (> 4) were formatted."},
    {9209, "Error loading the PC-Codi library (CODI.DLL)."},
    {9210, "The required PC-Codi driver for Windows NT is not installed.\n\nWould you like to install the driver "
           "now?\n\nDO NOT INSTALL ON LAPTOIP/NOTEBOOK COMPUTERS !"},
    {9211, "The PC-Codi driver (PCCODI_NTDriver.exe) was not found in the Quillora program directory.\n\nReinstall "
           "the Quillora program before installing the required PC-Codi driver for Windows NT."},
    {9212, "An error occurred installing the PC-Codi driver for Windows NT."},
    {9213, "The specified device does not support line 21 caption retrieval.\n\nSelect a valid retrieval device "
           "from the list and try again."},
    {9214, "Error opening/starting the device in \"caption retrieval\" mode."},
    {9215, "Error creating the temporary bitmap for graphics generation."},
    {9216, "Error loading the Digital PC-Codi library (DpcCODI.DLL)."},
    {9217, "Error logging in to the caption/subtitle device."},
};

// Reads Transport, which AttachLink can change, so OpenDevice must call AttachLink before relying
// on this answer.
bool UsesOwnedPort(const CaptionDeviceBlock& b) {
  // Only a serial link owns a COM port: a TCP device never touches another kind's port.
  return CapDevUsesComPort(b.Profile.Type) && b.Profile.Transport == 0;
}

}  // namespace

// The keyer's texts come first, then the table above. An unknown number gives an empty string, not
// null, so the result can be assigned to a std::string and tested with empty().
const char* CCaptionControl::DeviceErrorText(int nError) {
  if (const char* p = CodiKeyerErrorText(nError)) return p;
  for (const ErrorText& e : kErrors)
    if (e.nId == nError) return e.pszText;
  return "";
}

// Shows the box for an error number but leaves m_nError alone, so callers still return failure
// when the box is suppressed. Zero is silent, which lets operations call this unconditionally at
// their end.
void CCaptionControl::ShowDeviceError(int nError) {
  if (nError == 0) return;
  // Batch mode reported by either the host or the reporter is enough to suppress the box, because
  // nobody may be there to dismiss it.
  const bool batch = (m_pHost != nullptr && m_pHost->IsBatchMode()) ||
                     (m_pReporter != nullptr && m_pReporter->IsBatchMode());
  if (batch || m_pReporter == nullptr) return;
  // Too many lines is an ordinary interim result while calculating, transcribing or checking
  // timing, so a box for each caption would interrupt the run. Other errors are still shown then.
  if (nError == 9208 && (m_bCalculating || (m_pHost != nullptr && (m_pHost->TranscriptionMode2() ||
                                                                   m_pHost->TimingCheckRunning()))))
    return;
  std::string text = m_pReporter->StringText(nError);
  if (text.empty()) text = DeviceErrorText(nError);
  // The longest int takes 11 characters, so the prefix, the number and the two line feeds fit well
  // within 64 bytes.
  char head[64];
  std::snprintf(head, sizeof head, "Error: %d\n\n", nError);
  if (text.empty()) {
    char unknown[48];
    std::snprintf(unknown, sizeof unknown, "Unknown error: %d", nError);
    text = unknown;
  }
  // The keyer can add its own explanation of the failure, which goes below the general text after
  // a blank line.
  if (nError == 9400 && m_pKeyer != nullptr) {
    const std::string detail = m_pKeyer->OpenFailureDetail();
    if (!detail.empty()) text += "\n\n" + detail;
  }
  m_pReporter->Message(head + text, ReportIcon::Error);
}

void CCaptionControl::Beep() {
  if (m_pHost != nullptr) m_pHost->Beep();
}

// Transport 2 selects TCP, 1 the modem, and any other value the serial link. The block keeps a
// bare pointer to a link held by this object and must not use it after the object is gone.
void CCaptionControl::AttachLink(CaptionDeviceBlock& block) {
  const int t = block.Profile.Type;
  // These two types work over TCP whatever the profile says. The value is written back so that
  // later tests of Transport, here and in CloseDevice, agree with the link chosen.
  if (t == kCapDevCavenaStu || t == kCapDevFleetmoorLive) block.Profile.Transport = 2;
  block.Link = block.Profile.Transport == 2   ? static_cast<ICapDevLink*>(&m_tcpLink)
               : block.Profile.Transport == 1 ? static_cast<ICapDevLink*>(&m_tapi.Link())
                                              : &m_serialLink;
}

// Connects through the LAN user interface when there is one, otherwise directly. The error
// callback captures this object, so the context must not be used after it has been destroyed.
bool CCaptionControl::OpenLan() {
  LanConnectContext ctx;
  ctx.pReporter = m_pReporter;
  ctx.pStream = GetLiveDistributor();
  ctx.pClock = m_pClock;
  ICaptionDeviceHost* host = m_pHost;
  ctx.showStatus = [host](const std::string& s) {
    if (host != nullptr) host->ShowConnectStatus(s);
  };
  ctx.showError = [this](int id) { ShowDeviceError(id); };
  if (m_pLanUi != nullptr) return m_pLanUi->RunConnect(&m_block, true, false, ctx, nullptr);
  return CLanConnect::Connect(&m_block, true, false, ctx);
}

// An existing call is reused. A new one needs the dial interface, so without one this returns
// false even though the port settings have been applied.
bool CCaptionControl::OpenModem() {
  if (m_tapi.IsConnected()) return true;
  SerialPortSettings s;
  // A missing or negative baud rate falls back to 9600. Further down, any stop bit value other
  // than 1 is passed on as 2.
  s.nBaud = m_block.Profile.Baud > 0 ? static_cast<uint32_t>(m_block.Profile.Baud) : 9600;
  s.nDataBits = m_block.Profile.DataBits;
  s.nParity = m_block.Profile.Parity;
  s.nStopBits = m_block.Profile.StopBits == 1 ? 1 : 2;
  m_tapi.SetPortSettings(s);
  m_tapi.SetReporter(m_pReporter);
  // The profile counts devices from 1 and the modem object from 0: a stored 3 selects device 2,
  // while 0 or less selects device 0.
  m_tapi.SetCurrentDevice(m_block.Profile.TapiDevice > 0 ? m_block.Profile.TapiDevice - 1 : 0);
  if (m_pDialUi == nullptr || !m_pDialUi->RunDial(m_tapi)) return false;
  return m_tapi.IsConnected();
}

// Unlike OpenLan, this bypasses the LAN user interface and sets no error callback, since it runs
// on the output thread.
bool CCaptionControl::ReconnectLan(CaptionDeviceBlock& block) {
  LanConnectContext ctx;
  ctx.pReporter = m_pReporter;
  ctx.pStream = GetLiveDistributor();
  ctx.pClock = m_pClock;
  ICaptionDeviceHost* host = m_pHost;
  // The output thread shows the status through the host, which posts it to the main window.
  ctx.showStatus = [host](const std::string& s) {
    if (host != nullptr) host->ShowConnectStatus(s);
  };
  return CLanConnect::Connect(&block, false, true, ctx);
}

// Chooses the link, opens the device by its transport or type, then prepares the channel, the
// trigger's initialisation strings and the output thread. Failures leave 9201, 9203 or the keyer's
// or card's own number in m_nError.
bool CCaptionControl::OpenDevice(void*, bool bRetrieve) {
  m_nError = 0;
  CCapTrigger* trigger = GetTrigger();
  // A device on hold counts as success without being opened, so a true result does not prove that
  // there is a connection.
  if (m_block.Profile.IsOpen || m_bHold) return true;
  const int type = m_block.Profile.Type;
  if (type == kCapDevCavenaStu) GetLiveDistributor()->StartCavena();
  AttachLink(m_block);
  bool sharing = false;
  if (m_block.Profile.Transport == 2) {
    m_block.RetrieveMode = bRetrieve ? 1 : 0;
    if (!OpenLan()) {
      m_nError = 9201;   // the connection showed its own cause
      return false;
    }
  } else {
    if (m_block.Profile.Transport == 1 && !OpenModem()) {
      m_nError = 9201;   // the Dial-Up dialog showed the cause
      return false;
    }
    // These types can share a COM port that the reader already has open. Every condition must
    // hold, including the same port number; otherwise the device goes on to open a port of its
    // own.
    if ((type == 2 || type == 9 || type == 25) && m_pSharedReader != nullptr &&
        (m_pSharedReader->ReaderType() == 7 || m_pSharedReader->ReaderType() == 10) &&
        m_pSharedReader->PortNumber() == m_block.Profile.ComPort && m_pSharedReader->IsOpen() &&
        m_pSharedReader->Port() != nullptr) {
      m_serialLink.Borrow(m_pSharedReader->Port());
      // Handle 1 marks the borrowed port, and CloseDevice looks for it. Both fields are set before
      // the initialisation is sent and undone if it fails.
      m_block.Profile.Handle = 1;
      m_block.Profile.IsOpen = 1;
      if (!CapDevSendInit(&m_block, true, true)) {
        m_serialLink.Close();
        m_block.Profile.Handle = 0;
        m_block.Profile.IsOpen = 0;
        m_nError = 9203;
        ShowDeviceError(m_nError);
        return false;
      }
      m_pSharedReader->SetBellQuery(true);
      sharing = true;
    }
    if (!sharing) {
      // A port held by another owner ends in 9201 before any attempt to open it. The error block
      // further down then shows the box.
      CComPortOwners* owners = m_pHost != nullptr ? m_pHost->ComPortOwners() : nullptr;
      if (UsesOwnedPort(m_block) && owners != nullptr &&
          owners->CheckComPortInUse(m_block.Profile.ComPort, COM_PORT_CAPTION_DEVICE, m_pReporter)) {
        m_nError = 9201;
      } else if (type == 13 || type == 14 || type == 30) {
        // The card code may set a more exact error; 9201 only fills the gap. Returning here avoids
        // a second box.
        if (!OpenSubtitleCard()) {
          if (m_nError == 0) m_nError = 9201;
          return false;   // the card code showed its own message
        }
        m_block.Profile.IsOpen = 1;
      } else if (type == 18 || type == 31) {
        if (m_pKeyer == nullptr) {
          m_nError = 9201;   // no keyer in this build
        } else {
          // Open returns an error number with 0 for success, so the keyer's own code reaches
          // ShowDeviceError unchanged.
          m_nError = m_pKeyer->Open(type == 31);
          if (m_nError == 0) m_block.Profile.IsOpen = 1;
        }
      } else {
        m_block.RetrieveMode = bRetrieve ? 1 : 0;
        if (!CapDevOpen(&m_block, true)) {
          m_nError = 9201;
          // An initialisation that failed leaves the transport open: close it again.
          if (m_block.Profile.IsOpen) {
            if (m_block.Link != nullptr) m_block.Link->Close();
            m_block.Profile.IsOpen = 0;
          }
        } else if (m_pSharedReader != nullptr) {
          m_pSharedReader->SetBellQuery(true);
        }
      }
      if (m_nError != 0) {
        ShowDeviceError(m_nError);
        return false;
      }
    }
  }

  // Opened.
  if (type == kCapDevSkyMicro) ConfigureCdpOutput(m_block, false, true);
  // Erases both the visible caption and the one being prepared, so nothing from an earlier session
  // remains. The bytes are sent directly, before the output thread is restarted below.
  if (type == kCapDevWohler || type == kCapDevSkyMicro) {
    CapDevClearOutput(&m_block);
    CapDevAppendEraseDisplayed(&m_block);
    CapDevAppendEraseNonDisplayed(&m_block);
    SendToDevice(m_block, m_block.Out, m_block.OutLen, false, false);
    CapDevClearOutput(&m_block);
  }
  if (UsesOwnedPort(m_block) && !sharing && m_pHost != nullptr && m_pHost->ComPortOwners() != nullptr)
    m_pHost->ComPortOwners()->SetComPortOwner(m_block.Profile.ComPort, COM_PORT_CAPTION_DEVICE);
  // SetChannelMask calls OpenDevice when it finds the device closed, so it belongs after the steps
  // that open it.
  SetChannelMask(m_block.Channel);
  trigger->SetDeviceBlock(&m_block);
  // The three channel-initialisation strings; the builds move Channel, which is kept.
  const uint16_t channel = m_block.Channel;
  // Builds one string in the block's shared output buffer and hands it to the trigger. A failed
  // build is cleared first, so no half-built command is stored.
  auto build = [&](unsigned mask, bool (CCapTrigger::*set)(int, const uint8_t*)) {
    CapDevClearOutput(&m_block);
    m_block.Status = kCapDevStatusOk;
    if (!CapDevBuildChannelSelect(&m_block, mask, false)) CapDevClearOutput(&m_block);
    (trigger->*set)(m_block.OutLen, m_block.Out);
  };
  // Each field gets its second channel only if the mask asks for it, otherwise its first. A mask
  // with only CC4 set gives CC1 for field 1 and CC4 for field 2.
  build((channel & kCapChanCC2) ? kCapChanCC2 : kCapChanCC1, &CCapTrigger::SetField1Init);
  build((channel & kCapChanCC4) ? kCapChanCC4 : kCapChanCC3, &CCapTrigger::SetField2Init);
  build(kCapChanXds, &CCapTrigger::SetXdsInit);
  m_block.Channel = channel;
  CapDevClearOutput(&m_block);
  m_block.Status = kCapDevStatusOk;
  CapDevBuildChannelSelect(&m_block, channel, false);
  m_block.Channel = channel;
  // The old timed items are dropped and the thread is stopped before it starts again, so it begins
  // with the strings set above and not with leftovers.
  trigger->ClearTimedQueues();
  trigger->StopThread();
  trigger->StartThread();
  trigger->SetFieldClass(channel);
  CapDevClearOutput(&m_block);
  m_block.Status = kCapDevStatusOk;
  return m_nError == 0;
}

// Closing a device that is not open succeeds. Errors are returned and kept in m_nError, but no box
// is shown here.
bool CCaptionControl::CloseDevice() {
  m_nError = 0;
  if (IsFileMode()) {
    // File mode has no connection.
    CapDevClearOutput(&m_block);
    return true;
  }
  if (!m_block.Profile.IsOpen) {
    CapDevClearOutput(&m_block);
    return true;
  }
  CCapTrigger* trigger = GetTrigger();
  // The output thread must stop before the link is closed, or it could still be sending through
  // it.
  trigger->ClearTimedQueues();
  trigger->StopThread();
  const int type = m_block.Profile.Type;
  if ((type == 18 || type == 31) && m_pKeyer != nullptr) {
    m_nError = m_pKeyer->Close();
    // The keyer counts as closed even when its Close reports an error.
    m_block.Profile.IsOpen = 0;
  } else {
    if (type == kCapDevCavenaStu) GetLiveDistributor()->StopCavena();
    // Recognises the port borrowed in OpenDevice. The null test matters because two absent ports
    // would otherwise compare as equal.
    const bool sharing = (type == 2 || type == 9 || type == 25) && m_block.Profile.Handle == 1 &&
                         m_pSharedReader != nullptr && m_serialLink.Port() == m_pSharedReader->Port() &&
                         m_serialLink.Port() != nullptr;
    if (sharing) {
      m_pSharedReader->SetBellQuery(false);
      // The reset has to go out while the port is still borrowed. Its result does not affect the
      // return value.
      CapDevReset(&m_block, true);
      m_serialLink.Close();   // lets go of the reader's port, which stays open
      m_block.Profile.Handle = 0;
      m_block.Profile.IsOpen = 0;
      CapDevClearOutput(&m_block);
      return true;
    }
    // A failed close only records 9202; the library, the modem and the port ownership are still
    // released below.
    if (!CapDevClose(&m_block)) m_nError = 9202;
    if (type == kCapDevChyronPcCodi) FreeCodiLibrary();
    if (m_block.Profile.Transport == 1) m_tapi.Shutdown();
  }
  if (UsesOwnedPort(m_block) && m_pHost != nullptr && m_pHost->ComPortOwners() != nullptr)
    m_pHost->ComPortOwners()->SetComPortOwner(m_block.Profile.ComPort, COM_PORT_FREE);
  CapDevClearOutput(&m_block);
  return m_nError == 0;
}

// The device is closed before the driver and library are released, since closing may still need
// them. The driver has its own flag and is released even when no device is open.
bool CCaptionControl::Shutdown() {
  if (IsDeviceOpen() && !IsFileMode()) CloseDevice();
  if (m_bDigitalCodiOpened) {
    CapDevCardCloseDriver(&m_block);
    FreeCodiLibrary();
    m_bDigitalCodiOpened = false;
  }
  return true;
}

// Opens a closed device first and then resets it. After success the reader's bell query is
// switched off, the opposite of ReinitDevice.
bool CCaptionControl::ResetDevice(int) {
  m_nError = 0;
  if (!IsDeviceOpen()) {
    if (!OpenDevice(nullptr, false)) return m_nError == 0;
  }
  if (!CapDevReset(&m_block, true)) {
    m_nError = 9203;
  } else if (m_pSharedReader != nullptr) {
    if (m_pTrigger == nullptr) GetTrigger()->ResetFieldClass();
    m_pSharedReader->SetBellQuery(false);
  }
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::ReinitDevice(int) {
  m_nError = 0;
  if (!IsDeviceOpen()) {
    // Opening already includes the initialisation, so it is not sent a second time. OpenDevice
    // handles the error box itself.
    OpenDevice(nullptr, false);
    return m_nError == 0;
  }
  if (!CapDevSendInit(&m_block, true, true)) {
    m_nError = 9203;
  } else if (m_pSharedReader != nullptr) {
    if (m_pTrigger == nullptr) GetTrigger()->SetFieldClass(m_block.Channel);
    m_pSharedReader->SetBellQuery(true);
  }
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

// Only the listed types are accepted; others give 9213. Type 34 succeeds without anything being
// opened or started here.
bool CCaptionControl::StartRetrieval(uint16_t wField) {
  m_nError = 0;
  const int t = m_nDeviceType;
  if (!(t == 3 || t == 8 || t == 20 || t == 21 || t == 34 || t == 43)) {
    m_nError = 9213;
  } else if (t != 34) {
    // The retrieval flag only matters for a fresh open, because OpenDevice returns at once when
    // the device is already open.
    if (!OpenDevice(nullptr, true)) return false;
    if (!CapDevStartRetrieval(&m_block, wField)) m_nError = 9214;
  }
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

// For a device that is not a caption device the mask is only remembered, which counts as success.
// The buffer is cleared before and after, so channel bytes cannot be queued along with the next
// caption.
bool CCaptionControl::SetChannelMask(uint16_t wMask, int, int) {
  m_wChannelMask = wMask;
  CapDevClearOutput(&m_block);
  if (!IsCaptionDevice()) return true;
  if (!IsDeviceOpen() && !OpenDevice(nullptr, false)) return false;
  const bool ok = CapDevSetChannel(&m_block, wMask, false);
  CapDevClearOutput(&m_block);
  return ok;
}

void CCaptionControl::ClearOutput() { CapDevClearOutput(&m_block); }

void CCaptionControl::SetKeyerNoOutput(bool b) {
  if (m_pKeyer != nullptr) m_pKeyer->SetNoOutput(b);
}

// Acts only on an existing trigger; without one the setting is not kept here for later.
void CCaptionControl::SetOutputMonitor(bool b) {
  if (m_pTrigger != nullptr) m_pTrigger->SetMonitorOn(b);
}
