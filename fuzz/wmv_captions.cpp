// Fuzz target: ASF headers from random bytes through the header walker; the script commands of a header it
// accepts become rows, the rows become commands again, and the header rewritten with them must walk again
// with exactly those commands.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "formats/timedtext/CWmvFile.h"
#include "media/wmv/WmvCaptions.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CByteSource source(data, size);
  AsfHeaderInfo info;
  std::string error;
  if (!ParseAsfHeader(source, info, error)) return 0;
  std::vector<std::u16string> commands;
  for (const auto& c : info.commands)
    commands.push_back(AsciiToUtf16("<Sync Start=" + std::to_string(c.nTimeMs) + ">") + c.strCommand);
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CSilentReporter reporter;
  AddWmvCommandRows(commands, WmvRateOfFrameDuration(info.nAvgTimePerFrame, 30000.0 / 1001.0),
                    CTimecode(0, doc.GetTimeCodeMode()), doc, reporter);
  if (doc.GetRowCount() > static_cast<int>(commands.size())) __builtin_trap();
  WmvCaptionStyle style;
  style.strFace = u"Arial";
  const std::vector<std::u16string> built = BuildWmvCommands(doc, CTimecode(0, doc.GetTimeCodeMode()), style);
  std::vector<AsfHeaderInfo::Command> rewritten;
  for (const std::u16string& b : built) {
    if (b.size() < 8) __builtin_trap();
    uint32_t ms = 0;
    for (int i = 0; i < 8; ++i) {
      if (b[i] < u'0' || b[i] > u'9') __builtin_trap();
      ms = ms * 10 + (b[i] - u'0');
    }
    rewritten.push_back({ms, u"TEXT", b.substr(8)});
    if (rewritten.size() == 0xFFFF) break;
  }
  const std::string header = BuildAsfHeaderWithScripts(source, info, rewritten);
  AsfHeaderInfo again;
  if (!ParseAsfHeader(CByteSource(header), again, error)) __builtin_trap();
  if (again.commands.size() != rewritten.size()) __builtin_trap();
  for (size_t i = 0; i < rewritten.size(); ++i)
    if (again.commands[i].nTimeMs != rewritten[i].nTimeMs) __builtin_trap();
  return 0;
}
