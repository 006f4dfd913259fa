// Fuzz target: the device facade's profile, delta and font lines from random text: loading keeps every
// profile on its own type, the link kind in range and the current type valid.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CSettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find('\n');
  const std::string line = text.substr(0, cut);
  const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  CSettingsStore st;
  st.SetString("Caption/Subtitle Devices", "Wohler", line);
  st.SetString("Caption/Subtitle Devices", "Cavena STU", line);
  st.SetString("Pop/Clear Deltas", "Wohler", rest);
  st.SetString("Subtitle Settings", "Font1", rest);
  st.SetString("Subtitle Settings", "Color1", line);
  static CCaptionControl cc;
  cc.LoadSettings(st);
  CaptionDeviceProfile p;
  cc.GetProfile(&p, kCapDevWohler);
  if (p.Type != kCapDevWohler || p.Transport < 0 || p.Transport > 2) __builtin_trap();
  cc.GetProfile(&p, kCapDevCavenaStu);
  if (p.Transport != 2) __builtin_trap();
  if (cc.GetDeviceIndex() < 0 || cc.GetDeviceIndex() >= kCapDevTypeCount) __builtin_trap();
  if (cc.GetBlock().CardFonts[0].Name[sizeof cc.GetBlock().CardFonts[0].Name - 1] != '\0') __builtin_trap();
  return 0;
}
