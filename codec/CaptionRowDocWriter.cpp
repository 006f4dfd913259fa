// Decoded rows into document rows.
#include "codec/CaptionRowDocWriter.h"

#include "codec/CaptionCells.h"
#include "codec/CaptionColours.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/CVChipTriggerList.h"
#include "document/CWebTVTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "document/RichTextCodePage.h"
#include "document/RichTextFormat.h"
#include "document/RtfWriter.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

CaptionCharAttr AttrAt(const CaptionRowOut& row, size_t i) {
  return i < row.m_vecAttr.size() ? row.m_vecAttr[i] : CaptionCharAttr();
}

// The first unit after b in another look (or the end of the text). Units past the attributes are plain.
size_t RunEnd(const CaptionRowOut& row, size_t b) {
  const std::vector<CaptionCharAttr>& v = row.m_vecAttr;
  const size_t len = row.m_strText.size();
  const size_t held = std::min(len, v.size());
  const CaptionCharAttr a = AttrAt(row, b);
  size_t e = b + 1;
  while (e < held && (v[e] == a || v[e].SameLook(a))) ++e;
  if (e >= held && e < len && CaptionCharAttr().SameLook(a)) e = len;
  return e;
}

// The character format a run of one look is given.
CHARFORMAT2W RunFormat(const CaptionCharAttr& a) {
  CHARFORMAT2W cf;
  cf.dwMask = CFM_COLOR | CFM_BACKCOLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  cf.dwEffects = 0;
  int colour = a.m_nColour == kCaptionColourWhite ? 0 : a.m_nColour;
  if (colour == 0) cf.dwEffects |= CFE_AUTOCOLOR;
  else cf.crTextColor = CaptionColourToRgb(colour);
  if (a.m_nBackground == 0) cf.dwEffects |= CFE_AUTOBACKCOLOR;
  else cf.crBackColor = CaptionColourToRgb(a.m_nBackground);
  if (a.m_bItalic) cf.dwEffects |= CFE_ITALIC;
  if (a.m_bUnderline) cf.dwEffects |= CFE_UNDERLINE;
  if (a.m_bFlash) cf.dwEffects |= CFE_BOLD;
  return cf;
}

// Format indexes as keys of the units: key k is format k.
constexpr auto kIdentityKeys = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < t.size(); ++i) t[i] = i;
  return t;
}();

}  // namespace

CCaptionRowDocWriter::CCaptionRowDocWriter(CQuilloDoc& doc, CCaptionEditCtrl* pCtrl, int nFirstRow)
    : m_doc(doc), m_pCtrl(pCtrl), m_nNextRow(nFirstRow < 1 ? 1 : nFirstRow) {}

bool CCaptionRowDocWriter::StoreComposedRtf(int nRow, const CaptionRowOut& row, const CCaptionEditCtrl& ctrl) {
  const std::u16string& text = row.m_strText;
  // The control makes line feeds paragraph marks and cuts a text at its limit.
  if (text.find(u'\n') != std::u16string::npos) return false;
  if (ctrl.GetLimitText() > 0 && text.size() > static_cast<size_t>(ctrl.GetLimitText())) return false;
  // The control's formats: its default one, which the text takes first, and that one changed by each run.
  CHARFORMAT2W def;
  ctrl.GetDefaultCharFormat(def);
  m_pool.Clear();
  const CHARFORMAT2W normal = m_pool.Get(m_pool.Add(def));
  m_keys.resize(text.size());
  for (size_t b = 0; b < text.size();) {
    const size_t e = RunEnd(row, b);
    CHARFORMAT2W t = normal;
    ApplyCharFormat(t, RunFormat(AttrAt(row, b)));
    const uint32_t f = m_pool.Add(t);
    if (f >= kIdentityKeys.size()) return false;
    std::fill(m_keys.begin() + static_cast<std::ptrdiff_t>(b), m_keys.begin() + static_cast<std::ptrdiff_t>(e),
              static_cast<uint8_t>(f));
    b = e;
  }
  CRtfWriter::Units units;
  units.text = text;
  units.keys = m_keys.data();
  units.formatOfKey = kIdentityKeys.data();
  units.formats = &m_pool;
  units.paragraphs = static_cast<size_t>(std::count(text.begin(), text.end(), u'\r')) + 1;
  units.alignment = ctrl.GetParagraphAlignment(0);
  units.endFormat = &normal;
  // RTF that reading back would change is left to the control's path, which stores it normalised.
  if (!CRtfWriter::WritesCanonical(units)) return false;
  CRtfWriter::Write(units, m_rtf);
  m_doc.SetRowTextRaw(nRow, m_rtf);
  KeepCells(nRow, text);
  return true;
}

void CCaptionRowDocWriter::KeepCells(int nRow, std::u16string_view text) {
  const CRowText* pStored = m_doc.GetRowTextRef(nRow);
  if (!pStored || pStored->Note()) return;
  // A unit reads back in the format of its key, but a paragraph mark after the first unit in the format of
  // the unit before it: the RTF writes a mark in the look of the text before it. Fonts of another code page
  // are left to reading the text back.
  std::array<uint16_t, kIdentityKeys.size()> wordOfKey;
  for (size_t f = 0; f < m_pool.Size(); ++f) {
    const CHARFORMAT2W& format = m_pool.Get(static_cast<uint32_t>(f));
    if (RtfCodePageOfCharset(format.bCharSet, 1252) != 1252) return;
    wordOfKey[f] = CaptionCellWord(format);
  }
  auto note = std::make_unique<CCaptionCellsNote>();
  uint8_t key = 0;
  MakeCaptionCells(
      text.size(), [&](size_t i) { return text[i]; },
      [&](size_t i) {
        if (i == 0 || text[i] != u'\r') key = m_keys[i];
        return wordOfKey[key];
      },
      false, note->m_text, m_words);
  if (!m_words.empty()) {
    note->m_nWord = m_words[0];
    if (std::any_of(m_words.begin(), m_words.end(), [&](uint16_t w) { return w != m_words[0]; }))
      note->m_attribs = m_words;
  }
  pStored->SetNote(std::move(note));
}

bool CCaptionRowDocWriter::WriteRow(const CaptionRowOut& row) {
  CCaptionEditCtrl* pCtrl = m_pCtrl ? m_pCtrl : m_doc.GetComposeCtrl();
  if (!pCtrl) return false;
  int n = m_nNextRow;
  if (n > m_doc.GetRowCount()) {
    if (!m_doc.AddRow()) return false;
    n = m_doc.GetRowCount();
  } else if (!m_doc.InsertRows(n, 1)) {
    return false;
  }
  if (row.m_bHasStart) m_doc.SetStartTime(n, CTimecode(static_cast<int64_t>(row.m_nStartFrame), m_doc.GetTimeCodeMode()));
  m_doc.SetDisplayMode(n, static_cast<uint16_t>(row.m_nDisplayMode));
  m_doc.SetHorzPos(n, row.m_fHorzPos);
  m_doc.SetVertPos(n, row.m_fVertPos);
  m_doc.SetJustify(n, static_cast<int16_t>(row.m_nJustify));

  // The document's own control is only a means of composing: the RTF it would give is written directly.
  // A control of the caller's is composed into, so that it ends up holding the last row.
  if (m_pCtrl || !StoreComposedRtf(n, row, *pCtrl)) {
    // Compose the text: plain first, then one character format per run of equal looks.
    pCtrl->SetTextEx(row.m_strText);
    const size_t len = row.m_strText.size();
    for (size_t b = 0; b < len;) {
      const CaptionCharAttr a = AttrAt(row, b);
      const size_t e = RunEnd(row, b);
      pCtrl->SetSel(static_cast<long>(b), static_cast<long>(e));
      pCtrl->SetSelectionCharFormat(RunFormat(a));
      b = e;
    }
    // The composed content is stored as the document would store its RTF, without reading that RTF back.
    m_doc.SetRowContent(n, pCtrl->Content());
  }

  if (row.m_bHasVChip) {
    if (CVChipTriggerList* pool = m_doc.GetVChipTriggerList()) {
      CVChipTrigger t;
      t.m_nRatingSystem = static_cast<int16_t>(row.m_vchip.m_nSystem);
      t.m_nTVRating = static_cast<int16_t>(row.m_vchip.m_nTvRating);
      t.m_nMpaaRating = static_cast<int16_t>(row.m_vchip.m_nMpaaRating);
      t.m_wContentFlags = static_cast<uint16_t>(row.m_vchip.m_nContentFlags);
      t.m_nCanEngRating = static_cast<int16_t>(row.m_vchip.m_nCanEngRating);
      t.m_nCanFreRating = static_cast<int16_t>(row.m_vchip.m_nCanFreRating);
      uint16_t id = 0;
      if (pool->FindOrAdd(t, id)) m_doc.SetVChipTrigger(n, id);
    }
  }
  if (!row.m_strWebTvLink.empty()) {
    if (CWebTVTriggerList* pool = m_doc.GetWebTVTriggerList()) {
      uint16_t id = 0;
      if (pool->FindByLink(row.m_strWebTvLink) || pool->FindOrAdd(row.m_strWebTvLink, id)) {
        if (!id)
          if (const CWebTVTrigger* t = pool->FindByLink(row.m_strWebTvLink)) id = t->m_wId;
        m_doc.SetWebTVLink(n, id);
      }
    }
  }
  if (!row.m_strWinkText.empty() || !row.m_strWinkXds.empty()) {
    if (CWinkTriggerList* pool = m_doc.GetWinkTriggerList()) {
      CWinkTrigger t;
      t.m_strText = row.m_strWinkText;
      t.m_strXds = row.m_strWinkXds;
      t.m_nTimeCodeMode = m_doc.GetTimeCodeMode();
      uint16_t id = 0;
      if (pool->FindOrAdd(t, id) && id) {
        std::string digits = std::to_string(id);
        m_doc.SetWinkTriggersText(n, std::u16string(digits.begin(), digits.end()));
      }
    }
  }
  m_nNextRow = n + 1;
  return true;
}
