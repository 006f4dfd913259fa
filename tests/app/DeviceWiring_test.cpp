// The device windows on the running shell (offscreen): what start-up gives the facade (keyer, card settings,
// initialisation window, main window for the dial-up line), the device settings kept across runs, the
// program's channel and masks carried through the device windows, the subtitle card's pages in the
// properties sheet, the Codi font command and the keyer's and Cavena's settings windows of the device choice.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "devices/CCaptionControl.h"
#include "devices/CMagniCoder.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/ui/CCavenaCfgDlg.h"
#include "devices/ui/CCodiFontDlg.h"
#include "devices/ui/CCodiInitDlg.h"
#include "devices/ui/CCodiSetupFont.h"
#include "devices/ui/CMagniCoderConnectionDlg.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "grid/GridColumns.h"
#include "grid/GridMessages.h"
#include "platform/CSettingsStore.h"
#include "ui/core/CCommandRouter.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_boxes;

fs::path Root(const std::string& name) { return fs::path(QUILLO_BINARY_DIR) / "test-device-wiring" / name; }

// Every message box recorded in g_boxes (emptied first) and answered OK.
struct RecordedBoxes {
  RecordedBoxes() {
    g_boxes.clear();
    SetMessageBoxHook([](const MessageBoxRequest& r) {
      g_boxes.push_back(r.strText);
      return IDOK;
    });
  }
  ~RecordedBoxes() { SetMessageBoxHook({}); }
};

struct Shell : liveshell::FreshUser, RecordedBoxes, liveshell::RunningShell {
  // bFresh: the folders emptied first (a second run keeps the first one's settings).
  explicit Shell(const std::string& name, bool bFresh = true)
      : liveshell::FreshUser(name, "test-device-wiring", bFresh) {}
  CCaptionControl& Facade() { return *app.m_pCaptionControl; }
};

// Runs `act` once on the first visible window of type T among the application's windows, looked for by
// timer single shots every 10 ms. Past nLimitMs it stops looking and rejects every visible dialog, so that
// a window that is not the one expected ends the test instead of holding it.
template <class T>
class OnWindow {
public:
  explicit OnWindow(std::function<void(T&)> act, int nLimitMs = 5000) : m_act(std::move(act)), m_nLimit(nLimitMs) {
    m_clock.start();
    Next();
  }
  // A window already showing that is not the one to act on (the outer of two nested windows).
  void Skip(QWidget* w) { m_pSkip = w; }
  bool Seen() const { return m_bSeen; }
  bool TimedOut() const { return m_bTimedOut; }

private:
  void Next() { QTimer::singleShot(10, &m_context, [this] { Look(); }); }
  void Look() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* t = dynamic_cast<T*>(w);
      if (t == nullptr || !t->isVisible() || w == m_pSkip) continue;
      m_bSeen = true;
      m_act(*t);
      return;
    }
    if (m_clock.elapsed() < m_nLimit) return Next();
    m_bTimedOut = true;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) d->reject();
  }

  std::function<void(T&)> m_act;
  int m_nLimit;
  QElapsedTimer m_clock;
  QObject m_context;   // drops a pending look when the watcher goes
  QWidget* m_pSkip = nullptr;
  bool m_bSeen = false, m_bTimedOut = false;
};

QPushButton* DlgButton(QWidget& w, QDialogButtonBox::StandardButton b) {
  for (auto* box : w.findChildren<QDialogButtonBox*>())
    if (QPushButton* p = box->button(b)) return p;
  return nullptr;
}

std::vector<std::string> TabTitles(QWidget& w) {
  std::vector<std::string> v;
  if (auto* tabs = w.findChild<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i) v.push_back(tabs->tabText(i).toStdString());
  return v;
}

}  // namespace

TEST(DeviceWiring, StartUpGivesTheFacadeItsKeyerCardSettingsAndWindows) {
  Shell s("startup");
  ASSERT_TRUE(s.ok);
  ASSERT_NE(s.app.m_pMagniCoder, nullptr);
  EXPECT_EQ(s.Facade().GetKeyer(), s.app.m_pMagniCoder.get());
  EXPECT_EQ(s.Facade().GetCardSettings(), s.app.m_pDeviceSettings.get());
  auto* init = dynamic_cast<CCodiInitDlg*>(s.Facade().GetCodiInitUi());
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init->parentWidget(), &s.Frame());   // the main window owns it
  // The dial-up line posts its reconnection message to a registered window that is the main frame.
  const CMessageQueue::HWND h = s.Facade().GetTapi().GetMainWindow();
  EXPECT_EQ(h, s.Frame().GetSafeHwnd());
  EXPECT_NE(h, 0);
  EXPECT_TRUE(CUiLoop::Get().Messages().IsWindow(h));
}

TEST(DeviceWiring, DeviceAndKeyerSettingsOutliveTheRun) {
  {
    Shell s("persist");
    ASSERT_TRUE(s.ok);
    s.Facade().SelectDevice(kCapDevGenericSubtitles);
    s.app.m_pMagniCoder->DevType = 1;
    // A width map the card wrote into its store goes to the file with the rest.
    s.app.m_pDeviceSettings->SetBinary("Subtitle Settings\\CodiFontWidths\\Arial", "Widths", std::string(4, '\x07'));
  }
  CSettingsStore file;
  ASSERT_EQ(file.LoadFile((Root("persist") / "config" / CSettingsStore::kFileName).string()),
            CSettingsStore::LoadResult::Loaded);
  int cur = -1, devType = -1;
  EXPECT_TRUE(file.GetInt("Caption/Subtitle Common", "CurDevice", cur));
  EXPECT_EQ(cur, kCapDevGenericSubtitles);
  EXPECT_TRUE(file.GetInt("MagniCoder", "DevType", devType));
  EXPECT_EQ(devType, 1);
  std::string widths;
  EXPECT_TRUE(file.GetBinary("Subtitle Settings\\CodiFontWidths\\Arial", "Widths", widths));
  EXPECT_EQ(widths, std::string(4, '\x07'));
  // The next run starts with them.
  Shell again("persist", false);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.Facade().GetDeviceIndex(), kCapDevGenericSubtitles);
  EXPECT_EQ(again.app.m_pMagniCoder->DevType, 1);
}

TEST(DeviceWiring, CardSheetShowsTheFourCardPagesAndARefusedValueKeepsItOpen) {
  Shell s("sheet");
  ASSERT_TRUE(s.ok);
  s.Facade().SelectDevice(14);
  s.Facade().GetBlock().BlankFrames = 2;
  s.Facade().GetBlock().HorizShift = 115;
  std::vector<std::string> titles;
  int okClicks = 0;
  OnWindow<QDialog> act([&](QDialog& d) {
    titles = TabTitles(d);
    auto* tabs = d.findChild<QTabWidget*>();
    d.resize(640, 520);
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    const QString shot = QString::fromStdString((Root("sheet") / "card-sheet.png").string());
    d.grab().save(shot);
    // General: 1000 blink frames are refused, the sheet stays open on that page.
    QLineEdit* frames = nullptr;
    for (auto* e : tabs->widget(1)->findChildren<QLineEdit*>()) frames = e;
    ASSERT_NE(frames, nullptr);
    frames->setText("1000");
    DlgButton(d, QDialogButtonBox::Ok)->click();
    ++okClicks;
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(tabs->currentIndex(), 1);
    frames->setText("12");
    // Control: the horizontal shift.
    QLineEdit* shift = tabs->widget(0)->findChild<QLineEdit*>();
    ASSERT_NE(shift, nullptr);
    shift->setText("120");
    DlgButton(d, QDialogButtonBox::Ok)->click();
    ++okClicks;
  });
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_SUBTITLE_PROPERTIES));
  ASSERT_TRUE(act.Seen());
  EXPECT_EQ(titles, (std::vector<std::string>{"Control", "General", "Fonts", "Colors"}));
  EXPECT_EQ(okClicks, 2);
  ASSERT_FALSE(g_boxes.empty());   // the refusal was shown once
  EXPECT_EQ(s.Facade().GetBlock().BlankFrames, 12);
  EXPECT_EQ(s.Facade().GetBlock().HorizShift, 120);
  EXPECT_EQ(s.Facade().m_CodiSettingsChanged, 1);
}

namespace {

QCheckBox* CheckNamed(QWidget& w, const QString& prefix) {
  for (auto* c : w.findChildren<QCheckBox*>())
    if (c->text().startsWith(prefix)) return c;
  return nullptr;
}

QPushButton* ButtonNamed(QWidget& w, const QString& text) {
  for (auto* b : w.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Picks device type nType in the device choice's list as a user would.
void PickType(QDialog& d, int nType) {
  auto* list = d.findChild<QComboBox*>();
  ASSERT_NE(list, nullptr);
  const int i = list->findData(nType);
  ASSERT_GE(i, 0);
  list->setCurrentIndex(i);
  emit list->activated(i);
}

// The program's values as the caption sheet's Control page shows them.
struct ControlPageValues {
  int nChannel = -1;
  bool bPass1 = false, bPass2 = false, bCaption = false, bWink = false;
};

// Reads the caption sheet's Control page, then sets channel C3, field 1 pass-through only, caption data on
// and Wink off, and ends the sheet with OK.
void EditControlPage(QDialog& d, ControlPageValues& seen) {
  auto* tabs = d.findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  QWidget& page = *tabs->widget(0);
  auto* channel = page.findChild<QComboBox*>();
  QCheckBox* pass1 = CheckNamed(page, "Allow existing field 1");
  QCheckBox* pass2 = CheckNamed(page, "Allow existing field 2");
  QCheckBox* caption = CheckNamed(page, "Send caption data");
  QCheckBox* wink = CheckNamed(page, "Send Wink");
  ASSERT_TRUE(channel && pass1 && pass2 && caption && wink);
  seen = {channel->currentIndex(), pass1->isChecked(), pass2->isChecked(), caption->isChecked(), wink->isChecked()};
  channel->setCurrentIndex(2);
  pass1->setChecked(true);
  pass2->setChecked(false);
  caption->setChecked(true);
  wink->setChecked(false);
  DlgButton(d, QDialogButtonBox::Ok)->click();
}

}  // namespace

// The program's channel, pass-through mask and send flags go into the device block when the properties
// open (directly or from the device choice) and what the sheet changed goes back into the program.
TEST(DeviceWiring, ProgramMasksRoundTripThroughPropertiesAndDeviceChoice) {
  for (const bool bFromChoice : {false, true}) {
    SCOPED_TRACE(bFromChoice ? "from the device choice" : "properties");
    Shell s(bFromChoice ? "masks-choice" : "masks-props");
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.Facade().IsCaptionDevice(kCapDevVirtualEncoder));
    s.Facade().SelectDevice(kCapDevVirtualEncoder);
    CaptionDeviceBlock& b = s.Facade().GetBlock();
    b.Channel = 1;
    b.PassthroughMask = 0x1FF;
    b.SendCaptionData = b.SendWink = 1;
    CQuilloDoc& doc = *s.app.GetDocument();
    ASSERT_TRUE(doc.SetProgramChannel(1u << 5));
    ASSERT_TRUE(doc.SetProgramFieldMask(0xCC));
    ASSERT_TRUE(doc.SetExportCaptionData(false));
    ASSERT_TRUE(doc.SetExportWink(true));
    ControlPageValues seen;
    bool bSheet = false;
    OnWindow<QDialog> act([&](QDialog& d) {
      if (!bFromChoice) {
        bSheet = true;
        EditControlPage(d, seen);
        return;
      }
      PickType(d, kCapDevVirtualEncoder);
      QPushButton* props = ButtonNamed(d, "Caption &Properties");
      ASSERT_NE(props, nullptr);
      OnWindow<QDialog> sheet([&](QDialog& inner) {
        bSheet = true;
        EditControlPage(inner, seen);
      });
      sheet.Skip(&d);
      props->click();
      DlgButton(d, QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(s.Frame().ExecuteCommand(bFromChoice ? ID_CAPTION_DEVICE : ID_CAPTION_PROPERTIES));
    ASSERT_TRUE(act.Seen());
    ASSERT_TRUE(bSheet);
    // The sheet showed the program's values, not the block's.
    EXPECT_EQ(seen.nChannel, 5);
    EXPECT_FALSE(seen.bPass1);
    EXPECT_TRUE(seen.bPass2);
    EXPECT_FALSE(seen.bCaption);
    EXPECT_TRUE(seen.bWink);
    // What it changed is the program's now, and the block's.
    EXPECT_EQ(doc.GetProgramChannel(), 1 << 2);
    EXPECT_EQ(doc.GetProgramFieldMask(), 0x33);
    EXPECT_TRUE(doc.GetExportCaptionData());
    EXPECT_FALSE(doc.GetExportWink());
    EXPECT_EQ(s.Facade().GetBlock().Channel, 1 << 2);
    EXPECT_EQ(s.Facade().GetBlock().PassthroughMask, 0x33);
    EXPECT_EQ(s.Facade().GetDeviceIndex(), kCapDevVirtualEncoder);
  }
}

// Cancel of the properties leaves the program as it was.
TEST(DeviceWiring, CancelledPropertiesLeaveTheProgram) {
  Shell s("masks-cancel");
  ASSERT_TRUE(s.ok);
  s.Facade().SelectDevice(kCapDevVirtualEncoder);
  CQuilloDoc& doc = *s.app.GetDocument();
  ASSERT_TRUE(doc.SetProgramChannel(1u << 1));
  ASSERT_TRUE(doc.SetProgramFieldMask(0x33));
  OnWindow<QDialog> act([&](QDialog& d) {
    auto* tabs = d.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    tabs->widget(0)->findChild<QComboBox*>()->setCurrentIndex(7);
    DlgButton(d, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_PROPERTIES));
  ASSERT_TRUE(act.Seen());
  EXPECT_EQ(doc.GetProgramChannel(), 1 << 1);
  EXPECT_EQ(doc.GetProgramFieldMask(), 0x33);
}

// The keyer types' "Configure..." runs the keyer's settings window; its values reach the keyer, the type's
// profile and the settings file.
TEST(DeviceWiring, DeviceChoiceConfiguresTheKeyer) {
  Shell s("keyer");
  ASSERT_TRUE(s.ok);
  s.Facade().SelectDevice(kCapDevVirtualEncoder);
  const bool bCaption = s.Facade().IsCaptionDevice(kCapDevMagniCoderPro);
  bool bKeyerSeen = false, bCavenaEnabled = true;
  OnWindow<QDialog> act([&](QDialog& d) {
    PickType(d, kCapDevMagniCoderPro);
    auto* group = d.findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    bCavenaEnabled = group->isEnabled();
    QPushButton* configure = ButtonNamed(d, "&Configure...");
    ASSERT_NE(configure, nullptr);
    ASSERT_TRUE(configure->isEnabled());
    OnWindow<CMagniCoderConnectionDlg> keyer([&](CMagniCoderConnectionDlg& k) {
      bKeyerSeen = true;
      k.m_pPort->setCurrentIndex(3);   // COM4
      k.m_pModel[1]->setChecked(true);
      DlgButton(k, QDialogButtonBox::Ok)->click();
    });
    configure->click();
    DlgButton(d, QDialogButtonBox::Ok)->click();
  });
  EXPECT_TRUE(s.Frame().ExecuteCommand(bCaption ? ID_CAPTION_DEVICE : ID_SUBTITLE_DEVICE));
  ASSERT_TRUE(act.Seen());
  EXPECT_TRUE(bKeyerSeen);
  EXPECT_FALSE(bCavenaEnabled);   // the Cavena group belongs to the Cavena type only
  EXPECT_EQ(s.Facade().GetDeviceIndex(), kCapDevMagniCoderPro);
  EXPECT_EQ(s.app.m_pMagniCoder->Port, 4);
  EXPECT_EQ(s.app.m_pMagniCoder->DevType, 1);
  CaptionDeviceProfile p{};
  s.Facade().GetProfile(&p, kCapDevMagniCoderPro);
  EXPECT_EQ(p.ComPort, 4);
  EXPECT_EQ(s.Facade().GetBlock().Profile.ComPort, 4);
  CSettingsStore file;
  ASSERT_EQ(file.LoadFile((Root("keyer") / "config" / CSettingsStore::kFileName).string()),
            CSettingsStore::LoadResult::Loaded);
  int devType = -1;
  EXPECT_TRUE(file.GetInt("MagniCoder", "DevType", devType));
  EXPECT_EQ(devType, 1);
}

// The Cavena group's "Configure..." runs the Cavena settings window on the settings object; a cancelled
// device choice keeps them (they are not the device choice's).
TEST(DeviceWiring, DeviceChoiceRunsTheCavenaSettings) {
  Shell s("cavena");
  ASSERT_TRUE(s.ok);
  s.Facade().SelectDevice(kCapDevCavenaStu);
  const bool bCaption = s.Facade().IsCaptionDevice(kCapDevCavenaStu);
  bool bCavenaSeen = false;
  OnWindow<QDialog> act([&](QDialog& d) {
    PickType(d, kCapDevCavenaStu);
    auto* group = d.findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->isEnabled());
    auto* button = group->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    OnWindow<CCavenaCfgDlg> cavena([&](CCavenaCfgDlg& c) {
      bCavenaSeen = true;
      c.m_pTimeOut->setText("4500");
      c.m_pLanguage->setText("FRA");
      c.m_pClosed->setChecked(true);
      c.accept();
    });
    button->click();
    DlgButton(d, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_TRUE(s.Frame().ExecuteCommand(bCaption ? ID_CAPTION_DEVICE : ID_SUBTITLE_DEVICE));
  ASSERT_TRUE(act.Seen());
  EXPECT_TRUE(bCavenaSeen);
  EXPECT_EQ(s.app.m_pConfiguration->m_CavenaTimeOut, 4500);
  EXPECT_EQ(s.app.m_pConfiguration->m_CavenaLOanguage, "FRA");
  EXPECT_EQ(s.app.m_pConfiguration->m_CavenaSubtitleType, 1);
}

namespace {

// Four caption rows, each with the card's default font.
void FourRows(CQuilloDoc& doc) {
  doc.DeleteContents();
  for (int r = 1; r <= 4; ++r) doc.SetRowText(r, "{\\rtf1 Caption row " + std::to_string(r) + "}");
  doc.NotifyChange({DocumentChange::Kind::DocumentReplaced});
}

std::vector<int> RowFonts(const CQuilloDoc& doc) {
  std::vector<int> v;
  for (int r = 1; r <= 4; ++r) {
    uint16_t w = 0xFFFF;
    doc.GetCodiFont(r, w);
    v.push_back(w);
  }
  return v;
}

// The font window's list: the default line and the eight card fonts; picks nFont and ends with OK.
void PickFont(CCodiFontDlg& d, int nFont, QStringList& items) {
  items.clear();
  for (int i = 0; i < d.m_pList->count(); ++i) items << d.m_pList->item(i)->text();
  d.m_pList->setCurrentRow(nFont);
  DlgButton(d, QDialogButtonBox::Ok)->click();
}

}  // namespace

// "Set Codi Font..." from the menu (and its message from the grid's font column): the font window opens
// for the current row's font, and the font picked goes to every selected row. Only the card types enable it.
TEST(DeviceWiring, CodiFontCommandSetsTheSelectedRowsFont) {
  Shell s("codi-font");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  FourRows(doc);
  ASSERT_TRUE(doc.SetCodiFont(2, 6));
  CMainFrame& f = s.Frame();
  QAction* item = f.FindMenuAction(ID_SET_CODI_FONT);
  ASSERT_NE(item, nullptr);
  s.Facade().SelectDevice(kCapDevVirtualEncoder);
  f.UpdateMenu(qobject_cast<QMenu*>(item->parent()));
  EXPECT_FALSE(item->isEnabled());   // not a card

  s.Facade().SelectDevice(14);
  CaptionDeviceBlock& b = s.Facade().GetBlock();
  b.NormalFont = 2;
  std::snprintf(b.CardFonts[3].Name, sizeof b.CardFonts[3].Name, "MSWIN:Arial");
  b.CardFonts[3].Height = 30;
  b.CardFonts[3].FontType = 2;
  f.UpdateMenu(qobject_cast<QMenu*>(item->parent()));
  ASSERT_TRUE(item->isEnabled());
  CFormGridCore& grid = s.View().GetGrid()->Core();
  grid.MoveCurrentCell(2, COL_TEXT);
  grid.SelectRows(2, 3);
  int shownFont = -1;
  QStringList items;
  OnWindow<CCodiFontDlg> pick([&](CCodiFontDlg& d) {
    shownFont = d.Selected();
    PickFont(d, 4, items);
  });
  item->trigger();
  ASSERT_TRUE(pick.Seen());
  ASSERT_FALSE(pick.TimedOut());
  EXPECT_EQ(shownFont, 6);   // the current row's
  ASSERT_EQ(items.size(), 9);
  EXPECT_EQ(items[0], "\tDefault (Font 2)");
  EXPECT_EQ(items[4], "4\tMSWIN:Arial\t30\tNormal\tNone = 0\tWin");
  EXPECT_EQ(RowFonts(doc), (std::vector<int>{0, 4, 4, 0}));

  // The font column's message: the default line picked puts the rows back on the card's default.
  OnWindow<CCodiFontDlg> reset([&](CCodiFontDlg& d) { PickFont(d, 0, items); });
  CUiLoop::Get().Messages().SendMessage(s.View().GetSafeHwnd(), WM_SET_CODI_FONT, 0, 0);
  ASSERT_TRUE(reset.Seen());
  EXPECT_EQ(RowFonts(doc), (std::vector<int>{0, 0, 0, 0}));

  // Cancel changes nothing.
  OnWindow<CCodiFontDlg> cancel([&](CCodiFontDlg& d) {
    d.m_pList->setCurrentRow(7);
    DlgButton(d, QDialogButtonBox::Cancel)->click();
  });
  item->trigger();
  ASSERT_TRUE(cancel.Seen());
  EXPECT_EQ(RowFonts(doc), (std::vector<int>{0, 0, 0, 0}));
}

// "Change Default CODI Fonts" in the font window opens the device properties on their Fonts page; what
// they store shows in the font window's list at once.
TEST(DeviceWiring, CodiFontWindowChangesTheDefaultFontsThroughTheSheet) {
  Shell s("codi-font-defaults");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  FourRows(doc);
  s.Facade().SelectDevice(14);
  s.Facade().GetBlock().NormalFont = 1;
  s.View().GetGrid()->Core().MoveCurrentCell(1, COL_TEXT);
  std::string sheetPage;
  QStringList before, after;
  OnWindow<CCodiFontDlg> act([&](CCodiFontDlg& d) {
    for (int i = 0; i < d.m_pList->count(); ++i) before << d.m_pList->item(i)->text();
    d.m_pList->setCurrentRow(2);
    QPushButton* change = ButtonNamed(d, "Change Default CODI Fonts");
    ASSERT_NE(change, nullptr);
    OnWindow<QDialog> sheet([&](QDialog& inner) {
      auto* tabs = inner.findChild<QTabWidget*>();
      ASSERT_NE(tabs, nullptr);
      sheetPage = tabs->tabText(tabs->currentIndex()).toStdString();
      // The Fonts page's default font: the third.
      // The page classes have no meta-object of their own: found by their C++ type.
      CCodiSetupFont* page = nullptr;
      for (QWidget* w : inner.findChildren<QWidget*>())
        if (page == nullptr) page = dynamic_cast<CCodiSetupFont*>(w);
      ASSERT_NE(page, nullptr);
      page->m_pNormal->setCurrentIndex(2);
      DlgButton(inner, QDialogButtonBox::Ok)->click();
    });
    sheet.Skip(&d);
    change->click();
    for (int i = 0; i < d.m_pList->count(); ++i) after << d.m_pList->item(i)->text();
    EXPECT_EQ(d.Selected(), 2);   // the line picked before stays picked
    DlgButton(d, QDialogButtonBox::Ok)->click();
  });
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_SET_CODI_FONT));
  ASSERT_TRUE(act.Seen());
  EXPECT_EQ(sheetPage, "Fonts");
  ASSERT_FALSE(before.isEmpty());
  ASSERT_FALSE(after.isEmpty());
  EXPECT_EQ(before[0], "\tDefault (Font 1)");
  EXPECT_EQ(after[0], "\tDefault (Font 3)");
  EXPECT_EQ(s.Facade().GetBlock().NormalFont, 3);
  uint16_t w = 0;
  ASSERT_TRUE(doc.GetCodiFont(1, w));
  EXPECT_EQ(w, 2);
}

// A grid on its own (no view host) runs the same font window on its facade.
TEST(DeviceWiring, GridOnItsOwnRunsTheCodiFontWindow) {
  Shell s("codi-font-grid");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  FourRows(doc);
  s.Facade().SelectDevice(13);
  CFormGrid grid;
  grid.Attach(&doc, s.app.m_pConfiguration.get(), &s.Facade(), nullptr);
  grid.Core().MoveCurrentCell(3, COL_TEXT);
  grid.Core().SelectRows(3, 4);
  QStringList items;
  OnWindow<CCodiFontDlg> pick([&](CCodiFontDlg& d) { PickFont(d, 8, items); });
  grid.Core().SetCodiFont();
  ASSERT_TRUE(pick.Seen());
  EXPECT_EQ(items.size(), 9);
  EXPECT_EQ(RowFonts(doc), (std::vector<int>{0, 0, 8, 8}));
}
