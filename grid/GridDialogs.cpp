// The grid's dialogs.
#include "grid/GridDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/CConfiguration.h"
#include "grid/CFormGrid.h"
#include "grid/TimecodeDialogRules.h"
#include "ui/qt/CColorButton.h"
#include "ui/qt/MessageBox.h"

// ---- Find and replace -----------------------------------------------------------------------------------

CGridFindDlg::CGridFindDlg(CFormGrid& grid, bool bReplace) : QDialog(&grid), m_grid(grid) {
  // One class serves both dialogs. The replace box and its two buttons are created only with
  // bReplace, so code that uses m_pReplace has to test it first, as Options does.
  setWindowTitle(bReplace ? "Replace" : "Find");
  auto* lay = new QGridLayout(this);
  // Each label names its edit, so its "&" letter moves the focus there and is shown underlined.
  auto* findLabel = new QLabel("Fi&nd what:");
  m_pFind = new QLineEdit;
  findLabel->setBuddy(m_pFind);
  lay->addWidget(findLabel, 0, 0);
  lay->addWidget(m_pFind, 0, 1);
  // The first grid row below the edits: 1 for Find, 2 for Replace. The two check boxes and the
  // status line take this row and the next two, so the button column at the right spans row + 3
  // rows, 4 or 5 in all.
  int row = 1;
  if (bReplace) {
    auto* replaceLabel = new QLabel("Re&place with:");
    m_pReplace = new QLineEdit;
    replaceLabel->setBuddy(m_pReplace);
    lay->addWidget(replaceLabel, 1, 0);
    lay->addWidget(m_pReplace, 1, 1);
    row = 2;
  }
  m_pMatchCase = new QCheckBox("Match &case");
  m_pWholeWord = new QCheckBox("Match &whole word only");
  lay->addWidget(m_pWholeWord, row, 0, 1, 2);
  lay->addWidget(m_pMatchCase, row + 1, 0, 1, 2);
  m_pStatus = new QLabel;
  lay->addWidget(m_pStatus, row + 2, 0, 1, 2);
  auto* buttons = new QVBoxLayout;
  auto* next = new QPushButton("&Find Next");
  // Makes Enter in one of the edits run Find Next.
  next->setDefault(true);
  connect(next, &QPushButton::clicked, this, [this] { OnFindNext(); });
  buttons->addWidget(next);
  if (bReplace) {
    auto* one = new QPushButton("&Replace");
    auto* all = new QPushButton("Replace &All");
    connect(one, &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(all, &QPushButton::clicked, this, [this] { OnReplaceAll(); });
    buttons->addWidget(one);
    buttons->addWidget(all);
  }
  auto* close = new QPushButton("Close");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close);
  buttons->addStretch();
  lay->addLayout(buttons, 0, 2, row + 3, 1);
}

// Reads the controls anew at each click, so changes made between two searches take effect at once.
// The texts are passed as UTF-16, where a character outside the basic plane counts as two units.
GridFindOptions CGridFindDlg::Options() const {
  GridFindOptions o;
  o.strFind = m_pFind->text().toStdU16String();
  if (m_pReplace) o.strReplace = m_pReplace->text().toStdU16String();
  o.bMatchCase = m_pMatchCase->isChecked();
  o.bWholeWord = m_pWholeWord->isChecked();
  return o;
}

void CGridFindDlg::OnFindNext() {
  const bool ok = m_grid.Core().FindNext(Options());
  // Success clears the status line, so the message of an earlier failed search does not linger.
  m_pStatus->setText(ok ? QString() : QString("Cannot find \"%1\".").arg(m_pFind->text()));
}

void CGridFindDlg::OnReplace() {
  // A false result is reported with the same text as a failed search, since the dialog gets no
  // further reason from the grid.
  const bool ok = m_grid.Core().ReplaceCurrent(Options());
  m_pStatus->setText(ok ? QString() : QString("Cannot find \"%1\".").arg(m_pFind->text()));
}

void CGridFindDlg::OnReplaceAll() {
  // Shows the count even when it is 0, so there is no separate message for a text that was not
  // found.
  const int n = m_grid.Core().ReplaceAll(Options());
  m_pStatus->setText(QString("%1 replacement(s) made.").arg(n));
}

// ---- Paste options --------------------------------------------------------------------------------------

CPasteOptionsDlg::CPasteOptionsDlg(QWidget* pParent, const ImportOptions& o)
    : QDialog(pParent), m_bFreeText(o.AsciiFileType == 0) {
  setWindowTitle("Paste Options");
  auto* lay = new QGridLayout(this);
  const char* const texts[6] = {"End a row with a comma (,) or semi-colon (;) if applicable.",
                                "End a row with end of sentence punctuation   ( . ? ! )", "Each row made of",
                                "Square up text if more than one line of text in a row.",
                                "Maximum number of characters for each line of text:",
                                "Start a new line of text when a TAB character is encountered."};
  // texts, ids and kBits share one index: check box i shows texts[i], has ids[i] as its object
  // name and stands for kBits[i] in BreakOptions. Reordering one of them means reordering all
  // three.
  const int ids[6] = {1313, 1310, 1309, 1151, 1311, 1312};
  m_pLinesPerCell = new QLineEdit(QString::number(o.LinesPerCell));
  m_pLinesPerCell->setObjectName("1122");
  m_pCharsPerLine = new QLineEdit(QString::number(o.CharsPerLine));
  m_pCharsPerLine->setObjectName("1121");
  for (int i = 0; i < 6; ++i) {
    m_pBits[i] = new QCheckBox(texts[i]);
    m_pBits[i]->setObjectName(QString::number(ids[i]));
    m_pBits[i]->setChecked((o.BreakOptions & kBits[i]) != 0);
    lay->addWidget(m_pBits[i], i, 0);
  }
  // The numbers belong to check boxes 2 and 4, "Each row made of" and "Maximum number of
  // characters", so they stand in the same grid rows. UpdateEnabling relies on the same two
  // indexes.
  lay->addWidget(m_pLinesPerCell, 2, 1);
  lay->addWidget(new QLabel("lines of text."), 2, 2);
  lay->addWidget(m_pCharsPerLine, 4, 1);
  auto* group = new QGroupBox("Clipboard Data Format");
  group->setObjectName("1316");
  auto* glay = new QVBoxLayout(group);
  m_pEachLine = new QRadioButton("Each line of text is formatted as a single caption/subtitle.");
  m_pEachLine->setObjectName("1314");
  m_pFreeForm = new QRadioButton("Block of unformatted free form text.");
  m_pFreeForm->setObjectName("1315");
  glay->addWidget(m_pEachLine);
  glay->addWidget(m_pFreeForm);
  (o.StripCRLF && m_bFreeText ? m_pFreeForm : m_pEachLine)->setChecked(true);
  // Kept so that UpdateEnabling can switch both radio buttons together through their group.
  m_pFormatGroup = group;
  lay->addWidget(group, 6, 0, 1, 3);
  auto* ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  ok->setObjectName("ok");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Store serves as the check here and writes to a throwaway object. On a bad number it has
    // already shown its message, and the dialog stays open with the input intact. Edit stores into
    // the real options after the dialog closes.
    ImportOptions probe;
    if (Store(probe)) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Only these two check boxes control other fields. The clicked signal comes from the user and
  // not from setChecked, so the constructor calls UpdateEnabling itself at its end.
  for (int i : {2, 4}) connect(m_pBits[i], &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row, 7, 0, 1, 3);
  UpdateEnabling();
}

void CPasteOptionsDlg::UpdateEnabling() {
  // m_bFreeText is set from AsciiFileType in the constructor, so the group stays on or off for as
  // long as the dialog is open.
  m_pFormatGroup->setEnabled(m_bFreeText);
  // A disabled edit keeps its text, and Store still reads and checks it.
  m_pLinesPerCell->setEnabled(m_pBits[2]->isChecked());
  m_pCharsPerLine->setEnabled(m_pBits[4]->isChecked());
}

bool CPasteOptionsDlg::Store(ImportOptions& o) {
  int chars = 0, lines = 0;
  const bool badChars = !ParseIntInRange(m_pCharsPerLine->text().toStdString(), 12, 50, chars);
  // The second number is parsed only if the first one is good, so one message appears at a time
  // and names the range of the field that gets the focus. Nothing has been written to o yet, so a
  // failed call leaves it unchanged.
  if (badChars || !ParseIntInRange(m_pLinesPerCell->text().toStdString(), 1, 15, lines)) {
    ShowMessageBox(this, badChars ? "Please enter an integer between 12 and 50." : "Please enter an integer between 1 and 15.",
                   ReportButtons::Ok, ReportIcon::Warning);
    (badChars ? m_pCharsPerLine : m_pLinesPerCell)->setFocus();
    return false;
  }
  // Becomes 1 only if the options came in as free text and the free form button is chosen. If the
  // group is disabled the result is 0.
  o.StripCRLF = m_bFreeText && m_pFreeForm->isChecked() ? 1 : 0;
  o.CharsPerLine = chars;
  o.LinesPerCell = lines;
  // Built up from zero, so bits that belong to none of the six check boxes are not carried over.
  o.BreakOptions = 0;
  for (int i = 0; i < 6; ++i)
    if (m_pBits[i]->isChecked()) o.BreakOptions |= kBits[i];
  return true;
}

// Returns true only after OK. On Cancel the caller's options stay untouched.
bool CPasteOptionsDlg::Edit(QWidget* pParent, ImportOptions& options) {
  CPasteOptionsDlg dlg(pParent, options);
  if (dlg.exec() != QDialog::Accepted) return false;
  // This call repeats the check that OK has just passed with the same control contents, and this
  // time it writes to the caller's object.
  dlg.Store(options);
  return true;
}

// ---- Error colouring ------------------------------------------------------------------------------------

ErrorColorEnables ErrorColorEnableRules(const ErrorColorSettings& s) {
  // Kept apart from the dialog's controls: it works on plain settings, and UpdateControls applies
  // the result.
  ErrorColorEnables e;
  e.groupCheck = s.bEnabled;
  const bool on[8] = {s.wpmEnabled[0], s.wpmEnabled[1], s.wpmEnabled[2], s.wpmEnabled[3], s.bTimingEnabled,
                      s.bShotChangeEnabled, s.bConfidenceEnabled, s.bNexidiaEnabled};
  // The index is shifted by one: row i of the dialog is fields[i + 1]. With the master switch on
  // and only the second WPM limit ticked, i is 1 and fields[2] alone is true; with the master
  // switch off all eight are false.
  for (int i = 0; i < 8; ++i) e.fields[i + 1] = s.bEnabled && on[i];
  return e;
}

bool ValidateErrorColorSettings(const ErrorColorSettings& s, std::string& message) {
  // Checks the range of all four limits, including those that are switched off. The first error
  // found sets the message and ends the check.
  for (int i = 0; i < 4; ++i)
    if (s.wpmThreshold[i] < 1 || s.wpmThreshold[i] > 1000) {
      message = "Please enter an integer between 1 and 1000.";
      return false;
    }
  if (s.nToleranceFrames < 0 || s.nToleranceFrames > 100 || s.nConfidenceLimit < 0 || s.nConfidenceLimit > 100) {
    message = "Please enter an integer between 0 and 100.";
    return false;
  }
  // Index of the nearest enabled limit above the current one, or -1 while there is none. Disabled
  // limits are skipped: with 250, 300 switched off and 200, the 200 is compared with 250 and
  // passes. Equal values fail, so 250 followed by 250 is refused.
  int above = -1;
  for (int i = 0; i < 4; ++i) {
    if (!s.wpmEnabled[i]) continue;
    if (above >= 0 && s.wpmThreshold[i] >= s.wpmThreshold[above]) {
      message = "Error! The WPM limit values must be decending.\nOne of the values you entered is not smaller than the value above it.";
      return false;
    }
    above = i;
  }
  return true;
}

CErrorColorDlg::CErrorColorDlg(QWidget* pParent, const ErrorColorSettings& s) : QDialog(pParent) {
  setWindowTitle("Error Coloring Settings");
  auto* lay = new QGridLayout(this);
  m_pMaster = new QCheckBox("Enable Error Coloring");
  lay->addWidget(m_pMaster, 0, 0, 1, 4);
  const char* texts[8] = {"Highlight WPM values greater than", "Highlight WPM values greater than",
                          "Highlight WPM values greater than", "Highlight WPM values greater than",
                          "Highlight START time of captions/subtitles that have timing errors",
                          "Highlight START time of captions/subtitles that span shot changes",
                          "ATS: Highlight START time of captions/subtitles that are low confidence",
                          "Nexidia: Highlight START time of captions/subtitles with Nexidia errors"};
  // The order of these rows is fixed for the whole class: 0 to 3 are the WPM limits, 4 timing, 5
  // shot changes, 6 confidence and 7 Nexidia. SetValues, Values and ErrorColorEnableRules use the
  // same numbers.
  for (int i = 0; i < 8; ++i) {
    m_pChecks[i] = new QCheckBox(texts[i]);
    lay->addWidget(m_pChecks[i], 1 + i, 0);
    // Rows 5 and 7 have no number to set, so they get no spin box, and code that loops over
    // m_pValues must test for null.
    if (i < 5 || i == 6) {
      m_pValues[i] = new QSpinBox;
      // The same limits as in ValidateErrorColorSettings, so what the user types stays in range
      // and the check on OK is mainly about the order of the WPM limits.
      m_pValues[i]->setRange(i < 4 ? 1 : 0, i < 4 ? 1000 : 100);
      lay->addWidget(m_pValues[i], 1 + i, 1);
      if (i == 4) lay->addWidget(new QLabel("Frames"), 1 + i, 2);
      if (i == 6) lay->addWidget(new QLabel("Percent"), 1 + i, 2);
    }
    m_pSwatches[i] = new CColorButton;
    lay->addWidget(m_pSwatches[i], 1 + i, 3);
    connect(m_pChecks[i], &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // The click handler runs long after the loop has ended, so it captures its own copy of the row
    // number.
    const int k = i;
    connect(m_pSwatches[i], &QAbstractButton::clicked, this, [this, k] {
      const COLORREF c = m_pSwatches[k]->m_color;
      // A COLORREF holds red in its lowest byte, then green, then blue. 0x00FF8000 therefore opens
      // the picker with red 0, green 128 and blue 255.
      const QColor q = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), this);
      // Cancelling the colour picker returns an invalid colour, and the swatch keeps the one it
      // has.
      if (q.isValid()) {
        m_pSwatches[k]->m_color = RichTextRgb(q.red(), q.green(), q.blue());
        m_pSwatches[k]->update();
      }
    });
  }
  connect(m_pMaster, &QCheckBox::toggled, this, [this] { UpdateControls(); });
  auto* row = new QHBoxLayout;
  auto* load = new QPushButton("Load File");
  auto* save = new QPushButton("Save File");
  auto* ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  const QString filter = "Quillora Error Settings Files (*.dat);;All Files (*.*)";
  connect(load, &QPushButton::clicked, this, [this, filter] {
    const QString f = QFileDialog::getOpenFileName(this, "Load Quillora Error Settings File", {}, filter);
    if (!f.isEmpty()) LoadFile(f.toStdString());
  });
  connect(save, &QPushButton::clicked, this, [this, filter] {
    QString f = QFileDialog::getSaveFileName(this, "Save Quillora Error Settings File", {}, filter);
    if (f.isEmpty()) return;
    if (!f.contains('.')) f += ".dat";
    SaveFile(f.toStdString());
  });
  // accept is virtual, so this click reaches CErrorColorDlg::accept, which can refuse to close the
  // dialog.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(load);
  row->addWidget(save);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row, 9, 0, 1, 4);
  // Must stay after the loop: ticking a box here can fire toggled, and UpdateControls then reads
  // every check box, spin box and swatch.
  SetValues(s);
}

void CErrorColorDlg::SetValues(const ErrorColorSettings& s) {
  m_pMaster->setChecked(s.bEnabled);
  const bool on[8] = {s.wpmEnabled[0], s.wpmEnabled[1], s.wpmEnabled[2], s.wpmEnabled[3], s.bTimingEnabled,
                      s.bShotChangeEnabled, s.bConfidenceEnabled, s.bNexidiaEnabled};
  const COLORREF col[8] = {s.wpmColor[0], s.wpmColor[1], s.wpmColor[2], s.wpmColor[3], s.crTiming, s.crShotChange,
                           s.crConfidence, s.crNexidia};
  for (int i = 0; i < 8; ++i) {
    m_pChecks[i]->setChecked(on[i]);
    m_pSwatches[i]->m_color = col[i];
    m_pSwatches[i]->update();
  }
  // A spin box clamps what it is given, so a stored limit of 0 shows as 1 and one of 5000 as 1000.
  for (int i = 0; i < 4; ++i) m_pValues[i]->setValue(s.wpmThreshold[i]);
  m_pValues[4]->setValue(s.nToleranceFrames);
  m_pValues[6]->setValue(s.nConfidenceLimit);
  // toggled fires only when a tick really changes, so without this call the enabling could stay
  // stale when the new settings have the same ticks.
  UpdateControls();
}

// The reverse of SetValues, with the same row numbers. Disabled controls are read too, so a limit
// or colour that is switched off keeps its value through OK or Save File.
ErrorColorSettings CErrorColorDlg::Values() const {
  ErrorColorSettings s;
  s.bEnabled = m_pMaster->isChecked();
  for (int i = 0; i < 4; ++i) {
    s.wpmEnabled[i] = m_pChecks[i]->isChecked();
    s.wpmThreshold[i] = m_pValues[i]->value();
    s.wpmColor[i] = m_pSwatches[i]->m_color;
  }
  s.bTimingEnabled = m_pChecks[4]->isChecked();
  s.nToleranceFrames = m_pValues[4]->value();
  s.crTiming = m_pSwatches[4]->m_color;
  s.bShotChangeEnabled = m_pChecks[5]->isChecked();
  s.crShotChange = m_pSwatches[5]->m_color;
  s.bConfidenceEnabled = m_pChecks[6]->isChecked();
  s.nConfidenceLimit = m_pValues[6]->value();
  s.crConfidence = m_pSwatches[6]->m_color;
  s.bNexidiaEnabled = m_pChecks[7]->isChecked();
  s.crNexidia = m_pSwatches[7]->m_color;
  return s;
}

void CErrorColorDlg::UpdateControls() {
  // Derives everything from the present ticks, so it can be called at any time and in any order.
  // Without the master switch the eight check boxes are greyed but keep their ticks, which count
  // again when it is turned back on.
  const ErrorColorEnables e = ErrorColorEnableRules(Values());
  for (int i = 0; i < 8; ++i) {
    m_pChecks[i]->setEnabled(e.groupCheck);
    if (m_pValues[i]) m_pValues[i]->setEnabled(e.fields[i + 1]);
    m_pSwatches[i]->setEnabled(e.fields[i + 1]);
    m_pSwatches[i]->m_bActive = e.fields[i + 1];
  }
}

void CErrorColorDlg::Message(const std::string& text) {
  // The text stays in the member after the box has been closed.
  m_strLastMessage = text;
  ShowMessageBox(this, text, ReportButtons::Ok, ReportIcon::Error);
}

// Keeps the dialog open, with the input intact, until the settings pass. Only then does the base
// class close it and let Run store them.
void CErrorColorDlg::accept() {
  std::string msg;
  if (!ValidateErrorColorSettings(Values(), msg)) {
    Message(msg);
    return;
  }
  QDialog::accept();
}

bool CErrorColorDlg::LoadFile(const std::string& path) {
  ErrorSettingsRecords r;
  std::string msg;
  if (!ReadErrorSettingsFile(path, r, msg)) {
    Message(msg);
    return false;
  }
  // Starts from the values on screen, because SettingsFromRecords fills in an existing object: a
  // setting it does not write keeps what the user sees now.
  ErrorColorSettings s = Values();
  SettingsFromRecords(r, s);
  // Loading changes only the controls. The configuration gets the loaded values when the user
  // presses OK, and Cancel still discards them.
  SetValues(s);
  return true;
}

bool CErrorColorDlg::SaveFile(const std::string& path) {
  std::string msg;
  // Writes what the controls show at this moment, whether or not it is ever confirmed with OK. The
  // dialog stays open afterwards.
  if (!WriteErrorSettingsFile(path, RecordsFromSettings(Values()), msg)) {
    Message(msg);
    return false;
  }
  return true;
}

// The configuration is read once when the dialog is built and written once after OK. On Cancel it
// is not touched, and the result is false.
bool CErrorColorDlg::Run(QWidget* pParent, CConfiguration& cfg) {
  CErrorColorDlg dlg(pParent, ErrorColorSettings::FromConfiguration(cfg));
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.Values().ToConfiguration(cfg);
  return true;
}

// ---- Abort, Ignore, Ignore All --------------------------------------------------------------------------

CErrDlg::CErrDlg(QWidget* pParent, const std::string& message) : QDialog(pParent) {
  setWindowTitle("Error");
  auto* lay = new QVBoxLayout(this);
  auto* text = new QLabel(QString::fromStdString(message));
  text->setWordWrap(true);
  text->setMinimumSize(354, 150);
  lay->addWidget(text);
  auto* row = new QHBoxLayout;
  const char* names[3] = {"Abort", "Ignore", "Ignore All"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(names[i]);
    // Keeps the buttons from claiming Enter as automatic defaults; keyPressEvent gives that key
    // its meaning instead.
    b->setAutoDefault(false);
    b->setObjectName(names[i]);
    connect(b, &QPushButton::clicked, this, [this, i] {
      // The answer is the button's index: 0 for Abort, 1 for Ignore, 2 for Ignore All. It is set
      // before done, which ends the dialog. The codes 100 to 102 passed to done stay clear of
      // QDialog's own 0 and 1 for rejected and accepted.
      m_nResult = i;
      done(i + 100);
    });
    row->addWidget(b);
  }
  lay->addLayout(row);
}

void CErrDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter on either part of the keyboard counts as Ignore, with the same result and code as a
    // click on that button.
    m_nResult = 1;
    done(101);
    return;
  }
  // Other keys get the standard handling, by which Escape ends in reject below.
  QDialog::keyPressEvent(e);
}

void CErrDlg::reject() {
  // Escape or closing the window counts as Ignore All. The three buttons call done directly and do
  // not pass through here, so their answer is not overwritten.
  m_nResult = 2;
  QDialog::reject();
}

int CErrDlg::Run(QWidget* pParent, const std::string& message) {
  CErrDlg dlg(pParent, message);
  // The return value of exec is not used: it would be 0 after Escape but 102 after Ignore All,
  // while both set the same answer.
  dlg.exec();
  return dlg.Result();
}
