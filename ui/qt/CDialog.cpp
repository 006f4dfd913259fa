// Dialogs built from their templates.
#include "ui/qt/CDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextEdit>

#include "ui/core/Resources.h"
#include "ui/qt/CToggleButton.h"
#include "ui/qt/MessageBox.h"

// Builds a dialog's widgets from its installed template and runs it modally, so the templates must
// be installed before construction. Build creates the controls in template order and records them
// by id in m_controls, through which the other methods reach them; FitTexts then widens texts that
// are cut off. The first show loads the controls with UpdateData(false) and calls OnInitDialog.
// OnOK saves with UpdateData(true) and closes only if that succeeds, and EndDialog stores the id
// that DoModal returns.
CDialog::CDialog(int nTemplate, QWidget* pParent) : QDialog(pParent), m_nTemplate(nTemplate) { Build(); }

void CDialog::Build() {
  const DialogRes* res = FindDialogResource(m_nTemplate);
  // A missing template leaves size and title alone; controls listed under its id are still built.
  if (res) {
    setFixedSize(res->cx, res->cy);
    setWindowTitle(res->pszCaption ? QString::fromUtf8(res->pszCaption) : QString());
  }
  // The radio group being filled, and the id of its first button, which is the group's key in
  // m_radioGroups.
  QButtonGroup* group = nullptr;
  int nGroupFirst = 0;
  for (const DialogControlRes* c : GetDialogControls(m_nTemplate)) {
    const QString text = QString::fromUtf8(c->pszText ? c->pszText : "");
    QWidget* w = nullptr;
    switch (c->kind) {
      case ControlKind::Static: {
        auto* l = new QLabel(text, this);
        // Wrapped where the template gives the text room for two lines.
        l->setWordWrap(c->cy >= 2 * l->fontMetrics().height());
        // Plain text keeps markup characters in a template text from being interpreted.
        l->setTextFormat(Qt::PlainText);
        if (c->nStyle & kCtlCentered) l->setAlignment(Qt::AlignCenter);
        w = l;
        break;
      }
      case ControlKind::GroupBox: w = new QGroupBox(text, this); break;
      case ControlKind::PushButton:
      case ControlKind::DefPushButton: {
        auto* b = new QPushButton(text, this);
        // In a dialog Qt makes push buttons auto-default, so the focused one would take the Enter
        // key. Switching that off leaves Enter to the button marked as default.
        b->setAutoDefault(false);
        if (c->kind == ControlKind::DefPushButton) b->setDefault(true);
        // Copied because the lambda runs long after the loop has moved on from c.
        const int id = c->nId;
        QObject::connect(b, &QPushButton::clicked, this, [this, id] {
          if (id == IDOK)
            OnOK();
          else if (id == IDCANCEL)
            OnCancel();
          else
            OnCommand(id);
        });
        w = b;
        break;
      }
      case ControlKind::CheckBox: w = new QCheckBox(text, this); break;
      case ControlKind::RadioButton: {
        auto* r = new QRadioButton(text, this);
        // Radio buttons 10 (group start), 11, 12 (group start), 13 give two groups of two, under
        // the keys 10 and 12. A button without the flag also starts a group when none is open.
        if ((c->nStyle & kGroupStart) || !group) {
          group = new QButtonGroup(this);
          nGroupFirst = c->nId;
          m_radioGroups[nGroupFirst] = 0;
        }
        group->addButton(r);
        ++m_radioGroups[nGroupFirst];
        w = r;
        break;
      }
      case ControlKind::Edit: w = new QLineEdit(text, this); break;
      case ControlKind::MultiLineEdit: w = new QPlainTextEdit(text, this); break;
      case ControlKind::ReadOnlyEdit: {
        auto* t = new QTextEdit(this);
        t->setReadOnly(true);
        t->setPlainText(text);
        w = t;
        break;
      }
      case ControlKind::ListBox: w = new QListWidget(this); break;
      case ControlKind::ComboBox: w = new QComboBox(this); break;
      case ControlKind::Slider: w = new QSlider(Qt::Horizontal, this); break;
      case ControlKind::Progress: w = new QProgressBar(this); break;
      case ControlKind::ToggleButton: {
        auto* t = new CToggleButton(this);
        t->SetText(c->pszText ? c->pszText : "");
        w = t;
        break;
      }
      case ControlKind::Placeholder: w = new QWidget(this); break;
    }
    // A control of another kind ends the group, so radio buttons of one group must be adjacent in
    // the template.
    if (c->kind != ControlKind::RadioButton) group = nullptr;
    // Each control kind has a case that sets w; a new kind without one would reach this line with
    // a null pointer.
    w->setGeometry(c->x, c->y, c->cx, c->cy);
    if (c->nStyle & kCtlHidden) w->hide();
    if (c->nStyle & kCtlDisabled) w->setEnabled(false);
    // Many texts share IDC_STATIC, so they are not recorded and cannot be looked up. If another id
    // is repeated, the last control replaces the earlier one in the map.
    if (c->nId != IDC_STATIC) {
      w->setObjectName(QString::number(c->nId));
      m_controls[c->nId] = w;
    }
  }
  // Has to follow the loop, since it compares each control with the final places of its siblings.
  FitTexts();
}

// A text wider than its template place (the template was drawn for other fonts) takes the room it needs where
// that room is free: not over another control, inside the group box it lies in and inside the dialog.
void CDialog::FitTexts() {
  // Direct children only: their geometries share the dialog's coordinates and can be compared.
  const QList<QWidget*> all = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  // The width a text needs, or 0 for a control that is not to be widened: wrapped labels, empty
  // texts and other kinds of widget.
  auto needOf = [](QWidget* w) -> int {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->wordWrap() || l->text().isEmpty() ? 0 : l->sizeHint().width();
    // The & marks a mnemonic and takes no width. text() returns a copy, so the button keeps its
    // own. 8 pixels are added for the button's edges.
    if (auto* b = qobject_cast<QPushButton*>(w)) return b->text().isEmpty() ? 0 : b->fontMetrics().horizontalAdvance(b->text().remove('&')) + 8;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().isEmpty() ? 0 : b->sizeHint().width();
    return 0;
  };
  for (QWidget* w : all) {
    const int need = needOf(w);
    if (need <= w->width()) continue;
    const QRect old = w->geometry();
    const bool bCentred = qobject_cast<QLabel*>(w) && (static_cast<QLabel*>(w)->alignment() & Qt::AlignHCenter);
    const int extra = need - old.width();
    // Centred text grows on both sides, with the odd pixel on the right: width 50 and need 61 give
    // 5 on the left and 6 on the right. Other texts grow to the right only.
    const QRect want = bCentred ? old.adjusted(-(extra / 2), 0, extra - extra / 2, 0) : old.adjusted(0, 0, extra, 0);
    bool bFree = rect().contains(want);
    for (QWidget* o : all) {
      if (!bFree) break;
      // Visibility is not tested, so a hidden control blocks the room as well.
      if (o == w || !o->geometry().intersects(want)) continue;
      // The group box around it: the text stays inside it.
      if (qobject_cast<QGroupBox*>(o) && o->geometry().contains(old)) {
        // The text must stay 2 pixels inside the left and right edges of the box. A box that does
        // not fully contain the old place counts as an ordinary obstacle.
        bFree = o->geometry().adjusted(2, 0, -2, 0).contains(want);
        continue;
      }
      bFree = false;
    }
    // Applied at once, so controls later in the list are tested against the widened place. When
    // the room is not free the width stays as it was; there is no partial widening.
    if (bFree) w->setGeometry(want);
  }
}

int CDialog::DoModal() {
  // Set beforehand so that a close that bypasses EndDialog still returns IDCANCEL.
  m_nResult = IDCANCEL;
  exec();
  return m_nResult;
}

void CDialog::EndDialog(int nResult) {
  m_nResult = nResult;
  // Qt's own result only tells OK from the rest: IDYES closes as Rejected, and the exact id
  // survives in m_nResult.
  done(nResult == IDOK ? QDialog::Accepted : QDialog::Rejected);
}

void CDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Show events recur when the dialog is hidden and shown again; initialising once keeps the
  // user's entries from being overwritten.
  if (m_bInitDone) return;
  m_bInitDone = true;
  // Loaded first, so OnInitDialog finds the controls filled and can adjust them.
  UpdateData(false);
  OnInitDialog();
}

// Runs DoDataExchange in either direction, true from the controls and false into them, and returns
// false if the exchange failed.
bool CDialog::UpdateData(bool bSaveAndValidate) {
  CDataExchange dx(*this, bSaveAndValidate);
  DoDataExchange(dx);
  if (dx.Failed()) {
    // The focus moves after the message box has closed, since the box takes the focus itself. A
    // failure without a message only moves the focus.
    if (!dx.FailMessage().empty()) ShowMessageBox(this, dx.FailMessage(), ReportButtons::Ok, ReportIcon::Warning);
    FocusControl(dx.FailedControl());
    return false;
  }
  return true;
}

void CDialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Gives null for an unknown id. The methods below accept that, so calls for a control the template
// lacks do nothing or return an empty value.
QWidget* CDialog::GetDlgItem(int nID) const {
  auto it = m_controls.find(nID);
  return it == m_controls.end() ? nullptr : it->second;
}

void CDialog::EnableDlgItem(int nID, bool bEnable) {
  if (QWidget* w = GetDlgItem(nID)) w->setEnabled(bEnable);
}

void CDialog::ShowDlgItem(int nID, bool bShow) {
  if (QWidget* w = GetDlgItem(nID)) w->setVisible(bShow);
}

bool CDialog::HasControl(int nID) const { return GetDlgItem(nID) != nullptr; }

std::string CDialog::GetControlText(int nID) const {
  QWidget* w = GetDlgItem(nID);
  QString s;
  // A cast of a null widget gives null, so a missing control falls through every branch to an
  // empty text. A list box gives its current item's text.
  if (auto* p = qobject_cast<QLineEdit*>(w)) s = p->text();
  else if (auto* p = qobject_cast<QLabel*>(w)) s = p->text();
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) s = p->toPlainText();
  else if (auto* p = qobject_cast<QTextEdit*>(w)) s = p->toPlainText();
  else if (auto* p = qobject_cast<QComboBox*>(w)) s = p->currentText();
  else if (auto* p = qobject_cast<QListWidget*>(w)) s = p->currentItem() ? p->currentItem()->text() : QString();
  else if (auto* p = qobject_cast<QAbstractButton*>(w)) s = p->text();
  else if (auto* p = qobject_cast<QGroupBox*>(w)) s = p->title();
  return s.toStdString();
}

void CDialog::SetControlText(int nID, const std::string& strText) {
  QWidget* w = GetDlgItem(nID);
  const QString s = QString::fromStdString(strText);
  // List boxes have no branch, so a text for one is ignored. A combo box that is not editable only
  // selects an item with this text. The toggle button is tried before the general button so that
  // its own SetText is used.
  if (auto* p = qobject_cast<QLineEdit*>(w)) p->setText(s);
  else if (auto* p = qobject_cast<QLabel*>(w)) p->setText(s);
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(s);
  else if (auto* p = qobject_cast<QTextEdit*>(w)) p->setPlainText(s);
  else if (auto* p = qobject_cast<QComboBox*>(w)) p->setCurrentText(s);
  else if (auto* p = dynamic_cast<CToggleButton*>(w)) p->SetText(strText);
  else if (auto* p = qobject_cast<QAbstractButton*>(w)) p->setText(s);
  else if (auto* p = qobject_cast<QGroupBox*>(w)) p->setTitle(s);
}

int CDialog::GetCheck(int nID) const {
  // A control that is not a button reads as unchecked.
  if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(nID))) return b->isChecked() ? 1 : 0;
  return 0;
}

void CDialog::SetCheck(int nID, int nCheck) {
  if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(nID))) {
    if (!b->isCheckable()) return;
    // Unchecking one radio button of an exclusive group needs the group's exclusivity off for a moment.
    QButtonGroup* g = b->group();
    // Remembered so that a group that was not exclusive before does not become so afterwards.
    const bool bExclusive = g && g->exclusive();
    if (g && !nCheck) g->setExclusive(false);
    b->setChecked(nCheck != 0);
    if (g && !nCheck) g->setExclusive(bExclusive);
  }
}

// Only the id of the group's first button is a key; the id of a later button gives 0.
int CDialog::GetRadioGroupSize(int nFirstID) const {
  auto it = m_radioGroups.find(nFirstID);
  return it == m_radioGroups.end() ? 0 : it->second;
}

void CDialog::FocusControl(int nID) {
  if (QWidget* w = GetDlgItem(nID)) w->setFocus();
}
