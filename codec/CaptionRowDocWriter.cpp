// Decoded rows into document rows.
#include "codec/CaptionRowDocWriter.h"

#include "codec/CaptionColours.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/CVChipTriggerList.h"
#include "document/CWebTVTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "document/RichTextFormat.h"

CCaptionRowDocWriter::CCaptionRowDocWriter(CQuilloDoc& doc, CCaptionEditCtrl* pCtrl, int nFirstRow)
    : m_doc(doc), m_pCtrl(pCtrl), m_nNextRow(nFirstRow < 1 ? 1 : nFirstRow) {}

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

  // Compose the text: plain first, then one character format per run of equal looks.
  pCtrl->SetTextEx(row.m_strText);
  size_t len = row.m_strText.size();
  for (size_t b = 0; b < len;) {
    CaptionCharAttr a = b < row.m_vecAttr.size() ? row.m_vecAttr[b] : CaptionCharAttr();
    size_t e = b + 1;
    while (e < len && (e < row.m_vecAttr.size() ? row.m_vecAttr[e] : CaptionCharAttr()).SameLook(a)) ++e;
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
    pCtrl->SetSel(static_cast<long>(b), static_cast<long>(e));
    pCtrl->SetSelectionCharFormat(cf);
    b = e;
  }
  // The composed content is stored as the document would store its RTF, without reading that RTF back.
  m_doc.SetRowContent(n, pCtrl->Content());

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
