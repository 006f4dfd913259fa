// Sony 9-pin (RS-422 VTR protocol) decks: CMD1, CMD2, up to fifteen data bytes (the low nibble of CMD1
// counts them) and a checksum, the low 8 bits of the sum of the bytes before it; replies have the same
// shape, 11 12 being the deck's NAK.
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"

namespace {

// Drives a deck over a serial port: frames commands, reads the replies and turns a time reply into
// text. Transport commands go through Command, which needs an open port, to Sony9PinTransact,
// which sends and receives in one buffer. Sony9PinReadTimecode calls Sony9PinTransact itself
// because it needs the reply. The record carries the state between calls: lastCommandTick spaces
// the commands and timeSenseData is the data byte of the time request. Sony9PinOpen sets both
// before anything is sent, so it comes first.
constexpr int kAttempts = 2;
constexpr int kSettleMs = 50;

// Sends a command of its bytes, reads the reply, and settles when asked.
bool Command(TcDeviceInfo* p, std::initializer_list<uint8_t> bytes, int settleMs = kSettleMs) {
  if (p->commHandle == nullptr) return false;
  uint8_t buf[kSonyMaxReply] = {};
  int n = 0;
  for (uint8_t b : bytes) buf[n++] = b;
  int len = n;
  // Success means only that the bytes were written: the reply left in buf is not looked at, so a
  // NAK or a silent deck also gives true.
  if (!Sony9PinTransact(p, buf, &len, kAttempts)) return false;
  SleepMilliseconds(settleMs);
  return true;
}

bool IsBcdDigitPair(uint8_t v) { return (v & 0x0F) <= 9 && (v >> 4) <= 9; }

}  // namespace

// Writes one byte at a time with byteDelayMs after each and sums them on the way: 61 0C 03 is
// followed by the checksum 70.
bool Sony9PinSend(TcDeviceInfo* p, const uint8_t* bytes, int count) {
  if (p == nullptr || p->commHandle == nullptr) return false;
  TcWaitSinceLastCommand(p, p->commandDelayMs);
  // Purging after the wait also drops bytes that arrived during it, so a late reply is not taken
  // for the start of the next one.
  TcSerialPurgeInput(p->commHandle);
  bool ok = true;
  uint8_t sum = 0;
  for (int i = 0; i < count; ++i) {
    sum = static_cast<uint8_t>(sum + bytes[i]);
    if (!TcSerialWrite(p->commHandle, &bytes[i], 1)) ok = false;   // the rest still go out
    SleepMilliseconds(p->byteDelayMs);
  }
  // After a failed byte the checksum is held back, so the deck does not get a complete frame.
  if (ok) {
    if (!TcSerialWrite(p->commHandle, &sum, 1)) ok = false;
    SleepMilliseconds(p->byteDelayMs);
  }
  TcSerialFlush(p->commHandle);
  p->lastCommandTick = TcTick(p);
  // A lastCommandTick of 0 means no command yet, so a tick that happens to be 0 is stored as 1 to
  // keep the next wait.
  if (p->lastCommandTick == 0) p->lastCommandTick = 1;
  return ok;
}

// The length is the low nibble plus 3 for CMD1, CMD2 and the checksum: 0x74 gives 7. It is stored
// before the tests, so the caller gets it for a refused reply too.
bool Sony9PinJudgeReply(const uint8_t* buf, int got, int* pExpected) {
  const int expected = got > 0 ? (buf[0] & 0x0F) + 3 : 0;
  if (pExpected != nullptr) *pExpected = expected;
  if (got <= 0 || got < expected) return false;
  if (buf[0] == 0x11 || (got > 1 && buf[1] == 0x12)) return false;
  uint8_t sum = 0;
  for (int i = 0; i < expected - 1; ++i) sum = static_cast<uint8_t>(sum + buf[i]);
  return buf[expected - 1] == sum;
}

// Reads singly because the first byte tells the length. That is at most 15 + 3 = 18, so buf must
// hold kSonyMaxReply bytes. A read that times out ends the loop, and the judge refuses the short
// reply.
bool Sony9PinReceive(TcDeviceInfo* p, uint8_t* buf, int* pLength, int* pGot) {
  int got = 0;
  int expected = 0;
  while (p != nullptr && p->commHandle != nullptr) {
    uint8_t b = 0;
    if (TcSerialRead(p->commHandle, &b, 1) != 1) break;
    buf[got++] = b;
    if (got == 1) expected = (b & 0x0F) + 3;
    if (got >= expected) break;
  }
  if (pLength != nullptr) *pLength = expected;
  if (pGot != nullptr) *pGot = got;
  return Sony9PinJudgeReply(buf, got, nullptr);
}

// Both buf and *pLength are in and out: command and its length going in, reply and its expected
// length coming out. Only a failed write is retried, with the whole command again; a missing reply
// is not. If no attempt succeeds, buf and *pLength stay as they were.
bool Sony9PinTransact(TcDeviceInfo* p, uint8_t* buf, int* pLength, int attempts, int* pGot) {
  const int count = *pLength;
  bool sent = false;
  for (int i = 0; i < attempts && !sent; ++i) sent = Sony9PinSend(p, buf, count);
  if (!sent) {
    if (pGot != nullptr) *pGot = 0;
    return false;
  }
  std::memset(buf, 0, kSonyMaxReply);
  Sony9PinReceive(p, buf, pLength, pGot);   // the verdict is the caller's to look at
  return true;
}

int Sony9PinParseTimeReply(const uint8_t* buf, int got, int expected, char* pText, uint8_t* pFramesByte) {
  if (expected < 6 || got < 6 || buf[0] != 0x74) return kTcNoReply;
  // A reply whose checksum is wrong carries no time code one could trust.
  if (!Sony9PinJudgeReply(buf, got, nullptr)) return kTcNoReply;
  const uint8_t frames = buf[2], seconds = buf[3], minutes = buf[4], hours = buf[5];
  // The high bits are flags, not digits: a frames byte of 0x65 becomes 0x25. The fields are BCD,
  // so %02X prints them as decimal, here "25".
  const uint8_t h = hours & 0x7F, m = minutes & 0x7F, s = seconds & 0x7F, f = frames & 0x3F;
  if (!IsBcdDigitPair(h) || !IsBcdDigitPair(m) || !IsBcdDigitPair(s) || !IsBcdDigitPair(f)) return kTcBadValue;
  std::snprintf(pText, kTcTextSize, "%02X:%02X:%02X:%02X", h, m, s, f);
  if (pFramesByte != nullptr) *pFramesByte = frames;
  return kTcOk;
}

uint8_t Sony9PinShuttleSpeedByte(int index) {
  static const uint8_t kSpeeds[8] = {74, 16, 32, 42, 54, 64, 74, 87};
  // An index outside 1 to 7 falls back to 74; index 3 gives 42.
  return index >= 1 && index <= 7 ? kSpeeds[index] : 74;
}

bool Sony9PinStop(TcDeviceInfo* p) { return Command(p, {0x20, 0x00}); }
bool Sony9PinPlay(TcDeviceInfo* p) { return Command(p, {0x20, 0x01}); }
bool Sony9PinEject(TcDeviceInfo* p) { return Command(p, {0x20, 0x0F}); }
bool Sony9PinFastForward(TcDeviceInfo* p) { return Command(p, {0x20, 0x10}); }
bool Sony9PinRewind(TcDeviceInfo* p) { return Command(p, {0x20, 0x20}); }
bool Sony9PinShuttleForward(TcDeviceInfo* p, int speedIndex) {
  return Command(p, {0x21, 0x13, Sony9PinShuttleSpeedByte(speedIndex)});
}
bool Sony9PinShuttleReverse(TcDeviceInfo* p, int speedIndex) {
  return Command(p, {0x21, 0x23, Sony9PinShuttleSpeedByte(speedIndex)});
}
// The same command as reverse shuttle, with a speed byte of 0.
bool Sony9PinStill(TcDeviceInfo* p) { return Command(p, {0x21, 0x23, 0x00}); }
bool Sony9PinLocalDisable(TcDeviceInfo* p) { return Command(p, {0x00, 0x0C}, 0); }

// Reads the digit pairs at 0, 3, 6 and 9 and ignores the separators. The pairs are packed as BCD
// and sent frames first: "01:02:03:04" goes out as 24 31 04 03 02 01.
bool Sony9PinCue(TcDeviceInfo* p, const char* pTime) {
  if (pTime == nullptr || std::strlen(pTime) < 11) return false;
  auto pair = [&](int i) -> int {
    const char a = pTime[i], b = pTime[i + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return ((a - '0') << 4) | (b - '0');
  };
  const int hh = pair(0), mm = pair(3), ss = pair(6), ff = pair(9);
  if (hh < 0 || mm < 0 || ss < 0 || ff < 0) return false;   // not a time code: nothing goes to the deck
  return Command(p, {0x24, 0x31, static_cast<uint8_t>(ff), static_cast<uint8_t>(ss), static_cast<uint8_t>(mm),
                     static_cast<uint8_t>(hh)});
}

void Sony9PinSenseTimerMode(TcDeviceInfo* p) {
  if (p == nullptr || p->commHandle == nullptr) return;
  uint8_t buf[kSonyMaxReply] = {0x60, 0x36};
  int len = 2, got = 0;
  // Bit 0 of the first data byte picks 4, otherwise 3; a reply too short to hold that byte also
  // gives 3. If the query could not be sent, an earlier value is kept.
  if (Sony9PinTransact(p, buf, &len, kAttempts, &got)) p->timeSenseData = (got >= 3 && (buf[2] & 1)) ? 4 : 3;
  if (p->timeSenseData == 0) p->timeSenseData = 3;
}

int Sony9PinReadTimecode(TcDeviceInfo* p, char* pText) {
  if (p->commHandle == nullptr) return kTcNoDevice;
  TcSerialPurgeInput(p->commHandle);
  if (p->timeSenseData == 0) Sony9PinSenseTimerMode(p);
  uint8_t buf[kSonyMaxReply] = {0x61, 0x0C, static_cast<uint8_t>(p->timeSenseData)};
  int len = 3, got = 0;
  // One attempt only, unlike the transport commands. The text is parsed into a local buffer, so
  // pText is untouched unless the status is kTcOk.
  if (!Sony9PinTransact(p, buf, &len, 1, &got)) return kTcNoReply;
  uint8_t frames = 0;
  char text[kTcTextSize];
  const int status = Sony9PinParseTimeReply(buf, got, len, text, &frames);
  if (status != kTcOk) return status;
  std::memcpy(pText, text, kTcTextSize);
  if (p->type == kTcAecExternalBox) {
    // Bit 6 of the raw frames byte, masked out of the text, becomes the mode: 0x45 gives 1.
    if (p->options & kTcOpt30Fps) p->currentMode = (frames >> 6) & 1;
  } else {
    SleepMilliseconds(10);
  }
  return kTcOk;
}

int Sony9PinReset(TcDeviceInfo* p) {
  Sony9PinLocalDisable(p);
  SleepMilliseconds(100);
  Sony9PinSenseTimerMode(p);
  SleepMilliseconds(100);
  return kTcOk;
}

int Sony9PinOpen(TcDeviceInfo* p) {
  if (!TcSerialOpen(static_cast<uint16_t>(p->port), p->baudRate, p->parity, p->dataBits, p->stopBits,
                    p->commHandle, false, p->pPortMap))
    return kTcOpenFailed;
  p->commandDelayMs = 10;
  p->lastCommandTick = 0;
  // Set before the reset, so that reads still have a usable value when the sense query cannot be
  // sent.
  p->timeSenseData = 3;
  Sony9PinReset(p);
  return kTcOk;
}

// Shuttles at speed index 3 until the time code text differs from the first reading or 150 ms have
// passed, then sends still. Without a first reading there is nothing to compare, so it just waits
// out the time.
bool Sony9PinStepFrame(TcDeviceInfo* p, bool reverse) {
  if (p == nullptr || p->commHandle == nullptr) return false;
  char first[kTcTextSize] = "00:00:00:00";
  const bool firstOk = Sony9PinReadTimecode(p, first) == kTcOk;
  const bool moved = reverse ? Sony9PinShuttleReverse(p, 3) : Sony9PinShuttleForward(p, 3);
  const uint32_t t0 = TcTick(p);
  if (!moved) return false;
  for (;;) {
    char now[kTcTextSize] = "00:00:00:00";
    if (firstOk && Sony9PinReadTimecode(p, now) == kTcOk && std::strcmp(now, first) != 0) break;
    if (!firstOk) SleepMilliseconds(1);
    // The unsigned difference survives a tick wrap: from 0xFFFFFFF0 to 0x10 counts as 32 ms.
    if (static_cast<uint32_t>(TcTick(p) - t0) >= 150) break;
  }
  return Sony9PinStill(p);
}
