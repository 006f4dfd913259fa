// Loading the time-code board library by its absolute path.
#include <dlfcn.h>

#include <type_traits>

#include "devices/tcvtr/TcBoardApi.h"

// Binds a shared library's entry points into one function table. Load drops what was loaded
// before, opens the library and resolves each name into a local table, which becomes the object's
// own only when no name is missing. Unload closes the handle and empties the table with it, since
// its pointers lead into the closed library.
CTcBoardLibrary::~CTcBoardLibrary() { Unload(); }

bool CTcBoardLibrary::Load(const std::string& strPath) {
  Unload();
  m_strError.clear();
  if (strPath.empty() || strPath[0] != '/') {
    m_strError = "the board library path is not absolute";
    return false;
  }
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
  void* h = ::dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* e = ::dlerror();
    m_strError = e != nullptr ? e : "the board library cannot be loaded";
    return false;
  }
  TcBoardApi api;
  bool ok = true;
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
    if (fn == nullptr) {
      ok = false;
      // The lookups go on after a miss, but the message keeps the first missing name.
      if (m_strError.empty()) m_strError = std::string("the board library has no ") + name;
    }
  };
  get(api.DriverCheck, "tcboard_driver_check");
  get(api.DriverReady, "tcboard_driver_ready");
  get(api.Kind, "tcboard_kind");
  get(api.ReadTimecode, "tcboard_read_timecode");
  get(api.ReadByte, "tcboard_read_byte");
  get(api.ReadDword, "tcboard_read_dword");
  get(api.WriteByte, "tcboard_write_byte");
  get(api.WriteDword, "tcboard_write_dword");
  get(api.Command, "tcboard_command");
  get(api.Release, "tcboard_release");
  if (!ok) {
    ::dlclose(h);
    return false;
  }
  m_pHandle = h;
  m_api = api;
  m_strPath = strPath;
  return true;
}

void CTcBoardLibrary::Unload() {
  if (m_pHandle != nullptr) ::dlclose(m_pHandle);
  m_pHandle = nullptr;
  m_api = TcBoardApi{};
  m_strPath.clear();
}
