// A simulated subtitle card behind the card driver's C interface, built as a shared library that the tests
// load by its path. It records every call ("Name(args);" in order, writes with their lengths), answers the
// board check and boot as set up, and plays a card: "*" after a command block ending in "\SA\\", the font
// list after "\SF\\", a width after "\SS\\". codisim_* set it up and read back what the program did.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

struct Sim {
  std::mutex mutex;
  int check = 1;          // PCCODICheck result
  int checkAfterBoot = 1; // PCCODICheck result once booted
  int booted = 0;
  int reloadResult = 0;
  int bootResult = 1;
  int model = 2048;
  int width = 10;
  std::string fonts;      // font list reply
  std::deque<uint8_t> replies;
  std::string written;    // every byte written
  std::string log;
};

Sim& S() {
  static Sim s;
  return s;
}

void Log(const std::string& s) { S().log += s + ";"; }

void React(Sim& s) {
  const std::string& w = s.written;
  auto endsWith = [&](const char* t) {
    const size_t n = std::strlen(t);
    return w.size() >= n && w.compare(w.size() - n, n, t) == 0;
  };
  auto reply = [&](const std::string& text) { s.replies.insert(s.replies.end(), text.begin(), text.end()); };
  if (endsWith(R"(\SA\\)")) reply("*\r\n");
  if (endsWith(R"(\SF\\)")) reply(s.fonts);
  if (endsWith(R"(\SS\\)")) reply(R"(*\SS\1\65\)" + std::to_string(s.width + 1) + "\\\\\r\n");
}

}  // namespace

#define SIM_API extern "C" __attribute__((visibility("default")))

SIM_API int PCCODICheck(int board) {
  std::lock_guard<std::mutex> l(S().mutex);
  Log("PCCODICheck(" + std::to_string(board) + ")");
  return S().booted ? S().checkAfterBoot : S().check;
}
SIM_API int PCCODIMsg(int board) {
  std::lock_guard<std::mutex> l(S().mutex);
  return S().replies.empty() ? 0 : 1;
}
SIM_API int ClearPCCODIBuf(int board) {
  std::lock_guard<std::mutex> l(S().mutex);
  Log("ClearPCCODIBuf(" + std::to_string(board) + ")");
  S().replies.clear();
  return 1;
}
SIM_API int ReadStatPCCODI(int board) {
  std::lock_guard<std::mutex> l(S().mutex);
  return static_cast<int>(S().replies.size());
}
SIM_API int ReadMemPCCODI(int board, int count, unsigned char* buffer) {
  std::lock_guard<std::mutex> l(S().mutex);
  int n = 0;
  for (; n < count && !S().replies.empty(); ++n) {
    buffer[n] = S().replies.front();
    S().replies.pop_front();
  }
  return n;
}
SIM_API int WriteMemPCCODI(int board, int length, const unsigned char* data) {
  std::lock_guard<std::mutex> l(S().mutex);
  Log("WriteMemPCCODI(" + std::to_string(board) + "," + std::to_string(length) + ")");
  S().written.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  React(S());
  return length;
}
SIM_API int GetCODIType(int board) {
  std::lock_guard<std::mutex> l(S().mutex);
  Log("GetCODIType(" + std::to_string(board) + ")");
  return S().model;
}
SIM_API int do_Boot(int board, const char* program, int flags) {
  std::lock_guard<std::mutex> l(S().mutex);
  Log("do_Boot(" + std::to_string(board) + "," + program + "," + std::to_string(flags) + ")");
  if (S().bootResult == 1) S().booted = 1;
  return S().bootResult;
}
SIM_API int reload_codi_board(void) {
  std::lock_guard<std::mutex> l(S().mutex);
  Log("reload_codi_board()");
  if (S().reloadResult == 0) S().booted = 1;
  return S().reloadResult;
}
SIM_API int Close(int board) {
  std::lock_guard<std::mutex> l(S().mutex);
  Log("Close(" + std::to_string(board) + ")");
  return 1;
}

// ---- Set-up and read-back for the tests -------------------------------------------------------------------

SIM_API void codisim_reset(int check, int checkAfterBoot, int reloadResult, int bootResult, int model) {
  std::lock_guard<std::mutex> l(S().mutex);
  Sim& s = S();
  s.check = check;
  s.checkAfterBoot = checkAfterBoot;
  s.booted = 0;
  s.reloadResult = reloadResult;
  s.bootResult = bootResult;
  s.model = model;
  s.width = 10;
  s.fonts.clear();
  s.replies.clear();
  s.written.clear();
  s.log.clear();
}
SIM_API void codisim_set_fonts(const char* text) {
  std::lock_guard<std::mutex> l(S().mutex);
  S().fonts = text;
}
SIM_API void codisim_set_width(int width) {
  std::lock_guard<std::mutex> l(S().mutex);
  S().width = width;
}
// Copies the text (log 0, written bytes 1) into buffer; returns its full length.
SIM_API int codisim_get(int which, char* buffer, int size) {
  std::lock_guard<std::mutex> l(S().mutex);
  const std::string& t = which == 0 ? S().log : S().written;
  if (buffer != nullptr && size > 0) {
    const size_t n = t.size() < static_cast<size_t>(size) ? t.size() : static_cast<size_t>(size);
    std::memcpy(buffer, t.data(), n);
  }
  return static_cast<int>(t.size());
}
