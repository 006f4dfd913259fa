// A simulated time-code board behind the board library's C interface, built as a shared library that the
// tests load by its path: byte and 32-bit registers, the BCD time word with its drop-frame bit, the
// capability byte, the command handshake (busy bit 2 and response-ready bit 0 of the status register, the
// response byte, the acknowledge write) and queued line-21 caption words. tcboardsim_* set it up and read
// back what the program wrote.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// Keeps one board's state behind a single mutex and lets two sets of C functions work on it: the
// tcboard_* calls made by the program and the tcboardsim_* calls made by the tests. Register reads
// are worked out from that state, while accepted writes and commands go into a text log that the
// tests take and compare. Apart from the log, the program's side changes the state only by writing
// register 0x2F, which starts or acknowledges a command or drops the front caption. Register and
// time calls must pass the address held here, or they return 0 and leave their output and the log
// untouched.
struct Sim {
  std::mutex mutex;
  int driverCheck = 2;
  int driverReady = 1;
  int kind = 4;
  uint32_t address = 0x1000;
  uint32_t word = 0;
  int readFails = 0;
  int releaseResult = 1;
  uint8_t capability = 0x04;
  int stayBusy = 0;
  bool pendingCommand = false;
  std::deque<uint32_t> captions;
  std::string log;
};

// The function-local static gives both sides the same state for as long as the library stays
// loaded, so settings carry over from one test to the next until tcboardsim_reset runs.
Sim& S() {
  static Sim s;
  return s;
}

// The caller must already hold the mutex: it is not recursive, so locking it again here would hang
// or worse. The format must consume exactly two unsigned values, and an entry is cut at 63
// characters.
void Log(const char* fmt, unsigned a, unsigned b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  S().log += buf;
  S().log += ';';
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int tcboard_driver_check(uint8_t* pBuffer) {
  std::lock_guard<std::mutex> l(S().mutex);
  // A buffer that is not null must have room for at least 20 bytes.
  if (pBuffer != nullptr) std::memset(pBuffer, 0, 20);
  return S().driverCheck;
}
__attribute__((visibility("default"))) int tcboard_driver_ready(void) {
  std::lock_guard<std::mutex> l(S().mutex);
  return S().driverReady;
}
__attribute__((visibility("default"))) int tcboard_kind(const uint32_t* pAddress) {
  std::lock_guard<std::mutex> l(S().mutex);
  return *pAddress == S().address ? S().kind : 0;
}
__attribute__((visibility("default"))) int tcboard_read_timecode(uint32_t* pWord, const uint32_t* pAddress) {
  std::lock_guard<std::mutex> l(S().mutex);
  // On failure the caller's word keeps its old value, so only the return value tells whether a
  // time was read.
  if (*pAddress != S().address || S().readFails) return 0;
  *pWord = S().word;
  return 1;
}
__attribute__((visibility("default"))) int tcboard_read_byte(uint8_t* pValue, const uint32_t* pRegister,
                                                             const uint32_t* pAddress) {
  std::lock_guard<std::mutex> l(S().mutex);
  Sim& s = S();
  if (*pAddress != s.address) return 0;
  switch (*pRegister) {
    // Bit 0 is shared by a pending command and a waiting caption. With stayBusy set and one
    // caption queued the register reads 0x05.
    case 0xFE:
      *pValue = static_cast<uint8_t>((s.stayBusy ? 0x04 : 0) | (s.pendingCommand || !s.captions.empty() ? 0x01 : 0));
      break;
    // A pending command hides a waiting caption: the response is 0x01 until the command is
    // acknowledged, and only then 0x1E. The 0x2F write below clears them in the same order.
    case 0x0F: *pValue = s.pendingCommand ? 0x01 : !s.captions.empty() ? 0x1E : 0; break;
    case 0x08: *pValue = s.capability; break;
    default: *pValue = 0; break;
  }
  return 1;
}
// Register 0x50 shows the front caption without removing it, so repeated reads give the same word
// until an acknowledge write drops it.
__attribute__((visibility("default"))) int tcboard_read_dword(uint32_t* pValue, const uint32_t* pRegister,
                                                              const uint32_t* pAddress) {
  std::lock_guard<std::mutex> l(S().mutex);
  Sim& s = S();
  if (*pAddress != s.address) return 0;
  *pValue = (*pRegister == 0x50 && !s.captions.empty()) ? s.captions.front() : 0;
  return 1;
}
__attribute__((visibility("default"))) int tcboard_write_byte(const uint8_t* pValue, const uint32_t* pRegister,
                                                              const uint32_t* pAddress) {
  std::lock_guard<std::mutex> l(S().mutex);
  Sim& s = S();
  if (*pAddress != s.address) return 0;
  // Logged before the write takes effect, so acknowledge writes appear in the log as well.
  Log("B%02X=%02X", *pRegister, *pValue);
  // With one caption queued, writing 02, 00, 00 first marks a command pending, then clears it, and
  // only the third write drops the caption. The pending mark is a flag, not a count, so two
  // commands in a row need just one acknowledgement.
  if (*pRegister == 0x2F) {
    if (*pValue != 0) {
      s.pendingCommand = true;
    } else if (s.pendingCommand) {
      s.pendingCommand = false;
    } else if (!s.captions.empty()) {
      s.captions.pop_front();
    }
  }
  return 1;
}
__attribute__((visibility("default"))) int tcboard_write_dword(const uint32_t* pValue, const uint32_t* pRegister,
                                                               const uint32_t* pAddress) {
  std::lock_guard<std::mutex> l(S().mutex);
  if (*pAddress != S().address) return 0;
  Log("D%02X=%X", *pRegister, *pValue);
  return 1;
}
// Unlike a command written to register 0x2F, this one leaves no response pending and needs no
// acknowledgement.
__attribute__((visibility("default"))) int tcboard_command(const uint8_t* pCommand, const uint8_t* pParameter,
                                                           const uint32_t* pAddress) {
  std::lock_guard<std::mutex> l(S().mutex);
  if (*pAddress != S().address) return 0;
  Log("C%02X=%02X", *pCommand, *pParameter);
  return 1;
}
__attribute__((visibility("default"))) int tcboard_release(const uint32_t* pAddress) {
  std::lock_guard<std::mutex> l(S().mutex);
  // Log passes two values, so the format needs a second conversion. A precision of 0 prints
  // nothing for the value 0, and address 0x1000 gives just "R1000;".
  Log("R%X%.0u", *pAddress, 0u);
  return S().releaseResult;
}

// ---- The tests' side ----------------------------------------------------------------------------------
__attribute__((visibility("default"))) void tcboardsim_reset(void) {
  // These values repeat the member initialisers of Sim, and the two must be kept equal or the
  // first test would start from a different board than the later ones.
  std::lock_guard<std::mutex> l(S().mutex);
  Sim& s = S();
  s.driverCheck = 2;
  s.driverReady = 1;
  s.kind = 4;
  s.address = 0x1000;
  s.word = 0;
  s.readFails = 0;
  s.releaseResult = 1;
  s.capability = 0x04;
  s.stayBusy = 0;
  s.pendingCommand = false;
  s.captions.clear();
  s.log.clear();
}
// Names: "driver_check", "driver_ready", "kind", "address", "word", "read_fails", "release", "capability",
// "busy".
__attribute__((visibility("default"))) void tcboardsim_set(const char* name, uint32_t value) {
  std::lock_guard<std::mutex> l(S().mutex);
  Sim& s = S();
  // An unknown name changes nothing and reports nothing, so a misspelt name in a test shows up
  // only as a setting without effect.
  const std::string n = name;
  if (n == "driver_check") s.driverCheck = static_cast<int>(value);
  else if (n == "driver_ready") s.driverReady = static_cast<int>(value);
  else if (n == "kind") s.kind = static_cast<int>(value);
  else if (n == "address") s.address = value;
  else if (n == "word") s.word = value;
  else if (n == "read_fails") s.readFails = static_cast<int>(value);
  else if (n == "release") s.releaseResult = static_cast<int>(value);
  else if (n == "capability") s.capability = static_cast<uint8_t>(value);
  else if (n == "busy") s.stayBusy = static_cast<int>(value);
}
__attribute__((visibility("default"))) void tcboardsim_push_caption(uint32_t word) {
  std::lock_guard<std::mutex> l(S().mutex);
  S().captions.push_back(word);
}
// The writes so far ("B2F=02;D20=80;C03=00;..."), cleared by the call.
__attribute__((visibility("default"))) int tcboardsim_take_log(char* pBuffer, int nSize) {
  std::lock_guard<std::mutex> l(S().mutex);
  // The log is cleared whatever the buffer's size. The text is cut to nSize - 1 characters plus
  // the terminator, and the returned full length is the only sign of a cut.
  const std::string log = S().log;
  S().log.clear();
  std::snprintf(pBuffer, static_cast<size_t>(nSize), "%s", log.c_str());
  return static_cast<int>(log.size());
}
}
