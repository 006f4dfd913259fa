// The video keyer: its two libraries, the keyer operations, frame estimates and settings.
#include "devices/CMagniCoder.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/CSettingsStore.h"

namespace {

using Fn0 = int (*)();
using Fn1 = int (*)(int);
using Fn2 = int (*)(int, int);
using Fn3 = int (*)(int, int, int);
using Fn4 = int (*)(int, int, int, int);
using Fn6 = int (*)(int, int, int, int, int, int);
using OpenFn = int (*)(int);
using CloseFn = int (*)();
using SendFn = int (*)(const char*, int, char*, int);

void* OpenLibrary(const std::string& path) {
  // Only an absolute path is loaded: a bare name would let the search path choose the code.
  if (path.empty() || path[0] != '/') return nullptr;
  // RTLD_NOW makes a library with unresolved symbols fail here instead of at a later call;
  // RTLD_LOCAL keeps its symbols from other libraries.
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Builds the export name for an ordinal: 28 gives "MagniOrd28".
std::string OrdName(int n) { return "MagniOrd" + std::to_string(n); }

// Lo and Hi bound a component's range to 0 to 255: with a tolerance of 20, 10 gives 0 to 30 and
// 250 gives 230 to 255.
int Lo(int c, int t) { return std::max(c - t, 0); }
int Hi(int c, int t) { return std::min(c + t, 255); }

}  // namespace

CMagniCoder::CMagniCoder() = default;

CMagniCoder::~CMagniCoder() { Close(); }

// Function pointers are looked up again for each call and not stored, so none is left dangling
// after the unload.
void CMagniCoder::Unload() {
  if (m_pLibrary != nullptr) ::dlclose(m_pLibrary);
  m_pLibrary = nullptr;
}

// Each keyer operation starts here. It resets m_Error, so the code describes the latest operation,
// and refuses with 9401 while the keyer is closed. *pSkip is set when output is turned off; the
// commands then report success without reaching the library.
bool CMagniCoder::Begin(bool* pSkip) {
  m_Error = 0;
  *pSkip = false;
  if (!m_IsOpen) {
    m_Error = 9401;
    return false;
  }
  *pSkip = m_NoOutput;
  return true;
}

bool CMagniCoder::Ord(int n) const { return OrdValue(n) != 0; }

// A missing library or export yields 0, the same as a function that returned 0; Ord therefore
// treats both as failure.
int CMagniCoder::OrdValue(int n) const {
  auto fn = reinterpret_cast<Fn0>(m_pLibrary != nullptr ? ::dlsym(m_pLibrary, OrdName(n).c_str()) : nullptr);
  return fn != nullptr ? fn() : 0;
}

bool CMagniCoder::Ord1(int n, int a) const {
  auto fn = reinterpret_cast<Fn1>(m_pLibrary != nullptr ? ::dlsym(m_pLibrary, OrdName(n).c_str()) : nullptr);
  return fn != nullptr && fn(a) != 0;
}

bool CMagniCoder::Command(const std::string& text) {
  auto fn = reinterpret_cast<SendFn>(m_pLibrary != nullptr ? ::dlsym(m_pLibrary, "Send_RS232_Command") : nullptr);
  // Cleared before the lookup so that a failed command can't leave an older reply for IsKeyEnabled
  // to read.
  std::memset(m_Reply, 0, sizeof m_Reply);
  if (fn == nullptr) return false;
  const bool ok = fn(text.c_str(), static_cast<int>(text.size()), m_Reply, static_cast<int>(sizeof m_Reply)) != 0;
  // The library gets the full buffer size and might fill it, so the last byte is forced to a
  // terminator.
  m_Reply[sizeof m_Reply - 1] = '\0';
  return ok;
}

// ---- Open, initialise, close -------------------------------------------------------------------------------

int CMagniCoder::Open(bool bPremier) {
  OpenKeyer(bPremier);
  return m_Error;
}

bool CMagniCoder::OpenKeyer(bool bRs232) {
  m_Error = 0;
  // An open keyer stays as it is, even if bRs232 asks for the other library; switching needs a
  // Close first.
  if (m_IsOpen) return true;
  m_UseRs232 = bRs232;
  m_strOpenFailure.clear();
  const std::string& path = bRs232 ? m_strMcp601Library : m_strMagniLibrary;
  const std::string setting = std::string("setting \"") + (bRs232 ? "Mcp601Library" : "MagniLibrary") +
                              "\" of section \"" + kSection + "\"";
  m_pLibrary = OpenLibrary(path);
  if (m_pLibrary == nullptr) {
    // The three causes are told apart because dlopen ran only for an absolute path; dlerror has
    // something to say in that case alone.
    if (path.empty())
      m_strOpenFailure = "The keyer's library is named by the " + setting + ", which is not set.";
    else if (path[0] != '/')
      m_strOpenFailure = "The " + setting + " must give the library's absolute path, not \"" + path + "\".";
    else {
      const char* why = ::dlerror();
      m_strOpenFailure = "The keyer's library " + path + " (" + setting + ") could not be loaded" +
                         (why != nullptr ? std::string(": ") + why : std::string(".")) ;
    }
  }
  bool opened = false;
  if (m_pLibrary != nullptr) {
    if (bRs232) {
      auto fn = reinterpret_cast<OpenFn>(::dlsym(m_pLibrary, "Open_RS232_Port"));
      // The serial library must return exactly 1, while the other one opens on a nonzero result.
      opened = fn != nullptr && fn(Port) == 1;
    } else {
      opened = Ord1(3, Port);
    }
  }
  if (opened) {
    // Must be set before Initialize, whose operations all pass through Begin and would stop with
    // 9401.
    m_IsOpen = true;
    if (!Initialize()) Close();
  } else {
    Unload();
  }
  if (!m_IsOpen) {
    m_Error = 9400;
    // Both ways of failing after the load have unloaded the library by now, so this text covers a
    // refused port and a failed initialisation. A load failure already has its own text. Code 9400
    // also replaces whatever Initialize or Close left in m_Error.
    if (m_strOpenFailure.empty() && m_pLibrary == nullptr)
      m_strOpenFailure = "The keyer's library " + path + " (" + setting + ") did not open the keyer.";
  }
  return m_IsOpen;
}

bool CMagniCoder::Initialize() {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  bool ok;
  if (m_UseRs232) {
    // The chain stops at the first step that fails, and 9402 below replaces that step's own code.
    ok = CutModeVideo() && SetMixLevel(255) && Freeze(false) && EnableKey() && SetWindow(0, 0, 640, 480) &&
         SetKeyMode(0) && SetKeyWidthWide() && SetKeyEdgeHard();
  } else {
    if (Ord(60)) Ord(59);
    // The export is optional: without it key is 0 and the call of ordinal 28 is left out. A result
    // of 0xFFFF or below 1 leaves it out too.
    auto ext = reinterpret_cast<Fn0>(::dlsym(m_pLibrary, "Read_Ext_Key"));
    const int key = ext != nullptr ? ext() : 0;
    if (key != 0xFFFF && key > 0) {
      auto fn = reinterpret_cast<Fn2>(::dlsym(m_pLibrary, OrdName(28).c_str()));
      if (fn != nullptr) fn(0, 0);
    }
    // Unlike the serial branch, this starts at mix level 0 and has no width step, which
    // SetKeyWidthWide would skip here anyway.
    ok = CutModeVideo() && SetMixLevel(0) && Freeze(false) && EnableKey() && SetWindow(0, 0, 640, 480) &&
         SetKeyMode(0) && SetKeyEdgeHard();
  }
  m_Error = ok ? 0 : 9402;
  return ok;
}

int CMagniCoder::Close() {
  m_Error = 0;
  if (!m_IsOpen) return 0;
  // Has to run while m_IsOpen is true and the library is loaded. If it fails, closing continues
  // and its code 9408 is what Close returns.
  CutModeVideo();
  if (m_UseRs232) {
    // The port is closed through the library's own export, so this must come before Unload.
    if (auto fn = reinterpret_cast<CloseFn>(::dlsym(m_pLibrary, "Close_RS232_Port"))) fn();
  } else {
    Ord(4);
  }
  Unload();
  m_IsOpen = false;
  return m_Error;
}

// ---- Operations ----------------------------------------------------------------------------------------------

bool CMagniCoder::SetWindow(int left, int top, int right, int bottom) {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  bool ok;
  if (m_UseRs232) {
    char buf[96];
    // Serial commands are plain text ended by a carriage return.
    std::snprintf(buf, sizeof buf, "POSITION:COMIN %d,%d,%d,%d\r", left, top, right, bottom);
    ok = Command(buf);
  } else {
    // m_pLibrary needs no null check after Begin: m_IsOpen is set only with a loaded library, and
    // Close clears both.
    auto fn = reinterpret_cast<Fn4>(::dlsym(m_pLibrary, OrdName(13).c_str()));
    ok = fn != nullptr && fn(left, top, right, bottom) != 0;
  }
  if (!ok) {
    m_Error = 9403;
    return false;
  }
  // Stored after the keyer accepted it, so a refused window leaves the previous one in m_Window.
  m_Window = {left, top, right, bottom};
  return true;
}

bool CMagniCoder::IsKeyEnabled() {
  bool skip = false;
  // False can mean closed, output turned off, a failed query or a disabled key; m_Error is nonzero
  // for the first and third.
  if (!Begin(&skip) || skip) return false;
  if (m_UseRs232) {
    if (!Command("KEY:ENABLE ?\r")) {
      m_Error = 9405;
      return false;
    }
    std::string reply(m_Reply);
    // Upper-cased so that a reply of "on" or "On" is found as well.
    for (char& c : reply) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return reply.find("ON") != std::string::npos;
  }
  return OrdValue(18) == 1;
}

bool CMagniCoder::EnableKey() {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  const bool ok = m_UseRs232 ? Command("KEY:ENABLE ON\r") : Ord(16);
  if (!ok) m_Error = 9404;
  return ok;
}

bool CMagniCoder::SendRange(int ordinal, const std::array<int16_t, 3>& c) {
  // c holds the components as read by 23, 22 and 24; the range goes out as 22, 23, 24.
  const int t = Threshold;
  auto fn = reinterpret_cast<Fn6>(::dlsym(m_pLibrary, OrdName(ordinal).c_str()));
  // Example with Threshold 20 and c = {100, 10, 250}: the call gets 0, 30, then 80, 120, then 230,
  // 255. Index 1 goes first because the array is filled in the order 23, 22, 24.
  return fn != nullptr && fn(Lo(c[1], t), Hi(c[1], t), Lo(c[0], t), Hi(c[0], t), Lo(c[2], t), Hi(c[2], t)) != 0;
}

bool CMagniCoder::Sample(int ordinal, int x, int y, int sampleMode, bool keep) {
  // Set in advance so that each early return below reports 9404; it is cleared once the range has
  // been accepted.
  m_Error = 9404;
  auto sample = reinterpret_cast<Fn3>(::dlsym(m_pLibrary, OrdName(21).c_str()));
  if (sample == nullptr) return false;
  // Must precede the reads of 23, 22 and 24, which fetch the components of this sample. Mode 1 is
  // passed as 0, other modes as 1.
  sample(x, y, sampleMode != 1 ? 1 : 0);
  std::array<int16_t, 3> c{};
  const int order[3] = {23, 22, 24};
  for (int i = 0; i < 3; ++i) {
    const int v = OrdValue(order[i]) & 0xFFFF;
    // The mask turns a result of -1 into 0xFFFF, which is taken as a failed read.
    if (v == 0xFFFF) return false;
    c[i] = static_cast<int16_t>(v);
  }
  // Kept before the range is sent, so the components are remembered even if the keyer refuses the
  // range.
  if (keep) m_KeyComponents = c;
  if (!SendRange(ordinal, c)) return false;
  m_Error = 0;
  return true;
}

bool CMagniCoder::SetKeyCenter(int x, int y, int sampleMode, KeyerColour colour) {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  if (m_UseRs232) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "KEY:STD_CENTER %d,%d,%d\r", colour.R, colour.G, colour.B);
    if (!Command(buf)) m_Error = 9404;
    return m_Error == 0;
  }
  // The library samples the picture at x, y and ignores colour, whereas the serial command above
  // sends colour and ignores the position. The components are kept because SetThreshold sends them
  // again.
  return Sample(25, x, y, sampleMode, true);
}

bool CMagniCoder::SetTransparentKeyCenter(int x, int y, int sampleMode, KeyerColour colour) {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  if (m_UseRs232) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "KEY:TRN_CENTER %d,%d,%d\r", colour.R, colour.G, colour.B);
    if (!Command(buf)) m_Error = 9404;
    return m_Error == 0;
  }
  // Not kept: SetThreshold resends through ordinal 25, the standard key, and must go on using that
  // key's components.
  return Sample(26, x, y, sampleMode, false);
}

bool CMagniCoder::SetThreshold(int value) {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  // Stored before the key is queried, so with the key off the value still applies to the next
  // sampled centre.
  Threshold = value;
  // IsKeyEnabled resets m_Error, so the result here is true for a key that is off and false when
  // the query failed.
  if (!IsKeyEnabled()) return m_Error == 0;
  bool ok;
  if (m_UseRs232) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "KEY:STD_RANGE %d\r", value);
    ok = Command(buf);
  } else {
    // The range is rebuilt from the last standard centre with the new tolerance, without sampling
    // the picture again.
    ok = SendRange(25, m_KeyComponents);
  }
  if (!ok) m_Error = 9404;
  return ok;
}

bool CMagniCoder::Freeze(bool bOn) {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  const bool ok = m_UseRs232 ? Command(bOn ? "FREEZE:ON\r" : "FREEZE:OFF\r") : Ord(bOn ? 5 : 6);
  if (!ok) m_Error = 9405;
  return ok;
}

bool CMagniCoder::CutModeMix() {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  const bool ok = m_UseRs232 ? Command("CUT:MODE MIX\r") : Ord(8);
  if (!ok) m_Error = 9407;
  return ok;
}

bool CMagniCoder::CutModeVideo() {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  const bool ok = m_UseRs232 ? Command("CUT:MODE VIDEO\r") : Ord(9);
  if (!ok) m_Error = 9408;
  return ok;
}

bool CMagniCoder::SetKeyMode(int mode) {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  // Serially, mode 2 is transparent and other values mean standard; the library gets the number
  // unchanged.
  const bool ok = m_UseRs232 ? Command(mode == 2 ? "KEY:MODE TRANSPARENT\r" : "KEY:MODE STANDARD\r") : Ord1(20, mode);
  if (!ok) m_Error = 9404;
  return ok;
}

bool CMagniCoder::SetKeyWidthWide() {
  bool skip = false;
  if (!Begin(&skip)) return false;
  // Exists for the serial keyer alone; with the other library it reports success and sends
  // nothing.
  if (skip || !m_UseRs232) return true;
  const bool ok = Command("KEY:WIDTH WIDE\r");
  if (!ok) m_Error = 9404;
  return ok;
}

bool CMagniCoder::SetKeyEdgeHard() {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  const bool ok = m_UseRs232 ? Command("KEY:EDGE HARD\r") : Ord1(19, 0);
  if (!ok) m_Error = 9404;
  return ok;
}

bool CMagniCoder::SetMixLevel(int level) {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  bool ok;
  if (m_UseRs232) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "MIXLEVEL:%d\r", level);
    ok = Command(buf);
  } else {
    ok = Ord1(12, level);
  }
  if (!ok) m_Error = 9406;
  return ok;
}

bool CMagniCoder::FadeToMix() {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  // With the library, ordinal 14 must accept its value 4 before ordinal 10 is called; a failure of
  // either gives 9409. The serial form puts both parts into one command.
  const bool ok = m_UseRs232 ? Command("FADE::4 ;: FADE:MODE MIX\r") : (Ord1(14, 4) && Ord(10));
  if (!ok) m_Error = 9409;
  return ok;
}

bool CMagniCoder::FadeToVideo() {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  const bool ok = m_UseRs232 ? Command("FADE::4 ;: FADE:MODE VIDEO\r") : (Ord1(14, 4) && Ord(11));
  if (!ok) m_Error = 9410;
  return ok;
}

bool CMagniCoder::Transition(unsigned flags) {
  bool skip = false;
  if (!Begin(&skip)) return false;
  if (skip) return true;
  // The first matching bit decides, so 0x44 cuts to video and does not fade. Flags without one of
  // these bits succeed with nothing sent.
  if (flags & 0x04) return CutModeVideo();
  if (flags & 0x20) return CutModeMix();
  if (flags & 0x40) return FadeToMix();
  if (flags & 0x80) return FadeToVideo();
  return true;
}

int CMagniCoder::GetCommandFrames(int mode) const { return mode == 8 || mode == 9 ? FadeFrames[4] : 1; }

// Differs from GetCommandFrames in mode 7, which counts as a fade here but as a single frame
// there.
int CMagniCoder::GetCardFrames(int mode) const { return mode >= 7 && mode <= 9 ? FadeFrames[4] : 1; }

// ---- Settings ------------------------------------------------------------------------------------------------

void CMagniCoder::LoadSettings(const CSettingsStore& st) {
  auto get = [&](const char* name, int& v) { st.GetInt(kSection, name, v); };
  get("Port", Port);
  get("DevType", DevType);
  get("SizeType", SizeType);
  get("Threshold", Threshold);
  get("LeftOfs", LeftOfs);
  get("TopOfs", TopOfs);
  get("RightOfs", RightOfs);
  get("BottomOfs", BottomOfs);
  // The current size is the starting value for the two reads, and the result is limited before
  // use: 900 by 300 becomes 800 by 400. The rectangle then starts at 0, 0 again.
  int width = m_ImageRect[2] - m_ImageRect[0], height = m_ImageRect[3] - m_ImageRect[1];
  get("Width", width);
  get("Height", height);
  width = std::clamp(width, 500, 800);
  height = std::clamp(height, 400, 600);
  m_ImageRect = {0, 0, width, height};
  // Setting names count from 1 and the array from 0, so FadeFrames[4], which the frame estimates
  // use, is "FadeFrames5".
  for (int i = 0; i < 7; ++i) get(("FadeFrames" + std::to_string(i + 1)).c_str(), FadeFrames[i]);
  // The two paths are used when OpenKeyer runs; a keyer that is already open keeps its loaded
  // library.
  st.GetString(kSection, "MagniLibrary", m_strMagniLibrary);
  st.GetString(kSection, "Mcp601Library", m_strMcp601Library);
}

void CMagniCoder::SaveSettings(CSettingsStore& st) const {
  auto set = [&](const char* name, int v) { st.SetInt(kSection, name, v); };
  set("Port", Port);
  set("DevType", DevType);
  set("SizeType", SizeType);
  set("Threshold", Threshold);
  set("LeftOfs", LeftOfs);
  set("TopOfs", TopOfs);
  set("RightOfs", RightOfs);
  set("BottomOfs", BottomOfs);
  set("Width", m_ImageRect[2] - m_ImageRect[0]);
  set("Height", m_ImageRect[3] - m_ImageRect[1]);
  // Names must match those in LoadSettings, including the shift by one.
  for (int i = 0; i < 7; ++i) set(("FadeFrames" + std::to_string(i + 1)).c_str(), FadeFrames[i]);
  st.SetString(kSection, "MagniLibrary", m_strMagniLibrary);
  st.SetString(kSection, "Mcp601Library", m_strMcp601Library);
}
