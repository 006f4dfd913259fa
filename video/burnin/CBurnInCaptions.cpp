// The captions a burn-in draws (see CBurnInCaptions.h).
#include "video/burnin/CBurnInCaptions.h"

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "video/export/CSubtitleImageRender.h"

#include <algorithm>

CBurnInCaptions::CBurnInCaptions(const CQuilloDoc& doc, CSubtitleImageRender& render, int32_t nWidth,
                                 int32_t nHeight, const BurnInTiming& timing)
    : m_doc(doc), m_render(render), m_nWidth(nWidth), m_nHeight(nHeight), m_timing(timing) {
  if (m_timing.nVideoFactor <= 0) m_timing.nVideoFactor = 1;
  m_pixels.assign(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight), 0u);
}

const uint32_t* CBurnInCaptions::Due(int64_t n, BurnInBox& box) {
  if (n >= m_nLast && !Next(n)) return nullptr;
  if (n < m_nFirst || n >= m_nLast || m_box.IsEmpty()) return nullptr;
  box = m_box;
  return m_pixels.data();
}

// Looks for the next caption from the next row on: the first one that draws something and has not ended
// by frame n. A caption begun before n is drawn from n on.
bool CBurnInCaptions::Next(int64_t n) {
  if (m_bNoMore) return false;
  const int rows = m_doc.GetRowCount();
  while (m_nNextRow <= rows) {
    const int row = m_nNextRow;
    CTimecode start, stop;
    bool bStart = false, bStop = false;
    m_doc.GetRowTimes(row, start, stop, bStart, bStop);
    if (!bStart) {
      ++m_nNextRow;
      continue;
    }
    int64_t first = start.GetFrames(), last = 0;
    if (!bStop) {
      last = first + 150;
    } else {
      last = stop.GetFrames();
      if (m_timing.bBlankFrames && m_timing.nBlankFrames > 0) {
        const int64_t earlier = std::max<int64_t>(0, last - m_timing.nBlankFrames);
        if (earlier > first) last = earlier;
      }
    }
    const int lastRow = std::max(row, m_doc.GetCaptionLastRow(row));
    m_nNextRow = lastRow + 1;
    first = ToVideoFrames(first);
    last = ToVideoFrames(last);
    if (last <= n || last <= first) continue;  // over before this frame: never seen
    RenderRect written;
    if (!m_render.RenderRowsToImage(row, lastRow, m_nWidth, m_nHeight, m_pixels.data(), m_pixels.size(), written))
      continue;
    // The box of the pixels that are not fully transparent, in picture rows from the top.
    BurnInBox box{m_nWidth, m_nHeight, 0, 0};
    for (int32_t y = std::max(0, written.top); y < std::min(m_nHeight, written.bottom); ++y) {
      const uint32_t* line = m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_nWidth);
      int32_t x0 = std::max(0, written.left), x1 = std::min(m_nWidth, written.right);
      while (x0 < x1 && (line[x0] >> 24) == 0) ++x0;
      if (x0 == x1) continue;
      while ((line[x1 - 1] >> 24) == 0) --x1;
      const int32_t py = m_nHeight - 1 - y;
      box.left = std::min(box.left, x0);
      box.right = std::max(box.right, x1);
      box.top = std::min(box.top, py);
      box.bottom = std::max(box.bottom, py + 1);
    }
    if (box.IsEmpty()) continue;
    m_box = box;
    m_nFirst = first;
    m_nLast = last;
    return true;
  }
  m_bNoMore = true;
  m_nFirst = m_nLast = -1;
  return false;
}
