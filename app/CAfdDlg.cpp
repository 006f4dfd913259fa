// The AFD dialog.
#include "app/CAfdDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPainter>

#include "app/resources/ControlIds.h"
#include "document/FormatContext.h"
#include "ui/core/Resources.h"

namespace {

// Holds the rules, the preview geometry and the window for choosing an AFD code. CAfdRules keeps
// three sets of aspect, code and index: the operator's (Enc), the source's (Src) and the current
// one, which is loaded from either. ChooseAfd presets the source's values and runs the dialog,
// whose opening calls Init. A control event then changes the rules, and ShowRules writes them back
// to the controls and asks for a repaint. The name tables here must keep the order of kAfd43Codes
// and kAfd169Codes, since a list index selects from both.
const char* const k43Names[9] = {"Box 16:9 (top)",
                                 "Box 14:9 (top)",
                                 "Box > 16:9 (center)",
                                 "Full Frame",
                                 "16:9 (center)",
                                 "14:9 (center)",
                                 "4:3 (alternative 14:9 center)",
                                 "16:9 (alternative 14:9 center)",
                                 "16:9 (alternative 4:3 center)"};
const char* const k169Names[8] = {"Box > 16:9 (center)",
                                  "Full Frame",
                                  "4:3 (center)",
                                  "16:9 (complete image protected)",
                                  "14:9 (center)",
                                  "4:3 (alternative 14:9 center)",
                                  "16:9 (alternative 14:9 center)",
                                  "16:9 (alternative 4:3 center)"};

// The codes each frame does not offer, which become "Full Frame" (8) when the dialog opens.
bool Invalid43(int c) { return c == 0 || c == 1 || c == 5 || c == 6 || c == 7 || c == 9 || c == 12; }
// From 0 to 15 these are exactly the codes missing from kAfd169Codes, so a change to that list
// must be made here too. The frames differ in 2 and 3, offered for 4:3, and 9, offered for 16:9.
bool Invalid169(int c) { return c == 0 || c == 1 || c == 2 || c == 3 || c == 5 || c == 6 || c == 7 || c == 12; }

// A linear search that returns nFull for an unlisted code. The callers pass the position of code 8
// in their list, 3 for 4:3 and 1 for 16:9, which must follow if a list is reordered.
template <size_t N>
int IndexOf(const int (&codes)[N], int nCode, int nFull) {
  for (size_t i = 0; i < N; ++i)
    if (codes[i] == nCode) return static_cast<int>(i);
  return nFull;
}

// The four ellipse shapes of the preview, each in (l, t, r, b).
void ShapeA(std::vector<AfdShape>& v, int l, int t, int r, int b) {
  // The middle ellipse is as wide as the area is high, and the rest, c, is split between two small
  // ones at the sides. An area of 160 by 120 gives c = 40: a circle of 120 between two circles of
  // 20.
  const int w = r - l, h = b - t, mid = (t + b) / 2, c = w - h;
  v.push_back({AfdShape::Ellipse, l + c / 2, t, r - c / 2, b});
  v.push_back({AfdShape::Ellipse, l, mid - c / 4, l + c / 2, mid + c / 4});
  v.push_back({AfdShape::Ellipse, r - c / 2, mid - c / 4, r, mid + c / 4});
}

void ShapeB(std::vector<AfdShape>& v, int l, int t, int r, int b) {
  // Meant for a 14:9 area: a fourteenth at each side leaves a 4:3 middle for ShapeA. At 140 by 90
  // the middle is 120 by 90 and each side gets a circle of 10.
  const int w = r - l, mid = (t + b) / 2, m = w / 14;
  ShapeA(v, l + m, t, r - m, b);
  v.push_back({AfdShape::Ellipse, l, mid - w / 28, l + m, mid + w / 28});
  v.push_back({AfdShape::Ellipse, r - m, mid - w / 28, r, mid + w / 28});
}

void ShapeC(std::vector<AfdShape>& v, int l, int t, int r, int b) {
  // Meant for a 16:9 area: an eighth at each side leaves the 4:3 middle, and two circles fill each
  // side. At 160 by 90 the middle is 120 wide and the side circles are 10.
  const int w = r - l, mid = (t + b) / 2, m = w / 8, s = w / 16;
  ShapeA(v, l + m, t, r - m, b);
  for (auto [x0, x1] : {std::pair{l, l + s}, {l + s, l + m}, {r - s, r}, {r - m, r - s}})
    v.push_back({AfdShape::Ellipse, x0, mid - w / 32, x1, mid + w / 32});
}

void ShapeD(std::vector<AfdShape>& v, int l, int t, int r, int b) {
  // Meant for an area near 17:9. At 340 by 180 each side is 50 wide, holding a circle of 10 at the
  // edge and two of 20, and the middle is 240 by 180, again 4:3.
  const int w = r - l, mid = (t + b) / 2, m = 5 * w / 34, u = w / 34, k = 3 * w / 34;
  ShapeA(v, l + m, t, r - m, b);
  v.push_back({AfdShape::Ellipse, l, mid - w / 68, l + u, mid + w / 68});
  v.push_back({AfdShape::Ellipse, l + u, mid - u, l + k, mid + u});
  v.push_back({AfdShape::Ellipse, l + k, mid - u, l + m, mid + u});
  v.push_back({AfdShape::Ellipse, r - u, mid - w / 68, r, mid + w / 68});
  v.push_back({AfdShape::Ellipse, r - k, mid - u, r - u, mid + u});
  v.push_back({AfdShape::Ellipse, r - m, mid - u, r - k, mid + u});
}

// e is the thickness of each bar; the bars lie inside the rectangle at its two ends.
void BarsTopBottom(std::vector<AfdShape>& v, AfdShape::Kind k, int l, int t, int r, int b, int e) {
  v.push_back({k, l, t, r, t + e});
  v.push_back({k, l, b - e, r, b});
}

void BarsLeftRight(std::vector<AfdShape>& v, AfdShape::Kind k, int l, int t, int r, int b, int e) {
  v.push_back({k, l, t, l + e, b});
  v.push_back({k, r - e, t, r, b});
}

}  // namespace

int CAfdRules::Index43(int nCode) { return IndexOf(kAfd43Codes, nCode, 3); }
int CAfdRules::Index169(int nCode) { return IndexOf(kAfd169Codes, nCode, 1); }
// An index outside the list, such as -1 for no selection, gives code 8, "Full Frame".
int CAfdRules::Code43(int nIndex) { return nIndex >= 0 && nIndex < 9 ? kAfd43Codes[nIndex] : 8; }
int CAfdRules::Code169(int nIndex) { return nIndex >= 0 && nIndex < 8 ? kAfd169Codes[nIndex] : 8; }

// Expects the flags, aspects and codes to be set already. The order matters: codes are corrected
// first, indexes are derived from them, and the current set is filled last.
void CAfdRules::Init() {
  // If both flags arrive set, encoding wins and preserving is cleared.
  if (m_bEncode)
    m_bPreserve = 0;
  else if (!m_bCanPreserve)
    m_bPreserve = 0;
  else if (m_bPreserve)
    m_bEncode = 0;
  // Both the operator's and the source's codes are corrected: a 4:3 code of 9 becomes 8, although
  // 9 is valid for 16:9.
  for (int* c : {&m_nEnc43Code, &m_nSrc43Code})
    if (Invalid43(*c)) *c = 8;
  for (int* c : {&m_nEnc169Code, &m_nSrc169Code})
    if (Invalid169(*c)) *c = 8;
  if (m_nLine != 1) m_nLine = 0;
  m_nEnc43Index = Index43(m_nEnc43Code);
  m_nEnc169Index = Index169(m_nEnc169Code);
  m_nSrc43Index = Index43(m_nSrc43Code);
  m_nSrc169Index = Index169(m_nSrc169Code);
  if (m_bCanPreserve && m_bPreserve) {
    m_nAspect = m_nSrcAspect, m_n43Code = m_nSrc43Code, m_n169Code = m_nSrc169Code;
  } else {
    m_nAspect = m_nEncAspect, m_n43Code = m_nEnc43Code, m_n169Code = m_nEnc169Code;
  }
  m_nCur43Index = Index43(m_n43Code);
  m_nCur169Index = Index169(m_n169Code);
}

// Switching on clears the preserve flag and loads the operator's set as the current one. Switching
// off clears just the flag, so the current values stay as they were.
void CAfdRules::SetEncode(bool bOn) {
  m_bEncode = bOn;
  if (!bOn) return;
  m_bPreserve = 0;
  m_nAspect = m_nEncAspect, m_n43Code = m_nEnc43Code, m_n169Code = m_nEnc169Code;
  m_nCur43Index = m_nEnc43Index, m_nCur169Index = m_nEnc169Index;
}

// The mirror of SetEncode with the source's set. The operator's set is left untouched, so
// switching back to encoding restores the earlier choice.
void CAfdRules::SetPreserve(bool bOn) {
  m_bPreserve = bOn;
  if (!bOn) return;
  m_bEncode = 0;
  m_nAspect = m_nSrcAspect, m_n43Code = m_nSrc43Code, m_n169Code = m_nSrc169Code;
  m_nCur43Index = m_nSrc43Index, m_nCur169Index = m_nSrc169Index;
}

// Written to the current and the operator's set together, so that the choice survives a change to
// preserve and back. Any value but 0 counts as 16:9.
void CAfdRules::SetAspect(int nAspect) { m_nAspect = m_nEncAspect = nAspect == 0 ? 0 : 1; }

void CAfdRules::Choose43(int nIndex) {
  // An index outside the list is ignored and the former choice stands.
  if (nIndex < 0 || nIndex >= 9) return;
  m_nCur43Index = m_nEnc43Index = nIndex;
  m_n43Code = m_nEnc43Code = Code43(nIndex);
}

void CAfdRules::Choose169(int nIndex) {
  if (nIndex < 0 || nIndex >= 8) return;
  m_nCur169Index = m_nEnc169Index = nIndex;
  m_n169Code = m_nEnc169Code = Code169(nIndex);
}

// The source's entry is shown while preserving, the current one while encoding. On FALSE the two
// outputs are left unchanged.
bool CAfdRules::Shown(int& nAspect, int& nIndex) const {
  if (m_bPreserve) {
    nAspect = m_nSrcAspect;
    nIndex = nAspect == 0 ? m_nSrc43Index : m_nSrc169Index;
    return true;
  }
  if (m_bEncode) {
    nAspect = m_nAspect;
    nIndex = nAspect == 0 ? m_nCur43Index : m_nCur169Index;
    return true;
  }
  return false;
}

// Code 10 in the 16:9 frame gives 10 x 8 + 4 = 84 (0x54); code 8 in the 4:3 frame gives 64 (0x40).
// The mask keeps the code within bits 3 to 6.
uint8_t CAfdRules::EncodedByte() const {
  if (m_nAspect == 1) return static_cast<uint8_t>(((m_n169Code & 0x0F) << 3) | 4);
  return static_cast<uint8_t>((m_n43Code & 0x0F) << 3);
}

// The order of the returned shapes is the painting order: grey bars come first, then the ellipses,
// and black bars last, so that black covers the ends of grey. The edges r and b lie just past the
// area. An unknown index gives an empty list.
std::vector<AfdShape> AfdPreviewShapes(int nAspect, int nIndex, int l, int t, int r, int b) {
  std::vector<AfdShape> v;
  const int w = r - l, h = b - t;
  const auto black = AfdShape::BlackBar, grey = AfdShape::GreyBar;
  if (nAspect == 0) {
    switch (nIndex) {
      case 0: {
        // A 16:9 picture fills three quarters of a 4:3 frame's height: of 120 lines, 90 are
        // picture and the lower 30 are black.
        const int b2 = b - h / 4;
        ShapeC(v, l, t, r, b2);
        v.push_back({black, l, b2, r, b});
        break;
      }
      case 1: {
        // 14:9 needs six sevenths of the height: of 126 lines, 18 are black at the bottom and 108
        // remain.
        const int b2 = b - 3 * h / 21;
        ShapeB(v, l, t, r, b2);
        v.push_back({black, l, b2, r, b});
        break;
      }
      case 2: {
        // Each bar takes 5/34 of the height, which leaves about 17:9. At 340 by 255 the bars are
        // 37 and the picture 181 high.
        const int e = 5 * h / 34;
        ShapeD(v, l, t + e, r, b - e);
        BarsTopBottom(v, black, l, t, r, b, e);
        break;
      }
      case 3: ShapeA(v, l, t, r, b); break;
      case 4: {
        const int e = h / 8;
        ShapeC(v, l, t + e, r, b - e);
        BarsTopBottom(v, black, l, t, r, b, e);
        break;
      }
      case 5: {
        // The same seventh of the height as in case 1, split between top and bottom.
        const int e = 3 * h / 42;
        ShapeB(v, l, t + e, r, b - e);
        BarsTopBottom(v, black, l, t, r, b, e);
        break;
      }
      case 6:
        // Grey marks the part of a full picture that lies outside its 14:9 centre; it is still
        // picture, unlike the black bars.
        BarsTopBottom(v, grey, l, t, r, b, 3 * h / 42);
        ShapeA(v, l, t, r, b);
        break;
      case 7:
      case 8: {
        // Grey marks the sides outside the protected centre of the 16:9 picture. At a width of
        // 160, w / 16 leaves 140 for 14:9 and w / 8 leaves 120 for 4:3.
        BarsLeftRight(v, grey, l, t, r, b, nIndex == 7 ? w / 16 : w / 8);
        const int e = h / 8;
        ShapeC(v, l, t + e, r, b - e);
        BarsTopBottom(v, black, l, t, r, b, e);
        break;
      }
      default: break;
    }
    return v;
  }
  switch (nIndex) {
    case 0: {
      // The frame is already 16:9, so thin bars are enough to reach about 17:9: at 340 by 191 each
      // is 5 high.
      const int e = h / 34;
      ShapeD(v, l, t + e, r, b - e);
      BarsTopBottom(v, black, l, t, r, b, e);
      break;
    }
    case 1:
    // Both entries fill the whole frame and differ in code and name, not in the drawing.
    case 3: ShapeC(v, l, t, r, b); break;
    case 2: {
      // Black pillars of an eighth leave a 4:3 picture: 120 of 160 columns.
      const int e = w / 8;
      ShapeA(v, l + e, t, r - e, b);
      BarsLeftRight(v, black, l, t, r, b, e);
      break;
    }
    case 4: {
      const int e = w / 16;
      ShapeB(v, l + e, t, r - e, b);
      BarsLeftRight(v, black, l, t, r, b, e);
      break;
    }
    case 5: {
      // The grey bars span the full width here, and the black pillars added afterwards cover their
      // ends.
      BarsTopBottom(v, grey, l, t, r, b, h / 14);
      const int e = w / 8;
      ShapeA(v, l + e, t, r - e, b);
      BarsLeftRight(v, black, l, t, r, b, e);
      break;
    }
    case 6:
    case 7:
      BarsLeftRight(v, grey, l, t, r, b, nIndex == 6 ? w / 16 : w / 8);
      ShapeC(v, l, t, r, b);
      break;
    default: break;
  }
  return v;
}

CAfdDlg::CAfdDlg(QWidget* pParent) : CDialog(IDD_ACTIVE_FORMAT_DESCRIPTION_AFD, pParent) {
  // No Cancel: the exporter reads the members however the dialog closed.
  ShowDlgItem(IDCANCEL, false);
  EnableDlgItem(IDCANCEL, false);
  auto* c43 = qobject_cast<QComboBox*>(GetDlgItem(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1776_COMBO));
  auto* c169 = qobject_cast<QComboBox*>(GetDlgItem(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1777_COMBO));
  auto* line = qobject_cast<QComboBox*>(GetDlgItem(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_ENCODING_LINE_COMBO));
  if (c43)
    for (const char* s : k43Names) c43->addItem(s);
  if (c169)
    for (const char* s : k169Names) c169->addItem(s);
  if (line) line->addItems({"Line 10", "Line 11"});
  // The controls' events change the rules, then show them (not while the rules themselves are being shown).
  auto onCheck = [this](int id, auto fn) {
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
      QObject::connect(b, &QAbstractButton::toggled, this, [this, fn](bool on) {
        // A check box also sends toggled when ShowRules sets it. Without this test, showing the
        // rules would change them again.
        if (m_bShowing) return;
        fn(on);
        ShowRules();
      });
  };
  onCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_ENCODE_ACTIVE_FORMAT_DESCRIPTION_CHECK, [this](bool on) { SetEncode(on); });
  onCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_PRESERVE_EXISTING_ACTIVE_FORMAT_CHECK, [this](bool on) { SetPreserve(on); });
  onCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_4_3_CODED_FRAME_RADIO, [this](bool on) {
    // Changing the radio choice sends toggled for both buttons; the one going off is ignored.
    if (on) SetAspect(0);
  });
  onCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_16_9_CODED_FRAME_RADIO, [this](bool on) {
    if (on) SetAspect(1);
  });
  onCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_ENCODE_AFD_IN_BOTH_CHECK, [this](bool on) { m_bBothFields = on; });
  auto onCombo = [this](QComboBox* c, auto fn) {
    if (c)
      QObject::connect(c, &QComboBox::activated, this, [this, fn](int i) {
        if (m_bShowing) return;
        fn(i);
        ShowRules();
      });
  };
  onCombo(c43, [this](int i) { Choose43(i); });
  onCombo(c169, [this](int i) { Choose169(i); });
  onCombo(line, [this](int i) { m_nLine = i == 1 ? 1 : 0; });
}

void CAfdDlg::OnInitDialog() {
  // Init has to run before the first display, because the caller sets the members after the
  // constructor.
  Init();
  ShowRules();
}

// Rewrites every control from the members, since one choice can change others: setting Encode
// clears Preserve and enables one code list.
void CAfdDlg::ShowRules() {
  m_bShowing = true;
  SetCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_ENCODE_ACTIVE_FORMAT_DESCRIPTION_CHECK, m_bEncode ? 1 : 0);
  SetCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_PRESERVE_EXISTING_ACTIVE_FORMAT_CHECK, m_bPreserve ? 1 : 0);
  SetCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_ENCODE_AFD_IN_BOTH_CHECK, m_bBothFields ? 1 : 0);
  SetCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_4_3_CODED_FRAME_RADIO, m_nAspect == 0 ? 1 : 0);
  SetCheck(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_16_9_CODED_FRAME_RADIO, m_nAspect == 1 ? 1 : 0);
  if (auto* c = qobject_cast<QComboBox*>(GetDlgItem(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1776_COMBO))) c->setCurrentIndex(m_nCur43Index);
  if (auto* c = qobject_cast<QComboBox*>(GetDlgItem(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1777_COMBO))) c->setCurrentIndex(m_nCur169Index);
  if (auto* c = qobject_cast<QComboBox*>(GetDlgItem(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_ENCODING_LINE_COMBO))) c->setCurrentIndex(m_nLine == 1 ? 1 : 0);
  EnableDlgItem(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_PRESERVE_EXISTING_ACTIVE_FORMAT_CHECK, PreserveEnabled());
  for (int id : {IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_4_3_CODED_FRAME_RADIO, IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_16_9_CODED_FRAME_RADIO, IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_ENCODING_LINE_TEXT, IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_ENCODING_LINE_COMBO, IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_DEFAULT_LINE_10_TEXT, IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_ENCODE_AFD_IN_BOTH_CHECK}) EnableDlgItem(id, EncodeControlsEnabled());
  EnableDlgItem(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1776_COMBO, List43Enabled());
  EnableDlgItem(IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1777_COMBO, List169Enabled());
  m_bShowing = false;
  // Schedules paintEvent, so the preview follows each change.
  update();
}

void CAfdDlg::paintEvent(QPaintEvent* e) {
  // The base class paints first; the frames and the preview go on top.
  CDialog::paintEvent(e);
  QPainter p(this);
  // The two frames' borders, then the drawing of the shown choice in its frame.
  p.setPen(QColor(0x80, 0x80, 0x80));
  // The rectangle is widened by one pixel so that the border runs just outside the area and the
  // preview does not cover it.
  for (int id : {IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1774_AREA, IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1775_AREA})
    if (QWidget* f = GetDlgItem(id)) p.drawRect(f->geometry().adjusted(-1, -1, 0, 0));
  int nAspect = 0, nIndex = 0;
  if (!Shown(nAspect, nIndex)) return;
  QWidget* frame = GetDlgItem(nAspect == 0 ? IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1774_AREA : IDC_ACTIVE_FORMAT_DESCRIPTION_AFD_1775_AREA);
  if (!frame) return;
  const QRect r = frame->geometry();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  // Left plus width is passed because QRect::right() is one less than the exclusive edge the
  // geometry expects.
  for (const AfdShape& s : AfdPreviewShapes(nAspect, nIndex, r.left(), r.top(), r.left() + r.width(),
                                            r.top() + r.height())) {
    // An outlined ellipse reaches one pixel further than its rectangle, so its box is reduced by
    // one; filled bars use the box as it is.
    const QRect box(s.l, s.t, s.r - s.l, s.b - s.t);
    if (s.kind == AfdShape::Ellipse)
      p.drawEllipse(box.adjusted(0, 0, -1, -1));
    else
      p.fillRect(box, s.kind == AfdShape::BlackBar ? QColor(0, 0, 0) : QColor(0x80, 0x80, 0x80));
  }
}

void CAfdDlg::ChooseAfd(AfdChoice& choice, QWidget* pParent) {
  CAfdDlg dlg(pParent);
  if (choice.bSourceHasAfd) {
    // The source's code is bits 3 to 6 of its AFD byte; bit 2 is its 16:9 flag.
    dlg.m_bCanPreserve = dlg.m_bPreserve = 1;
    // Byte 0x54 gives code 10 with the 16:9 flag set, and 0x40 gives code 8 for the 4:3 frame.
    const int code = (choice.nSourceByte >> 3) & 0x0F;
    if (choice.nSourceByte & 0x04) {
      dlg.m_nSrcAspect = 1;
      dlg.m_nSrc169Code = code;
    } else {
      dlg.m_nSrcAspect = 0;
      dlg.m_nSrc43Code = code;
    }
  }
  // The result is not looked at: the choice is read from the members however the dialog ended.
  dlg.DoModal();
  choice.bInsert = dlg.m_bEncode || dlg.m_bPreserve;
  choice.bPreserve = dlg.m_bPreserve && choice.bSourceHasAfd;
  // A preserved byte is passed on exactly as it came, even if Init replaced its code with 8 for
  // the display.
  choice.nByte = dlg.m_bPreserve ? choice.nSourceByte : dlg.EncodedByte();
  choice.bLine11 = dlg.m_nLine == 1;
  choice.bBothFields = dlg.m_bBothFields != 0;
}
