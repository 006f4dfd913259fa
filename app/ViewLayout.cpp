// The main view's layout.
#include "app/ViewLayout.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int kSidePanel[] = {1025, 32793, 32796, 32824, 32820, 32841, 1019, 1026, 32771, 32787, 33030, 32786,
                              32816, 33101, 1548, 33119, 33118, 1027, 32842, 32868, 32875, 33049, 33050, 32020,
                              32794, 32795, 33207, 33208, 33209, 32857, 32856, 32807, 32821, 32822, 32785, 1028,
                              2018, 1022};
constexpr int kTimeCodeGroup[] = {1026, 32771, 32787, 33030, 32786, 32816, 33101, 1548, 33119, 33118};
constexpr int kRowGroup[] = {1025, 32793, 32796, 32824, 32820, 32841, 1019};
constexpr int kFormattingGroup[] = {1027, 32842, 32868, 32875, 33049, 33050, 32020, 32794, 32795,
                                    33207, 33208, 33209, 32857, 32856, 32807, 32821, 32822, 32785};
constexpr int kSpeechGroup[] = {1028, 2018, 1022};
constexpr int kObsolete[] = {1024, 1228, 33021, 33031, 33034, 32952, 33035, 1031, 1376, 1377, 1378,
                             32844, 32848, 32845, 32847, 32846, 32938, 32916, 32914, 32915, 32935, 32936,
                             33115, 33120, 33121, 1559, 33122, 33123, 1560, 32940, 32939, 1242};
constexpr int kTransportRow[] = {33202, 33203, 33204, 33212, 33211};
constexpr int kAutoGroup[] = {33128, 33205, 33210, 33206};

class Placer {
public:
  Placer(const ViewLayoutInput& in, ViewLayoutResult& out) : m_in(in), m_out(out) {}
  LayoutRect T(int id) const {
    auto it = m_in.templateRects.find(id);
    return it == m_in.templateRects.end() ? LayoutRect{} : it->second;
  }
  bool Has(int id) const { return m_in.templateRects.count(id) != 0; }
  void Place(int id, const LayoutRect& r, bool bVisible) {
    if (!Has(id)) return;
    m_out.controls[id] = {r, bVisible, true};
  }
  void Move(int id, int dx, int dy, bool bVisible) { Place(id, T(id).Offset(dx, dy), bVisible); }
  template <size_t N>
  void MoveAll(const int (&ids)[N], int dx, int dy, bool bVisible) {
    for (int id : ids) Move(id, dx, dy, bVisible);
  }
  // Where a control went (its template place when the layout did not move it).
  LayoutRect Now(int id) const {
    auto it = m_out.controls.find(id);
    return it == m_out.controls.end() ? T(id) : it->second.rect;
  }

private:
  const ViewLayoutInput& m_in;
  ViewLayoutResult& m_out;
};

}  // namespace

ViewLayoutResult ComputeViewLayout(const ViewLayoutInput& in) {
  ViewLayoutResult out;
  Placer p(in, out);
  const bool bFull = in.bFullScreenGrid, bSemi = in.bSemiFullScreenGrid;
  const bool bNormal = !bFull && !bSemi;

  // 1. The client rectangle, less 10 on the right and 6 at the bottom.
  const LayoutRect client{0, 0, in.nClientWidth, in.nClientHeight};
  const LayoutRect reduced{0, 0, in.nClientWidth - 10, in.nClientHeight - 6};

  // 2. The preview area: the place of control 1000 with the raster's size, a third wider in the HD modes.
  const LayoutRect c1000 = p.T(1000);
  LayoutRect P{c1000.left, c1000.top, c1000.left + in.nRasterWidth, c1000.top + in.nRasterHeight};
  if (in.nVideoMode >= 3 && in.nVideoMode <= 5) {
    P.right += (in.nRasterWidth / 6) * 2;
    out.bWide = true;
  }
  out.preview = P;
  // 3. The preview shows only in the normal layout.
  p.Place(1000, P, bNormal);
  p.Place(118, P, bNormal);

  // 4. The side panel's shift.
  const int panelShift = P.right - p.T(1026).left + 10;

  // 5. The slider under the preview; the transport row under the slider.
  const LayoutRect sliderT = p.T(1411);
  const LayoutRect slider{P.left, P.bottom + 2, P.right, P.bottom + 2 + sliderT.Height()};
  p.Place(1411, slider, in.bSliderAvailable && bNormal);
  const int rowTop = slider.bottom + 2;

  // 6. The side panel.
  if (bFull) {
    for (int id : kSidePanel) p.Move(id, 0, 0, false);
  } else {
    const int d = bSemi ? client.left - p.T(1026).left : panelShift;
    p.MoveAll(kTimeCodeGroup, d, 0, true);
    p.MoveAll(kRowGroup, d, 0, true);
    const LayoutRect g1026 = p.Now(1026), g1025 = p.Now(1025);
    int dx, dy;
    if (bSemi) {
      dx = g1026.right + 10 - p.T(1027).left;
      dy = g1026.top - p.T(1027).top;
    } else {
      const int gap = p.T(1025).top - p.T(1026).bottom;
      dx = g1026.left - p.T(1027).left;
      dy = g1025.bottom + gap - p.T(1027).top;
    }
    p.MoveAll(kFormattingGroup, dx, dy, true);
    p.MoveAll(kSpeechGroup, dx, dy, true);
  }

  // 7. The older panels stay hidden.
  p.MoveAll(kObsolete, panelShift, 0, false);

  // 8. The time-code reader display takes the place of control 32771.
  p.Place(32771, p.Now(32771), !bFull);

  // 9. The transport row.
  const LayoutRect counterT = p.T(1243);
  const LayoutRect counter{slider.left, rowTop, slider.left + counterT.Width(), rowTop + counterT.Height()};
  p.Place(1243, counter, bNormal);
  const LayoutRect tmT = p.T(33225);
  p.Place(33225, {counter.right + 2, rowTop, counter.right + 2 + tmT.Width(), rowTop + tmT.Height()}, bNormal);
  // The automatic group keeps its arrangement with 33128's right edge at the slider's right edge.
  const int autoDx = slider.right - p.T(33128).right, autoDy = rowTop - p.T(33128).top;
  p.MoveAll(kAutoGroup, autoDx, autoDy, bNormal);
  // Play centred under the slider; unless the layout is wide and Fast Forward then ends left of the
  // anchor, the row is placed with Fast Forward's top-left on the anchor instead.
  const LayoutRect play = p.T(33202), ff = p.T(33204), pp = p.Now(33210);
  const int sliderMid = (slider.left + slider.right) / 2;
  int rowDx = sliderMid - play.Width() / 2 - play.left, rowDy = rowTop - play.top;
  const LayoutRect anchor{pp.left - (pp.Width() / 2) * 3, pp.top, 0, 0};
  if (!out.bWide || ff.left + rowDx > anchor.left) {
    rowDx = anchor.left - ff.left;
    rowDy = anchor.top - ff.top;
  }
  p.MoveAll(kTransportRow, rowDx, rowDy, bNormal);
  const int rowBottom = std::max({counter.bottom, p.Now(33202).bottom, p.Now(33128).bottom});

  // 10. The caption/subtitle switch and the mode banner.
  const LayoutRect l1020 = p.T(1020);
  LayoutRect n1020;
  if (bSemi) {
    const LayoutRect g1028 = p.Now(1028);
    n1020 = {g1028.right + 10, g1028.bottom - l1020.Height(), g1028.right + 10 + l1020.Width(), g1028.bottom};
  } else {
    n1020 = {slider.right + 70, rowTop, slider.right + 70 + l1020.Width(), rowTop + l1020.Height()};
  }
  const int sdx = n1020.left - l1020.left, sdy = n1020.top - l1020.top;
  p.Place(1020, n1020, !bFull);
  p.Move(2017, sdx, sdy, !bFull);
  p.Move(1021, sdx, sdy, !bFull);
  const LayoutRect nsw = p.Now(2017);
  LayoutRect banner;
  const int bannerBottom = nsw.top - nsw.Height() / 4;
  if (bSemi) {
    banner = {n1020.left, bannerBottom - nsw.Height(), p.Now(1021).right, bannerBottom};
  } else {
    const int mid = (nsw.left + nsw.right) / 2, w = nsw.Width() * 5;
    banner = {mid - w / 2, bannerBottom - nsw.Height(), mid - w / 2 + w, bannerBottom};
  }
  p.Place(2019, banner, !bFull);

  // 11. The grid area.
  if (bFull)
    out.gridArea = client;
  else if (bSemi)
    out.gridArea = {client.left, p.Now(1025).bottom + 10, client.right, client.bottom};
  else
    out.gridArea = {P.left, rowBottom + 10, std::max(p.Now(1026).right, reduced.right), reduced.bottom};

  // 12. The program buttons along the grid area's top; the grid below them.
  const LayoutRect b0 = p.T(33258);
  for (int i = 0; i < 6; ++i) {
    const int x = out.gridArea.left + i * b0.Width();
    p.Place(33258 + i, {x, out.gridArea.top, x + b0.Width(), out.gridArea.top + b0.Height()}, true);
  }
  out.grid = {out.gridArea.left, out.gridArea.top + b0.Height(), out.gridArea.right, out.gridArea.bottom};
  p.Place(202, out.grid, true);
  return out;
}
