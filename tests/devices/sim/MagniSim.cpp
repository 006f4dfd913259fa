// A simulated type 18 keyer library behind its numbered C functions, built as a shared library the keyer
// tests load by its path. Every call is recorded as "<n>(args);"; the sampled components, the key state and
// one failing function are set up with magnisim_*.
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Sim {
  std::mutex mutex;
  std::string log;
  int c22 = 0, c23 = 0, c24 = 0;
  int keyState = 1;
  int failing = 0;   // the number of a function that fails, 0 none
  int extKey = 0;
};

Sim& S() {
  static Sim s;
  return s;
}

int Call(int n, const std::string& args) {
  std::lock_guard<std::mutex> l(S().mutex);
  S().log += std::to_string(n) + "(" + args + ");";
  return S().failing == n ? 0 : 1;
}

std::string Join(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}

}  // namespace

#define SIM_API extern "C" __attribute__((visibility("default")))
#define ORD0(n) SIM_API int MagniOrd##n() { return Call(n, ""); }
#define ORD1(n) SIM_API int MagniOrd##n(int a) { return Call(n, Join({a})); }

ORD1(3)
ORD0(4)
ORD0(5)
ORD0(6)
ORD0(8)
ORD0(9)
ORD0(10)
ORD0(11)
ORD1(12)
ORD1(14)
ORD0(16)
ORD1(19)
ORD1(20)
ORD0(59)
ORD0(60)
SIM_API int MagniOrd13(int l, int t, int r, int b) { return Call(13, Join({l, t, r, b})); }
SIM_API int MagniOrd18() {
  Call(18, "");
  return S().keyState;
}
SIM_API int MagniOrd21(int x, int y, int f) { return Call(21, Join({x, y, f})); }
SIM_API int MagniOrd22() {
  Call(22, "");
  return S().c22;
}
SIM_API int MagniOrd23() {
  Call(23, "");
  return S().c23;
}
SIM_API int MagniOrd24() {
  Call(24, "");
  return S().c24;
}
SIM_API int MagniOrd25(int a, int b, int c, int d, int e, int f) { return Call(25, Join({a, b, c, d, e, f})); }
SIM_API int MagniOrd26(int a, int b, int c, int d, int e, int f) { return Call(26, Join({a, b, c, d, e, f})); }
SIM_API int MagniOrd28(int a, int b) { return Call(28, Join({a, b})); }
SIM_API int Read_Ext_Key() {
  Call(0, "Read_Ext_Key");
  return S().extKey;
}

SIM_API void magnisim_reset(int c22, int c23, int c24, int keyState, int failing) {
  std::lock_guard<std::mutex> l(S().mutex);
  Sim& s = S();
  s.log.clear();
  s.c22 = c22;
  s.c23 = c23;
  s.c24 = c24;
  s.keyState = keyState;
  s.failing = failing;
}
SIM_API int magnisim_log(char* buffer, int size) {
  std::lock_guard<std::mutex> l(S().mutex);
  const std::string& t = S().log;
  if (buffer != nullptr && size > 0) std::memcpy(buffer, t.data(), t.size() < size_t(size) ? t.size() : size_t(size));
  return static_cast<int>(t.size());
}
