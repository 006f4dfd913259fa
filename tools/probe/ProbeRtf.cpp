// quillo-probe commands of this topic: caption RTF as plain text and in its canonical form.
#include "document/CCaptionEditCtrl.h"
#include "platform/CAtomicFile.h"
#include "platform/TextEncoding.h"
#include "tools/probe/Probe.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace {

int LoadControl(const ProbeArgs& args, const char* usage, CCaptionEditCtrl& ctrl) {
  if (args.size() != 1) return ProbeUsage(usage);
  std::string bytes;
  if (!ReadWholeFile(args[0], bytes)) {
    std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
    return 1;
  }
  ctrl.SetRtf(bytes);
  return 0;
}

}  // namespace

// rtf-plain FILE: the plain text in UTF-8, one line per paragraph.
int ProbeRtfPlain(const ProbeArgs& args) {
  CCaptionEditCtrl ctrl;
  if (int rc = LoadControl(args, "rtf-plain FILE", ctrl)) return rc;
  std::u16string text = ctrl.GetTextEx();
  for (char16_t& u : text)
    if (u == u'\r') u = u'\n';
  std::string out = Utf16ToUtf8(text);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

// rtf-canon FILE: the canonical RTF the caption edit control writes for the file's content.
int ProbeRtfCanon(const ProbeArgs& args) {
  CCaptionEditCtrl ctrl;
  if (int rc = LoadControl(args, "rtf-canon FILE", ctrl)) return rc;
  std::string out = ctrl.GetRtf();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
