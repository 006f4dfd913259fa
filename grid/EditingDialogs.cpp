// The grid's and the main view's small editing dialogs.
#include "grid/EditingDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "grid/TimecodeDialogRules.h"
#include "ui/qt/MessageBox.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Takes the same limits as the check in EditRangedInt, so the message cannot name another range
// than the one enforced.
std::string RangeMessage(int nMin, int nMax) {
  return "Please enter an integer between " + std::to_string(nMin) + " and " + std::to_string(nMax) + ".";
}

// OK and Cancel at the bottom right of a layout.
void AddButtons(QDialog* dlg, QBoxLayout* lay, std::function<void()> onOk = {}) {
  auto* ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  ok->setDefault(true);
  ok->setObjectName("ok");
  cancel->setObjectName("cancel");
  // A given onOk replaces the closing of the dialog: it must call accept itself and can keep the
  // dialog open by returning without it. An empty one makes OK accept at once.
  QObject::connect(ok, &QPushButton::clicked, dlg, [dlg, onOk] {
    if (onOk)
      onOk();
    else
      dlg->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row);
}

// A dialog of one integer field checked against a range on OK.
bool EditRangedInt(QWidget* pParent, const char* pszTitle, const std::vector<std::string>& texts, int& nValue,
                   int nMin, int nMax) {
  QDialog dlg(pParent);
  dlg.setWindowTitle(pszTitle);
  auto* lay = new QVBoxLayout(&dlg);
  for (const std::string& t : texts) lay->addWidget(new QLabel(Q(t)));
  auto* edit = new QLineEdit(QString::number(nValue));
  edit->setObjectName("value");
  lay->addWidget(edit);
  // Kept apart from nValue, so Cancel after a refused entry leaves the caller's value as it was.
  int result = nValue;
  // The lambda refers to locals of this function. That holds because exec below does not return
  // before the dialog is closed.
  AddButtons(&dlg, lay, [&] {
    if (!ParseIntInRange(S(edit->text()), nMin, nMax, result)) {
      ShowMessageBox(&dlg, RangeMessage(nMin, nMax), ReportButtons::Ok, ReportIcon::Warning);
      // Focus and selection go back to the field so that the next typing replaces the refused
      // text.
      edit->setFocus();
      edit->selectAll();
      return;
    }
    dlg.accept();
  });
  if (dlg.exec() != QDialog::Accepted) return false;
  nValue = result;
  return true;
}

}  // namespace

// ---- Rules ----------------------------------------------------------------------------------------------

int PositionToColumn(float v, int n) {
  // Keeps the clamp below valid and avoids a range whose upper end lies under 1 when the count is
  // 0 or negative.
  n = std::max(1, n);
  if (v == 0.0f) return 1;
  if (v == -2.0f) return n;
  // The middle is n / 2, so 32 columns give column 16; max covers n = 1, where the half would be
  // 0.
  if (v == -1.0f) return std::max(1, n / 2);
  // Other values are a fraction of the width counted from 0: 0.25 of 32 columns is 8, which gives
  // column 9. Fractions of 1 or more end at n, other negative values at 1.
  return std::clamp(static_cast<int>(std::floor(n * static_cast<double>(v))) + 1, 1, n);
}

int PositionToRow(float v, int n) {
  n = std::max(1, n);
  if (v == 0.0f) return 1;
  if (v == -2.0f) return n;
  // 15 rows have a true middle row, 8, with seven rows on each side, where n / 2 would give 7.
  // RowToPosition makes the same exception and the two must agree.
  if (v == -1.0f) return n == 15 ? 8 : std::max(1, n / 2);
  // Adding 0.5 rounds to the nearest row, so a fraction stored slightly too small as a float does
  // not fall one row short. With 15 rows, 0.2 gives 3 and therefore row 4.
  return std::clamp(static_cast<int>(std::floor(n * static_cast<double>(v) + 0.5)) + 1, 1, n);
}

float ColumnToPosition(int d, int n) {
  n = std::max(1, n);
  d = std::clamp(d, 1, n);
  // Tested before the last column, so a single column gives 0 and not -2.
  if (d == 1) return 0.0f;
  if (d == n) return -2.0f;
  // The fraction counts from 0: column 9 of 32 is 8 / 32 = 0.25. The middle column has no special
  // value here, unlike the middle row in RowToPosition.
  return static_cast<float>(d - 1) / static_cast<float>(n);
}

float RowToPosition(int d, int n) {
  n = std::max(1, n);
  d = std::clamp(d, 1, n);
  if (d == 1) return 0.0f;
  // The first row has been dealt with above, so with 2 or 3 rows, where n / 2 is 1, row 1 still
  // gives 0 and not the middle value.
  if (d == (n == 15 ? 8 : n / 2)) return -1.0f;
  if (d == n) return -2.0f;
  return static_cast<float>(d - 1) / static_cast<float>(n);
}

unsigned ClampGotoRow(long long nTyped, unsigned nCount) {
  const auto u = static_cast<unsigned long long>(nTyped);  // a negative number compares as a large one
  if (u == 0) return 1;
  // With 250 rows, 300 gives 250 and so does -5, which has become a huge unsigned number; 0 was
  // sent to row 1 above.
  return u > nCount ? nCount : static_cast<unsigned>(u);
}

void TieButtonColumns(int f[29]) {
  // Only 15 and 19 are read as choices; the others are derived from them. Column 18 belongs to
  // both groups and shows when either does, so with 15 off and 19 on, 14, 16 and 17 are off while
  // 18 and 20 to 24 are on.
  for (int c : {14, 16, 17}) f[c] = f[15];
  f[18] = (f[15] || f[19]) ? 1 : 0;
  for (int c = 20; c <= 24; ++c) f[c] = f[19];
}

// The numbers index the 29 flags, and the order is that of the list, which differs: 15 and 19
// stand between 8 and 9. Columns 14, 16 to 18 and 20 to 24 are left out because TieButtonColumns
// sets them.
const ColumnEntry kVisibleColumnEntries[17] = {
    {0, "Row Header (Scene #)"}, {1, "Start Time Code"},        {2, "Stop Time Code"},
    {3, "Time Code Duration"},   {4, "Words/Minute (WPM)"},     {5, "Horizontal Position"},
    {6, "Vertical Position"},    {7, "Horizontal Justification"}, {8, "Notes/Description"},
    {15, "Push/Pull Buttons"},   {19, "Shrink/Grow Buttons"},   {9, "Display Mode"},
    {12, "Background Type"},     {11, "Codi Font"},             {26, "WebTV Link"},
    {27, "Wink Trigger"},        {28, "V-Chip Rating"}};

int& CaseConversionChoice() {
  // Lives as long as the program, so the dialog opens with the last choice. It is handed out by
  // reference: CSetCaseDlg::Edit writes it on OK and a caller reads the chosen conversion from it,
  // 0 to 3 in the order of the radio buttons.
  static int s_nChoice = 0;
  return s_nChoice;
}

// ---- Positions ------------------------------------------------------------------------------------------

CPositionDlg::CPositionDlg(QWidget* pParent, const char* pszTitle, int nValue, int nCount, bool bHorizontal)
    : QDialog(pParent), m_nCount(std::max(1, nCount)) {
  setWindowTitle(pszTitle);
  auto* lay = new QVBoxLayout(this);
  if (bHorizontal) lay->addWidget(new QLabel("The first character will be displayed at this position."));
  auto* label = new QLabel(Q("Enter new position (1.." + std::to_string(m_nCount) + "):"));
  label->setObjectName("1038");
  lay->addWidget(label);
  m_pEdit = new QLineEdit(QString::number(nValue));
  m_pEdit->setObjectName("1036");
  lay->addWidget(m_pEdit);
  m_pSlider = new QSlider(Qt::Horizontal);
  m_pSlider->setObjectName("1037");
  // The range is set before the value, because the slider forces a value into the range it has at
  // that moment. Both come before the connections, so setting up the slider does not rewrite the
  // field.
  m_pSlider->setRange(1, m_nCount);
  m_pSlider->setValue(nValue);
  lay->addWidget(m_pSlider);
  // The slider writes the field; leaving the field puts the number into range and moves the slider.
  connect(m_pSlider, &QSlider::valueChanged, this, [this](int v) { m_pEdit->setText(QString::number(v)); });
  connect(m_pEdit, &QLineEdit::editingFinished, this, [this] {
    const int v = Value();
    m_pEdit->setText(QString::number(v));
    // This does not loop: the slider signals only a real change, and the setText it then causes
    // does not raise editingFinished.
    m_pSlider->setValue(v);
  });
  AddButtons(this, lay);
}

// Text that does not start with a number reads as 0 and gives 1, "12x" gives 12, and 99 with 32
// columns gives 32. As the range is applied here, OK needs no check of its own.
int CPositionDlg::Value() const { return std::clamp(std::atoi(S(m_pEdit->text()).c_str()), 1, m_nCount); }

bool CHorizPositionDlg::Edit(QWidget* pParent, float& fPosition, int nColumns) {
  // The same column count must go into both conversions and the dialog, since the stored position
  // is a fraction of it.
  CPositionDlg dlg(pParent, "Horizontal Positioning", PositionToColumn(fPosition, nColumns), nColumns, true);
  if (dlg.exec() != QDialog::Accepted) return false;
  fPosition = ColumnToPosition(dlg.Value(), nColumns);
  return true;
}

bool CVertPositionDlg::Edit(QWidget* pParent, float& fPosition, int nRows) {
  CPositionDlg dlg(pParent, "Vertical Positioning", PositionToRow(fPosition, nRows), nRows, false);
  if (dlg.exec() != QDialog::Accepted) return false;
  fPosition = RowToPosition(dlg.Value(), nRows);
  return true;
}

bool CLeftIndentDlg::Edit(QWidget* pParent, int& nIndent) {
  // A negative indent is shown as 0. The copy keeps that correction away from nIndent when the
  // operator cancels.
  int v = std::max(0, nIndent);
  if (!EditRangedInt(pParent, "Left Indentation",
                     {"Enter the left indent:", "(Range: 0..20)", "The first character will be displayed at this position."},
                     v, 0, 20))
    return false;
  nIndent = v;
  return true;
}

// ---- Letter case ----------------------------------------------------------------------------------------

bool CSetCaseDlg::Edit(QWidget* pParent, int& nUpperCase) {
  QDialog dlg(pParent);
  dlg.setWindowTitle("Upper/Lower Case");
  auto* lay = new QVBoxLayout(&dlg);
  lay->addWidget(new QLabel("Global Options"));
  auto* upper = new QCheckBox(
      "Send caption/subtitle lines as all upper case and display upper case previews without altering the existing "
      "text in the database.");
  upper->setObjectName("1260");
  upper->setChecked(nUpperCase != 0);
  lay->addWidget(upper);
  lay->addWidget(new QLabel("Current Selection To"));
  const char* const texts[4] = {"Do not convert", "All upper case.", "All lower case.", "Sentence wise (upper/lower) case"};
  QRadioButton* radios[4];
  for (int i = 0; i < 4; ++i) {
    radios[i] = new QRadioButton(texts[i]);
    // Gives the buttons the names "1256" to "1259", in the order of the conversion choices.
    radios[i]->setObjectName(QString::number(1256 + i));
    lay->addWidget(radios[i]);
  }
  // The clamp guards the array index, as any code can write the choice through the reference.
  radios[std::clamp(CaseConversionChoice(), 0, 3)]->setChecked(true);
  AddButtons(&dlg, lay);
  if (dlg.exec() != QDialog::Accepted) return false;
  // The dialog has two results: the display option goes back through nUpperCase, the conversion
  // through CaseConversionChoice. Cancel changes neither.
  nUpperCase = upper->isChecked() ? 1 : 0;
  for (int i = 0; i < 4; ++i)
    if (radios[i]->isChecked()) CaseConversionChoice() = i;
  return true;
}

// ---- Rows, seeks and steps ------------------------------------------------------------------------------

bool CGotoRecordDlg::Edit(QWidget* pParent, unsigned& nRow, unsigned nCount) {
  QDialog dlg(pParent);
  dlg.setWindowTitle("Select Caption/Subtitle Record");
  auto* lay = new QGridLayout(&dlg);
  lay->addWidget(new QLabel("Total number of rows:"), 0, 0);
  lay->addWidget(new QLabel(QString::number(nCount)), 0, 1);
  lay->addWidget(new QLabel("Current row #:"), 1, 0);
  lay->addWidget(new QLabel(QString::number(nRow)), 1, 1);
  lay->addWidget(new QLabel("New current row #:"), 2, 0);
  auto* edit = new QLineEdit(QString::number(nRow));
  edit->setObjectName("1038");
  lay->addWidget(edit, 2, 1);
  // AddButtons takes a box layout, which a grid is not, so the buttons get a row layout of their
  // own across both columns.
  auto* buttons = new QHBoxLayout;
  lay->addLayout(buttons, 3, 0, 1, 2);
  long long typed = 0;
  AddButtons(&dlg, buttons, [&] {
    const std::string t = S(edit->text());
    char* end = nullptr;
    typed = std::strtoll(t.c_str(), &end, 10);
    // Any text left after the number is refused, such as the "x" of "12x". Empty text needs its
    // own test, because strtoll then stops at the terminating zero just as it does after a valid
    // number.
    if (t.empty() || (end && *end)) {
      ShowMessageBox(&dlg, "Please enter an integer.", ReportButtons::Ok, ReportIcon::Warning);
      return;
    }
    dlg.accept();
  });
  if (dlg.exec() != QDialog::Accepted) return false;
  // A row out of range is not refused in the dialog but moved into range here.
  nRow = ClampGotoRow(typed, nCount);
  return true;
}

bool CSeekTimecodeDlg::Edit(QWidget* pParent, std::string& strTimecode, int nMode) {
  QDialog dlg(pParent);
  dlg.setWindowTitle("VTR Seek Time Code");
  auto* lay = new QVBoxLayout(&dlg);
  lay->addWidget(new QLabel("Time code to seek:"));
  auto* edit = new QLineEdit(Q(strTimecode));
  edit->setObjectName("1187");
  lay->addWidget(edit);
  bool changed = false;
  // textEdited comes from the operator's typing and not from setText, so writing the normalized
  // text below does not set the flag again.
  QObject::connect(edit, &QLineEdit::textEdited, &dlg, [&changed] { changed = true; });
  QObject::connect(edit, &QLineEdit::editingFinished, &dlg, [&] {
    // editingFinished also comes when the field is left without typing. The flag keeps the text
    // given by the caller, or one already normalized, from being converted again.
    if (!changed) return;
    changed = false;
    edit->setText(Q(NormalizeTimecodeText(S(edit->text()), nMode)));
  });
  AddButtons(&dlg, lay);
  if (dlg.exec() != QDialog::Accepted) return false;
  strTimecode = S(edit->text());
  // OK with an empty field gives false like Cancel, as there is no time code to seek.
  return !strTimecode.empty();
}

bool CFrameAdvStepSizeDlg::Edit(QWidget* pParent, int& nStep) {
  // nStep can be passed directly because EditRangedInt writes it only after an accepted entry.
  return EditRangedInt(pParent, "Set Frame Advance StepSize",
                       {"Set the forward/reverse frame advance step size.", "Valid values are 1 to 100 frames."}, nStep, 1,
                       100);
}

bool CPasteOptionsDlg2::Edit(QWidget* pParent, int& nAlwaysBreakUp) {
  QDialog dlg(pParent);
  dlg.setWindowTitle("Paste Options");
  auto* lay = new QVBoxLayout(&dlg);
  lay->addWidget(new QLabel(
      "Text of up to 4 lines is pasted into the selected cell. Longer text is broken up into multiple cells, "
      "starting at the selected cell."));
  auto* check = new QCheckBox("Always break up the pasted text into multiple cells.");
  check->setObjectName("1942");
  // Any value other than 0 shows as checked; OK writes back exactly 0 or 1.
  check->setChecked(nAlwaysBreakUp != 0);
  lay->addWidget(check);
  AddButtons(&dlg, lay);
  if (dlg.exec() != QDialog::Accepted) return false;
  nAlwaysBreakUp = check->isChecked() ? 1 : 0;
  return true;
}

// ---- Columns --------------------------------------------------------------------------------------------

bool CVisibleColumnsDlg::EditColumns(QWidget* pParent, int flags[29], bool bPrinting) {
  QDialog dlg(pParent);
  dlg.setWindowTitle(bPrinting ? "Printing Columns" : "Visible Columns");
  auto* lay = new QVBoxLayout(&dlg);
  auto* list = new QListWidget;
  list->setObjectName("1163");
  // Set before the items are selected, because in single selection each selected item would
  // replace the one before.
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  for (const ColumnEntry& e : kVisibleColumnEntries) {
    auto* item = new QListWidgetItem(e.pszText, list);
    // Carries the column number with the item, so the loop after OK does not depend on the order
    // of the list.
    item->setData(Qt::UserRole, e.nColumn);
    item->setSizeHint(QSize(0, 17));
    // Works only because the item was created with the list as its parent; an item outside a list
    // cannot be selected.
    item->setSelected(flags[e.nColumn] != 0);
  }
  lay->addWidget(list);
  auto* row = new QHBoxLayout;
  auto* clear = new QPushButton("&Clear All");
  auto* set = new QPushButton("&Set All");
  clear->setObjectName("1058");
  set->setObjectName("1059");
  QObject::connect(clear, &QPushButton::clicked, list, &QListWidget::clearSelection);
  QObject::connect(set, &QPushButton::clicked, list, &QListWidget::selectAll);
  row->addWidget(clear);
  row->addWidget(set);
  row->addStretch();
  lay->addLayout(row);
  AddButtons(&dlg, lay);
  if (dlg.exec() != QDialog::Accepted) return false;
  // The flags are written only after OK, so Clear All followed by Cancel changes nothing. Columns
  // 10, 13 and 25 are neither listed nor tied and keep their values.
  for (int i = 0; i < list->count(); ++i)
    flags[list->item(i)->data(Qt::UserRole).toInt()] = list->item(i)->isSelected() ? 1 : 0;
  // Must follow the loop, since it derives the remaining button columns from the new values of 15
  // and 19.
  TieButtonColumns(flags);
  return true;
}
