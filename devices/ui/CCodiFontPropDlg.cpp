// The card font's advanced properties window.
#include "devices/ui/CCodiFontPropDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstring>

#include "devices/ui/CCodiSetupControl.h"
#include "platform/TextEncoding.h"
#include "ui/qt/MessageBox.h"

// Checks and applies the five spacing values of one font record, and shows the modal window that
// edits them. Edit builds the window on the caller's record and runs it. OK leads to accept, which
// reads the boxes, has Accept test them against a copy of the record, and writes the copy back
// once all five pass. The window holds a reference to the record, so the record must outlive it;
// Cancel leaves it as it was.
int CCodiFontPropRules::Accept(const std::string texts[5], bool bRecalculate, CodiFontRecord& r, std::string* pMessage) {
  int values[5] = {};
  for (int i = 0; i < 5; ++i) {
    // Character spacing, box 0, has the tighter limit: "60" is refused there with return value 1,
    // but passes in box 1.
    const int lim = i == 0 ? 50 : 100;
    if (!CodiPageReadInt(texts[i], values[i])) {
      if (pMessage != nullptr) *pMessage = "Please enter an integer.";
      return i + 1;
    }
    if (values[i] < -lim || values[i] > lim) {
      if (pMessage != nullptr)
        *pMessage = "Please enter an integer between " + std::to_string(-lim) + " and " + std::to_string(lim) + ".";
      return i + 1;
    }
  }
  // Reached only when all five values passed, so a refusal leaves the record untouched. The limits
  // also keep the casts to int16_t lossless.
  r.CharSpacing = static_cast<int16_t>(values[0]);
  r.LineSpacing = static_cast<int16_t>(values[1]);
  r.SegmentPad = static_cast<int16_t>(values[2]);
  r.BottmPad = static_cast<int16_t>(values[3]);
  r.KernCorrection = static_cast<int16_t>(values[4]);
  r.ReCalculateWidths = bRecalculate ? 1 : 0;
  return 0;
}

std::string CCodiFontPropRules::EdgeText(const CodiFontRecord& f) {
  // The lowest set bit wins: an EdgeType of 3 with size 2 reads "Shadow = 2".
  const char* e = (f.EdgeType & 1) ? "Shadow" : (f.EdgeType & 2) ? "Border" : (f.EdgeType & 4) ? "Offset" : "None";
  return std::string(e) + " = " + std::to_string(f.EdgeSize);
}

std::string CCodiFontPropRules::TypeText(const CodiFontRecord& f) {
  return (f.FontType & 1) ? "Codi" : (f.FontType & 2) ? "Win" : "";
}

CCodiFontPropDlg::CCodiFontPropDlg(int nIndex, const std::string& path, CodiFontRecord& record, QWidget* pParent)
    : QDialog(pParent), m_record(record) {
  setWindowTitle("CODI Font Advanced Properties");
  auto* form = new QFormLayout;
  // strnlen stops at the array's end, since a name that fills it has no closing zero.
  const std::string name = Utf16ToUtf8(Cp1252ToUtf16(std::string(record.Name, strnlen(record.Name, sizeof record.Name))));
  form->addRow(new QLabel(QString("Font %1:").arg(nIndex + 1), this), new QLabel(QString::fromStdString(name), this));
  form->addRow("Height:", new QLabel(QString::number(record.Height), this));
  form->addRow("Edge:", new QLabel(QString::fromStdString(CCodiFontPropRules::EdgeText(record)), this));
  form->addRow("Type:", new QLabel(QString::fromStdString(CCodiFontPropRules::TypeText(record)), this));
  form->addRow("Path:", new QLabel(QString::fromStdString(path), this));
  const char* labels[5] = {"Horizontal pixel spacing between characters (+/-):",
                           "Vertical pixel spacing between lines (+/-):",
                           "Horizontal pad for right side of each subtitle line (+/-):",
                           "Pixel pad for bottom of subtitle block (+/-):", "Kern error correction (+/-):"};
  const int values[5] = {record.CharSpacing, record.LineSpacing, record.SegmentPad, record.BottmPad,
                         record.KernCorrection};
  for (int i = 0; i < 5; ++i) {
    m_pBoxes[i] = new QLineEdit(QString::number(values[i]), this);
    form->addRow(labels[i], m_pBoxes[i]);
  }
  m_pRecalculate = new QCheckBox("Re-calculate character widths", this);
  form->addRow(m_pRecalculate);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CCodiFontPropDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CCodiFontPropDlg::reject);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(buttons);
}

void CCodiFontPropDlg::accept() {
  std::string texts[5];
  for (int i = 0; i < 5; ++i) texts[i] = m_pBoxes[i]->text().toStdString();
  std::string message;
  // Editing a copy keeps a refused entry from reaching the caller's record.
  CodiFontRecord edited = m_record;
  const int refused = CCodiFontPropRules::Accept(texts, m_pRecalculate->isChecked(), edited, &message);
  if (refused != 0) {
    // The result is the index + 1, so 3 puts the focus on m_pBoxes[2]. Returning before
    // QDialog::accept keeps the window open.
    m_pBoxes[refused - 1]->setFocus();
    ShowMessageBox(this, message, ReportButtons::Ok, ReportIcon::Warning);
    return;
  }
  m_record = edited;
  QDialog::accept();
}

bool CCodiFontPropDlg::Edit(QWidget* pParent, int nIndex, const std::string& path, CodiFontRecord& record) {
  CCodiFontPropDlg dlg(nIndex, path, record, pParent);
  return dlg.exec() == QDialog::Accepted;
}
