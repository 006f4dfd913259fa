// The rules of the deck and reader settings dialogs and of the reader's property sheet.
#include <gtest/gtest.h>

#include "devices/CTcvtrDialogLogic.h"
#include "devices/CTimecodeReader.h"
#include "devices/CVtrControl.h"
#include "devices/TcvtrStrings.h"
#include "tests/devices/TcTestHost.h"
#include "tests/devices/TcvtrPeers.h"

using namespace devicetest;

namespace {

// Port 6 is list index 5, while 1000 baud isn't in the list and leaves index -1. Applying must
// skip such an index, or it would read outside the list.
TEST(TcrConnectionLogic, SelectionsDefaultsAndMissingSelections) {
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcSonyBvu800, &d);
  d.port = 6;
  d.baudRate = 1000;
  CTCRConnectionLogic dlg;
  dlg.Begin(d);
  EXPECT_EQ(dlg.m_nPort, 5);
  EXPECT_EQ(dlg.m_nBaud, -1);   // no selection
  EXPECT_STREQ(dlg.DeviceName(), "Sony BVU-800");
  dlg.ApplySelections();
  EXPECT_EQ(dlg.m_device.baudRate, 1000u);   // kept, not taken from index -1
  // The defaults are checked through the lists, so the test holds the visible values and not their
  // positions.
  dlg.RestoreDefaults();
  EXPECT_EQ(CTCRConnectionLogic::PortList()[dlg.m_nPort].strText, "COM3");
  EXPECT_EQ(CTCRConnectionLogic::BaudRates()[dlg.m_nBaud], 38400u);
  EXPECT_EQ(dlg.m_nDataBits, 1);   // "8"
  EXPECT_EQ(dlg.m_nParity, 1);     // "Odd"
  EXPECT_EQ(dlg.m_nStopBits, 0);   // "1"
  dlg.m_nBaud = 3;
  dlg.ApplySelections();
  EXPECT_EQ(dlg.m_device.baudRate, 9600u);
}

TEST(VtrPropertiesLogic, AnotherTypeTakesItsStoredRecordAndOkStoresIt) {
  TcTestHost host;
  // The record is stored under the type's number; its second field, 0005, is the port expected
  // below.
  host.profile.SetString("VTR", "Device14", "1,0005,2580,0,8,1,30,9");
  CVtrControl deck;
  deck.SetHost(&host);
  CVtrPropertiesLogic dlg;
  dlg.Begin(deck, nullptr);
  EXPECT_EQ(dlg.SelectedIndex(), 4);   // Video Playback
  // Choosing another type loads its stored record into the working copy. End(true) then hands the
  // type and delay to the deck and writes 14 as the current device.
  dlg.SelectIndex(2);
  EXPECT_EQ(dlg.m_work.type, kTcPanasonicAjD650);
  EXPECT_EQ(dlg.m_work.port, 5u);
  dlg.m_nByteDelay = 3;
  dlg.End(true);
  EXPECT_EQ(deck.m_device.type, kTcPanasonicAjD650);
  EXPECT_EQ(deck.m_byteDelayMs, 3);
  int cur = 0;
  host.profile.GetInt("VTR", "CurDevice", cur);
  EXPECT_EQ(cur, 14);
}

class Sheet : public ::testing::Test {
protected:
  void SetUp() override {
    // These paths can't be opened, so a search fails on them quickly. Port 3 is left out for the
    // test that needs it.
    for (int i : {1, 2, 4, 5}) host.ports.Set(i, "/nonexistent/ttyS" + std::to_string(i));
    reader.SetHost(&host);
    host.pDoc = &doc;
  }
  TcTestHost host;
  CQuilloDoc doc;
  CTimecodeReader reader;
  CTCReaderSheetLogic sheet;
};

TEST_F(Sheet, LocateFindsAReaderOnCom3ButNotOnCom5) {
  ScriptedPeer bcd(BcdScript("01:02:03:04"));
  host.ports.Set(3, bcd.SlavePath());
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcBcdTc100, &d);
  // The record starts on port 1, so finding COM3 proves that the search moved the selection.
  d.port = 1;
  reader.SetDeviceInfo(&d);
  sheet.Begin(reader, nullptr, nullptr, &host);
  EXPECT_TRUE(sheet.LocateEnabled());
  EXPECT_EQ(sheet.Locate(), IDS_TCR_FOUND);
  EXPECT_EQ(sheet.PortList()[sheet.PortIndex()].strText, "COM3");

  host.ports.Set(3, "/nonexistent/ttyS3");
  host.ports.Set(5, bcd.SlavePath());
  // The same peer now answers on COM5, yet the search reports nothing: it doesn't try that port.
  // Choosing it by hand still works, as the open below shows.
  EXPECT_EQ(sheet.Locate(), IDS_TCR_NONE_DETECTED);
  EXPECT_EQ(sheet.PortList()[sheet.PortIndex()].strText, "COM3");   // the record from before the search
  sheet.SelectPort(5);   // by hand
  EXPECT_TRUE(reader.OpenDevice(false, true));
}

TEST_F(Sheet, CancelRestoresTheOldTypeInTheReaderAndTheProfile) {
  sheet.Begin(reader, nullptr, nullptr, &host);
  sheet.SelectType(kTcBcdTc100);
  // A new type reaches the reader at once, before Apply, which adds the profile. Cancel must
  // therefore undo both, even after Apply.
  EXPECT_EQ(reader.GetType(), kTcBcdTc100);
  sheet.Apply();
  int cur = 0;
  host.profile.GetInt("TimecodeReader", "CurReader", cur);
  EXPECT_EQ(cur, kTcBcdTc100);
  sheet.Cancel();
  EXPECT_EQ(reader.GetType(), kTcVideoPlayback);
  host.profile.GetInt("TimecodeReader", "CurReader", cur);
  EXPECT_EQ(cur, kTcVideoPlayback);
}

TEST_F(Sheet, ModeListsByTypeAndDocumentMode) {
  sheet.Begin(reader, nullptr, nullptr, &host);
  EXPECT_FALSE(sheet.LocateEnabled());
  EXPECT_EQ(sheet.GetModeList().entries.size(), 4u);
  EXPECT_TRUE(sheet.GetModeList().bEnabled);
  sheet.SelectType(kTcUltechInsertaCap);
  // Document mode 2 makes the first entry the PAL rate and locks the list for this type. Type 1
  // locks it too, but with "Auto" as its fourth entry.
  doc.SetTimeCodeMode(2, false, false);
  auto m = sheet.GetModeList();
  EXPECT_EQ(m.entries[0], "25 fps PAL");
  EXPECT_FALSE(m.bEnabled);
  sheet.SelectType(1);
  m = sheet.GetModeList();
  EXPECT_EQ(m.entries[3], "Auto");
  EXPECT_FALSE(m.bEnabled);
  EXPECT_EQ(sheet.PortList().size(), 8u);
  sheet.SelectType(kTcAecPciUsb);
  // The port list depends on the type: 8 entries for type 1 but 18 here, so an index from one list
  // can't be reused in the other.
  EXPECT_EQ(sheet.PortList().size(), 18u);
  EXPECT_EQ(sheet.PortList().back().strText, "2100");
}

TEST_F(Sheet, OkWithASonyReaderHandsItsRecordToTheDeck) {
  CVtrControl deck;
  deck.SetHost(&host);
  sheet.Begin(reader, &deck, nullptr, &host);
  sheet.SelectType(kTcSonyBvu800);
  sheet.SelectPort(2);
  // Zero means there is no message to show; the external box returns a string ID from the same
  // call instead.
  EXPECT_EQ(sheet.Ok(), 0);
  EXPECT_EQ(deck.m_device.type, kTcSonyBvu800);
  EXPECT_EQ(deck.m_device.port, 2u);
  sheet.SelectType(kTcAecExternalBox);
  EXPECT_EQ(sheet.Ok(), IDS_TCR_AEC_BOX_SWITCHES);
}

}  // namespace
