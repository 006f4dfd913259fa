// Time-code boards through the board library: the driver checks, the per-kind initialisation, the BCD
// time-code word with its drop-frame flag, the command handshake of the PCI and USB boards (busy bit,
// response ready bit, response byte, acknowledge) and their line-21 caption words.
#include <cstdio>

#include "platform/Clock.h"
#include "devices/tcvtr/TcBoardApi.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"

namespace {

// Applies to each wait, not to a whole command: AecBoardCommand waits three times and can take
// about three seconds.
constexpr uint64_t kHandshakeLimitMs = 1000;
constexpr uint64_t kDrainBusyLimitMs = 100;
// A board that announces responses without end is left after this many in one read.
constexpr int kMaxResponsesPerRead = 512;

// The board interface takes register and address by pointer, hence the local copy of the port.
// These helpers do not test pBoard; their callers do so first.
bool ReadByteReg(const TcDeviceInfo* p, uint32_t reg, uint8_t* out) {
  const uint32_t addr = p->port;
  return p->pBoard->ReadByte(out, &reg, &addr) != 0;
}
bool ReadDwordReg(const TcDeviceInfo* p, uint32_t reg, uint32_t* out) {
  const uint32_t addr = p->port;
  return p->pBoard->ReadDword(out, &reg, &addr) != 0;
}
bool WriteByteReg(const TcDeviceInfo* p, uint32_t reg, uint8_t v) {
  const uint32_t addr = p->port;
  return p->pBoard->WriteByte(&v, &reg, &addr) != 0;
}
bool WriteDwordReg(const TcDeviceInfo* p, uint32_t reg, uint32_t v) {
  const uint32_t addr = p->port;
  return p->pBoard->WriteDword(&v, &reg, &addr) != 0;
}
bool OldBoardCommand(const TcDeviceInfo* p, uint8_t cmd) {
  const uint32_t addr = p->port;
  const uint8_t param = 0;
  return p->pBoard->Command(&cmd, &param, &addr) != 0;
}

// Polls the status register every millisecond until (status & mask) == want or the limit passed.
bool WaitStatus(const TcDeviceInfo* p, uint8_t mask, uint8_t want, uint64_t limitMs) {
  // The status is read at least once, whatever the limit. A failed register read ends the wait at
  // once instead of being retried.
  const uint64_t start = MonotonicMilliseconds();
  for (;;) {
    uint8_t st = 0;
    if (!ReadByteReg(p, kAecRegStatus, &st)) return false;
    if ((st & mask) == want) return true;
    if (MonotonicMilliseconds() - start >= limitMs) return false;
    SleepMilliseconds(1);
  }
}

// Checks both digits: 0x59 passes, 0x5A fails on its low digit and 0xA0 on its high one.
bool IsBcd(unsigned v) { return (v & 0x0F) <= 9 && (v >> 4) <= 9; }

}  // namespace

// Gives up at the first step that fails, leaving the later ones undone. The response byte is read
// to complete the handshake but its value is dropped, so true means that the exchange finished,
// not what the board answered.
bool AecBoardCommand(TcDeviceInfo* p, uint8_t command) {
  if (p == nullptr || p->pBoard == nullptr) return false;
  if (!WaitStatus(p, kAecStatusBusy, 0, kHandshakeLimitMs)) return false;
  if (!WriteByteReg(p, kAecRegCommand, command)) return false;
  if (!WaitStatus(p, kAecStatusReady, kAecStatusReady, kHandshakeLimitMs)) return false;
  uint8_t response = 0;
  if (!ReadByteReg(p, kAecRegResponse, &response)) return false;
  if (!WaitStatus(p, kAecStatusBusy, 0, kHandshakeLimitMs)) return false;
  // Commands and acknowledgements share this register, with 0 as the acknowledgement, so the busy
  // bit must clear before it is written.
  return WriteByteReg(p, kAecRegCommand, 0);
}

int AecOpen(TcDeviceInfo* p) {
  int status = kTcOk;
  int kind = 0;
  const TcBoardApi* api = p->pBoard;
  uint8_t check[32] = {};
  const uint32_t addr = p->port;
  if (api == nullptr || api->DriverCheck(check) != 2) {
    status = kTcDriverCheck;
  } else if (api->DriverReady() == 0) {
    status = kTcDriverNotReady;
  } else {
    // Reached only once both driver checks pass, so kind is still 0 on every driver error.
    kind = api->Kind(&addr);
    if (kind == 0) status = kTcNoDevice;
  }
  // Comes before the early return, so these two types get the 30 fps option even when opening
  // fails. AecReadTimecode needs that option to act on the drop-frame bit.
  if (p->type == kTcAecLtcIor || p->type == kTcAecLtcMmr) p->options = (p->options & ~0x60u) | kTcOpt30Fps;
  // Kinds 1 and 2 have no register interface, so they count as open without further setup.
  if (status != kTcOk || kind < 3) return status;

  int rateCommand = 0;
  // With several rate options set, 25 wins over 24 and 24 over 30. With none, rateCommand stays 0
  // and the branches below send no rate.
  if (p->options & (kTcOpt30Fps | kTcOpt25Fps | kTcOpt24Fps))
    rateCommand = (p->options & kTcOpt25Fps) ? 4 : (p->options & kTcOpt24Fps) ? 5 : 3;
  if (p->type == kTcAecLtcRdr || p->type == kTcAecVitcRdr) {
    if (rateCommand != 0) {
      OldBoardCommand(p, static_cast<uint8_t>(rateCommand));
      SleepMilliseconds(1);
      OldBoardCommand(p, 0x10);
    }
    WriteByteReg(p, 0x05, 2);
  } else if (p->type == kTcAecVltcRdr) {
    if (rateCommand != 0) {
      OldBoardCommand(p, static_cast<uint8_t>(rateCommand));
      SleepMilliseconds(1);
      OldBoardCommand(p, 0x23);
    }
    for (uint32_t reg : {0x1Fu, 0x2Fu, 0x3Fu}) WriteByteReg(p, reg, 2);
  } else if (p->type == kTcAecPciUsb) {
    AecBoardCommand(p, 2);
    SleepMilliseconds(500);
    uint32_t unused = 0;
    ReadDwordReg(p, 0x00, &unused);
    ReadDwordReg(p, 0x04, &unused);
    // Starts at 0 so that a failed read skips each step that depends on a capability bit.
    uint8_t cap = 0;
    ReadByteReg(p, kAecRegCapability, &cap);
    if (rateCommand != 0) {
      AecBoardCommand(p, static_cast<uint8_t>(rateCommand));
      SleepMilliseconds(1);
    }
    if (cap & 0x10) WriteByteReg(p, 0x2C, 2);
    if (cap & 0x40) WriteByteReg(p, 0x28, 2);
    // AecReadTimecode tests the same bit before it collects caption words, so the two must agree.
    if (cap & 0x04) {
      WriteDwordReg(p, 0x20, 0x80);
      AecBoardCommand(p, 0x5A);
    }
    AecBoardCommand(p, 0x23);
    if (cap & 0x04) WriteByteReg(p, 0x2E, 0x40);
  }
  return kTcOk;
}

int AecClose(TcDeviceInfo* p) {
  if (p->pBoard == nullptr) return kTcCloseFailed;
  // This type is closed with the command and pause that begin its setup, and Release is not called
  // for it.
  if (p->type == kTcAecPciUsb) {
    AecBoardCommand(p, 2);
    SleepMilliseconds(500);
    return kTcOk;
  }
  const uint32_t addr = p->port;
  return p->pBoard->Release(&addr) != 0 ? kTcOk : kTcCloseFailed;
}

int AecProbe(TcDeviceInfo* p) {
  if (p->pBoard == nullptr) return kTcNoDevice;
  const uint32_t addr = p->port;
  return p->pBoard->Kind(&addr) != 0 ? kTcOk : kTcNoDevice;
}

int AecReadTimecode(TcDeviceInfo* p, char* pText) {
  if (p->pBoard == nullptr) return kTcNoReply;
  const uint32_t addr = p->port;
  uint32_t word = 0;
  int status = kTcOk;
  if (p->pBoard->ReadTimecode(&word, &addr) == 0) {
    status = kTcNoReply;
  } else {
    // Tested on the raw word, because the frame mask below removes bit 6. A word without the flag
    // leaves currentMode as it was.
    if ((word & 0x40) && (p->options & kTcOpt30Fps)) p->currentMode = 1;
    // 0x12345669 gives 12, 34, 56 and frames 0x69 & 0x3F = 0x29 with the drop-frame bit set,
    // printed as "12:34:56:29". The fields stay BCD, so the limits are hex and %02X prints the
    // digits directly. pText is written only for a valid time.
    const unsigned h = (word >> 24) & 0x3F, m = (word >> 16) & 0x7F, s = (word >> 8) & 0x7F, f = word & 0x3F;
    if (h >= 0x24 || m >= 0x60 || s >= 0x60 || f >= 0x30 || !IsBcd(h) || !IsBcd(m) || !IsBcd(s) || !IsBcd(f))
      status = kTcBadValue;
    else
      std::snprintf(pText, kTcTextSize, "%02X:%02X:%02X:%02X", h, m, s, f);
  }
  // Runs even when the time code failed, so waiting caption words are still collected; they do not
  // change the returned status.
  if (p->type == kTcAecPciUsb) {
    uint8_t cap = 0;
    if (ReadByteReg(p, kAecRegCapability, &cap) && (cap & 0x04)) {
      for (int n = 0; n < kMaxResponsesPerRead; ++n) {
        uint8_t st = 0;
        if (!ReadByteReg(p, kAecRegStatus, &st) || !(st & kAecStatusReady)) break;
        uint8_t response = 0;
        // Other responses are skipped here but still acknowledged below.
        if (ReadByteReg(p, kAecRegResponse, &response) && response == kAecResponseCaption) {
          uint32_t cw = 0;
          // A word counts only with bit 31 set and bit 27 clear. The count is tested once for both
          // bytes, so it ends at 255 at most; when there is no room, the pair is dropped but still
          // acknowledged.
          if (ReadDwordReg(p, kAecRegCaptionWord, &cw) && (cw & 0x80000000u) && !(cw & 0x08000000u) &&
              p->captureCount < 254) {
            uint8_t b1 = cw & 0x7F, b2 = (cw >> 8) & 0x7F;
            // Bit 30 clear sets the top bit of both bytes: 0x80002C14 is stored as 0x94 0xAC,
            // 0xC0002C14 as 0x14 0x2C.
            if (!(cw & 0x40000000u)) {
              b1 |= 0x80;
              b2 |= 0x80;
            }
            p->captureBytes[p->captureCount++] = b1;
            p->captureBytes[p->captureCount++] = b2;
          }
        }
        if (!WaitStatus(p, kAecStatusBusy, 0, kDrainBusyLimitMs)) break;
        WriteByteReg(p, kAecRegCommand, 0);
        SleepMilliseconds(1);
      }
    }
  }
  return status;
}
