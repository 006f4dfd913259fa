// The "Check Spelling" dialog and the user dictionary repair dialog.
#include "grid/CSpellCheckDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "grid/CSpellChecker.h"

namespace {

// The length is passed explicitly, so the conversion doesn't stop at a null character inside the
// text.
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// The button ids of the dialog, in the order of m_pButtons.
const int kButtonIds[9] = {1013, 1014, 1015, 1016, 1010, 1012, 1018, 1017, 1578};

}  // namespace

// Decides button states from the two texts alone, with no widget access, so the rules can be
// checked without a dialog. For "teh" with replacement "the" and no doubling, every state is on
// and the label is "Change". For a doubled "the" with an empty replacement, the label becomes
// "Delete" and stays enabled, while Change All, Add and Suggest go off.
SpellButtonStates SpellCheckButtonRules(const std::u16string& word, const std::u16string& replacement, bool bDoubled) {
  SpellButtonStates s;
  s.bChange = !word.empty();
  s.pszChange = replacement.empty() ? "Delete" : "Change";
  s.bChangeAll = !replacement.empty() && !bDoubled;
  s.bAdd = !word.empty() && !bDoubled;
  s.bSuggest = !word.empty() && !bDoubled;
  return s;
}

CSpellCheckDlg::CSpellCheckDlg(QWidget* pParent) : QDialog(pParent) {
  setWindowTitle("Check Spelling");
  // Ask waits in its own event loop, so the other windows must stay usable meanwhile; changeEvent
  // relies on the operator being able to switch to them.
  setModal(false);
  m_pLabel = new QLabel("Not in dictionary:", this);
  m_pWord = new QLineEdit(this);
  m_pChangeTo = new QLineEdit(this);
  m_pList = new QListWidget(this);
  m_pLanguage = new QComboBox(this);
  // Languages are added in number order, so the combo index is the language number. Ask and Decide
  // both use it that way.
  for (int i = 0; i < kSpellLanguageCount; ++i) m_pLanguage->addItem(GetSpellLanguage(i).pszName);
  const char* names[9] = {"Ignore", "Ignore All", "Change", "Change All", "Add",
                          "Suggest", "Resume", "Undo", "Edit Dictionary"};
  // The position in m_pButtons ties together names, kButtonIds, the actions array below and the
  // fixed indexes in UpdateButtons and SetAllEnabled. Moving one button means changing all of
  // them; index 6, for example, is Resume everywhere.
  for (int i = 0; i < 9; ++i) {
    m_pButtons[i] = new QPushButton(names[i], this);
    m_pButtons[i]->setObjectName(QString::number(kButtonIds[i]));
    // Push buttons in a QDialog are auto-default otherwise, and Enter in one of the text fields
    // would then press one of them.
    m_pButtons[i]->setAutoDefault(false);
  }
  m_pCancel = new QPushButton("Cancel", this);
  m_pCancel->setAutoDefault(false);

  auto* grid = new QGridLayout;
  grid->addWidget(m_pLabel, 0, 0);
  grid->addWidget(m_pWord, 0, 1);
  grid->addWidget(new QLabel("Change to:", this), 1, 0);
  grid->addWidget(m_pChangeTo, 1, 1);
  grid->addWidget(new QLabel("Suggestions:", this), 2, 0, Qt::AlignTop);
  grid->addWidget(m_pList, 2, 1);
  grid->addWidget(new QLabel("Language:", this), 3, 0);
  grid->addWidget(m_pLanguage, 3, 1);
  auto* buttons = new QVBoxLayout;
  for (auto* b : m_pButtons) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(m_pCancel);
  auto* top = new QHBoxLayout(this);
  top->addLayout(grid, 1);
  top->addLayout(buttons);
  resize(460, 280);

  connect(m_pWord, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(m_pChangeTo, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  // Picking a suggestion copies it to the replacement field. The m_bFilling test keeps Ask's own
  // list filling from doing the same, and the empty text reported when the list is cleared is
  // ignored.
  connect(m_pList, &QListWidget::currentTextChanged, this, [this](const QString& s) {
    if (!m_bFilling && !s.isEmpty()) m_pChangeTo->setText(s);
  });
  connect(m_pList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    m_pChangeTo->setText(it->text());
    Decide(SpellAction::Change);
  });
  connect(m_pLanguage, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!m_bFilling) Decide(SpellAction::Language);
  });
  const SpellAction actions[9] = {SpellAction::Ignore, SpellAction::IgnoreAll, SpellAction::Change,
                                  SpellAction::ChangeAll, SpellAction::Add, SpellAction::Suggest,
                                  SpellAction::Resume, SpellAction::Undo, SpellAction::EditDictionary};
  for (int i = 0; i < 9; ++i) {
    const SpellAction a = actions[i];
    connect(m_pButtons[i], &QPushButton::clicked, this, [this, a] {
      // The buttons must be switched back before the answer is given: while Resume is enabled,
      // UpdateButtons leaves the other buttons alone, and the next Ask would show them still
      // disabled.
      if (a == SpellAction::Resume) SetAllEnabled(true);
      Decide(a);
    });
  }
  connect(m_pCancel, &QPushButton::clicked, this, [this] { Decide(SpellAction::Cancel); });
  // Widgets start enabled, and an enabled Resume button is what UpdateButtons takes as the sign of
  // the waiting state, so it has to start disabled.
  m_pButtons[6]->setEnabled(false);
}

// Looks a button up by its id: 1015 is at index 2 and gives Change. Cancel has id 2 and is kept
// outside the array. An unknown id gives null, so callers must be ready for that.
QPushButton* CSpellCheckDlg::Button(int nID) const {
  if (nID == 2) return m_pCancel;
  for (int i = 0; i < 9; ++i)
    if (kButtonIds[i] == nID) return m_pButtons[i];
  return nullptr;
}

// Runs on each edit of either text field and at the end of Ask. The Change/Delete label follows
// the text even in the waiting state, but the enabled states are then left as SetAllEnabled put
// them.
void CSpellCheckDlg::UpdateButtons() {
  const SpellButtonStates s = SpellCheckButtonRules(U(m_pWord->text()), U(m_pChangeTo->text()), m_bDoubled);
  m_pButtons[2]->setText(s.pszChange);
  if (m_pButtons[6]->isEnabled()) return;  // only Resume goes on until it is pressed
  m_pButtons[2]->setEnabled(s.bChange);
  m_pButtons[3]->setEnabled(s.bChangeAll);
  m_pButtons[4]->setEnabled(s.bAdd);
  m_pButtons[5]->setEnabled(s.bSuggest);
  m_pButtons[7]->setEnabled(m_bCanUndo);
}

// Switches between normal use and the waiting state, in which Resume is the one enabled button.
// Resume must be disabled before UpdateButtons is called, or that call would return early and
// leave buttons enabled that the current texts don't allow.
void CSpellCheckDlg::SetAllEnabled(bool b) {
  for (int i : {0, 1, 2, 3, 4, 5, 7, 8}) m_pButtons[i]->setEnabled(b);
  m_pCancel->setEnabled(b);
  m_pLanguage->setEnabled(b);
  m_pButtons[6]->setEnabled(!b);
  if (b) UpdateButtons();
}

// Shows one problem and blocks in a local event loop until Decide stores an answer and quits it.
// The dialog object is kept between calls, so each field is refilled here.
SpellCheckDecision CSpellCheckDlg::Ask(const SpellCheckProblem& p) {
  m_bFilling = true;
  m_bDoubled = p.bDoubled;
  m_pLabel->setText(QString::fromStdString(p.strLabel));
  m_pWord->setText(Q(p.word));
  m_pList->clear();
  for (const auto& s : p.suggestions) m_pList->addItem(Q(s));
  m_bCanUndo = p.bCanUndo;
  // The problem's own replacement (mixed case, capitalisation, a word to consider changing), else the
  // first suggestion.
  if (!p.replacement.empty())
    m_pChangeTo->setText(Q(p.replacement));
  else
    m_pChangeTo->setText(p.bDoubled || p.suggestions.empty() ? QString() : Q(p.suggestions.front()));
  // Selecting the row emits currentTextChanged. Without m_bFilling, the first suggestion would
  // overwrite the replacement chosen above, including the empty one that makes a doubled word show
  // "Delete".
  if (!p.suggestions.empty()) m_pList->setCurrentRow(0);
  // The number goes through ClampSpellLanguage because an index outside the list would leave the
  // combo box with no selection, and Decide would then report -1.
  m_pLanguage->setCurrentIndex(ClampSpellLanguage(p.nLanguage));
  m_bFilling = false;
  // Needed even though textChanged is connected: setting a text equal to the old one emits
  // nothing, yet m_bDoubled or m_bCanUndo may have changed.
  UpdateButtons();
  show();
  raise();
  activateWindow();
  // Clears the previous answer, so a loop that ends without Decide returns a default decision and
  // not a stale one.
  m_decision = {};
  QEventLoop loop;
  m_pLoop = &loop;
  loop.exec();
  // The loop lives on this stack frame, so the pointer must be cleared before returning. Doing it
  // before hide() also keeps the resulting loss of activation from putting the dialog in the
  // waiting state.
  m_pLoop = nullptr;
  hide();
  return m_decision;
}

// Common end of the buttons, the list double-click, a language change and reject. Outside Ask
// there is no loop and the call does nothing. The texts are read at this moment, so the answer
// holds what the operator typed, not what Ask filled in.
void CSpellCheckDlg::Decide(SpellAction action) {
  if (!m_pLoop) return;
  m_decision.action = action;
  m_decision.word = U(m_pWord->text());
  m_decision.replacement = U(m_pChangeTo->text());
  m_decision.nLanguage = m_pLanguage->currentIndex();
  m_pLoop->quit();
}

void CSpellCheckDlg::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // The operator went to another window to edit while the dialog waits: only Resume goes on from here.
  if (e->type() == QEvent::ActivationChange && m_pLoop && !isActiveWindow() && isVisible()) SetAllEnabled(false);
}

// Escape and the window's close button arrive here. The base class is not called, because Ask
// hides the dialog itself once its loop has ended.
void CSpellCheckDlg::reject() { Decide(SpellAction::Cancel); }

std::string CRepairUsrDictDlg::InfoText(const std::string& strPath, const std::string& strLanguage) {
  return "Spell Check is not able to read your User Customizable Dictionary file.\r\n\r\n"
         "This is caused by recent Spell Check updates or if this Dictionary file was corrupted.\r\n\r\n"
         "Click \"Repair File\" to repair this Dictionary file.\r\n\r\n"
         "The Quillora Spell Check User Customizable Dictionary files are stored in your Documents folder in a "
         "Quillora_Dictionaries folder.\r\n"
         "A backup file will be created before repairing this file.\r\n\r\n"
         "File Info:\r\n\r\n"
         "Language: " + strLanguage + "\r\nPath: " + strPath;
}

// Code 1 has no case of its own and shares the default text with any other unlisted code.
const char* CRepairUsrDictDlg::StatusText(int nResult) {
  switch (nResult) {
    case 0: return "Repair Successful.";
    case 2: return "ERROR! Can't create backup file name.";
    case 3: return "ERROR! Can't create backup file.";
    case 4: return "ERROR! Can't open input file.";
    default: return "ERROR! Can't open ouput file.";
  }
}

CRepairUsrDictDlg::CRepairUsrDictDlg(QWidget* pParent, const std::string& strPath, const std::string& strLanguage)
    : QDialog(pParent), m_strPath(strPath) {
  setWindowTitle("Repair Spell Check User Customizable Dictionary");
  // InfoText uses CR LF line ends; the label gets plain line feeds.
  auto* info = new QLabel(QString::fromStdString(InfoText(strPath, strLanguage)).replace("\r\n", "\n"), this);
  info->setWordWrap(true);
  m_pRepair = new QPushButton("Repair File", this);
  m_pStatus = new QLabel(this);
  m_pOk = new QPushButton("OK", this);
  m_pCancel = new QPushButton("Cancel", this);
  // OK stays off until a repair has been tried, so before that the dialog can only be cancelled.
  m_pOk->setEnabled(false);
  auto* row = new QHBoxLayout;
  row->addWidget(m_pRepair);
  row->addWidget(m_pStatus, 1);
  auto* end = new QHBoxLayout;
  end->addStretch();
  end->addWidget(m_pOk);
  end->addWidget(m_pCancel);
  auto* v = new QVBoxLayout(this);
  v->addWidget(info);
  v->addLayout(row);
  v->addLayout(end);
  resize(520, 320);
  connect(m_pRepair, &QPushButton::clicked, this, [this] { OnRepairFile(); });
  connect(m_pOk, &QPushButton::clicked, this, [this] {
    m_nClose = m_nResult;
    accept();
  });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Allows one attempt per dialog: the repair button isn't enabled again, even after a failure.
// Cancel goes off and OK takes over, whatever the result.
void CRepairUsrDictDlg::OnRepairFile() {
  m_pRepair->setEnabled(false);
  m_pCancel->setEnabled(false);
  m_pOk->setEnabled(true);
  m_pStatus->setText("Repairing File...");
  m_nResult = RepairUserDictionary(m_strPath);
  m_nClose = m_nResult;  // the file was changed (or not) whichever way the dialog closes now
  m_pStatus->setText(StatusText(m_nResult));
}

// The value of exec() is dropped, since it tells only how the dialog was closed and not how the
// repair went.
int CRepairUsrDictDlg::Run(QWidget* pParent, const std::string& strPath, const std::string& strLanguage) {
  CRepairUsrDictDlg dlg(pParent, strPath, strLanguage);
  dlg.exec();
  return dlg.CloseResult();
}

// Edits a copy of the words held in the list widget. The caller's vector is untouched until Run
// copies the list back.
CUserDictionaryDlg::CUserDictionaryDlg(QWidget* pParent, const std::vector<std::u16string>& words,
                                       const std::string& strPath)
    : QDialog(pParent) {
  setWindowTitle("Edit User Dictionary");
  auto* path = new QLabel(QString::fromStdString(strPath), this);
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_pList = new QListWidget(this);
  m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (const auto& w : words) m_pList->addItem(Q(w));
  m_pList->sortItems();
  m_pNew = new QLineEdit(this);
  m_pAdd = new QPushButton("Add", this);
  m_pDelete = new QPushButton("Delete", this);
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  for (auto* b : {m_pAdd, m_pDelete, ok, cancel}) b->setAutoDefault(false);
  ok->setDefault(true);
  connect(m_pAdd, &QPushButton::clicked, this, [this] {
    // One word: no blanks at its ends, no line breaks or TABs; a word already listed is not added twice.
    QString w = m_pNew->text().trimmed();
    w.remove(QChar('\r')).remove(QChar('\n')).remove(QChar('\t'));
    // The match is case-sensitive, so "Word" and "word" can both be listed. A refused entry stays
    // in the field, as the clearing below is reached only after an add.
    if (w.isEmpty() || !m_pList->findItems(w, Qt::MatchExactly).isEmpty()) return;
    m_pList->addItem(w);
    m_pList->sortItems();
    m_pNew->clear();
  });
  // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a separate
  // list of pointers, so several rows can go in one pass.
  connect(m_pDelete, &QPushButton::clicked, this, [this] { qDeleteAll(m_pList->selectedItems()); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* add = new QHBoxLayout;
  add->addWidget(m_pNew, 1);
  add->addWidget(m_pAdd);
  auto* side = new QVBoxLayout;
  side->addWidget(m_pDelete);
  side->addStretch();
  side->addWidget(ok);
  side->addWidget(cancel);
  auto* body = new QHBoxLayout;
  body->addWidget(m_pList, 1);
  body->addLayout(side);
  auto* v = new QVBoxLayout(this);
  v->addWidget(path);
  v->addLayout(add);
  v->addLayout(body);
  resize(420, 360);
}

// Returns the words in list order, which is sorted order and not the order they were passed in.
std::vector<std::u16string> CUserDictionaryDlg::Words() const {
  std::vector<std::u16string> v;
  for (int i = 0; i < m_pList->count(); ++i) v.push_back(U(m_pList->item(i)->text()));
  return v;
}

bool CUserDictionaryDlg::Run(QWidget* pParent, std::vector<std::u16string>& words, const std::string& strPath) {
  CUserDictionaryDlg dlg(pParent, words, strPath);
  // Any close other than OK leaves words as it was and returns false. True means OK was pressed,
  // even if nothing was edited.
  if (dlg.exec() != QDialog::Accepted) return false;
  words = dlg.Words();
  return true;
}
