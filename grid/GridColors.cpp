// Display and stored colours of caption text.
#include "grid/GridColors.h"

#include <unordered_map>

#include "document/CCaptionEditCtrl.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"

namespace {

// The format given to the reader as its base. Automatic colour is used on the way to display and
// near-white on the way back; each is the ordinary text colour of the form being read.
CHARFORMAT2W BaseFormat(bool bAutoText) {
  CHARFORMAT2W cf = DefaultCaptionCharFormat();
  cf.dwMask |= CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_BACKCOLOR;
  cf.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  cf.dwEffects |= CFE_AUTOBACKCOLOR;
  if (bAutoText) {
    cf.dwEffects |= CFE_AUTOCOLOR;
    cf.crTextColor = 0;
  } else {
    cf.dwEffects &= ~CFE_AUTOCOLOR;
    cf.crTextColor = kNearWhite;
  }
  return cf;
}

// Rebuilds the content with every distinct format mapped once.
template <typename Fn>
void MapFormats(CRichTextContent& c, Fn fn) {
  CRichTextContent out;
  out.text = c.text;
  out.paraAlign = c.paraAlign;
  out.charFormat.resize(c.charFormat.size());
  // Maps old format ids to new ones, so fn runs once per id however many characters share it.
  std::unordered_map<uint32_t, uint32_t> done;
  for (size_t i = 0; i < c.charFormat.size(); ++i) {
    auto it = done.find(c.charFormat[i]);
    if (it == done.end()) {
      CHARFORMAT2W cf = c.formats.Get(c.charFormat[i]);
      fn(cf);
      it = done.emplace(c.charFormat[i], out.formats.Add(cf)).first;
    }
    out.charFormat[i] = it->second;
  }
  // The end format is held outside the format table and has to be mapped by hand, or it would keep
  // its old colour.
  out.endFormat = c.endFormat;
  fn(out.endFormat);
  out.endFormat = NormalizeCharFormat(out.endFormat);
  c = std::move(out);
}

}  // namespace

bool RtfLacksNearWhite(std::string_view rtf) {
  const size_t at = rtf.find("\\colortbl");
  if (at == std::string_view::npos) return true;
  const size_t end = rtf.find('}', at);
  // A table without a closing brace is not reported as lacking the entry, so GridToStoredColors
  // goes on to read such a text.
  if (end == std::string_view::npos) return false;
  return rtf.substr(at, end - at).find("\\red254\\green254\\blue254") == std::string_view::npos;
}

void GridToDisplayColors(std::string& rtf, bool bBlackOnWhite) {
  if (bBlackOnWhite || rtf.empty()) return;
  CRichTextContent c;
  CRtfReader::Read(rtf, BaseFormat(true), c);
  if (c.text.empty()) {
    rtf.clear();
    return;
  }
  MapFormats(c, [](CHARFORMAT2W& cf) {
    const bool bAuto = (cf.dwEffects & CFE_AUTOCOLOR) != 0;
    if (bAuto || cf.crTextColor == kWindowText) {
      // The automatic flag overrides crTextColor, so it must go for near-white to show. Other
      // colours pass unchanged.
      cf.dwEffects &= ~CFE_AUTOCOLOR;
      cf.crTextColor = kNearWhite;
    }
  });
  rtf = CRtfWriter::Write(c);
}

void GridToStoredColors(std::string& rtf, bool bCleanUp, bool bBlackOnWhite) {
  // This exit also skips the space clean-up, whatever bCleanUp says.
  if (bBlackOnWhite || rtf.empty() || RtfLacksNearWhite(rtf)) return;
  CRichTextContent c;
  CRtfReader::Read(rtf, BaseFormat(false), c);
  if (bCleanUp) {
    CCaptionEditCtrl ctrl;
    ctrl.SetContent(std::move(c));
    ctrl.CleanUpSpaces(31);
    c = ctrl.Content();
  }
  if (c.text.empty()) {
    rtf.clear();
    return;
  }
  MapFormats(c, [](CHARFORMAT2W& cf) {
    // Explicit black does not survive a round trip: it is displayed as near-white and comes back
    // here as automatic.
    if ((cf.dwEffects & CFE_AUTOCOLOR) || cf.crTextColor == kNearWhite) {
      cf.dwEffects |= CFE_AUTOCOLOR;
      cf.crTextColor = kWindowText;
    }
  });
  rtf = CRtfWriter::Write(c);
}
