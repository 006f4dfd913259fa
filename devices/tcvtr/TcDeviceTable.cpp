// The device types: their default records and names, the table of operations per type, the front-end
// entry points and the stored form of a record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/tcvtr/TimecodeDeviceLib.h"

namespace {

// Drives many device types through one record and one set of entry points. The record's type
// indexes two parallel tables: one supplies default settings and names, the other the family
// functions that do the work. TcOpen must succeed before TcReadTimecode, while TcProbe opens and
// closes the record itself when needed. The entry points share the record's state and status, and
// check the type before they index a table. The settings can also be written as a line of eight
// comma-separated numbers and read back.
struct TcTypeRow {
  const char* pszName;
  const char* pszShort;
  // In the table below, 1 goes with the rows that have serial settings and 0 with the rows that
  // have no port.
  uint8_t addressKind;
  uint32_t port;
  uint32_t baud;
  uint8_t parity, dataBits, stopBits;
  uint32_t options;
};

// The row position is the type number, so the order must match kHandlers and the type constants; a
// row inserted in the middle would shift the types after it.
const TcTypeRow kTypes[kTcDeviceCount] = {
    {"PC System Timer", "PC System Timer", 0, 0, 0, 0, 0, 0, 9},
    {"AEC LTC/IOR", "AEC LTC/IOR", 2, 0x2A0, 0, 0, 0, 0, 0},
    {"AEC LTC/MMR", "AEC LTC/MMR", 3, 0xCC00, 0, 0, 0, 0, 0},
    {"AEC LTC/RDR RG1", "AEC LTC/RDR RG1", 3, 0xCC00, 0, 0, 0, 0, 0},
    {"AEC VITC/RDR RG1", "AEC VITC/RDR RG1", 3, 0xCC00, 0, 0, 0, 0, 0},
    {"AEC VLTC/RDR RGx", "AEC VLTC/RDR RGx", 3, 0xCC00, 0, 0, 0, 0, 0},
    {"AEC External Box", "AEC Ext. Box", 1, 3, 38400, 1, 8, 1, 0},
    {"Ultech InsertaCap", "InsertaCap", 1, 3, 9600, 0, 8, 1, 9},
    {"BCD TC-100", "BCD TC-100", 1, 3, 9600, 0, 8, 1, 9},
    {"Sony BVU-800", "BVU-800", 1, 3, 38400, 1, 8, 1, 9},
    {"Ultech DisplayaCap", "DisplayaCap", 1, 3, 9600, 0, 8, 1, 9},
    {"Panasonic AG-5710", "AG-5710", 1, 3, 9600, 1, 7, 1, 9},
    {"AEC PCI-TC or USB-TC", "AEC PCI or USB", 4, 0x1000, 0, 0, 0, 0, 0},
    {"Video Playback", "Video Playback", 0, 0, 0, 0, 0, 0, 9},
    {"Panasonic AJ-D650/AJ-D230H", "AJ-D650", 1, 3, 9600, 0, 8, 1, 9},
    {"Panasonic AG-2580", "AG-2580", 1, 3, 9600, 0, 8, 1, 9},
};

using TcOp = int (*)(TcDeviceInfo*);
using TcReadOp = int (*)(TcDeviceInfo*, char*);

// The seven operations of a family: open, close, reset, probe, two that do nothing, read.
struct TcHandlerRow {
  TcOp open, close, reset, probe, nop4, nop5;
  TcReadOp read;
};

int Nop(TcDeviceInfo*) { return kTcOk; }
// A probe is a plain time-code read whose text is thrown away; only the status counts.
int SonyProbe(TcDeviceInfo* p) {
  char t[kTcTextSize] = {};
  return Sony9PinReadTimecode(p, t);
}
int PanaStxProbe(TcDeviceInfo* p) {
  char t[kTcTextSize] = {};
  return PanaStxReadTimecode(p, t);
}
// PanaAsciiReadTimecode returns kTcNoDevice whatever the deck does, so this probe ends with that
// status too.
int PanaAsciiProbe(TcDeviceInfo* p) {
  char t[kTcTextSize] = {};
  return PanaAsciiReadTimecode(p, t);
}

// Opening the timer only notes the current tick, so a reset is the same step and a close has
// nothing to release.
constexpr TcHandlerRow kTimer = {SysTimerStart, Nop, SysTimerRestart, Nop, Nop, Nop, SysTimerRead};
constexpr TcHandlerRow kBoard = {AecOpen, AecClose, Nop, AecProbe, Nop, Nop, AecReadTimecode};
constexpr TcHandlerRow kSony = {Sony9PinOpen, TcCloseSerialDevice, Sony9PinReset, SonyProbe, Nop, Nop,
                                Sony9PinReadTimecode};
constexpr TcHandlerRow kUltech = {UltechOpen, TcCloseSerialDevice, Nop, UltechProbe, Nop, Nop, UltechReadTimecode};
constexpr TcHandlerRow kBcd = {TcOpenSerialDevice, TcCloseSerialDevice, Nop, BcdProbe, Nop, Nop, BcdReadTimecode};
constexpr TcHandlerRow kPanaStx = {TcOpenSerialDevice, TcCloseSerialDevice, Nop, PanaStxProbe, Nop, Nop,
                                   PanaStxReadTimecode};
constexpr TcHandlerRow kPanaAscii = {PanaAsciiOpen, PanaAsciiClose, PanaAsciiReset, PanaAsciiProbe, Nop, Nop,
                                     PanaAsciiReadTimecode};

// Indexed by type like kTypes: entry 8, for example, is kBcd and belongs to the "BCD TC-100" row.
const TcHandlerRow* const kHandlers[kTcDeviceCount] = {
    &kTimer, &kBoard, &kBoard, &kBoard, &kBoard, &kBoard, &kSony, &kUltech,
    &kBcd, &kSony, &kUltech, &kPanaStx, &kBoard, &kTimer, &kPanaStx, &kPanaAscii,
};

}  // namespace

int TcGetDeviceCount() { return kTcDeviceCount; }

const char* TcGetDeviceName(unsigned type) { return type < kTcDeviceCount ? kTypes[type].pszName : nullptr; }
const char* TcGetDeviceShortName(unsigned type) { return type < kTcDeviceCount ? kTypes[type].pszShort : nullptr; }

// For a type out of range only the status changes. Otherwise the whole record is rebuilt from the
// table, which also drops its port handle without running the family's close, so an open device
// should be closed first.
bool TcGetDeviceInfo(unsigned type, TcDeviceInfo* pOut) {
  if (pOut == nullptr) return false;
  if (type >= kTcDeviceCount) {
    pOut->status = kTcBadType;
    return false;
  }
  const TcTypeRow& r = kTypes[type];
  // The services stay with the record.
  const CComPortMap* map = pOut->pPortMap;
  const IClock* clock = pOut->pClock;
  const TcBoardApi* board = pOut->pBoard;
  *pOut = TcDeviceInfo{};
  pOut->pPortMap = map;
  pOut->pClock = clock;
  pOut->pBoard = board;
  pOut->type = static_cast<uint16_t>(type);
  pOut->addressKind = r.addressKind;
  pOut->port = r.port;
  pOut->baudRate = r.baud;
  pOut->parity = r.parity;
  pOut->dataBits = r.dataBits;
  pOut->stopBits = r.stopBits;
  pOut->options = r.options;
  pOut->framesPerSecond = 30;
  // SysTimerFormat labels mode 1 as drop-frame; TcReadTimecode copies the configured mode over the
  // current one at each read.
  pOut->currentMode = 1;
  pOut->configuredMode = 1;
  pOut->status = kTcOk;
  return true;
}

// The range is not checked: a number past the table gives true.
bool TcNeedsSerialPort(unsigned type) {
  return !(type <= 5 || type == kTcAecPciUsb || type == kTcVideoPlayback);
}

// Each call overwrites the status, so an earlier error must be read before the next entry point
// runs.
bool TcCheckInfo(TcDeviceInfo* p) {
  if (p == nullptr) return false;
  p->status = p->type >= kTcDeviceCount ? kTcBadType : kTcOk;
  return p->type < kTcDeviceCount;
}

bool TcIsOpen(const TcDeviceInfo* p) { return p != nullptr && (p->state & kTcStateOpen) != 0; }

bool TcOpen(TcDeviceInfo* p) {
  if (!TcCheckInfo(p)) return false;
  const TcHandlerRow* row = kHandlers[p->type];
  const int status = row->open != nullptr ? row->open(p) : kTcNoOperation;
  p->status = static_cast<uint16_t>(status);
  // Zero means that no command was sent yet, so the first command after an open does not wait.
  // This comes after the family's open and also clears a tick set there.
  p->lastCommandTick = 0;
  p->state = status == kTcOk ? kTcStateOpen : 0;
  // A parsed record may hold zero here, which would divide by zero on the next line. With 30
  // frames the result is 1000 / 30 = 33 ms.
  if (p->framesPerSecond == 0) p->framesPerSecond = 30;
  p->msPerFrame = 1000u / p->framesPerSecond;
  return status == kTcOk;
}

bool TcReadTimecode(TcDeviceInfo* p, char* pText) {
  // The copy includes the closing zero, so the caller has a valid text even when the read fails
  // before any family is reached.
  if (pText != nullptr) std::memcpy(pText, "00:00:00:00", kTcTextSize);
  if (p != nullptr) {
    p->currentMode = p->configuredMode;
    p->captureCount = 0;
    // Only the open bit survives; other state bits are cleared before the family's read.
    p->state &= kTcStateOpen;
  }
  if (!TcCheckInfo(p)) return false;
  if (!(p->state & kTcStateOpen)) {
    p->status = kTcNotOpen;
    return false;
  }
  // The families write through the pointer without a check, so a caller that wants only the status
  // gets this buffer instead of null.
  char scratch[kTcTextSize] = "00:00:00:00";
  const TcHandlerRow* row = kHandlers[p->type];
  const int status = row->read != nullptr ? row->read(p, pText != nullptr ? pText : scratch) : kTcNoOperation;
  p->status = static_cast<uint16_t>(status);
  return status == kTcOk;
}

bool TcProbe(TcDeviceInfo* p) {
  if (!TcCheckInfo(p)) return false;
  bool opened = false;
  if (!(p->state & kTcStateOpen)) {
    if (!TcOpen(p)) return false;
    // Remembered so that a device the caller had already opened stays open after the probe.
    opened = true;
  }
  const TcHandlerRow* row = kHandlers[p->type];
  const int status = row->probe != nullptr ? row->probe(p) : kTcNoOperation;
  if (opened) TcClose(p);
  // Stored after TcClose, which writes its own status and would hide the result of the probe.
  p->status = static_cast<uint16_t>(status);
  return status == kTcOk;
}

bool TcClose(TcDeviceInfo* p) {
  if (!TcCheckInfo(p)) return false;
  // Closing a record that is not open reports kTcNotOpen and returns false, yet the state and the
  // handle are still cleared below.
  int status = kTcNotOpen;
  if (p->state & kTcStateOpen) {
    const TcHandlerRow* row = kHandlers[p->type];
    status = row->close != nullptr ? row->close(p) : kTcNoOperation;
  }
  p->status = static_cast<uint16_t>(status);
  p->state = 0;
  // Whatever the family did, the record holds no port after a close.
  p->commHandle.reset();
  return status == kTcOk;
}

// Port and baud rate are hexadecimal, the rest decimal. The BCD TC-100 defaults with four baud
// digits give "1,0003,2580,0,8,1,30,9", where 2580 is 9600. TcParseRecordText reads both forms,
// since leading zeros do not matter to it.
std::string TcFormatRecordText(const TcDeviceInfo& d, bool bBaudFourDigits) {
  char buf[128];
  std::snprintf(buf, sizeof buf, bBaudFourDigits ? "%d,%04X,%04X,%d,%d,%d,%d,%lu" : "%d,%04X,%X,%d,%d,%d,%d,%lu",
                d.addressKind, static_cast<unsigned>(d.port), static_cast<unsigned>(d.baudRate), d.parity,
                d.dataBits, d.stopBits, d.framesPerSecond, static_cast<unsigned long>(d.options));
  return buf;
}

namespace {

// One number of the record text: decimal or hexadecimal digits up to the next comma (or the end for the
// last field); a sign only for decimal fields. FALSE for an empty, malformed or too large number.
bool ReadField(const char*& s, bool hex, bool last, uint64_t max, uint64_t& out) {
  while (*s == ' ' || *s == '\t') ++s;
  const char* start = s;
  uint64_t v = 0;
  int digits = 0;
  while (*s != 0 && *s != ',') {
    const char c = *s;
    // A blank ends the digits, and then only a comma or the end may follow, so "12 34" is refused.
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
    else return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    // Checked after each digit, so the value is at most 32 bits wide before the next
    // multiplication and cannot overflow 64 bits. With a limit of 255, "256" fails at its third
    // digit.
    if (v > max) return false;
    ++digits;
    ++s;
  }
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
  if (digits == 0 || s == start) return false;
  if (last) {
    if (*s != 0) return false;
  } else {
    if (*s != ',') return false;
    // Steps over the comma so that the next call starts at its own field.
    ++s;
  }
  out = v;
  return true;
}

}  // namespace

bool TcParseRecordText(const std::string& text, TcDeviceInfo* p) {
  if (p == nullptr || text.size() > 200) return false;
  const char* s = text.c_str();
  // All eight numbers are read before the record is touched, so a bad text leaves it as it was.
  uint64_t f[8];
  const bool hex[8] = {false, true, true, false, false, false, false, false};
  // The limits match the width of each target field, so the casts below lose nothing; the first is
  // the highest address kind in kTypes.
  const uint64_t max[8] = {4, 0xFFFFFFFFu, 0xFFFFFFFFu, 255, 255, 255, 255, 0xFFFFFFFFu};
  for (int i = 0; i < 8; ++i)
    if (!ReadField(s, hex[i], i == 7, max[i], f[i])) return false;
  p->addressKind = static_cast<uint8_t>(f[0]);
  p->port = static_cast<uint32_t>(f[1]);
  p->baudRate = static_cast<uint32_t>(f[2]);
  p->parity = static_cast<uint8_t>(f[3]);
  p->dataBits = static_cast<uint8_t>(f[4]);
  p->stopBits = static_cast<uint8_t>(f[5]);
  p->framesPerSecond = static_cast<uint8_t>(f[6]);
  p->options = static_cast<uint32_t>(f[7]);
  return true;
}
