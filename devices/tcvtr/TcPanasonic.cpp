// Panasonic decks: the STX/ETX protocol (STX, an ASCII command, ETX; replies of the same shape, NAK for a
// refused command, "ER" texts for errors) and the ASCII protocol (words ended by CR LF, which cannot read
// time code).
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"

namespace {

// Sends commands to tape decks over a serial port and judges what comes back. In the framed
// protocol a command passes through PanaStxSend, which clears old input and notes the tick, and
// then PanaStxReceive, which collects one reply. Several transport commands first ask for the
// deck's current operation and may stop or pause it before their own command. The word protocol
// shares the sender but takes any byte in return as success. Spacing between commands rests on the
// record's lastCommandTick, which both protocols use.
constexpr uint8_t STX = 0x02, ETX = 0x03, NAK = 0x15;
// The shortest gap after the previous send: 150 ms before a command, 300 ms before an operation
// query.
constexpr uint32_t kCommandWaitMs = 150;
constexpr uint32_t kQueryWaitMs = 300;
// A deck that streams bytes without ever ending a reply is cut off after this many.
constexpr int kMaxReplyRead = 256;
constexpr int kAsciiKeep = 200;
constexpr int kAsciiMaxRead = 2048;

// Sends one framed text and waits for its reply: "OSP" goes out as 02 4F 53 50 03. A wait of zero
// skips the gap, as PanaStxCue needs for its first message. The record must not be null.
bool StxCommand(TcDeviceInfo* p, const std::string& text, uint32_t waitMs) {
  if (p->commHandle == nullptr) return false;
  if (waitMs > 0) TcWaitSinceLastCommand(p, waitMs);
  std::string frame;
  frame += static_cast<char>(STX);
  frame += text;
  frame += static_cast<char>(ETX);
  if (PanaStxSend(p, reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int>(frame.size())) != kTcOk)
    return false;
  uint8_t buf[kPanaMaxReply] = {};
  int n = 0;
  return PanaStxReceive(p, buf, &n);
}

// Only the length and the eight digit positions are checked; the separators may be any characters
// and the ranges are not tested.
bool IsCueText(const char* t) {
  if (t == nullptr || std::strlen(t) < 11) return false;
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10})
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

bool AsciiCommand(TcDeviceInfo* p, const char* word, int n) {
  if (p == nullptr || p->commHandle == nullptr) return false;
  TcWaitSinceLastCommand(p, kCommandWaitMs);
  // PanaStxSend adds no framing of its own, so it serves for plain words too.
  if (PanaStxSend(p, reinterpret_cast<const uint8_t*>(word), n) != kTcOk) return false;
  // The reply ends only on silence.
  int nKept = 0, nRead = 0;
  for (;;) {
    uint8_t b = 0;
    // A read of one byte gives up after 600 ms (100 for the byte plus 500), so each answered
    // command lasts at least that long after its final byte unless the read limit is hit.
    if (TcSerialRead(p->commHandle, &b, 1) != 1) break;
    if (nKept < kAsciiKeep) ++nKept;   // the text itself is not read
    if (++nRead >= kAsciiMaxRead) break;
  }
  return nKept > 0;
}

}  // namespace

int PanaStxSend(TcDeviceInfo* p, const uint8_t* bytes, int count) {
  if (p == nullptr || p->commHandle == nullptr) return kTcNoDevice;
  // Bytes left from an earlier exchange would otherwise be taken as the reply to this command.
  TcSerialPurgeInput(p->commHandle);
  bool ok = true;
  // A failed byte does not stop the rest, but the whole send then reports kTcNoDevice.
  for (int i = 0; i < count; ++i)
    if (!TcSerialWrite(p->commHandle, &bytes[i], 1)) ok = false;
  p->lastCommandTick = TcTick(p);
  // Zero is reserved for "no command yet" in TcWaitSinceLastCommand, so a tick that happens to be
  // zero becomes one.
  if (p->lastCommandTick == 0) p->lastCommandTick = 1;
  return ok ? kTcOk : kTcNoDevice;
}

// A finished reply of a single byte passes. A longer one must start with STX or NAK, and from five
// bytes on it must not carry "ER" after the first byte.
bool PanaStxJudgeReply(const uint8_t* buf, int n, bool complete) {
  if (!complete || n <= 0) return false;
  if (n == 1) return true;
  if (buf[0] != STX && buf[0] != NAK) return false;
  if (n >= 5 && buf[1] == 'E' && buf[2] == 'R') return false;
  return true;
}

// The buffer must hold kPanaMaxReply bytes. Silence before the end of a reply leaves it
// incomplete, which PanaStxJudgeReply refuses.
bool PanaStxReceive(TcDeviceInfo* p, uint8_t* buf, int* pLength) {
  int kept = 0, read = 0;
  bool complete = false, afterNak = false;
  while (p != nullptr && p->commHandle != nullptr && read < kMaxReplyRead) {
    uint8_t b = 0;
    if (TcSerialRead(p->commHandle, &b, 1) != 1) break;
    ++read;
    // Bytes beyond the buffer are dropped but still count towards the read limit.
    if (kept < kPanaMaxReply) buf[kept++] = b;
    // NAK is followed by one more byte, and that byte ends the reply whatever its value.
    if (afterNak || b == ETX) {
      complete = true;
      break;
    }
    if (b == NAK) afterNak = true;
  }
  if (pLength != nullptr) *pLength = kept;
  return PanaStxJudgeReply(buf, kept, complete);
}

int PanaStxParseTimeReply(const uint8_t* buf, int n, char* pText) {
  if (n < 11) return kTcNoReply;
  // Counted from the end, so the length of the text in front does not matter. The digits 1020304
  // become "01:02:03:04"; the reply has one hour digit, so the first is always 0.
  const uint8_t* d = buf + n - 8;   // h m m s s f f before the closing byte
  for (int i = 0; i < 7; ++i)
    if (d[i] < '0' || d[i] > '9') return kTcBadValue;
  const char text[kTcTextSize] = {'0', static_cast<char>(d[0]), ':', static_cast<char>(d[1]), static_cast<char>(d[2]),
                                  ':', static_cast<char>(d[3]), static_cast<char>(d[4]), ':', static_cast<char>(d[5]),
                                  static_cast<char>(d[6]), 0};
  std::memcpy(pText, text, kTcTextSize);
  return kTcOk;
}

void PanaStxParseOperation(const uint8_t* buf, int n, uint32_t* pState, int* pSpeed) {
  uint32_t state = 0;
  int speed = 0;
  if (n >= 4) {
    // The three characters after the first byte name the operation. A text that matches nothing
    // leaves state and speed at zero.
    const std::string op(reinterpret_cast<const char*>(buf + 1), 3);
    if (op == "OSP") state = kVtrStop;
    else if (op == "ORW") state = kVtrRewind;
    else if (op == "OFF") state = kVtrFastForward;
    else if (op == "OPP" || op == "OLP") state = kVtrStill;
    else if (op == "OPL") state = kVtrPlay;
    else if (op == "SCS") state = kVtrCue;
    else if (op[0] == 'O' && (op[1] == 'F' || op[1] == 'R') && op[2] >= '0' && op[2] <= '5') {
      // "OF3" means shuttle forward at speed 3, and "OR0" reverse at speed 0.
      state = op[1] == 'F' ? kVtrShuttleForward : kVtrShuttleReverse;
      speed = op[2] - '0';
    }
  }
  if (pState != nullptr) *pState = state;
  if (pSpeed != nullptr) *pSpeed = speed;
}

// Unlike the operation query, this does not wait for the gap since the last command. On failure
// the caller's text is left untouched.
int PanaStxReadTimecode(TcDeviceInfo* p, char* pText) {
  if (p->commHandle == nullptr) return kTcNoDevice;
  TcSerialPurgeInput(p->commHandle);
  const uint8_t cmd[] = {STX, 'Q', 'C', 'D', ETX};
  if (PanaStxSend(p, cmd, sizeof cmd) != kTcOk) return kTcNoReply;
  uint8_t buf[kPanaMaxReply] = {};
  int n = 0;
  if (!PanaStxReceive(p, buf, &n)) return kTcNoReply;
  return PanaStxParseTimeReply(buf, n, pText);
}

bool PanaStxQueryOperation(TcDeviceInfo* p, uint32_t* pState, int* pSpeed) {
  if (p == nullptr || p->commHandle == nullptr) return false;
  TcWaitSinceLastCommand(p, kQueryWaitMs);
  const uint8_t cmd[] = {STX, 'Q', 'O', 'P', ETX};
  if (PanaStxSend(p, cmd, sizeof cmd) != kTcOk) return false;
  uint8_t buf[kPanaMaxReply] = {};
  int n = 0;
  // STX, three characters and ETX make five bytes; a shorter reply may be valid but names no
  // operation.
  if (!PanaStxReceive(p, buf, &n) || n < 5) return false;
  PanaStxParseOperation(buf, n, pState, pSpeed);
  return true;
}

// The null test is needed here because StxCommand reads the record at once.
bool PanaStxStop(TcDeviceInfo* p) { return p != nullptr && StxCommand(p, "OSP", kCommandWaitMs); }
bool PanaStxRewind(TcDeviceInfo* p) { return p != nullptr && StxCommand(p, "ORW", kCommandWaitMs); }
bool PanaStxFastForward(TcDeviceInfo* p) { return p != nullptr && StxCommand(p, "OFF", kCommandWaitMs); }
bool PanaStxEject(TcDeviceInfo* p) { return p != nullptr && StxCommand(p, "OEJ", kCommandWaitMs); }

bool PanaStxCounterReset(TcDeviceInfo* p) {
  uint32_t state = 0;
  int speed = 0;
  if (!PanaStxQueryOperation(p, &state, &speed)) return false;
  // A state value of 32 or more makes the deck stop before the counter is reset.
  if (state > 31 && !PanaStxStop(p)) return false;
  return StxCommand(p, "CRT", kCommandWaitMs);
}

static bool Shuttle(TcDeviceInfo* p, int speed, bool forward) {
  uint32_t state = 0;
  int s = 0;
  if (!PanaStxQueryOperation(p, &state, &s)) return false;
  if ((state & kVtrCue) && !PanaStxStop(p)) return false;
  // Held to 0..5 so that the speed stays one digit: -2 gives "0" and 9 gives "5".
  const int digit = speed < 0 ? 0 : speed > 5 ? 5 : speed;
  return StxCommand(p, std::string(forward ? "OSF:" : "OSR:") + static_cast<char>('0' + digit), kCommandWaitMs);
}

bool PanaStxShuttleForward(TcDeviceInfo* p, int speed) { return Shuttle(p, speed, true); }
bool PanaStxShuttleReverse(TcDeviceInfo* p, int speed) { return Shuttle(p, speed, false); }

bool PanaStxPlay(TcDeviceInfo* p) {
  uint32_t state = 0;
  int speed = 0;
  if (!PanaStxQueryOperation(p, &state, &speed)) return false;
  // PanaStxPause queries the deck again for itself, so each of these nested calls adds its own
  // wait and exchange.
  if (state == kVtrStill && !PanaStxPause(p)) return false;
  if ((state & kVtrCue) && !PanaStxStop(p)) return false;
  // From a shuttle, play is requested as shuttle forward at speed 3 and "OPL" is not sent.
  if (state & (kVtrShuttleForward | kVtrShuttleReverse)) return PanaStxShuttleForward(p, 3);
  return StxCommand(p, "OPL", kCommandWaitMs);
}

bool PanaStxPause(TcDeviceInfo* p) {
  uint32_t state = 0;
  int speed = 0;
  if (!PanaStxQueryOperation(p, &state, &speed)) return false;
  if (state & kVtrCue) {
    // A cueing deck is stopped and set playing before it gets the pause command; if either step
    // fails, no pause is sent.
    if (!PanaStxStop(p) || !PanaStxPlay(p)) return false;
    return StxCommand(p, "OPA", kCommandWaitMs);
  }
  if (state & (kVtrShuttleForward | kVtrShuttleReverse)) {
    // A shuttle at speed 0 already stands still, so nothing is sent. Any other speed, in either
    // direction, is brought to forward 0.
    if (speed == 0) return true;
    return PanaStxShuttleForward(p, 0);
  }
  return StxCommand(p, "OPA", kCommandWaitMs);
}

bool PanaStxCue(TcDeviceInfo* p, const char* pTime) {
  if (!IsCueText(pTime)) return false;   // not a time code: nothing goes to the deck
  uint32_t state = 0;
  int speed = 0;
  if (!PanaStxQueryOperation(p, &state, &speed)) return false;
  if ((state & (kVtrShuttleForward | kVtrShuttleReverse | kVtrCue)) && !PanaStxStop(p)) return false;
  const bool first = StxCommand(p, "SMF", 0);
  // The gap is kept even when the first message was refused, so the caller's next command is
  // spaced as well.
  TcWaitSinceLastCommand(p, kCommandWaitMs);
  if (!first) return false;
  // The text "01:02:03:04" goes out as "SCS: 1020304" between STX and ETX; the tens of hours are
  // not sent.
  const uint8_t msg[] = {STX, 0x53, 0x43, 0x53, 0x3A, 0x20,
                         static_cast<uint8_t>(pTime[1]), static_cast<uint8_t>(pTime[3]), static_cast<uint8_t>(pTime[4]),
                         static_cast<uint8_t>(pTime[6]), static_cast<uint8_t>(pTime[7]), static_cast<uint8_t>(pTime[9]),
                         static_cast<uint8_t>(pTime[10]), ETX};
  if (PanaStxSend(p, msg, sizeof msg) != kTcOk) return false;
  uint8_t buf[kPanaMaxReply] = {};
  int n = 0;
  return PanaStxReceive(p, buf, &n);
}

bool PanaStxStepFrame(TcDeviceInfo* p, bool reverse) {
  if (p == nullptr || p->commHandle == nullptr) return false;
  char first[kTcTextSize] = "00:00:00:00";
  // Taken before the tape moves, as the reference for noticing the step.
  const bool firstOk = PanaStxReadTimecode(p, first) == kTcOk;
  const bool moved = reverse ? PanaStxShuttleReverse(p, 1) : PanaStxShuttleForward(p, 1);
  const uint32_t t0 = TcTick(p);
  if (!moved) return false;
  for (;;) {
    char now[kTcTextSize] = "00:00:00:00";
    // The first changed time code ends the move. Without a reference the loop only lets the time
    // run out.
    if (firstOk && PanaStxReadTimecode(p, now) == kTcOk && std::strcmp(now, first) != 0) break;
    if (!firstOk) SleepMilliseconds(1);
    // The unsigned difference stays right when the tick wraps. After 150 ms the deck is paused
    // even if no change was seen.
    if (static_cast<uint32_t>(TcTick(p) - t0) >= 150) break;
  }
  return PanaStxPause(p);
}

// ---- ASCII ------------------------------------------------------------------------------------------------

int PanaAsciiOpen(TcDeviceInfo* p) {
  // Noted before the port opens, so the stop command inside PanaAsciiReset keeps its gap from this
  // moment.
  p->lastCommandTick = TcTick(p);
  if (p->lastCommandTick == 0) p->lastCommandTick = 1;
  if (!TcSerialOpen(static_cast<uint16_t>(p->port), p->baudRate, p->parity, p->dataBits, p->stopBits,
                    p->commHandle, false, p->pPortMap))
    return kTcOpenFailed;
  return PanaAsciiReset(p);
}

int PanaAsciiReset(TcDeviceInfo* p) {
  // The result is ignored, so a deck that does not answer neither fails the reset nor the open
  // that ends with it.
  PanaAsciiStop(p);
  TcWaitSinceLastCommand(p, kCommandWaitMs);
  return kTcOk;
}

int PanaAsciiClose(TcDeviceInfo* p) {
  // The deck is stopped while the port is still there; without a port the command just returns
  // false.
  PanaAsciiStop(p);
  TcSerialClose(&p->commHandle);
  return kTcOk;
}

int PanaAsciiReadTimecode(TcDeviceInfo*, char* pText) {
  std::memcpy(pText, "00:00:00:00", kTcTextSize);
  return kTcNoDevice;
}

bool PanaAsciiPlay(TcDeviceInfo* p) { return AsciiCommand(p, "PLAY\r\n", 6); }
bool PanaAsciiStop(TcDeviceInfo* p) { return AsciiCommand(p, "STOP\r\n", 6); }
bool PanaAsciiPause(TcDeviceInfo* p) { return AsciiCommand(p, "PAUS\r\n", 6); }
bool PanaAsciiFastForward(TcDeviceInfo* p) { return AsciiCommand(p, "FFWD\r\n", 6); }
bool PanaAsciiRewind(TcDeviceInfo* p) { return AsciiCommand(p, "REWD\r\n", 6); }
bool PanaAsciiSearchForward(TcDeviceInfo* p) { return AsciiCommand(p, "SRCH\r\n", 6); }
// The count must match the literal: four letters with CR and LF make 6, and a sign makes 7.
bool PanaAsciiSearchReverse(TcDeviceInfo* p) { return AsciiCommand(p, "SRCH-\r\n", 7); }
bool PanaAsciiStep(TcDeviceInfo* p, bool reverse) { return AsciiCommand(p, reverse ? "STEP-\r\n" : "STEP+\r\n", 7); }
bool PanaAsciiZero(TcDeviceInfo* p) { return AsciiCommand(p, "ZERO\r\n", 6); }
