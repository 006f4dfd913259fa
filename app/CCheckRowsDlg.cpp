// "Select Rows to Check".
#include "app/CCheckRowsDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "grid/CSpellChecker.h"

// Asks which rows to check and in which language. Prepare passes the caller's values to the rules,
// which pick a starting mode, and then fills the controls from them. A mode button sends its
// number to the rules and the fields are redrawn from the result. On OK, Accept validates a typed
// range and writes rows and language back to the public fields, which Run's caller reads when it
// returns true.
void CCheckRowsRules::Init(int nFirst, int nLast, int nCursor, int nLastRow) {
  m_nLastRow = nLastRow < 1 ? 1 : nLastRow;
  // The cursor is clamped against the corrected last row, so that has to be set first: 0 rows with
  // cursor 7 gives last row 1 and cursor 1.
  m_nCursor = nCursor < 1 ? 1 : (nCursor > m_nLastRow ? m_nLastRow : nCursor);
  m_nSelFirst = m_nFirst = nFirst;
  m_nSelLast = m_nLast = nLast;
  // The order decides ties: with the cursor on row 1, the range 1 to last also fits CursorToEnd,
  // but counts as the entire file.
  if (nFirst == 1 && nLast == m_nLastRow) {
    m_nMode = EntireFile;
  } else if (nFirst == m_nCursor && nLast == m_nLastRow) {
    m_nMode = CursorToEnd;
  } else if (nFirst < nLast) {
    m_nMode = Range;
  } else {
    // A single row or a reversed range is not taken as a selection: 5 to 5 with the cursor on 8 of
    // 20 starts as 8 to 20. The stored selection stays 5 to 5 and comes back if Range is chosen.
    m_nFirst = m_nCursor;
    m_nLast = m_nLastRow;
    m_nMode = CursorToEnd;
  }
}

void CCheckRowsRules::SetMode(int nMode) {
  m_nMode = nMode;
  switch (nMode) {
    case EntireFile: m_nFirst = 1, m_nLast = m_nLastRow; break;
    case CursorToEnd: m_nFirst = m_nCursor, m_nLast = m_nLastRow; break;
    case Range: m_nFirst = m_nSelFirst, m_nLast = m_nSelLast; break;
    // Any other number becomes CursorRow, so after this call Mode() is a valid index into the four
    // mode buttons.
    default: m_nMode = CursorRow, m_nFirst = m_nLast = m_nCursor; break;
  }
}

CCheckRowsDlg::CCheckRowsDlg(QWidget* pParent) : QDialog(pParent) {
  const char* modes[4] = {"Check the entire file", "Check from the cursor to the end of the file",
                          "Check a range of rows", "Check only the cursor row"};
  auto* modeBox = new QGroupBox("Rows", this);
  auto* mv = new QVBoxLayout(modeBox);
  // The loop index is passed to SetMode as the mode, so the texts must keep the order of the Mode
  // enum.
  for (int i = 0; i < 4; ++i) {
    m_pMode[i] = new QRadioButton(modes[i], modeBox);
    mv->addWidget(m_pMode[i]);
    connect(m_pMode[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // Changing the choice also fires toggled for the button being switched off; only the one
      // switched on may set the mode.
      if (!on) return;
      m_rules.SetMode(i);
      ShowRules();
    });
  }
  m_pFirst = new QLineEdit(this);
  m_pLast = new QLineEdit(this);
  m_pFirst->setValidator(new QIntValidator(1, 999999, this));
  m_pLast->setValidator(new QIntValidator(1, 999999, this));
  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel("First row:", this));
  range->addWidget(m_pFirst);
  range->addWidget(new QLabel("Last row:", this));
  range->addWidget(m_pLast);
  mv->addLayout(range);
  auto* stats = new QFormLayout;
  const char* statNames[3] = {"First row:", "Cursor row:", "Last row:"};
  for (int i = 0; i < 3; ++i) stats->addRow(statNames[i], m_pStats[i] = new QLabel(this));
  m_pLanguageGroup = new QGroupBox("Spell Check Language", this);
  auto* lv = new QVBoxLayout(m_pLanguageGroup);
  m_pLanguageBox = new QComboBox(m_pLanguageGroup);
  for (int i = 0; i < kSpellLanguageCount; ++i) m_pLanguageBox->addItem(GetSpellLanguage(i).pszName);
  lv->addWidget(m_pLanguageBox);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // A refused range leaves the dialog open with the typed text intact.
    if (Accept()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(modeBox, 1);
  top->addLayout(stats);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(m_pLanguageGroup);
  v->addWidget(buttons);
}

void CCheckRowsDlg::ShowRules() {
  m_pFirst->setText(QString::number(m_rules.m_nFirst));
  m_pLast->setText(QString::number(m_rules.m_nLast));
  m_pFirst->setEnabled(m_rules.RangeFieldsEnabled());
  m_pLast->setEnabled(m_rules.RangeFieldsEnabled());
}

void CCheckRowsDlg::Prepare() {
  setWindowTitle(m_strTitle.empty() ? QString("Select Rows to Check") : QString::fromStdString(m_strTitle));
  m_rules.Init(m_nFirst, m_nLast, m_nCursor, m_nLastRow);
  m_pStats[0]->setText("1");
  m_pStats[1]->setText(QString::number(m_rules.m_nCursor));
  m_pStats[2]->setText(QString::number(m_rules.m_nLastRow));
  m_pMode[m_rules.Mode()]->setChecked(true);
  // Needed even after setChecked, which emits nothing when that button is already checked, as on a
  // second Prepare with the same mode.
  ShowRules();
  m_pLanguageGroup->setEnabled(m_bLanguage);
  m_pLanguageBox->setCurrentIndex(ClampSpellLanguage(m_nLanguage));
}

bool CCheckRowsDlg::Accept() {
  int first = m_rules.m_nFirst, last = m_rules.m_nLast;
  if (m_rules.RangeFieldsEnabled()) {
    // toInt gives 0 for an empty field, so the test below refuses it. With 20 rows, 5 to 25 and 9
    // to 5 are refused too, while 5 to 5 passes.
    first = m_pFirst->text().toInt();
    last = m_pLast->text().toInt();
    if (first < 1 || last < first || last > m_rules.m_nLastRow) {
      QMessageBox::warning(this, windowTitle(),
                           QString("Enter a range of rows from 1 to %1, the first not after the last.")
                               .arg(m_rules.m_nLastRow));
      return false;
    }
  }
  // Nothing is written before this point, so a refused range or a cancel leaves the caller's
  // values unchanged.
  m_nFirst = first;
  m_nLast = last;
  m_nLanguage = m_pLanguageBox->currentIndex();
  return true;
}

bool CCheckRowsDlg::Run() {
  Prepare();
  return exec() == QDialog::Accepted;
}
