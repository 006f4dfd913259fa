// The trigger dialogs.
#include "app/CTriggerDialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>

#include "app/resources/ControlIds.h"
#include "document/CConfiguration.h"
#include "document/CVChipTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "ui/core/CDataExchange.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

namespace {

// The range is tested only while the exchange has not failed, so a field that could not be read is
// not judged by a value it did not supply.
void DDX_Range(CDataExchange& dx, int nID, int& value, int nMin, int nMax) {
  DDX_Text(dx, nID, value);
  if (!dx.Failed()) DDV_MinMaxInt(dx, nID, value, nMin, nMax);
}

// Does nothing when the control is missing or is not a button. The dialog is the context object,
// so the connection ends with it.
void OnClicked(CDialog* d, int nID, std::function<void()> fn) {
  if (auto* b = qobject_cast<QAbstractButton*>(d->GetDlgItem(nID)))
    QObject::connect(b, &QAbstractButton::clicked, d, [fn = std::move(fn)] { fn(); });
}

}  // namespace

// ---- Short trigger editor ----

CWinkTriggerEditDlg::CWinkTriggerEditDlg(const WinkTriggerFields& fields, int nTimeCodeMode, QWidget* pParent)
    : CDialog(IDD_SHORT_TRIGGER, pParent), m_fields(fields), m_nMode(nTimeCodeMode) {
  // Each check box governs the text field beside it, so a click on either refreshes both fields.
  for (int id : {IDC_SHORT_TRIGGER_SEND_ON_TEXT_CHANNEL_CHECK, IDC_SHORT_TRIGGER_SEND_IN_THE_XDS_CHECK}) OnClicked(this, id, [this] { UpdateControls(); });
}

// The caller's fields and trigger are written only after OK, when OnOK has already built m_trigger
// from the checked fields.
bool CWinkTriggerEditDlg::Run(WinkTriggerFields& fields, int nTimeCodeMode, CWinkTrigger& out, QWidget* pParent) {
  CWinkTriggerEditDlg dlg(fields, nTimeCodeMode, pParent);
  if (dlg.DoModal() != IDOK) return false;
  fields = dlg.m_fields;
  out = dlg.m_trigger;
  return true;
}

void CWinkTriggerEditDlg::DoDataExchange(CDataExchange& dx) {
  // The flags are bool but the check box exchange works on int, so they pass through locals and
  // are stored back below.
  int bText = m_fields.bSendText ? 1 : 0, bXds = m_fields.bSendXds ? 1 : 0;
  DDX_Text(dx, IDC_SHORT_TRIGGER_NAME_EDIT, m_fields.strName);
  DDX_Range(dx, IDC_SHORT_TRIGGER_DURATION_SECONDS_EDIT, m_fields.nSeconds, 1, 63);
  DDX_Check(dx, IDC_SHORT_TRIGGER_SEND_ON_TEXT_CHANNEL_CHECK, bText);
  DDX_Text(dx, IDC_SHORT_TRIGGER_2124_EDIT, m_fields.strText);
  DDX_Check(dx, IDC_SHORT_TRIGGER_SEND_IN_THE_XDS_CHECK, bXds);
  DDX_Text(dx, IDC_SHORT_TRIGGER_2126_EDIT, m_fields.strXds);
  m_fields.bSendText = bText != 0;
  m_fields.bSendXds = bXds != 0;
}

void CWinkTriggerEditDlg::UpdateControls() {
  EnableDlgItem(IDC_SHORT_TRIGGER_2124_EDIT, GetCheck(IDC_SHORT_TRIGGER_SEND_ON_TEXT_CHANNEL_CHECK) != 0);
  EnableDlgItem(IDC_SHORT_TRIGGER_2126_EDIT, GetCheck(IDC_SHORT_TRIGGER_SEND_IN_THE_XDS_CHECK) != 0);
}

// Closes only when both the field exchange and the trigger rules accept the input.
// CheckWinkTrigger also fills m_trigger, so that member is meaningful to Run only after OK.
void CWinkTriggerEditDlg::OnOK() {
  if (!UpdateData(true)) return;
  const std::string err = CheckWinkTrigger(m_fields, m_nMode, m_trigger);
  if (!err.empty()) {
    ShowMessageBox(this, err, ReportButtons::Ok, ReportIcon::Warning);
    return;
  }
  EndDialog(IDOK);
}

// ---- Short trigger selector ----

CWinkSelectDlg::CWinkSelectDlg(const CWinkTriggerList& pool, const std::vector<uint16_t>& ids, int nTimeCodeMode,
                               const WinkDefaults& defaults, QWidget* pParent)
    : CDialog(IDD_SHORT_TRIGGERS, pParent), m_rules(pool, ids), m_nMode(nTimeCodeMode), m_defaults(defaults) {
  // The default editor opens over this dialog and uses its time-code mode. OnCommand goes through
  // this member only, so replacing it changes both New and Edit.
  m_editTrigger = [this](WinkTriggerFields& f, CWinkTrigger& t) { return CWinkTriggerEditDlg::Run(f, m_nMode, t, this); };
  if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(IDC_SHORT_TRIGGERS_SHORT_TRIGGERS_OF_THE_LIST))) {
    // The row number is used directly as the entry number, so the list must show m_rules.m_entries
    // in the same order and without gaps. FillList keeps it so.
    QObject::connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
      m_rules.SetChecked(list->row(item), item->checkState() == Qt::Checked);
    });
    QObject::connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // A double click takes the same path as the Edit button.
    QObject::connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnCommand(IDC_SHORT_TRIGGERS_EDIT_BUTTON); });
  }
}

// Works in two stages: the dialog changes only its own m_rules, and Commit then carries the result
// into the pool after OK. A cancel therefore leaves both pool and ids alone.
bool CWinkSelectDlg::Select(CWinkTriggerList& pool, int nTimeCodeMode, const WinkDefaults& defaults,
                            const std::string& strStart, const std::string& strDuration,
                            std::vector<uint16_t>& ids, QWidget* pParent) {
  CWinkSelectDlg dlg(pool, ids, nTimeCodeMode, defaults, pParent);
  dlg.m_strStart = strStart;
  dlg.m_strDuration = strDuration;
  if (dlg.DoModal() != IDOK) return false;
  std::string err;
  std::vector<uint16_t> out;
  // The dialog has already closed here, so the message goes over pParent. The ids are gathered in
  // a separate vector, and a failed commit leaves the caller's list unchanged.
  if (!dlg.m_rules.Commit(pool, out, err)) {
    ShowMessageBox(pParent, err, ReportButtons::Ok, ReportIcon::Warning);
    return false;
  }
  ids = std::move(out);
  return true;
}

void CWinkSelectDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_SHORT_TRIGGERS_START_TEXT, m_strStart);
  DDX_Text(dx, IDC_SHORT_TRIGGERS_DURATION_TEXT, m_strDuration);
}

void CWinkSelectDlg::OnInitDialog() {
  // The list comes first, because the Edit button depends on its current row.
  FillList();
  UpdateButtons();
}

// Rebuilds the whole list from m_rules, so row i stands for entry i. Callers refresh the buttons
// themselves, as no signals leave the list meanwhile.
void CWinkSelectDlg::FillList() {
  auto* list = qobject_cast<QListWidget*>(GetDlgItem(IDC_SHORT_TRIGGERS_SHORT_TRIGGERS_OF_THE_LIST));
  if (!list) return;
  // Read before clear(), which drops the current row.
  const int current = list->currentRow();
  // Without the block, setFlags would raise itemChanged while the new item is still unchecked, and
  // the handler would report that to m_rules before the state is taken from e.
  const QSignalBlocker block(list);
  list->clear();
  for (const CWinkSelectRules::Entry& e : m_rules.m_entries) {
    // Naming the list as parent both appends the item and gives the list ownership.
    auto* item = new QListWidgetItem(QString::fromStdString(CWinkSelectRules::LineText(e.trigger)), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(e.bChecked ? Qt::Checked : Qt::Unchecked);
  }
  if (current >= 0 && current < list->count()) list->setCurrentRow(current);
}

// Gives -1 when no row is current or the list is missing, which callers treat as nothing selected.
int CWinkSelectDlg::SelectedEntry() const {
  auto* list = qobject_cast<QListWidget*>(GetDlgItem(IDC_SHORT_TRIGGERS_SHORT_TRIGGERS_OF_THE_LIST));
  return list ? list->currentRow() : -1;
}

void CWinkSelectDlg::UpdateButtons() { EnableDlgItem(IDC_SHORT_TRIGGERS_EDIT_BUTTON, SelectedEntry() >= 0); }

void CWinkSelectDlg::OnCommand(int nID) {
  auto* list = qobject_cast<QListWidget*>(GetDlgItem(IDC_SHORT_TRIGGERS_SHORT_TRIGGERS_OF_THE_LIST));
  if (nID == IDC_SHORT_TRIGGERS_NEW_BUTTON) {
    WinkTriggerFields f = NewWinkTriggerFields(m_defaults);
    CWinkTrigger t;
    // A cancelled editor leaves the entries and the list as they were.
    if (!m_editTrigger || !m_editTrigger(f, t)) return;
    const int i = m_rules.Add(t);
    // The new entry has no row until the list is refilled, so it can be selected only afterwards.
    FillList();
    if (list) list->setCurrentRow(i);
  } else if (nID == IDC_SHORT_TRIGGERS_EDIT_BUTTON) {
    const int i = SelectedEntry();
    // A double click or command can arrive without a valid row; -1 stops here before it is cast to
    // an index.
    if (i < 0 || i >= static_cast<int>(m_rules.m_entries.size())) return;
    WinkTriggerFields f = FieldsOfWinkTrigger(m_rules.m_entries[static_cast<size_t>(i)].trigger);
    CWinkTrigger t;
    if (!m_editTrigger || !m_editTrigger(f, t)) return;
    // The entry keeps its index, so the row that FillList restores is the edited trigger again.
    m_rules.Replace(i, t);
    FillList();
  }
  // Needed because FillList blocks the signal that would otherwise update the Edit button.
  UpdateButtons();
}

// ---- Wink trigger defaults ----

bool CWinkPropertiesDlg::Edit(CConfiguration& cfg, CWinkTriggerList& pool, QWidget* pParent) {
  CWinkPropertiesDlg dlg(pParent);
  // The starting values are worked out from the pool and the settings together.
  const WinkDefaults d = WinkDefaultsOf(pool, cfg);
  dlg.m_nDuration = d.nDurationSeconds;
  dlg.m_bSendText = d.bSendText ? 1 : 0;
  dlg.m_bSendXds = d.bSendXds ? 1 : 0;
  if (dlg.DoModal() != IDOK) return false;
  const WinkDefaults out{dlg.m_nDuration, dlg.m_bSendText != 0, dlg.m_bSendXds != 0};
  // OK always stores the defaults in the pool. The settings follow only when the box was ticked,
  // and it starts unticked each time the dialog opens.
  StoreWinkDefaults(out, pool);
  if (dlg.m_bAlsoSettings) StoreWinkDefaults(out, cfg);
  return true;
}

void CWinkPropertiesDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Range(dx, IDC_WINK_TRIGGER_DEFAULTS_DURATION_SECONDS_EDIT, m_nDuration, 1, 63);
  DDX_Check(dx, IDC_WINK_TRIGGER_DEFAULTS_SEND_ON_TEXT_CHANNEL_CHECK, m_bSendText);
  DDX_Check(dx, IDC_WINK_TRIGGER_DEFAULTS_SEND_IN_THE_XDS_CHECK, m_bSendXds);
  DDX_Check(dx, IDC_WINK_TRIGGER_DEFAULTS_ALSO_USE_THESE_DEFAULTS_CHECK, m_bAlsoSettings);
}

void CWinkPropertiesDlg::OnOK() {
  if (!UpdateData(true)) return;
  // Checked while the dialog is still open, so that Edit can store the values without a further
  // test.
  const std::string err = CheckWinkDefaults({m_nDuration, m_bSendText != 0, m_bSendXds != 0});
  if (!err.empty()) {
    ShowMessageBox(this, err, ReportButtons::Ok, ReportIcon::Warning);
    return;
  }
  EndDialog(IDOK);
}

// ---- V-chip rating ----

CVChipTriggerDlg::CVChipTriggerDlg(const CVChipTrigger& trigger, QWidget* pParent)
    : CDialog(IDD_V_CHIP_RATING, pParent), m_trigger(trigger) {
  // Relies on the radio ids being consecutive and in the order of the rating systems. ReadControls
  // must run before ShowSystem, which refills the combo and would lose the rating shown for the
  // old system.
  for (int id = IDC_V_CHIP_RATING_MPAA_RADIO; id <= IDC_V_CHIP_RATING_CANADIAN_FRENCH_RADIO; ++id) OnClicked(this, id, [this] {
      ReadControls();
      ShowSystem();
    });
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_V_CHIP_RATING_RATING_COMBO)))
    QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this] {
      // ShowSystem raises this signal while it refills the combo. The first added item moves the
      // index from -1 to 0, and reading it then would replace the stored rating with row 0.
      if (m_bFilling) return;
      ReadControls();
      UpdateContent();
    });
}

bool CVChipTriggerDlg::Edit(CVChipTrigger& trigger, const std::string& strStart, const std::string& strStop,
                            QWidget* pParent) {
  // The dialog edits its own copy, so a cancel leaves the caller's trigger as it was.
  CVChipTriggerDlg dlg(trigger, pParent);
  dlg.m_strStart = strStart;
  dlg.m_strStop = strStop;
  if (dlg.DoModal() != IDOK) return false;
  trigger = dlg.m_trigger;
  return true;
}

void CVChipTriggerDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_V_CHIP_RATING_START_TEXT, m_strStart);
  DDX_Text(dx, IDC_V_CHIP_RATING_STOP_TEXT, m_strStop);
}

void CVChipTriggerDlg::OnInitDialog() {
  // Comes first because the system number is added to a control id below: system 2 checks the
  // third radio button.
  NormaliseVChipTrigger(m_trigger);
  SetCheck(IDC_V_CHIP_RATING_MPAA_RADIO + m_trigger.m_nRatingSystem, 1);
  // Box i stands for the flag kVChipContentOrder[i], so the ids of the boxes must follow the order
  // of that array.
  for (size_t i = 0; i < kVChipContentOrder.size(); ++i)
    SetCheck(IDC_V_CHIP_RATING_V_VIOLENCE_FANTASY_VIOLENCE_CHECK + static_cast<int>(i), (m_trigger.m_wContentFlags & kVChipContentOrder[i]) ? 1 : 0);
  ShowSystem();
}

// The controls into the trigger: the checked system, the value shown for it, the enabled content boxes.
void CVChipTriggerDlg::ReadControls() {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_V_CHIP_RATING_RATING_COMBO));
  // The combo still lists the values of the system held before a click, so its row is stored under
  // that system before the radio buttons are read. Going from system 0 to 1 with row 3 shown
  // stores 3 for system 0, and only then makes 1 the current system.
  const int shown = m_trigger.m_nRatingSystem;
  if (combo && combo->currentIndex() >= 0) SetVChipRatingOf(m_trigger, shown, combo->currentIndex());
  for (int s = 0; s < 4; ++s)
    if (GetCheck(IDC_V_CHIP_RATING_MPAA_RADIO + s)) m_trigger.m_nRatingSystem = static_cast<int16_t>(s);
  for (size_t i = 0; i < kVChipContentOrder.size(); ++i) {
    const int id = IDC_V_CHIP_RATING_V_VIOLENCE_FANTASY_VIOLENCE_CHECK + static_cast<int>(i);
    // UpdateContent shows a disabled box as unchecked whatever its flag says. Reading it would
    // clear the flag, so it is skipped and the flag survives until the box is enabled again.
    if (!GetDlgItem(id) || !GetDlgItem(id)->isEnabled()) continue;
    if (GetCheck(id))
      m_trigger.m_wContentFlags |= kVChipContentOrder[i];
    else
      m_trigger.m_wContentFlags &= static_cast<uint16_t>(~kVChipContentOrder[i]);
  }
}

// Fills the combo with the names of the current system and selects the rating the trigger holds
// for it.
void CVChipTriggerDlg::ShowSystem() {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_V_CHIP_RATING_RATING_COMBO));
  if (combo) {
    m_bFilling = true;
    combo->clear();
    for (const char* name : VChipRatingNames(m_trigger.m_nRatingSystem)) combo->addItem(QString::fromUtf8(name));
    combo->setCurrentIndex(VChipRatingOf(m_trigger, m_trigger.m_nRatingSystem));
    m_bFilling = false;
  }
  // Called directly, because the combo's own handler returns early during the refill.
  UpdateContent();
}

// Which boxes apply depends on the trigger's present system and rating, so this runs after every
// change of either. Only the display changes here; the trigger's flags stay.
void CVChipTriggerDlg::UpdateContent() {
  for (size_t i = 0; i < kVChipContentOrder.size(); ++i) {
    const int id = IDC_V_CHIP_RATING_V_VIOLENCE_FANTASY_VIOLENCE_CHECK + static_cast<int>(i);
    const bool bEnabled = VChipContentEnabled(m_trigger, kVChipContentOrder[i]);
    EnableDlgItem(id, bEnabled);
    SetCheck(id, bEnabled && (m_trigger.m_wContentFlags & kVChipContentOrder[i]) ? 1 : 0);
  }
}

void CVChipTriggerDlg::OnOK() {
  if (!UpdateData(true)) return;
  // The exchange covers just the start and stop texts, so the rating controls are read here.
  // Normalising comes last, to act on the final system, rating and flags.
  ReadControls();
  NormaliseVChipTrigger(m_trigger);
  EndDialog(IDOK);
}

// ---- V-chip properties ----

CVChipPropertiesDlg::CVChipPropertiesDlg(const CVChipTriggerList& pool, QWidget* pParent)
    : CDialog(IDD_V_CHIP_PROPERTIES, pParent), m_fields(FieldsOfVChipProperties(pool)) {
  // Covers every check box id from the first to the last, so these ids must stay consecutive.
  for (int id = IDC_V_CHIP_PROPERTIES_CONTENT_ADVISORY_THE_RATING_CHECK; id <= IDC_V_CHIP_PROPERTIES_CALL_LETTERS_CHECK; ++id) OnClicked(this, id, [this] { UpdateControls(); });
}

bool CVChipPropertiesDlg::Edit(CVChipTriggerList& pool, QWidget* pParent) {
  CVChipPropertiesDlg dlg(pool, pParent);
  if (dlg.DoModal() != IDOK) return false;
  // OnOK has already tried the same fields on an empty list; the result still counts, and an error
  // from the real pool gives false.
  return StoreVChipProperties(dlg.m_fields, pool).empty();
}

void CVChipPropertiesDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_V_CHIP_PROPERTIES_NETWORK_NAME_EDIT, m_fields.strNetworkName);
  DDX_Text(dx, IDC_V_CHIP_PROPERTIES_CALL_LETTERS_EDIT, m_fields.strCallLetters);
  // Packet class c uses the check box and the interval field at offset c, so both runs of ids must
  // follow the order of the classes.
  for (int c = 0; c < kVChipPacketClassCount; ++c) {
    VChipPacketSend& p = m_fields.packets[static_cast<size_t>(c)];
    int bSend = p.m_bSend ? 1 : 0;
    int nInterval = p.m_nIntervalSeconds;
    DDX_Check(dx, IDC_V_CHIP_PROPERTIES_CONTENT_ADVISORY_THE_RATING_CHECK + c, bSend);
    // The interval of a class that is not sent keeps its value whatever its (disabled) field holds.
    if (!dx.m_bSaveAndValidate || bSend) DDX_Range(dx, IDC_V_CHIP_PROPERTIES_2188_EDIT + c, nInterval, 1, 3600);
    // Leaves before this class's values are stored. Classes handled earlier in the loop already
    // have their new values in m_fields, but the pool is not touched until Edit stores them.
    if (dx.Failed()) return;
    p.m_bSend = bSend != 0;
    p.m_nIntervalSeconds = nInterval;
  }
  int bTwice = m_fields.bSendTwice ? 1 : 0;
  DDX_Check(dx, IDC_V_CHIP_PROPERTIES_SEND_EACH_PACKET_TWICE_CHECK, bTwice);
  m_fields.bSendTwice = bTwice != 0;
}

void CVChipPropertiesDlg::UpdateControls() {
  // An interval can be edited only while its class is being sent, which matches the exchange: it
  // reads the field in that case alone.
  for (int c = 0; c < kVChipPacketClassCount; ++c) EnableDlgItem(IDC_V_CHIP_PROPERTIES_2188_EDIT + c, GetCheck(IDC_V_CHIP_PROPERTIES_CONTENT_ADVISORY_THE_RATING_CHECK + c) != 0);
}

void CVChipPropertiesDlg::OnOK() {
  if (!UpdateData(true)) return;
  // A trial run on a throwaway list finds errors while the dialog can still stay open, and keeps
  // the real pool unchanged until Edit stores the accepted fields.
  CVChipTriggerList probe;
  const std::string err = StoreVChipProperties(m_fields, probe);
  if (!err.empty()) {
    ShowMessageBox(this, err, ReportButtons::Ok, ReportIcon::Warning);
    return;
  }
  EndDialog(IDOK);
}
