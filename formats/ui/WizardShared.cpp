// Pieces the wizard pages share.
#include "formats/ui/WizardShared.h"

#include <filesystem>
#include <system_error>

#include "document/CConfiguration.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "platform/TextEncoding.h"

// Supplies the wizard pages with lookups, text conversions and small helpers for frame rates, time
// codes, fonts, NLE types, paths and labelled controls. The functions keep no state between calls
// apart from one constant table, and most simply turn their arguments into a value. Position
// matters in the frame-rate texts: a rate is passed around as its index here, so reordering them
// would change the meaning of stored rates.
const char* const kFrameRateTexts[8] = {"30 fps", "29.97 fps", "25 fps", "24 fps",
                                        "23.98 fps", "50 fps", "59.94 fps", "60 fps"};

// A video's own rate wins, with 1 (29.97 fps) replacing an index outside 0 to 7. Without video the
// time code mode decides: PAL gives 2 (25 fps), film 4 (23.98 fps) and the rest 1.
int InitialFrameRate(const WizardDocFacts& doc) {
  if (doc.HasVideo()) return doc.nVideoFrameRate >= 0 && doc.nVideoFrameRate <= 7 ? doc.nVideoFrameRate : 1;
  return doc.nTimeCodeMode == TC_MODE_PAL ? 2 : doc.nTimeCodeMode == TC_MODE_FILM ? 4 : 1;
}

void FillFrameRateList(CControlModel& ctl, int nId, const WizardDocFacts& doc) {
  ctl.ResetContent(nId);
  // Row and item data are both the rate index, which is why InitialFrameRate can be passed to
  // SetCurSel as a row.
  for (int i = 0; i < 8; ++i) ctl.AddString(nId, kFrameRateTexts[i], i);
  ctl.SetCurSel(nId, InitialFrameRate(doc));
}

std::string CanonicalTimeCode(const std::string& strText, int nMode) {
  // Parsing and printing again gives the text CTimecode's own form. A mode outside 0 to 3 is read
  // as NTSC drop frame.
  CTimecode tc(strText, nMode >= 0 && nMode <= 3 ? nMode : TC_MODE_NTSC_DF);
  return tc.GetText();
}

std::string TimeCodeModeText(int nMode) {
  switch (nMode) {
    case 0: return "Non-Drop (30 fps)";
    case 2: return "PAL (25 fps)";
    case 3: return "Film (24 fps)";
    default: return "Drop Frame (29.97 fps)";
  }
}

CHARFORMATW NormalisedCaptionFont(const CHARFORMATW& cf) {
  // A height of 0 marks a font that was not set, and the default then replaces the whole format,
  // not just its size.
  if (cf.yHeight != 0) return cf;
  return WebCastOptions::DefaultCaptionFont();
}

std::string CaptionFontText(const CHARFORMATW& cf) {
  return Utf16ToUtf8(cf.FaceName()) + "  " + std::to_string(cf.yHeight / 20);
}

const std::vector<NleTypeRow>& NleTypeTable() {
  // Built at the first call and kept until the program ends, so pointers from FindNleType stay
  // valid. Ids do not follow row order (id 15 is in row 4), so find a row by its id and not by
  // index.
  static const std::vector<NleTypeRow> table = {
      {0, "My NLE (custom settings)", 0, 482, 24, 1, 0, 0},
      {1, "AJA Io LA, LD", 1, 482, 24, 1, 0, 0},
      {2, "AJA KONA", 2, 482, 24, 1, 0, 0},
      {3, "AJA KONA (alternate)", 1, 482, 24, 1, 0, 0},
      {15, "AJA KONA LH/Lhe, LS/LSe", 2, 482, 24, 1, 0, 0},
      {16, "AJA KONA LH/Lhe, LS/LSe (alternate)", 1, 482, 24, 1, 0, 0},
      {4, "Avid ABVB", 0, 482, 35, 1, 1, 1},
      {18, "Avid ABVB (alternate)", 480, 482, 35, 1, 1, 0},
      {5, "Avid Adrenaline", 0, 481, 22, 1, 1, 0},
      {17, "Avid Adrenaline (alternate)", 1, 481, 35, 1, 1, 0},
      {6, "Avid DS Equinox", 1, 481, 26, 1, 0, 0},
      {19, "Avid Express Pro", 1, 481, 26, 1, 0, 0},
      {7, "Avid Meridien", 1, 481, 26, 1, 1, 0},
      {8, "Blackmagic DecLink", 1, 481, 26, 1, 0, 0},
      {20, "Blackmagic DecLink (alternate)", 2, 481, 26, 1, 0, 0},
      {13, "Leitch DPS Velocity", 1, 481, 26, 1, 1, 0},
      {9, "Matrox DigiSuite", 1, 482, 30, 1, 0, 0},
      {10, "Media 100", 1, 481, 26, 1, 0, 0},
      {11, "NewTek Video Toaster 3 & 4", 1, 482, 19, 1, 0, 0},
      {14, "Sony Xpri", 1, 481, 26, 1, 1, 0},
      {12, "TARGA 1000-3000", 1, 1, 26, 1, 0, 0},
  };
  return table;
}

const NleTypeRow* FindNleType(int nId) {
  for (const NleTypeRow& r : NleTypeTable())
    if (r.nId == nId) return &r;
  return nullptr;
}

// Returns -1 for an empty or overlong text, -2 for a character that is not a digit, else the
// number. With nMaxLen 3, "888" gives 888, "8a" gives -2 and "1000" gives -1. Keep nMaxLen at 9 or
// less so that the value fits an int.
int ParseTeletextNumber(const std::string& strText, int nMaxLen) {
  if (strText.empty() || static_cast<int>(strText.size()) > nMaxLen) return -1;
  int v = 0;
  for (char c : strText) {
    if (c < '0' || c > '9') return -2;
    v = v * 10 + (c - '0');
  }
  return v;
}

// "/a/b.tar.gz" splits into "/a/", "b.tar" and ".gz"; joined again, the parts give the input. A
// name whose only dot comes first, such as ".profile", has no extension.
PathParts SplitPath(const std::string& strPath) {
  PathParts p;
  const size_t slash = strPath.find_last_of('/');
  std::string name = strPath;
  if (slash != std::string::npos) {
    p.strFolder = strPath.substr(0, slash + 1);
    name = strPath.substr(slash + 1);
  }
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot != 0) {
    p.strName = name.substr(0, dot);
    p.strExt = name.substr(dot);
  } else {
    p.strName = name;
  }
  return p;
}

std::string FileTitleOf(const std::string& strPath) { return SplitPath(strPath).strName; }

// Returns true if the folder exists at the end. For "/a/b" it checks "/a" and then "/a/b",
// skipping the empty text before the leading slash. Folders made before a failure are left in
// place.
bool EnsureFolderPath(const std::string& strFolder) {
  std::string path = strFolder;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return false;
  std::error_code ec;
  // Walk the path component by component: keep each folder that exists, create the missing ones.
  size_t pos = 0;
  while (true) {
    const size_t slash = path.find('/', pos);
    const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    if (!prefix.empty()) {
      if (!std::filesystem::is_directory(prefix, ec)) {
        if (std::filesystem::exists(prefix, ec)) return false;  // a file of that name
        if (!std::filesystem::create_directory(prefix, ec) || ec) return false;
      }
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return std::filesystem::is_directory(path, ec);
}

std::string JoinDialogFilter(const std::string& strDescription, const std::string& strFilter) {
  return strDescription + "|" + strFilter + "|All Files (*.*)|*.*||";
}

// The video folder is used only when asked for and set; otherwise the general one applies, which
// may itself be empty.
std::string InitialBrowseFolder(const WizardEnvironment& env, bool bVideo) {
  if (!env.pConfig) return {};
  if (bVideo && !env.pConfig->m_DefInputDirVideo.empty()) return env.pConfig->m_DefInputDirVideo;
  return env.pConfig->m_DefInputDir;
}

ControlState& AddLabeled(CControlModel& c, int nLabel, const std::string& strLabel, CtlKind kind, int nId,
                         unsigned nFlags) {
  if (nLabel == 0) {
    nLabel = 9000;
    while (c.Has(nLabel)) ++nLabel;
  }
  // The label starts the row, so it takes the indent, while the control joins that row with the
  // other flags. The returned state is the control's, not the label's.
  c.Add(CtlKind::Label, nLabel, strLabel, nFlags & kCtlIndent);
  return c.Add(kind, nId, "", kCtlSameRow | (nFlags & ~kCtlIndent));
}
