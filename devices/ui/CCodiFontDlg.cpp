// The caption row's card font window.
#include "devices/ui/CCodiFontDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "devices/CCaptionControl.h"
#include "platform/TextEncoding.h"
#include "ui/qt/MessageBox.h"

// Lets the user pick a caption row's font from a list whose row number is the font number: row 0
// is the default and rows 1 to 8 are the card's fonts. CCodiFontRules turns the device block into
// tab-separated texts, and Fill puts them in the list. SelectFont runs the dialog and hands back
// the row through Selected. Changing the default fonts goes through the caller's hook, after which
// the list is built anew.
std::vector<std::string> CCodiFontRules::Items(const CCaptionControl& cc) {
  const CaptionDeviceBlock& b = cc.GetBlock();
  std::vector<std::string> out;
  out.push_back("\tDefault (Font " + std::to_string(b.NormalFont) + ")");
  static const char* kStyles[4] = {"Normal", "Italic", "Bold", "Bold Italic"};
  for (int n = 1; n <= 8; ++n) {
    const CodiFontRecord& f = b.CardFonts[n - 1];
    // strnlen stops at the field's end, so a name that fills it without a terminating zero is
    // still read correctly.
    const std::string name = Utf16ToUtf8(Cp1252ToUtf16(std::string(f.Name, strnlen(f.Name, sizeof f.Name))));
    // The record numbers its styles 1 bold, 2 italic; the list names them in its own order.
    const int style = f.Style == 1 ? 2 : f.Style == 2 ? 1 : f.Style;
    // Record style 2 has become 1 and shows "Italic"; 3 stays "Bold Italic". A value outside the
    // table gives an empty text instead of an index past its end.
    const std::string styleText = style >= 0 && style <= 3 ? kStyles[style] : "";
    // The first set bit wins, so an EdgeType of 3 shows "Shadow".
    const char* edge = (f.EdgeType & 1) ? "Shadow" : (f.EdgeType & 2) ? "Border" : (f.EdgeType & 4) ? "Offset" : "None";
    const char* type = (f.FontType & 1) ? "\tCodi" : (f.FontType & 2) ? "\tWin" : "\t ";
    out.push_back(std::to_string(n) + "\t" + name + "\t" + std::to_string(f.Height) + "\t" + styleText + "\t" + edge +
                  " = " + std::to_string(f.EdgeSize) + type);
  }
  return out;
}

// An empty result means the change is allowed.
std::string CCodiFontRules::ChangeRefusal(const CCaptionControl& cc) {
  const int t = cc.GetDeviceIndex();
  if (t == 13 || t == 14 || t == 30) return {};
  return "The CODI default font settings cannot be changed because\nthe currently selected device is not a CODI "
         "device.";
}

CCodiFontDlg::CCodiFontDlg(CCaptionControl& cc, int nFont, ChangeDefaults change, QWidget* pParent)
    : QDialog(pParent), m_cc(cc) {
  setWindowTitle("Select Codi Font");
  auto* top = new QVBoxLayout(this);
  m_pList = new QListWidget(this);
  top->addWidget(m_pList);
  auto* note = new QLabel(
      "Selecting the top line (Default) uses the default CODI fonts for this caption/subtitle. Click the button "
      "below to change the default CODI fonts.\nNOTE: Selecting a line other than the top line (Default) locks the "
      "font for this subtitle/caption to the selected font (indicated by a red entry in the font column).",
      this);
  note->setWordWrap(true);
  top->addWidget(note);
  auto* changeButton = new QPushButton("Change Default CODI Fonts", this);
  top->addWidget(changeButton);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  top->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  // The hook is captured by copy because the click comes after the constructor's parameter is
  // gone.
  connect(changeButton, &QPushButton::clicked, this, [this, change] {
    const std::string refusal = CCodiFontRules::ChangeRefusal(m_cc);
    if (!refusal.empty()) {
      ShowMessageBox(this, refusal, ReportButtons::Ok, ReportIcon::Warning);
      return;
    }
    // The row is saved first, since Fill clears the list and with it the selection. An empty hook,
    // or one returning false, leaves the list alone.
    const int keep = Selected();
    if (change && change(this)) Fill(keep);
  });
  Fill(nFont);
}

void CCodiFontDlg::Fill(int nSelect) {
  m_pList->clear();
  for (const std::string& s : CCodiFontRules::Items(m_cc)) m_pList->addItem(QString::fromStdString(s));
  // A font number outside 0 to 8 selects the default row.
  m_pList->setCurrentRow(nSelect >= 0 && nSelect <= 8 ? nSelect : 0);
}

// Qt gives -1 when no row is current, which counts as the default.
int CCodiFontDlg::Selected() const { return m_pList->currentRow() < 0 ? 0 : m_pList->currentRow(); }

// nFont is written only on OK; after Cancel it keeps the caller's number.
bool CCodiFontDlg::SelectFont(QWidget* pParent, CCaptionControl& cc, int& nFont, ChangeDefaults change) {
  CCodiFontDlg dlg(cc, nFont, std::move(change), pParent);
  if (dlg.exec() != QDialog::Accepted) return false;
  nFont = dlg.Selected();
  return true;
}
