// Sending caption lines from the grid; the caption/subtitle switch.
#include "devices/CGridCaptionSender.h"

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "document/CWebTVTriggerList.h"
#include "document/CWinkTrigger.h"
#include "document/CWinkTriggerList.h"

// Turns the selected grid rows into device output and keeps the grid in step with it. A send
// command commits the cell edit, reads the selection, stamps the rows with the reader's time code
// and hands over to FinishSend, which highlights, sends, previews and advances. SendRowsToDevice
// formats the caption into the facade's output and then adds the trigger data of the first row.
// The free functions at the end choose and apply the device type for the caption/subtitle switch.
int CGridCaptionSender::WinkSendSeconds(uint32_t nFrames, int nTimeCodeMode) {
  return CWinkTrigger::SendSecondsOf(nFrames, nTimeCodeMode);
}

// Drops one character at most: "1abc" goes out as "abc", "11abc" as "1abc".
std::u16string CGridCaptionSender::WebTvSendText(const std::u16string& text) {
  if (!text.empty() && text[0] == u'1') return text.substr(1);
  return text;
}

// Compares against codes with the parity bit clear, so 0x94 would not match as 0x14. For 00 14 26
// 48 49 the scan steps over the zero, finds 14 26 and appends it, giving 00 14 26 48 49 14 26. The
// return directly after the append keeps it to one pair.
void CGridCaptionSender::RepeatRollUpPair(CaptionDeviceBlock& b) {
  for (int i = 0; i + 1 < b.OutLen;) {
    const uint8_t c1 = b.Out[i], c2 = b.Out[i + 1];
    if ((c1 == 0x14 || c1 == 0x15 || c1 == 0x1C || c1 == 0x1D) &&
        (c2 == 0x25 || c2 == 0x26 || c2 == 0x27 || c2 == 0x29)) {
      const uint8_t pair[2] = {c1, c2};
      CapDevAppendControl(&b, pair[0], pair[1]);
      return;
    }
    // A zero, a printable byte or a control byte not followed by a pair byte moves on by one.
    if (c1 == 0 || c1 > 0x1F || c2 < 0x20 || c2 > 0x7F) ++i;
    else i += 2;
  }
}

void CGridCaptionSender::SendWinkForRow(int nRow) {
  if (!m_facade.IsCaptionDevice()) return;
  std::vector<uint16_t> ids;
  m_doc.GetWinkTriggers(nRow, ids);
  CWinkTriggerList* list = m_doc.GetWinkTriggerList();
  const CaptionDeviceBlock& b = m_facade.GetBlock();
  // A row without triggers ends what an earlier row left running; text and XDS data are cleared
  // separately, each on its own flag in the block.
  if (ids.empty()) {
    if (b.SendWink) m_facade.ClearWinkText();
    if (b.XdsActive & 0x40000) m_facade.ClearWinkXds();
    return;
  }
  for (uint16_t id : ids) {
    const CWinkTrigger* t = list != nullptr ? list->FindById(id) : nullptr;
    // An id the list does not know is skipped, and the remaining ids still go out.
    if (t == nullptr) continue;
    m_facade.ClearOutput();
    m_facade.SendWinkText(reinterpret_cast<const uint8_t*>(t->m_strText.data()),
                          static_cast<int>(t->m_strText.size()), true);
    m_facade.ClearOutput();
    m_facade.SendWinkXds(reinterpret_cast<const uint8_t*>(t->m_strXds.data()), static_cast<int>(t->m_strXds.size()),
                         true);
  }
}

void CGridCaptionSender::SendWebTvForRow(int nRow) {
  if (!m_facade.IsCaptionDevice()) return;
  uint16_t link = 0;
  std::u16string text;
  // Link 0 counts as no link. The text is fetched after that test, and a link with empty text
  // takes the clearing branch too.
  if (m_doc.GetWebTVLink(nRow, link) && link != 0 && m_doc.GetWebTVLinkText(nRow, text) && !text.empty()) {
    m_facade.ClearOutput();
    m_facade.SendWebTvLink(WebTvSendText(text), true);
  } else if (m_facade.GetBlock().SendWebTv) {
    m_facade.ClearWebTvLink(true);
  }
}

bool CGridCaptionSender::SendRowsToDevice(int nFirst, int nLast) {
  m_bSending = true;
  const bool caption = m_doc.GetExportCaptionData();
  if (caption) {
    // The channel comes first because a failure here must also hold back the Wink and WebTV data.
    if (!m_facade.SetChannelMask(m_facade.GetBlock().Channel)) {
      m_bSending = false;
      return false;
    }
    uint16_t mode = 0;
    bool blank = false;
    // When formatting yields nothing, no caption is queued, but the trigger data below is still
    // sent.
    if (m_doc.FormatRowBytes(nFirst, nLast, mode, blank)) {
      if (blank) {
        m_facade.ClearOutput();
        m_facade.EraseCaption(true);
      } else {
        // The pair has to be appended before QueueOutput, while the formatted bytes are still
        // waiting in the block.
        if (m_facade.GetDeviceIndex() == kCapDevUltechSg401) RepeatRollUpPair(m_facade.GetBlock());
        // The end of caption follows only output that was queued, and takes the mode
        // FormatRowBytes reported.
        if (m_facade.QueueOutput()) {
          m_facade.ClearOutput();
          m_facade.SendEndOfCaption(mode, true);
        }
      }
    }
  }
  if (m_doc.GetExportWink()) SendWinkForRow(nFirst);
  if (m_doc.GetExportWebTV()) SendWebTvForRow(nFirst);
  if (caption) m_facade.SetChannelMask(m_facade.GetBlock().Channel);
  m_bSending = false;
  return true;
}

void CGridCaptionSender::MarkSendTime(int nFirst, int nLast) {
  if (!m_facade.GetBlock().MarkTimecode) return;
  // One reading serves the whole range, so rows sent together get the same start time. The
  // document must accept the reading's mode first; otherwise no row is stamped.
  CTimecode tc;
  if (!m_host.ReadTimecode(tc)) return;
  if (!m_doc.SetTimeCodeMode(tc.GetMode(), true)) return;
  for (int r = nFirst; r <= nLast; ++r) m_doc.SetStartTime(r, tc);
}

void CGridCaptionSender::FinishSend(int nFirst, int nLast, int nColumn) {
  HighlightSentRows(nFirst, nLast, true);
  SendRowsToDevice(nFirst, nLast);
  if (m_facade.m_bBeepOnSend) m_facade.Beep();
  m_host.PreviewSetRow(nFirst, nLast);
  // Row 0 drops the stored highlight without moving the cell or the selection.
  HighlightSentRows(0, 0, true);
  m_bSending = false;
  if (m_facade.m_bAutoAdvance) {
    m_host.SetSendAnchoring(true);
    const int rows = m_doc.GetRowCount();
    // With 10 rows, a send of 5 to 7 moves to row 8, and a send ending at 10 stays on row 10.
    m_host.SetCurrentCell(nLast < rows ? nLast + 1 : nLast, nColumn);
    m_host.SetSendAnchoring(false);
  }
}

void CGridCaptionSender::SendCaptionLines() {
  // The column is read before the edit is committed and is used again for the advance after the
  // send.
  const int column = m_host.CurrentColumn();
  m_host.CommitEdit();
  int first = 0, last = 0;
  if (!m_host.GetSelectedRows(first, last)) return;
  MarkSendTime(first, last);
  FinishSend(first, last, column);
}

void CGridCaptionSender::SendCaptionErase() {
  const int column = m_host.CurrentColumn();
  m_host.CommitEdit();
  int first = 0, last = 0;
  if (!m_host.GetSelectedRows(first, last)) return;
  std::u16string text;
  // A single selected row without text serves as the erase row itself; a row whose text can't be
  // read counts as blank.
  const bool oneBlank = first == last && (!m_doc.GetRowPlainText(first, text) || text.empty());
  if (!oneBlank) {
    uint16_t mode = 0;
    // Read before the insertion, since index first then belongs to the new row, which takes over
    // this mode.
    m_doc.GetDisplayMode(first, mode);
    m_doc.InsertRows(first, 1);
    m_doc.SetDisplayMode(first, mode);
    m_host.RefreshGrid();
    // Narrows the range so that just the inserted row is stamped and sent, not the selection.
    last = first;
  }
  MarkSendTime(first, last);
  FinishSend(first, last, column);
}

void CGridCaptionSender::HighlightSentRows(int nFirst, int nLast, bool bClear) {
  if (nFirst != 0 && nFirst == m_nHighlightFirst && nLast == m_nHighlightLast) return;
  if (bClear) m_nHighlightFirst = m_nHighlightLast = 0;
  if (nFirst == 0) return;
  m_nHighlightFirst = nFirst;
  m_nHighlightLast = nLast;
  const int rows = m_doc.GetRowCount();
  // Scrolls past the sent rows to show what follows. In the full-screen grid with nLast 10, 20
  // rows bring row 14 into view and 13 rows bring row 12; otherwise it is row 11.
  if (nLast < rows) {
    int i = 1;
    if (m_host.FullScreenGrid())
      while (i < 4 && nLast + i + 1 < rows) ++i;
    m_host.ScrollRowIntoView(nLast + i);
  }
  const int cur = m_host.CurrentRow();
  // A cell already inside the sent range keeps its place and selection, unless the document is
  // busy.
  if (!m_doc.m_bBusy && cur >= nFirst && cur <= nLast) return;
  m_host.SetCurrentCell(nFirst, 0);
  m_host.SelectRows(nFirst, nLast);
}

void CGridCaptionSender::ClearSentHighlight() {
  m_nHighlightFirst = m_nHighlightLast = 0;
  m_host.RefreshGrid();
}

int ChooseSwitchDevice(bool bSubtitleHalf, int nCurrentType, int nPrevCapDevice, int nPrevSubDevice,
                       int nVideoMode, bool* pRememberSub) {
  if (pRememberSub != nullptr) *pRememberSub = false;
  if (!bSubtitleHalf) return CapDevIsCaptionDevice(nCurrentType) ? nCurrentType : nPrevCapDevice;
  if (CapDevIsSubtitleDevice(nCurrentType)) return nCurrentType;
  int type = nPrevSubDevice;
  // Example: a click on the subtitle half with previous type 33 and video mode 2 gives the generic
  // subtitle type and sets the flag; with previous type 40 the result is 40 and the flag stays
  // false.
  if (nVideoMode != 0 && nVideoMode != 1 && type != 40 && type != 41 && type != 46) {
    type = kCapDevGenericSubtitles;
    if (pRememberSub != nullptr) *pRememberSub = true;
  }
  return type;
}

bool ApplyCaptionSubtitleSwitch(CCaptionControl& facade, bool bSubtitleHalf, int nVideoMode) {
  bool remember = false;
  const int cur = facade.GetDeviceIndex();
  const int type = ChooseSwitchDevice(bSubtitleHalf, cur, facade.m_nPrevCapDevice, facade.m_nPrevSubDevice,
                                      nVideoMode, &remember);
  if (type == cur) return false;
  if (remember) facade.m_nPrevSubDevice = type;
  if (facade.IsDeviceOpen()) facade.CloseDevice();
  // False therefore means either that the type was already current or that the selection failed.
  // In the second case the old device is closed already.
  return facade.SelectDevice(type, true) == 0;
}
