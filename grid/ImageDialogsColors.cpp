// "Image Colors": the colours and background of rendered captions and subtitles for the current device.
#include "grid/ImageDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdlib>
#include <map>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "ui/core/CaptionColorTable.h"
#include "ui/qt/CColorButton.h"
#include "ui/qt/CColorMenu.h"
#include "ui/qt/MessageBox.h"

namespace {

// Lets the user edit the rendering colours of one device type on a working copy. The rules are
// built from the device type, Load fills the copy from the document, the settings and the row, and
// the window changes that copy in place. Swatches and the background combo write to it at once,
// while the translucency and the check boxes are read when OK is pressed. Store runs only after an
// accepted dialog, so Cancel simply drops the copy. What is shown, what is enabled and which
// picker a swatch opens come from the rules alone, not from the edited values.
bool IsOneOf(int n, std::initializer_list<int> set) {
  for (int v : set)
    if (v == n) return true;
  return false;
}

// These types use palette mode without being caption devices. The constructor, ControlStates and
// Store all ask here, so the border swatch is shown and its colour saved for the same types.
bool IsSubtitleCard(int nType) { return IsOneOf(nType, {13, 14, 30}); }

// The index of a swatch's colour in the values' four (background, foreground, border, attribute).
int ColorSlot(int nSwatch) {
  // The preview swatch has no slot and gives -1, which ColorOf turns into the preview background.
  // The order must match the one in which Load fills the four colours and Store reads them.
  switch (nSwatch) {
    case kSwatchBackground: return 0;
    case kSwatchForeground: return 1;
    case kSwatchBorder: return 2;
    case kSwatchAttribute: return 3;
    default: return -1;
  }
}

// The palette positions kept in a document may be anything its file held: shown inside the palettes.
int ShownBackgroundIndex(int n) { return n >= 0 && n <= 7 ? n : 0; }
// Counted from 1, unlike the background position: a stored 0 shows as 1 and a stored 12 as 8. Load
// takes 1 off again before it looks the colour up.
int ShownForegroundIndex(int n) { return std::clamp(n, 1, 8); }

}  // namespace

// ---- Image colour rules ---------------------------------------------------------------------------------

ImageColorsRules::ImageColorsRules(int nDeviceType, bool bCaptionDevice)
    : m_nType(nDeviceType), m_bCaptionDevice(bCaptionDevice),
      m_bPaletteMode(bCaptionDevice || IsSubtitleCard(nDeviceType)) {}

bool ImageColorsRules::UsesSixteenColors() const { return IsOneOf(m_nType, {15, 16, 39}); }

// Load and Store both choose the setting through this test, so an edited preview colour goes back
// to the setting it came from.
bool ImageColorsRules::PreviewIsTransparentBckgnd() const { return IsOneOf(m_nType, {17, 18, 31, 40, 46}); }

// The position in this list is the type number itself, since the window stores the combo's index
// as the background type. "Transparent" stands last so that leaving it out does not renumber the
// others.
std::vector<std::string> ImageColorsRules::BackgroundTypes() const {
  std::vector<std::string> types = {"Normal", "Black Box", "Fill Row"};  // strings 400 to 402
  if (!m_bCaptionDevice) types.emplace_back("Transparent");            // 403
  return types;
}

// For these types Load replaces the stored type with the black box, and ControlStates disables the
// combo and hides the translucency controls.
bool ImageColorsRules::BackgroundTypeFixed() const { return IsOneOf(m_nType, {15, 16, 19, 27, 28, 29, 39, 41}); }

// Depends only on what the constructor was given, so the answer stays the same while the dialog is
// open. Type 13 on a device that is no caption device, for example, hides the attribute swatch but
// shows the border swatch and the translucency; type 19 hides the translucency and the whole
// colour group.
ImageColorsRules::Controls ImageColorsRules::ControlStates() const {
  Controls c{};
  c.bAttributeShown = !m_bPaletteMode;
  c.bBorderShown = !m_bPaletteMode || IsSubtitleCard(m_nType);
  c.bTranslucencyShown = !m_bCaptionDevice && !BackgroundTypeFixed();
  c.bTranslucencyEnabled = !m_bCaptionDevice;
  c.bColorGroupShown = !IsOneOf(m_nType, {19, 27, 28});
  c.bAntiAliasEnabled = IsOneOf(m_nType, {15, 16, 29, 39, 41});
  c.bBackgroundTypeEnabled = !BackgroundTypeFixed();
  return c;
}

// The preview background is tested first because it is never tied to a palette. The palette tests
// come before the sixteen colours, so a caption device gets the menus whatever its type number.
// The border swatch of a subtitle card matches none of these and ends at the colour chooser.
ImageColorsRules::Picker ImageColorsRules::PickerFor(int nSwatch) const {
  if (nSwatch == kSwatchPreview) return Picker::ColorChooser;
  if (m_bPaletteMode && nSwatch == kSwatchBackground) return Picker::BackgroundMenu;
  if (m_bPaletteMode && nSwatch == kSwatchForeground) return Picker::ForegroundMenu;
  return UsesSixteenColors() ? Picker::SixteenColors : Picker::ColorChooser;
}

// The first argument is the palette kind: 0 for the background, 1 for the foreground. Other
// swatches have no menu, and 0 checks nothing.
int ImageColorsRules::MenuCommandFor(int nSwatch, const ImageColorsValues& v) const {
  if (nSwatch == kSwatchBackground) return RgbToColorCommand(0, v.colors[0]);
  if (nSwatch == kSwatchForeground) return RgbToColorCommand(1, v.colors[1]);
  return 0;
}

// A command outside the colour range leaves the values untouched, so a menu closed without a
// choice changes nothing. The index and the colour are set together because Store writes both, and
// they must name the same palette entry.
void ImageColorsRules::TakeMenuCommand(int nSwatch, int nCommand, ImageColorsValues& v) {
  if (nCommand < kColorCommandFirst || nCommand > kColorCommandLast) return;
  if (nSwatch == kSwatchForeground) {
    // The result counts from 1: the command seven above kColorCommandFirst gives index 7, the
    // default of the field.
    v.nForegroundIndex = nCommand - kColorCommandFirst;
    v.colors[1] = ColorCommandToRgb(nCommand);
  } else if (nSwatch == kSwatchBackground) {
    v.nBackgroundIndex = ColorCommandToPaletteIndex(nCommand);
    v.colors[0] = ColorCommandToRgb(nCommand);
  }
}

// Gathers the values from three places: the document's block of the type, the row's own background
// and the settings. The default box is not loaded and so starts unticked.
ImageColorsValues ImageColorsRules::Load(const CQuilloDoc& doc, const CConfiguration& cfg, int nRow) const {
  DeviceAttribsBlock block;
  doc.GetDeviceAttribs(block, m_nType);
  ImageColorsValues v;
  v.previewBackground =
      static_cast<COLORREF>(PreviewIsTransparentBckgnd() ? cfg.m_TransparentBckgnd : cfg.m_ImageAreaBckgnd);
  v.bGlobal = doc.m_bGlobalColors;
  int rowType = 0, rowValue = 0;
  // When the row has no background to give, both numbers are reset, so it opens as type 0 with
  // palette position 0.
  if (!doc.GetRowBackground(nRow, rowType, rowValue)) rowType = rowValue = 0;
  // With the global flag the type comes from the device block, otherwise from the row. The same
  // flag decides below where the background palette position is read.
  int type = v.bGlobal ? block.BckgndType : rowType;
  if (BackgroundTypeFixed()) type = kBackgroundBox;
  // A type the combo does not list (a caption device's transparent rows) shows as Normal.
  if (type < 0 || type >= static_cast<int>(BackgroundTypes().size())) type = kBackgroundNormal;
  v.nBackgroundType = type;
  // Same order as ColorSlot: background, foreground, border, attribute.
  v.colors = {block.BckgndColor, block.ForgndColor, block.BorderColor, block.AttribColor};
  v.nForegroundIndex = doc.m_nForegroundIndex;
  v.nBackgroundIndex = v.bGlobal ? doc.m_nGlobalBackgroundIndex : rowValue;
  // In palette mode the indices decide, and the block's background and foreground colours are
  // replaced by the palette's. The indices are brought into range first because they are used for
  // the lookup.
  if (m_bPaletteMode) {
    v.nForegroundIndex = ShownForegroundIndex(v.nForegroundIndex);
    v.nBackgroundIndex = ShownBackgroundIndex(v.nBackgroundIndex);
    v.colors[0] = GetPaletteColor(0, v.nBackgroundIndex);
    // The index counts from 1 and the palette from 0, so index 7 reads entry 6.
    v.colors[1] = GetPaletteColor(1, v.nForegroundIndex - 1);
  }
  // Taken over as stored, without a range check. The window limits only its slider, and OnOk
  // checks the field when it is shown.
  v.nTranslucency = block.Transparency;
  v.bAntiAliasing = block.AntiAliasing;
  return v;
}

// Builds the complete block first and writes it to the document in one call; the defaults are then
// taken from that same block.
void ImageColorsRules::Store(const ImageColorsValues& v, CQuilloDoc& doc, CConfiguration& cfg, int nRow,
                             CaptionDeviceBlock* pFacadeBlock, const std::function<void(int, int)>& setRowType) const {
  DeviceAttribsBlock block;
  // Starting from the stored block keeps the fields that are not edited here. In palette mode, for
  // instance, the attribute colour has no swatch and must survive the write.
  doc.GetDeviceAttribs(block, m_nType);
  (PreviewIsTransparentBckgnd() ? cfg.m_TransparentBckgnd : cfg.m_ImageAreaBckgnd) =
      static_cast<int>(v.previewBackground);
  // The block takes the type even when it is not meant for all records; Load reads it back from
  // there only while the global flag is set.
  block.BckgndType = v.nBackgroundType;
  // A background type that is not for all records is the row's own.
  if (!v.bGlobal && nRow >= 1 && nRow <= doc.GetRowCount()) {
    // A callback takes the place of the direct write, so the caller can record the change its own
    // way. A row number outside the document reaches neither branch.
    if (setRowType)
      setRowType(nRow, v.nBackgroundType);
    else
      doc.SetRowBackgroundType(nRow, v.nBackgroundType);
  }
  if (m_bPaletteMode) {
    doc.m_nForegroundIndex = v.nForegroundIndex;
    doc.m_nGlobalBackgroundIndex = v.nBackgroundIndex;
    // Hands the new indices to the device's current block as well, so it need not be loaded again
    // to use them. A null pointer skips this.
    if (pFacadeBlock) {
      pFacadeBlock->DefForgndIndex = v.nForegroundIndex;
      pFacadeBlock->DefBckgndIndex = v.nBackgroundIndex;
    }
    block.BckgndColor = v.colors[0];
    block.ForgndColor = v.colors[1];
    // The subtitle cards show their border swatch in palette mode too: what it shows is kept.
    if (IsSubtitleCard(m_nType)) block.BorderColor = v.colors[2];
  } else {
    block.BckgndColor = v.colors[0];
    block.ForgndColor = v.colors[1];
    block.BorderColor = v.colors[2];
    block.AttribColor = v.colors[3];
  }
  block.Transparency = v.nTranslucency;
  block.AntiAliasing = v.bAntiAliasing;
  // Has to follow all the field assignments above, since the block is a local copy until this
  // call.
  doc.SetDeviceAttribs(block, m_nType);
  doc.m_bGlobalColors = v.bGlobal;
  // The defaults receive the block just built, with this type's colours, background type and
  // translucency. Without the box the settings change only in their preview background.
  if (v.bSetDefault) {
    cfg.SetDeviceAttribs(m_nType, block.ToBytes());
    cfg.m_UseGlobalColors = v.bGlobal ? 1 : 0;
  }
}

// ---- Image Colors ---------------------------------------------------------------------------------------

namespace {

// Works on references to objects that Edit holds for the whole modal run, so the window must not
// outlive that call. Picks go straight into m_v, even before OK; Edit decides afterwards whether
// they count.
class CImageColorsWindow : public QDialog {
public:
  // Creates all widgets before the closing ShowSwatches and ShowControls, which use the pointers
  // and both maps without checking them. Start values are set before the signals are connected, so
  // filling in the controls does not run the handlers.
  CImageColorsWindow(QWidget* pParent, const ImageColorsRules& rules, ImageColorsValues& v,
                     const CCaptionControl& facade, const ImageColorsPickers& pickers)
      : QDialog(pParent), m_rules(rules), m_v(v), m_facade(facade), m_pickers(pickers) {
    setWindowTitle("Image Colors");
    auto* lay = new QVBoxLayout(this);

    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(new QLabel("Preview background:"));
    AddSwatch(kSwatchPreview, previewRow);
    previewRow->addWidget(new QLabel("-- click to change"));
    previewRow->addStretch();
    lay->addLayout(previewRow);

    auto* bg = new QGroupBox("Background");
    auto* bgLay = new QGridLayout(bg);
    bgLay->addWidget(new QLabel("Background type:"), 0, 0);
    m_pType = new QComboBox;
    m_pType->setObjectName("1022");
    // Items are added in the order of the rules' list, so an item's index is its background type.
    for (const std::string& t : rules.BackgroundTypes()) m_pType->addItem(QString::fromStdString(t));
    m_pType->setCurrentIndex(v.nBackgroundType);
    bgLay->addWidget(m_pType, 0, 1, 1, 2);
    m_pTranslucencyLabel = new QLabel("Translucency:");
    m_pTranslucency = new QLineEdit(QString::number(v.nTranslucency));
    m_pTranslucency->setObjectName("1063");
    // Admits an empty field and numbers up to 9999; the real limit of 255 is enforced in OnOk.
    m_pTranslucency->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), this));
    m_pTranslucency->setMaximumWidth(50);
    m_pSlider = new QSlider(Qt::Horizontal);
    m_pSlider->setObjectName("1055");
    m_pSlider->setRange(0, 255);
    m_pSlider->setTickInterval(10);
    m_pSlider->setTickPosition(QSlider::TicksBelow);
    m_pSlider->setMinimumWidth(200);
    // Set before the slider is connected to the field: a stored 300 puts the slider at 255 while
    // the field still shows 300.
    m_pSlider->setValue(std::clamp(v.nTranslucency, 0, 255));
    bgLay->addWidget(m_pTranslucencyLabel, 1, 0);
    bgLay->addWidget(m_pTranslucency, 1, 1);
    bgLay->addWidget(m_pSlider, 1, 2);
    auto* ends = new QHBoxLayout;
    m_pTransparentLabel = new QLabel("0 = transparent");
    m_pOpaqueLabel = new QLabel("255 = opaque");
    ends->addWidget(m_pTransparentLabel);
    ends->addStretch();
    ends->addWidget(m_pOpaqueLabel);
    bgLay->addLayout(ends, 2, 2);
    lay->addWidget(bg);
    // Moving the slider writes the field; leaving the field moves the slider (the field keeps what was typed
    // until OK checks it).
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int n) { m_pTranslucency->setText(QString::number(n)); });
    connect(m_pTranslucency, &QLineEdit::editingFinished, this, [this] {
      // Without the blocker the slider's signal would overwrite the typed text. After typing 400
      // the slider stands at 255 and the field keeps 400 for OnOk to refuse; an empty field moves
      // the slider to 0.
      const QSignalBlocker block(m_pSlider);
      m_pSlider->setValue(std::clamp(std::atoi(m_pTranslucency->text().toStdString().c_str()), 0, 255));
    });
    // The index is -1 when nothing is selected, and the last valid type is then kept.
    connect(m_pType, &QComboBox::currentIndexChanged, this, [this](int n) {
      if (n >= 0) m_v.nBackgroundType = n;
      ShowControls();
    });

    m_pGroup = new QGroupBox("Default Caption/Subtitle Colors");
    m_pGroup->setObjectName("group");
    auto* g = new QGridLayout(m_pGroup);
    struct SwatchRow {
      int nId;
      const char* pszText;
      int nRow, nCol;
    };
    // Labels go into columns 0 and 2, and each swatch into the column to the right of its label.
    // That makes the grid four columns wide, which the check box below spans.
    const SwatchRow swatches[] = {{kSwatchBackground, "Background:", 0, 0},
                                  {kSwatchForeground, "Foreground:", 0, 2},
                                  {kSwatchBorder, "Border/Anti-Alias1:", 1, 0},
                                  {kSwatchAttribute, "Attribute/Anti-Alias2:", 1, 2}};
    for (const SwatchRow& s : swatches) {
      auto* label = new QLabel(s.pszText);
      label->setObjectName("label" + QString::number(s.nId));
      // Kept by swatch id so that ShowControls can hide a label together with its button.
      m_labels[s.nId] = label;
      g->addWidget(label, s.nRow, s.nCol);
      auto* cell = new QHBoxLayout;
      AddSwatch(s.nId, cell);
      cell->addStretch();
      g->addLayout(cell, s.nRow, s.nCol + 1);
    }
    m_pAntiAlias = new QCheckBox("Use anti-aliasing colors when rendering subtitles.");
    m_pAntiAlias->setObjectName("1021");
    m_pAntiAlias->setChecked(v.bAntiAliasing);
    g->addWidget(m_pAntiAlias, 2, 0, 1, 4);
    lay->addWidget(m_pGroup);

    m_pGlobal = new QCheckBox("Use the same background type for all records");
    m_pGlobal->setObjectName("1023");
    m_pGlobal->setChecked(v.bGlobal);
    m_pDefault = new QCheckBox("Set as the default for all new documents.");
    m_pDefault->setObjectName("1020");
    lay->addWidget(m_pGlobal);
    lay->addWidget(m_pDefault);
    connect(m_pGlobal, &QCheckBox::toggled, this, [this] { ShowControls(); });
    connect(m_pAntiAlias, &QCheckBox::toggled, this, [this] { ShowControls(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK");
    ok->setObjectName("ok");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("cancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    ShowSwatches();
    ShowControls();
  }

private:
  // Must have run for a swatch before ShowControls or OnSwatch asks for it. The click handler
  // captures the id, from which OnSwatch finds both the button and the colour.
  void AddSwatch(int nId, QBoxLayout* lay) {
    auto* b = new CColorButton;
    b->setObjectName(QString::number(nId));
    b->setFixedSize(44, 24);
    lay->addWidget(b);
    m_swatches[nId] = b;
    connect(b, &QAbstractButton::clicked, this, [this, nId] { OnSwatch(nId); });
  }

  // Returns a reference into m_v, so whatever a picker assigns to it is already in the values.
  COLORREF& ColorOf(int nSwatch) {
    const int slot = ColorSlot(nSwatch);
    return slot < 0 ? m_v.previewBackground : m_v.colors[static_cast<size_t>(slot)];
  }

  void ShowSwatches() {
    for (auto& [id, b] : m_swatches) {
      // The colour is a plain member of the button, so setting it does not repaint; update() has
      // to follow.
      b->m_color = ColorOf(id);
      b->update();
    }
  }

  // What is shown and enabled, after every change.
  void ShowControls() {
    const ImageColorsRules::Controls c = m_rules.ControlStates();
    // Indexing the map with an id that was never added would insert a null pointer and crash here,
    // so the constructor creates the border and attribute swatches for every device and they are
    // only hidden.
    m_labels[kSwatchAttribute]->setVisible(c.bAttributeShown);
    m_swatches[kSwatchAttribute]->setVisible(c.bAttributeShown);
    m_labels[kSwatchBorder]->setVisible(c.bBorderShown);
    m_swatches[kSwatchBorder]->setVisible(c.bBorderShown);
    // The casts give the list a single element type, which the loop needs because the widgets are
    // of different classes.
    for (QWidget* w : {static_cast<QWidget*>(m_pTranslucencyLabel), static_cast<QWidget*>(m_pTranslucency),
                       static_cast<QWidget*>(m_pSlider), static_cast<QWidget*>(m_pTransparentLabel),
                       static_cast<QWidget*>(m_pOpaqueLabel)}) {
      w->setVisible(c.bTranslucencyShown);
      w->setEnabled(c.bTranslucencyEnabled);
    }
    m_pType->setEnabled(c.bBackgroundTypeEnabled);
    // Hiding the group also hides the swatches and the anti-aliasing box inside it, whatever their
    // own flags say.
    m_pGroup->setVisible(c.bColorGroupShown);
    m_pAntiAlias->setEnabled(c.bAntiAliasEnabled);
  }

  // Asks the rules which picker belongs to the swatch, lets it change m_v, then repaints every
  // swatch from the values.
  void OnSwatch(int nSwatch) {
    CColorButton* b = m_swatches[nSwatch];
    COLORREF& color = ColorOf(nSwatch);
    switch (m_rules.PickerFor(nSwatch)) {
      case ImageColorsRules::Picker::BackgroundMenu:
      case ImageColorsRules::Picker::ForegroundMenu: {
        const int kind = nSwatch == kSwatchBackground ? 0 : 1;
        const int checked = m_rules.MenuCommandFor(nSwatch, m_v);
        int command = 0;
        if (m_pickers.pickMenu) {
          command = m_pickers.pickMenu(kind, checked, b);
        } else {
          CColorMenu menu(kind, this);
          menu.CheckColorCommand(checked);
          command = menu.Track(b->mapToGlobal(QPoint(0, b->height())));
        }
        // The menu's result goes through the rules instead of the colour reference, because the
        // palette index has to change along with the colour.
        ImageColorsRules::TakeMenuCommand(nSwatch, command, m_v);
        break;
      }
      case ImageColorsRules::Picker::SixteenColors:
        if (m_pickers.pickSixteen) {
          const auto& palette = m_rules.SixteenColorPalette() == 0 ? m_facade.m_paletteDvd
                                                                   : m_facade.m_paletteScenarist;
          // The result is not looked at, so a picker that is cancelled must leave the colour it
          // was handed unchanged. The same holds for pickColor below.
          m_pickers.pickSixteen(palette, color, this);
          break;
        }
        [[fallthrough]];
      case ImageColorsRules::Picker::ColorChooser:
        if (m_pickers.pickColor) {
          m_pickers.pickColor(color, this);
        } else {
          const QColor chosen = QColorDialog::getColor(
              QColor(GetRValue(color), GetGValue(color), GetBValue(color)), this, "Color");
          // A cancelled chooser returns an invalid colour, and the old one stays.
          if (chosen.isValid()) color = RGB(chosen.red(), chosen.green(), chosen.blue());
        }
        break;
    }
    ShowSwatches();
    ShowControls();
  }

  // Checks the translucency before it copies anything, so a refused number leaves the dialog open
  // with the values as they were.
  void OnOk() {
    const ImageColorsRules::Controls c = m_rules.ControlStates();
    // A hidden field is neither checked nor read; the translucency that was loaded goes back
    // unchanged.
    if (c.bTranslucencyShown) {
      const QString text = m_pTranslucency->text();
      // atoi would read an empty field as 0, a valid translucency. Using -1 makes it fail the
      // range check instead.
      const int n = text.isEmpty() ? -1 : std::atoi(text.toStdString().c_str());
      if (!ImageColorsRules::TranslucencyInRange(n)) {
        ShowMessageBox(this, "Please enter an integer between 0 and 255.", ReportButtons::Ok, ReportIcon::Warning);
        m_pTranslucency->setFocus();
        m_pTranslucency->selectAll();
        return;
      }
      m_v.nTranslucency = n;
    }
    if (m_pType->currentIndex() >= 0) m_v.nBackgroundType = m_pType->currentIndex();
    m_v.bAntiAliasing = m_pAntiAlias->isChecked();
    m_v.bGlobal = m_pGlobal->isChecked();
    m_v.bSetDefault = m_pDefault->isChecked();
    accept();
  }

  const ImageColorsRules& m_rules;
  ImageColorsValues& m_v;
  const CCaptionControl& m_facade;
  const ImageColorsPickers& m_pickers;
  std::map<int, CColorButton*> m_swatches;
  std::map<int, QLabel*> m_labels;
  QComboBox* m_pType = nullptr;
  QLabel* m_pTranslucencyLabel = nullptr;
  QLineEdit* m_pTranslucency = nullptr;
  QSlider* m_pSlider = nullptr;
  QLabel* m_pTransparentLabel = nullptr;
  QLabel* m_pOpaqueLabel = nullptr;
  QGroupBox* m_pGroup = nullptr;
  QCheckBox* m_pAntiAlias = nullptr;
  QCheckBox* m_pGlobal = nullptr;
  QCheckBox* m_pDefault = nullptr;
};

}  // namespace

// The rules are fixed from the facade's device at the start and serve both Load and Store, so
// values are written back for the type they were read from. Store also gets the facade's own
// block, which brings the current device up to date along with the document.
bool CImageColorsDlg::Edit(QWidget* pParent, int nRow, CQuilloDoc& doc, CCaptionControl& facade, CConfiguration& cfg,
                           const ImageColorsPickers& pickers) {
  const ImageColorsRules rules(facade.GetDeviceIndex(), facade.IsCaptionDevice());
  ImageColorsValues v = rules.Load(doc, cfg, nRow);
  CImageColorsWindow dlg(pParent, rules, v, facade, pickers);
  if (dlg.exec() != QDialog::Accepted) return false;
  rules.Store(v, doc, cfg, nRow, &facade.GetBlock(), pickers.setRowType);
  return true;
}
