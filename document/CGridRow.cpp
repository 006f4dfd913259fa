// One caption row (see CGridRow.h).
#include "document/CGridRow.h"

// Stores the text exactly as given; CGridData normalises it first, because captions are grouped by
// comparing these texts.
void CGridRow::SetStartTimeText(const std::string& strText) {
  m_strStartTime = strText;
  m_nConfidence = 100;
}

bool CGridRow::GetStartTime(CTimecode& tc, int nMode) const {
  if (m_strStartTime.empty()) {
    tc.Init(nMode);
    return false;
  }
  tc = CTimecode(m_strStartTime, nMode);
  return true;
}

// Text, start time and trigger ids stay as they are in the target row.
void CGridRow::CopyLayoutFrom(const CGridRow& o) {
  m_fHorzPos = o.m_fHorzPos;
  m_fVertPos = o.m_fVertPos;
  m_nJustify = o.m_nJustify;
  m_nDisplayMode = o.m_nDisplayMode;
  m_strModeData = o.m_strModeData;
  m_dwBackground = o.m_dwBackground;
  m_wAttributes = o.m_wAttributes;
  m_wCodiFont = o.m_wCodiFont;
}
