// The main view's layout.
#include "ui/core/CommandIds.h"
#include "app/ViewLayout.h"
#include "app/resources/ControlIds.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Computes the place and visibility of the main view's controls from their template rectangles,
// the client size and the video raster, without touching a window. There are three layouts:
// normal, semi full screen and full screen grid. The work runs as a chain, in which the preview
// sets the slider, the slider sets the transport row, and these and the side panel set the grid
// area. Later steps read the results of earlier ones through Placer::Now, so their order matters.
// Groups of controls move by one common shift and so keep their template arrangement.
constexpr int kSidePanel[] = {IDC_MAIN_FORM_ROW_OPERATIONS_GROUP, ID_INSERT_ROWS, ID_DELETE_ROWS, ID_MERGE_ROWS, ID_SPLIT_ROW, ID_SELECT_ROW, IDC_MAIN_FORM_ROW_STATUS_TEXT, IDC_MAIN_FORM_TIME_CODE_GROUP, IDC_MAIN_FORM_TIME_CODE_READER_AREA, ID_START_TIME_CODE_READER, ID_MARK_TIME_CODE_ON_SEND_LINES, ID_TIME_CODE_PROPERTIES,
                              ID_SEND_CAPTION_LINES, ID_SEND_CAPTION_ERASE, IDC_MAIN_FORM_TIME_CODE_STATUS_TEXT, ID_SEEK_PREVIOUS_SHOT_CHANGE, ID_SEEK_NEXT_SHOT_CHANGE, IDC_MAIN_FORM_FORMATTING_GROUP, ID_LEFT, ID_CENTER, ID_RIGHT, ID_LIVE_CAPTION_SEND_TO_TOP, ID_LIVE_CAPTION_SEND_TO_BOTTOM, ID_BOLD_FLASH_BUTTON,
                              ID_ITALIC, ID_UNDERLINE, ID_POSITION_MENU_BUTTON_1, ID_POSITION_MENU_BUTTON_2, ID_POSITION_MENU_BUTTON_3, ID_PULL_FIRST_WORD, ID_PUSH_LAST_WORD, ID_COMPRESS_TEXT_BLOCK, ID_EXPAND_TEXT_BLOCK, ID_ALTERNATE_BREAK, ID_TEXT_COLOR, IDC_MAIN_FORM_SPEECH_TO_TEXT_GROUP,
                              IDC_MAIN_FORM_SPEECH_TO_TEXT_BUTTON, IDC_MAIN_FORM_SPEECH_STATUS_TEXT};
constexpr int kTimeCodeGroup[] = {IDC_MAIN_FORM_TIME_CODE_GROUP, IDC_MAIN_FORM_TIME_CODE_READER_AREA, ID_START_TIME_CODE_READER, ID_MARK_TIME_CODE_ON_SEND_LINES, ID_TIME_CODE_PROPERTIES, ID_SEND_CAPTION_LINES, ID_SEND_CAPTION_ERASE, IDC_MAIN_FORM_TIME_CODE_STATUS_TEXT, ID_SEEK_PREVIOUS_SHOT_CHANGE, ID_SEEK_NEXT_SHOT_CHANGE};
constexpr int kRowGroup[] = {IDC_MAIN_FORM_ROW_OPERATIONS_GROUP, ID_INSERT_ROWS, ID_DELETE_ROWS, ID_MERGE_ROWS, ID_SPLIT_ROW, ID_SELECT_ROW, IDC_MAIN_FORM_ROW_STATUS_TEXT};
constexpr int kFormattingGroup[] = {IDC_MAIN_FORM_FORMATTING_GROUP, ID_LEFT, ID_CENTER, ID_RIGHT, ID_LIVE_CAPTION_SEND_TO_TOP, ID_LIVE_CAPTION_SEND_TO_BOTTOM, ID_BOLD_FLASH_BUTTON, ID_ITALIC, ID_UNDERLINE,
                                    ID_POSITION_MENU_BUTTON_1, ID_POSITION_MENU_BUTTON_2, ID_POSITION_MENU_BUTTON_3, ID_PULL_FIRST_WORD, ID_PUSH_LAST_WORD, ID_COMPRESS_TEXT_BLOCK, ID_EXPAND_TEXT_BLOCK, ID_ALTERNATE_BREAK, ID_TEXT_COLOR};
constexpr int kSpeechGroup[] = {1028, 2018, 1022};
constexpr int kObsolete[] = {IDC_MAIN_FORM_PREVIEW_GROUP, IDC_MAIN_FORM_PREVIEW_TEXT, ID_SET_SUBTITLE_IMAGE_FONT, ID_IMAGE_COLORS, ID_MARGINS_PADDING, ID_FULL_SIZE_PREVIEW_WINDOW, ID_VIDEO_CONTROL, IDC_MAIN_FORM_CONTROL_GROUP, IDC_MAIN_FORM_VIDEO_CONTROL_RADIO, IDC_MAIN_FORM_MISC_CONTROL_RADIO, IDC_MAIN_FORM_NONE_RADIO,
                             ID_VTR_PLAY, ID_VTR_PAUSE, ID_VTR_STOP, ID_VTR_REWIND, ID_VTR_FAST_FORWARD, ID_VTR_EJECT, ID_VTR_SEEK_TIME_CODE, ID_VTR_SHUTTLE_REVERSE, ID_VTR_SHUTTLE_FORWARD, ID_VTR_FRAME_ADVANCE_REVERSE, ID_VTR_FRAME_ADVANCE_FORWARD,
                             ID_VTR_SET_FRAME_ADVANCE_STEP_SIZE, ID_VTR_STEP_1_FRAME_REVERSE, ID_VTR_STEP_1_FRAME_FORWARD, IDC_MAIN_FORM_VTR_TEXT_1, ID_VTR_STEP_5_FRAMES_REVERSE, ID_VTR_STEP_5_FRAMES_FORWARD, IDC_MAIN_FORM_VTR_TEXT_2, ID_VTR_DECREASE_SHUTTLE_SPEED, ID_VTR_INCREASE_SHUTTLE_SPEED, IDC_MAIN_FORM_VTR_TEXT_3};
constexpr int kTransportRow[] = {ID_PLAY_PAUSE, ID_REWIND, ID_FAST_FORWARD, ID_FRAME_STEP_FORWARD, ID_FRAME_STEP_REVERSE};
constexpr int kAutoGroup[] = {ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING, ID_ENABLE_AUTO_ROW_SELECT, ID_PREVIEW_PLAY_BUTTON, ID_TIME_STAMP_BUTTON};

class Placer {
public:
  Placer(const ViewLayoutInput& in, ViewLayoutResult& out) : m_in(in), m_out(out) {}
  // An id the template lacks gives a default rectangle, so the arithmetic below needs no test for
  // it.
  LayoutRect T(int id) const {
    auto it = m_in.templateRects.find(id);
    return it == m_in.templateRects.end() ? LayoutRect{} : it->second;
  }
  bool Has(int id) const { return m_in.templateRects.count(id) != 0; }
  // Ids the template lacks get no entry in the result. A second call for the same id replaces the
  // first.
  void Place(int id, const LayoutRect& r, bool bVisible) {
    if (!Has(id)) return;
    m_out.controls[id] = {r, bVisible, true};
  }
  // The shift counts from the template place, not from the current one, so two moves of one
  // control do not add up.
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

// If both full-screen flags are set, the full-screen branch wins for the side panel and the grid,
// and the switch and banner that the semi branches place stay hidden.
ViewLayoutResult ComputeViewLayout(const ViewLayoutInput& in) {
  ViewLayoutResult out;
  Placer p(in, out);
  const bool bFull = in.bFullScreenGrid, bSemi = in.bSemiFullScreenGrid;
  const bool bNormal = !bFull && !bSemi;

  // 1. The client rectangle, less 10 on the right and 6 at the bottom.
  const LayoutRect client{0, 0, in.nClientWidth, in.nClientHeight};
  // Only the normal layout's grid area keeps these margins; the other two run to the edges of the
  // client.
  const LayoutRect reduced{0, 0, in.nClientWidth - 10, in.nClientHeight - 6};

  // 2. The preview area: the place of control 1000 with the raster's size, a third wider in the HD modes.
  const LayoutRect c1000 = p.T(IDC_MAIN_FORM_PREVIEW_AREA);
  LayoutRect P{c1000.left, c1000.top, c1000.left + in.nRasterWidth, c1000.top + in.nRasterHeight};
  if (in.nVideoMode >= 3 && in.nVideoMode <= 5) {
    // Divides before it multiplies, so the gain is a whole even number: a width of 720 grows by
    // 240 to 960, and 640 grows by 212 to 852.
    P.right += (in.nRasterWidth / 6) * 2;
    out.bWide = true;
  }
  out.preview = P;
  // 3. The preview shows only in the normal layout.
  p.Place(IDC_MAIN_FORM_PREVIEW_AREA, P, bNormal);
  p.Place(118, P, bNormal);

  // 4. The side panel's shift.
  const int panelShift = P.right - p.T(IDC_MAIN_FORM_TIME_CODE_GROUP).left + 10;

  // 5. The slider under the preview; the transport row under the slider.
  const LayoutRect sliderT = p.T(IDC_MAIN_FORM_MOVIE_SLIDER);
  // The width follows the preview; only the height comes from the template.
  const LayoutRect slider{P.left, P.bottom + 2, P.right, P.bottom + 2 + sliderT.Height()};
  p.Place(IDC_MAIN_FORM_MOVIE_SLIDER, slider, in.bSliderAvailable && bNormal);
  const int rowTop = slider.bottom + 2;

  // 6. The side panel.
  if (bFull) {
    // Hidden at their template places, which is what Now returns for them in the later steps.
    for (int id : kSidePanel) p.Move(id, 0, 0, false);
  } else {
    // In the semi layout there is no preview beside the panel, so the group starts at the client's
    // left edge.
    const int d = bSemi ? client.left - p.T(IDC_MAIN_FORM_TIME_CODE_GROUP).left : panelShift;
    p.MoveAll(kTimeCodeGroup, d, 0, true);
    p.MoveAll(kRowGroup, d, 0, true);
    // Read after both groups have moved, because the formatting and speech groups are placed
    // against their new positions.
    const LayoutRect g1026 = p.Now(IDC_MAIN_FORM_TIME_CODE_GROUP), g1025 = p.Now(IDC_MAIN_FORM_ROW_OPERATIONS_GROUP);
    int dx, dy;
    if (bSemi) {
      // Semi: the formatting group stands 10 to the right of the time-code group with their tops
      // level, which keeps the panel low and leaves height for the grid.
      dx = g1026.right + 10 - p.T(IDC_MAIN_FORM_FORMATTING_GROUP).left;
      dy = g1026.top - p.T(IDC_MAIN_FORM_FORMATTING_GROUP).top;
    } else {
      // Normal: the formatting group goes under the row group with the gap the template has
      // between the two groups above. With a time-code bottom of 200 and a row top of 206 the gap
      // is 6, so a row group ending at 300 puts it at 306.
      const int gap = p.T(IDC_MAIN_FORM_ROW_OPERATIONS_GROUP).top - p.T(IDC_MAIN_FORM_TIME_CODE_GROUP).bottom;
      dx = g1026.left - p.T(IDC_MAIN_FORM_FORMATTING_GROUP).left;
      dy = g1025.bottom + gap - p.T(IDC_MAIN_FORM_FORMATTING_GROUP).top;
    }
    p.MoveAll(kFormattingGroup, dx, dy, true);
    p.MoveAll(kSpeechGroup, dx, dy, true);
  }

  // 7. The older panels stay hidden.
  p.MoveAll(kObsolete, panelShift, 0, false);

  // 8. The time-code reader display takes the place of control 32771.
  p.Place(IDC_MAIN_FORM_TIME_CODE_READER_AREA, p.Now(IDC_MAIN_FORM_TIME_CODE_READER_AREA), !bFull);

  // 9. The transport row.
  const LayoutRect counterT = p.T(IDC_MAIN_FORM_COUNTER_TEXT);
  const LayoutRect counter{slider.left, rowTop, slider.left + counterT.Width(), rowTop + counterT.Height()};
  p.Place(IDC_MAIN_FORM_COUNTER_TEXT, counter, bNormal);
  const LayoutRect tmT = p.T(ID_TRANSCRIPTION_EDIT_MODE);
  p.Place(ID_TRANSCRIPTION_EDIT_MODE, {counter.right + 2, rowTop, counter.right + 2 + tmT.Width(), rowTop + tmT.Height()}, bNormal);
  // The automatic group keeps its arrangement with 33128's right edge at the slider's right edge.
  const int autoDx = slider.right - p.T(ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING).right, autoDy = rowTop - p.T(ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING).top;
  p.MoveAll(kAutoGroup, autoDx, autoDy, bNormal);
  // Play centred under the slider; unless the layout is wide and Fast Forward then ends left of the
  // anchor, the row is placed with Fast Forward's top-left on the anchor instead.
  const LayoutRect play = p.T(ID_PLAY_PAUSE), ff = p.T(ID_FAST_FORWARD), pp = p.Now(ID_PREVIEW_PLAY_BUTTON);
  const int sliderMid = (slider.left + slider.right) / 2;
  // With a slider from 10 to 730 the middle is 370; a button 40 wide with its template left at 300
  // gets a shift of 50 and spans 350 to 390.
  int rowDx = sliderMid - play.Width() / 2 - play.left, rowDy = rowTop - play.top;
  // The anchor lies one and a half button widths left of the preview play button: at left 600 and
  // width 30 it is 555. Only its left and top are used.
  const LayoutRect anchor{pp.left - (pp.Width() / 2) * 3, pp.top, 0, 0};
  if (!out.bWide || ff.left + rowDx > anchor.left) {
    rowDx = anchor.left - ff.left;
    rowDy = anchor.top - ff.top;
  }
  p.MoveAll(kTransportRow, rowDx, rowDy, bNormal);
  // The lowest edge of the three parts of the row, so that the normal grid area clears the tallest
  // of them.
  const int rowBottom = std::max({counter.bottom, p.Now(ID_PLAY_PAUSE).bottom, p.Now(ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING).bottom});

  // 10. The caption/subtitle switch and the mode banner.
  const LayoutRect l1020 = p.T(IDC_MAIN_FORM_CAPTIONS_TEXT);
  LayoutRect n1020;
  if (bSemi) {
    const LayoutRect g1028 = p.Now(IDC_MAIN_FORM_SPEECH_TO_TEXT_GROUP);
    n1020 = {g1028.right + 10, g1028.bottom - l1020.Height(), g1028.right + 10 + l1020.Width(), g1028.bottom};
  } else {
    n1020 = {slider.right + 70, rowTop, slider.right + 70 + l1020.Width(), rowTop + l1020.Height()};
  }
  // The text's shift from its template place also moves 2017 and 1021, so the three keep their
  // arrangement.
  const int sdx = n1020.left - l1020.left, sdy = n1020.top - l1020.top;
  p.Place(IDC_MAIN_FORM_CAPTIONS_TEXT, n1020, !bFull);
  p.Move(2017, sdx, sdy, !bFull);
  p.Move(1021, sdx, sdy, !bFull);
  const LayoutRect nsw = p.Now(IDC_MAIN_FORM_CAPTIONS_BUTTON);
  LayoutRect banner;
  // Leaves a quarter of the button's height free above it: a button 20 high with its top at 400
  // gives a banner from 375 to 395.
  const int bannerBottom = nsw.top - nsw.Height() / 4;
  if (bSemi) {
    banner = {n1020.left, bannerBottom - nsw.Height(), p.Now(IDC_MAIN_FORM_SUBTITLES_TEXT).right, bannerBottom};
  } else {
    // Five button widths, centred on the button: one from 800 to 840 gives a banner from 720 to
    // 920.
    const int mid = (nsw.left + nsw.right) / 2, w = nsw.Width() * 5;
    banner = {mid - w / 2, bannerBottom - nsw.Height(), mid - w / 2 + w, bannerBottom};
  }
  p.Place(IDC_MAIN_FORM_SUBTITLES_BUTTON, banner, !bFull);

  // 11. The grid area.
  if (bFull)
    out.gridArea = client;
  else if (bSemi)
    out.gridArea = {client.left, p.Now(IDC_MAIN_FORM_ROW_OPERATIONS_GROUP).bottom + 10, client.right, client.bottom};
  else
    out.gridArea = {P.left, rowBottom + 10, std::max(p.Now(IDC_MAIN_FORM_TIME_CODE_GROUP).right, reduced.right), reduced.bottom};

  // 12. The program buttons along the grid area's top; the grid below them.
  const LayoutRect b0 = p.T(ID_SELECT_PROGRAM_A);
  for (int i = 0; i < 6; ++i) {
    const int x = out.gridArea.left + i * b0.Width();
    // Needs six consecutive command ids from the first button on. All take the first one's size:
    // with a left of 10 and a width of 80, the third starts at 170.
    p.Place(ID_SELECT_PROGRAM_A + i, {x, out.gridArea.top, x + b0.Width(), out.gridArea.top + b0.Height()}, true);
  }
  out.grid = {out.gridArea.left, out.gridArea.top + b0.Height(), out.gridArea.right, out.gridArea.bottom};
  p.Place(IDC_MAIN_FORM_GRID_AREA, out.grid, true);
  return out;
}
