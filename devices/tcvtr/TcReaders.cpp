// Time-code readers: the PC system timer (elapsed milliseconds labelled in a time-code mode), the Ultech
// caption encoders and decoders asked for their time code (four BCD bytes offset by 0x20) and the BCD TC-100
// reader (an "HH:MM:SS:FF" line).
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"

namespace {

// A reader that streams bytes without ever giving eleven time-code characters is cut off after this many.
constexpr int kBcdMaxRead = 256;

// Both half-bytes must be decimal digits: 0x59 passes, 0x5A and 0xA0 do not.
bool IsBcd(unsigned v) { return (v & 0x0F) <= 9 && (v >> 4) <= 9; }

}  // namespace

// ---- PC system timer ---------------------------------------------------------------------------------------

int SysTimerStart(TcDeviceInfo* p) {
  p->tickBase = TcTick(p);
  return kTcOk;
}

int SysTimerRestart(TcDeviceInfo* p) { return SysTimerStart(p); }

int SysTimerRead(TcDeviceInfo* p, char* pText) {
  // Unsigned subtraction stays right over one wrap of the tick: from 0xFFFFFF00 to 0x100 is 512
  // ms.
  const uint32_t elapsed = TcTick(p) - p->tickBase;
  SysTimerFormat(p, elapsed, pText);
  return kTcOk;
}

// Turns a frame count into drop-frame labels, which skip frames 0 and 1 in each minute except
// every tenth. Ten minutes thus hold 1800 + 9 * 1798 = 17982 frames, and an hour six times that,
// 107892.
void DropFrameSplit(uint32_t count, unsigned* pH, unsigned* pM, unsigned* pS, unsigned* pF) {
  const unsigned hours = count / 107892;
  unsigned r = count % 107892;
  const unsigned tens = r / 17982;
  r %= 17982;
  unsigned units = 0;
  if (r >= 1800) {
    // The first minute of each ten has the full 1800 frames, the others 1798. Taking 2 off lines
    // the rest up with 1798, and adding 2 back skips the two labels: count 1800 gives 1798, unit
    // 1, remainder 0, so 00:01:00:02.
    r -= 2;
    units = r / 1798;
    r %= 1798;
    if (units > 0) r += 2;
  }
  const unsigned seconds = r / 30;
  unsigned frames = r % 30;
  if (units > 0 && seconds == 0 && frames < 2) frames = 2;
  *pH = hours;
  *pM = tens * 10 + units;
  *pS = seconds;
  *pF = frames;
}

void SysTimerFormat(const TcDeviceInfo* p, uint32_t ms, char* pText) {
  unsigned h = 0, m = 0, s = 0, f = 0;
  // In 32 bits the product with 2997 would overflow after about 24 minutes.
  const uint64_t t = ms;
  switch (p->currentMode) {
    case 1: DropFrameSplit(static_cast<uint32_t>(t * 2997 / 100000), &h, &m, &s, &f); break;
    case 2: {
      const uint64_t n = t * 25 / 1000;
      h = static_cast<unsigned>(n / 90000), m = static_cast<unsigned>(n % 90000 / 1500);
      s = static_cast<unsigned>(n % 1500 / 25), f = static_cast<unsigned>(n % 25);
      break;
    }
    case 3: {
      const uint64_t n = t * 24 / 1000;
      h = static_cast<unsigned>(n / 86400), m = static_cast<unsigned>(n % 86400 / 1440);
      s = static_cast<unsigned>(n % 1440 / 24), f = static_cast<unsigned>(n % 24);
      break;
    }
    default: {
      // Thirty frames a second: 3661500 ms give 109845 frames, which is 01:01:01:15.
      const uint64_t n = t * 3 / 100;
      h = static_cast<unsigned>(n / 108000), m = static_cast<unsigned>(n % 108000 / 1800);
      s = static_cast<unsigned>(n % 1800 / 30), f = static_cast<unsigned>(n % 30);
      break;
    }
  }
  // Hours are not wrapped; past 99 the text is cut to its twelve bytes.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u:%02u", h, m, s, f);
  std::memcpy(pText, buf, kTcTextSize - 1);
  pText[kTcTextSize - 1] = 0;
}

// ---- Ultech ------------------------------------------------------------------------------------------------

int UltechOpen(TcDeviceInfo* p) {
  if (!TcSerialOpen(static_cast<uint16_t>(p->port), p->baudRate, p->parity, p->dataBits, p->stopBits,
                    p->commHandle, true, p->pPortMap))
    return kTcOpenFailed;
  // Whatever arrives in the first 300 ms after opening is thrown away, so it cannot pass for a
  // reply.
  SleepMilliseconds(300);
  TcSerialPurgeInput(p->commHandle);
  return kTcOk;
}

int UltechParseReply(const uint8_t* reply, char* pText) {
  // The limits are BCD too, and BCD bytes keep their order as plain numbers, so 0x23 passes and
  // 0x24 fails for hours. The reply 43 79 30 49 (hex) becomes "23:59:10:29".
  const unsigned limits[4] = {0x24, 0x60, 0x60, 0x30};
  unsigned v[4];
  for (int i = 0; i < 4; ++i) {
    // Tested first because the unsigned subtraction would wrap.
    if (reply[i] < 0x20) return kTcBadValue;
    v[i] = reply[i] - 0x20u;
    if (v[i] >= limits[i] || !IsBcd(v[i])) return kTcBadValue;
  }
  std::snprintf(pText, kTcTextSize, "%02X:%02X:%02X:%02X", v[0], v[1], v[2], v[3]);
  return kTcOk;
}

int UltechReadTimecode(TcDeviceInfo* p, char* pText) {
  if (p->commHandle == nullptr) return kTcNoDevice;
  TcSerialPurgeInput(p->commHandle);
  static const uint8_t kBell[] = {0x07};
  static const uint8_t kAsk[] = {0x01, 'R', 0x0D};
  // The one-byte query needs both the record's flag and this one type; other cases send the
  // three-byte request.
  const bool bell = p->bellQuery != 0 && p->type == kTcUltechInsertaCap;
  if (!TcSerialWrite(p->commHandle, bell ? kBell : kAsk, bell ? 1 : 3)) return kTcNoReply;
  uint8_t reply[4] = {};
  // Fewer than four bytes count as no reply, and nothing is parsed from them.
  if (TcSerialRead(p->commHandle, reply, 4) < 4) return kTcNoReply;
  return UltechParseReply(reply, pText);
}

int UltechProbe(TcDeviceInfo* p) {
  char t[kTcTextSize] = {};
  return UltechReadTimecode(p, t);
}

// ---- BCD TC-100 ----------------------------------------------------------------------------------------------

bool BcdKeepByte(uint8_t b, char* pKept, int* pCount) {
  // The range covers the digits and the colon, which follows '9' in ASCII. Line ends, blanks and
  // other bytes are passed over, and the eleventh kept byte gives true.
  if (*pCount < 11 && b >= 0x30 && b <= 0x3A) pKept[(*pCount)++] = static_cast<char>(b);
  return *pCount >= 11;
}

// Catches a line picked up in the middle: its eleven characters would have the colons in the wrong
// places.
int BcdCheckText(const char* k) {
  for (int i = 0; i < 11; ++i) {
    const bool sep = i == 2 || i == 5 || i == 8;
    if (sep ? k[i] != ':' : (k[i] < '0' || k[i] > '9')) return kTcBadValue;
  }
  return kTcOk;
}

int BcdReadTimecode(TcDeviceInfo* p, char* pText) {
  if (p->commHandle == nullptr) return kTcNoDevice;
  TcSerialPurgeInput(p->commHandle);
  const uint8_t ask = (p->state & kTcStateVitc) ? 'V' : 'L';
  if (!TcSerialWrite(p->commHandle, &ask, 1)) return kTcNoReply;
  char kept[kTcTextSize] = {};
  int count = 0;
  for (int read = 0; read < kBcdMaxRead; ++read) {
    uint8_t b = 0;
    if (TcSerialRead(p->commHandle, &b, 1) != 1) return kTcNoReply;
    if (BcdKeepByte(b, kept, &count)) {
      const int status = BcdCheckText(kept);
      // Only the eleven characters are copied, so the caller's buffer must already end in a zero;
      // both callers in TcDeviceTable.cpp and BcdProbe prepare it that way.
      if (status == kTcOk) std::memcpy(pText, kept, 11);
      return status;
    }
  }
  return kTcNoReply;
}

int BcdProbe(TcDeviceInfo* p) {
  char t[kTcTextSize] = {};
  return BcdReadTimecode(p, t);
}
