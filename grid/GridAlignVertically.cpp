// Vertical alignment of subtitle blocks by their number of lines: each selected row's text is laid out for
// the current device, and a block of n lines (n up to the line limit) takes the vertical position given for
// n lines. One command is one undo step.
#include <algorithm>

#include "devices/CCaptionControl.h"
#include "devices/CaptionStreamBuilder.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"

int CFormGridCore::DeviceLineCount(int nRow) {
  std::string rtf;
  CaptionLayoutInfo info{};
  if (!m_pDoc || !m_pFacade || !m_pDoc->GetRowText(nRow, rtf) || m_pDoc->IsRichTextEmpty(rtf) ||
      !GetRowLayoutInfo(*m_pDoc, nRow, info))
    return 0;
  m_pWork->SetRtf(rtf);
  std::u16string text;
  std::vector<uint16_t> attribs;
  // The layout alone: the device's output is left as it is.
  if (m_pFacade->LayoutCaptionCell(*m_pWork, info, text, attribs) != 0) return 0;
  return std::max(0, info.RowCount);
}

void CFormGridCore::AlignVertically(const std::vector<float>& values, int nLineLimit) {
  if (!m_pDoc || !m_pFacade) return;
  const std::vector<int> rows = SelectedBodyRows();
  const int limit = std::min(nLineLimit, static_cast<int>(values.size()));
  if (rows.empty() || limit < 1) return;
  TransferCurrentCell(true, true);
  BeginTrans("Vertical Alignment");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  if (m_pHost) m_pHost->ProgressStart(GridStringText(172), static_cast<int>(rows.size()));
  int done = 0;
  for (int r : rows) {
    const int n = DeviceLineCount(r);
    if (n >= 1 && n <= limit) SetCellFloat(r, COL_VPOS, values[static_cast<size_t>(n - 1)]);
    if (m_pHost) m_pHost->ProgressStep(++done);
  }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  if (m_pHost) m_pHost->ProgressEnd();
  RefreshGrid(2);
}
