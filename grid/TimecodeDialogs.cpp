// The grid's time-code dialogs.
#include "grid/TimecodeDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/CConfiguration.h"
#include "ui/qt/MessageBox.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// The dynamic property that marks an edit as changed by the operator since its text was last
// handled. OnKillFocus sets, tests and clears it.
const char kEditChanged[] = "quilloEditChanged";
}  // namespace

// ---- Common behaviour -----------------------------------------------------------------------------------

QLayout* CTimecodeDialogBase::MakeButtons() {
  // The widgets and the row have no parent yet. The caller's addLayout takes over the row and
  // makes the dialog the parent of both buttons, so the result must be put into a layout.
  m_pOk = new QPushButton("OK");
  m_pCancel = new QPushButton("Cancel");
  // Enter in an edit that has no event filter (fill-in, reading speed, duration limit) presses
  // this default button at once.
  m_pOk->setDefault(true);
  // accept is virtual, so OK reaches the checks in the overriding dialogs before anything closes.
  connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(m_pOk);
  row->addWidget(m_pCancel);
  return row;
}

// textEdited comes only from typing, not from setText, so a text the dialog writes itself does not
// count as a change. The mark is cleared before fn runs, because fn usually rewrites the edits and
// may disable them, and another editingFinished must not handle the same change twice. The
// connection keeps its own copy of fn, so captured objects must live as long as the edit.
void CTimecodeDialogBase::OnKillFocus(QLineEdit* e, std::function<void(const std::string&)> fn) {
  e->installEventFilter(this);
  connect(e, &QLineEdit::textEdited, this, [e] { e->setProperty(kEditChanged, true); });
  connect(e, &QLineEdit::editingFinished, this, [e, fn] {
    if (!e->property(kEditChanged).toBool()) return;
    e->setProperty(kEditChanged, false);
    fn(S(e->text()));
  });
}

// This sees the key events of the edits given to OnKillFocus. Moving the focus makes the edit emit
// editingFinished, which runs its handler, so the operator sees the normalised text before
// confirming. A second Enter, now on the OK button, accepts the dialog.
bool CTimecodeDialogBase::eventFilter(QObject* o, QEvent* ev) {
  if (ev->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(ev);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && qobject_cast<QLineEdit*>(o) && m_pOk) {
      // The focus moves to OK; the edit's loss of focus normalises it.
      m_pOk->setFocus(Qt::OtherFocusReason);
      // The key is swallowed here. Passed on, it would reach QDialog, which presses the default
      // button and closes the dialog before the operator has seen the normalised value.
      return true;
    }
  }
  return QDialog::eventFilter(o, ev);
}

// ---- Ripple ---------------------------------------------------------------------------------------------

bool CRippleTimeDlg::Run(QWidget* pParent, RippleValues& v, CConfiguration* pCfg) {
  // Without a settings object both check boxes start as off.
  CRippleTimeDlg dlg(pParent, v, pCfg && pCfg->m_RippleUseMovieTime, pCfg && pCfg->m_RippleUseMovieOffset);
  if (dlg.exec() != QDialog::Accepted) return false;
  // The check boxes are stored on every OK, even when Finish then returns false because the start
  // did not change. Cancel has already returned and leaves the settings as they were.
  if (pCfg) {
    pCfg->m_RippleUseMovieTime = dlg.Rules().UseMovieTime() ? 1 : 0;
    pCfg->m_RippleUseMovieOffset = dlg.Rules().UseMovieOffset() ? 1 : 0;
  }
  return dlg.Finish(v);
}

// m_rules holds the values and the widgets only show them. The rules are built in the initialiser
// list, since the labels and the first Show read them.
CRippleTimeDlg::CRippleTimeDlg(QWidget* pParent, const RippleValues& v, bool bTime, bool bOffset)
    : CTimecodeDialogBase(pParent), m_rules(v, bTime, bOffset) {
  setWindowTitle("Ripple Time Code");
  auto* lay = new QGridLayout(this);
  m_pFirst = new QLabel(QString::number(m_rules.First()));
  m_pLast = new QLabel(QString::number(m_rules.Last()));
  lay->addWidget(new QLabel("First row:"), 0, 0);
  lay->addWidget(m_pFirst, 0, 1);
  lay->addWidget(new QLabel("Last row:"), 1, 0);
  lay->addWidget(m_pLast, 1, 1);
  m_pCurrent = new QLabel;
  m_pMovieTime = new QLabel;
  m_pMovieOffset = new QLabel;
  lay->addWidget(m_pCurrent, 2, 0, 1, 2);
  lay->addWidget(m_pMovieTime, 3, 0, 1, 2);
  lay->addWidget(m_pMovieOffset, 4, 0, 1, 2);
  m_pNewStart = new QLineEdit;
  // Eleven characters hold a time code such as "00:00:00:00". The offset edit below allows twelve,
  // for a "-" in front.
  m_pNewStart->setMaxLength(11);
  m_pFrames = new QLineEdit;
  m_pOffset = new QLineEdit;
  m_pOffset->setMaxLength(12);
  lay->addWidget(new QLabel("New starting time code:"), 5, 0);
  lay->addWidget(m_pNewStart, 5, 1);
  lay->addWidget(new QLabel("Frames to add:"), 6, 0);
  lay->addWidget(m_pFrames, 6, 1);
  lay->addWidget(new QLabel("Time code to add:"), 7, 0);
  lay->addWidget(m_pOffset, 7, 1);
  m_pUseMovieTime = new QCheckBox("Set starting time code to current movie time");
  m_pUseMovieOffset = new QCheckBox("Add the Movie Offset time to all time codes");
  lay->addWidget(m_pUseMovieTime, 8, 0, 1, 2);
  lay->addWidget(m_pUseMovieOffset, 9, 0, 1, 2);
  lay->addLayout(MakeButtons(), 10, 0, 1, 2);
  m_pCurrent->setText(Q(m_rules.CurrentStartLabel()));
  m_pMovieTime->setText(Q(m_rules.MovieTimeLabel()));
  m_pMovieOffset->setText(Q(m_rules.MovieOffsetLabel()));
  // The comma matters: the rules first work out all three linked values from the new text, then
  // Show copies them back into the edits.
  OnKillFocus(m_pNewStart, [this](const std::string& t) { m_rules.OnNewStartChanged(t), Show(); });
  OnKillFocus(m_pFrames, [this](const std::string& t) { m_rules.OnFramesChanged(t), Show(); });
  OnKillFocus(m_pOffset, [this](const std::string& t) { m_rules.OnOffsetChanged(t), Show(); });
  // clicked is used and not toggled, because Show calls setChecked, which emits toggled but not
  // clicked. With toggled, redrawing the dialog would call back into the rules.
  connect(m_pUseMovieTime, &QCheckBox::clicked, this, [this](bool b) { m_rules.SetUseMovieTime(b), Show(); });
  connect(m_pUseMovieOffset, &QCheckBox::clicked, this, [this](bool b) { m_rules.SetUseMovieOffset(b), Show(); });
  Show();
}

// Everything is rewritten from the rules after each change, including the check marks, so the
// dialog shows the state the rules settled on and not just the raw click. Call it after every call
// that changes m_rules.
void CRippleTimeDlg::Show() {
  m_pNewStart->setText(Q(m_rules.NewStart()));
  m_pFrames->setText(Q(m_rules.Frames()));
  m_pOffset->setText(Q(m_rules.Offset()));
  m_pUseMovieTime->setChecked(m_rules.UseMovieTime());
  m_pUseMovieOffset->setChecked(m_rules.UseMovieOffset());
  const bool e = m_rules.EditsEnabled();
  m_pNewStart->setEnabled(e);
  m_pFrames->setEnabled(e);
  m_pOffset->setEnabled(e);
  m_pUseMovieTime->setEnabled(m_rules.ChecksEnabled());
  m_pUseMovieOffset->setEnabled(m_rules.ChecksEnabled());
}

// ---- Stretch and shrink ---------------------------------------------------------------------------------

bool CStretchShrinkTimeCodeDlg::Run(QWidget* pParent, StretchShrinkValues& v) {
  CStretchShrinkTimeCodeDlg dlg(pParent, v);
  // Finish runs only after OK, so Cancel leaves v untouched.
  return dlg.exec() == QDialog::Accepted && dlg.Finish(v);
}

CStretchShrinkTimeCodeDlg::CStretchShrinkTimeCodeDlg(QWidget* pParent, const StretchShrinkValues& v)
    : CTimecodeDialogBase(pParent), m_rules(v) {
  setWindowTitle("Stretch/Shrink Time Code");
  auto* lay = new QVBoxLayout(this);
  m_pNewValue = new QRadioButton("New value for last time code in file:");
  m_pLast = new QLineEdit;
  m_pLast->setMaxLength(11);
  m_pIncrease = new QRadioButton("Increase time code by 1.001/1.000");
  m_pDecrease = new QRadioButton("Decrease time code by 1.000/1.001");
  m_pMasterDrop = new QCheckBox("Master tape time code is drop frame");
  m_pMasterDrop->setChecked(v.bMasterDrop);
  m_pMasterDrop->setEnabled(false);
  m_pMasterDrop->hide();
  // The ids are the values of the Choice enum, which is what lets the idClicked handler cast the
  // id straight back. A new button needs a matching enum value.
  auto* group = new QButtonGroup(this);
  group->addButton(m_pNewValue, CStretchShrinkRules::NewValue);
  group->addButton(m_pIncrease, CStretchShrinkRules::Increase);
  group->addButton(m_pDecrease, CStretchShrinkRules::Decrease);
  lay->addWidget(m_pNewValue);
  lay->addWidget(m_pLast);
  lay->addWidget(m_pIncrease);
  lay->addWidget(m_pDecrease);
  lay->addWidget(m_pMasterDrop);
  lay->addLayout(MakeButtons());
  // idClicked follows the operator's click only, so the setChecked calls in Show do not come back
  // here.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    m_rules.Choose(static_cast<CStretchShrinkRules::Choice>(id));
    Show();
  });
  OnKillFocus(m_pLast, [this](const std::string& t) { m_rules.OnEditChanged(t), Show(); });
  Show();
}

// Just one of the three comparisons is true. The exclusive group ignores an attempt to uncheck its
// checked button, so it is the setChecked(true) call that moves the mark and clears the old one.
void CStretchShrinkTimeCodeDlg::Show() {
  m_pNewValue->setChecked(m_rules.GetChoice() == CStretchShrinkRules::NewValue);
  m_pIncrease->setChecked(m_rules.GetChoice() == CStretchShrinkRules::Increase);
  m_pDecrease->setChecked(m_rules.GetChoice() == CStretchShrinkRules::Decrease);
  m_pLast->setText(Q(m_rules.Text()));
  m_pLast->setEnabled(m_rules.EditEnabled());
}

// ---- Fill-in --------------------------------------------------------------------------------------------

bool CFillTimeDlg::Run(QWidget* pParent, FillTimeValues& v) {
  CFillTimeDlg dlg(pParent, v);
  if (dlg.exec() != QDialog::Accepted) return false;
  std::string msg;
  // accept has already let the same text through, so the message is not needed here. The widgets
  // can still be read after exec, because dlg lives until this function returns.
  return dlg.Store(v, msg);
}

CFillTimeDlg::CFillTimeDlg(QWidget* pParent, const FillTimeValues& v) : CTimecodeDialogBase(pParent) {
  setWindowTitle("Fill-In Time Code");
  auto* lay = new QGridLayout(this);
  lay->addWidget(new QLabel("Starting row:"), 0, 0);
  lay->addWidget(new QLabel(QString::number(v.nFirst)), 0, 1);
  lay->addWidget(new QLabel(Q(v.strFirstStart)), 0, 2);
  lay->addWidget(new QLabel("Ending row:"), 1, 0);
  lay->addWidget(new QLabel(QString::number(v.nLast)), 1, 1);
  lay->addWidget(new QLabel(Q(v.strLastStart)), 1, 2);
  lay->addWidget(new QLabel("Words per minute:"), 2, 0);
  lay->addWidget(new QLabel(QString::number(v.nWpm)), 2, 1);
  // There is no button group here: radio buttons with the same parent exclude each other by
  // default, and the layout gives both to the dialog.
  m_pWhole = new QRadioButton(
      "Fill-in time code values for the entire selected range using the first row's Start Time, the last row's "
      "Start Time, and a calculated words per minute (WPM).");
  m_pCleared = new QRadioButton(
      "Only fill-in time code values for cells in the selected range that have cleared Start Times.\n\nEach block "
      "of cleared Start Times must start and end with valid time code values.");
  lay->addWidget(m_pWhole, 3, 0, 1, 3);
  lay->addWidget(m_pCleared, 4, 0, 1, 3);
  m_pMinimum = new QCheckBox("Force a minimum cell duration of");
  m_pMinFrames = new QLineEdit(QString::number(v.nMinFrames));
  lay->addWidget(m_pMinimum, 5, 0, 1, 2);
  lay->addWidget(m_pMinFrames, 5, 2);
  lay->addWidget(new QLabel("For pop-on captions 30 frames are recommended.\nFor roll-up captions 20 frames are "
                            "recommended."),
                 6, 0, 1, 3);
  lay->addLayout(MakeButtons(), 7, 0, 1, 3);
  (v.nMode == 1 ? m_pCleared : m_pWhole)->setChecked(true);
  // An nMode of 1 selects the cleared-cells choice and any other value the whole range. setChecked
  // does not emit clicked, so the edit's enabled state has to be set once by hand below.
  m_pMinimum->setChecked(v.bMinDuration);
  m_pMinFrames->setEnabled(v.bMinDuration);
  connect(m_pMinimum, &QCheckBox::clicked, this, [this](bool b) { m_pMinFrames->setEnabled(b); });
}

// The frame count is parsed before anything is written, so v is either filled completely or left
// alone. The count is checked whether or not the minimum is switched on: "1" and "32767" pass, "0"
// and "32768" do not. Only the mode and the two minimum-duration fields are written; the rows and
// start times in v stay as given.
bool CFillTimeDlg::Store(FillTimeValues& v, std::string& message) const {
  int frames = 0;
  if (!ParseIntInRange(S(m_pMinFrames->text()), 1, 32767, frames)) {
    message = "Please enter an integer between 1 and 32767.";
    return false;
  }
  v.nMode = m_pCleared->isChecked() ? 1 : 0;
  v.bMinDuration = m_pMinimum->isChecked();
  v.nMinFrames = frames;
  return true;
}

void CFillTimeDlg::accept() {
  // A trial run into a scratch object, just to check the input; Run stores the real values after
  // the dialog has closed.
  FillTimeValues v;
  if (!Store(v, m_strLastMessage)) {
    ShowMessageBox(this, m_strLastMessage, ReportButtons::Ok, ReportIcon::Warning);
    m_pMinFrames->setFocus();
    // Returning without QDialog::accept keeps the dialog open for a correction.
    return;
  }
  QDialog::accept();
}

// ---- Reading speed --------------------------------------------------------------------------------------

bool CReadSpeedDlg::Run(QWidget* pParent, int nFirst, int nLast, int& nWpm) {
  CReadSpeedDlg dlg(pParent, nFirst, nLast, nWpm);
  if (dlg.exec() != QDialog::Accepted) return false;
  // The result is copied only after OK, so whatever a refused entry or a Cancel leaves in m_nWpm
  // does not reach the caller.
  nWpm = dlg.m_nWpm;
  return true;
}

CReadSpeedDlg::CReadSpeedDlg(QWidget* pParent, int nFirst, int nLast, int nWpm)
    : CTimecodeDialogBase(pParent), m_nWpm(nWpm) {
  setWindowTitle("Set Reading Speed");
  auto* lay = new QGridLayout(this);
  lay->addWidget(new QLabel("First row:"), 0, 0);
  lay->addWidget(new QLabel(QString::number(nFirst)), 0, 1);
  lay->addWidget(new QLabel("Last row:"), 1, 0);
  lay->addWidget(new QLabel(QString::number(nLast)), 1, 1);
  lay->addWidget(new QLabel("Current words per minute:"), 2, 0);
  lay->addWidget(new QLabel(QString::number(nWpm)), 2, 1);
  lay->addWidget(new QLabel("New words per minute:"), 3, 0);
  m_pWpm = new QLineEdit(QString::number(nWpm));
  lay->addWidget(m_pWpm, 3, 1);
  lay->addLayout(MakeButtons(), 4, 0, 1, 2);
}

void CReadSpeedDlg::accept() {
  // The range is every 32-bit int except the lowest, so this mainly asks for a whole number; zero
  // and negative values pass.
  if (!ParseIntInRange(S(m_pWpm->text()), -2147483647, 2147483647, m_nWpm)) {
    m_strLastMessage = "Please enter an integer.";
    ShowMessageBox(this, m_strLastMessage, ReportButtons::Ok, ReportIcon::Warning);
    m_pWpm->setFocus();
    return;
  }
  QDialog::accept();
}

// ---- Duration limit -------------------------------------------------------------------------------------

bool CLimitDurationsDlg::Run(QWidget* pParent, int nFirst, int nLast, int& nSeconds) {
  CLimitDurationsDlg dlg(pParent, nFirst, nLast, nSeconds);
  if (dlg.exec() != QDialog::Accepted) return false;
  nSeconds = dlg.m_nSeconds;
  return true;
}

// The limit is clamped before the edit is filled, so the dialog opens with a value it would
// accept: 0 is shown as 1 and 45 as 10. OK without typing therefore returns the clamped value, not
// the given one.
CLimitDurationsDlg::CLimitDurationsDlg(QWidget* pParent, int nFirst, int nLast, int nSeconds)
    : CTimecodeDialogBase(pParent), m_nSeconds(ClampDurationLimit(nSeconds)) {
  setWindowTitle("Limit Durations");
  auto* lay = new QGridLayout(this);
  lay->addWidget(new QLabel("First row:"), 0, 0);
  lay->addWidget(new QLabel(QString::number(nFirst)), 0, 1);
  lay->addWidget(new QLabel("Last row:"), 1, 0);
  lay->addWidget(new QLabel(QString::number(nLast)), 1, 1);
  lay->addWidget(new QLabel("Duration Limit for selected range:\n(valid values are 1 to 10 seconds)"), 2, 0);
  m_pLimit = new QLineEdit(QString::number(m_nSeconds));
  lay->addWidget(m_pLimit, 2, 1);
  lay->addLayout(MakeButtons(), 3, 0, 1, 2);
}

void CLimitDurationsDlg::accept() {
  if (!ParseIntInRange(S(m_pLimit->text()), 1, 10, m_nSeconds)) {
    m_strLastMessage = "Please enter an integer between 1 and 10.";
    ShowMessageBox(this, m_strLastMessage, ReportButtons::Ok, ReportIcon::Warning);
    m_pLimit->setFocus();
    // With the whole text selected, the next key typed replaces the refused entry.
    m_pLimit->selectAll();
    return;
  }
  QDialog::accept();
}

// ---- System timer start ---------------------------------------------------------------------------------

bool CSetTimerStartDlg::Run(QWidget* pParent, std::string& strStart) {
  CSetTimerStartDlg dlg(pParent, strStart);
  if (dlg.exec() != QDialog::Accepted) return false;
  // The text is normalised again because the focus handler runs only after an edit. A start that
  // was passed in badly formed and left untouched is put right here, becoming "00:00:00:00".
  strStart = NormalizeTimecodeText(S(dlg.m_pStart->text()), 0);
  return true;
}

CSetTimerStartDlg::CSetTimerStartDlg(QWidget* pParent, const std::string& strStart) : CTimecodeDialogBase(pParent) {
  setWindowTitle("System Timer Start Time");
  auto* lay = new QGridLayout(this);
  lay->addWidget(new QLabel("New Starting Time Code:"), 0, 0);
  m_pStart = new QLineEdit(Q(strStart));
  m_pStart->setMaxLength(11);
  lay->addWidget(m_pStart, 0, 1);
  lay->addLayout(MakeButtons(), 1, 0, 1, 2);
  // Here the handler writes the edit directly, as there is no rules object behind this dialog.
  // Mode 0 must match the one used in Run.
  OnKillFocus(m_pStart, [this](const std::string& t) {
    m_pStart->setText(Q(NormalizeTimecodeText(t, 0)));
    update();
  });
}
