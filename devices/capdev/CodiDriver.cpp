// Loading the subtitle card's driver library by its absolute path, and the block link over it.
#include "devices/capdev/CodiDriver.h"

#include <dlfcn.h>

#include "platform/Clock.h"

namespace {

using BoardFn = int (*)(int);
using ReadFn = int (*)(int, int, unsigned char*);
using WriteFn = int (*)(int, int, const unsigned char*);
using BootFn = int (*)(int, const char*, int);
using ReloadFn = int (*)();

// Where only the low half of a result counts, stray upper bits must go before any test: 0x00010000
// is 0 with bits16 set and non-zero without it.
int Low16(int v, bool bits16) { return bits16 ? (v & 0xFFFF) : v; }

}  // namespace

CCodiDriver::~CCodiDriver() { Unload(); }

bool CCodiDriver::Load(const std::string& strPath) {
  // One library is held at a time, and the old one goes before the new path is even checked, so a
  // failed load leaves nothing loaded.
  Unload();
  m_strError.clear();
  if (strPath.empty() || strPath[0] != '/') {
    m_strError = "the card library path is not absolute";
    return false;
  }
  // RTLD_NOW makes unresolved functions fail here instead of at a first call in mid-operation.
  // RTLD_LOCAL keeps general names such as "Close" from serving libraries loaded later.
  void* h = ::dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    // dlerror clears its message when read, so one call is kept in e; a second would return null.
    const char* e = ::dlerror();
    m_strError = e != nullptr ? e : "the card library cannot be loaded";
    return false;
  }
  m_pHandle = h;
  m_strPath = strPath;
  return true;
}

bool CCodiDriver::Unload() {
  if (m_pHandle == nullptr) return true;
  const bool ok = ::dlclose(m_pHandle) == 0;
  // The handle is dropped even when dlclose fails, so the destructor cannot close it a second
  // time.
  m_pHandle = nullptr;
  m_strPath.clear();
  return ok;
}

std::string CCodiDriver::Folder() const {
  // "/opt/card/lib.so" gives "/opt/card"; a library directly under the root, or none loaded, gives
  // an empty string.
  const size_t slash = m_strPath.rfind('/');
  return slash == std::string::npos ? std::string() : m_strPath.substr(0, slash);
}

void* CCodiDriver::Entry(const char* name) const {
  if (m_pHandle == nullptr) return nullptr;
  // Looked up anew on each call, so no function pointer kept here can outlive the library after
  // Unload.
  return ::dlsym(m_pHandle, name);
}

bool CCodiDriver::Check(int board, bool bits16) const {
  auto fn = reinterpret_cast<BoardFn>(Entry("PCCODICheck"));
  return fn != nullptr && Low16(fn(board), bits16) != 0;
}

bool CCodiDriver::Pending(int board, bool bits16) const {
  auto fn = reinterpret_cast<BoardFn>(Entry("PCCODIMsg"));
  return fn != nullptr && Low16(fn(board), bits16) != 0;
}

void CCodiDriver::ClearBuffer(int board) const {
  if (auto fn = reinterpret_cast<BoardFn>(Entry("ClearPCCODIBuf"))) fn(board);
}

unsigned CCodiDriver::Waiting(int board, bool bits16) const {
  auto fn = reinterpret_cast<BoardFn>(Entry("ReadStatPCCODI"));
  if (fn == nullptr) return 0;
  const int v = fn(board);
  // The 16-bit count is unsigned, so 0xFFFF is 65535; a negative full-width result counts as
  // nothing waiting.
  if (bits16) return static_cast<unsigned>(v & 0xFFFF);
  return v > 0 ? static_cast<unsigned>(v) : 0;
}

int CCodiDriver::ReadMem(int board, int count, uint8_t* buffer) const {
  auto fn = reinterpret_cast<ReadFn>(Entry("ReadMemPCCODI"));
  return fn != nullptr ? fn(board, count, buffer) : 0;
}

bool CCodiDriver::WriteMem(int board, const uint8_t* data, int length, bool bits16) const {
  auto fn = reinterpret_cast<WriteFn>(Entry("WriteMemPCCODI"));
  if (fn == nullptr) return false;
  const int n = fn(board, length, data);
  // A short write is a failure. With bits16 both sides are cut to 16 bits, so 4464 is the full
  // count for 70000 bytes.
  return bits16 ? (n & 0xFFFF) == (length & 0xFFFF) : n == length;
}

int CCodiDriver::ModelCode(int board) const {
  auto fn = reinterpret_cast<BoardFn>(Entry("GetCODIType"));
  // The fallback looks like a real code; HasModelEntry tells a missing entry point from a card's
  // answer.
  return fn != nullptr ? fn(board) : 2048;
}

bool CCodiDriver::BootDigital(int board, const std::string& program) const {
  auto fn = reinterpret_cast<BootFn>(Entry("do_Boot"));
  return fn != nullptr && fn(board, program.c_str(), 0) == 1;
}

bool CCodiDriver::ReloadBoard() const {
  auto fn = reinterpret_cast<ReloadFn>(Entry("reload_codi_board"));
  return fn != nullptr && fn() == 0;
}

void CCodiDriver::CloseBoard(int board) const {
  if (auto fn = reinterpret_cast<BoardFn>(Entry("Close"))) fn(board);
}

// ---- The block link over the driver ------------------------------------------------------------------------

bool CCodiDriverLink::Write(const uint8_t* bytes, size_t count) {
  if (m_pDriver == nullptr || !m_pDriver->IsLoaded()) return false;
  if (count == 0) return true;
  // The driver takes the length as an int; a larger count would not survive the cast below.
  if (count > 0x7FFFFFFF) return false;
  return m_pDriver->WriteMem(m_nBoard, bytes, static_cast<int>(count), !m_bDigital);
}

bool CCodiDriverLink::ReadByte(uint8_t& byte, int timeoutMs) {
  if (m_pDriver == nullptr || !m_pDriver->IsLoaded()) return false;
  // A negative time-out counts as 0. The card is polled before the deadline is tested, so even 0
  // takes a byte that is already waiting.
  const uint64_t deadline = MonotonicMilliseconds() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (m_pDriver->Waiting(m_nBoard, !m_bDigital) > 0) {
      // The driver copies the byte asked for; its result carries nothing the reader relies on.
      uint8_t b = 0;
      m_pDriver->ReadMem(m_nBoard, 1, &b);
      byte = b;
      return true;
    }
    if (MonotonicMilliseconds() >= deadline) return false;
    SleepMilliseconds(1);
  }
}

void CCodiDriverLink::Drain() {
  if (m_pDriver == nullptr || !m_pDriver->IsLoaded()) return;
  if (m_pDriver->Pending(m_nBoard, !m_bDigital)) m_pDriver->ClearBuffer(m_nBoard);
}
