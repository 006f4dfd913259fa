// Pieces the wizard pages share: the frame-rate list, canonical time codes, caption-font texts, the NLE
// capture-card table, teletext numbers, POSIX path parts and the folder walk of package exports.
#pragma once

#include <string>
#include <vector>

#include "document/RichTextFormat.h"
#include "formats/ui/WizardPage.h"

// The eight frame rates, index = VideoFrameRate.
extern const char* const kFrameRateTexts[8];
// Fills a drop-down list with the frame rates and selects the document's: the video's rate when a video is
// loaded, else PAL 2 (25 fps), film 4 (23.98 fps), any other mode 1 (29.97 fps).
void FillFrameRateList(CControlModel& ctl, int nId, const WizardDocFacts& doc);
int InitialFrameRate(const WizardDocFacts& doc);

// A time-code text rewritten in canonical "hh:mm:ss:ff" form in a mode.
std::string CanonicalTimeCode(const std::string& strText, int nMode);
// "Non-Drop (30 fps)", "Drop Frame (29.97 fps)", "PAL (25 fps)", "Film (24 fps)" (any other mode as 1).
std::string TimeCodeModeText(int nMode);

// The caption font of the web pages: a record whose height is 0 starts from Arial 10 point white.
CHARFORMATW NormalisedCaptionFont(const CHARFORMATW& cf);
std::string CaptionFontText(const CHARFORMATW& cf);  // "Arial  10"

// One NLE capture-card type: the placement of line 21 in its frames.
struct NleTypeRow {
  int nId;
  const char* pszName;
  int nPrimary, nSecondary, nStartColumn, nSmallAvi, nSmallQuickTime, nSecondaryOn;
};
// The NLE types in their order (type 0 holds the custom values elsewhere).
const std::vector<NleTypeRow>& NleTypeTable();
const NleTypeRow* FindNleType(int nId);

// A teletext number typed as text: its value when it has 1 to nMaxLen characters, all digits; -1 for a
// wrong length, -2 for another character.
int ParseTeletextNumber(const std::string& strText, int nMaxLen);

// Path parts on POSIX paths ("/" separators, no drive designators).
struct PathParts {
  std::string strFolder;  // up to and including the last "/", empty when none
  std::string strName;    // the name without its extension
  std::string strExt;     // from the last "." of the name, empty when none
};
PathParts SplitPath(const std::string& strPath);
// The name part only: no folder, no extension.
std::string FileTitleOf(const std::string& strPath);
// Creates every missing folder of a path; FALSE when one cannot be created (a file of that name included).
bool EnsureFolderPath(const std::string& strFolder);

// "A|B|All Files (*.*)|*.*||" helpers: a description with its filter and the dialog part.
std::string JoinDialogFilter(const std::string& strDescription, const std::string& strFilter);
// The initial folder of browse dialogs: DefInputDirVideo (for videos) or DefInputDir.
std::string InitialBrowseFolder(const WizardEnvironment& env, bool bVideo);

// Declares a row of a label and its field (the label's id 0 takes a free id of the page).
ControlState& AddLabeled(CControlModel& c, int nLabel, const std::string& strLabel, CtlKind kind, int nId,
                         unsigned nFlags = 0);

// The last-choice field of a category (1 text, 2 caption, 4 subtitle, 8 video, 16 NLE, 32 HD, otherwise web) in
// the import or the export options record: both records name them alike.
template <class Options>
int& LastChoiceField(Options& o, int nCategory) {
  switch (nCategory) {
    case 1: return o.WordProcGroupType;
    case 2: return o.CapFormatGroupType;
    case 4: return o.DvdGroupType;
    case 8: return o.DvGroupType;
    case 16: return o.NleGroupType;
    case 32: return o.HdGroupType;
    default: return o.WebCastGroupType;
  }
}
