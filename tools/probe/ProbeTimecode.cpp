// quillo-probe commands of this topic: time-code reading and writing, and the settings defaults.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/CConfiguration.h"
#include "document/CTimecode.h"
#include "platform/CSettingsStore.h"
#include "tools/probe/Probe.h"

namespace {

bool ParseInt(const std::string& s, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(s.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

// timecode MODE TEXT: prints the frame count and the normalised text.
// timecode MODE --frames N: prints the text of frame N.
int ProbeTimecode(const ProbeArgs& args) {
  const char* usage = "timecode MODE TEXT | timecode MODE --frames N";
  long long nMode = 0;
  if (args.size() < 2 || !ParseInt(args[0], nMode) || nMode < 0 || nMode > 3) return ProbeUsage(usage);
  if (args[1] == "--frames") {
    long long n = 0;
    if (args.size() != 3 || !ParseInt(args[2], n)) return ProbeUsage(usage);
    CTimecode tc(static_cast<int64_t>(n), static_cast<int>(nMode));
    std::printf("%s\n", tc.GetText().c_str());
    return 0;
  }
  if (args.size() != 2) return ProbeUsage(usage);
  CTimecode tc(args[1], static_cast<int>(nMode));
  std::printf("%d %s\n", tc.GetFrames(), tc.GetText().c_str());
  return 0;
}

// settings-defaults: every value of a new settings object as section<TAB>name<TAB>value, sorted. Texts are
// printed with backslash escapes for TAB, CR, LF and backslash; byte blocks in hexadecimal.
int ProbeSettingsDefaults(const ProbeArgs& args) {
  if (!args.empty()) return ProbeUsage("settings-defaults");
  CConfiguration config;
  CSettingsStore store;
  config.SaveTo(store);
  std::vector<std::string> lines;
  for (const std::string& section : store.SectionNames()) {
    for (const std::string& name : store.ValueNames(section)) {
      const CSettingsStore::Value* v = store.Find(section, name);
      std::string text;
      switch (v->eType) {
        case CSettingsStore::ValueType::Int: text = std::to_string(v->nValue); break;
        case CSettingsStore::ValueType::String:
          for (char c : v->strValue) {
            if (c == '\t') text += "\\t";
            else if (c == '\n') text += "\\n";
            else if (c == '\r') text += "\\r";
            else if (c == '\\') text += "\\\\";
            else text.push_back(c);
          }
          break;
        case CSettingsStore::ValueType::Binary: {
          static const char* hex = "0123456789abcdef";
          for (char c : v->strValue) {
            text.push_back(hex[static_cast<unsigned char>(c) >> 4]);
            text.push_back(hex[static_cast<unsigned char>(c) & 15]);
          }
          break;
        }
      }
      lines.push_back(section + "\t" + name + "\t" + text);
    }
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}
