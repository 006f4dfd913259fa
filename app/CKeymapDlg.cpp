// The key map dialogs.
#include "app/CKeymapDlg.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <iterator>

#include "app/CStringTable.h"
#include "ui/core/CommandIds.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/QtKeys.h"

namespace {

// Shows commands by group with their keystrokes and lets the user set, clear, load and save the
// bindings. All edits go to m_map, the dialog's own copy, which Run copies back to the caller's
// map only on OK. A new binding passes from CGetKeystrokeDlg, which captures a key, to
// SetSelected, which settles conflicts, and FillCommandList then rebuilds the list from m_map. The
// table below supplies the list rows and the command names.
constexpr KeymapCommandRow kCommands[] = {
#define QUILLO_KEYMAP_COMMAND(group, command) {group, command, CommandName::command},
#include "app/resources/ControlIds.h"
#include "app/resources/KeymapCommands.inc"
#undef QUILLO_KEYMAP_COMMAND
};
// The position is the group number used in the command rows; 0 stands for no filter.
constexpr const char* kGroupNames[] = {"All", "File Commands", "Edit Commands", "View Commands",
                                       "Attribute Commands", "Format Commands", "Caption Commands",
                                       "Subtitle Commands", "Time Code Commands", "VTR Commands",
                                       "Transcription Commands", "Tools"};
// The last row chosen in each group. It is static, so the choice outlives the dialog and returns
// the next time it opens.
int s_remembered[12] = {};

QListWidget* List(CDialog* d, int id) { return qobject_cast<QListWidget*>(d->GetDlgItem(id)); }

}  // namespace

const std::vector<KeymapCommandRow>& GetKeymapCommandRows() {
  static const std::vector<KeymapCommandRow> rows(std::begin(kCommands), std::end(kCommands));
  return rows;
}

// An id that is not in the table gives an empty name.
std::string GetKeymapCommandName(int nCommand) {
  for (const KeymapCommandRow& r : kCommands)
    if (r.nCommand == nCommand) return r.pszName;
  return {};
}

bool CKeymapDlg::Run(CKeystrokeMap& map, QWidget* pParent) {
  CKeymapDlg dlg(map, pParent);
  if (dlg.DoModal() != IDOK) return false;
  map.Copy(dlg.m_map);
  return true;
}

CKeymapDlg::CKeymapDlg(const CKeystrokeMap& map, QWidget* pParent) : CDialog(IDD_CUSTOMIZE_KEYSTROKES_DIALOG, pParent), m_map(map.GetDefaultPath()) {
  m_map.Copy(map);
  if (QListWidget* groups = List(this, IDC_CUSTOMIZE_KEYSTROKES_DIALOG_GROUP_LIST))
    QObject::connect(groups, &QListWidget::currentRowChanged, this, [this](int row) {
      if (row >= 0) SelectGroup(row);
    });
  if (QListWidget* cmds = List(this, IDC_CUSTOMIZE_KEYSTROKES_DIALOG_COMMAND_LIST)) {
    QObject::connect(cmds, &QListWidget::currentRowChanged, this, [this](int row) {
      // A row of -1 means no current row and must not replace the remembered one.
      if (row >= 0) s_remembered[m_nGroup] = row;
    });
    // A double click takes the same path as the Set button.
    QObject::connect(cmds, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnCommand(IDC_CUSTOMIZE_KEYSTROKES_DIALOG_SET_BUTTON); });
  }
}

void CKeymapDlg::OnInitDialog() {
  QListWidget* groups = List(this, IDC_CUSTOMIZE_KEYSTROKES_DIALOG_GROUP_LIST);
  for (int i = 0; i < 12; ++i) groups->addItem(kGroupNames[i]);
  groups->setCurrentRow(m_nGroup);
  // Setting the row above fills the list through its signal only if the row changed; this call
  // fills it in either case.
  FillCommandList();
  GetDlgItem(IDC_CUSTOMIZE_KEYSTROKES_DIALOG_COMMAND_LIST)->setFocus();
}

void CKeymapDlg::SelectGroup(int nGroup) {
  m_nGroup = nGroup;
  FillCommandList();
}

void CKeymapDlg::FillCommandList() {
  QListWidget* list = List(this, IDC_CUSTOMIZE_KEYSTROKES_DIALOG_COMMAND_LIST);
  if (!list) return;
  // Keeps the refill's own row changes from reaching the handler that stores the remembered row.
  const QSignalBlocker block(list);
  list->clear();
  for (const KeymapCommandRow& r : kCommands) {
    if (m_nGroup != 0 && r.nGroup != m_nGroup) continue;
    std::string text = r.pszName;
    const int i = m_map.FindCommand(static_cast<uint16_t>(r.nCommand));
    // A command without a binding shows its name alone, with no tab.
    if (i >= 0) text += "\t" + m_map.GetBindingText(i);
    auto* item = new QListWidgetItem(QString::fromStdString(text), list);
    // The command id travels with the item because the same row number means different commands in
    // different groups.
    item->setData(Qt::UserRole, r.nCommand);
  }
  // The remembered row is limited to the list: 9 in a list of 4 selects row 3, and an empty list
  // gives -1, no selection.
  list->setCurrentRow(std::min(s_remembered[m_nGroup], list->count() - 1));
}

void CKeymapDlg::ClearSelected() {
  QListWidget* list = List(this, IDC_CUSTOMIZE_KEYSTROKES_DIALOG_COMMAND_LIST);
  if (!list || !list->currentItem()) return;
  const int cmd = list->currentItem()->data(Qt::UserRole).toInt();
  m_map.RemoveAt(m_map.FindCommand(static_cast<uint16_t>(cmd)));
  FillCommandList();
}

// Gives the selected command a new keystroke in place of its old one. Both questions can stop it:
// a No to the menu warning comes before any change, and a No to the replacement puts the old
// binding back.
void CKeymapDlg::SetSelected(uint16_t nModifiers, uint16_t nKey) {
  QListWidget* list = List(this, IDC_CUSTOMIZE_KEYSTROKES_DIALOG_COMMAND_LIST);
  if (!list || !list->currentItem()) return;
  const uint16_t cmd = static_cast<uint16_t>(list->currentItem()->data(Qt::UserRole).toInt());
  // Indexed by letter minus 'A'; a null entry has no menu to lose. ALT + O reaches slot 14 and
  // warns about the Format Menu, while ALT + F finds null in slot 5 and asks nothing.
  static const char* const kMenus[26] = {"Attribute Menu", nullptr, "Caption Menu", nullptr, "Edit Menu", nullptr,
                                         nullptr, "Help Menu", nullptr, nullptr, nullptr, "VTR Control Menu",
                                         nullptr, nullptr, "Format Menu", nullptr, nullptr, nullptr,
                                         "Subtitle Menu", "Time Code Menu", nullptr, "View Menu"};
  if ((nModifiers & KEYMOD_ALT) && nKey >= 'A' && nKey <= 'V' && kMenus[nKey - 'A']) {
    const std::string label = std::string("ALT + ") + static_cast<char>(nKey), menu = kMenus[nKey - 'A'];
    const std::string text = "Warning!\r\n\r\nThis keystroke (" + label + ") is used by Windows to\r\naccess the " + menu +
                             " using the keyboard.\r\n\r\nIf you re-assign this keystoke to another\r\nfunction then you "
                             "will no longer be able to\r\naccess the " + menu +
                             " using the keyboard.\r\n\r\nDo you really want to re-assign this keystroke\r\nto a new function?";
    if (ShowMessageBox(this, text, ReportButtons::YesNo, ReportIcon::Warning) != IDYES) return;
  }
  const int old = m_map.FindCommand(cmd);
  // The old keystroke is saved before its removal, since it is needed again if the user declines
  // the replacement.
  const uint16_t oldMods = m_map.GetModifiers(old), oldKey = m_map.GetKey(old);
  if (old >= 0) m_map.RemoveAt(old);
  // Looked up only after the old binding is gone, because a removal can shift positions. It also
  // means that giving a command the key it already has raises no question.
  const int other = m_map.FindKey(nModifiers, nKey);
  if (other >= 0 && m_map.GetCommand(other) != cmd) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "The keystroke just pressed (%s) is already assigned\nto another command (%s).\n\nAre you sure you "
                  "want to replace the keystroke assignment?",
                  CKeystrokeMap::GetKeyText(nModifiers, nKey).c_str(),
                  GetKeymapCommandName(m_map.GetCommand(other)).c_str());
    if (ShowMessageBox(this, buf, ReportButtons::YesNo, ReportIcon::Question) != IDYES) {
      if (old >= 0) m_map.AddBinding(oldMods, oldKey, cmd);
      FillCommandList();
      return;
    }
    // Taking the key from the other command leaves that command without this binding.
    m_map.RemoveAt(other);
  }
  m_map.AddBinding(nModifiers, nKey, cmd);
  FillCommandList();
}

void CKeymapDlg::OnCommand(int nID) {
  QListWidget* list = List(this, IDC_CUSTOMIZE_KEYSTROKES_DIALOG_COMMAND_LIST);
  if (nID == IDC_CUSTOMIZE_KEYSTROKES_DIALOG_CLEAR_BUTTON) {
    ClearSelected();
  } else if (nID == IDC_CUSTOMIZE_KEYSTROKES_DIALOG_SET_BUTTON && list && list->currentItem()) {
    const uint16_t cmd = static_cast<uint16_t>(list->currentItem()->data(Qt::UserRole).toInt());
    const int i = m_map.FindCommand(cmd);
    // An unbound command opens the capture dialog with no modifiers and key 0.
    uint16_t mods = i >= 0 ? m_map.GetModifiers(i) : 0, key = i >= 0 ? m_map.GetKey(i) : 0;
    // mods and key change only when the capture dialog ends with OK.
    if (CGetKeystrokeDlg::GetKeystroke(GetKeymapCommandName(cmd), mods, key, CKeystrokeMap::IsTranscriptionCommand(cmd), this))
      SetSelected(mods, key);
    else
      FillCommandList();
  } else if (nID == IDC_CUSTOMIZE_KEYSTROKES_DIALOG_LOAD_FILE_BUTTON) {
    const QString f = QFileDialog::getOpenFileName(this, "Load Quillora KeyMap File", {},
                                                   "Quillora KeyMap Files (*.dat);;All Files (*)");
    if (f.isEmpty()) return;
    CShowingReporter rep(this);
    // The file is loaded into the working copy, so Cancel in this dialog still leaves the caller's
    // map as it was.
    m_map.Load(f.toStdString(), &rep);
    FillCommandList();
  } else if (nID == IDC_CUSTOMIZE_KEYSTROKES_DIALOG_SAVE_FILE_BUTTON) {
    // With DontConfirmOverwrite the file dialog does not ask before an existing file is chosen.
    QString f = QFileDialog::getSaveFileName(this, "Save Quillora KeyMap File", {},
                                             "Quillora KeyMap Files (*.dat);;All Files (*)", nullptr,
                                             QFileDialog::DontConfirmOverwrite);
    if (f.isEmpty()) return;
    if (!f.contains('.')) f += ".dat";
    CShowingReporter rep(this);
    // Writes the working copy, including edits not yet accepted with OK.
    m_map.Save(f.toStdString(), &rep);
  }
}

// The keystroke arguments carry the current binding in and the captured one out; on Cancel they
// keep their incoming values.
bool CGetKeystrokeDlg::GetKeystroke(const std::string& strCommand, uint16_t& nModifiers, uint16_t& nKey,
                                    bool bTranscription, QWidget* pParent) {
  CGetKeystrokeDlg dlg(pParent);
  dlg.m_strCommand = strCommand;
  dlg.m_nModifiers = nModifiers;
  dlg.m_nKey = nKey;
  dlg.m_bTranscription = bTranscription;
  if (dlg.DoModal() != IDOK) return false;
  nModifiers = dlg.m_nModifiers;
  nKey = dlg.m_nKey;
  return true;
}

void CGetKeystrokeDlg::OnInitDialog() {
  SetControlText(IDC_NEW_KEYSTROKE_COMMAND_TEXT, "  " + m_strCommand);
  SetControlText(IDC_NEW_KEYSTROKE_KEYSTROKE_TEXT, "  " + CKeystrokeMap::GetKeyText(m_nModifiers, m_nKey));
  // The arrow buttons have consecutive ids and are usable only for transcription commands.
  for (int id = IDC_NEW_KEYSTROKE_UP_ARROW_BUTTON; id <= IDC_NEW_KEYSTROKE_SHIFT_RIGHT_ARROW_BUTTON; ++id) EnableDlgItem(id, m_bTranscription);
}

void CGetKeystrokeDlg::OnCommand(int nID) {
  static const uint16_t kArrow[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};
  if (nID < IDC_NEW_KEYSTROKE_UP_ARROW_BUTTON || nID > IDC_NEW_KEYSTROKE_SHIFT_RIGHT_ARROW_BUTTON) return;
  // The ids form two blocks of four in the order of kArrow, plain then shifted. Offset 5 gives 5 %
  // 4 = 1, the down arrow, and lies in the shifted block, so SHIFT is set.
  const int i = (nID - IDC_NEW_KEYSTROKE_UP_ARROW_BUTTON) % 4;
  m_nModifiers = nID >= IDC_NEW_KEYSTROKE_SHIFT_UP_ARROW_BUTTON ? KEYMOD_SHIFT : 0;
  m_nKey = kArrow[i];
  SetControlText(IDC_NEW_KEYSTROKE_KEYSTROKE_TEXT, "  " + CKeystrokeMap::GetKeyText(m_nModifiers, m_nKey));
}

// Catches keys before the dialog's usual handling. The press is only swallowed, so it does not
// also work the dialog; the release stores the keystroke and shows it. Keys that cannot be bound
// go on to the base class.
bool CGetKeystrokeDlg::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    KeyStroke k;
    if (TranslateKeyEvent(*static_cast<QKeyEvent*>(e), k) && CKeystrokeMap::IsBindableKey(k.nModifiers, k.nKey)) {
      // ALT with End, Home, Up or Down is not captured for an ordinary command and goes to the
      // base class; a transcription command may take it.
      const bool bAltNav = k.nModifiers == KEYMOD_ALT && !m_bTranscription &&
                           (k.nKey == VK_END || k.nKey == VK_HOME || k.nKey == VK_UP || k.nKey == VK_DOWN);
      if (!bAltNav) {
        if (e->type() == QEvent::KeyRelease) {
          m_nModifiers = k.nModifiers;
          m_nKey = k.nKey;
          SetControlText(IDC_NEW_KEYSTROKE_KEYSTROKE_TEXT, "  " + CKeystrokeMap::GetKeyText(k.nModifiers, k.nKey));
        }
        return true;
      }
    }
  }
  return CDialog::event(e);
}
