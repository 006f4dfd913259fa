// The export options record: defaults, and loading and saving of its stored fields.
#include "document/ExportOptions.h"

#include "platform/CSettingsStore.h"
#include "platform/TextEncoding.h"

// The position is the column id and the text is the key under kExportColsSection. Respelling a
// name loses touch with the values already stored under it, and moving one needs the same move in
// kColumnMembers.
const char* const kGridColumnNames[kGridColumnCount] = {
    "SceneNum", "Start",       "Stop",        "Dur",   "WPM",    "XPos",         "YPos",  "Justification",
    "Notes",    "Effect",      "EffectData",  "Font",  "BckgndFlags", "BckgndColor", "Sep1", "PullUp",
    "Sep2",     "PushDown",    "Sep3",        "Compress", "Sep4",  "Expand",       "Sep5",  "TopBotFormat",
    "Sep6",     "Subtitle",    "WebTV",       "Wink",  "VChip",
};

namespace {

// Entry n must be the member named by kGridColumnNames[n]: entry 3 is Dur, as name 3 is "Dur". The
// compiler rejects too many entries but not too few; a missing one would be a null member pointer,
// which Flag must not follow.
int ExportColumns::* const kColumnMembers[kGridColumnCount] = {
    &ExportColumns::SceneNum,     &ExportColumns::Start,       &ExportColumns::Stop,
    &ExportColumns::Dur,          &ExportColumns::WPM,         &ExportColumns::XPos,
    &ExportColumns::YPos,         &ExportColumns::Justification, &ExportColumns::Notes,
    &ExportColumns::Effect,       &ExportColumns::EffectData,  &ExportColumns::Font,
    &ExportColumns::BckgndFlags,  &ExportColumns::BckgndColor, &ExportColumns::Sep1,
    &ExportColumns::PullUp,       &ExportColumns::Sep2,        &ExportColumns::PushDown,
    &ExportColumns::Sep3,         &ExportColumns::Compress,    &ExportColumns::Sep4,
    &ExportColumns::Expand,       &ExportColumns::Sep5,        &ExportColumns::TopBotFormat,
    &ExportColumns::Sep6,         &ExportColumns::Subtitle,    &ExportColumns::WebTV,
    &ExportColumns::Wink,         &ExportColumns::VChip,
};

// Pairs a settings key with the integer member it belongs to. Load and Save walk the same table,
// so one new row makes a field both read and written. The key is held apart from the member
// because it can differ, as "720x512EncodeRate" does, which could not be a C++ name.
struct IntField {
  const char* pszName;
  int ExportOptions::*pMember;
};
struct TextField {
  const char* pszName;
  std::string ExportOptions::*pMember;
};

// Stored fields of "Settings\Export Options", in record order.
const IntField kIntFields[] = {
    {"ExportFileType", &ExportOptions::ExportFileType},
    {"CurGroup", &ExportOptions::CurGroup},
    {"WordProcGroupType", &ExportOptions::WordProcGroupType},
    {"CapFormatGroupType", &ExportOptions::CapFormatGroupType},
    {"DvdGroupType", &ExportOptions::DvdGroupType},
    {"ExportMultiLine", &ExportOptions::ExportMultiLine},
    {"TranslationMode", &ExportOptions::TranslationMode},
    {"FilesPerMultiZip", &ExportOptions::FilesPerMultiZip},
    {"EnaMultiZip", &ExportOptions::EnaMultiZip},
    {"EnaDvdDir", &ExportOptions::EnaDvdDir},
    {"NlePrimaryRow", &ExportOptions::NlePrimaryRow},
    {"NleSecondaryRow", &ExportOptions::NleSecondaryRow},
    {"NleStartColumn", &ExportOptions::NleStartColumn},
    {"NleSmallQuickTime", &ExportOptions::NleSmallQuickTime},
    {"NleSmallAvi", &ExportOptions::NleSmallAvi},
    {"NleGroupType", &ExportOptions::NleGroupType},
    {"UseVideoOptionsFileName", &ExportOptions::UseVideoOptionsFileName},
    {"WideScreen", &ExportOptions::WideScreen},
    {"NleBackgroundColorAvi", &ExportOptions::NleBackgroundColorAvi},
    {"NleSecondaryRowEnable", &ExportOptions::NleSecondaryRowEnable},
    {"DvGroupType", &ExportOptions::DvGroupType},
    {"HdGroupType", &ExportOptions::HdGroupType},
    {"CurrentNleType", &ExportOptions::CurrentNleType},
    {"WebCastGroupType", &ExportOptions::WebCastGroupType},
    {"SccUseSemicolonForFrames", &ExportOptions::SccUseSemicolonForFrames},
    {"720x512EncodeRate", &ExportOptions::Mpeg720x512EncodeRate},
    {"720x512PreserveTempFiles", &ExportOptions::Mpeg720x512PreserveTempFiles},
    {"AafMode", &ExportOptions::AafMode},
    {"AafPreserveTempMxfFile", &ExportOptions::AafPreserveTempMxfFile},
    {"UseManzanita", &ExportOptions::UseManzanita},
    {"UseManzanitaMpegId", &ExportOptions::UseManzanitaMpegId},
    {"UseManzanitaTemplate", &ExportOptions::UseManzanitaTemplate},
    {"TeletextVancLineF1", &ExportOptions::TeletextVancLineF1},
    {"TeletextVancLineF2", &ExportOptions::TeletextVancLineF2},
    {"TeletextPage", &ExportOptions::TeletextPage},
    {"TeletextDoubleHeight", &ExportOptions::TeletextDoubleHeight},
    {"TeletextVbiLineF1", &ExportOptions::TeletextVbiLineF1},
    {"TeletextVbiLineF2", &ExportOptions::TeletextVbiLineF2},
    {"TeletextFillerType", &ExportOptions::TeletextFillerType},
    {"TeletextNationalOption", &ExportOptions::TeletextNationalOption},
    {"DlpUsfVideoMode", &ExportOptions::DlpUsfVideoMode},
    {"DlpUsfTimeCodeMode", &ExportOptions::DlpUsfTimeCodeMode},
    {"TtmlTimeCodeFormat", &ExportOptions::TtmlTimeCodeFormat},
    {"Export3FrameCompensation", &ExportOptions::Export3FrameCompensation},
    {"SmpteTtTimeCodeFormat", &ExportOptions::SmpteTtTimeCodeFormat},
    {"BurnSubsTarnelCodec", &ExportOptions::BurnSubsTarnelCodec},
    {"BurnSubsTarnelBitRate", &ExportOptions::BurnSubsTarnelBitRate},
};

// A member with no row in this table or the one above is not kept between runs; ExportFile and
// ExportFolder are examples.
const TextField kTextFields[] = {
    {"SameLineDelimStr", &ExportOptions::SameLineDelimStr},
    {"NleTimeCodeOffset", &ExportOptions::NleTimeCodeOffset},
    {"NleTimeCodeEnd", &ExportOptions::NleTimeCodeEnd},
    {"ManzanitaVideoID", &ExportOptions::ManzanitaVideoID},
    {"ManzanitaAudioID", &ExportOptions::ManzanitaAudioID},
    {"ManzanitaConfigFile", &ExportOptions::ManzanitaConfigFile},
    {"ManzanitaAudioID2", &ExportOptions::ManzanitaAudioID2},
    {"ManzanitaTemplateConfigFile", &ExportOptions::ManzanitaTemplateConfigFile},
    {"CaptionDataLowestLimit", &ExportOptions::CaptionDataLowestLimit},
    {"ExportXmlLanguage", &ExportOptions::ExportXmlLanguage},
    {"CompressorName", &ExportOptions::CompressorName},
};

// A member pointer is tied to its class, so the fields of WebCastOptions need row types and tables
// of their own.
struct WebIntField {
  const char* pszName;
  int WebCastOptions::*pMember;
};
struct WebTextField {
  const char* pszName;
  std::string WebCastOptions::*pMember;
};

// "VideoWinLen" and "VideoWinHgt" are a width and a height, but they are kept in the right and
// bottom edges. The two agree only while left and top are 0: edges 320 and 240 then mean a window
// of 320 by 240. The caption font is not here, as Load and Save handle its parts one by one.
const WebIntField kWebIntFields[] = {
    {"VideoWinLen", &WebCastOptions::nVideoRight},
    {"VideoWinHgt", &WebCastOptions::nVideoBottom},
    {"EnaAudioFile", &WebCastOptions::EnaAudioFile},
    {"EnaVideoFile", &WebCastOptions::EnaVideoFile},
    {"EnaBotBelow", &WebCastOptions::EnaBotBelow},
    {"EnaTopAbove", &WebCastOptions::EnaTopAbove},
    {"LeftMarg", &WebCastOptions::LeftMarg},
    {"TopMarg", &WebCastOptions::TopMarg},
    {"RightMarg", &WebCastOptions::RightMarg},
    {"BottomMarg", &WebCastOptions::BottomMarg},
    {"BorderSize", &WebCastOptions::BorderSize},
    {"VideoAutoSize", &WebCastOptions::VideoAutoSize},
    {"WMPType2", &WebCastOptions::WMPType2},
    {"WMPTypeHTML", &WebCastOptions::WMPTypeHTML},
    {"SmpteTtFontSize", &WebCastOptions::SmpteTtFontSize},
    {"SmpteTtEnableRaw", &WebCastOptions::SmpteTtEnableRaw},
    {"NetflixTtFontSize", &WebCastOptions::NetflixTtFontSize},
    {"DfxpStyleFileEnable", &WebCastOptions::DfxpStyleFileEnable},
};

// Title, Author, SmiUrl and FirstSubtitleOffset have no row, so loading leaves them as they were.
const WebTextField kWebTextFields[] = {
    {"ZipFilename", &WebCastOptions::ZipFilename},
    {"AudioFilename", &WebCastOptions::AudioFilename},
    {"VideoFilename", &WebCastOptions::VideoFilename},
    {"FilePrefix", &WebCastOptions::FilePrefix},
    {"DfxpStyleFile", &WebCastOptions::DfxpStyleFile},
};

}  // namespace

// There is no range check: nColumn must be 0 to 28. The reference lets Load pass the flag straight
// to the store to be filled; Flag(1) is Start.
int& ExportColumns::Flag(int nColumn) { return this->*kColumnMembers[nColumn]; }
// The overload Save uses, as its record is const.
int ExportColumns::Flag(int nColumn) const { return this->*kColumnMembers[nColumn]; }

// Initialises CaptionFont in each new WebCastOptions. Load may then replace the face, height,
// effects, character set and colour; cbSize and dwMask have no key and stay as set here.
CHARFORMATW WebCastOptions::DefaultCaptionFont() {
  CHARFORMATW cf;
  cf.cbSize = 0;
  cf.dwMask = 0xE8000007;
  cf.dwEffects = 0x40000000;
  cf.yHeight = 200;
  cf.crTextColor = 0xFFFFFF;
  cf.bCharSet = 0;
  cf.SetFaceName(u"Arial");
  return cf;
}

// Copies the whole record and then puts the kept members back, so a member added later is copied
// unless it also gets a line here.
void WebCastOptions::CopyLayoutFrom(const WebCastOptions& o) {
  // Must be taken before the assignment below, which overwrites the values to be kept.
  WebCastOptions keep = *this;
  *this = o;
  ZipFilename = keep.ZipFilename;
  AudioFilename = keep.AudioFilename;
  VideoFilename = keep.VideoFilename;
  FilePrefix = keep.FilePrefix;
  QtRegionHeight = keep.QtRegionHeight;
  // Only nReserved3 and nReserved4 are kept; the other reserved integers come from the source
  // record.
  for (int i = 0; i < 2; ++i) nReserved3[i] = keep.nReserved3[i];
  SmpteTtFontSize = keep.SmpteTtFontSize;
  SmpteTtEnableRaw = keep.SmpteTtEnableRaw;
  NetflixTtFontSize = keep.NetflixTtFontSize;
  for (int i = 0; i < 2; ++i) nReserved4[i] = keep.nReserved4[i];
}

// Nothing is reset first, so members without a key keep what they held before the call. Load into
// a fresh record to start from the defaults.
void ExportOptions::Load(const CSettingsStore& store) {
  for (const IntField& f : kIntFields) store.GetInt(kExportOptionsSection, f.pszName, this->*f.pMember);
  for (const TextField& f : kTextFields) store.GetString(kExportOptionsSection, f.pszName, this->*f.pMember);
  // Flags are looked up by column name, not number, so a stored choice does not depend on the
  // column order.
  for (int c = 0; c < kGridColumnCount; ++c) store.GetInt(kExportColsSection, kGridColumnNames[c], ExportCols.Flag(c));

  WebCastOptions& w = WebCast;
  for (const WebIntField& f : kWebIntFields) store.GetInt(kWebCastOptionsSection, f.pszName, w.*f.pMember);
  for (const WebTextField& f : kWebTextFields) store.GetString(kWebCastOptionsSection, f.pszName, w.*f.pMember);
  // The video window always starts at the top left.
  w.nVideoLeft = 0;
  w.nVideoTop = 0;
  std::string face;
  // Each font value is applied only when its key is found, so a store holding just some of them
  // changes those and leaves the rest of the font alone.
  if (store.GetString(kWebCastOptionsSection, "FontName", face)) {
    std::u16string u = Utf8ToUtf16(face);
    // Leaves room for the terminating null in the fixed-size face name. The length counts UTF-16
    // units, not characters.
    if (u.size() > LF_FACESIZE - 1) u.resize(LF_FACESIZE - 1);
    w.CaptionFont.SetFaceName(u);
  }
  // Left unset because it is read only after GetInt has reported a value.
  int n;
  if (store.GetInt(kWebCastOptionsSection, "FontHeight", n)) w.CaptionFont.yHeight = n;
  // The store holds signed integers, and the cast restores the bits: 0x80000000 is saved as
  // -2147483648 and comes back as 0x80000000.
  if (store.GetInt(kWebCastOptionsSection, "FontEffects", n)) w.CaptionFont.dwEffects = static_cast<uint32_t>(n);
  // Only the low byte fits the field: a stored 390 gives 134.
  if (store.GetInt(kWebCastOptionsSection, "FontCharSet", n)) w.CaptionFont.bCharSet = static_cast<uint8_t>(n & 0xFF);
  if (store.GetInt(kWebCastOptionsSection, "FontColor", n)) w.CaptionFont.crTextColor = static_cast<uint32_t>(n);
}

// Writes every listed field, defaults included. After a save, a changed default in the code no
// longer reaches that store, because Load finds the old value there.
void ExportOptions::Save(CSettingsStore& store) const {
  for (const IntField& f : kIntFields) store.SetInt(kExportOptionsSection, f.pszName, this->*f.pMember);
  for (const TextField& f : kTextFields) store.SetString(kExportOptionsSection, f.pszName, this->*f.pMember);
  for (int c = 0; c < kGridColumnCount; ++c) store.SetInt(kExportColsSection, kGridColumnNames[c], ExportCols.Flag(c));

  const WebCastOptions& w = WebCast;
  for (const WebIntField& f : kWebIntFields) store.SetInt(kWebCastOptionsSection, f.pszName, w.*f.pMember);
  for (const WebTextField& f : kWebTextFields) store.SetString(kWebCastOptionsSection, f.pszName, w.*f.pMember);
  // The record holds the face name in UTF-16 and the store in UTF-8; Load converts it back. These
  // five keys are spelled out in both methods and must stay the same in each.
  store.SetString(kWebCastOptionsSection, "FontName", Utf16ToUtf8(w.CaptionFont.FaceName()));
  store.SetInt(kWebCastOptionsSection, "FontHeight", w.CaptionFont.yHeight);
  store.SetInt(kWebCastOptionsSection, "FontEffects", static_cast<int32_t>(w.CaptionFont.dwEffects));
  store.SetInt(kWebCastOptionsSection, "FontCharSet", w.CaptionFont.bCharSet);
  // Signed for the store, as with the effects; white, 0xFFFFFF, is saved as 16777215.
  store.SetInt(kWebCastOptionsSection, "FontColor", static_cast<int32_t>(w.CaptionFont.crTextColor));
}
