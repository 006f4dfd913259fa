// The margin and subtitle-image dialogs of the main view.
#include "grid/ImageDialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/RichTextCodePage.h"
#include "ui/qt/MessageBox.h"

namespace {

// Text without a leading number, including an empty field, reads as 0, and reading stops at the
// first character that is not a digit, so "12abc" gives 12.
int ToInt(const QString& s) { return std::atoi(s.toStdString().c_str()); }

std::string RangeMessage(int nMin, int nMax) {
  return "Please enter an integer between " + std::to_string(nMin) + " and " + std::to_string(nMax) + ".";
}

// OK and Cancel at the bottom right of a layout; OK runs onOk, which accepts the dialog when it may close.
void AddOkCancel(QDialog* dlg, QBoxLayout* lay, std::function<void()> onOk) {
  auto* ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  // As the default button, OK is also what Enter triggers while a field has the focus.
  ok->setDefault(true);
  ok->setObjectName("ok");
  cancel->setObjectName("cancel");
  // OK is not tied to accept() directly, so onOk can refuse and leave the dialog open. The
  // connection holds its own copy of the function, but whatever that function captured by
  // reference must live as long as the dialog.
  QObject::connect(ok, &QPushButton::clicked, dlg, [onOk] { onOk(); });
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row);
}

}  // namespace

// ---- Margin rules ---------------------------------------------------------------------------------------

MarginSettingsRules::MarginSettingsRules(int nDeviceType, bool bCaptionGrid, int nWidth, int nHeight)
    : m_nDeviceType(nDeviceType), m_bCaptionGrid(bCaptionGrid), m_nWidth(std::max(0, nWidth)),
      m_nHeight(std::max(0, nHeight)) {}

// For devices that keep fractions, the stored margin is in ten-thousandths of the side's size, and
// adding 0.5 before floor rounds to the nearest whole. For example, 1000 stored over a size of 720
// gives 72.0 + 0.5, shown as 72. Other devices show the stored number as it is.
int MarginSettingsRules::Shown(int nSide, int nStored) const {
  if (!KeepsFractions(m_nDeviceType)) return nStored;
  return static_cast<int>(std::floor(static_cast<double>(nStored) * Size(nSide) / 10000.0 + 0.5));
}

// The reverse of Shown: 72 over a size of 720 becomes 1000 again.
int MarginSettingsRules::Stored(int nSide, int nShown) const {
  // Without an area there is nothing to scale by: the value stays as it is.
  if (!KeepsFractions(m_nDeviceType) || Size(nSide) <= 0) return nShown;
  return static_cast<int>(std::floor(static_cast<double>(nShown) * 10000.0 / Size(nSide) + 0.5));
}

// Sides 2 and 3 (right and bottom) are measured from the far end, so their sliders run backwards:
// a right margin of 40 in a width of 720 sits at position 680, a left margin of 40 at position 40.
int MarginSettingsRules::SliderPosition(int nSide, int nValue) const {
  return nSide == 2 || nSide == 3 ? Size(nSide) - nValue : nValue;
}

// Gives the span in slider positions: a margin of 40 in 720 is (0, 40) on the left and (680, 720)
// on the right. The clamp keeps both ends inside the slider's range for a margin outside the area,
// and a margin of 0 gives two equal ends, which the slider paints as no highlight.
std::pair<int, int> MarginSettingsRules::Highlight(int nSide, int nShown) const {
  const int size = Size(nSide);
  const int m = std::clamp(nShown, 0, size);
  return nSide == 2 || nSide == 3 ? std::pair{size - m, size} : std::pair{0, m};
}

// Holds a typed margin between 0 and the side's size. std::clamp needs an upper bound that is not
// below the lower one; the constructor raises a negative width or height to 0.
int MarginSettingsRules::LimitMargin(int nSide, int nTyped) const { return std::clamp(nTyped, 0, Size(nSide)); }

// The upper bound of 300 must match the range given to the pad sliders in
// CMarginSettingsDlg::Edit, or field and slider would disagree.
int MarginSettingsRules::LimitPad(int nTyped) { return nTyped < 1 ? 0 : std::min(nTyped, 300); }

// Margins are converted to the shown unit here and converted back in Store. The first two padding
// entries are enough, since Store writes the same pair again for the opposite sides.
MarginSettingsValues MarginSettingsRules::Load(const CQuilloDoc& doc, const CConfiguration& cfg) const {
  DeviceAttribsBlock block;
  doc.GetDeviceAttribs(block, m_nDeviceType);
  MarginSettingsValues v;
  for (int side = 0; side < 4; ++side) v.margins[side] = Shown(side, block.Margins[side]);
  v.nPadLeftRight = doc.m_subPadding[0];
  v.nPadTopBottom = doc.m_subPadding[1];
  v.bDisplayMargins = cfg.m_DispMargins != 0;
  return v;
}

// Writes the dialog's values back. The document's current block is read first and just its margins
// are replaced, so the other device attributes survive the write.
void MarginSettingsRules::Store(const MarginSettingsValues& v, CQuilloDoc& doc, CConfiguration& cfg) const {
  DeviceAttribsBlock block;
  doc.GetDeviceAttribs(block, m_nDeviceType);
  cfg.m_DispMargins = v.bDisplayMargins ? 1 : 0;
  for (int side = 0; side < 4; ++side) block.Margins[side] = Stored(side, v.margins[side]);
  // A caption grid leaves the document's padding untouched.
  if (!m_bCaptionGrid)
    doc.m_subPadding = {v.nPadLeftRight, v.nPadTopBottom, v.nPadLeftRight, v.nPadTopBottom};
  // This comes after the padding has been assigned, so the defaults receive the new pads. For a
  // caption grid they receive the padding the document already had.
  if (v.bSetDefault) {
    cfg.SetDeviceAttribs(m_nDeviceType, block.ToBytes());
    const auto& p = doc.m_subPadding;
    cfg.SetSubPadding(p[0], p[1], p[2], p[3]);
  }
  doc.SetDeviceAttribs(block, m_nDeviceType);
}

// ---- Margin Settings ------------------------------------------------------------------------------------

namespace {

// A margin slider: the part of its channel between the two selection values is highlighted (the margin area).
class CMarginSlider : public QSlider {
public:
  CMarginSlider() : QSlider(Qt::Horizontal) {}
  // The selection is also kept in the properties "selectionStart" and "selectionEnd" for the tests.
  void SetSelection(std::pair<int, int> sel) {
    // The properties are set before the early return, so they exist even when the first selection
    // equals the initial (0, 0).
    setProperty("selectionStart", sel.first);
    setProperty("selectionEnd", sel.second);
    if (sel == m_selection) return;
    m_selection = sel;
    update();
  }
  std::pair<int, int> Selection() const { return m_selection; }

protected:
  // Paints the whole slider itself, from back to front: channel, highlight, thumb. Changing the
  // order would let the highlight cover the thumb.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // A plain channel (the style's own may fill it up to the thumb, which is not the margin), the margin
    // area highlighted in it, then the style's thumb on top.
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const QRect channel(groove.left(), groove.center().y() - 2, groove.width(), 5);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    p.setPen(palette().color(group, QPalette::Mid));
    p.setBrush(palette().color(group, QPalette::Base));
    // A one-pixel outline extends one pixel beyond the rectangle's size, so width and height are
    // reduced by 1 to stay inside the channel.
    p.drawRect(channel.adjusted(0, 0, -1, -1));
    // The thumb's centre travels over the slider's width less one thumb width, and the highlight
    // uses the same scale so that its edge meets the thumb's centre. With a width of 220, a thumb
    // of 10 and a range of 0 to 720, value 0 lies at x = 5 and value 720 at x = 215.
    const int span = std::max(0, width() - handle.width());
    auto x = [&](int v) {
      return handle.width() / 2 + QStyle::sliderPositionFromValue(minimum(), maximum(), v, span, opt.upsideDown);
    };
    const int x0 = x(m_selection.first), x1 = x(m_selection.second);
    // An empty selection is skipped, because a QRect built from two points includes both and would
    // still paint a one-pixel column. The offsets at top and bottom leave the channel's outline
    // visible.
    if (x1 > x0) p.fillRect(QRect(QPoint(x0, channel.top() + 1), QPoint(x1, channel.bottom() - 1)),
                            palette().color(group, QPalette::Highlight));
    // Restricts the style to the thumb; otherwise it would draw its own groove over the channel
    // and highlight.
    opt.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
  }

private:
  std::pair<int, int> m_selection{0, 0};
};

}  // namespace

// Runs the dialog on a copy of the settings, v, and returns true once they have been stored. The
// sliders and fields keep v up to date while the dialog is open; the document and configuration
// are written after OK.
bool CMarginSettingsDlg::Edit(QWidget* pParent, CQuilloDoc& doc, CConfiguration& cfg, int nDeviceType,
                              bool bCaptionGrid, int nWidth, int nHeight) {
  const MarginSettingsRules rules(nDeviceType, bCaptionGrid, nWidth, nHeight);
  MarginSettingsValues v = rules.Load(doc, cfg);

  QDialog dlg(pParent);
  dlg.setWindowTitle("Margin Settings");
  auto* lay = new QVBoxLayout(&dlg);
  auto* grid = new QGridLayout;
  lay->addLayout(grid);

  // The four margins: a slider and its field each (left, top, right, bottom in the block's order).
  struct MarginRow {
    const char* pszText;
    int nSlider, nEdit;
  };
  // Indexed by side in the block's order, not in display order, so that rows, sliders, edits and
  // v.margins share one index.
  const MarginRow rows[4] = {{"Left:", 1052, 1053}, {"Top:", 1061, 1062}, {"Right:", 1059, 1060},
                             {"Bottom:", 1063, 1064}};
  const int order[4] = {0, 2, 1, 3};  // shown as left, right, top, bottom
  CMarginSlider* sliders[4];
  QLineEdit* edits[4];
  int line = 0;
  for (int side : order) {
    grid->addWidget(new QLabel(rows[side].pszText), line, 0);
    auto* s = new CMarginSlider;
    s->setObjectName(QString::number(rows[side].nSlider));
    // The slider works in the shown unit, one step for each unit of the side's size.
    s->setRange(0, rules.Size(side));
    s->setMinimumWidth(220);
    auto* e = new QLineEdit(QString::number(v.margins[side]));
    e->setObjectName(QString::number(rows[side].nEdit));
    e->setMaximumWidth(60);
    grid->addWidget(s, line, 1);
    grid->addWidget(e, line, 2);
    sliders[side] = s;
    edits[side] = e;
    ++line;
  }
  for (int side = 0; side < 4; ++side) {
    // The starting positions are set before the signals are connected. A margin outside the
    // slider's range would otherwise come back through valueChanged as the limited position and
    // replace the loaded value.
    sliders[side]->setValue(rules.SliderPosition(side, v.margins[side]));
    sliders[side]->SetSelection(rules.Highlight(side, v.margins[side]));
    // A slider move sets its margin; leaving the field keeps the margin inside the area and moves the slider.
    // Either way the slider highlights the margin area.
    QObject::connect(sliders[side], &QSlider::valueChanged, &dlg, [&, side](int pos) {
      v.margins[side] = rules.FromSlider(side, pos);
      edits[side]->setText(QString::number(v.margins[side]));
      sliders[side]->SetSelection(rules.Highlight(side, v.margins[side]));
    });
    QObject::connect(edits[side], &QLineEdit::editingFinished, &dlg, [&, side] {
      v.margins[side] = rules.LimitMargin(side, ToInt(edits[side]->text()));
      edits[side]->setText(QString::number(v.margins[side]));
      // With signals blocked the slider still moves, but its valueChanged handler does not run and
      // write the margin and field a second time. The highlight must therefore be set here
      // explicitly.
      const QSignalBlocker block(sliders[side]);
      sliders[side]->setValue(rules.SliderPosition(side, v.margins[side]));
      sliders[side]->SetSelection(rules.Highlight(side, v.margins[side]));
    });
  }

  // The subtitle pads.
  struct PadRow {
    const char* pszText;
    int nSlider, nEdit;
    int* pValue;
  };
  // Each row points at its value inside v, which lets one loop serve both pads.
  const PadRow pads[2] = {{"Left/Right subtitle pad:", 1107, 1109, &v.nPadLeftRight},
                          {"Top/Bottom subtitle pad:", 1108, 1110, &v.nPadTopBottom}};
  for (const PadRow& p : pads) {
    auto* label = new QLabel(p.pszText);
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(QString::number(p.nSlider));
    s->setRange(0, 300);
    *p.pValue = MarginSettingsRules::LimitPad(*p.pValue);
    s->setValue(*p.pValue);
    auto* e = new QLineEdit(QString::number(*p.pValue));
    e->setObjectName(QString::number(p.nEdit));
    e->setMaximumWidth(60);
    grid->addWidget(label, line, 0);
    grid->addWidget(s, line, 1);
    grid->addWidget(e, line, 2);
    ++line;
    // The handlers take a copy of the pointer because p ends with its loop pass, while the value
    // it points to in v outlives the dialog.
    int* value = p.pValue;
    QObject::connect(s, &QSlider::valueChanged, &dlg, [value, e](int pos) {
      *value = pos;
      e->setText(QString::number(pos));
    });
    QObject::connect(e, &QLineEdit::editingFinished, &dlg, [value, e, s] {
      *value = MarginSettingsRules::LimitPad(ToInt(e->text()));
      e->setText(QString::number(*value));
      // Keeps the slider from answering with its own valueChanged and rewriting the field just
      // set.
      const QSignalBlocker block(s);
      s->setValue(*value);
    });
    // The casts give the list a single element type, which the range loop needs in order to deduce
    // it.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(s), static_cast<QWidget*>(e)})
      w->setEnabled(rules.PadsEnabled());
  }

  auto* display = new QCheckBox("Display Margins");
  display->setObjectName("1054");
  display->setChecked(v.bDisplayMargins);
  lay->addWidget(display);
  auto* defaults = new QCheckBox("Set as the default for all new documents.");
  defaults->setObjectName("1020");
  lay->addWidget(defaults);
  // The handler captures locals by reference, which holds because exec() below returns before this
  // function ends.
  AddOkCancel(&dlg, lay, [&] {
    // The fields count as they stand, also one still being typed in.
    for (int side = 0; side < 4; ++side) v.margins[side] = rules.LimitMargin(side, ToInt(edits[side]->text()));
    v.bDisplayMargins = display->isChecked();
    v.bSetDefault = defaults->isChecked();
    dlg.accept();
  });
  // Cancelling or closing drops v, leaving document and configuration as they were. After OK the
  // dialog object and its children still exist, so the pad fields can be found by their object
  // names.
  if (dlg.exec() != QDialog::Accepted) return false;
  // The pads as their fields show them.
  if (auto* e = dlg.findChild<QLineEdit*>("1109")) v.nPadLeftRight = MarginSettingsRules::LimitPad(ToInt(e->text()));
  if (auto* e = dlg.findChild<QLineEdit*>("1110")) v.nPadTopBottom = MarginSettingsRules::LimitPad(ToInt(e->text()));
  rules.Store(v, doc, cfg);
  return true;
}

// ---- Image font rules -----------------------------------------------------------------------------------

const char* ImageFontRules::Title() const {
  return m_bFixedFont ? "Fixed space caption font" : "Windows True Type font";
}

// The limits ReadFields accepts for a typed number; a number outside them brings up the range
// message.
std::pair<int, int> ImageFontRules::ReadRange(Field f) {
  switch (f) {
    case Kerning: return {-15, 15};
    case LineSpacing: return {-25, 200};
    default: return {-20, 20};
  }
}

// The limits for the arrow buttons and for the value held on leaving a field. They differ from
// ReadRange just for line spacing, which may be typed up to 200 but stepped no further than 25.
std::pair<int, int> ImageFontRules::ArrowRange(Field f) {
  switch (f) {
    case Kerning: return {-15, 15};
    case LineSpacing: return {-25, 25};
    default: return {-20, 20};
  }
}

bool ImageFontRules::InReadRange(Field f, int n) {
  const auto [lo, hi] = ReadRange(f);
  return n >= lo && n <= hi;
}

// The sum is clamped, not the starting value: kerning 15 stepped up stays 15, and line spacing 100
// stepped either way lands on 25.
int ImageFontRules::Step(Field f, int nValue, int nDelta) {
  const auto [lo, hi] = ArrowRange(f);
  return std::clamp(nValue + nDelta, lo, hi);
}

// yHeight is in twentieths of a point, so 240 is labelled 12. The division drops a fraction of a
// point: 250 is labelled 12 as well.
std::string ImageFontRules::FontLabel(const CHARFORMATW& cf) {
  const std::u16string face = cf.FaceName();
  return QString::fromStdU16String(face).toStdString() + "  " + std::to_string(cf.yHeight / 20);
}

// Dividing before multiplying cuts the size to whole points: 115 tenths become 11, stored as 220
// twentieths.
void ImageFontRules::TakeChosenFont(CHARFORMATW& cf, const std::u16string& face, int nPointSizeTenths, int nWeight,
                                    bool bItalic, bool bUnderline, int nCharSet, int nPitchAndFamily) {
  cf.yHeight = nPointSizeTenths / 10 * 20;
  cf.SetFaceName(face);
  cf.bCharSet = static_cast<uint8_t>(nCharSet);
  cf.bPitchAndFamily = static_cast<uint8_t>(nPitchAndFamily);
  // Clears the bit as well as setting it, so an effect of the previous font does not linger; other
  // effect bits stay as they are. Bold is set for a weight of exactly 700, so a weight of 600
  // clears it.
  auto set = [&cf](uint32_t effect, bool on) {
    if (on)
      cf.dwEffects |= effect;
    else
      cf.dwEffects &= ~effect;
  };
  set(CFM_BOLD, nWeight == 700);
  set(CFM_ITALIC, bItalic);
  set(CFM_UNDERLINE, bUnderline);
}

ImageFontValues ImageFontRules::Load(const CQuilloDoc& doc, const CConfiguration& cfg) const {
  ImageFontValues v;
  doc.GetCaptionFont(v.font, m_bFixedFont);
  DeviceAttribsBlock block;
  doc.GetDeviceAttribs(block, m_nDeviceType);
  v.bIgnoreMusicSymbol = cfg.m_IgnoreMusicSymbol != 0;
  v.bRightToLeft = cfg.m_bRightToLeft;
  // For the fixed font the border and the three spacing numbers are not loaded, so v does not hold
  // the document's values for them. Store makes the same distinction and leaves them alone.
  if (!m_bFixedFont) {
    v.bBorder = block.ApplyBorder;
    v.nBorderWidth = LimitBorderWidth(block.BorderSize);
    v.nKerning = doc.GetImageKerning();
    v.nLineSpacing = doc.GetImageLineSpacing();
    v.nSpaceWidth = doc.GetImageSpaceWidth();
  }
  return v;
}

// The block is read, changed and written back so that attributes this dialog does not edit are
// kept. The music symbol and text direction settings go to the configuration for both kinds of
// font, even without the default box checked.
void ImageFontRules::Store(const ImageFontValues& v, CQuilloDoc& doc, CConfiguration& cfg) const {
  DeviceAttribsBlock block;
  doc.GetDeviceAttribs(block, m_nDeviceType);
  if (!m_bFixedFont) {
    doc.SetCaptionFont(v.font);
    block.ApplyBorder = v.bBorder;
    block.BorderSize = LimitBorderWidth(v.nBorderWidth);
    doc.SetImageKerning(v.nKerning);
    doc.SetImageLineSpacing(v.nLineSpacing);
    doc.SetImageSpaceWidth(v.nSpaceWidth);
  }
  doc.SetDeviceAttribs(block, m_nDeviceType);
  cfg.m_IgnoreMusicSymbol = v.bIgnoreMusicSymbol ? 1 : 0;
  cfg.m_bRightToLeft = v.bRightToLeft;
  if (v.bSetDefault) {
    cfg.SetDeviceAttribs(m_nDeviceType, block.ToBytes());
    // Read from the document rather than from v, because v lacks these numbers for the fixed font.
    // For a True Type font the document was given the new ones above, so this must stay after
    // those setters.
    cfg.m_CharSpacing = doc.GetImageKerning();
    cfg.m_LineSpacing = doc.GetImageLineSpacing();
    cfg.m_SpaceCharWidth = doc.GetImageSpaceWidth();
    if (!m_bFixedFont) cfg.m_ImageCharFormat = v.font;
  }
}

// ---- Image Font -----------------------------------------------------------------------------------------

namespace {

// The image font window. It edits the caller's values through a reference: ReadFields moves the
// texts into them, WriteFields moves them back into the fields, and the caller decides by the
// dialog's result whether to store them.
class CImageFontWindow : public QDialog {
public:
  CImageFontWindow(QWidget* pParent, const ImageFontRules& rules, ImageFontValues& v)
      : QDialog(pParent), m_rules(rules), m_v(v) {
    setWindowTitle("Image Font");
    auto* lay = new QVBoxLayout(this);
    auto* title = new QLabel(rules.Title());
    title->setObjectName("1023");
    lay->addWidget(title);
    auto* fontRow = new QHBoxLayout;
    m_pFont = new QLabel;
    m_pFont->setObjectName("1022");
    m_pFont->setMinimumWidth(220);
    m_pFont->setFrameShape(QFrame::StyledPanel);
    auto* select = new QPushButton("Select");
    select->setObjectName("1048");
    fontRow->addWidget(m_pFont);
    fontRow->addWidget(select);
    lay->addLayout(fontRow);
    m_pScript = new QLabel;
    m_pScript->setObjectName("1024");
    lay->addWidget(m_pScript);

    auto* grid = new QGridLayout;
    lay->addLayout(grid);
    struct FieldRow {
      const char* pszText;
      int nEdit, nArrows;
      ImageFontRules::Field f;
    };
    // The row order must match the numeric values of ImageFontRules::Field, since WriteFields and
    // ReadFields cast the row index to a Field.
    const FieldRow rows[3] = {{"Character pixel kerning (+/-):", 1074, 1077, ImageFontRules::Kerning},
                              {"Line pixel spacing (+/-):", 1076, 1079, ImageFontRules::LineSpacing},
                              {"SPACE character width (+/-):", 1087, 1088, ImageFontRules::SpaceWidth}};
    // Limits the characters, not the value: an empty field or a lone "-" passes and is read as 0,
    // and the ranges are checked in ReadFields.
    auto* numbers = new QRegularExpressionValidator(QRegularExpression("-?[0-9]{0,4}"), this);
    for (int i = 0; i < 3; ++i) {
      auto* label = new QLabel(rows[i].pszText);
      m_pEdits[i] = new QLineEdit;
      m_pEdits[i]->setObjectName(QString::number(rows[i].nEdit));
      m_pEdits[i]->setValidator(numbers);
      m_pEdits[i]->setMaximumWidth(50);
      auto* up = new QToolButton;
      up->setArrowType(Qt::UpArrow);
      up->setObjectName(QString::number(rows[i].nArrows) + ".up");
      auto* down = new QToolButton;
      down->setArrowType(Qt::DownArrow);
      down->setObjectName(QString::number(rows[i].nArrows) + ".down");
      auto* arrows = new QVBoxLayout;
      arrows->setSpacing(0);
      for (QToolButton* b : {up, down}) {
        b->setFixedSize(18, 11);
        arrows->addWidget(b);
      }
      grid->addWidget(label, i, 0);
      grid->addWidget(m_pEdits[i], i, 1);
      grid->addLayout(arrows, i, 2);
      // A copy for the handlers, since the rows array is gone once the constructor returns.
      const ImageFontRules::Field f = rows[i].f;
      connect(up, &QToolButton::clicked, this, [this, f] { OnArrow(f, 1); });
      connect(down, &QToolButton::clicked, this, [this, f] { OnArrow(f, -1); });
      connect(m_pEdits[i], &QLineEdit::editingFinished, this, [this, f] { OnLeaveNumber(f); });
      m_fontControls.insert(m_fontControls.end(), {label, m_pEdits[i], up, down});
    }
    auto* borderRow = new QHBoxLayout;
    m_pBorder = new QCheckBox("Apply character border of");
    m_pBorder->setObjectName("1080");
    m_pWidth = new QLineEdit;
    m_pWidth->setObjectName("1081");
    m_pWidth->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this));
    m_pWidth->setMaximumWidth(40);
    m_pPixels = new QLabel("pixels.");
    m_pPixels->setObjectName("1068");
    borderRow->addWidget(m_pBorder);
    borderRow->addWidget(m_pWidth);
    borderRow->addWidget(m_pPixels);
    borderRow->addStretch();
    lay->addLayout(borderRow);
    m_fontControls.insert(m_fontControls.end(), {select, m_pBorder, m_pWidth, m_pPixels});
    // The controls are updated even when the read fails, so the width field follows the check box
    // regardless of a number out of range elsewhere.
    connect(m_pBorder, &QCheckBox::toggled, this, [this] {
      ReadFields();
      EnableControls();
    });
    // The width is limited silently and shown at once, unlike the three numbers above, which bring
    // up a message.
    connect(m_pWidth, &QLineEdit::editingFinished, this, [this] {
      m_v.nBorderWidth = ImageFontRules::LimitBorderWidth(ToInt(m_pWidth->text()));
      m_pWidth->setText(QString::number(m_v.nBorderWidth));
      ReadFields();
    });
    connect(select, &QPushButton::clicked, this, [this] { OnSelect(); });

    m_pDefault = new QCheckBox("Set as the default for all new documents.");
    m_pDefault->setObjectName("1020");
    m_pMusic = new QCheckBox("Ignore mapping ASCII 167 to the music symbol.");
    m_pMusic->setObjectName("1021");
    m_pMusic->setChecked(v.bIgnoreMusicSymbol);
    m_pRtl = new QCheckBox("Display text in Right-to-Left order");
    m_pRtl->setObjectName("1490");
    m_pRtl->setChecked(v.bRightToLeft);
    for (QCheckBox* b : {m_pDefault, m_pMusic, m_pRtl}) lay->addWidget(b);
    // A number out of range keeps the dialog open with the focus on its field. The check boxes are
    // taken over after the read has passed.
    AddOkCancel(this, lay, [this] {
      if (!ReadFields()) return;
      m_v.bIgnoreMusicSymbol = m_pMusic->isChecked();
      m_v.bRightToLeft = m_pRtl->isChecked();
      m_v.bSetDefault = m_pDefault->isChecked();
      accept();
    });
    {
      // The toggled handler is already connected and would run ReadFields while the number fields
      // are still empty. Those would read as 0 and overwrite the loaded kerning, spacing and space
      // width before WriteFields has shown them.
      const QSignalBlocker block(m_pBorder);
      m_pBorder->setChecked(v.bBorder);
    }
    WriteFields();
    ShowFont();
    // Must follow the setting of the border box, whose state decides whether the width field is
    // enabled.
    EnableControls();
  }

private:
  // Returns the place in the caller's values that belongs to a field, so reading, stepping and
  // clamping can share one path.
  int* Held(ImageFontRules::Field f) {
    return f == ImageFontRules::Kerning ? &m_v.nKerning : f == ImageFontRules::LineSpacing ? &m_v.nLineSpacing
                                                                                             : &m_v.nSpaceWidth;
  }

  // Setting a text from code does not emit editingFinished, so this does not lead back into
  // ReadFields.
  void WriteFields() {
    for (int i = 0; i < 3; ++i) m_pEdits[i]->setText(QString::number(*Held(static_cast<ImageFontRules::Field>(i))));
    m_pWidth->setText(QString::number(m_v.nBorderWidth));
  }

  void ShowFont() {
    m_pFont->setText(QString::fromStdString(ImageFontRules::FontLabel(m_v.font)));
    m_pScript->setText(CharSetName(m_v.font.bCharSet));
  }

  // The loop covers the width field and its label too, so the border condition has to be applied
  // after it.
  void EnableControls() {
    const bool on = m_rules.FontControlsEnabled();
    for (QWidget* w : m_fontControls) w->setEnabled(on);
    m_pWidth->setEnabled(on && m_pBorder->isChecked());
    m_pPixels->setEnabled(on && m_pBorder->isChecked());
  }

  // Reads every field into the held values; a number outside its range shows the range message, takes the
  // focus back to its field and stops the read (FALSE).
  bool ReadFields() {
    // The message box and setFocus move the focus, which can emit editingFinished and call in here
    // again. The flag turns that nested call away, so one bad number does not bring up a second
    // message.
    if (m_bReading) return false;
    m_bReading = true;
    bool ok = true;
    // Numbers are taken over one by one, so those before a failing field are already held when the
    // read stops. The border values are taken after the three numbers have passed.
    for (int i = 0; i < 3 && ok; ++i) {
      const auto f = static_cast<ImageFontRules::Field>(i);
      const int n = ToInt(m_pEdits[i]->text());
      if (!ImageFontRules::InReadRange(f, n)) {
        const auto [lo, hi] = ImageFontRules::ReadRange(f);
        ShowMessageBox(this, RangeMessage(lo, hi), ReportButtons::Ok, ReportIcon::Warning);
        m_pEdits[i]->setFocus();
        m_pEdits[i]->selectAll();
        ok = false;
        break;
      }
      *Held(f) = n;
    }
    if (ok) {
      m_v.bBorder = m_pBorder->isChecked();
      m_v.nBorderWidth = ImageFontRules::LimitBorderWidth(ToInt(m_pWidth->text()));
    }
    m_bReading = false;
    return ok;
  }

  // Leaving a number field reads the fields; the value kept is held to the arrow range of the field, which
  // shows it at its next rewrite.
  void OnLeaveNumber(ImageFontRules::Field f) {
    // The inner read uses the wider range, so line spacing 100 passes without a message and is
    // then held as 25.
    if (m_bReading || !ReadFields()) return;
    const auto [lo, hi] = ImageFontRules::ArrowRange(f);
    *Held(f) = std::clamp(*Held(f), lo, hi);
  }

  // Reading first picks up a number typed but not yet left; without it WriteFields would overwrite
  // that text with the older held value.
  void OnArrow(ImageFontRules::Field f, int nDelta) {
    if (!ReadFields()) return;
    *Held(f) = ImageFontRules::Step(f, *Held(f), nDelta);
    WriteFields();
  }

  void OnSelect() {
    QFont current(QString::fromStdU16String(m_v.font.FaceName()));
    // A font height below one point would give 0, which QFont does not accept as a point size.
    current.setPointSize(std::max(1, m_v.font.yHeight / 20));
    current.setBold((m_v.font.dwEffects & CFM_BOLD) != 0);
    current.setItalic((m_v.font.dwEffects & CFM_ITALIC) != 0);
    current.setUnderline((m_v.font.dwEffects & CFM_UNDERLINE) != 0);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, current, this, "Font", QFontDialog::ScalableFonts);
    // Cancelling the font dialog keeps the held font and its label.
    if (!ok) return;
    // Rounded rather than cut, so that a size such as 11.5 arrives as 115 tenths despite
    // floating-point error. The character set and pitch passed below are the held font's own and
    // stay unchanged.
    const int tenths = static_cast<int>(std::lround(chosen.pointSizeF() * 10.0));
    ImageFontRules::TakeChosenFont(m_v.font, chosen.family().toStdU16String(), tenths, chosen.weight(),
                                   chosen.italic(), chosen.underline(), m_v.font.bCharSet,
                                   m_v.font.bPitchAndFamily);
    ShowFont();
  }

  // Both references belong to the caller and must outlive the window.
  const ImageFontRules& m_rules;
  ImageFontValues& m_v;
  QLabel* m_pFont = nullptr;
  QLabel* m_pScript = nullptr;
  QLineEdit* m_pEdits[3] = {};
  QCheckBox* m_pBorder = nullptr;
  QLineEdit* m_pWidth = nullptr;
  QLabel* m_pPixels = nullptr;
  QCheckBox* m_pDefault = nullptr;
  QCheckBox* m_pMusic = nullptr;
  QCheckBox* m_pRtl = nullptr;
  // The controls EnableControls switches together. The pointers do not own the widgets; their Qt
  // parent deletes them.
  std::vector<QWidget*> m_fontControls;
  // True while ReadFields runs; see the check at its start.
  bool m_bReading = false;
};

}  // namespace

// Gives an empty text for status 0, meaning there is nothing to report. Statuses 1 and 3 have
// their own wording, and whatever else arrives gets the CFF text.
std::string CImageFontDlg::LoadErrorText(const std::u16string& face, int nStatus) {
  if (nStatus == 0) return {};
  const std::string name = QString::fromStdU16String(face).toStdString();
  std::string text = "Error! Quillora was unable to load the " + name + " font.\r\n\r\n";
  if (nStatus == 1)
    text += "An out-of-memory error occurred attempting to load this font.";
  else if (nStatus == 3)
    text += "The " + name + " font contains kerning info\r\nthat is not compatible with Quillora.";
  else
    text += "The " + name +
            " font contains CFF (PostScript) data.\r\nQuillora requires fonts containing TrueType data.";
  return text;
}

// The rules and values are declared before the window because it keeps references to both. They
// are written to the document and configuration after OK; on Cancel the edited copy is dropped and
// false is returned.
bool CImageFontDlg::Edit(QWidget* pParent, CConfiguration& cfg, CQuilloDoc& doc, bool bFixedFont, int nDeviceType) {
  const ImageFontRules rules(bFixedFont, nDeviceType);
  ImageFontValues v = rules.Load(doc, cfg);
  CImageFontWindow dlg(pParent, rules, v);
  if (dlg.exec() != QDialog::Accepted) return false;
  rules.Store(v, doc, cfg);
  return true;
}
