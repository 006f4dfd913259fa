// The caption document: construction, reset, copies and the program-level members (see CQuilloDoc.h).
#include "document/CQuilloDoc.h"

#include <algorithm>

// The text service must be in place before DeleteContents, because ClearProgram hands
// m_pTextService to each program it refills. No observer can have subscribed yet, so the
// DocumentReplaced notice sent at the end reaches nobody.
CQuilloDoc::CQuilloDoc() : m_pOwnTextService(CreateCaptionTextService()) {
  SetTextService(m_pOwnTextService.get());
  DeleteContents();
}
CQuilloDoc::~CQuilloDoc() = default;

// Builds a text service of its own before copying, since CopyFrom needs one to substitute for the
// original's. DeleteContents is not run here: the contents come from the other document.
CQuilloDoc::CQuilloDoc(const CQuilloDoc& other) : m_pOwnTextService(CreateCaptionTextService()) {
  SetTextService(m_pOwnTextService.get());
  CopyFrom(other);
}

// The self-assignment check spares a pointless copy of all six programs. Observers of this
// document stay subscribed and no notice goes out from here, so telling the views about the new
// contents is left to the caller.
CQuilloDoc& CQuilloDoc::operator=(const CQuilloDoc& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// Copies member by member, so a field added to the class must be added here too; otherwise a
// document restored from its copy silently keeps the newer value. The observers, the notice hold
// and the own compose control are left out.
void CQuilloDoc::CopyFrom(const CQuilloDoc& o) {
  // Everything but the services: a copy is bound to the same host, reporter and formatter, and to this
  // document's own text service when the original used its own.
  m_programs = o.m_programs;
  m_nCurrentProgram = o.m_nCurrentProgram;
  m_nTimeCodeMode = o.m_nTimeCodeMode;
  m_nVideoMode = o.m_nVideoMode;
  m_deviceAttribs = o.m_deviceAttribs;
  m_shotChanges = o.m_shotChanges;
  m_capStream = o.m_capStream;
  m_bModified = o.m_bModified;
  m_strPathName = o.m_strPathName;
  m_strTitle = o.m_strTitle;
  m_pHost = o.m_pHost;
  m_pReporter = o.m_pReporter;
  m_pRowFormatter = o.m_pRowFormatter;
  // Comes after m_programs is assigned, because SetTextService also rebinds each copied program.
  // Taking over the other document's own service as a plain pointer would leave this one with a
  // dangling pointer once the other is destroyed; a service that a caller supplied is shared as it
  // is.
  SetTextService(o.m_pTextService == o.m_pOwnTextService.get() ? m_pOwnTextService.get() : o.m_pTextService);
  m_pComposeCtrl = o.m_pComposeCtrl;
  m_cfDefaultCaptionFont = o.m_cfDefaultCaptionFont;

  m_nErrorId = o.m_nErrorId;
  m_nTimesFrameRate = o.m_nTimesFrameRate;
  m_nSavedDeviceType = o.m_nSavedDeviceType;
  m_nCurrentDeviceType = o.m_nCurrentDeviceType;
  m_bBusy = o.m_bBusy;
  m_nPlayoutMode = o.m_nPlayoutMode;
  m_bAutoSyncRunning = o.m_bAutoSyncRunning;
  m_bAutoSyncDisplayOnly = o.m_bAutoSyncDisplayOnly;
  m_bAutoRepeatRunning = o.m_bAutoRepeatRunning;
  m_bImportRunning = o.m_bImportRunning;
  m_bExportRunning = o.m_bExportRunning;
  m_bAbort = o.m_bAbort;
  m_bViewMark = o.m_bViewMark;
  m_bAutoSaveRunning = o.m_bAutoSaveRunning;
  m_bBackupRunning = o.m_bBackupRunning;
  m_bMovieChanged = o.m_bMovieChanged;
  m_bMovieOpen = o.m_bMovieOpen;
  m_bGlobalAttributes = o.m_bGlobalAttributes;
  m_bGlobalColors = o.m_bGlobalColors;
  m_nGlobalBackgroundIndex = o.m_nGlobalBackgroundIndex;
  m_nTextColorIndex = o.m_nTextColorIndex;
  m_nForegroundIndex = o.m_nForegroundIndex;
  m_nBackgroundIndex = o.m_nBackgroundIndex;
  m_nCurrentColorIndex = o.m_nCurrentColorIndex;
  m_bUsesBackgroundImages = o.m_bUsesBackgroundImages;
  m_subPadding = o.m_subPadding;
  m_capPadding = o.m_capPadding;
  m_nBreakOption = o.m_nBreakOption;
  m_nCharsPerLine = o.m_nCharsPerLine;
  m_nLinesPerCell = o.m_nLinesPerCell;
  m_szEndOnChar = o.m_szEndOnChar;
  m_szStartOnChar = o.m_szStartOnChar;
  m_bUseRowChars = o.m_bUseRowChars;
  m_nReformatBreakOptions = o.m_nReformatBreakOptions;
  m_nReformatCharsPerLine = o.m_nReformatCharsPerLine;
  m_nReformatLinesPerCell = o.m_nReformatLinesPerCell;
  m_nPasteBreakOptions = o.m_nPasteBreakOptions;
  m_nPasteCharsPerLine = o.m_nPasteCharsPerLine;
  m_nPasteLinesPerCell = o.m_nPasteLinesPerCell;
  m_szPasteEndOnChar = o.m_szPasteEndOnChar;
  m_szPasteStartOnChar = o.m_szPasteStartOnChar;
  m_bAlternateBreak = o.m_bAlternateBreak;
  m_video = o.m_video;
  m_mpegInfo = o.m_mpegInfo;
  m_strImportPath = o.m_strImportPath;
  m_n708Service = o.m_n708Service;
  m_n708Language = o.m_n708Language;
  m_bExportMultiplePrograms = o.m_bExportMultiplePrograms;
  m_bWpmMode5CharsPerWord = o.m_bWpmMode5CharsPerWord;
  m_nAutoSyncRow = o.m_nAutoSyncRow;
  m_tcAutoSyncTime = o.m_tcAutoSyncTime;
  m_nAutoSyncLastRow = o.m_nAutoSyncLastRow;
  m_tcAutoSyncLastTime = o.m_tcAutoSyncLastTime;
  m_nPlayoutRow = o.m_nPlayoutRow;
  m_tcPlayoutTime = o.m_tcPlayoutTime;
  m_bTranscriptionMode2 = o.m_bTranscriptionMode2;
  m_bFollowValid = o.m_bFollowValid;
  m_tcFollow = o.m_tcFollow;
}

// Sets the document and its six programs together so that they use the same service. The pointer
// is not owned and must outlive its use here; the document's own service stays allocated even
// while another one replaces it.
void CQuilloDoc::SetTextService(IRichTextService* p) {
  m_pTextService = p;
  for (CGridData& g : m_programs) g.SetTextService(p);
}

// Resets document-level values only; the rows and program settings are left to ClearProgram. The
// paste parameters, the device types, the path name, the title and the services keep what they
// hold.
void CQuilloDoc::ResetDefaults() {
  // The values a new document starts with (the reformat parameters are those without a settings object).
  m_cfDefaultCaptionFont = DefaultCaptionCharFormat();
  m_nCurrentProgram = 0;
  m_nTimeCodeMode = 1;
  m_nVideoMode = 0;
  m_deviceAttribs.clear();
  m_shotChanges.Clear();
  m_capStream.Clear();
  m_nErrorId = 0;
  m_nTimesFrameRate = -1;
  m_bBusy = m_bAutoSyncRunning = m_bAutoSyncDisplayOnly = m_bAutoRepeatRunning = false;
  m_nPlayoutMode = 0;
  m_bImportRunning = m_bExportRunning = m_bAbort = false;
  m_bGlobalAttributes = m_bGlobalColors = false;
  m_nGlobalBackgroundIndex = 8;
  m_nTextColorIndex = 7;
  m_nForegroundIndex = 7;
  m_nBackgroundIndex = 8;
  m_nCurrentColorIndex = 7;
  m_bUsesBackgroundImages = false;
  m_subPadding = {};
  m_capPadding = {};
  m_nBreakOption = 0;
  m_nCharsPerLine = 26;
  m_nLinesPerCell = 2;
  m_szEndOnChar.clear();
  m_szStartOnChar.clear();
  m_bUseRowChars = false;
  m_nReformatBreakOptions = 10;
  m_nReformatCharsPerLine = 26;
  m_nReformatLinesPerCell = 2;
  m_bAlternateBreak = true;
  m_video = DocVideoSettings();
  m_mpegInfo = MpegStreamInfo();
  m_n708Service = 1;
  m_n708Language = 1;
  m_bExportMultiplePrograms = false;
}

// ResetDefaults has to run before the loop, since ClearProgram copies m_nTimeCodeMode into each
// program. The modified flag is cleared after the contents are in place, so an emptied document
// counts as unmodified.
void CQuilloDoc::DeleteContents() {
  // Without the hold, observers could get a removal and an insertion for each of the six programs,
  // up to 12 notices, while the document is only half reset.
  m_bNoticesHeld = true;
  ResetDefaults();
  for (int p = 0; p < kProgramCount; ++p) ClearProgram(p);
  m_bModified = false;
  // Released before the final notice, because NotifyChange drops anything sent while the hold is
  // on.
  m_bNoticesHeld = false;
  NotifyChange({DocumentChange::Kind::DocumentReplaced, m_nCurrentProgram, 0, 0});
}

// An empty range is dropped, so clearing a program without rows reports no removal. A negative
// program is replaced by the current index, which gives observers a real program number even if
// the current program changes later.
void CQuilloDoc::NotifyRows(DocumentChange::Kind kind, int nProgram, int nFirstRow, int nCount) {
  if (m_observers.Empty() || m_bNoticesHeld || nCount <= 0) return;
  NotifyChange({kind, nProgram < 0 ? m_nCurrentProgram : nProgram, nFirstRow, nCount});
}

// Only -1 stands for the current program; other values outside 0 to 5, such as -2 or 6, give null.
// Accessors that use Prog(-1) without a check rely on m_nCurrentProgram staying within 0 to 5, as
// SetCurrentProgram requires.
CGridData* CQuilloDoc::Prog(int nProgram) {
  if (nProgram == -1) nProgram = m_nCurrentProgram;
  if (nProgram < 0 || nProgram >= kProgramCount) return nullptr;
  return &m_programs[nProgram];
}

const CGridData* CQuilloDoc::Prog(int nProgram) const {
  if (nProgram == -1) nProgram = m_nCurrentProgram;
  if (nProgram < 0 || nProgram >= kProgramCount) return nullptr;
  return &m_programs[nProgram];
}

// Checks the program only; the row number goes to CGridData::GetRow as it is.
CGridRow* CQuilloDoc::Row(int nRow, int nProgram) {
  CGridData* g = Prog(nProgram);
  return g ? g->GetRow(nRow) : nullptr;
}

const CGridRow* CQuilloDoc::Row(int nRow, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g ? g->GetRow(nRow) : nullptr;
}

CGridData* CQuilloDoc::GetProgram(int nProgram) { return Prog(nProgram); }
const CGridData* CQuilloDoc::GetProgram(int nProgram) const { return Prog(nProgram); }

// An index outside 0 to 5 is refused, -1 included. The new index is stored before anyone is told,
// so callbacks already read the new program. The host is called even when the same program is
// chosen again, the observers only on a real change.
bool CQuilloDoc::SetCurrentProgram(int nProgram) {
  if (nProgram < 0 || nProgram >= kProgramCount) return false;
  const bool bChanged = m_nCurrentProgram != nProgram;
  m_nCurrentProgram = nProgram;
  if (m_pHost) m_pHost->CurrentProgramChanged(nProgram);
  if (bChanged) NotifyChange({DocumentChange::Kind::ProgramSwitched, nProgram, 0, 0});
  return true;
}

// The old row count is taken before Clear, as the removal notice needs it: a program of 25 rows
// reports rows 1 to 25 removed, then the new rows inserted. Both notices go out after the refill,
// so an observer reading rows on the first one already sees the new rows.
bool CQuilloDoc::ClearProgram(int nProgram) {
  CGridData* g = Prog(nProgram);
  if (!g) return false;
  const int nOld = g->GetRowCount();
  g->Clear(kNewProgramRows);
  // The service and the time-code mode are set again after Clear, so the program agrees with the
  // document whatever Clear leaves in them.
  g->SetTextService(m_pTextService);
  g->m_nTimeCodeMode = m_nTimeCodeMode;
  NotifyRows(DocumentChange::Kind::RowsRemoved, nProgram, 1, nOld);
  NotifyRows(DocumentChange::Kind::RowsInserted, nProgram, 1, g->GetRowCount());
  return true;
}

// A program out of range answers 0x01, the same as a program set to that channel.
uint16_t CQuilloDoc::GetProgramChannel(int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g ? g->m_wChannel : 0x01;
}

bool CQuilloDoc::SetProgramChannel(uint16_t wChannel, int nProgram) {
  CGridData* g = Prog(nProgram);
  if (!g) return false;
  g->m_wChannel = wChannel;
  return true;
}

uint16_t CQuilloDoc::GetProgramFieldMask() const { return Prog(-1)->m_wFieldMask; }

// Reaches the current program only, and the result is TRUE in every case.
bool CQuilloDoc::SetProgramFieldMask(uint16_t wMask) {
  Prog(-1)->m_wFieldMask = wMask;
  return true;
}

// Generates a getter and setter pair for one program flag. The getter gives FALSE both for a
// cleared flag and for a program out of range; the setter's result tells whether the program
// exists, not whether the value changed.
#define QUILLO_EXPORT_FLAG(Name, member)                         \
  bool CQuilloDoc::GetExport##Name(int nProgram) const {        \
    const CGridData* g = Prog(nProgram);                        \
    return g && g->member;                                      \
  }                                                             \
  bool CQuilloDoc::SetExport##Name(bool b, int nProgram) {      \
    CGridData* g = Prog(nProgram);                              \
    if (!g) return false;                                       \
    g->member = b;                                              \
    return true;                                                \
  }
// Expands to GetExportCaptionData and SetExportCaptionData over m_bExportCaptionData. A further
// flag needs a line here and both declarations in the class.
QUILLO_EXPORT_FLAG(CaptionData, m_bExportCaptionData)
QUILLO_EXPORT_FLAG(VChip, m_bExportVChip)
QUILLO_EXPORT_FLAG(Wink, m_bExportWink)
QUILLO_EXPORT_FLAG(WebTV, m_bExportWebTV)
#undef QUILLO_EXPORT_FLAG

void CQuilloDoc::GetCaptionExportSettings(CaptionEmbedSettings& s, bool bKeepMultiple) const {
  s.m_nCurrentProgram = m_nCurrentProgram;
  for (int p = 0; p < kProgramCount; ++p) {
    const CGridData& g = m_programs[p];
    CaptionEmbedProgram& e = s.m_programs[p];
    e.m_bEnable = g.m_bExportEnabled;
    e.m_wChannelMask = g.m_wChannel;
    e.m_bCaptionData = g.m_bExportCaptionData;
    e.m_bWebTV = g.m_bExportWebTV;
    e.m_bWink = g.m_bExportWink;
    e.m_bVChip = g.m_bExportVChip;
    e.m_dwServiceMap = g.m_dwServiceMap;
    e.m_dwLanguageMap = g.m_dwLanguageMap;
  }
  // The document's own flag is not altered; only the record loses it when bKeepMultiple is FALSE.
  s.m_bMultiplePrograms = bKeepMultiple && m_bExportMultiplePrograms;
}

// The inverse of GetCaptionExportSettings, except that the record's current program is ignored.
// Writing back a record fetched with bKeepMultiple FALSE turns the document's multiple-program
// flag off. A field added to one loop belongs in the other as well.
void CQuilloDoc::SetCaptionExportSettings(const CaptionEmbedSettings& s) {
  m_bExportMultiplePrograms = s.m_bMultiplePrograms;
  for (int p = 0; p < kProgramCount; ++p) {
    CGridData& g = m_programs[p];
    const CaptionEmbedProgram& e = s.m_programs[p];
    g.m_bExportEnabled = e.m_bEnable;
    g.m_wChannel = e.m_wChannelMask;
    g.m_bExportCaptionData = e.m_bCaptionData;
    g.m_bExportWebTV = e.m_bWebTV;
    g.m_bExportWink = e.m_bWink;
    g.m_bExportVChip = e.m_bVChip;
    g.m_dwServiceMap = e.m_dwServiceMap;
    g.m_dwLanguageMap = e.m_dwLanguageMap;
  }
}

// The block is overwritten in either case: with the stored values, or with defaults when the
// device type has no entry. The result tells which. Using find keeps a mere query from adding an
// entry.
bool CQuilloDoc::GetDeviceAttribs(DeviceAttribsBlock& block, int nDeviceType) const {
  if (nDeviceType == -1) nDeviceType = m_nCurrentDeviceType;
  auto it = m_deviceAttribs.find(nDeviceType);
  block = it == m_deviceAttribs.end() ? DeviceAttribsBlock() : it->second;
  return it != m_deviceAttribs.end();
}

void CQuilloDoc::SetDeviceAttribs(const DeviceAttribsBlock& block, int nDeviceType) {
  if (nDeviceType == -1) nDeviceType = m_nCurrentDeviceType;
  m_deviceAttribs[nDeviceType] = block;
}

// The result of GetDeviceAttribs can be ignored because a missing entry yields a default block,
// whose type is then returned.
int CQuilloDoc::GetDeviceBackgroundType(int nDeviceType) const {
  // With global colours the background type is the document's, kept with the current device type.
  if (m_bGlobalColors) nDeviceType = m_nCurrentDeviceType;
  DeviceAttribsBlock b;
  GetDeviceAttribs(b, nDeviceType);
  return b.BckgndType;
}

// Reads the whole block first so that its colours, margins and other values survive the write. A
// device type without an entry gains one made of defaults plus this type.
void CQuilloDoc::SetDeviceBackgroundType(int nType) {
  DeviceAttribsBlock b;
  GetDeviceAttribs(b, -1);
  b.BckgndType = nType;
  SetDeviceAttribs(b, -1);
}

// Generates text accessors bound to the current program. The getter returns a copy, so changing
// the result does not touch the document.
#define QUILLO_PROGRAM_TEXT(Get, Set, member)                                         \
  std::u16string CQuilloDoc::Get() const {                                            \
    const CGridData* g = Prog(-1);                                                    \
    return g ? g->member : std::u16string();                                          \
  }                                                                                   \
  void CQuilloDoc::Set(const std::u16string& s) {                                     \
    if (CGridData* g = Prog(-1)) g->member = s;                                       \
  }
QUILLO_PROGRAM_TEXT(GetExportFolder, SetExportFolder, m_strExportFolder)
QUILLO_PROGRAM_TEXT(GetExportFileName, SetExportFileName, m_strExportFileName)
QUILLO_PROGRAM_TEXT(GetExportDescription, SetExportDescription, m_strExportDescription)
QUILLO_PROGRAM_TEXT(GetProgramComment, SetProgramComment, m_strComment)
#undef QUILLO_PROGRAM_TEXT

std::u16string CQuilloDoc::GetImagePrefix(int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g ? g->m_strImagePrefix : std::u16string();
}
std::u16string CQuilloDoc::GetScriptName(int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g ? g->m_strScriptName : std::u16string();
}
// These setters reach the current program alone, while the matching getters accept a program
// number.
void CQuilloDoc::SetImagePrefix(const std::u16string& s) { Prog(-1)->m_strImagePrefix = s; }
void CQuilloDoc::SetScriptName(const std::u16string& s) { Prog(-1)->m_strScriptName = s; }

int CQuilloDoc::GetImageKerning() const { return Prog(-1)->m_nImageKerning; }
int CQuilloDoc::GetImageLineSpacing() const { return Prog(-1)->m_nImageLineSpacing; }
int CQuilloDoc::GetImageSpaceWidth() const { return Prog(-1)->m_nImageSpaceWidth; }
int CQuilloDoc::GetImageExtraAdjust() const { return Prog(-1)->m_nImageExtraAdjust; }
// The image setters store the number unchecked, and neither mark the document modified nor notify
// observers; a caller that needs either must do it.
void CQuilloDoc::SetImageKerning(int n) { Prog(-1)->m_nImageKerning = n; }
void CQuilloDoc::SetImageLineSpacing(int n) { Prog(-1)->m_nImageLineSpacing = n; }
void CQuilloDoc::SetImageSpaceWidth(int n) { Prog(-1)->m_nImageSpaceWidth = n; }

// Without a formatter the two output arguments stay as the caller set them. The two unnamed
// integers are ignored, and a program of -1 is passed on unresolved.
bool CQuilloDoc::FormatRowBytes(int nFirst, int nLast, uint16_t& nDisplayMode, bool& bAllBlank, int, int,
                                int nProgram) {
  if (!m_pRowFormatter) return false;
  return m_pRowFormatter->FormatRowBytes(*this, nFirst, nLast, nDisplayMode, bAllBlank, nProgram);
}

// Takes the first entry inside the window, not the closest. With 30 frames per second and t at
// frame 300, an entry at 260 is passed over (d = 40), one at 275 is taken (d = 25) even if another
// lies at 298, and one at 340 ends the search (d = -40). The early end needs time codes that rise
// with the list. `out` is written only on success.
bool CQuilloDoc::SnapToShotChange(const CTimecode& t, CTimecode& out,
                                  const std::function<bool(int32_t, CTimecode&)>& frameToTimecode) const {
  // Calling an empty std::function would throw, so a missing converter counts as no match.
  if (m_shotChanges.IsEmpty() || !frameToTimecode) return false;
  const int64_t w = CTimecode::FramesPerSecondOf(t.GetMode());
  for (const ShotChangeItem& item : m_shotChanges.GetItems()) {
    CTimecode c;
    c.Init(t.GetMode());
    // A frame that cannot be converted ends the whole search; later entries are not tried.
    if (!frameToTimecode(item.m_nFirstFrame, c)) return false;
    // Widened before subtracting so that two distant frame counts cannot overflow.
    const int64_t d = static_cast<int64_t>(t.GetFrames()) - c.GetFrames();
    if (d >= -w && d <= w) {
      out = c;
      return true;
    }
    if (d < -w) return false;  // the list is ordered: later entries are further away
  }
  return false;
}

// The bounds are in milliseconds but the list holds movie frames, so the document's video
// frame-rate index goes along to relate the two.
void CQuilloDoc::GetShotChangesInRange(int64_t nFromMs, int64_t nToMs, std::vector<int32_t>& out) const {
  m_shotChanges.GetInRange(nFromMs, nToMs, m_video.m_nVideoFrameRate, out);
}

// The host is told only when the list accepted the frame. Shot-change edits go to the host and not
// to the observers, and ClearShotChanges tells neither.
bool CQuilloDoc::AddShotChange(int32_t nFrame) {
  if (!m_shotChanges.Add(nFrame)) return false;
  if (m_pHost) m_pHost->ShotChangesChanged();
  return true;
}

bool CQuilloDoc::RemoveShotChange(int32_t nFrame) {
  if (!m_shotChanges.Remove(nFrame)) return false;
  if (m_pHost) m_pHost->ShotChangesChanged();
  return true;
}
