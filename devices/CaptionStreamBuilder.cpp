// Caption stream builder: rows to timed CEA-608 caption bytes through the caption-device library.
#include "devices/CaptionStreamBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "codec/CaptionCells.h"
#include "codec/CaptionColours.h"
#include "codec/CaptionPacing.h"
#include "codec/Cea608Codes.h"
#include "codec/WinkTrigger.h"
#include "codec/XdsPacket.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCapStream.h"
#include "document/CCaptionCache.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/CVChipTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "document/RichTextFormat.h"
#include "platform/Reporter.h"

namespace {

int ChannelOfMask(uint16_t wMask) {
  for (int i = 0; i < 8; ++i)
    if (wMask & (1u << i)) return i;
  return 0;
}

void Report(CaptionBuildContext& ctx, const std::string& text) {
  if (ctx.m_pReporter) ctx.m_pReporter->Message(ctx.m_strMessagePrefix + text, ReportIcon::Error);
}

// Doubles every control pair (0x10-0x1F with a follower 0x20-0x7F) of an aligned byte string.
std::vector<uint8_t> DoubleControlPairs(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  out.reserve(in.size() * 2);
  for (size_t i = 0; i + 1 < in.size(); i += 2) {
    out.push_back(in[i]);
    out.push_back(in[i + 1]);
    if (Cea608IsControlPair(in[i], in[i + 1])) {
      out.push_back(in[i]);
      out.push_back(in[i + 1]);
    }
  }
  return out;
}

// The rows of a caption's 608 bytes: from each preamble to the next, each with its screen row. FALSE when
// anything but a pad comes before the first preamble.
struct PaintedRow {
  int m_nRow = 0;
  std::vector<uint8_t> m_bytes;
  bool operator==(const PaintedRow& o) const { return m_nRow == o.m_nRow && m_bytes == o.m_bytes; }
};
bool SplitPaintedRows(const uint8_t* p, size_t n, std::vector<PaintedRow>& rows) {
  rows.clear();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    const size_t len = b != 0 && b < 0x20 && i + 1 < n ? 2 : 1;
    const bool bPreamble = len == 2 && b >= 0x10 && p[i + 1] >= 0x40 && p[i + 1] <= 0x7F;
    if (bPreamble) {
      rows.push_back({Cea608Classify(b, p[i + 1]).m_nRow, {}});
    } else if (rows.empty()) {
      if (b != 0) return false;
      ++i;
      continue;
    }
    rows.back().m_bytes.insert(rows.back().m_bytes.end(), p + i, p + i + len);
    i += len;
  }
  return true;
}

// Appends the bytes that turn a row on screen into the same screen row painted otherwise, when only a run of
// cells in the middle changes: a preamble (and tab offset) to the first changed cell, then the changed cells,
// which take as many cells as those they paint over. FALSE (nothing appended) for any other change.
bool AppendChangedCells(const PaintedRow& old, const PaintedRow& now, uint8_t midRow, uint8_t tab,
                        std::vector<uint8_t>& out) {
  using Token = std::pair<size_t, size_t>;  // offset and length
  auto tokens = [](const std::vector<uint8_t>& b) {
    std::vector<Token> t;
    for (size_t i = 0; i < b.size();) {
      const size_t len = b[i] != 0 && b[i] < 0x20 && i + 1 < b.size() ? 2 : 1;
      t.push_back({i, len});
      i += len;
    }
    return t;
  };
  const std::vector<Token> to = tokens(old.m_bytes), tn = tokens(now.m_bytes);
  auto same = [&](const Token& a, const Token& b) {
    return a.second == b.second && std::equal(old.m_bytes.begin() + static_cast<long>(a.first),
                                              old.m_bytes.begin() + static_cast<long>(a.first + a.second),
                                              now.m_bytes.begin() + static_cast<long>(b.first));
  };
  size_t p = 0;
  while (p < to.size() && p < tn.size() && same(to[p], tn[p])) ++p;
  size_t s = 0;
  while (s + p < to.size() && s + p < tn.size() && same(to[to.size() - 1 - s], tn[tn.size() - 1 - s])) ++s;
  if (p == 0 || p + s >= tn.size()) return false;
  // The cells a token takes: a character, a mid-row code or a special character one; anything else ends the
  // attempt.
  auto cells = [&](const std::vector<uint8_t>& b, const Token& t) -> int {
    if (t.second == 1) return b[t.first] >= 0x20 ? 1 : 0;
    return b[t.first] == midRow && b[t.first + 1] >= 0x20 && b[t.first + 1] <= 0x3F ? 1 : -1;
  };
  auto span = [&](const std::vector<uint8_t>& b, const std::vector<Token>& t, size_t from, size_t to) {
    int n = 0;
    for (size_t k = from; k < to; ++k) {
      const int c = cells(b, t[k]);
      if (c < 0) return -1;
      n += c;
    }
    return n;
  };
  const int nNow = span(now.m_bytes, tn, p, tn.size() - s), nOld = span(old.m_bytes, to, p, to.size() - s);
  if (nNow < 0 || nNow != nOld) return false;
  // The column of the first changed cell, and whether the look there is the preamble's.
  const Cea608Pair pac = Cea608Classify(now.m_bytes[0], now.m_bytes[1]);
  int col = pac.m_nIndent >= 0 ? pac.m_nIndent : 0;
  bool bPlain = pac.m_colour == Cea608Colour::White && !pac.m_bItalic;
  for (size_t k = 1; k < p; ++k) {
    const uint8_t* t = now.m_bytes.data() + tn[k].first;
    if (tn[k].second == 2 && t[0] == tab && t[1] >= 0x21 && t[1] <= 0x23) {
      col += t[1] - 0x20;
      continue;
    }
    const int c = cells(now.m_bytes, tn[k]);
    if (c < 0) return false;
    if (tn[k].second == 2 && t[1] <= 0x2F) bPlain = false;  // a mid-row code changed the look
    col += c;
  }
  const uint8_t* first = now.m_bytes.data() + tn[p].first;
  const bool bSetsLook = tn[p].second == 2 && first[0] == midRow && first[1] <= 0x2F;
  if (col > 31 || (!bSetsLook && !bPlain)) return false;
  const uint8_t rowBit = now.m_bytes[1] & 0x20;
  out.insert(out.end(), {now.m_bytes[0], static_cast<uint8_t>(0x50 + (col & ~3) / 2 + (pac.m_bUnderline ? 1 : 0) + rowBit)});
  if (col & 3) out.insert(out.end(), {tab, static_cast<uint8_t>(0x20 + (col & 3))});
  const size_t end = s == 0 ? now.m_bytes.size() : tn[tn.size() - s].first;
  out.insert(out.end(), now.m_bytes.begin() + static_cast<long>(tn[p].first),
             now.m_bytes.begin() + static_cast<long>(end));
  return true;
}

// The most pairs a caption's bytes start before its start time: those before its End Of Caption (Out never
// holds more than kCapDevOutSize bytes, and doubling the control pairs at most doubles them), as many again
// for an erase spliced in before it, and a null pair that keeps a doubled control pair whole.
constexpr int64_t kMaxLeadPairs = 2 * 2 * ((kCapDevOutSize + 1) / 2) + 1;

}  // namespace

// The cells of a row text that several rows hold (long programs repeat their captions): its RTF is read and
// its cells taken once for the build. Keyed by the stored text, which the memo holds, so that no other text
// takes its place while it is kept; the compose control's default format is part of the key.
struct CRowCellMemo {
  struct Cells {
    CRowText m_text;
    std::u16string m_cells;
    std::vector<uint16_t> m_attribs;
    int32_t m_nFg = 0, m_nBg = 0, m_nFirstAttr = 0, m_nHasAttribs = 0;
  };
  static constexpr size_t kMaxTexts = 4096;  // then it starts again, so that it stays small
  CHARFORMAT2W m_def;
  std::unordered_map<const void*, Cells> m_cells;
};

void PrepareFileModeBlock(CaptionDeviceBlock& block, int nDeviceType, uint16_t wChannel) {
  if (block.Stamp != kCapDevStamp) CapDevInit(&block);
  if (nDeviceType >= 0 && nDeviceType < kCapDevTypeCount && block.Profile.Type != nDeviceType)
    CapDevSetType(&block, static_cast<unsigned>(nDeviceType));
  block.Profile.IsOpen = 1;
  block.PadControlPairs = 1;
  block.EnaLineInit = 0;
  block.FileMode = 1;   // captions may use every row of the caption screen
  block.Channel = wChannel ? wChannel : kCapChanCC1;
  CapDevBuildPreamble(&block);
  CapDevClearOutput(&block);
  CapDevEraseDisplay(&block, false);
}


int GetCellText(const CCaptionEditCtrl& ctrl, CaptionLayoutInfo* pInfo, std::u16string& text,
                std::vector<uint16_t>& attribs) {
  CHARFORMAT2W def;
  ctrl.GetDefaultCharFormat(def);
  return GetContentCellText(ctrl.Content(), def, false, pInfo, text, attribs);
}

namespace {

// The layout fields the cells of a text give: the default format's colours, and the first cell's word (the
// default format's without cells).
void SetCellLayout(const CHARFORMAT2W& defaultFormat, const std::vector<uint16_t>& attribs, CaptionLayoutInfo* pInfo) {
  if (!pInfo) return;
  const uint16_t defWord = CaptionCellWord(defaultFormat);
  pInfo->FgColour = defWord & 0x0F;
  pInfo->BgColour = (defWord >> 8) & 0x0F;
  pInfo->FirstAttr = attribs.empty() ? defWord & 0x0F1F : attribs[0];
  pInfo->HasAttribs = 1;
}

}  // namespace

int GetContentCellText(const CRichTextContent& content, const CHARFORMAT2W& defaultFormat, bool dropSurplusBreaks,
                       CaptionLayoutInfo* pInfo, std::u16string& text, std::vector<uint16_t>& attribs) {
  const std::u16string& all = content.text;
  CFormatValues<uint16_t, uint16_t (*)(const CHARFORMAT2W&)> words(content, &CaptionCellWord);
  MakeCaptionCells(
      all.size(), [&](size_t i) { return all[i]; }, [&](size_t i) { return words.At(i); }, dropSurplusBreaks, text,
      attribs);
  SetCellLayout(defaultFormat, attribs, pInfo);
  return static_cast<int>(text.size());
}

bool GetRowLayoutInfo(const CQuilloDoc& doc, int nRow, CaptionLayoutInfo& info, int nProgram) {
  info = CaptionLayoutInfo();
  uint16_t nMode = 0;
  if (!doc.GetDisplayMode(nRow, nMode, nProgram)) return false;
  float h = -1.0f, v = -2.0f;
  int16_t j = 2;
  doc.GetHorzPos(nRow, h, nProgram);
  doc.GetVertPos(nRow, v, nProgram);
  doc.GetJustify(nRow, j, nProgram);
  info.Mode = nMode;
  info.BaseRow = CQuilloDoc::VertPositionToRow(v);
  info.Justify = (j == 1 || j == 4) ? j : kCapJustCentre;
  if (h == 0.0f) {
    info.BlockPos = kCapJustLeft;
  } else if (h == -1.0f) {
    info.BlockPos = kCapJustCentre;
  } else if (h == -2.0f || h < 0.0f) {
    info.BlockPos = kCapJustRight;
  } else {
    info.BlockPos = 0;
    info.Indent = std::clamp(static_cast<int>(std::lround(h * 32.0f)), 0, 31);
  }
  return true;
}

bool FormatRowBytes(const CQuilloDoc& doc, CaptionBuildContext& ctx, int nFirst, int nLast, uint16_t& nDisplayMode,
                    bool& bAllBlank, int nProgram) {
  CaptionDeviceBlock* pBlock = ctx.m_pBlock;
  bAllBlank = true;
  if (!pBlock) return false;
  CapDevClearOutput(pBlock);
  CCaptionEditCtrl* pCtrl = doc.GetComposeCtrl();
  if (!pCtrl) return false;
  doc.GetDisplayMode(nFirst, nDisplayMode, nProgram);
  bool bStyled = false;
  // A row's cells, in storage kept from caption to caption, unless the stored text keeps its own.
  thread_local std::u16string read;
  thread_local std::vector<uint16_t> readAttribs;
  for (int r = nFirst; r <= nLast; ++r) {
    const CRowText* pText = doc.GetRowTextRef(r, nProgram);
    if (!pText) continue;
    CaptionLayoutInfo info;
    if (!GetRowLayoutInfo(doc, r, info, nProgram)) continue;
    const std::u16string* pCells = &read;
    const std::vector<uint16_t>* pAttribs = &readAttribs;
    if (const auto* pNote = dynamic_cast<const CCaptionCellsNote*>(pText->Note())) {
      // The cells the text's writer kept with it: those that reading it gives.
      pCells = &pNote->m_text;
      pAttribs = &pNote->Words(readAttribs);
      CHARFORMAT2W def;
      pCtrl->GetDefaultCharFormat(def);
      SetCellLayout(def, *pAttribs, &info);
    } else {
      // A text no other row holds is read as it comes; one that others hold is read once.
      CRowCellMemo* pMemo = nullptr;
      const CRowCellMemo::Cells* pHit = nullptr;
      if (pText->IsShared()) {
        if (!ctx.m_pCellMemo) ctx.m_pCellMemo = std::make_shared<CRowCellMemo>();
        pMemo = ctx.m_pCellMemo.get();
        CHARFORMAT2W def;
        pCtrl->GetDefaultCharFormat(def);
        if (!SameCharFormat(def, pMemo->m_def) || def.dwMask != pMemo->m_def.dwMask) {
          pMemo->m_cells.clear();
          pMemo->m_def = def;
        }
        auto it = pMemo->m_cells.find(pText->Identity());
        if (it != pMemo->m_cells.end()) pHit = &it->second;
      }
      if (pHit) {
        pCells = &pHit->m_cells;
        pAttribs = &pHit->m_attribs;
        info.FgColour = pHit->m_nFg;
        info.BgColour = pHit->m_nBg;
        info.FirstAttr = pHit->m_nFirstAttr;
        info.HasAttribs = pHit->m_nHasAttribs;
      } else {
        pCtrl->SetRtf(pText->str());
        GetCellText(*pCtrl, &info, read, readAttribs);
        if (pMemo) {
          if (pMemo->m_cells.size() >= CRowCellMemo::kMaxTexts) pMemo->m_cells.clear();
          CRowCellMemo::Cells& kept = pMemo->m_cells[pText->Identity()];
          kept.m_text = *pText;
          kept.m_cells = read;
          kept.m_attribs = readAttribs;
          kept.m_nFg = info.FgColour;
          kept.m_nBg = info.BgColour;
          kept.m_nFirstAttr = info.FirstAttr;
          kept.m_nHasAttribs = info.HasAttribs;
        }
      }
    }
    const std::u16string& text = *pCells;
    const int n = static_cast<int>(text.size());
    bool bBlank = std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u'\r'; });
    if (bBlank && info.Mode != kCapModePassThrough) continue;
    bAllBlank = false;
    if (!CapDevEncodeCaption(pBlock, &info, bStyled, text.c_str(), n, pAttribs->data())) {
      if (!ctx.m_bSuppressMessages) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Error formatting row %d", r);
        Report(ctx, buf);
      }
      return false;
    }
    bStyled = true;
  }
  return true;
}

int BuildProgramCaptions(const CQuilloDoc& doc, CaptionBuildContext& ctx, const CaptionBuildOptions& opt,
                         const std::function<bool(const BuiltCaption&)>& take) {
  CaptionDeviceBlock* pBlock = ctx.m_pBlock;
  if (!pBlock) return -1;
  int nMode = doc.GetTimeCodeMode();
  bool bFilm = IsFilmPairPacing(nMode);
  uint16_t wChannel = doc.GetProgramChannel(opt.m_nProgram);
  if (!wChannel) wChannel = kCapChanCC1;
  pBlock->Channel = wChannel;
  CapDevBuildPreamble(pBlock);
  int nChannel = ChannelOfMask(wChannel);
  int nRows = doc.GetRowCount(opt.m_nProgram);
  int nBuilt = 0;
  struct HeldErase {
    bool m_bHeld = false;
    BuiltCaption m_cap;
    std::vector<uint8_t> m_erase;
    int64_t m_nSlot = 0;
  } held;
  bool bPrevRollUp = false;  // the caption before was a roll-up caption (the screen holds roll-up rows)
  // The rows on screen after the caption before, as the bytes that painted them (a pop-on or paint-on caption
  // not cleared since), and the rows of the caption in hand.
  bool bScreenKnown = false;
  std::vector<uint8_t> screenOut;  // the bytes of the caption on screen, whole
  std::vector<PaintedRow> screen, rowsNow;
  int64_t nTakenEnd = 0;     // the slot after the last caption bytes taken
  auto takeCaption = [&](const BuiltCaption& c) {
    nTakenEnd = static_cast<int64_t>(FrameToPairSlot(c.m_nFrame, bFilm) + c.m_bytes.size() / 2);
    return take(c);
  };
  bool nameSent[kVChipPacketClassCount] = {};
  uint32_t nameLast[kVChipPacketClassCount] = {};
  // The start times must ascend before anything is encoded.
  if (opt.m_bCheckOrder) {
    bool bHave = false;
    uint32_t nPrev = 0;
    for (int r = 1; r <= nRows; ++r) {
      CTimecode t;
      if (!doc.GetStartTime(r, t, opt.m_nProgram)) continue;
      uint32_t f = static_cast<uint32_t>(t.GetFrames());
      if (bHave && f < nPrev) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "The start time of row %d is earlier than the start time of the row before it.", r);
        std::string text = ctx.m_pReporter ? ctx.m_pReporter->StringText(9058) : std::string();
        Report(ctx, text.empty() ? std::string(buf) : text);
        ctx.m_nErrorId = kErrFormatOrder;
        return -1;
      }
      nPrev = f;
      bHave = true;
    }
  }
  // The floors come from the lowest start time of the rows from each row on: the start of every row, and
  // the lowest start from each block of rows on. Caption frames stay below a day (none starts after both its
  // start time and the lowest frame), so the frames told are the frames taken. A row that may bring a trigger
  // (below) ends the floors.
  bool bFloors = opt.m_onFloor && opt.m_nLowestFrame < static_cast<uint32_t>(CTimecode::FramesPerDay(nMode));
  constexpr uint32_t kNoStart = UINT32_MAX;
  constexpr int kBlockRows = 64;
  std::vector<uint32_t> startOf;        // by row (kNoStart: none); the loop reads its starts from it
  std::vector<uint32_t> minFromBlock;   // by block of kBlockRows rows: the lowest start from the block on
  if (bFloors) {
    const bool bWebTv = opt.m_nProgram < 0 && doc.GetExportWebTV(opt.m_nProgram);
    const bool bWink = opt.m_nProgram < 0 && doc.GetExportWink(opt.m_nProgram);
    const bool bVChip = opt.m_nProgram < 0 && doc.GetExportVChip(opt.m_nProgram);
    std::u16string link;
    std::vector<uint16_t> ids;
    uint16_t wVChip = 0;
    startOf.assign(static_cast<size_t>(nRows) + 1, kNoStart);
    minFromBlock.assign(static_cast<size_t>(nRows / kBlockRows) + 2, kNoStart);
    for (int r = nRows; r >= 1 && bFloors; --r) {
      if ((bWebTv && doc.GetWebTVLinkText(r, link) && !link.empty()) ||
          (bWink && doc.GetWinkTriggers(r, ids) && !ids.empty()) || (bVChip && doc.GetVChipTrigger(r, wVChip) && wVChip))
        bFloors = false;
      CTimecode t;
      if (doc.GetStartTime(r, t, opt.m_nProgram)) startOf[r] = static_cast<uint32_t>(t.GetFrames());
      const size_t b = static_cast<size_t>(r / kBlockRows);
      minFromBlock[b] = std::min({minFromBlock[b], minFromBlock[b + 1], startOf[r]});
    }
    if (!bFloors) {
      std::vector<uint32_t>().swap(startOf);
      std::vector<uint32_t>().swap(minFromBlock);
    }
  }
  // The lowest start of the rows from r on (rows come in rising order), through the lowest starts from each
  // row of r's block on.
  std::array<uint32_t, kBlockRows> minInBlock{};
  int nBlock = -1;
  auto minStartFrom = [&](int r) {
    if (r / kBlockRows != nBlock) {
      nBlock = r / kBlockRows;
      uint32_t n = minFromBlock[static_cast<size_t>(nBlock) + 1];
      for (int i = std::min(nRows, (nBlock + 1) * kBlockRows - 1); i >= nBlock * kBlockRows && i >= 1; --i)
        minInBlock[static_cast<size_t>(i % kBlockRows)] = n = std::min(n, startOf[static_cast<size_t>(i)]);
    }
    return minInBlock[static_cast<size_t>(r % kBlockRows)];
  };
  for (int r = 1; r <= nRows;) {
    if (bFloors) {
      // What is still to come: the captions of the rows from r on, none more than kMaxLeadPairs before its
      // start time nor before the lowest frame, and the held erase at its own frame.
      uint32_t nFloor = kNoStart;
      if (const uint32_t nMinStart = minStartFrom(r); nMinStart != kNoStart) {
        const int64_t s = std::max(static_cast<int64_t>(FrameToPairSlot(nMinStart, bFilm)) - kMaxLeadPairs,
                                   static_cast<int64_t>(FrameToPairSlot(opt.m_nLowestFrame, bFilm)));
        nFloor = static_cast<uint32_t>(PairSlotToFrame(static_cast<uint64_t>(s), bFilm));
      }
      if (held.m_bHeld) nFloor = std::min(nFloor, held.m_cap.m_nFrame);
      if (nFloor != kNoStart) opt.m_onFloor(nFloor);
    }
    int last = doc.GetCaptionLastRow(r, opt.m_nProgram);
    if (last < r) last = r;
    uint32_t nStart = kNoStart;
    if (bFloors) {
      nStart = startOf[r];
    } else if (CTimecode start; doc.GetStartTime(r, start, opt.m_nProgram)) {
      nStart = static_cast<uint32_t>(start.GetFrames());
    }
    if (nStart == kNoStart) {
      r = last + 1;
      continue;
    }
    uint16_t nDisplayMode = 0;
    bool bAllBlank = true;
    // A roll-up caption after a caption of another mode, or after a clear, needs no erase of its own: the
    // roll-up command clears the screen when the mode changes (and the screen is clear after a clear).
    uint16_t nRowMode = 0;
    doc.GetDisplayMode(r, nRowMode, opt.m_nProgram);
    if (nRowMode >= kCapModeRollUp2 && nRowMode <= kCapModeBlockRollUp && !bPrevRollUp) {
      float v = -2.0f;
      doc.GetVertPos(r, v, opt.m_nProgram);
      pBlock->LastRollUpRow = CQuilloDoc::VertPositionToRow(v);
    }
    if (!FormatRowBytes(doc, ctx, r, last, nDisplayMode, bAllBlank, opt.m_nProgram)) {
      ctx.m_nErrorId = kErrFormatRowFormat;
      return -1;
    }
    {
      // Resume Direct Captioning erases nothing: a paint-on caption after a caption still on screen paints
      // only the rows it changes, after Resume Direct Captioning alone; a row it changes or leaves out is
      // cleared first (a preamble at its column 0 and Delete To End Of Row). Erased and painted whole, it
      // would take longer to send (crowding the caption after it), and a reader would see the screen go blank.
      const uint8_t misc = pBlock->CtrlMisc;
      const uint8_t* out = pBlock->Out;
      const bool bPaintOn = nDisplayMode == kCapModePaintOn;
      const bool bPopOn = nDisplayMode == kCapModePopOn;
      const bool bKnown = !bAllBlank && !pBlock->EnaLineInit && (bPaintOn || bPopOn) && pBlock->OutLen >= 4 &&
                          out[0] == misc && out[1] == (bPaintOn ? 0x2C : 0x20) && out[2] == misc &&
                          out[3] == (bPaintOn ? 0x29 : 0x2E);
      std::vector<uint8_t> rest;
      if (bKnown && bPaintOn && bScreenKnown && !held.m_bHeld &&
          SplitPaintedRows(screenOut.data() + 4, screenOut.size() - 4, screen) &&
          SplitPaintedRows(out + 4, static_cast<size_t>(pBlock->OutLen) - 4, rowsNow)) {
        rest = {misc, 0x29};
        auto has = [](const std::vector<PaintedRow>& v, const PaintedRow& x) {
          return std::find(v.begin(), v.end(), x) != v.end();
        };
        auto onRow = [](const std::vector<PaintedRow>& v, int nRow) -> const PaintedRow* {
          for (const PaintedRow& x : v)
            if (x.m_nRow == nRow) return &x;
          return nullptr;
        };
        auto clear = [&](const PaintedRow& old) {
          rest.insert(rest.end(), {old.m_bytes[0], static_cast<uint8_t>(0x40 | (old.m_bytes[1] & 0x20)), misc, 0x24});
        };
        for (const PaintedRow& old : screen)
          if (!has(rowsNow, old) && !onRow(rowsNow, old.m_nRow)) clear(old);
        bool bPaints = false;
        for (const PaintedRow& row : rowsNow) {
          if (has(screen, row)) continue;
          bPaints = true;
          const PaintedRow* pOld = onRow(screen, row.m_nRow);
          if (pOld && AppendChangedCells(*pOld, row, pBlock->CtrlMidRow, pBlock->CtrlTab, rest)) continue;
          if (pOld) clear(*pOld);
          rest.insert(rest.end(), row.m_bytes.begin(), row.m_bytes.end());
        }
        // Only painting makes a caption: one that only takes rows away is sent whole.
        if (!bPaints || rest.size() >= static_cast<size_t>(pBlock->OutLen)) rest.clear();
      }
      // The screen holds the caption's rows either way.
      if (bKnown) screenOut.assign(out, out + pBlock->OutLen);
      if (!rest.empty()) {
        std::copy(rest.begin(), rest.end(), pBlock->Out);
        pBlock->OutLen = static_cast<int32_t>(rest.size());
      }
      bScreenKnown = bKnown;
    }
    size_t nEocPair = 0;
    if (bAllBlank) {
      CapDevClearOutput(pBlock);
      CapDevEraseDisplay(pBlock, false);
    } else if (nDisplayMode == kCapModePopOn || nDisplayMode == kCapModePassThrough || nDisplayMode > 6) {
      size_t before = static_cast<size_t>(pBlock->OutLen);
      if (!CapDevEndOfCaption(pBlock, 0, false)) {
        ctx.m_nErrorId = kErrFormatRowFormat;
        return -1;
      }
      // The End Of Caption pair (after a pad byte when the output was odd).
      nEocPair = (before + 1) / 2;
    }
    std::vector<uint8_t> bytes(pBlock->Out, pBlock->Out + pBlock->OutLen);
    if (bytes.size() & 1) bytes.push_back(0);
    if (opt.m_bDuplicateControlCodes && !(pBlock->DoubleCodes && (pBlock->Profile.Type == 1 || pBlock->Profile.Type == 4))) {
      // Count the pairs before the End Of Caption again after doubling.
      std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<long>(nEocPair * 2));
      nEocPair = DoubleControlPairs(head).size() / 2;
      bytes = DoubleControlPairs(bytes);
    }
    int64_t slot = static_cast<int64_t>(FrameToPairSlot(nStart, bFilm)) - static_cast<int64_t>(nEocPair);
    int64_t lowest = static_cast<int64_t>(FrameToPairSlot(opt.m_nLowestFrame, bFilm));
    if (slot < lowest) slot = lowest;
    // An erase (a blank caption) whose pairs fall inside this pop-on caption's transmission goes into the
    // caption's bytes at its own time; the caption then starts that much earlier, so that its End Of
    // Caption stays on its start time. Sent separately it would wait until the caption was out.
    if (held.m_bHeld) {
      bool bSpliced = false;
      int64_t e = static_cast<int64_t>(held.m_erase.size() / 2);
      if (!bAllBlank && nEocPair > 0 && held.m_nSlot + e > slot && slot - e >= lowest) {
        int64_t newStart = slot - e;
        size_t i = static_cast<size_t>(std::min<int64_t>(held.m_nSlot - newStart, static_cast<int64_t>(nEocPair)));
        // Not between the two sendings of a doubled control pair (an odd run of one control pair ends
        // before i and the pair goes on at i): the pair is sent one slot earlier and a null pair after
        // the erase keeps the erase on its time and the End Of Caption on the caption's; where that would
        // reach into the caption before, the erase goes after the pair, a slot late.
        auto samePair = [&](size_t a, size_t b) { return bytes[2 * a] == bytes[2 * b] && bytes[2 * a + 1] == bytes[2 * b + 1]; };
        auto splits = [&](size_t k) {
          if (k == 0 || k >= nEocPair || !Cea608IsControlPair(bytes[2 * k], bytes[2 * k + 1]) || !samePair(k, k - 1))
            return false;
          size_t run = 0;
          while (run < k && samePair(k - 1 - run, k - 1)) ++run;
          return run % 2 == 1;
        };
        std::vector<uint8_t> insert(held.m_erase);
        if (splits(i) && newStart - 1 >= std::max(lowest, nTakenEnd)) {
          --newStart;
          ++i;
          insert.push_back(0);
          insert.push_back(0);
        } else {
          while (splits(i)) ++i;
        }
        bytes.insert(bytes.begin() + static_cast<long>(2 * i), insert.begin(), insert.end());
        nEocPair += insert.size() / 2;
        slot = newStart;
        bSpliced = true;
      }
      held.m_bHeld = false;
      if (!bSpliced && !takeCaption(held.m_cap)) return nBuilt;
    }
    BuiltCaption cap;
    cap.m_nFirstRow = r;
    cap.m_nLastRow = last;
    cap.m_nChannel = nChannel;
    cap.m_nFrame = static_cast<uint32_t>(PairSlotToFrame(static_cast<uint64_t>(slot), bFilm));
    // Film: bytes that start on the second pair of a frame get a null pair first, so that they start
    // where the frame's pairs start, unless the caption before already sent the frame's first pair (its
    // bytes are then followed on).
    int64_t nFrameSlot = static_cast<int64_t>(FrameToPairSlot(cap.m_nFrame, bFilm));
    size_t nLead = nFrameSlot != slot && nTakenEnd <= nFrameSlot ? 2 : 0;
    cap.m_bytes.assign(nLead + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), cap.m_bytes.begin() + static_cast<long>(nLead));
    ++nBuilt;
    bool bGoOn = true;
    // Triggers are collected per channel and then laid out back to back so that the last one ends where
    // the caption's bytes begin.
    std::vector<BuiltCaption> pending;
    auto trigger = [&](BuiltCaption::Kind kind, int nCh, std::vector<uint8_t> b) {
      if (b.empty()) return;
      BuiltCaption x;
      x.m_kind = kind;
      x.m_nFirstRow = r;
      x.m_nLastRow = last;
      x.m_nChannel = nCh;
      x.m_bytes = std::move(b);
      pending.push_back(std::move(x));
    };
    auto flushTriggers = [&]() {
      for (int nCh : {5, 8}) {
        int64_t end = static_cast<int64_t>(FrameToPairSlot(cap.m_nFrame, bFilm));
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
          if (it->m_nChannel != nCh) continue;
          int64_t s = end - static_cast<int64_t>(it->m_bytes.size() / 2);
          if (s < 0) s = 0;
          it->m_nFrame = static_cast<uint32_t>(PairSlotToFrame(static_cast<uint64_t>(s), bFilm));
          if (FrameToPairSlot(it->m_nFrame, bFilm) != static_cast<uint64_t>(s)) {
            it->m_bytes.insert(it->m_bytes.begin(), {0, 0});
            --s;
          }
          end = s;
        }
      }
      for (const BuiltCaption& x : pending)
        if (bGoOn) bGoOn = take(x);
      pending.clear();
    };
    if (opt.m_nProgram < 0 && doc.GetExportWebTV(opt.m_nProgram)) {
      std::u16string link;
      if (doc.GetWebTVLinkText(r, link) && !link.empty()) {
        std::vector<uint8_t> b = {0x1C, 0x2A};  // Text Restart on T2, then the link's characters
        for (char16_t c : link)
          if (c >= 0x20 && c < 0x80) b.push_back(static_cast<uint8_t>(c));
        if (b.size() & 1) b.push_back(0);
        trigger(BuiltCaption::WebTv, 5, std::move(b));
      }
    }
    if (opt.m_nProgram < 0 && doc.GetExportWink(opt.m_nProgram)) {
      std::vector<uint16_t> ids;
      const CWinkTriggerList* pool = doc.GetWinkTriggerList(opt.m_nProgram);
      if (pool && doc.GetWinkTriggers(r, ids)) {
        for (uint16_t id : ids) {
          const CWinkTrigger* t = pool->FindById(id);
          if (!t) continue;
          if (!t->m_strText.empty()) trigger(BuiltCaption::WinkText, 5, BuildWinkT2Bytes(t->m_strText));
          if (!t->m_strXds.empty()) trigger(BuiltCaption::WinkXds, 8, BuildWinkXdsPacket(t->m_strXds));
        }
      }
    }
    // V-chip rating of the caption's first row, as an XDS content advisory on the caption's first frame,
    // with the program's network name and call letters (channel class) when they are due: at the first
    // rating and again once their send interval has passed. Each packet is sent when its send flag is set,
    // twice with the send-twice option.
    uint16_t wVChip = 0;
    if (doc.GetExportVChip(opt.m_nProgram) && opt.m_nProgram < 0 && doc.GetVChipTrigger(r, wVChip) && wVChip) {
      if (const CVChipTriggerList* pool = doc.GetVChipTriggerList(opt.m_nProgram)) {
        int nCopies = (pool->m_wSendOptions & kVChipSendTwice) ? 2 : 1;
        auto xds = [&](const CXdsPacket& pkt) {
          std::vector<uint8_t> one = pkt.Build(), all;
          for (int k = 0; k < nCopies; ++k) all.insert(all.end(), one.begin(), one.end());
          trigger(BuiltCaption::VChip, 8, std::move(all));
        };
        uint32_t fps = static_cast<uint32_t>(CTimecode::FramesPerSecondOf(nMode));
        auto due = [&](int nClass) {
          const VChipPacketSend& ps = pool->m_packets[nClass];
          if (!ps.m_bSend) return false;
          uint32_t interval = static_cast<uint32_t>(std::max(0, ps.m_nIntervalSeconds)) * fps;
          if (!nameSent[nClass] || nStart >= nameLast[nClass] + interval) {
            nameSent[nClass] = true;
            nameLast[nClass] = nStart;
            return true;
          }
          return false;
        };
        std::string name(pool->m_strNetworkName.begin(), pool->m_strNetworkName.end());
        std::string call(pool->m_strCallLetters.begin(), pool->m_strCallLetters.end());
        if (!name.empty() && due(kVChipPacketNetworkName)) xds(CXdsPacket::FromText(kXdsChannel, kXdsTypeNetworkName, name));
        if (!call.empty() && due(kVChipPacketCallLetters)) xds(CXdsPacket::FromText(kXdsChannel, kXdsTypeCallLetters, call));
        const CVChipTrigger* t = pool->m_packets[kVChipPacketContentAdvisory].m_bSend ? pool->FindById(wVChip) : nullptr;
        if (t) xds(CXdsPacket::FromVChip(*t));
      }
    }
    bPrevRollUp = !bAllBlank && nDisplayMode >= kCapModeRollUp2 && nDisplayMode <= kCapModeBlockRollUp;
    flushTriggers();
    if (!bGoOn) break;
    if (bAllBlank) {
      // Held back until the next caption shows whether the erase falls inside its transmission.
      held.m_bHeld = true;
      held.m_cap = cap;
      held.m_erase = bytes;
      held.m_nSlot = slot;
    } else if (!takeCaption(cap)) {
      break;
    }
    r = last + 1;
  }
  if (held.m_bHeld) takeCaption(held.m_cap);
  return nBuilt;
}

bool BuildCaptionStream(const CQuilloDoc& doc, CaptionBuildContext& ctx, CCaptionCache& cache, bool bDuplicateCodes,
                        bool, bool, bool, int nProgram) {
  CaptionBuildOptions opt;
  opt.m_bDuplicateControlCodes = bDuplicateCodes;
  opt.m_nProgram = nProgram;
  bool bFailed = false;
  int n = BuildProgramCaptions(doc, ctx, opt, [&](const BuiltCaption& c) {
    if (cache.AddBytes(c.m_nFrame, c.m_nChannel, c.m_bytes.data(), c.m_bytes.size()) != CCaptionCache::kAddOk) {
      bFailed = true;
      return false;
    }
    return true;
  });
  cache.m_bSingleControlCodes = !bDuplicateCodes;
  if (doc.m_bAbort) return false;
  return n > 0 && !bFailed && !cache.IsEmpty();
}

bool EncodeProgramRows(const CQuilloDoc& doc, CaptionBuildContext& ctx, CCapStream& stream, bool, bool bSkipOrderCheck,
                       bool, bool bThreeFrame, bool bScc, int nProgram, uint32_t nLowestFrame) {
  CaptionBuildOptions opt;
  opt.m_bCheckOrder = !bSkipOrderCheck;
  opt.m_nProgram = nProgram;
  uint32_t lowest = 0;
  if (bScc) lowest = nLowestFrame + (bThreeFrame ? 3 : 0);
  if (bThreeFrame) lowest = std::max<uint32_t>(lowest, 3);
  opt.m_nLowestFrame = lowest;
  opt.m_onFloor = [&](uint32_t nFloor) { stream.PromiseNoneBefore(static_cast<int>(nFloor)); };
  int nMode = doc.GetTimeCodeMode();
  BuildProgramCaptions(doc, ctx, opt, [&](const BuiltCaption& c) {
    // Triggers have slots of their own: the WebTV link stream, the Wink stream and XDS.
    int nSlot = c.m_nChannel;
    switch (c.m_kind) {
      case BuiltCaption::WebTv: nSlot = kSlotWebTV; break;
      case BuiltCaption::WinkText: nSlot = kSlotWink; break;
      case BuiltCaption::VChip:
      case BuiltCaption::WinkXds: nSlot = kSlotXds; break;
      default: break;
    }
    return stream.AddPacket(nSlot, c.m_bytes.data(), c.m_bytes.size(), CTimecode(c.m_nFrame, nMode));
  });
  return true;
}

int BuildLine21FrameTable(const CQuilloDoc& doc, CaptionBuildContext& ctx, CLine21FrameTable& table, int nProgram) {
  if (doc.GetRowCount(nProgram) < 1) return 1;
  if (ctx.m_pReporter) ctx.m_pReporter->DiscardEscape();  // a press from before the table does not count
  try {
    table.m_pTable.reset(new uint16_t[CLine21FrameTable::kFrames]);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  std::fill(table.m_pTable.get(), table.m_pTable.get() + CLine21FrameTable::kFrames, uint16_t(0x8080));
  // One pair per frame; a caption that meets frames already taken continues after them.
  uint32_t nNextFree = 0;
  bool bStopped = false;
  CaptionBuildOptions opt;
  opt.m_nProgram = nProgram;
  int n = BuildProgramCaptions(doc, ctx, opt, [&](const BuiltCaption& c) {
    if (c.m_nChannel > 1 && c.m_nChannel != 4 && c.m_nChannel != 5) return true;  // field 1 only
    if (ctx.m_pReporter && ctx.m_pReporter->EscapePressed()) {
      bStopped = true;
      return false;
    }
    uint32_t f = std::max(c.m_nFrame, nNextFree);
    for (size_t i = 0; i + 1 < c.m_bytes.size() && f < CLine21FrameTable::kFrames; i += 2, ++f)
      table.m_pTable[f] = static_cast<uint16_t>(Cea608OddParity(c.m_bytes[i]) << 8 | Cea608OddParity(c.m_bytes[i + 1]));
    nNextFree = f;
    return true;
  });
  if (bStopped) {
    FreeLine21FrameTable(table);
    return 3;
  }
  if (n < 0) return 0;
  return 0;
}

void FreeLine21FrameTable(CLine21FrameTable& table) { table.m_pTable.reset(); }
