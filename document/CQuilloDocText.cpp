// Caption text of the document through the caption edit control: the text service that normalises row
// text, the composing control, joined row texts and the program fonts (see CQuilloDoc.h).
#include "document/CQuilloDoc.h"

#include "document/CCaptionEditCtrl.h"
#include "document/RtfWriter.h"

namespace {

class CEditCtrlTextService : public IRichTextService {
public:
  std::string NormalizeRtf(const std::string& strRtf) override {
    m_ctrl.SetRtf(strRtf);
    return m_ctrl.GetRtf();
  }
  // Content this system's writer leaves canonical is stored as written: reading it back and writing it
  // again, which NormalizeRtf does, would give the same bytes.
  std::string ContentToRtf(const CRichTextContent& content) override {
    // Written into one buffer kept from row to row; the row gets a copy of just its size.
    CRtfWriter::Write(content, m_rtf);
    return CRtfWriter::WritesCanonical(content) ? std::string(m_rtf) : NormalizeRtf(m_rtf);
  }
  std::u16string RtfToPlain(const std::string& strRtf) override {
    m_ctrl.SetRtf(strRtf);
    return m_ctrl.GetTextEx();
  }

private:
  CCaptionEditCtrl m_ctrl;
  std::string m_rtf;
};

// Every field a complete character format names.
constexpr uint32_t kCompleteMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_CHARSET;

}  // namespace

std::unique_ptr<IRichTextService> CreateCaptionTextService() { return std::make_unique<CEditCtrlTextService>(); }

CCaptionEditCtrl* CQuilloDoc::GetComposeCtrl() const {
  if (m_pComposeCtrl) return m_pComposeCtrl;
  if (!m_pOwnComposeCtrl) m_pOwnComposeCtrl = std::make_shared<CCaptionEditCtrl>();
  return m_pOwnComposeCtrl.get();
}

bool CQuilloDoc::JoinRowsText(int nFirst, int nLast, std::string& strRtf) const {
  const CGridData* g = Prog(-1);
  const CGridRow* first = g->GetRow(nFirst);
  if (!first || nLast < nFirst) return false;
  CCaptionEditCtrl joined, next;
  joined.SetRtf(first->m_strText);
  for (int i = nFirst + 1; i <= nLast; ++i) {
    const CGridRow* r = g->GetRow(i);
    if (!r || g->IsRichTextEmpty(r->m_strText)) continue;
    next.SetRtf(r->m_strText);
    joined.MergeText(next, true);
  }
  strRtf = joined.GetRtf();
  return true;
}

void CQuilloDoc::GetCaptionFont(CHARFORMATW& cf, bool bDocumentDefault) const {
  const CGridData* g = Prog(-1);
  cf = (!bDocumentDefault && g && g->m_bHasCaptionFont) ? g->m_cfCaptionFont : m_cfDefaultCaptionFont;
  cf.cbSize = 92;
  cf.dwMask |= kCompleteMask;
}

void CQuilloDoc::SetCaptionFont(const CHARFORMATW& cf) {
  CGridData* g = Prog(-1);
  g->m_cfCaptionFont = cf;
  g->m_cfCaptionFont.cbSize = 92;
  g->m_bHasCaptionFont = true;
}

void CQuilloDoc::GetGridFont(CHARFORMATW& cf, bool bFullFace) const {
  const CGridData* g = Prog(-1);
  cf = g->m_cfGridFont;
  cf.cbSize = 92;
  std::u16string face = cf.FaceName();
  if (face.empty()) {
    cf.SetFaceName(u"Courier New");
    cf.dwEffects |= CFE_AUTOCOLOR;
  } else if (!bFullFace) {
    size_t comma = face.rfind(u',');
    if (comma != std::u16string::npos) cf.SetFaceName(face.substr(0, comma));
  }
  cf.yHeight = 180;
  cf.dwMask |= kCompleteMask;
}

void CQuilloDoc::SetGridFont(const CHARFORMATW& cf) {
  CGridData* g = Prog(-1);
  g->m_cfGridFont = cf;
  g->m_cfGridFont.cbSize = 92;
  g->m_cfGridFont.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
}

WebCastOptions* CQuilloDoc::GetWebcastLayout() {
  CGridData* g = Prog(-1);
  return g ? &g->m_webcast : nullptr;
}

bool CQuilloDoc::AppendImportedTextRow(TextImportRecord& record) {
  CGridData* g = Prog(-1);
  if (!g) return false;
  CGridRow* row = g->AddRow();
  if (!row) return false;
  std::u16string text = record.m_strText;
  // Trimmed at both ends.
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  size_t a = 0, b = text.size();
  while (a < b && blank(text[a])) ++a;
  while (b > a && blank(text[b - 1])) --b;
  text = text.substr(a, b - a);
  if (!text.empty()) {
    CCaptionEditCtrl& ctrl = *GetComposeCtrl();
    ctrl.SetTextEx(text);
    const int style = m_bAlternateBreak ? CCaptionEditCtrl::BreakTopDown : CCaptionEditCtrl::BreakBottomUp;
    // Readers switch breaking off for their run (characters per line 9999, low option bits clear).
    if ((m_nBreakOption & 0x10) && m_nCharsPerLine > 0 && m_nCharsPerLine < 9999) ctrl.WrapToWidth(m_nCharsPerLine, style, false);
    if ((m_nBreakOption & 0x08) && !record.m_bKeepLines) ctrl.SquareUp(style);
    row->m_strText = ctrl.GetRtf();
  }
  record.m_bKeepLines = false;
  record.m_strText.clear();
  return true;
}
