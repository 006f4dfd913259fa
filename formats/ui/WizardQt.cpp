// The Qt mirror of the wizards and their dialogs.
#include "formats/ui/WizardQt.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWizardPage>

#include <algorithm>

#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"
#include "ui/qt/CColorButton.h"
#include "ui/qt/CComboBoxWithGrays.h"
#include "ui/qt/MessageBox.h"

namespace {

// Shows control models as Qt widgets and carries the operator's input back into them. In
// CPageWidget an input handler stores any new value in the model and then calls Fire, which lets
// the rules react and has Sync copy the model back to the widgets. CWizardQt puts such page
// widgets into a QWizard that follows the sheet: the sheet moves first, then Qt is told which page
// to show. CDialogQt holds a single page widget and lets its rules decide when to close. Rules and
// sheets are held by reference, so they must outlive the widgets built over them.
QString Q(const std::string& s) {
  std::string t;
  t.reserve(s.size());
  // A '\r' goes only when a '\n' follows it: "a\r\nb" becomes "a\nb", while a lone or final '\r'
  // stays.
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) t += s[i];
  return QString::fromStdString(t);
}

// The wrapped text of a check box or radio button: a click on it is a click on the button.
class CButtonText : public QLabel {
public:
  CButtonText(const QString& text, QAbstractButton* pButton, QWidget* pParent) : QLabel(text, pParent), m_pButton(pButton) {
    // QCheckBox and QRadioButton do not wrap their own text, which is why this label stands in for
    // it. Plain text keeps a '<' in the wording from being read as markup.
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
  }

protected:
  // click() makes the button emit clicked, so the handler connected in Build runs just as for a
  // click on the button itself.
  void mousePressEvent(QMouseEvent*) override {
    if (m_pButton->isEnabled()) m_pButton->click();
  }

private:
  QAbstractButton* m_pButton;
};

// The wizard page shell of one sheet page.
class CSheetPage : public QWizardPage {
public:
  CSheetPage(CWizardQt& wizard, CPageWidget* pWidget) : m_wizard(wizard) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // Adding the widget to the layout reparents it to this page, so Qt deletes it together with
    // the page.
    l->addWidget(pWidget);
  }
  // Qt asks here where next() should lead. The answer is -1, no next page, except while
  // CWizardQt::OnNext has set the index of the page the sheet moved to.
  int nextId() const override { return m_wizard.ForcedNext(); }
  bool isComplete() const override { return true; }

private:
  CWizardQt& m_wizard;
};

}  // namespace

// ---- Page widgets ----

CPageWidget::CPageWidget(CWizardPageRules& rules, QWidget* pParent) : QWidget(pParent), m_rules(rules) {
  // The order matters: Create has to fill the control model before Build walks it, and Sync needs
  // the widgets Build made in order to give them their values and states.
  m_rules.Create();
  Build();
  Sync();
}

// Gives null for an id without a widget. For a wrapped check box or radio button it gives the
// button, not the text beside it.
QWidget* CPageWidget::Control(int nId) const {
  auto it = m_widgets.find(nId);
  return it == m_widgets.end() ? nullptr : it->second;
}

// Walks the model's controls in their declared order and collects widgets in a pending row, which
// flushRow places in the current grid once the next row, group or column begins. A group box must
// come before its controls, and those must stand together: gridFor looks the box up in m_widgets
// and constructs a layout on it each time it enters the group.
void CPageWidget::Build() {
  CControlModel& model = m_rules.Controls();
  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(8, 8, 8, 8);
  columns->setSpacing(10);
  QVBoxLayout* column = nullptr;
  QGridLayout* grid = nullptr;  // the grid rows go into now
  int nGridGroup = -1;          // the group of that grid (0 for loose controls)
  int nRow = -1;
  std::vector<QWidget*> row;   // the widgets of the row being built
  bool bRowIndent = false;
  bool bRowLabelFirst = false;

  auto newColumn = [&] {
    column = new QVBoxLayout();
    column->setSpacing(8);
    columns->addLayout(column, 1);
    grid = nullptr;
    nGridGroup = -1;
  };
  // Places the pending row in the current grid and empties it; with nothing pending it does
  // nothing. It reads bRowIndent and bRowLabelFirst, so it has to run before those are set for the
  // following row.
  auto flushRow = [&] {
    if (row.empty() || !grid) return;
    ++nRow;
    auto* h = new QHBoxLayout();
    h->setSpacing(6);
    if (bRowIndent) h->addSpacing(20);
    // A row of one widget lies in the grid itself, so that a wrapped text gets the height it needs.
    if (row.size() == 1 && !bRowLabelFirst) {
      QWidget* only = row[0];
      // An expanding widget gets no alignment and so fills both grid columns; any other keeps its
      // own width at the left.
      const bool s = only->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding;
      if (bRowIndent) only->setContentsMargins(20, 0, 0, 0);
      grid->addWidget(only, nRow, 0, 1, 2, s ? Qt::Alignment() : Qt::AlignLeft);
      row.clear();
      delete h;
      return;
    }
    size_t first = 0;
    // A leading label goes into grid column 0 and the rest of its row into column 1, so the fields
    // of successive rows line up. A label alone in its row spans both columns instead.
    if (bRowLabelFirst && row.size() > 1) {
      grid->addWidget(row[0], nRow, 0, Qt::AlignLeft | Qt::AlignVCenter);
      first = 1;
    }
    bool bStretch = false;
    for (size_t i = first; i < row.size(); ++i) {
      const bool s = row[i]->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding;
      h->addWidget(row[i], s ? 1 : 0);
      bStretch = bStretch || s;
    }
    // With no expanding widget in the row, the trailing stretch takes the spare width and keeps
    // the widgets together at the left.
    if (!bStretch) h->addStretch(1);
    if (first == 1)
      grid->addLayout(h, nRow, 1);
    else
      grid->addLayout(h, nRow, 0, 1, 2);
    row.clear();
  };
  // Makes the grid of the given group current. The pending row is flushed first, because it still
  // belongs to the grid being left. Row numbers restart at -1, as flushRow increments before it
  // places a row.
  auto gridFor = [&](int nGroup) {
    if (grid && nGridGroup == nGroup) return;
    flushRow();
    if (nGroup == 0) {
      grid = new QGridLayout();
      column->addLayout(grid);
    } else {
      auto* box = static_cast<QGroupBox*>(m_widgets[nGroup]);
      grid = new QGridLayout(box);
      grid->setContentsMargins(8, 6, 8, 6);
    }
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    nGridGroup = nGroup;
    nRow = -1;
  };

  newColumn();
  for (int id : model.Order()) {
    ControlState& c = *model.Find(id);
    // A group box goes straight into the column, outside any grid. Clearing the grid makes the
    // next control open a fresh one, inside the box or, for a loose control, below it.
    if (c.kind == CtlKind::Group) {
      flushRow();
      if (c.nFlags & kCtlColumnBreak) newColumn();
      auto* box = new QGroupBox(Q(c.strText), this);
      m_widgets[id] = box;
      column->addWidget(box);
      grid = nullptr;
      nGridGroup = -1;
      continue;
    }
    if (c.nFlags & kCtlColumnBreak) {
      flushRow();
      newColumn();
    }
    gridFor(c.nGroup);
    // A control without kCtlSameRow ends the pending row, and only then are the flags of its own
    // row recorded. Controls that join the row later do not change them.
    if (!(c.nFlags & kCtlSameRow)) {
      flushRow();
      bRowIndent = (c.nFlags & kCtlIndent) != 0;
      bRowLabelFirst = c.kind == CtlKind::Label && !(c.nFlags & kCtlWrap);
    }
    QWidget* w = nullptr;
    const int cid = id;
    switch (c.kind) {
      case CtlKind::Label: {
        auto* l = new QLabel(Q(c.strText), this);
        l->setTextFormat(Qt::PlainText);
        if (c.nFlags & kCtlWrap) {
          l->setWordWrap(true);
          l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        }
        w = l;
        break;
      }
      case CtlKind::Edit: {
        auto* e = new QLineEdit(this);
        // The width follows the text limit: up to 4 characters gives 60 pixels and 5 to 12 gives
        // 110. With no limit or a longer one it is 80, unless the field is to stretch.
        if (c.nMaxChars > 0 && c.nMaxChars <= 4) e->setFixedWidth(60);
        else if (c.nMaxChars > 0 && c.nMaxChars <= 12) e->setFixedWidth(110);
        else if (!(c.nFlags & kCtlStretch)) e->setFixedWidth(80);
        if (c.nFlags & kCtlReadOnly) e->setReadOnly(true);
        // textEdited comes from typing and not from setText, so the texts Sync writes do not
        // return here as input.
        QObject::connect(e, &QLineEdit::textEdited, this, [this, cid](const QString& t) {
          m_rules.Controls().SetText(cid, t.toStdString());
          Fire(cid, CtlEvent::Changed);
        });
        // The filter lets eventFilter see this field lose the focus, which the rules receive as
        // KillFocus.
        e->installEventFilter(this);
        w = e;
        break;
      }
      case CtlKind::Check:
      case CtlKind::Radio: {
        const bool bWrap = (c.nFlags & kCtlWrap) != 0;
        // A wrapped button is created without text; its wording goes into a CButtonText next to
        // it.
        QAbstractButton* b = c.kind == CtlKind::Check ? static_cast<QAbstractButton*>(new QCheckBox(bWrap ? QString() : Q(c.strText), this))
                                                      : static_cast<QAbstractButton*>(new QRadioButton(bWrap ? QString() : Q(c.strText), this));
        b->setAutoExclusive(false);  // the model keeps a group's buttons exclusive
        QObject::connect(b, &QAbstractButton::clicked, this, [this, cid, b] {
          CControlModel& m = m_rules.Controls();
          // With auto-exclusion off, a click on a radio button that is already on would switch it
          // off. Both the model and the button are therefore set to on, whatever state the click
          // left.
          if (m.Find(cid)->kind == CtlKind::Radio) {
            m.SetCheckState(cid, 1);
            b->setChecked(true);
          } else {
            m.SetCheckState(cid, b->isChecked() ? 1 : 0);
          }
          Fire(cid, CtlEvent::Clicked);
        });
        w = b;
        if (bWrap) {
          row.push_back(b);
          auto* t = new CButtonText(Q(c.strText), b, this);
          t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
          m_wrapLabels[id] = t;
          w = t;
          m_widgets[id] = b;
          row.push_back(t);
          // Skips the common tail of the loop, since the button and its text are already in the
          // row and the button is registered under the id. Falling through would add the text a
          // second time and register it in place of the button.
          continue;
        }
        break;
      }
      case CtlKind::Combo: {
        auto* cb = new CComboBoxWithGrays(this);
        cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        cb->setMaxVisibleItems(20);
        // activated is emitted for the operator's choice and not for setCurrentIndex, so Sync does
        // not trigger it. One choice reaches the rules as two events, SelChange and then CloseUp,
        // with a Sync after each.
        QObject::connect(cb, &QComboBox::activated, this, [this, cid](int index) {
          m_rules.Controls().SetCurSel(cid, index);
          Fire(cid, CtlEvent::SelChange);
          Fire(cid, CtlEvent::CloseUp);
        });
        w = cb;
        break;
      }
      case CtlKind::List: {
        auto* lw = new QListWidget(this);
        lw->setSelectionMode((c.nFlags & kCtlMultiSelect) ? QAbstractItemView::MultiSelection
                                                           : QAbstractItemView::SingleSelection);
        lw->setMinimumHeight(150);
        QObject::connect(lw, &QListWidget::itemSelectionChanged, this, [this, cid, lw] {
          // Unlike the signals used for the other controls, this one also fires when Sync selects
          // items. Without the test, a half-updated list would be copied back over the model.
          if (m_bSyncing) return;
          CControlModel& m = m_rules.Controls();
          // The signal does not say which rows changed, so the state of every row is copied.
          for (int i = 0; i < lw->count(); ++i) m.SetSel(cid, i, lw->item(i)->isSelected());
          Fire(cid, CtlEvent::SelChange);
        });
        w = lw;
        break;
      }
      case CtlKind::Button: {
        auto* b = new QPushButton(Q(c.strText), this);
        // Otherwise Qt could make this button the dialog's default and press it on Enter.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, this, [this, cid] {
          // OK, Cancel and buttons outside any group go to the dialog when it has set m_onButton.
          // Buttons inside a group, and every button on a wizard page, go to the rules as Clicked.
          if (m_onButton && (cid == IDOK || cid == IDCANCEL || m_rules.Controls().Find(cid)->nGroup == 0)) {
            m_onButton(cid);
            return;
          }
          Fire(cid, CtlEvent::Clicked);
        });
        w = b;
        break;
      }
      case CtlKind::Color: {
        auto* b = new CColorButton(this);
        b->setFixedSize(40, 24);
        // The click carries no colour. The rules handle it, and Sync then paints whatever colour
        // the model holds.
        QObject::connect(b, &QAbstractButton::clicked, this, [this, cid] { Fire(cid, CtlEvent::Clicked); });
        w = b;
        break;
      }
      case CtlKind::Progress: {
        auto* p = new QProgressBar(this);
        p->setTextVisible(false);
        w = p;
        break;
      }
      case CtlKind::Group: break;
    }
    if (!w) continue;
    // Only the horizontal policy changes. flushRow later reads it to decide which widgets share
    // the spare width.
    if (c.nFlags & kCtlStretch) w->setSizePolicy(QSizePolicy::Expanding, w->sizePolicy().verticalPolicy());
    w->setObjectName(QString::number(id));
    m_widgets[id] = w;
    row.push_back(w);
  }
  // The last row has no following control to flush it.
  flushRow();
  // Columns keep their controls at the top.
  for (int i = 0; i < columns->count(); ++i)
    if (auto* v = qobject_cast<QVBoxLayout*>(columns->itemAt(i)->layout())) v->addStretch(1);
}

// The common path for input: the rules handle the event, Sync shows what they changed, possibly in
// other controls, and the owner is told last so that it sees the finished state. The model must
// already hold the new value when this is called. Events raised while Sync runs are dropped.
void CPageWidget::Fire(int nId, CtlEvent ev) {
  if (m_bSyncing) return;
  m_rules.OnCommand(nId, ev);
  Sync();
  if (m_onChanged) m_onChanged();
}

// Turns a field's loss of focus into KillFocus. A focus change that Sync causes itself is ignored.
// The event is passed on afterwards, so the field still handles it as usual.
bool CPageWidget::eventFilter(QObject* pObject, QEvent* pEvent) {
  if (pEvent->type() == QEvent::FocusOut && !m_bSyncing) {
    for (const auto& [id, w] : m_widgets)
      if (w == pObject) {
        Fire(id, CtlEvent::KillFocus);
        break;
      }
  }
  return QWidget::eventFilter(pObject, pEvent);
}

// Copies the model's state into the widgets. m_bSyncing is set throughout, so signals and focus
// changes caused by these updates do not reach the rules as operator input.
void CPageWidget::Sync() {
  m_bSyncing = true;
  CControlModel& model = m_rules.Controls();
  for (const auto& [id, w] : m_widgets) {
    const ControlState* c = model.Find(id);
    if (!c) continue;
    switch (c->kind) {
      case CtlKind::Label: {
        auto* l = static_cast<QLabel*>(w);
        if (l->text() != Q(c->strText)) l->setText(Q(c->strText));
        break;
      }
      case CtlKind::Edit: {
        auto* e = static_cast<QLineEdit*>(w);
        // Setting the text moves the cursor to the end, so it is left alone when equal; otherwise
        // each typed character, which ends in a Sync, would throw the cursor out of place.
        if (e->text() != Q(c->strText)) e->setText(Q(c->strText));
        break;
      }
      case CtlKind::Check:
      case CtlKind::Radio: static_cast<QAbstractButton*>(w)->setChecked(c->nCheck != 0); break;
      case CtlKind::Combo: {
        auto* cb = static_cast<CComboBoxWithGrays*>(w);
        // The list is rebuilt only if the count, a text or an item's data differs, so an unchanged
        // combo box keeps its items through the frequent calls.
        bool same = cb->count() == static_cast<int>(c->items.size());
        for (int i = 0; same && i < cb->count(); ++i)
          same = cb->itemText(i) == Q(c->items[static_cast<size_t>(i)].strText) &&
                 cb->GetItemData(i) == c->items[static_cast<size_t>(i)].nData;
        if (!same) {
          cb->clear();
          for (const ListItem& it : c->items) cb->AddItem(it.strText, it.nData);
        }
        if (cb->currentIndex() != c->nCurSel) cb->setCurrentIndex(c->nCurSel);
        break;
      }
      case CtlKind::List: {
        auto* lw = static_cast<QListWidget*>(w);
        if (lw->count() != static_cast<int>(c->items.size())) {
          lw->clear();
          for (const ListItem& it : c->items) lw->addItem(QString::fromStdString(it.strText));
        }
        for (int i = 0; i < lw->count(); ++i) lw->item(i)->setSelected(c->items[static_cast<size_t>(i)].bSelected);
        break;
      }
      case CtlKind::Button: break;
      case CtlKind::Color: {
        auto* b = static_cast<CColorButton*>(w);
        b->m_color = c->nColor;
        b->m_bActive = c->bEnabled;
        b->update();
        break;
      }
      case CtlKind::Progress: {
        auto* p = static_cast<QProgressBar*>(w);
        p->setRange(c->nRangeLow, c->nRangeHigh);
        p->setValue(c->nPos);
        break;
      }
      case CtlKind::Group: static_cast<QGroupBox*>(w)->setTitle(Q(c->strText)); break;
    }
    w->setEnabled(c->bEnabled);
    w->setVisible(c->bVisible);
    // The text beside a wrapped button is a separate widget and has to be enabled and shown along
    // with it.
    if (auto it = m_wrapLabels.find(id); it != m_wrapLabels.end()) {
      it->second->setEnabled(c->bEnabled);
      it->second->setVisible(c->bVisible);
    }
  }
  // A focus request is served once and then cleared; left in place, it would pull the focus back
  // at every later Sync. It comes after the loop, when the target has its new enabled and visible
  // state.
  if (const int focus = model.FocusRequest()) {
    if (QWidget* w = Control(focus)) w->setFocus();
    model.ClearFocusRequest();
  }
  m_bSyncing = false;
}

// ---- The wizard ----

CWizardQt::CWizardQt(CWizardSheetRules& sheet, QWidget* pParent) : QWizard(pParent), m_sheet(sheet) {
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::HaveHelpButton, false);
  setOption(QWizard::NoBackButtonOnStartPage, false);
  setOption(QWizard::IndependentPages, true);
  // Custom buttons replace Qt's own Back, Next and Finish, which would move the wizard without
  // asking the sheet. Cancel stays Qt's and arrives in reject().
  setButtonText(QWizard::CustomButton1, "< &Back");
  setButtonText(QWizard::CustomButton2, "&Next >");
  setButtonText(QWizard::CustomButton3, "&Finish");
  setButtonText(QWizard::CancelButton, "Cancel");
  setButtonLayout({QWizard::Stretch, QWizard::CustomButton1, QWizard::CustomButton2, QWizard::CustomButton3,
                   QWizard::CancelButton});
  // The index of a page in the sheet serves as its Qt page id, so the result of IndexOf can be
  // used directly for setStartId and nextId.
  for (size_t i = 0; i < sheet.AllPages().size(); ++i) {
    auto* w = new CPageWidget(*sheet.AllPages()[i]);
    w->m_onChanged = [this] { SyncFromSheet(); };
    m_pages.push_back(w);
    setPage(static_cast<int>(i), new CSheetPage(*this, w));
  }
  setStartId(IndexOf(sheet.Current()));
  // Every page gets the room the largest one needs, so that the wizard opens at a size where each page
  // shows whole and keeps that size from page to page.
  QSize most(0, 0);
  for (int id : pageIds()) {
    QWizardPage* p = page(id);
    p->ensurePolished();
    if (QLayout* l = p->layout()) l->activate();
    most = most.expandedTo(p->sizeHint()).expandedTo(p->minimumSizeHint());
  }
  // The second pass leaves the width as found and can only raise the height. If the first gave 500
  // by 300 and a page needs 340 at width 500, all pages get at least 500 by 340.
  for (int id : pageIds()) {
    QWizardPage* p = page(id);
    QSize need = most;
    // A page of wrapped texts may need more height at that width.
    if (p->hasHeightForWidth()) need.setHeight(std::max(need.height(), p->heightForWidth(most.width())));
    most = most.expandedTo(need);
  }
  for (int id : pageIds()) page(id)->setMinimumSize(most);

  QObject::connect(BackButton(), &QAbstractButton::clicked, this, [this] { OnBack(); });
  QObject::connect(NextButton(), &QAbstractButton::clicked, this, [this] { OnNext(); });
  QObject::connect(FinishButton(), &QAbstractButton::clicked, this, [this] { OnFinish(); });
  QObject::connect(this, &QWizard::currentIdChanged, this, [this](int) { SyncFromSheet(); });
  SyncFromSheet();
}

// An unknown or null page gives 0, the first page, so the result is usable as an index as long as
// the sheet has pages.
int CWizardQt::IndexOf(const CWizardPageRules* p) const {
  const auto& all = m_sheet.AllPages();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == p) return static_cast<int>(i);
  return 0;
}

CPageWidget* CWizardQt::PageWidget(size_t nPage) const { return nPage < m_pages.size() ? m_pages[nPage] : nullptr; }

CPageWidget* CWizardQt::CurrentPageWidget() const {
  return PageWidget(static_cast<size_t>(IndexOf(m_sheet.Current())));
}

CWizardQt::~CWizardQt() {
  // The page widgets outlive this object's own members, and a late change would otherwise call
  // SyncFromSheet on them. The disconnect below does the same for page changes.
  for (CPageWidget* w : m_pages) w->m_onChanged = nullptr;
  QObject::disconnect(this, &QWizard::currentIdChanged, this, nullptr);
}

void CWizardQt::showEvent(QShowEvent* e) {
  QWizard::showEvent(e);
  // The wizard opens at the size its pages need (it would first show at its own default and grow later).
  if (m_bSized) return;
  m_bSized = true;
  if (QLayout* l = layout()) l->activate();
  resize(size().expandedTo(minimumSizeHint()).expandedTo(sizeHint()));
}

// Brings the visible page, the title and the buttons in line with the sheet. It runs after each
// handled event and page change, so it has to stay free of side effects on the sheet's position.
void CWizardQt::SyncFromSheet() {
  if (CPageWidget* p = CurrentPageWidget()) {
    p->Sync();
    setWindowTitle(QString::fromStdString(p->Rules().Caption()));
  }
  const unsigned b = m_sheet.Buttons();
  // Next and Finish share one place: Finish appears if the sheet offers it without Next. With both
  // flags set, or neither, Next is shown, and in the latter case it is disabled.
  const bool bFinishOnly = (b & WIZB_FINISH) && !(b & WIZB_NEXT);
  BackButton()->setEnabled(m_sheet.CurrentIndex() > 0);
  NextButton()->setVisible(!bFinishOnly);
  NextButton()->setEnabled((b & WIZB_NEXT) != 0);
  FinishButton()->setVisible(bFinishOnly);
  FinishButton()->setEnabled(bFinishOnly);
  if (bFinishOnly)
    static_cast<QPushButton*>(FinishButton())->setDefault(true);
  else
    static_cast<QPushButton*>(NextButton())->setDefault(true);
}

// The sheet decides first and may refuse to move. If it moved, the new page is synced before it
// appears, and m_nForcedNext tells nextId() the target for the duration of next(). The final sync
// also runs after a refusal, to show whatever the rules changed.
void CWizardQt::OnNext() {
  if (!(m_sheet.Buttons() & WIZB_NEXT)) return;
  const CWizardPageRules* before = m_sheet.Current();
  const bool moved = m_sheet.Next();
  if (moved && m_sheet.Current() != before) {
    m_nForcedNext = IndexOf(m_sheet.Current());
    if (CPageWidget* p = CurrentPageWidget()) p->Sync();
    next();
    m_nForcedNext = -1;
  }
  SyncFromSheet();
}

void CWizardQt::OnBack() {
  if (m_sheet.CurrentIndex() == 0) return;
  // back() returns to the page Qt showed before, so Qt's history has to match the sheet's. It does
  // because Qt moves forward only when the sheet has.
  if (m_sheet.Back()) back();
  SyncFromSheet();
}

// The wizard closes only when the sheet agrees to finish; otherwise it stays open and shows the
// sheet's state.
void CWizardQt::OnFinish() {
  if (m_sheet.Finish()) {
    accept();
    return;
  }
  SyncFromSheet();
}

// Cancel, Escape and the window's close button all end here, so the sheet learns of each of them
// before the wizard closes.
void CWizardQt::reject() {
  m_sheet.Cancel();
  QWizard::reject();
}

bool RunWizardModal(CWizardSheetRules& sheet, QWidget* pParent) {
  CWizardQt w(sheet, pParent);
  // Both conditions must hold: the wizard was accepted and the sheet itself reports that it
  // finished.
  return w.exec() == QDialog::Accepted && sheet.IsFinished();
}

// ---- Dialogs ----

CDialogQt::CDialogQt(CDialogRules& rules, QWidget* pParent) : QDialog(pParent), m_rules(rules) {
  setWindowTitle(QString::fromStdString(rules.Caption()));
  m_pPage = new CPageWidget(rules, this);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(m_pPage);
  // OnButton returns true when the dialog is to close, and Result() then selects the Qt code. On
  // false the dialog stays open and shows what the rules changed.
  m_pPage->m_onButton = [this](int id) {
    if (m_rules.OnButton(id)) {
      done(m_rules.Result() == IDCANCEL ? QDialog::Rejected : QDialog::Accepted);
      return;
    }
    m_pPage->Sync();
  };
  m_pPage->Sync();
}

// Returns the rules' own result, a button id, rather than the accepted or rejected code of exec().
int CDialogQt::Run() {
  exec();
  return m_rules.Result();
}

void CDialogQt::reject() {
  // Closing the window is Cancel only where the dialog has a Cancel button that works.
  if (m_rules.Controls().IsEnabled(IDCANCEL) && m_rules.OnButton(IDCANCEL)) QDialog::reject();
}

// ---- The host ----

std::function<std::string(const FileDialogRequest&)> CQtWizardHost::s_fileHook;

// For example, "Text (*.txt)|*.txt|All Files (*.*)|*.*||" gives "Text (*.txt);;All Files (*)". The
// texts are taken in pairs, and an empty description or an unpaired last text ends the list.
QString QtFilterOf(const std::string& strFilter) {
  // "Description|patterns|Description|patterns||" -> "Description (patterns);;..."
  std::vector<std::string> parts;
  std::string cur;
  for (char c : strFilter) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  QStringList out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    QString patterns = QString::fromStdString(parts[i + 1]);
    // Patterns are separated by semicolons on input but by spaces in a Qt filter. A lone "*.*"
    // becomes "*", so that names without a dot match too.
    patterns.replace(';', ' ');
    if (patterns == "*.*") patterns = "*";
    QString desc = QString::fromStdString(parts[i]).trimmed();
    // The description already names its patterns: Qt reads the parentheses as the filter.
    if (const int paren = desc.lastIndexOf('('); paren > 0) desc = desc.left(paren).trimmed();
    out << desc + " (" + patterns + ")";
  }
  return out.join(";;");
}

int CQtWizardHost::MessageBox(const std::string& strText, const std::string& strCaption, ReportButtons buttons,
                              ReportIcon icon) {
  return ShowMessageBox(m_pParent, strText, buttons, icon, strCaption);
}

// Returns false on cancel. The dialog then leaves strPath as it was, while the hook's empty answer
// has already overwritten it, so callers should use strPath only after true.
bool CQtWizardHost::BrowseFile(const FileDialogRequest& r, std::string& strPath) {
  if (s_fileHook) {
    strPath = s_fileHook(r);
    return !strPath.empty();
  }
  QFileDialog dlg(m_pParent, QString::fromStdString(r.strTitle), QString::fromStdString(r.strFolder), QtFilterOf(r.strFilter));
  dlg.setAcceptMode(r.bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(r.bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!r.bSave) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (r.bSave) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);  // the first page asks itself
  // A name with '*' is a pattern rather than a file, so it is not preselected.
  if (!r.strFileName.empty() && r.strFileName.find('*') == std::string::npos)
    dlg.selectFile(QString::fromStdString(r.strFileName));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  strPath = dlg.selectedFiles().front().toStdString();
  return true;
}

bool CQtWizardHost::BrowseFolder(const std::string& strTitle, const std::string& strStart, std::string& strFolder) {
  if (s_fileHook) {
    FileDialogRequest r;
    r.strTitle = strTitle;
    r.strFolder = strStart;
    strFolder = s_fileHook(r);
    return !strFolder.empty();
  }
  const QString dir = QFileDialog::getExistingDirectory(m_pParent, QString::fromStdString(strTitle),
                                                        QString::fromStdString(strStart), QFileDialog::ShowDirsOnly);
  if (dir.isEmpty()) return false;
  strFolder = dir.toStdString();
  return true;
}

// The colour holds red in the lowest byte, then green, then blue: 0xFF8000 is red 0, green 128,
// blue 255. On cancel Qt returns an invalid colour and the value stays unchanged.
bool CQtWizardHost::ChooseColor(uint32_t& color) {
  const QColor initial(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                       static_cast<int>((color >> 16) & 0xFF));
  const QColor c = QColorDialog::getColor(initial, m_pParent);
  if (!c.isValid()) return false;
  color = static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) | (static_cast<uint32_t>(c.blue()) << 16);
  return true;
}

bool CQtWizardHost::ChooseFont(CHARFORMATW& cf) {
  // yHeight counts twentieths of a point, so 240 is 12 points. A height below one point starts the
  // dialog at 10.
  QFont initial(QString::fromStdU16String(cf.FaceName()), cf.yHeight / 20 > 0 ? cf.yHeight / 20 : 10);
  initial.setBold((cf.dwEffects & 1) != 0);
  initial.setItalic((cf.dwEffects & 2) != 0);
  initial.setUnderline((cf.dwEffects & 4) != 0);
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, initial, m_pParent, "Font", QFontDialog::ScalableFonts);
  if (!ok) return false;
  // Back to twentieths, rounded to the nearest: 12.5 points gives 250.
  cf.yHeight = static_cast<int32_t>(f.pointSizeF() * 20.0 + 0.5);
  cf.SetFaceName(f.family().toStdU16String());
  // Bits 1, 2 and 4 are bold, italic and underline; the mask keeps all other effects as they were.
  cf.dwEffects = (cf.dwEffects & ~7u) | (f.bold() ? 1u : 0u) | (f.italic() ? 2u : 0u) | (f.underline() ? 4u : 0u);
  return true;
}

int CQtWizardHost::RunMyNleDialog(CMyNleDlgRules& dlg) {
  WizardEnvironment env;
  env.pHost = this;
  // Open comes before CDialogQt, whose page widget calls Create on the rules while it is being
  // constructed. The environment is a local and lasts until Run has returned.
  dlg.Open(&env);
  CDialogQt d(dlg, m_pParent);
  return d.Run();
}
