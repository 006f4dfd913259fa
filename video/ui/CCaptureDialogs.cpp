// The capture format and settings dialogs and the capture menu.
#include "video/ui/CCaptureDialogs.h"

#include "video/CVideoCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shows the capture device's menu and two modal dialogs, and turns what the operator picks into
// calls on the video control. ShowCaptureMenu builds the menu from the control's entries and hands
// the chosen command to RunCaptureMenuCommand, which opens a dialog or passes the command on. The
// format dialog only collects a choice, applied by the caller after OK. The settings dialog writes
// to the device as its editors change; m_bShowing keeps values set by the code from being sent
// back, and m_controls holds the opening values that Cancel restores.
QString SizeText(int32_t w, int32_t h) { return QString("%1 x %2").arg(w).arg(h); }

}  // namespace

CCaptureFormatDlg::CCaptureFormatDlg(std::vector<CaptureFormat> formats, const CaptureFormat& current,
                                     QWidget* pParent)
    : QDialog(pParent), m_formats(std::move(formats)) {
  setWindowTitle("Video Format");
  auto* form = new QFormLayout;
  m_pPixel = new QComboBox(this);
  m_pSize = new QComboBox(this);
  form->addRow("&Pixel format:", m_pPixel);
  form->addRow("&Size:", m_pSize);
  // One pixel-format entry per code, in the device's order.
  for (const CaptureFormat& f : m_formats) {
    if (m_pPixel->findData(f.nFourcc) >= 0) continue;
    m_pPixel->addItem(QString::fromStdString(FourccText(f.nFourcc) + "  " + f.strName), f.nFourcc);
  }
  // findData gives -1 for a format the list does not hold; the first entry is selected then.
  const int pixel = std::max(m_pPixel->findData(current.nFourcc), 0);
  m_pPixel->setCurrentIndex(pixel);
  // Filled directly because the index signal is connected only below; connecting it earlier would
  // let setCurrentIndex fill the list a second time.
  FillSizes(m_pPixel->currentData().toUInt(), current.nWidth, current.nHeight);
  QObject::connect(m_pPixel, &QComboBox::currentIndexChanged, this, [this] {
    // The old size is read from the entry's text before FillSizes clears the list: "1280 x 720"
    // splits into 1280 and 720. An empty list gives a single part, and so 0 by 0.
    const QStringList wh = m_pSize->currentText().split(" x ");
    FillSizes(m_pPixel->currentData().toUInt(), wh.size() == 2 ? wh[0].toInt() : 0, wh.size() == 2 ? wh[1].toInt() : 0);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_formats.empty());
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* box = new QVBoxLayout(this);
  box->addLayout(form);
  box->addWidget(buttons);
}

// Lists the sizes of one pixel format. Each entry carries its index in m_formats, not its row, so
// that Chosen can find the whole format again. When no size matches, the combo box stays on its
// first entry; of equal matches the last one is selected.
void CCaptureFormatDlg::FillSizes(uint32_t nFourcc, int32_t nWidth, int32_t nHeight) {
  m_pSize->clear();
  for (size_t i = 0; i < m_formats.size(); ++i) {
    const CaptureFormat& f = m_formats[i];
    if (f.nFourcc != nFourcc) continue;
    m_pSize->addItem(SizeText(f.nWidth, f.nHeight), static_cast<int>(i));
    // The size kept across a change of pixel format when the new one has it too.
    if (f.nWidth == nWidth && f.nHeight == nHeight) m_pSize->setCurrentIndex(m_pSize->count() - 1);
  }
}

// Without a size entry there is no valid data and the result is a default CaptureFormat;
// RunCaptureMenuCommand tests the width before using it.
CaptureFormat CCaptureFormatDlg::Chosen() const {
  const int i = m_pSize->currentData().isValid() ? m_pSize->currentData().toInt() : -1;
  return i >= 0 && i < static_cast<int>(m_formats.size()) ? m_formats[static_cast<size_t>(i)] : CaptureFormat{};
}

CCaptureSettingsDlg::CCaptureSettingsDlg(CVideoCtrl* pVideo, QWidget* pParent)
    : QDialog(pParent), m_pVideo(pVideo), m_controls(pVideo != nullptr ? pVideo->GetCaptureControls()
                                                                         : std::vector<CaptureControl>{}) {
  setWindowTitle("Video Source");
  auto* form = new QFormLayout;
  // Raised while the editors take their first values: their signals are already connected, and
  // Apply would otherwise send each value straight back to the device.
  m_bShowing = true;
  for (const CaptureControl& c : m_controls) {
    const QString label = QString::fromStdString(c.strName) + ":";
    const uint32_t id = c.nId;
    if (c.kind == CaptureControlKind::kBoolean) {
      auto* check = new QCheckBox(this);
      QObject::connect(check, &QCheckBox::toggled, this, [this, id](bool on) { Apply(id, on ? 1 : 0); });
      m_editors[id] = check;
      form->addRow(label, check);
    } else if (c.kind == CaptureControlKind::kMenu) {
      auto* list = new QComboBox(this);
      for (const auto& [value, name] : c.menu) list->addItem(QString::fromStdString(name), value);
      // Connected after the entries are added, since the first entry of an empty combo box becomes
      // current and emits this signal. Index -1 means no selection and is not sent.
      QObject::connect(list, &QComboBox::currentIndexChanged, this, [this, id, list](int i) {
        if (i >= 0) Apply(id, list->itemData(i).toInt());
      });
      m_editors[id] = list;
      form->addRow(label, list);
    } else {
      auto* row = new QWidget(this);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      auto* slider = new QSlider(Qt::Horizontal, row);
      slider->setRange(c.nMin, c.nMax);
      slider->setSingleStep(c.nStep);
      // A tenth of the range but at least one step: 0 to 255 pages by 25, while 0 to 5 with step 1
      // pages by 1 instead of 0.
      slider->setPageStep(std::max(c.nStep, (c.nMax - c.nMin) / 10));
      slider->setMinimumWidth(200);
      auto* value = new QLabel(row);
      value->setMinimumWidth(48);
      value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      h->addWidget(slider);
      h->addWidget(value);
      QObject::connect(slider, &QSlider::valueChanged, this, [this, id, value](int v) {
        value->setNum(v);
        Apply(id, v);
      });
      m_editors[id] = slider;
      form->addRow(label, row);
    }
    Show(c, c.nValue);
  }
  m_bShowing = false;
  if (m_controls.empty()) form->addRow(new QLabel("The device has no settings.", this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* defaults = buttons->addButton("&Default", QDialogButtonBox::ResetRole);
  defaults->setEnabled(!m_controls.empty());
  QObject::connect(defaults, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* box = new QVBoxLayout(this);
  box->addLayout(form);
  box->addWidget(buttons);
}

QWidget* CCaptureSettingsDlg::Editor(uint32_t nId) const {
  const auto it = m_editors.find(nId);
  return it != m_editors.end() ? it->second : nullptr;
}

// Finds the kind of editor by casting, so an id without one does nothing. The editors' signals
// still fire, which is why callers raise m_bShowing first. A value missing from a menu leaves no
// selection, and a slider clamps to its range, so the label takes slider->value() rather than
// nValue.
void CCaptureSettingsDlg::Show(const CaptureControl& c, int32_t nValue) {
  QWidget* w = Editor(c.nId);
  if (auto* check = dynamic_cast<QCheckBox*>(w)) {
    check->setChecked(nValue != 0);
  } else if (auto* list = dynamic_cast<QComboBox*>(w)) {
    list->setCurrentIndex(list->findData(nValue));
  } else if (auto* slider = dynamic_cast<QSlider*>(w)) {
    slider->setValue(nValue);
    // The value label follows the slider's signal only when the value changed.
    if (auto* label = slider->parentWidget()->findChild<QLabel*>()) label->setNum(slider->value());
  }
}

void CCaptureSettingsDlg::Apply(uint32_t nId, int32_t nValue) {
  if (!m_bShowing && m_pVideo != nullptr) m_pVideo->SetCaptureControl(nId, nValue);
}

// Each editor is changed silently and its default then sent once, even if the editor already
// showed it and emitted no signal. The flag must be down again before Apply, which drops calls
// while it is up.
void CCaptureSettingsDlg::RestoreDefaults() {
  for (const CaptureControl& c : m_controls) {
    m_bShowing = true;
    Show(c, c.nDefault);
    m_bShowing = false;
    Apply(c.nId, c.nDefault);
  }
}

void CCaptureSettingsDlg::reject() {
  // Cancel takes back what was changed while the dialog was open.
  if (m_pVideo != nullptr) {
    // Sends back every opening value, changed or not. QDialog routes Escape and the window's close
    // button through reject too, so they restore as well.
    for (const CaptureControl& c : m_controls) m_pVideo->SetCaptureControl(c.nId, c.nValue);
  }
  QDialog::reject();
}

bool RunCaptureMenuCommand(CVideoCtrl* pVideo, QWidget* pParent, int nCommand) {
  if (pVideo == nullptr) return false;
  if (nCommand == CVideoCtrl::kCaptureMenuFormat && pVideo->HasCaptureMenu()) {
    CaptureFormat current;
    pVideo->GetCaptureFormat(&current);
    CCaptureFormatDlg dlg(pVideo->GetCaptureFormats(), current, pParent);
    if (dlg.exec() != QDialog::Accepted) return false;
    const CaptureFormat chosen = dlg.Chosen();
    return chosen.nWidth > 0 && (chosen.SameAs(current) || pVideo->SetCaptureFormat(chosen));
  }
  if (nCommand == CVideoCtrl::kCaptureMenuSettings && pVideo->HasCaptureMenu()) {
    CCaptureSettingsDlg dlg(pVideo, pParent);
    return dlg.exec() == QDialog::Accepted;
  }
  return pVideo->OnCaptureMenuCommand(nCommand);
}

bool ShowCaptureMenu(CVideoCtrl* pVideo, QWidget* pParent, const QPoint& screenPoint) {
  if (pVideo == nullptr || !pVideo->HasCaptureMenu()) return false;
  QMenu menu(pParent);
  QMenu* inputs = nullptr;
  for (const CVideoCtrl::MenuEntry& e : pVideo->GetCaptureMenu()) {
    if (e.strText.empty()) {
      menu.addSeparator();
      continue;
    }
    // Input entries go under "Video Input".
    const size_t tab = e.strText.find('\t');
    QAction* a;
    // The text before the tab names the submenu, the text after it the entry. The first such entry
    // creates and names the submenu; later ones join it whatever their own prefix.
    if (tab != std::string::npos) {
      if (inputs == nullptr) inputs = menu.addMenu(QString::fromStdString(e.strText.substr(0, tab)));
      a = inputs->addAction(QString::fromStdString(e.strText.substr(tab + 1)));
    } else {
      a = menu.addAction(QString::fromStdString(e.strText));
    }
    a->setCheckable(e.bChecked);
    a->setChecked(e.bChecked);
    a->setData(e.nCommand);
  }
  // exec waits until the menu closes and returns null when it was dismissed, so a dialog opens
  // only after the menu has gone.
  QAction* chosen = menu.exec(screenPoint);
  return chosen != nullptr && RunCaptureMenuCommand(pVideo, pParent, chosen->data().toInt());
}
