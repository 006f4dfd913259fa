// The rules of the live caption option dialogs on a control model: the send options' time-outs and their
// check, the all-attributes dialog's positions and indents, the width limit and the text stream options.
#include <gtest/gtest.h>

#include "devices/CCaptionControl.h"
#include "live/LiveOptionDialogs.h"
#include "ui/core/CControlModel.h"

namespace {

// Each test builds a control model with the numbered controls its rules object exchanges, fills it
// with ExchangeLiveOptions(..., false), changes it as a user would, and ends with PressOK. An
// empty string from PressOK means OK was accepted; any other text is the message that refused it.
// Accepted values are then read from the rules object, or from a CCaptionControl after Store has
// copied them there. Radios gives its buttons consecutive ids from nFirst and joins them in one
// group, so Radio(nFirst) yields the index of the chosen button: with 1390 as first id, index 4 is
// button 1394.
void Radios(CControlModel& m, int nFirst, int nCount) {
  std::vector<int> ids;
  for (int i = 0; i < nCount; ++i) {
    m.Add(CtlKind::Radio, nFirst + i);
    ids.push_back(nFirst + i);
  }
  m.AddRadioGroup(ids);
}

// Button 1383 sends by line and 1384 by word; edits 1044 and 1043 are the delays belonging to
// those two choices. Edit 1045 holds the flush time-out and 1046 the close time-out, both in
// seconds.
CControlModel SendOptsModel() {
  CControlModel m;
  Radios(m, 1383, 2);
  for (int id : {1044, 1043, 1045, 1046}) m.Add(CtlKind::Edit, id);
  m.Add(CtlKind::Check, 1380);
  return m;
}

// Group 1383 to 1389 picks the indent, its last button meaning the free value in edit 1028. Group
// 1406 to 1408 picks the roll-up depth starting at 2 lines, and 1390 to 1404 the rows 1 to 15.
// Edit 1030 shows the characters left on a line after the indent.
CControlModel AllAttribsModel() {
  CControlModel m;
  m.Add(CtlKind::Edit, 1029);
  m.Add(CtlKind::Edit, 1030);
  Radios(m, 1383, 7);
  m.Add(CtlKind::Edit, 1028);
  Radios(m, 1406, 3);
  Radios(m, 1390, 15);
  return m;
}

// OK as the dialog window runs it: the saving exchange, then the dialog's own check.
std::string PressOK(CLiveOptionRules& r, CControlModel& m) {
  std::string err;
  // A failed exchange returns its own message and skips CheckOK, so a range error is reported
  // before any rule that compares two fields.
  if (!ExchangeLiveOptions(r, m, true, &err)) return err;
  return r.CheckOK();
}

TEST(LiveSendOpts, TheCloseTimeOutMustExceedTheFlushTimeOut) {
  // The comparison is strict, so 2.0 against 2.0 is refused. A close time-out of zero is exempt
  // from it: 9.0 with "0" and 10.0 with "0.0" both pass.
  struct Case {
    const char *flush, *close;
    bool ok;
  } cases[] = {{"2.0", "2.0", false}, {"2.5", "2.0", false}, {"1.9", "2.0", true}, {"9.0", "0", true},
               {"10.0", "0.0", true}};
  CCaptionControl cc;
  for (const Case& k : cases) {
    // The rules object and the model are new for each case; cc can be shared because nothing is
    // stored into it here.
    CLiveSendOpts r(cc);
    CControlModel m = SendOptsModel();
    ASSERT_TRUE(ExchangeLiveOptions(r, m, false));
    m.SetText(1045, k.flush);
    m.SetText(1046, k.close);
    const std::string err = PressOK(r, m);
    EXPECT_EQ(err.empty(), k.ok) << k.flush << " " << k.close;
    if (!k.ok) {
      EXPECT_EQ(err, "Error! The close caption device time-out value must be\ngreater than the flush last word "
                     "time-out value.");
    }
  }
}

TEST(LiveSendOpts, TimeOutsAreStoredAsWholeMillisecondsAndOutOfRangeValuesStopOK) {
  CCaptionControl cc;
  CLiveSendOpts r(cc);
  CControlModel m = SendOptsModel();
  ASSERT_TRUE(ExchangeLiveOptions(r, m, false));
  EXPECT_EQ(m.Text(1045), "0.0");
  // 1.2345 s is 1234.5 ms and the fraction is cut off, not rounded up, which gives 1234.
  m.SetText(1045, "1.2345");
  m.SetText(1046, "2.3");
  ASSERT_EQ(PressOK(r, m), "");
  r.Store(cc);
  EXPECT_EQ(cc.m_nLiveFlushLastTimeOut, 1234);
  EXPECT_EQ(cc.m_nLiveCloseDeviceTimeout, 2300);
  // The range check belongs to the saving exchange, which also asks for the focus on the offending
  // edit.
  m.SetText(1045, "10.5");
  EXPECT_EQ(PressOK(r, m), "Please enter a number between 0.0 and 10.0.");
  EXPECT_EQ(m.FocusRequest(), 1045);
  // The flush value goes back into range first, and 1 stays below the close value of 2.3, so the
  // 11 in 1043 is the one thing left to refuse.
  m.SetText(1045, "1");
  m.SetText(1043, "11");
  EXPECT_EQ(PressOK(r, m), "Please enter an integer between 0 and 10.");
}

TEST(LiveSendOpts, TheCavenaStuSendsByLineAndKeepsTheWordSetting) {
  CCaptionControl cc;
  cc.SelectDevice(kCapDevCavenaStu);
  // Word sending is stored beforehand, so that the test can tell a setting that is kept from one
  // overwritten by the forced line choice on the dialog.
  cc.m_nLiveSendWord = 1;
  CLiveSendOpts r(cc);
  CControlModel m = SendOptsModel();
  ASSERT_TRUE(ExchangeLiveOptions(r, m, false));
  EXPECT_EQ(m.Radio(1383), 0);   // "Send after each line"
  const auto en = r.Enabling();
  // The word button is disabled for this device, and Store must then leave m_nLiveSendWord at 1
  // although the group shows index 0.
  EXPECT_NE(std::find(en.begin(), en.end(), std::make_pair(1384, false)), en.end());
  ASSERT_EQ(PressOK(r, m), "");
  r.Store(cc);
  EXPECT_EQ(cc.m_nLiveSendWord, 1);
  // Elsewhere the choice is stored, and it decides which delay can be edited.
  CCaptionControl cc2;
  CLiveSendOpts r2(cc2);
  CControlModel m2 = SendOptsModel();
  ExchangeLiveOptions(r2, m2, false);
  EXPECT_EQ(m2.Radio(1383), 1);
  m2.SetRadio(1383, 0);
  // Enabling takes no model, so the rules object has to learn of the new choice through OnCommand
  // after the model has been changed.
  r2.OnCommand(m2, 1383);
  const auto en2 = r2.Enabling();
  EXPECT_NE(std::find(en2.begin(), en2.end(), std::make_pair(1043, false)), en2.end());
  EXPECT_NE(std::find(en2.begin(), en2.end(), std::make_pair(1044, true)), en2.end());
  ASSERT_EQ(PressOK(r2, m2), "");
  r2.Store(cc2);
  EXPECT_EQ(cc2.m_nLiveSendWord, 0);
}

TEST(TannetAllAttribs, PositionsAndIndentsInAndOut) {
  // Each case gives the position passed in, the row it selects and the position handed back. Row n
  // comes back as (n - 1) / 15, so row 8 gives 7/15, except that row 15 comes back as -2. An input
  // of -1 selects row 8, and 0.99, which is 14.85 fifteenths, lands on row 15.
  struct Case {
    float in;
    int row;
    float out;
  } cases[] = {{0.0f, 1, 0.0f}, {-1.0f, 8, 7.0f / 15.0f}, {-2.0f, 15, -2.0f}, {4.0f / 15.0f, 5, 4.0f / 15.0f},
               {0.99f, 15, -2.0f}};
  for (const Case& k : cases) {
    CTannetAllAttribs r(32, 0, 3, k.in);
    CControlModel m = AllAttribsModel();
    ASSERT_TRUE(ExchangeLiveOptions(r, m, false));
    EXPECT_EQ(m.Radio(1390), k.row - 1) << k.in;
    ASSERT_EQ(PressOK(r, m), "");
    EXPECT_FLOAT_EQ(r.VertPos(), k.out) << k.in;
    EXPECT_EQ(r.RollUp(), 3);
  }
}

TEST(TannetAllAttribs, OtherIndentAndTheActualCharactersPerLine) {
  // The arguments are characters per line, indent, roll-up lines and vertical position. An indent
  // of 6 has no button of its own, so it selects the last one and fills edit 1028; 32 - 6 leaves
  // 26 characters.
  CTannetAllAttribs r(32, 6, 5, -2.0f);
  CControlModel m = AllAttribsModel();
  ASSERT_TRUE(ExchangeLiveOptions(r, m, false));
  r.OnInitDialog(m);
  EXPECT_EQ(m.Radio(1383), 6);   // "Other indentation:"
  EXPECT_EQ(m.Text(1028), "6");
  EXPECT_EQ(m.Text(1030), "26");
  EXPECT_EQ(m.Radio(1406), 0);   // roll-up 5 shows as "2 lines"
  m.SetRadio(1383, 2);   // "Indent = 8"
  // Id 1385 is the third button of the group. The command recomputes the actual characters at
  // once, 32 - 8 = 24, without waiting for OK.
  EXPECT_TRUE(r.OnCommand(m, 1385));
  EXPECT_EQ(m.Text(1030), "24");
  ASSERT_EQ(PressOK(r, m), "");
  EXPECT_EQ(r.Indent(), 8);
  // The depth of 5 has no button, so pressing OK replaces it with the 2 lines the dialog showed.
  EXPECT_EQ(r.RollUp(), 2);
}

TEST(LiveOptionDialogs, RangesOfTheSimpleDialogs) {
  CTannetFontHgtDlg f(12);
  CControlModel m;
  m.Add(CtlKind::Edit, 1400);
  ExchangeLiveOptions(f, m, false);
  m.SetText(1400, "25");
  EXPECT_EQ(PressOK(f, m), "Please enter an integer between 9 and 24.");
  // 24 is the upper limit itself and is accepted; 25 above is the first value past it.
  m.SetText(1400, "24");
  EXPECT_EQ(PressOK(f, m), "");
  EXPECT_EQ(f.m_nHeight, 24);
  CLiveCharsPerLineDlg c(32);
  CControlModel m2;
  m2.Add(CtlKind::Edit, 1029);
  ExchangeLiveOptions(c, m2, false);
  m2.SetText(1029, "11");
  EXPECT_NE(PressOK(c, m2), "");
  m2.SetText(1029, "36");
  EXPECT_EQ(PressOK(c, m2), "");
  EXPECT_EQ(c.m_nChars, 36);
}

TEST(LiveOptionDialogs, TheWidthLimitKeepsWideLinesOnlyForTheVirtualEncoderAndTheCavena) {
  for (auto [type, want] : {std::pair{kCapDevEegEn270, 32}, std::pair{kCapDevVirtualEncoder, 36},
                            std::pair{kCapDevCavenaStu, 36}}) {
    CCaptionControl cc;
    cc.SelectDevice(type);
    // The width is set after the device is selected, so the value checked below is the outcome of
    // ApplyLiveWidthLimit on 36.
    cc.m_nLiveCharsPerLine = 36;
    ApplyLiveWidthLimit(cc);
    EXPECT_EQ(cc.m_nLiveCharsPerLine, want) << type;
  }
}

TEST(MsgEntryOptions, WhileConnectedOnlyCancelRemains) {
  // The last argument says that the connection is open. It turns every control listed by Enabling
  // off and puts the notice in label 1884.
  CMsgEntryOptionsDlg r("https://captions.example/live", 7, "secret", 3, true);
  CControlModel m;
  for (int id : {1698, 1842, 1843, 1885}) m.Add(CtlKind::Edit, id);
  m.Add(CtlKind::Label, 1884);
  ExchangeLiveOptions(r, m, false);
  r.OnInitDialog(m);
  EXPECT_EQ(m.Text(1884), "You must close the LiveTextStream Connection to change the options.");
  for (auto [id, on] : r.Enabling()) EXPECT_FALSE(on) << id;
  CMsgEntryOptionsDlg r2("", 0, "", 3, false);
  // The model is used again; this exchange loads it with the values of the unconnected dialog.
  ExchangeLiveOptions(r2, m, false);
  // 65 characters is one more than allowed. The short password set afterwards clears this error,
  // so the next refusal comes from the 0 in edit 1885.
  m.SetText(1843, std::string(65, 'p'));
  EXPECT_EQ(PressOK(r2, m), "Please enter no more than 64 characters.");
  m.SetText(1843, "pw");
  m.SetText(1885, "0");
  EXPECT_EQ(PressOK(r2, m), "Please enter an integer between 1 and 10.");
}

TEST(LiveDebugOpts, BrowsePutsTheChosenPathInAndCancelLeavesIt) {
  CLiveDebugOpts r(false, "/tmp/a.txt");
  CControlModel m;
  m.Add(CtlKind::Check, 1503);
  m.Add(CtlKind::Edit, 1504);
  ExchangeLiveOptions(r, m, false);
  // A browse function returning false stands for a cancelled file dialog, and the path in the edit
  // must survive it.
  r.m_browse = [](std::string&) { return false; };
  r.OnCommand(m, 1505);
  EXPECT_EQ(m.Text(1504), "/tmp/a.txt");
  // The function receives the pattern "*.txt" rather than the current path, and its parameter
  // carries the chosen path back when it returns true.
  r.m_browse = [](std::string& p) {
    EXPECT_EQ(p, "*.txt");
    p = "/tmp/keys.txt";
    return true;
  };
  m.SetCheckState(1503, 1);
  r.OnCommand(m, 1505);
  EXPECT_EQ(PressOK(r, m), "");
  EXPECT_EQ(r.m_strPath, "/tmp/keys.txt");
  EXPECT_EQ(r.m_nLog, 1);
}

}  // namespace
