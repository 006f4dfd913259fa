// Caption device facade: construction, selection, profiles, capabilities, palettes, file mode and the
// document's caption building.
#include "devices/CCaptionControl.h"

#include <algorithm>
#include <cstring>

#include "devices/CCapTrigger.h"
#include "devices/ICaptionDeviceHost.h"
#include "devices/ICaptionKeyer.h"
#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"

// Keeps one working device block for the selected type beside a stored profile for each type, and
// runs the document's caption builders on that block. Selecting a type copies its stored profile
// into the block, and SyncType follows whenever the profile or the block is replaced. Exports
// borrow the same block: BeginFileMode saves the live settings in this struct, the builder works
// through a context that points at the block, and EndFileMode puts the settings back. The output
// thread has its own block but sends through this object, so its trigger must be stopped before
// this object goes.
struct CCaptionControl::Saved {
  int m_nDeviceType = 0;
  int m_nColumns = 32, m_nRows = 15;
  int32_t m_nIsOpen = 0;
  int32_t m_nPadControlPairs = 0;
  int32_t m_nEnaLineInit = 0;
  int32_t m_nFileMode = 0;
  uint16_t m_wChannel = kCapChanCC1;
};

namespace {

// The position is the colour number less one, so reordering changes what GetPaletteIndex returns.
// 0xFFFFFF stands at positions 2 and 15; the search stops at the first and gives 3.
constexpr uint32_t kPaletteDvd[16] = {0x000000, 0x202020, 0xFFFFFF, 0x0000FF, 0x808080, 0xC0C0C0,
                                      0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080,
                                      0x808000, 0x800080, 0x008080, 0xFFFFFF};
// Uses 0x7D and 0xE1 levels where the other table has 0x80 and 0xC0, hence the separate colour
// substitutions in GetPaletteIndex.
constexpr uint32_t kPaletteScenarist[16] = {0xFF0000, 0x0000FF, 0x000000, 0xFFFFFF, 0x00FF00, 0xFF00FF,
                                            0x00FFFF, 0x7D7D00, 0x7D7D7D, 0xE1E1E1, 0x00007D, 0x007D00,
                                            0x7D0000, 0xFF00DE, 0x007DDE, 0x7D007D};

}  // namespace

CCaptionControl::CCaptionControl() {
  CapDevInit(&m_block);
  m_block.SubtitleCard = CapDevCardRoutines();
  m_serialLink.SetPortMap(&m_comPorts);
  m_tapi.SetComPortMap(&m_comPorts);
  for (int t = 0; t < kCapDevTypeCount; ++t) {
    // The block serves as a scratch area here: each type is set in turn and the profile that
    // results is kept as that type's default.
    CapDevSetType(&m_block, static_cast<unsigned>(t));
    m_profiles[t] = m_block.Profile;
    // A stored profile must not carry an open state, or selecting the type would make a closed
    // device look open.
    m_profiles[t].Handle = 0;
    m_profiles[t].IsOpen = 0;
    m_popDelta[t] = 1;
    m_clearDelta[t] = 0;
  }
  // The loop leaves the block on the last type, so it goes back to type 0 before the preamble is
  // built and the type is synchronised.
  CapDevSetType(&m_block, 0);
  CapDevBuildPreamble(&m_block);
  SyncType();
  std::copy(std::begin(kPaletteDvd), std::end(kPaletteDvd), m_paletteDvd.begin());
  std::copy(std::begin(kPaletteScenarist), std::end(kPaletteScenarist), m_paletteScenarist.begin());
}

CCaptionControl::~CCaptionControl() {
  if (IsFileMode()) EndFileMode();
  Shutdown();
  // Only the trigger created here is stopped; one passed to SetTrigger belongs to its giver. The
  // stop comes while this object is still whole, because the thread sends through it.
  if (m_pTrigger != nullptr && m_pTrigger == m_pOwnTrigger.get()) m_pTrigger->StopThread();
}

void CCaptionControl::SetTrigger(CCapTrigger* p) {
  // The old trigger is stopped even when the same one is passed again. A null pointer makes
  // GetTrigger fall back to the object's own trigger.
  if (m_pTrigger != nullptr && m_pTrigger->IsRunning()) m_pTrigger->StopThread();
  m_pTrigger = p;
}

CCapTrigger* CCaptionControl::GetTrigger() {
  if (m_pTrigger == nullptr) {
    if (m_pOwnTrigger == nullptr) m_pOwnTrigger = std::make_unique<CCapTrigger>();
    m_pTrigger = m_pOwnTrigger.get();
  }
  // Repeated on each call, so a host, clock or distributor set since the last call reaches the
  // trigger here.
  m_pTrigger->SetContext(this, GetLiveDistributor(), m_pHost, m_pClock);
  return m_pTrigger;
}

void CCaptionControl::SetClock(const IClock* p) {
  // The links get the clock at once, the trigger at the next GetTrigger.
  m_pClock = p;
  m_serialLink.SetClock(p);
  m_tcpLink.SetClock(p);
}

// The host's distributor comes first, then the one set here, then the null stream, so the result
// is never null.
IBwkStream* CCaptionControl::GetLiveDistributor() {
  IBwkStream* p = m_pHost != nullptr ? m_pHost->LiveDistributor() : nullptr;
  if (p == nullptr) p = m_pLiveDistributor;
  return p != nullptr ? p : &m_nullStream;
}

// ---- Selection and profiles -----------------------------------------------------------------------------

int CCaptionControl::SelectDevice(int nDeviceType, bool bOnlyIfChanged) {
  m_nError = 0;
  if (nDeviceType < 0 || nDeviceType >= kCapDevTypeCount) {
    m_nError = 9200;
    ShowDeviceError(m_nError);
    return m_nError;
  }
  // Without bOnlyIfChanged, the current type is loaded again from its stored profile, which
  // discards changes made in the block alone.
  if (bOnlyIfChanged && nDeviceType == m_nDeviceType) return 0;
  // Closing has to come first: the assignment below overwrites the profile, with its handle and
  // open flag.
  if (IsDeviceOpen()) CloseDevice();
  m_block.Profile = m_profiles[nDeviceType];
  SyncType();
  return 0;
}

bool CCaptionControl::GetProfile(CaptionDeviceProfile* pOut, int nType) {
  m_nError = 0;
  if (nType >= kCapDevTypeCount) {
    m_nError = 9200;
    ShowDeviceError(m_nError);
    return false;
  }
  // A negative type is accepted but copies nothing, and the result is still TRUE; here it does not
  // stand for the current type as it does in SetProfile.
  if (nType >= 0 && pOut != nullptr) *pOut = m_profiles[nType];
  return true;
}

bool CCaptionControl::SetProfile(const CaptionDeviceProfile* pProfile, int nType) {
  m_nError = 0;
  if (nType < 0) nType = m_nDeviceType;
  if (nType >= kCapDevTypeCount) {
    m_nError = 9200;
    ShowDeviceError(m_nError);
    return false;
  }
  // A null profile fails with m_nError left at 0 and no message, unlike a type out of range.
  if (pProfile == nullptr) return false;
  m_profiles[nType] = *pProfile;
  // The current type's profile also goes into the block; otherwise it would take effect only at
  // the next selection.
  if (nType == m_nDeviceType) {
    m_block.Profile = *pProfile;
    SyncType();
  }
  return true;
}

void CCaptionControl::GetDeviceBlock(CaptionDeviceBlock* pOut) const {
  if (pOut != nullptr) std::memcpy(pOut, &m_block, sizeof m_block);
}

// The stored profiles stay as they were, so a later SelectDevice that reloads the type replaces
// the profile set here.
void CCaptionControl::SetDeviceBlock(const CaptionDeviceBlock* pBlock) {
  if (pBlock == nullptr) return;
  std::memcpy(&m_block, pBlock, sizeof m_block);
  SyncType();
}

void CCaptionControl::SetDefaultRowWidth() { m_block.CharsPerLine = IsCaptionDevice() ? 32 : 50; }

// The reference is to a member that the next call overwrites, so copy the name to keep it. A type
// beyond the last leaves the previous name in place.
const std::string& CCaptionControl::GetDeviceName(int nType) {
  if (nType < 0) nType = m_nDeviceType;
  if (nType < kCapDevTypeCount) m_strName = CapDevGetName(static_cast<unsigned>(nType));
  return m_strName;
}

const std::string& CCaptionControl::GetDeviceShortName(int) {
  m_strShortName = CapDevGetShortName(static_cast<unsigned>(m_nDeviceType));
  return m_strShortName;
}

const std::string& CCaptionControl::GetChannelName(uint16_t wMask) {
  if (wMask == 0) wMask = m_block.Channel;
  static const char* const kNames[8] = {"C1", "C2", "C3", "C4", "T1", "T2", "T3", "T4"};
  // Matches a single bit: 0x04 gives "C3" and 0x10 gives "T1". A mask with two bits, or a higher
  // one, leaves the previous name.
  for (int i = 0; i < 8; ++i)
    if (wMask == (1u << i)) m_strChannelName = kNames[i];
  return m_strChannelName;
}

// Replaces near colours by palette entries, then looks for an exact match. The result counts from
// 1, and 0 means no palette for the type or no such colour.
int CCaptionControl::GetPaletteIndex(int nType, uint32_t c) const {
  const std::array<uint32_t, 16>* pal = nullptr;
  if (nType == 15 || nType == 39) {
    switch (c) {
      // With the default palette, 0x00FF00 becomes 0x008000, found at position 10, so the result
      // is 11.
      case 0x00FF00: c = 0x008000; break;
      case 0x050505: c = 0x000000; break;
      case 0x404040: c = 0x202020; break;
      case 0x7D0000: case 0xC00000: case 0xFF0000: c = 0x800000; break;
      case 0xA4A0A0: c = 0xC0C0C0; break;
      default: break;
    }
    pal = &m_paletteDvd;
  } else if (nType == 16) {
    switch (c) {
      // 0x008000 becomes 0x007D00, at position 11 of the default palette, and gives 12. 0x00FF00
      // is an entry of its own here and is not replaced.
      case 0x008000: c = 0x007D00; break;
      case 0x050505: c = 0x000000; break;
      case 0x202020: case 0x404040: c = 0x7D7D7D; break;
      case 0x800000: case 0xC00000: c = 0x7D0000; break;
      case 0xA4A0A0: case 0xC0C0C0: c = 0xE1E1E1; break;
      default: break;
    }
    pal = &m_paletteScenarist;
  }
  if (pal == nullptr) return 0;
  for (int i = 0; i < 16; ++i)
    if ((*pal)[i] == c) return i + 1;
  return 0;
}

// ---- Capabilities ---------------------------------------------------------------------------------------

bool CCaptionControl::IsCaptionDevice(int nDeviceType) const {
  return CapDevIsCaptionDevice(nDeviceType < 0 ? m_nDeviceType : nDeviceType);
}

bool CCaptionControl::IsSubtitleDevice(int nDeviceType) const {
  return CapDevIsSubtitleDevice(nDeviceType < 0 ? m_nDeviceType : nDeviceType);
}

bool CCaptionControl::IsEncoderDevice(int nDeviceType) const {
  return CapDevIsEncoder(nDeviceType < 0 ? m_nDeviceType : nDeviceType);
}

bool CCaptionControl::IsFileDevice() const { return CapDevIsFileFormat(m_nDeviceType); }

int CCaptionControl::LayoutCaptionCell(const CCaptionEditCtrl& ctrl, CaptionLayoutInfo& info, std::u16string& text,
                                       std::vector<uint16_t>& attribs) {
  // GetCellText runs before LayoutCellText is entered, and the arguments are references, so the
  // layout sees the filled text and attributes.
  return LayoutCellText(GetCellText(ctrl, &info, text, attribs), info, text, attribs);
}

// The counterpart of LayoutCaptionCell for content without an edit control, with the default
// character format as its base; both end in LayoutCellText.
int CCaptionControl::LayoutCaptionContent(const CRichTextContent& content, bool dropSurplusBreaks,
                                          CaptionLayoutInfo& info, std::u16string& text,
                                          std::vector<uint16_t>& attribs) {
  const int n = GetContentCellText(content, DefaultCaptionCharFormat(), dropSurplusBreaks, &info, text, attribs);
  return LayoutCellText(n, info, text, attribs);
}

int CCaptionControl::LayoutCellText(int n, CaptionLayoutInfo& info, const std::u16string& text,
                                    const std::vector<uint16_t>& attribs) {
  // An indent outside 0 to 50 is replaced by 0, not clamped: 51 gives 0.
  if (info.Indent < 0 || info.Indent > 50) info.Indent = 0;
  // Cleared first, so that a status left by an earlier layout cannot choose the error below. Any
  // failure other than the two row statuses gives 9204.
  m_block.Status = 0;
  if (CapDevLayoutRows(&m_block, &info, text.c_str(), n, attribs.empty() ? nullptr : attribs.data())) return 0;
  if (m_block.Status == kCapDevStatusNoRows) return 9207;
  if (m_block.Status == kCapDevStatusTooManyRows) return 9208;
  return 9204;
}

bool CCaptionControl::IsKeyerType() const { return m_nDeviceType == 18 || m_nDeviceType == 31; }

uint16_t CCaptionControl::GetSendFrames(int nEffect) {
  // In the four frame counts, -1 stands for the block's default effect.
  if (nEffect == -1) nEffect = m_block.DefEffect;
  // The keyer's own figures apply only when one is attached; a keyer type without one falls
  // through to the device library's count.
  if (IsKeyerType() && m_pKeyer != nullptr) return 8;
  return CapDevGetSendFrames(&m_block, nEffect);
}

uint16_t CCaptionControl::GetCommandFrames(int nEffect) {
  if (nEffect == -1) nEffect = m_block.DefEffect;
  if (IsKeyerType() && m_pKeyer != nullptr) return static_cast<uint16_t>(m_pKeyer->CommandFrames(nEffect));
  return CapDevGetCommandFrames(&m_block, 0);
}

uint16_t CCaptionControl::GetCardFrames(int nEffect) {
  if (nEffect == -1) nEffect = m_block.DefEffect;
  if (IsKeyerType() && m_pKeyer != nullptr) return static_cast<uint16_t>(m_pKeyer->DisplayFrames(nEffect));
  return CapDevGetCodiFrames(&m_block, nEffect);
}

uint16_t CCaptionControl::GetCommandFramesEx(int nEffect, bool bWithBlank) {
  if (nEffect == -1) nEffect = m_block.DefEffect;
  // Type 18 takes 5 frames with or without a keyer attached, type 31 only with one.
  if (m_nDeviceType == 18 || (m_nDeviceType == 31 && m_pKeyer != nullptr)) return 5;
  return CapDevGetCommandFramesEx(&m_block, nEffect, bWithBlank);
}

bool CCaptionControl::BeginFileMode(int nDeviceType, uint16_t wChannel) {
  // A file mode still active is ended first, so that the struct saves the live settings and not
  // those of the earlier export.
  if (IsFileMode()) EndFileMode();
  // Closed before the settings are saved, so the saved open flag is the one left after closing.
  CloseDevice();
  auto s = std::make_unique<Saved>();
  s->m_nDeviceType = m_nDeviceType;
  s->m_nColumns = m_nScreenColumns;
  s->m_nRows = m_nScreenRows;
  s->m_nIsOpen = m_block.Profile.IsOpen;
  s->m_nPadControlPairs = m_block.PadControlPairs;
  s->m_nEnaLineInit = m_block.EnaLineInit;
  s->m_nFileMode = m_block.FileMode;
  s->m_wChannel = m_block.Channel;
  m_pSaved = std::move(s);
  SetScreenSize(32, 15);
  // A negative type keeps the current device. If the selection fails, EndFileMode undoes the
  // screen size, so the caller has nothing to restore.
  if (nDeviceType >= 0 && SelectDevice(nDeviceType) != 0) {
    EndFileMode();
    return false;
  }
  PrepareFileModeBlock(m_block, m_nDeviceType, wChannel);
  return true;
}

void CCaptionControl::EndFileMode() {
  if (!m_pSaved) return;
  // Taken out of the member first, so a second call finds nothing saved and returns.
  std::unique_ptr<Saved> s = std::move(m_pSaved);
  // SelectDevice closes a device it finds open, so the flag is cleared before the old type comes
  // back.
  m_block.Profile.IsOpen = 0;
  if (s->m_nDeviceType != m_nDeviceType) SelectDevice(s->m_nDeviceType);
  SetScreenSize(s->m_nColumns, s->m_nRows);
  m_block.PadControlPairs = s->m_nPadControlPairs;
  m_block.EnaLineInit = s->m_nEnaLineInit;
  m_block.FileMode = s->m_nFileMode;
  m_block.Channel = s->m_wChannel;
  // Restored after SelectDevice, which loads a whole profile over this flag.
  m_block.Profile.IsOpen = s->m_nIsOpen;
  CapDevClearOutput(&m_block);
}

void CCaptionControl::SetExportProgram(int nProgram) {
  if (nProgram < 0 || nProgram > 5) {
    m_strMessagePrefix.clear();
    return;
  }
  // Programs 0 to 5 become A to F, so 2 gives "Error exporting Program C". Callers pass -1 to
  // clear the prefix.
  m_strMessagePrefix = std::string("Error exporting Program ") + static_cast<char>('A' + nProgram) + "\n\n";
}

CaptionBuildContext CCaptionControl::MakeContext() {
  CaptionBuildContext ctx;
  // The block is passed by pointer and the prefix by copy: later block changes show in the
  // context, but SetExportProgram must run before this call to have an effect.
  ctx.m_pBlock = &m_block;
  ctx.m_pReporter = m_pReporter;
  ctx.m_bSuppressMessages = m_bCalculating;
  ctx.m_strMessagePrefix = m_strMessagePrefix;
  return ctx;
}

bool CCaptionControl::FormatRowBytes(CQuilloDoc& doc, int nFirst, int nLast, uint16_t& nDisplayMode, bool& bAllBlank,
                                     int nProgram) {
  CaptionBuildContext ctx = MakeContext();
  // The leading :: picks the free function; without it, the name would find this member.
  return ::FormatRowBytes(doc, ctx, nFirst, nLast, nDisplayMode, bAllBlank, nProgram);
}

bool CCaptionControl::BuildCaptionStream(CQuilloDoc& doc, CCaptionCache& cache, bool bDuplicateCodes,
                                         bool bUnreadOption1, bool bUnreadOption2, bool bUnreadOption3, int nProgram) {
  CaptionBuildContext ctx = MakeContext();
  return ::BuildCaptionStream(doc, ctx, cache, bDuplicateCodes, bUnreadOption1, bUnreadOption2, bUnreadOption3,
                              nProgram);
}

bool CCaptionControl::EncodeProgramRows(const CQuilloDoc& doc, CCapStream& stream, bool bUnreadOption1,
                                        bool bSkipOrderCheck, bool bUnreadOption2, bool bThreeFrame, bool bScc,
                                        int nProgram, uint32_t nLowestFrame) {
  CaptionBuildContext ctx = MakeContext();
  return ::EncodeProgramRows(doc, ctx, stream, bUnreadOption1, bSkipOrderCheck, bUnreadOption2, bThreeFrame, bScc,
                             nProgram, nLowestFrame);
}

int CCaptionControl::EncodeProgramToStream(const CQuilloDoc& doc, const CaptionFileEncodeRequest& request,
                                           CCapStream& stream, IReporter& reporter) {
  const int nProgram = request.nProgram < 0 ? doc.GetCurrentProgram() : request.nProgram;
  // On failure BeginFileMode has already restored the settings, so returning without EndFileMode
  // is right.
  if (!BeginFileMode(request.nDeviceType, doc.GetProgramChannel(nProgram))) return kErrExportFailed;
  SetExportProgram(nProgram);
  CaptionBuildContext ctx = MakeContext();
  // The caller's reporter takes the place of the facade's own for this one export.
  ctx.m_pReporter = &reporter;
  ::EncodeProgramRows(doc, ctx, stream, false, request.bSkipOrderCheck, false, request.bThreeFrame, request.bScc,
                      request.nProgram, request.nLowestFrame);
  SetExportProgram(-1);
  EndFileMode();
  // The context is a local that EndFileMode does not touch, so the builder's error number is still
  // there; 0 means no error.
  return ctx.m_nErrorId;
}

int CCaptionControl::EncodeProgramToCache(const CQuilloDoc& doc, const CaptionCacheEncodeRequest& request,
                                          CCaptionCache& cache, IReporter& reporter) {
  const int nProgram = request.nProgram < 0 ? doc.GetCurrentProgram() : request.nProgram;
  if (!BeginFileMode(request.nDeviceType, doc.GetProgramChannel(nProgram))) return kErrExportFailed;
  SetExportProgram(nProgram);
  CaptionBuildContext ctx = MakeContext();
  ctx.m_pReporter = &reporter;
  const bool bBuilt = ::BuildCaptionStream(doc, ctx, cache, request.bDuplicateControlCodes, false, false, false,
                                           request.nProgram);
  SetExportProgram(-1);
  EndFileMode();
  // A recorded error takes precedence. kFormatNoOutput is for a build that returned FALSE without
  // one.
  if (ctx.m_nErrorId != 0) return ctx.m_nErrorId;
  return bBuilt ? 0 : kFormatNoOutput;
}

int CCaptionControl::BuildLine21FrameTable(CQuilloDoc& doc, CLine21FrameTable& table, int nProgram) {
  // Works on the block as it stands, without entering file mode, so the current device type and
  // channel apply.
  CaptionBuildContext ctx = MakeContext();
  return ::BuildLine21FrameTable(doc, ctx, table, nProgram);
}

// The device values are copied at the time of the call, so the context has to be filled again
// after a change of device or block.
void CCaptionControl::FillFormatContext(FormatContext& ctx) {
  ctx.pCaptionData = this;
  ctx.device.bCaptionDevice = IsCaptionDevice();
  ctx.device.nDeviceType = m_nDeviceType;
  ctx.device.nRowWidth = m_block.CharsPerLine;
  ctx.device.bEnaBlankFrames = m_block.EnaBlankFrames != 0;
  ctx.device.nBlankFrames = m_block.BlankFrames;
  ctx.device.bDuplicateControlCodes = m_block.DoubleCodes != 0;
}
