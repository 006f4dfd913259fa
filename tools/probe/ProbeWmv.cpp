// quillo-probe wmv-info FILE | wmv-read FILE | wmv-write IN OUT CAPTION...: the script-command captions of a
// Windows Media file. wmv-info prints "width W frame N tcext 0|1"; wmv-read prints one "<Sync Start=ms>text"
// line per command; wmv-write writes OUT from IN with the captions ("%08d" milliseconds and the text).
#include <cstdio>

#include "formats/timedtext/CWmvFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "tools/probe/Probe.h"

namespace {

class CStderrReporter final : public CSilentReporter {
public:
  void Message(const std::string& text, ReportIcon) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void Log(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
};

}  // namespace

int ProbeWmvInfo(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("wmv-info FILE");
  CWmvFile wmv;
  int width = 0;
  int64_t frame = 0;
  bool ext = false, found = false;
  uint32_t tc = 0;
  if (!wmv.GetInfo(args[0], width, frame, ext, found, tc)) return 1;
  std::printf("width %d frame %lld tcext %d\n", width, static_cast<long long>(frame), ext ? 1 : 0);
  return 0;
}

int ProbeWmvRead(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("wmv-read FILE");
  CStderrReporter reporter;
  std::vector<std::u16string> captions;
  if (!CWmvFile().Read(args[0], captions, reporter)) return 1;
  for (const auto& c : captions) std::printf("%s\n", Utf16ToUtf8(c).c_str());
  return 0;
}

int ProbeWmvWrite(const ProbeArgs& args) {
  if (args.size() < 2) return ProbeUsage("wmv-write IN OUT CAPTION...");
  CStderrReporter reporter;
  std::vector<std::u16string> captions;
  for (size_t i = 2; i < args.size(); ++i) captions.push_back(Utf8ToUtf16(args[i]));
  return CWmvFile().Write(args[0], args[1], captions, reporter) ? 0 : 1;
}
