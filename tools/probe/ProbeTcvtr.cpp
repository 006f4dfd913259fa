// quillo-probe tcread TYPE TARGET: one time-code read from a reader on a tty path.
// quillo-probe deck TYPE TARGET COMMAND [TIME]: one transport command to a deck on a tty path.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/tcvtr/TimecodeDeviceLib.h"
#include "platform/CSerialPort.h"
#include "tools/probe/Probe.h"

namespace {

// Opens a time-code device or deck on the given target, runs one operation on it and closes it
// again. OpenOn fills the device record from the type number and maps the record's port to the
// target, and both commands go through it first. The record keeps a pointer to the caller's port
// map, so the map must stay alive as long as the device is in use.
bool OpenOn(const ProbeArgs& args, CComPortMap& map, TcDeviceInfo& d) {
  const int type = std::atoi(args[0].c_str());
  if (!TcGetDeviceInfo(static_cast<unsigned>(type), &d)) {
    std::printf("status %d\n", d.status);
    return false;
  }
  // The port number comes from TcGetDeviceInfo, so the mapping can only be set after that call and
  // must be in place before TcOpen.
  map.Set(static_cast<int>(d.port), args[1]);
  d.pPortMap = &map;
  if (!TcOpen(&d)) {
    std::printf("status %d\n", d.status);
    return false;
  }
  return true;
}

}  // namespace

int ProbeTcRead(const ProbeArgs& args) {
  if (args.size() != 2) return ProbeUsage("tcread TYPE TARGET");
  CComPortMap map;
  TcDeviceInfo d;
  if (!OpenOn(args, map, d)) return 1;
  char text[kTcTextSize];
  const bool ok = TcReadTimecode(&d, text);
  // Printed before TcClose, so the status and mode shown are those the read left behind.
  std::printf("status %d %s mode %d\n", d.status, text, d.currentMode);
  TcClose(&d);
  return ok ? 0 : 1;
}

int ProbeDeck(const ProbeArgs& args) {
  if (args.size() < 3 || args.size() > 4) return ProbeUsage("deck TYPE TARGET COMMAND [TIME]");
  CComPortMap map;
  TcDeviceInfo d;
  if (!OpenOn(args, map, d)) return 1;
  const std::string& c = args[2];
  // Only cue uses the time; without the argument it gets an empty string.
  const std::string time = args.size() > 3 ? args[3] : std::string();
  const int t = d.type;
  // The type picks one of three command sets; a type that is neither stx nor ascii gets the Sony
  // 9-pin calls.
  const bool stx = t == kTcPanasonicAg5710 || t == kTcPanasonicAjD650, ascii = t == kTcPanasonicAg2580;
  bool ok = false, known = true;
  if (c == "play") ok = stx ? PanaStxPlay(&d) : ascii ? PanaAsciiPlay(&d) : Sony9PinPlay(&d);
  else if (c == "stop") ok = stx ? PanaStxStop(&d) : ascii ? PanaAsciiStop(&d) : Sony9PinStop(&d);
  else if (c == "pause") ok = stx ? PanaStxPause(&d) : ascii ? PanaAsciiPause(&d) : Sony9PinStill(&d);
  else if (c == "rewind") ok = stx ? PanaStxRewind(&d) : ascii ? PanaAsciiRewind(&d) : Sony9PinRewind(&d);
  else if (c == "ff") ok = stx ? PanaStxFastForward(&d) : ascii ? PanaAsciiFastForward(&d) : Sony9PinFastForward(&d);
  else if (c == "eject") ok = stx ? PanaStxEject(&d) : ascii ? true : Sony9PinEject(&d);
  else if (c == "step+" || c == "step-") {
    const bool rev = c == "step-";
    ok = stx ? PanaStxStepFrame(&d, rev) : ascii ? PanaAsciiStep(&d, rev) : Sony9PinStepFrame(&d, rev);
  } else if (c == "cue") ok = stx ? PanaStxCue(&d, time.c_str()) : ascii ? false : Sony9PinCue(&d, time.c_str());
  else known = false;
  // The device is closed before the command name is judged, so an unknown command also leaves it
  // closed.
  TcClose(&d);
  if (!known) return ProbeUsage("deck TYPE TARGET play|stop|pause|rewind|ff|eject|step+|step-|cue [TIME]");
  std::printf("%s\n", ok ? "ok" : "failed");
  return ok ? 0 : 1;
}
