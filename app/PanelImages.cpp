// Panel and toolbar pictures.
#include "ui/core/CommandIds.h"
#include "app/PanelImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>
#include <map>

namespace {

// Every picture goes through one of these values. DrawPanelImage and DrawToolbarImage look their
// number up in a table that yields a Glyph, Render makes a transparent square for it, and
// DrawGlyph strokes the shape in the colour it is given. A new picture needs a value here, a case
// in DrawGlyph and a row in a table. A value without a case still compiles and gives a fully
// transparent image, while None gives a null QImage. The shuttle speed pictures further down
// bypass this path and draw their text directly.
enum class Glyph {
  None, Play, Pause, Stop, Rewind, FastForward, StepBack, StepForward, Insert, Delete, Merge, Split, SelectRow,
  Clock, MarkTc, Properties, Send, SendErase, NextShot, PrevShot, Top, Bottom, Bold, Italic, Underline,
  TextColor, Pull, Push, Compress, Expand, AltBreak, Left, Center, Right, MenuArrow, AutoShuttle, AutoRow,
  PreviewPlay, TimeStamp, Transcription, New, Open, Save, Cut, Copy, Paste, Undo, Redo, Print, About, Clear,
  AutoSync, Live, Spell, ShuttleSpeed, Margins, Video, PrevRow, NextRow,
};

// The triangle fills the box x, y, w, h, with its tip at half height on the right or left side.
// Triangle(p, 6, 4, 10, 12, true) has the corners (6,4), (16,10) and (6,16). The painter's current
// pen and brush are used, so it is solid only if the caller has set a brush before.
void Triangle(QPainter& p, double x, double y, double w, double h, bool bRight) {
  QPolygonF t;
  if (bRight)
    t << QPointF(x, y) << QPointF(x + w, y + h / 2) << QPointF(x, y + h);
  else
    t << QPointF(x + w, y) << QPointF(x, y + h / 2) << QPointF(x + w, y + h);
  p.drawPolygon(t);
}

// Draws n horizontal strokes of length w, the first at y and each next one gap lower: y 6, n 2 and
// gap 8 give strokes at 6 and 14. With n 1 the gap has no effect, which is why such calls pass 0.
void Lines(QPainter& p, double x, double y, double w, int n, double gap) {
  for (int i = 0; i < n; ++i) p.drawLine(QPointF(x, y + i * gap), QPointF(x + w, y + i * gap));
}

// Centres the text in a square of side s at the painter's origin, in the pen's colour. Inside
// DrawGlyph s counts grid units, not pixels, because the painter is already scaled.
void Letter(QPainter& p, double s, const char* text, bool bBold, bool bItalic, bool bUnderline) {
  QFont f("DejaVu Sans");
  // QFont takes whole pixel sizes, so the fraction is cut off: s 20 gives 16, 18 gives 14 and 16
  // gives 12.
  f.setPixelSize(static_cast<int>(s * 0.8));
  f.setBold(bBold);
  f.setItalic(bItalic);
  f.setUnderline(bUnderline);
  p.setFont(f);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QString::fromLatin1(text));
}

// Leaves the scale, pen, brush and sometimes the font of the painter changed, so each glyph needs
// a fresh painter; a second call on the same one would multiply the scales.
void DrawGlyph(QPainter& p, Glyph g, double s, const QColor& c) {
  const double u = s / 20.0;  // drawn on a 20 x 20 grid
  // The scale applies to the pen as well: at a size of 40 the factor is 2 and the 1.6 wide pen
  // draws 3.2 pixels, so the glyph keeps its proportions at any size.
  p.scale(u, u);
  QPen pen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The brush stays set for the rest of the case. Outlines that must remain hollow are therefore
  // drawn before fill() is called, and solid parts after it.
  auto fill = [&] { p.setBrush(c); };
  switch (g) {
    case Glyph::None: break;
    case Glyph::Play: fill(); Triangle(p, 6, 4, 10, 12, true); break;
    case Glyph::Pause: fill(); p.drawRect(QRectF(5, 4, 3, 12)); p.drawRect(QRectF(12, 4, 3, 12)); break;
    case Glyph::Stop: fill(); p.drawRect(QRectF(5, 5, 10, 10)); break;
    case Glyph::Rewind: fill(); Triangle(p, 2, 5, 8, 10, false); Triangle(p, 10, 5, 8, 10, false); break;
    case Glyph::FastForward: fill(); Triangle(p, 2, 5, 8, 10, true); Triangle(p, 10, 5, 8, 10, true); break;
    case Glyph::StepBack: fill(); p.drawRect(QRectF(4, 5, 2, 10)); Triangle(p, 7, 5, 9, 10, false); break;
    case Glyph::StepForward: fill(); Triangle(p, 4, 5, 9, 10, true); p.drawRect(QRectF(14, 5, 2, 10)); break;
    case Glyph::Insert: Lines(p, 3, 6, 14, 2, 8); p.drawLine(QPointF(10, 7.5), QPointF(10, 12.5)); p.drawLine(QPointF(7.5, 10), QPointF(12.5, 10)); break;
    case Glyph::Delete: Lines(p, 3, 6, 14, 2, 8); p.drawLine(QPointF(7, 10), QPointF(13, 10)); break;
    case Glyph::Merge: p.drawRect(QRectF(3, 4, 14, 12)); p.drawLine(QPointF(10, 6), QPointF(10, 9)); p.drawLine(QPointF(10, 11), QPointF(10, 14)); break;
    case Glyph::Split: p.drawRect(QRectF(3, 3, 14, 5)); p.drawRect(QRectF(3, 12, 14, 5)); break;
    // The row's frame comes before fill(); in the other order the frame would become a solid block
    // and swallow the part of the arrow inside it.
    case Glyph::SelectRow: p.drawRect(QRectF(3, 7, 14, 6)); fill(); Triangle(p, 1, 8, 3, 4, true); break;
    case Glyph::Clock: p.drawEllipse(QRectF(3, 3, 14, 14)); p.drawLine(QPointF(10, 10), QPointF(10, 5.5)); p.drawLine(QPointF(10, 10), QPointF(13.5, 10)); break;
    case Glyph::MarkTc: p.drawEllipse(QRectF(2, 4, 11, 11)); p.drawLine(QPointF(7.5, 9.5), QPointF(7.5, 6.5)); fill(); Triangle(p, 13, 6, 5, 8, true); break;
    case Glyph::Properties: Lines(p, 4, 5, 12, 3, 5); fill(); p.drawEllipse(QRectF(11, 3.5, 3, 3)); p.drawEllipse(QRectF(6, 8.5, 3, 3)); p.drawEllipse(QRectF(9, 13.5, 3, 3)); break;
    case Glyph::Send: Lines(p, 2, 7, 8, 2, 6); fill(); Triangle(p, 11, 4, 7, 12, true); break;
    case Glyph::SendErase: p.drawRect(QRectF(2, 5, 9, 10)); p.drawLine(QPointF(4, 7), QPointF(9, 13)); p.drawLine(QPointF(9, 7), QPointF(4, 13)); fill(); Triangle(p, 12, 5, 6, 10, true); break;
    case Glyph::NextShot: p.drawRect(QRectF(10, 4, 7, 12)); fill(); Triangle(p, 2, 6, 6, 8, true); break;
    case Glyph::PrevShot: p.drawRect(QRectF(3, 4, 7, 12)); fill(); Triangle(p, 12, 6, 6, 8, false); break;
    case Glyph::Top: p.drawLine(QPointF(3, 3), QPointF(17, 3)); Lines(p, 5, 6, 10, 2, 3); break;
    // The long stroke at 17 is the edge and the two short ones at 11 and 14 sit above it. Top is
    // the same figure upside down, with the edge at 3.
    case Glyph::Bottom: p.drawLine(QPointF(3, 17), QPointF(17, 17)); Lines(p, 5, 11, 10, 2, 3); break;
    case Glyph::Bold: Letter(p, 20, "B", true, false, false); break;
    case Glyph::Italic: Letter(p, 20, "I", false, true, false); break;
    case Glyph::Underline: Letter(p, 20, "U", false, false, true); break;
    // The letter is centred in 18 units instead of 20, which moves it up and left to make room for
    // the bar from 16 to 19. The bar has its own fixed colour and ignores c, so it looks the same
    // on panels and toolbars.
    case Glyph::TextColor: {
      Letter(p, 18, "A", true, false, false);
      p.fillRect(QRectF(3, 16, 14, 3), QColor(255, 210, 0));
      break;
    }
    case Glyph::Pull: Lines(p, 3, 6, 14, 2, 8); fill(); Triangle(p, 8, 10, 4, 4, false); break;
    case Glyph::Push: Lines(p, 3, 6, 14, 2, 8); fill(); Triangle(p, 8, 10, 4, 4, true); break;
    case Glyph::Compress: Lines(p, 6, 6, 8, 3, 4); p.drawLine(QPointF(2, 10), QPointF(4, 10)); p.drawLine(QPointF(16, 10), QPointF(18, 10)); break;
    case Glyph::Expand: Lines(p, 2, 6, 16, 3, 4); break;
    case Glyph::AltBreak: Lines(p, 3, 5, 14, 1, 0); Lines(p, 6, 10, 8, 1, 0); Lines(p, 3, 15, 14, 1, 0); break;
    // The three strokes share the left end at 3. Right shares the right end instead: 3 + 14, 8 + 9
    // and 5 + 12 all make 17.
    case Glyph::Left: Lines(p, 3, 5, 14, 1, 0); Lines(p, 3, 10, 9, 1, 0); Lines(p, 3, 15, 12, 1, 0); break;
    // The starts are chosen so that each stroke has its middle at 10: 3 + 7, 5.5 + 4.5 and 4 + 6.
    case Glyph::Center: Lines(p, 3, 5, 14, 1, 0); Lines(p, 5.5, 10, 9, 1, 0); Lines(p, 4, 15, 12, 1, 0); break;
    case Glyph::Right: Lines(p, 3, 5, 14, 1, 0); Lines(p, 8, 10, 9, 1, 0); Lines(p, 5, 15, 12, 1, 0); break;
    case Glyph::MenuArrow: fill(); Triangle(p, 6, 8, 8, 5, true); p.rotate(0); break;
    case Glyph::AutoShuttle: p.drawRect(QRectF(2, 4, 10, 12)); fill(); Triangle(p, 13, 6, 5, 8, true); break;
    case Glyph::AutoRow: Lines(p, 8, 5, 10, 3, 5); fill(); Triangle(p, 2, 6, 5, 8, true); break;
    case Glyph::PreviewPlay: p.drawRect(QRectF(2, 3, 16, 14)); fill(); Triangle(p, 7, 6, 7, 8, true); break;
    case Glyph::TimeStamp: p.drawEllipse(QRectF(3, 3, 14, 14)); fill(); p.drawEllipse(QRectF(8.5, 8.5, 3, 3)); break;
    case Glyph::Margins: {
      p.drawRect(QRectF(2, 3, 16, 14));
      // The inner frame has a thinner, dotted pen in the same colour and lies 3 units inside the
      // solid one on all four sides.
      QPen dash(c, 1.2, Qt::DotLine);
      p.setPen(dash);
      p.drawRect(QRectF(5, 6, 10, 8));
      p.setPen(pen);
      break;
    }
    case Glyph::Video: p.drawRect(QRectF(2, 5, 11, 10)); fill(); Triangle(p, 13, 6, 5, 8, false); break;
    case Glyph::PrevRow: Lines(p, 8, 5, 10, 3, 5); fill(); Triangle(p, 2, 6, 5, 8, false); break;
    case Glyph::NextRow: Lines(p, 2, 5, 10, 3, 5); fill(); Triangle(p, 13, 6, 5, 8, true); break;
    case Glyph::Transcription: p.drawRect(QRectF(3, 3, 14, 14)); Lines(p, 6, 7, 8, 3, 3); break;
    case Glyph::New: p.drawRect(QRectF(5, 2, 10, 16)); break;
    case Glyph::Open: p.drawRect(QRectF(2, 6, 16, 11)); p.drawLine(QPointF(2, 6), QPointF(6, 3)); p.drawLine(QPointF(6, 3), QPointF(10, 3)); break;
    case Glyph::Save: p.drawRect(QRectF(3, 3, 14, 14)); p.drawRect(QRectF(6, 3, 8, 5)); p.drawRect(QRectF(6, 11, 8, 6)); break;
    case Glyph::Cut: p.drawEllipse(QRectF(3, 12, 5, 5)); p.drawEllipse(QRectF(12, 12, 5, 5)); p.drawLine(QPointF(7, 12), QPointF(14, 2)); p.drawLine(QPointF(13, 12), QPointF(6, 2)); break;
    case Glyph::Copy: p.drawRect(QRectF(3, 3, 9, 11)); p.drawRect(QRectF(8, 7, 9, 11)); break;
    case Glyph::Paste: p.drawRect(QRectF(4, 4, 12, 14)); p.drawRect(QRectF(7, 2, 6, 4)); break;
    // Qt counts arc angles in sixteenths of a degree, with 0 at three o'clock and positive spans
    // running counter-clockwise. This arc starts at the top and runs 250 degrees clockwise; Redo
    // mirrors it with a positive span. Without the factor 16 the arc would shrink to about 16
    // degrees.
    case Glyph::Undo: p.drawArc(QRectF(4, 5, 12, 11), 90 * 16, -250 * 16); fill(); Triangle(p, 2, 3, 6, 6, false); break;
    case Glyph::Redo: p.drawArc(QRectF(4, 5, 12, 11), 90 * 16, 250 * 16); fill(); Triangle(p, 12, 3, 6, 6, true); break;
    case Glyph::Print: p.drawRect(QRectF(2, 8, 16, 7)); p.drawRect(QRectF(5, 3, 10, 5)); p.drawRect(QRectF(5, 13, 10, 5)); break;
    case Glyph::About: p.drawEllipse(QRectF(3, 3, 14, 14)); p.drawLine(QPointF(10, 9), QPointF(10, 14)); fill(); p.drawEllipse(QRectF(9.2, 5.5, 1.6, 1.6)); break;
    case Glyph::Clear: p.drawRect(QRectF(3, 4, 14, 12)); p.drawLine(QPointF(6, 7), QPointF(14, 13)); p.drawLine(QPointF(14, 7), QPointF(6, 13)); break;
    // The arcs run from 30 to 180 and from 210 to 360 degrees, which leaves two gaps of 30 degrees
    // in the circle.
    case Glyph::AutoSync: p.drawArc(QRectF(3, 3, 14, 14), 30 * 16, 150 * 16); p.drawArc(QRectF(3, 3, 14, 14), 210 * 16, 150 * 16); fill(); Triangle(p, 13, 2, 5, 5, true); Triangle(p, 2, 13, 5, 5, false); break;
    // The dot has a radius of 4 and the arcs one of 8 around the same centre (10,10). They cover
    // 45 to 135 degrees above it and 225 to 315 below it.
    case Glyph::Live: fill(); p.drawEllipse(QRectF(6, 6, 8, 8)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(2, 2, 16, 16), 45 * 16, 90 * 16); p.drawArc(QRectF(2, 2, 16, 16), 225 * 16, 90 * 16); break;
    case Glyph::Spell: Letter(p, 16, "abc", false, false, false); p.drawLine(QPointF(4, 17), QPointF(16, 17)); break;
    case Glyph::ShuttleSpeed: Letter(p, 16, "1x", true, false, false); break;
  }
}

// Gives each glyph its own image and painter, as DrawGlyph requires. The null image for None is
// the same answer the callers give for a number without a table row.
QImage Render(Glyph g, int nSize, const QColor& c) {
  if (g == Glyph::None) return {};
  QImage img(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
  // QImage does not initialise its pixels, so without this the background would show whatever was
  // in memory. The glyphs cover only part of the square and rely on it being transparent.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  DrawGlyph(p, g, nSize, c);
  return img;
}

// The table is built on the first call and kept until the program ends. Several ids may share a
// glyph, as 384, 403 and 406 do with Center. Numbers in the range without a row, such as 402 or
// 410, lead to an empty image.
const std::map<int, Glyph>& PanelGlyphs() {
  static const std::map<int, Glyph> m = {
      {421, Glyph::Margins},     {422, Glyph::Video},       {423, Glyph::PrevRow},     {424, Glyph::NextRow},
      {360, Glyph::Play},        {361, Glyph::Pause},       {362, Glyph::Rewind},      {363, Glyph::FastForward},
      {364, Glyph::StepBack},    {365, Glyph::StepForward}, {372, Glyph::Insert},      {373, Glyph::Delete},
      {374, Glyph::Merge},       {375, Glyph::Split},       {376, Glyph::SelectRow},   {377, Glyph::Clock},
      {378, Glyph::Send},        {379, Glyph::SendErase},   {380, Glyph::MarkTc},      {381, Glyph::Properties},
      {382, Glyph::NextShot},    {383, Glyph::PrevShot},    {384, Glyph::Center},      {385, Glyph::Left},
      {386, Glyph::Right},       {387, Glyph::Bold},        {388, Glyph::Italic},      {389, Glyph::Underline},
      {390, Glyph::TextColor},   {391, Glyph::Top},         {392, Glyph::Bottom},      {393, Glyph::Pull},
      {394, Glyph::Push},        {395, Glyph::Compress},    {396, Glyph::Expand},      {397, Glyph::AltBreak},
      {398, Glyph::PreviewPlay}, {399, Glyph::TimeStamp},   {400, Glyph::AutoRow},     {401, Glyph::AutoShuttle},
      {403, Glyph::Center},      {404, Glyph::Right},       {405, Glyph::Left},        {406, Glyph::Center},
      {407, Glyph::Right},       {408, Glyph::Right},       {409, Glyph::MenuArrow},   {420, Glyph::Transcription},
  };
  return m;
}

// Works like PanelGlyphs but is keyed by command id. The command ids must differ from each other,
// since a map keeps just one row for each key.
const std::map<int, Glyph>& ToolbarGlyphs() {
  static const std::map<int, Glyph> m = {
      {ID_FILE_NEW, Glyph::New},     {ID_FILE_OPEN, Glyph::Open},      {ID_FILE_SAVE, Glyph::Save},        {ID_EDIT_CUT, Glyph::Cut},
      {ID_EDIT_COPY, Glyph::Copy},    {ID_EDIT_PASTE, Glyph::Paste},     {ID_EDIT_UNDO, Glyph::Undo},        {ID_EDIT_REDO, Glyph::Redo},
      {ID_FILE_PRINT, Glyph::Print},   {ID_ATTRIBUTE_BOLD_FLASH, Glyph::Bold},      {ID_ITALIC, Glyph::Italic},      {ID_UNDERLINE, Glyph::Underline},
      {ID_TEXT_COLOR, Glyph::TextColor}, {ID_LEFT, Glyph::Left},    {ID_CENTER, Glyph::Center},      {ID_RIGHT, Glyph::Right},
      {ID_APP_ABOUT, Glyph::About},   {ID_SEND_CAPTION_LINES, Glyph::Send},      {ID_SEND_CAPTION_ERASE, Glyph::SendErase},   {ID_CLEAR_CAPTION, Glyph::Clear},
      {ID_CAPTION_AUTOSYNC, Glyph::AutoSync}, {ID_LIVE_CAPTION_ON_OFF, Glyph::Live},     {ID_START_TIME_CODE_READER, Glyph::Clock},       {ID_SPELLING, Glyph::Spell},
      {ID_VTR_PLAY, Glyph::Play},    {ID_VTR_PAUSE, Glyph::Pause},     {ID_VTR_STOP, Glyph::Stop},        {ID_VTR_REWIND, Glyph::Rewind},
      {ID_VTR_FAST_FORWARD, Glyph::FastForward}, {ID_VTR_SHUTTLE_REVERSE, Glyph::StepBack}, {ID_VTR_SHUTTLE_FORWARD, Glyph::StepForward}, {ID_CURRENT_VTR_SHUTTLE_SPEED, Glyph::ShuttleSpeed},
  };
  return m;
}

}  // namespace

QImage DrawPanelImage(int nImageId, int nSize) {
  // Both calls return a reference to the same static map, so the iterator may be compared with the
  // end() of the second call. Returning the map by value would break this.
  auto it = PanelGlyphs().find(nImageId);
  return it == PanelGlyphs().end() ? QImage() : Render(it->second, nSize, QColor(240, 240, 240));
}

QImage DrawToolbarImage(int nCommand, int nSize) {
  auto it = ToolbarGlyphs().find(nCommand);
  // A dark ink, against the near white of DrawPanelImage; apart from the table, this is the sole
  // difference between the two functions.
  return it == ToolbarGlyphs().end() ? QImage() : Render(it->second, nSize, QColor(40, 40, 48));
}

// The image numbers are keys of PanelGlyphs. The size 14 is also part of the declaration in the
// header, so a new row needs both changed; with fewer rows than 14 the rest would have id 0 and a
// null tip.
const PopupButtonLook kPopupButtonLooks[14] = {
    {1011, 423, "Previous"},   {1012, 424, "Next"},
    {1013, 421, "Display Margins"},  {1015, 422, "Enable Video"},
    {2171, 360, "Play/Pause"},       {2173, 420, "Transcription Edit Mode"},
    {2174, 362, "Rewind"},           {2175, 364, "Frame Step Reverse"},
    {2176, 365, "Frame Step Forward"}, {2177, 363, "Fast Forward"},
    {2178, 398, "Preview Play"},     {2179, 399, "Time Stamp"},
    {2180, 400, "Auto Row (Captions Follow Video)"}, {2181, 401, "Auto Shuttle (Video Follows Captions)"},
};

// Maps the codes 0 to 8 to a panel image, and any other code to 0. The cases stand in threes that
// match the buttons in PanelImageOfButton: 0, 3, 6 for ID_LEFT, then 1, 4, 7 for ID_CENTER and 2,
// 5, 8 for ID_RIGHT. The two functions must agree, so change an image number in both.
int PositionImageOfCode(int nCode) {
  switch (nCode) {
    case 0: return 385;
    case 3: return 403;
    case 6: return 408;
    case 1: return 405;
    case 4: return 384;
    case 7: return 407;
    case 2: return 406;
    case 5: return 404;
    case 8: return 386;
    default: return 0;
  }
}

// The three justify buttons change their picture with their current position code, while the other
// buttons have a fixed one. Each position argument matters to one button: nJustifyPos0 to ID_LEFT,
// nJustifyPos1 to ID_CENTER and nJustifyPos2 to ID_RIGHT.
int PanelImageOfButton(int nButtonId, int nJustifyPos0, int nJustifyPos1, int nJustifyPos2) {
  // Different commands with the same meaning for the user share an image; ID_VTR_PLAY and
  // ID_PLAY_PAUSE both give 360.
  static const std::map<int, int> m = {
      {ID_SELECT_ROW, 376}, {ID_INSERT_ROWS, 372}, {ID_DELETE_ROWS, 373}, {ID_MERGE_ROWS, 374}, {ID_SPLIT_ROW, 375}, {ID_START_TIME_CODE_READER, 377}, {ID_MARK_TIME_CODE_ON_SEND_LINES, 380},
      {ID_TIME_CODE_PROPERTIES, 381}, {ID_SEND_CAPTION_LINES, 378}, {ID_SEND_CAPTION_ERASE, 379}, {ID_VTR_PLAY, 360}, {ID_PLAY_PAUSE, 360}, {ID_VTR_PAUSE, 361}, {ID_VTR_REWIND, 362},
      {ID_REWIND, 362}, {ID_VTR_FAST_FORWARD, 363}, {ID_FAST_FORWARD, 363}, {ID_VTR_FRAME_ADVANCE_REVERSE, 364}, {ID_VTR_STEP_1_FRAME_REVERSE, 364}, {ID_VTR_STEP_5_FRAMES_REVERSE, 364}, {ID_FRAME_STEP_REVERSE, 364},
      {ID_VTR_FRAME_ADVANCE_FORWARD, 365}, {ID_VTR_STEP_1_FRAME_FORWARD, 365}, {ID_VTR_STEP_5_FRAMES_FORWARD, 365}, {ID_FRAME_STEP_FORWARD, 365}, {ID_LIVE_CAPTION_SEND_TO_TOP, 391}, {ID_LIVE_CAPTION_SEND_TO_BOTTOM, 392}, {ID_SEEK_NEXT_SHOT_CHANGE, 382},
      {ID_SEEK_PREVIOUS_SHOT_CHANGE, 383}, {ID_PREVIEW_PLAY_BUTTON, 398}, {ID_TIME_STAMP_BUTTON, 399}, {ID_BOLD_FLASH_BUTTON, 387}, {ID_ITALIC, 388}, {ID_UNDERLINE, 389}, {ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING, 401},
      {ID_ENABLE_AUTO_ROW_SELECT, 400}, {ID_TRANSCRIPTION_EDIT_MODE, 420}, {ID_PULL_FIRST_WORD, 393}, {ID_PUSH_LAST_WORD, 394}, {ID_COMPRESS_TEXT_BLOCK, 395}, {ID_EXPAND_TEXT_BLOCK, 396}, {ID_ALTERNATE_BREAK, 397},
      {ID_TEXT_COLOR, 390}, {ID_POSITION_MENU_BUTTON_1, 409}, {ID_POSITION_MENU_BUTTON_2, 409}, {ID_POSITION_MENU_BUTTON_3, 409},
  };
  // These three ids have no row in the map and are answered first. A code outside the button's own
  // three falls back to its first image, here 385, so a justify button never gets 0. For
  // ID_CENTER, code 4 gives 384, 7 gives 407 and anything else 405.
  if (nButtonId == ID_LEFT) return nJustifyPos0 == 3 ? 403 : nJustifyPos0 == 6 ? 408 : 385;
  if (nButtonId == ID_CENTER) return nJustifyPos1 == 7 ? 407 : nJustifyPos1 == 4 ? 384 : 405;
  if (nButtonId == ID_RIGHT) return nJustifyPos2 == 5 ? 404 : nJustifyPos2 == 8 ? 386 : 406;
  auto it = m.find(nButtonId);
  // PanelGlyphs has no row for 0, so passing this result on to DrawPanelImage gives an empty
  // image.
  return it == m.end() ? 0 : it->second;
}

namespace {
// Pairs an image number with its rate text. The table is read in both directions, so numbers and
// labels must each be unique.
struct ShuttleImage {
  int nImage;
  const char* pszLabel;
};
constexpr ShuttleImage kShuttleImages[] = {
    {21, "8x"}, {20, "7x"}, {19, "6x"}, {18, "5x"}, {17, "4x"}, {16, "2x"}, {15, "1.5x"},
    {14, "1x"}, {13, "3/4"}, {12, "1/2"}, {11, "1/5"}, {10, "1/10"}, {9, "1/30"},
};
}  // namespace

int ShuttleSpeedImageOfLabel(const std::string& strLabel) {
  // The label must match exactly: "2x" gives 16, but "2X" or "2.0x" gives 0.
  for (const ShuttleImage& s : kShuttleImages)
    if (strLabel == s.pszLabel) return s.nImage;
  return 0;
}

QImage DrawShuttleSpeedImage(int nImage, int nSize) {
  const char* label = nullptr;
  // The loop runs on after a match, which is harmless while the image numbers are unique.
  for (const ShuttleImage& s : kShuttleImages)
    if (s.nImage == nImage) label = s.pszLabel;
  if (!label) return {};
  QImage img(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QColor(40, 40, 48));
  QFont f("DejaVu Sans Condensed");
  const int len = static_cast<int>(std::char_traits<char>::length(label));
  // Longer labels get a smaller font so that they fit the width. At a size of 20, "8x" is drawn
  // with 11 pixels, "1/2" with 9 and "1/30" with 7. The multiplication must come first, because 11
  // / 20 in whole numbers is 0.
  f.setPixelSize(len <= 2 ? nSize * 11 / 20 : len == 3 ? nSize * 9 / 20 : nSize * 7 / 20);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, nSize, nSize), Qt::AlignCenter, QString::fromLatin1(label));
  return img;
}
