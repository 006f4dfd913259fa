// A simulated type 31 keyer library (text commands over an RS-232 port), built as a shared library the keyer
// tests load by its path. Every call is recorded ("open(port);", "close;", the command texts with "\r"
// shown as "|"); the reply to "KEY:ENABLE ?" and a failing command prefix are set up with mcp601sim_*.
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Sim {
  std::mutex mutex;
  std::string log;
  std::string keyReply = "KEY:ENABLE ON";
  std::string failing;
  int openResult = 1;
};

Sim& S() {
  static Sim s;
  return s;
}

}  // namespace

#define SIM_API extern "C" __attribute__((visibility("default")))

SIM_API int Open_RS232_Port(int port) {
  std::lock_guard<std::mutex> l(S().mutex);
  S().log += "open(" + std::to_string(port) + ");";
  return S().openResult;
}
SIM_API int Close_RS232_Port() {
  std::lock_guard<std::mutex> l(S().mutex);
  S().log += "close;";
  return 1;
}
SIM_API int Send_RS232_Command(const char* text, int length, char* reply, int replySize) {
  std::lock_guard<std::mutex> l(S().mutex);
  std::string t(text, static_cast<size_t>(length));
  std::string shown = t;
  for (char& c : shown)
    if (c == '\r') c = '|';
  S().log += shown + ";";
  if (t.rfind("KEY:ENABLE ?", 0) == 0 && replySize > 0)
    std::strncpy(reply, S().keyReply.c_str(), static_cast<size_t>(replySize - 1));
  return !S().failing.empty() && t.rfind(S().failing, 0) == 0 ? 0 : 1;
}

SIM_API void mcp601sim_reset(int openResult, const char* keyReply, const char* failing) {
  std::lock_guard<std::mutex> l(S().mutex);
  S().log.clear();
  S().openResult = openResult;
  S().keyReply = keyReply;
  S().failing = failing;
}
SIM_API int mcp601sim_log(char* buffer, int size) {
  std::lock_guard<std::mutex> l(S().mutex);
  const std::string& t = S().log;
  if (buffer != nullptr && size > 0) std::memcpy(buffer, t.data(), t.size() < size_t(size) ? t.size() : size_t(size));
  return static_cast<int>(t.size());
}
