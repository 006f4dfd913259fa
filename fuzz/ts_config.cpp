// The remux template and configuration reader of the transport-stream route: template lines, the
// configuration built from them, and the plan read back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "media/outside/TransportStreamConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  CTransportStreamConfig cfg;
  const bool bTemplate = cfg.SetTemplateLines(lines) == TsConfig_Ok;
  TransportStreamInfo info;
  const std::string built = cfg.BuildConfig(info, "out.ts", "v.m2v", "a.ac3", "a2.ac3", bTemplate);
  TransportRemuxPlan plan;
  CTransportStreamConfig::ParsePlan(text, plan);
  CTransportStreamConfig::ParsePlan(built, plan);
  int n = 0;
  CTransportStreamConfig::ParseNumber(text, n);
  return 0;
}
