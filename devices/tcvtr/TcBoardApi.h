// The time-code board library: a small C interface of named functions that a board's driver package
// provides as a shared library. The program loads it with dlopen from an absolute path in the settings
// ("TimecodeReader" "BoardLibrary"), never by bare name. Every argument is passed by pointer; the board
// address is a 32-bit value. Results are non-zero for success unless stated.
//
//   tcboard_driver_check (buffer of at least 20 bytes)       2 when the driver is installed
//   tcboard_driver_ready ()                                    non-zero when the driver is ready
//   tcboard_kind (address)                                     0 no board; 3 or more: register interface
//   tcboard_read_timecode (word out, address)                  BCD word: hours 24-29, minutes 16-22,
//                                                              seconds 8-14, frames 0-5, drop frame bit 6
//   tcboard_read_byte (value out, register, address)
//   tcboard_read_dword (value out, register, address)
//   tcboard_write_byte (value, register, address)
//   tcboard_write_dword (value, register, address)
//   tcboard_command (command, parameter, address)             command of the older boards
//   tcboard_release (address)
#pragma once

#include <cstdint>
#include <string>

extern "C" {
typedef int (*TcBoardDriverCheckFn)(uint8_t* pBuffer);
typedef int (*TcBoardDriverReadyFn)(void);
typedef int (*TcBoardKindFn)(const uint32_t* pAddress);
typedef int (*TcBoardReadTimecodeFn)(uint32_t* pWord, const uint32_t* pAddress);
typedef int (*TcBoardReadByteFn)(uint8_t* pValue, const uint32_t* pRegister, const uint32_t* pAddress);
typedef int (*TcBoardReadDwordFn)(uint32_t* pValue, const uint32_t* pRegister, const uint32_t* pAddress);
typedef int (*TcBoardWriteByteFn)(const uint8_t* pValue, const uint32_t* pRegister, const uint32_t* pAddress);
typedef int (*TcBoardWriteDwordFn)(const uint32_t* pValue, const uint32_t* pRegister, const uint32_t* pAddress);
typedef int (*TcBoardCommandFn)(const uint8_t* pCommand, const uint8_t* pParameter, const uint32_t* pAddress);
typedef int (*TcBoardReleaseFn)(const uint32_t* pAddress);
}

struct TcBoardApi {
  TcBoardDriverCheckFn DriverCheck = nullptr;
  TcBoardDriverReadyFn DriverReady = nullptr;
  TcBoardKindFn Kind = nullptr;
  TcBoardReadTimecodeFn ReadTimecode = nullptr;
  TcBoardReadByteFn ReadByte = nullptr;
  TcBoardReadDwordFn ReadDword = nullptr;
  TcBoardWriteByteFn WriteByte = nullptr;
  TcBoardWriteDwordFn WriteDword = nullptr;
  TcBoardCommandFn Command = nullptr;
  TcBoardReleaseFn Release = nullptr;
};

// The board registers the library's callers use.
inline constexpr uint32_t kAecRegCapability = 0x08;
inline constexpr uint32_t kAecRegCommand = 0x2F;
inline constexpr uint32_t kAecRegResponse = 0x0F;
inline constexpr uint32_t kAecRegCaptionWord = 0x50;
inline constexpr uint32_t kAecRegStatus = 0xFE;
inline constexpr uint8_t kAecStatusReady = 0x01;
inline constexpr uint8_t kAecStatusBusy = 0x04;
inline constexpr uint8_t kAecResponseCaption = 0x1E;

// A loaded board library. Load refuses a path that is not absolute; every function must resolve.
class CTcBoardLibrary {
public:
  static constexpr const char* kSettingName = "BoardLibrary";
  CTcBoardLibrary() = default;
  ~CTcBoardLibrary();
  CTcBoardLibrary(const CTcBoardLibrary&) = delete;
  CTcBoardLibrary& operator=(const CTcBoardLibrary&) = delete;

  bool Load(const std::string& strPath);
  void Unload();
  bool IsLoaded() const { return m_pHandle != nullptr; }
  const TcBoardApi* Api() const { return m_pHandle != nullptr ? &m_api : nullptr; }
  const std::string& Path() const { return m_strPath; }
  // Why the last Load failed.
  const std::string& LastError() const { return m_strError; }

private:
  void* m_pHandle = nullptr;
  TcBoardApi m_api;
  std::string m_strPath;
  std::string m_strError;
};
