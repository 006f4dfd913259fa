// Caption device facade, file-mode slice.
#include "devices/CCaptionControl.h"

#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"

struct CCaptionControl::Saved {
  int m_nDeviceType = 0;
  int m_nColumns = 32, m_nRows = 15;
  int32_t m_nIsOpen = 0;
  int32_t m_nPadControlPairs = 0;
  int32_t m_nEnaLineInit = 0;
  int32_t m_nFileMode = 0;
  uint16_t m_wChannel = kCapChanCC1;
};

CCaptionControl::CCaptionControl() { CapDevInit(&m_block); }

CCaptionControl::~CCaptionControl() = default;

int CCaptionControl::SelectDevice(int nDeviceType, bool bOnlyIfChanged) {
  if (nDeviceType < 0 || nDeviceType >= kCapDevTypeCount) return 9200;
  if (bOnlyIfChanged && nDeviceType == m_nDeviceType) return 0;
  CloseDevice();
  m_nDeviceType = nDeviceType;
  CapDevSetType(&m_block, static_cast<unsigned>(nDeviceType));
  return 0;
}

void CCaptionControl::CloseDevice() {
  // File mode has no connection; a live link (a later slice) closes its transport here.
  if (!IsFileMode()) m_block.Profile.IsOpen = 0;
  CapDevClearOutput(&m_block);
}

bool CCaptionControl::IsCaptionDevice(int nDeviceType) const {
  return CapDevIsCaptionDevice(nDeviceType < 0 ? m_nDeviceType : nDeviceType);
}

bool CCaptionControl::IsSubtitleDevice(int nDeviceType) const {
  return CapDevIsSubtitleDevice(nDeviceType < 0 ? m_nDeviceType : nDeviceType);
}

void CCaptionControl::SetDefaultRowWidth() { m_block.CharsPerLine = IsCaptionDevice() ? 32 : 50; }

int CCaptionControl::LayoutCaptionCell(const CCaptionEditCtrl& ctrl, CaptionLayoutInfo& info, std::u16string& text,
                                       std::vector<uint16_t>& attribs) {
  int n = GetCellText(ctrl, &info, text, attribs);
  if (info.Indent < 0 || info.Indent > 50) info.Indent = 0;
  m_block.Status = 0;
  if (CapDevLayoutRows(&m_block, &info, text.c_str(), n, attribs.empty() ? nullptr : attribs.data())) return 0;
  if (m_block.Status == kCapDevStatusNoRows) return 9207;
  if (m_block.Status == kCapDevStatusTooManyRows) return 9208;
  return 9204;
}

uint16_t CCaptionControl::GetSendFrames(int nEffect) { return CapDevGetSendFrames(&m_block, nEffect); }
uint16_t CCaptionControl::GetCommandFrames(int nEffect) { return CapDevGetCommandFrames(&m_block, nEffect); }
uint16_t CCaptionControl::GetCommandFramesEx(int nEffect, bool bWithBlank) {
  return CapDevGetCommandFramesEx(&m_block, nEffect, bWithBlank);
}

bool CCaptionControl::BeginFileMode(int nDeviceType, uint16_t wChannel) {
  if (IsFileMode()) EndFileMode();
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
  if (nDeviceType >= 0 && SelectDevice(nDeviceType) != 0) {
    EndFileMode();
    return false;
  }
  PrepareFileModeBlock(m_block, m_nDeviceType, wChannel);
  return true;
}

void CCaptionControl::EndFileMode() {
  if (!m_pSaved) return;
  std::unique_ptr<Saved> s = std::move(m_pSaved);
  m_block.Profile.IsOpen = 0;
  if (s->m_nDeviceType != m_nDeviceType) SelectDevice(s->m_nDeviceType);
  SetScreenSize(s->m_nColumns, s->m_nRows);
  m_block.PadControlPairs = s->m_nPadControlPairs;
  m_block.EnaLineInit = s->m_nEnaLineInit;
  m_block.FileMode = s->m_nFileMode;
  m_block.Channel = s->m_wChannel;
  m_block.Profile.IsOpen = s->m_nIsOpen;
  CapDevClearOutput(&m_block);
}

void CCaptionControl::SetExportProgram(int nProgram) {
  if (nProgram < 0 || nProgram > 5) {
    m_strMessagePrefix.clear();
    return;
  }
  m_strMessagePrefix = std::string("Error exporting Program ") + static_cast<char>('A' + nProgram) + "\n\n";
}

CaptionBuildContext CCaptionControl::MakeContext() {
  CaptionBuildContext ctx;
  ctx.m_pBlock = &m_block;
  ctx.m_pReporter = m_pReporter;
  ctx.m_bSuppressMessages = m_bCalculating;
  ctx.m_strMessagePrefix = m_strMessagePrefix;
  return ctx;
}

bool CCaptionControl::FormatRowBytes(CQuilloDoc& doc, int nFirst, int nLast, uint16_t& nDisplayMode, bool& bAllBlank,
                                     int nProgram) {
  CaptionBuildContext ctx = MakeContext();
  return ::FormatRowBytes(doc, ctx, nFirst, nLast, nDisplayMode, bAllBlank, nProgram);
}

bool CCaptionControl::BuildCaptionStream(CQuilloDoc& doc, CCaptionCache& cache, bool bDuplicateCodes, bool bMode1,
                                         bool bMode2, bool bFlag3, int nProgram) {
  CaptionBuildContext ctx = MakeContext();
  return ::BuildCaptionStream(doc, ctx, cache, bDuplicateCodes, bMode1, bMode2, bFlag3, nProgram);
}

bool CCaptionControl::EncodeProgramRows(const CQuilloDoc& doc, CCapStream& stream, bool bMode, bool bSkipOrderCheck,
                                        bool bMode2, bool bThreeFrame, bool bScc, int nProgram, uint32_t nLowestFrame) {
  CaptionBuildContext ctx = MakeContext();
  return ::EncodeProgramRows(doc, ctx, stream, bMode, bSkipOrderCheck, bMode2, bThreeFrame, bScc, nProgram,
                             nLowestFrame);
}

int CCaptionControl::EncodeProgramToStream(const CQuilloDoc& doc, const CaptionFileEncodeRequest& request,
                                           CCapStream& stream, IReporter& reporter) {
  const int nProgram = request.nProgram < 0 ? doc.GetCurrentProgram() : request.nProgram;
  if (!BeginFileMode(request.nDeviceType, doc.GetProgramChannel(nProgram))) return kErrExportFailed;
  SetExportProgram(nProgram);
  CaptionBuildContext ctx = MakeContext();
  ctx.m_pReporter = &reporter;
  ::EncodeProgramRows(doc, ctx, stream, false, request.bSkipOrderCheck, false, request.bThreeFrame, request.bScc,
                      request.nProgram, request.nLowestFrame);
  SetExportProgram(-1);
  EndFileMode();
  return ctx.m_nErrorId;
}

int CCaptionControl::BuildLine21FrameTable(CQuilloDoc& doc, CLine21FrameTable& table, int nProgram) {
  CaptionBuildContext ctx = MakeContext();
  return ::BuildLine21FrameTable(doc, ctx, table, nProgram);
}

void CCaptionControl::FillFormatContext(FormatContext& ctx) {
  ctx.pCaptionData = this;
  ctx.device.bCaptionDevice = IsCaptionDevice();
  ctx.device.nDeviceType = m_nDeviceType;
  ctx.device.nRowWidth = m_block.CharsPerLine;
  ctx.device.bEnaBlankFrames = m_block.EnaBlankFrames != 0;
  ctx.device.nBlankFrames = m_block.BlankFrames;
}
