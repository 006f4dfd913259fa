// Time-code reader and deck library: free functions over a caller-owned TcDeviceInfo for sixteen device
// types: the PC system timer, the time-code boards (through a board library loaded by path), serial
// time-code readers, and serial decks speaking Sony 9-pin, Panasonic STX/ETX or Panasonic ASCII. No global
// state; each type is one row of a table of seven operations.
//
// Conventions: the record comes first. Front-end entry points and transport commands return true for
// success; the table operations return a TcStatus, which the front ends keep in the record's status.
// Every tick is the record's clock (the monotonic clock when none is given), as a 32-bit millisecond count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CComPortMap;
class CSerialPort;
class IClock;
struct TcBoardApi;

enum TimecodeDeviceType : uint16_t {
  kTcSystemTimer = 0,
  kTcAecLtcIor = 1,
  kTcAecLtcMmr = 2,
  kTcAecLtcRdr = 3,
  kTcAecVitcRdr = 4,
  kTcAecVltcRdr = 5,
  kTcAecExternalBox = 6,
  kTcUltechInsertaCap = 7,
  kTcBcdTc100 = 8,
  kTcSonyBvu800 = 9,
  kTcUltechDisplayaCap = 10,
  kTcPanasonicAg5710 = 11,
  kTcAecPciUsb = 12,
  kTcVideoPlayback = 13,
  kTcPanasonicAjD650 = 14,
  kTcPanasonicAg2580 = 15,
};
inline constexpr int kTcDeviceCount = 16;

enum TcStatus : uint16_t {
  kTcOk = 0,
  kTcBadType = 1,
  kTcNoRecord = 2,
  kTcOpenFailed = 3,
  kTcNotOpen = 4,
  kTcNoOperation = 5,
  kTcDriverCheck = 6,
  kTcDriverNotReady = 7,
  kTcNoDevice = 8,      // no board, no port, a write that failed, or a family that cannot read
  kTcNoReply = 9,       // no reply, or a short or rejected one
  kTcBadValue = 10,     // the reply holds a time code value out of range
  kTcCloseFailed = 11,
};

// The deck's transport state (bits) as the Panasonic query reports it and the deck front end remembers it.
enum VtrTransportState : uint32_t {
  kVtrUnknown = 0,
  kVtrStop = 1,
  kVtrPlay = 2,
  kVtrStill = 4,
  kVtrRewind = 8,
  kVtrFastForward = 16,
  kVtrShuttleReverse = 32,
  kVtrShuttleForward = 64,
  kVtrCue = 128,
};

inline constexpr uint32_t kTcStateOpen = 0x01;
inline constexpr uint32_t kTcStateVitc = 0x02;
inline constexpr uint32_t kTcOpt30Fps = 0x10;
inline constexpr uint32_t kTcOpt25Fps = 0x20;
inline constexpr uint32_t kTcOpt24Fps = 0x40;
inline constexpr int kTcTextSize = 12;   // "HH:MM:SS:FF" and its terminating zero
inline constexpr int kTcCaptureMax = 256;

struct TcDeviceInfo {
  uint16_t type = 0;
  uint8_t addressKind = 0;   // 0 none, 1 COM port, 2 board I/O address, 3 board memory address, 4 PCI or USB board
  uint32_t port = 0;
  uint32_t baudRate = 0;
  uint8_t parity = 0;        // 0 none, 1 odd, 2 even
  uint8_t dataBits = 0;
  uint8_t stopBits = 0;      // 1 one, anything else two
  // The open port: owned, or borrowed from another open record (the port closes with its last user).
  std::shared_ptr<CSerialPort> commHandle;
  uint8_t framesPerSecond = 30;
  uint32_t options = 0;      // bits 0-2 the reader's mode selector; 0x10/0x20/0x40 the 30/25/24 fps family
  uint32_t state = 0;        // bit 0 open, bit 1 read VITC (BCD reader)
  uint16_t status = 0;
  uint32_t tickBase = 0;
  uint32_t byteDelayMs = 0;
  uint32_t timeSenseData = 0;
  uint32_t lastCommandTick = 0;
  uint32_t commandDelayMs = 0;
  uint32_t msPerFrame = 0;
  uint32_t bellQuery = 0;
  uint16_t currentMode = 1;
  uint16_t configuredMode = 1;
  uint8_t captureBytes[kTcCaptureMax] = {};
  uint16_t captureCount = 0;
  // Services, not persisted: "COM n" to device nodes (null: /dev/ttyS(n-1)), the clock (null: monotonic),
  // the loaded board library (null: no board library, the boards' driver check fails).
  const CComPortMap* pPortMap = nullptr;
  const IClock* pClock = nullptr;
  const TcBoardApi* pBoard = nullptr;
};

// ---- Front end --------------------------------------------------------------------------------------------
int TcGetDeviceCount();
// Long and short names; null above 15.
const char* TcGetDeviceName(unsigned type);
const char* TcGetDeviceShortName(unsigned type);
bool TcGetDeviceInfo(unsigned type, TcDeviceInfo* pOut);
bool TcNeedsSerialPort(unsigned type);
bool TcCheckInfo(TcDeviceInfo* p);
bool TcOpen(TcDeviceInfo* p);
bool TcReadTimecode(TcDeviceInfo* p, char* pText);
bool TcProbe(TcDeviceInfo* p);
bool TcClose(TcDeviceInfo* p);
bool TcIsOpen(const TcDeviceInfo* p);

// The record as stored in the settings: "%d,%04X,%X,%d,%d,%d,%d,%lu" of addressKind, port, baudRate, parity,
// dataBits, stopBits, framesPerSecond, options. Parsing takes the fields only when all eight are there and
// each fits its field (a malformed text leaves the record as it was) and returns whether it did.
std::string TcFormatRecordText(const TcDeviceInfo& d, bool bBaudFourDigits = false);
bool TcParseRecordText(const std::string& text, TcDeviceInfo* p);

// ---- Serial transport ---------------------------------------------------------------------------------------
// Opens "COM n" (through the map) at the given settings: raw, parity checked, XON/XOFF on output only when
// asked; both queues purged. FALSE (and a null handle) when the port cannot be opened or configured.
bool TcSerialOpen(uint16_t port, uint32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits,
                  std::shared_ptr<CSerialPort>& handle, bool bXonXoff, const CComPortMap* pMap);
// Up to n bytes within the time-outs (100 ms between bytes, 100 ms per byte plus 500 ms in all).
int TcSerialRead(const std::shared_ptr<CSerialPort>& h, uint8_t* p, int n);
bool TcSerialWrite(const std::shared_ptr<CSerialPort>& h, const uint8_t* p, int n);
void TcSerialPurgeInput(const std::shared_ptr<CSerialPort>& h);
// Waits until what was written has gone out.
void TcSerialFlush(const std::shared_ptr<CSerialPort>& h);
// Lets go of the record's hold on the port.
void TcSerialClose(std::shared_ptr<CSerialPort>* pHandle);
int TcOpenSerialDevice(TcDeviceInfo* p);
int TcCloseSerialDevice(TcDeviceInfo* p);
// The record's 32-bit millisecond tick.
uint32_t TcTick(const TcDeviceInfo* p);
// Sleeps until ms have passed since lastCommandTick (none when there was no command, or the tick wrapped).
void TcWaitSinceLastCommand(TcDeviceInfo* p, uint32_t ms);

// ---- Sony 9-pin (types 6, 9) ----------------------------------------------------------------------------
inline constexpr int kSonyMaxReply = 18;
bool Sony9PinSend(TcDeviceInfo* p, const uint8_t* bytes, int count);
// Reads one reply; *pLength gets its expected length, *pGot (when given) the bytes that came.
bool Sony9PinReceive(TcDeviceInfo* p, uint8_t* buf, int* pLength, int* pGot = nullptr);
bool Sony9PinTransact(TcDeviceInfo* p, uint8_t* buf, int* pLength, int attempts, int* pGot = nullptr);
// Whether a reply of got bytes is whole, no NAK and its checksum right; *pExpected its expected length.
bool Sony9PinJudgeReply(const uint8_t* buf, int got, int* pExpected);
// The time reply: status 0 with the text (and the frames byte), 9 or 10.
int Sony9PinParseTimeReply(const uint8_t* buf, int got, int expected, char* pText, uint8_t* pFramesByte);
uint8_t Sony9PinShuttleSpeedByte(int index);
bool Sony9PinStop(TcDeviceInfo* p);
bool Sony9PinPlay(TcDeviceInfo* p);
bool Sony9PinEject(TcDeviceInfo* p);
bool Sony9PinFastForward(TcDeviceInfo* p);
bool Sony9PinRewind(TcDeviceInfo* p);
bool Sony9PinShuttleForward(TcDeviceInfo* p, int speedIndex);
bool Sony9PinShuttleReverse(TcDeviceInfo* p, int speedIndex);
bool Sony9PinStill(TcDeviceInfo* p);
bool Sony9PinCue(TcDeviceInfo* p, const char* pTime);
bool Sony9PinLocalDisable(TcDeviceInfo* p);
void Sony9PinSenseTimerMode(TcDeviceInfo* p);
bool Sony9PinStepFrame(TcDeviceInfo* p, bool reverse);
int Sony9PinOpen(TcDeviceInfo* p);
int Sony9PinReset(TcDeviceInfo* p);
int Sony9PinReadTimecode(TcDeviceInfo* p, char* pText);

// ---- Panasonic STX/ETX (types 11, 14) --------------------------------------------------------------------
inline constexpr int kPanaMaxReply = 20;
int PanaStxSend(TcDeviceInfo* p, const uint8_t* bytes, int count);
bool PanaStxReceive(TcDeviceInfo* p, uint8_t* buf, int* pLength);
// Whether a reply of n kept bytes that ended as it should (complete) is good.
bool PanaStxJudgeReply(const uint8_t* buf, int n, bool complete);
// The "QCD" reply: status 0 with the text, 9 or 10.
int PanaStxParseTimeReply(const uint8_t* buf, int n, char* pText);
// The "QOP" reply: the state and the speed (0 but for the shuttles).
void PanaStxParseOperation(const uint8_t* buf, int n, uint32_t* pState, int* pSpeed);
int PanaStxReadTimecode(TcDeviceInfo* p, char* pText);
bool PanaStxQueryOperation(TcDeviceInfo* p, uint32_t* pState, int* pSpeed);
bool PanaStxStop(TcDeviceInfo* p);
bool PanaStxRewind(TcDeviceInfo* p);
bool PanaStxFastForward(TcDeviceInfo* p);
bool PanaStxEject(TcDeviceInfo* p);
bool PanaStxPlay(TcDeviceInfo* p);
bool PanaStxPause(TcDeviceInfo* p);
bool PanaStxCounterReset(TcDeviceInfo* p);
bool PanaStxShuttleForward(TcDeviceInfo* p, int speed);
bool PanaStxShuttleReverse(TcDeviceInfo* p, int speed);
bool PanaStxCue(TcDeviceInfo* p, const char* pTime);
bool PanaStxStepFrame(TcDeviceInfo* p, bool reverse);

// ---- Panasonic ASCII (type 15) -----------------------------------------------------------------------------
int PanaAsciiOpen(TcDeviceInfo* p);
int PanaAsciiClose(TcDeviceInfo* p);
int PanaAsciiReset(TcDeviceInfo* p);
int PanaAsciiReadTimecode(TcDeviceInfo* p, char* pText);
bool PanaAsciiPlay(TcDeviceInfo* p);
bool PanaAsciiStop(TcDeviceInfo* p);
bool PanaAsciiPause(TcDeviceInfo* p);
bool PanaAsciiFastForward(TcDeviceInfo* p);
bool PanaAsciiRewind(TcDeviceInfo* p);
bool PanaAsciiSearchForward(TcDeviceInfo* p);
bool PanaAsciiSearchReverse(TcDeviceInfo* p);
bool PanaAsciiStep(TcDeviceInfo* p, bool reverse);
bool PanaAsciiZero(TcDeviceInfo* p);

// ---- Readers: PC system timer (0, 13), Ultech (7, 10), BCD TC-100 (8) -----------------------------------
int SysTimerStart(TcDeviceInfo* p);
int SysTimerRestart(TcDeviceInfo* p);
int SysTimerRead(TcDeviceInfo* p, char* pText);
// The elapsed milliseconds as a time code in currentMode (hours not wrapped).
void SysTimerFormat(const TcDeviceInfo* p, uint32_t ms, char* pText);
// Drop-frame labels of a frame count.
void DropFrameSplit(uint32_t count, unsigned* pH, unsigned* pM, unsigned* pS, unsigned* pF);
int UltechOpen(TcDeviceInfo* p);
int UltechReadTimecode(TcDeviceInfo* p, char* pText);
int UltechProbe(TcDeviceInfo* p);
// Four reply bytes: status 0 with the text, or 10.
int UltechParseReply(const uint8_t* reply, char* pText);
int BcdReadTimecode(TcDeviceInfo* p, char* pText);
int BcdProbe(TcDeviceInfo* p);
// Feeds one reply byte; TRUE once 11 characters are kept (then the text is "HH:MM:SS:FF" when it checks).
bool BcdKeepByte(uint8_t b, char* pKept, int* pCount);
int BcdCheckText(const char* pKept);

// ---- Time-code boards (1-5, 12) --------------------------------------------------------------------------
int AecOpen(TcDeviceInfo* p);
int AecClose(TcDeviceInfo* p);
int AecProbe(TcDeviceInfo* p);
int AecReadTimecode(TcDeviceInfo* p, char* pText);
bool AecBoardCommand(TcDeviceInfo* p, uint8_t command);
