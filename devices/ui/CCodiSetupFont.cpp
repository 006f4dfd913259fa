// The subtitle card's Fonts setup page.
#include "devices/ui/CCodiSetupFont.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "devices/CCaptionControl.h"
#include "devices/CodiFontMaps.h"
#include "devices/ui/CCodiFontPropDlg.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

namespace {

// Manages the eight card font slots: their files and formats, their upload, and which of them
// serve as normal, bold and italics. The rules object keeps working copies of the paths and user
// records, plus pointers to the control and block given to Load, so both must outlive the page.
// The page passes its box texts to the rules and redraws from them in Rebuild. Browsing, choosing
// a format and uploading act on the block or control at once, while the font choices and remaining
// paths wait for Store.
std::string NameText(const CodiFontRecord& f) {
  // The card's names are Windows-1252 text.
  return Utf16ToUtf8(Cp1252ToUtf16(std::string(f.Name, strnlen(f.Name, sizeof f.Name))));
}

std::string TypeText(int fontType) {
  if (fontType & 1) return "Codi";
  if (fontType & 2) return "Win";
  return "";
}

}  // namespace

void CCodiSetupFontRules::Load(CCaptionControl& cc, CaptionDeviceBlock& block) {
  m_pcc = &cc;
  m_pBlock = &block;
  // The normal font is counted from 1, so 3 becomes index 2, and 0 falls back to index 0. The bold
  // and italics lists start with "None", so their stored number already is the list index.
  m_NormalIndex = block.NormalFont - 1 < 0 ? 0 : block.NormalFont - 1;
  m_BoldIndex = block.BoldFont < 0 ? 0 : block.BoldFont;
  m_ItalicsIndex = block.ItalicsFont < 0 ? 0 : block.ItalicsFont;
  m_Paths = cc.m_CodiFontPaths;
  m_User = cc.m_CodiUserFonts;
  m_Selected = 0;
}

void CCodiSetupFontRules::Store(CaptionDeviceBlock& block) {
  block.NormalFont = m_NormalIndex + 1 < 1 ? 1 : m_NormalIndex + 1;
  block.BoldFont = m_BoldIndex;
  block.ItalicsFont = m_ItalicsIndex;
  // Without a Load there is no control to receive the paths and user records; the three font
  // numbers have still been stored.
  if (m_pcc == nullptr) return;
  m_pcc->m_CodiFontPaths = m_Paths;
  for (int i = 0; i < 8; ++i) {
    // A slot without a file returns to type 1, the Codi format, in both records. This has to come
    // before m_User is copied to the control below.
    if (m_Paths[i].empty()) {
      m_User[i].FontType = 1;
      block.CardFonts[i].FontType = 1;
    }
  }
  m_pcc->m_CodiUserFonts = m_User;
}

bool CCodiSetupFontRules::NeedsUpload(int i) const {
  // Tests the working path and user record, so a change not yet stored already counts.
  return m_pBlock != nullptr && CCaptionControl::CodiFontNeedsUpload(m_Paths[i], m_pBlock->CardFonts[i], m_User[i]);
}

std::string CCodiSetupFontRules::StyleText(int style) {
  switch (style) {
    case 0: return "N";
    case 1: return "B";
    case 2: return "I";
    case 3: return "B/I";
    default: return "";
  }
}

std::string CCodiSetupFontRules::EdgeText(const CodiFontRecord& f, bool bNoneWhenUnset) {
  const char* edge = (f.EdgeType & 1) ? "Shadow" : (f.EdgeType & 2) ? "Border" : (f.EdgeType & 4) ? "Offset" : nullptr;
  // The size is shown only beside a named edge. With no edge bit set, the flag chooses between
  // "None" and an empty text that the caller can fill in.
  if (edge != nullptr) return std::string(edge) + " = " + std::to_string(f.EdgeSize);
  return bNoneWhenUnset ? "None" : "";
}

std::string CCodiSetupFontRules::ListItem(int n) {
  std::string item = std::to_string(n);
  // Testing m_pcc covers m_pBlock too, since Load sets them together. Until the card's fonts are
  // known, the row ends after "Unknown".
  if (m_pcc == nullptr || !m_pcc->m_CodiFontsKnown) return item + "\tUnknown";
  CodiFontRecord& f = m_pBlock->CardFonts[n - 1];
  const int i = n - 1;
  std::string name, height, style, edge, type;
  if (NeedsUpload(i)) {
    name = "<Upload Pending>";
    // Building the row also writes to the block: the slot takes the user record's format while its
    // upload is pending.
    f.FontType = m_User[i].FontType;
    type = TypeText(m_User[i].FontType);
  } else if (f.Name[0] != '\0' && f.Height != 0) {
    name = NameText(f);
    height = std::to_string(f.Height);
    style = StyleText(f.Style);
    edge = EdgeText(f, true);
    type = TypeText(f.FontType);
  } else {
    // A record lacking a name or a height still shows what it has. Slot 3 with no name, height 40
    // and no edge bits gives "3", "Not Loaded", "40", an empty style, "None" and an empty type,
    // parted by tabs.
    name = "Not Loaded";
    if (f.Height != 0) height = std::to_string(f.Height);
    edge = EdgeText(f, false);
    if (edge.empty() && f.Height != 0) edge = "None";
  }
  return item + "\t" + name + "\t" + height + "\t" + style + "\t" + edge + "\t" + type;
}

std::vector<std::string> CCodiSetupFontRules::FontChoices(bool bWithNone) const {
  std::vector<std::string> out;
  // This entry shifts the fonts by one: font 3 is item 3 here, but item 2 in a list without
  // "None".
  if (bWithNone) out.push_back("None");
  for (int n = 1; n <= 8; ++n) {
    char buf[200];
    if (m_pcc == nullptr || !m_pcc->m_CodiFontsKnown) {
      std::snprintf(buf, sizeof buf, "%d.  Unknown", n);
    } else {
      const CodiFontRecord& f = m_pBlock->CardFonts[n - 1];
      // snprintf cuts a long line to 199 characters and a closing zero instead of running past
      // buf.
      std::snprintf(buf, sizeof buf, "%d.  %s  (%d)   %s   Edge: %s", n, NameText(f).c_str(), f.Height,
                    StyleText(f.Style).c_str(), EdgeText(f, true).c_str());
    }
    out.push_back(buf);
  }
  return out;
}

void CCodiSetupFontRules::Select(int index, const std::string& pathBox) {
  // The box text belongs to the slot being left, so it must be saved before m_Selected moves.
  SetPath(pathBox);
  m_Selected = index < 0 ? 0 : (index > 7 ? 7 : index);
}

void CCodiSetupFontRules::SetPath(const std::string& path) { m_Paths[m_Selected] = path; }

void CCodiSetupFontRules::SetFormat(int fontType) {
  // Any value other than 2 is taken as 1, the Codi format.
  const int16_t t = static_cast<int16_t>(fontType == 2 ? 2 : 1);
  m_User[m_Selected].FontType = t;
  if (m_pBlock != nullptr) m_pBlock->CardFonts[m_Selected].FontType = t;
}

int CCodiSetupFontRules::SelectedFormat() const { return (m_User[m_Selected].FontType & 2) ? 2 : 1; }

bool CCodiSetupFontRules::CanUpload(const std::string& pathBox) const { return CCaptionControl::CodiFileExists(pathBox); }

bool CCodiSetupFontRules::CanUploadAll() const {
  for (const std::string& p : m_Paths)
    if (CCaptionControl::CodiFileExists(p)) return true;
  return false;
}

bool CCodiSetupFontRules::CanAdvanced() {
  if (m_pBlock == nullptr) return false;
  const CodiFontRecord& f = m_pBlock->CardFonts[m_Selected];
  // The properties are offered only for a slot that has a name and a height and awaits no upload.
  return f.Name[0] != '\0' && f.Height != 0 && !NeedsUpload(m_Selected);
}

bool CCodiSetupFontRules::Browsed(const std::string& path) {
  // Choosing the same file again must not wipe the slot's record.
  if (path == m_Paths[m_Selected]) return false;
  CodiFontRecord& user = m_User[m_Selected];
  // The old name and sizes describe the previous font. Clearing them in the block makes ListItem
  // and CanAdvanced stop treating the slot as loaded.
  user.Name[0] = '\0';
  user.FontType = 2;
  if (m_pBlock != nullptr) {
    CodiFontRecord& f = m_pBlock->CardFonts[m_Selected];
    f.Name[0] = '\0';
    f.Height = 0;
    f.EdgeType = 0;
    f.EdgeSize = 0;
    f.FontType = 2;
  }
  m_Paths[m_Selected] = path;
  if (m_pcc != nullptr) m_pcc->m_CodiSettingsChanged = 1;
  return true;
}

bool CCodiSetupFontRules::Refresh() {
  if (m_pcc == nullptr) return false;
  m_pcc->m_CodiSettingsChanged = 1;
  // The flag is 0 just for this read and becomes 1 afterwards, whether or not the read succeeds.
  m_pcc->m_PrepareCodiFontsOnOpen = 0;
  const bool ok = m_pcc->ReadCodiFonts();
  m_pcc->m_PrepareCodiFontsOnOpen = 1;
  return ok;
}

bool CCodiSetupFontRules::Upload(const std::string& pathBox, const std::function<bool(const std::string&)>& ask) {
  // Takes the text straight from the box, which may hold an edit not yet saved to the slot.
  SetPath(pathBox);
  if (m_pcc == nullptr) return false;
  const int i = m_Selected;
  // The question comes up only when the file exists and no upload is due. An empty ask skips it
  // and goes on to upload; a No keeps the new path but uploads nothing.
  if (CCaptionControl::CodiFileExists(m_Paths[i]) && !NeedsUpload(i) && ask &&
      !ask("The Chyron Codi user font is already loaded and installed on the system.\n\nDo you want to upload the "
           "user font anyway?"))
    return false;
  m_pcc->m_CodiSettingsChanged = 1;
  // The control counts font slots from 1, the arrays here from 0.
  if (!m_pcc->UploadCodiFont(i + 1, m_Paths[i])) return false;
  // The user record is replaced by the control's record of the uploaded font, but the format
  // chosen for the slot must survive the copy.
  const int16_t type = m_User[i].FontType;
  m_User[i] = m_pcc->GetBlock().CardFonts[i];
  m_User[i].FontType = type;
  return true;
}

std::string CCodiSetupFontRules::UploadAll(const std::string& pathBox, ReportIcon* pIcon) {
  SetPath(pathBox);
  if (m_pcc == nullptr) return {};
  bool specified = false;
  // specified means some file exists, any that some slot needs an upload. If slots 0 and 1 have
  // files and only slot 1 is due, both are true and only marked[1] is set; if neither is due, the
  // "already installed" message follows.
  bool marked[8] = {};
  bool any = false;
  for (int i = 0; i < 8; ++i) {
    if (!CCaptionControl::CodiFileExists(m_Paths[i])) continue;
    specified = true;
    if (NeedsUpload(i)) {
      marked[i] = any = true;
      m_pcc->m_CodiUserFonts[i].Name[0] = '\0';
      // UploadCodiFonts takes no arguments, so the working path has to be in the control before
      // the call.
      m_pcc->m_CodiFontPaths[i] = m_Paths[i];
    }
  }
  if (any) {
    m_pcc->m_CodiSettingsChanged = 1;
    if (m_pcc->UploadCodiFonts()) {
      for (int i = 0; i < 8; ++i) {
        // Slots that were not due keep their user record.
        if (!marked[i]) continue;
        const int16_t type = m_User[i].FontType;
        m_User[i] = m_pcc->GetBlock().CardFonts[i];
        m_User[i].FontType = type;
      }
    }
    if (m_pcc->m_CodiFontsUploaded > 0) {
      if (pIcon != nullptr) *pIcon = ReportIcon::Information;
      return "All specified Codi fonts were loaded.";
    }
    // The facade has shown why (or nothing, when the operator cancelled).
    return {};
  }
  if (!specified) {
    if (pIcon != nullptr) *pIcon = ReportIcon::Warning;
    return "No Codi fonts were specified for loading.";
  }
  if (pIcon != nullptr) *pIcon = ReportIcon::Information;
  return "All specified Codi fonts were already installed.";
}

bool CCodiSetupFontRules::AdvancedRecord(CodiFontRecord* pOut, std::string* pMessage) {
  const CodiFontRecord& user = m_User[m_Selected];
  // The user record is preferred when it has both a name and a height, or when there is no block;
  // otherwise the block's record is used. It is copied to pOut before the lookup, so pOut is
  // overwritten even when the method returns false.
  const CodiFontRecord& shown =
      (user.Height != 0 && user.Name[0] != '\0') || m_pBlock == nullptr ? user : m_pBlock->CardFonts[m_Selected];
  *pOut = shown;
  CSettingsStore* store = m_pcc != nullptr ? m_pcc->GetCardSettings() : nullptr;
  if (store == nullptr || !LoadCodiFontProperties(*store, *pOut)) {
    if (pMessage != nullptr) *pMessage = "The selected font must be uploaded.\n\nPress the Refresh or Upload All button.";
    return false;
  }
  return true;
}

bool CCodiSetupFontRules::SaveAdvanced(const CodiFontRecord& edited) {
  CSettingsStore* store = m_pcc != nullptr ? m_pcc->GetCardSettings() : nullptr;
  // Without a settings store nothing is saved and the result is false.
  return store != nullptr && SaveCodiFontProperties(*store, edited);
}

// ---- The page ---------------------------------------------------------------------------------------------

CCodiSetupFont::CCodiSetupFont(QWidget* pParent) : QWidget(pParent) {
  auto* top = new QVBoxLayout(this);
  m_pList = new QListWidget(this);
  top->addWidget(m_pList);
  auto* grid = new QGridLayout;
  m_pNormal = new QComboBox(this);
  m_pBold = new QComboBox(this);
  m_pItalics = new QComboBox(this);
  grid->addWidget(new QLabel("Normal:", this), 0, 0);
  grid->addWidget(m_pNormal, 0, 1);
  grid->addWidget(new QLabel("Bold:", this), 1, 0);
  grid->addWidget(m_pBold, 1, 1);
  grid->addWidget(new QLabel("Italics:", this), 2, 0);
  grid->addWidget(m_pItalics, 2, 1);
  top->addLayout(grid);
  auto* pathRow = new QHBoxLayout;
  m_pPath = new QLineEdit(this);
  auto* browse = new QPushButton("Browse", this);
  pathRow->addWidget(m_pPath);
  pathRow->addWidget(browse);
  top->addLayout(pathRow);
  m_pCodiFormat = new QRadioButton("Default Codi Font Format", this);
  m_pWinFormat = new QRadioButton("Chyron Windows Font Convert Format", this);
  top->addWidget(m_pCodiFormat);
  top->addWidget(m_pWinFormat);
  auto* buttons = new QHBoxLayout;
  auto* refresh = new QPushButton("Refresh", this);
  m_pUpload = new QPushButton("Upload", this);
  m_pUploadAll = new QPushButton("Upload All", this);
  m_pAdvanced = new QPushButton("Advanced", this);
  for (QPushButton* b : {refresh, m_pUpload, m_pUploadAll, m_pAdvanced}) buttons->addWidget(b);
  top->addLayout(buttons);

  connect(m_pList, &QListWidget::currentRowChanged, this, [this](int row) {
    // A row of -1 means no current row, and the row already selected needs no change.
    if (row < 0 || row == m_rules.m_Selected) return;
    // The path box still shows the old row's text at this point; Select files it under that row
    // before the new path replaces it below.
    m_rules.Select(row, m_pPath->text().toStdString());
    m_pPath->setText(QString::fromStdString(m_rules.m_Paths[m_rules.m_Selected]));
    (m_rules.SelectedFormat() == 2 ? m_pWinFormat : m_pCodiFormat)->setChecked(true);
    EnableButtons();
  });
  connect(m_pPath, &QLineEdit::editingFinished, this, [this] {
    m_rules.SetPath(m_pPath->text().toStdString());
    EnableButtons();
  });
  // Typing only updates the buttons; the path is saved when editing finishes. Until then Upload
  // follows the typed text, while Upload All follows the saved paths.
  connect(m_pPath, &QLineEdit::textChanged, this, [this] { EnableButtons(); });
  // clicked fires for the user's clicks and not for setChecked, so showing another slot's format
  // does not write it back.
  connect(m_pCodiFormat, &QRadioButton::clicked, this, [this] {
    m_rules.SetFormat(1);
    Rebuild();
  });
  connect(m_pWinFormat, &QRadioButton::clicked, this, [this] {
    m_rules.SetFormat(2);
    Rebuild();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    QString start = m_pPath->text();
    // With an empty box the file dialog opens in the control's font folder.
    if (start.isEmpty() && m_rules.m_pcc != nullptr) start = QString::fromStdString(m_rules.m_pcc->m_CodiFontFolder);
    const QString file = QFileDialog::getOpenFileName(this, "Choose Chron Codi Font", start,
                                                      "Chyron Codi Font Files (*.cdi);;All Files (*.*)");
    if (file.isEmpty()) return;
    if (m_rules.Browsed(file.toStdString())) {
      m_pPath->setText(file);
      // Browsed has set the slot to format 2, and the button must show the same.
      m_pWinFormat->setChecked(true);
      Rebuild();
    }
  });
  connect(refresh, &QPushButton::clicked, this, [this] {
    if (m_rules.Refresh()) Rebuild();
  });
  connect(m_pUpload, &QPushButton::clicked, this, [this] {
    const bool ok = m_rules.Upload(m_pPath->text().toStdString(), [this](const std::string& q) {
      return ShowMessageBox(this, q, ReportButtons::YesNo, ReportIcon::Question, "Upload Codi Font") == IDYES;
    });
    if (ok) Rebuild();
  });
  connect(m_pUploadAll, &QPushButton::clicked, this, [this] {
    ReportIcon icon = ReportIcon::Information;
    const std::string msg = m_rules.UploadAll(m_pPath->text().toStdString(), &icon);
    // Runs before the message so that the list behind it is current, and also when there is no
    // message to show.
    Rebuild();
    if (!msg.empty()) ShowMessageBox(this, msg, ReportButtons::Ok, icon);
  });
  connect(m_pAdvanced, &QPushButton::clicked, this, [this] {
    CodiFontRecord rec{};
    std::string message;
    if (!m_rules.AdvancedRecord(&rec, &message)) {
      ShowMessageBox(this, message, ReportButtons::Ok, ReportIcon::Information);
      return;
    }
    // The window edits the local record, which goes to the settings store only after OK.
    if (CCodiFontPropDlg::Edit(this, m_rules.m_Selected, m_rules.m_Paths[m_rules.m_Selected], rec))
      m_rules.SaveAdvanced(rec);
  });
}

void CCodiSetupFont::Load(CCaptionControl& cc, CaptionDeviceBlock& block) {
  m_rules.Load(cc, block);
  // The rules must be loaded first, since the rows and lists are built from them. Load has
  // selected slot 0, whose path and format are shown next.
  Rebuild();
  m_pPath->setText(QString::fromStdString(m_rules.m_Paths[0]));
  (m_rules.SelectedFormat() == 2 ? m_pWinFormat : m_pCodiFormat)->setChecked(true);
  EnableButtons();
}

void CCodiSetupFont::Store(CaptionDeviceBlock& block) {
  // Saves a path still being typed in the selected slot before everything is written out.
  m_rules.SetPath(m_pPath->text().toStdString());
  // A box with no selection reports -1, which is stored as the first entry.
  m_rules.m_NormalIndex = m_pNormal->currentIndex() < 0 ? 0 : m_pNormal->currentIndex();
  m_rules.m_BoldIndex = m_pBold->currentIndex() < 0 ? 0 : m_pBold->currentIndex();
  m_rules.m_ItalicsIndex = m_pItalics->currentIndex() < 0 ? 0 : m_pItalics->currentIndex();
  m_rules.Store(block);
}

void CCodiSetupFont::Rebuild() {
  const int selected = m_rules.m_Selected;
  // Clearing and reselecting would otherwise emit currentRowChanged, and its handler would save
  // the path box and move the selection as if the user had done so.
  m_pList->blockSignals(true);
  m_pList->clear();
  for (int n = 1; n <= 8; ++n) m_pList->addItem(QString::fromStdString(m_rules.ListItem(n)));
  m_pList->setCurrentRow(selected);
  m_pList->blockSignals(false);
  auto fill = [](QComboBox* box, const std::vector<std::string>& items, int index) {
    // The first fill takes the index from the rules. Later fills keep the box's own choice,
    // because the rules learn of it only in Store.
    const int keep = box->count() > 0 ? box->currentIndex() : index;
    box->clear();
    for (const std::string& s : items) box->addItem(QString::fromStdString(s));
    // An index past the end falls back to the first entry: the bold list has nine items, so 9
    // becomes 0.
    box->setCurrentIndex(keep < box->count() ? keep : 0);
  };
  fill(m_pNormal, m_rules.FontChoices(false), m_rules.m_NormalIndex);
  fill(m_pBold, m_rules.FontChoices(true), m_rules.m_BoldIndex);
  fill(m_pItalics, m_rules.FontChoices(true), m_rules.m_ItalicsIndex);
  EnableButtons();
}

void CCodiSetupFont::EnableButtons() {
  m_pUpload->setEnabled(m_rules.CanUpload(m_pPath->text().toStdString()));
  m_pUploadAll->setEnabled(m_rules.CanUploadAll());
  m_pAdvanced->setEnabled(m_rules.CanAdvanced());
}

CCodiSetupFont* CreateCodiSetupFont(QWidget* pParent, CCaptionControl& cc, CaptionDeviceBlock& block) {
  auto* p = new CCodiSetupFont(pParent);
  // The page keeps pointers to both objects beyond this call, and its actions can change the block
  // before Store.
  p->Load(cc, block);
  return p;
}
