// The subtitle card's driver library: a small C interface that the card's vendor layer provides as a shared
// library, loaded with dlopen from the absolute path the settings name (never by a bare name, so no search
// path decides which code runs). Entry points are looked up by name when they are used; one that is missing
// makes its operation fail or do nothing. All but reload_codi_board take the board number first.
//
//   int PCCODICheck(int board)                      non-zero when the card answers
//   int PCCODIMsg(int board)                        non-zero when reply bytes are pending
//   int ClearPCCODIBuf(int board)                   discards pending reply bytes
//   int ReadStatPCCODI(int board)                   number of reply bytes waiting
//   int ReadMemPCCODI(int board, int n, unsigned char* buf)       copies n reply bytes
//   int WriteMemPCCODI(int board, int n, const unsigned char* p)  bytes written
//   int GetCODIType(int board)                      card model code (type 30)
//   int do_Boot(int board, const char* program, int flags)        1 = booted (type 30)
//   int reload_codi_board(void)                     0 = booted (type 14)
//   int Close(int board)                            releases the board (type 30)
//
// With type 14 the check, message, status and write results are 16-bit values: only their low 16 bits count.
#pragma once

#include <cstdint>
#include <string>

#include "devices/capdev/ICapDevLink.h"

class CCodiDriver {
public:
  CCodiDriver() = default;
  ~CCodiDriver();
  CCodiDriver(const CCodiDriver&) = delete;
  CCodiDriver& operator=(const CCodiDriver&) = delete;

  // Loads the library of an absolute path; FALSE (and Error()) otherwise.
  bool Load(const std::string& strPath);
  // TRUE when nothing was loaded or the release succeeded.
  bool Unload();
  bool IsLoaded() const { return m_pHandle != nullptr; }
  const std::string& Path() const { return m_strPath; }
  const std::string& Error() const { return m_strError; }
  // The folder of the loaded library, where the card programs lie.
  std::string Folder() const;

  // The entry point of that name, or null.
  void* Entry(const char* name) const;

  // Calls of the entry points; missing ones give the value in brackets.
  bool Check(int board, bool bits16) const;                 // [false]
  bool Pending(int board, bool bits16) const;               // [false]
  void ClearBuffer(int board) const;
  unsigned Waiting(int board, bool bits16) const;           // [0]
  int ReadMem(int board, int count, uint8_t* buffer) const; // [0]
  bool WriteMem(int board, const uint8_t* data, int length, bool bits16) const;   // [false]
  bool HasModelEntry() const { return Entry("GetCODIType") != nullptr; }
  int ModelCode(int board) const;                           // [2048]
  bool BootDigital(int board, const std::string& program) const;   // do_Boot == 1 [false]
  bool ReloadBoard() const;                                 // reload_codi_board == 0 [false]
  void CloseBoard(int board) const;

private:
  void* m_pHandle = nullptr;
  std::string m_strPath;
  std::string m_strError;
};

// The block's link for types 14 and 30: writes and reads go to the driver for the board of the block.
class CCodiDriverLink : public ICapDevLink {
public:
  void Attach(const CCodiDriver* pDriver, int nBoard, bool bDigital) {
    m_pDriver = pDriver;
    m_nBoard = nBoard;
    m_bDigital = bDigital;
  }
  void SetBoard(int nBoard) { m_nBoard = nBoard; }
  const CCodiDriver* Driver() const { return m_pDriver; }
  int Board() const { return m_nBoard; }
  bool Digital() const { return m_bDigital; }

  bool Write(const uint8_t* bytes, size_t count) override;
  bool ReadByte(uint8_t& byte, int timeoutMs) override;
  // "ClearPCCODIBuf" when the card has reply bytes pending.
  void Drain() override;

private:
  const CCodiDriver* m_pDriver = nullptr;
  int m_nBoard = 0;
  bool m_bDigital = false;
};
