// The device facade's settings: first run, old and malformed lines, limits, batch mode, sealed passwords,
// fonts; and its selection, names, palettes and error box.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CSettingsStore.h"
#include "tests/devices/DeviceTestHost.h"

using namespace devicetest;

namespace {

// An empty store makes LoadSettings return false, yet the object stays usable: the virtual encoder
// is selected and the profiles hold their built-in values.
TEST(DeviceSettings, FirstRunKeepsTheDefaults) {
  CSettingsStore st;
  CCaptionControl cc;
  EXPECT_FALSE(cc.LoadSettings(st));
  EXPECT_EQ(cc.GetDeviceIndex(), kCapDevVirtualEncoder);
  CaptionDeviceProfile p;
  ASSERT_TRUE(cc.GetProfile(&p, kCapDevGenericDecoders));
  EXPECT_EQ(p.ByteDelay, 17);
  EXPECT_EQ(p.Baud, 1200);
}

TEST(DeviceSettings, OldAndOddValuesLoadSafely) {
  CSettingsStore st;
  CCaptionControl cc;
  CaptionDeviceProfile p;
  cc.GetProfile(&p, kCapDevLink890);
  // Both link fields are moved off zero first, so the zeros checked after the load prove that a
  // short line resets them instead of leaving what was there.
  p.Transport = 2;
  p.TapiDevice = 3;
  cc.SetProfile(&p, kCapDevLink890);
  // Ten numbers: written before modem and TCP links; no link fields.
  st.SetString("Caption/Subtitle Devices", "Link PDE-890/ENC-896", "5,2,1016,4,19200,0,8,1,0,0");
  // Ten numbers again, with no transport among them. This type still ends with 2, where the Link
  // line falls back to 0.
  st.SetString("Caption/Subtitle Devices", "Cavena STU", "48,1,1016,4,9600,0,8,1,0,0");
  // A malformed line keeps what it cannot read; the type number of a line never moves it.
  st.SetString("Caption/Subtitle Devices", "Evertz Encoder", "3,4,x,9,9");
  // A pair with one bad number is dropped whole: the delta ends at 1, not at the readable 5.
  st.SetString("Pop/Clear Deltas", "Wohler", "5,oops");
  // The first number is the pop delta and the second the clear delta, so 4 and 2 are expected
  // below.
  st.SetString("Pop/Clear Deltas", "SkyMicro", "4,2,0,0");
  st.SetInt("Caption Settings", "Channel", 0x200);
  // An out-of-range device number does not fail the load: 77 ends at kCapDevFleetmoorLive, and the
  // -5 tried at the end of this test gives 0.
  st.SetInt("Caption/Subtitle Common", "CurDevice", 77);
  // A stored 0 does not switch this off; the flag is expected to be true after the load.
  st.SetInt("Caption Settings", "AutoAdvance", 0);
  // The order is name, type, height, edge type, edge size, style. Keys count from one and
  // CardFonts from zero, so Font2 lands in CardFonts[1].
  st.SetString("Subtitle Settings", "Font2", "Helvetica Bold,1,32,2,3,1");
  // With too few fields not even the name is taken, and CardFonts[2] stays "Not Loaded".
  st.SetString("Subtitle Settings", "Font3", "Broken,1,2");
  EXPECT_TRUE(cc.LoadSettings(st));
  cc.GetProfile(&p, kCapDevLink890);
  EXPECT_EQ(p.ComPort, 2);
  EXPECT_EQ(p.Baud, 19200);
  EXPECT_EQ(p.Transport, 0);
  EXPECT_EQ(p.TapiDevice, 0);
  cc.GetProfile(&p, kCapDevCavenaStu);
  EXPECT_EQ(p.Transport, 2);   // always TCP
  cc.GetProfile(&p, kCapDevEvertz);
  EXPECT_EQ(p.Type, kCapDevEvertz);
  // Reading stops at the x. The 4 before it is kept, but the 9 in the fifth place, where the baud
  // rate stands, is not.
  EXPECT_EQ(p.ComPort, 4);
  EXPECT_EQ(p.Baud, 9600);   // not read
  EXPECT_EQ(cc.m_popDelta[kCapDevWohler], 1);
  EXPECT_EQ(cc.m_popDelta[kCapDevSkyMicro], 4);
  EXPECT_EQ(cc.m_clearDelta[kCapDevSkyMicro], 2);
  EXPECT_EQ(cc.GetBlock().Channel, kCapChanCC1);
  EXPECT_EQ(cc.GetDeviceIndex(), kCapDevFleetmoorLive);
  EXPECT_TRUE(cc.m_bAutoAdvance);
  const CodiFontRecord& f = cc.GetBlock().CardFonts[1];
  EXPECT_STREQ(f.Name, "Helvetica Bold");
  EXPECT_EQ(f.FontType, 1);
  EXPECT_EQ(f.Height, 32);
  EXPECT_EQ(f.EdgeType, 2);
  EXPECT_EQ(f.EdgeSize, 3);
  EXPECT_EQ(f.Style, 1);
  EXPECT_STREQ(cc.GetBlock().CardFonts[2].Name, "Not Loaded");
  // Saving goes to a second store, so the text compared is rebuilt from the font record and is not
  // the string put into st above.
  CSettingsStore out;
  cc.SaveSettings(out);
  std::string text;
  out.GetString("Subtitle Settings", "Font2", text);
  EXPECT_EQ(text, "Helvetica Bold,1,32,2,3,1");
  st.SetInt("Caption/Subtitle Common", "CurDevice", -5);
  cc.LoadSettings(st);
  EXPECT_EQ(cc.GetDeviceIndex(), 0);
}

TEST(DeviceSettings, BatchModeTakesTheExportsDevice) {
  TestHost host;
  host.m_bBatch = true;
  host.m_nExportType = 89;
  CSettingsStore st;
  st.SetInt("Caption/Subtitle Common", "CurDevice", 5);
  st.SetInt("Caption Settings", "16x9Padding", 1);
  CCaptionControl cc;
  // The host must be set before the load, because batch mode and the export type come from it.
  // Export type 89 then overrides the stored device 5, and the stored padding of 1 is forced to 0.
  cc.SetHost(&host);
  cc.LoadSettings(st);
  EXPECT_EQ(cc.GetDeviceIndex(), kCapDevLinkHde3000);
  EXPECT_EQ(cc.GetBlock().Padding16x9, 0);
  host.m_nExportType = 4;
  cc.LoadSettings(st);
  EXPECT_EQ(cc.GetDeviceIndex(), kCapDevVirtualEncoder);
}

TEST(DeviceSettings, PasswordsAreStoredSealed) {
  CCaptionControl cc;
  std::strcpy(cc.GetBlock().LanPassword, "hunter2-lan");
  std::strcpy(cc.GetBlock().LanUserName, "captioner");
  cc.m_strMessageEntryPassword = "meeting-pw";
  CSettingsStore st;
  cc.SaveSettings(st);
  const std::string file = st.Serialize();
  EXPECT_EQ(file.find("hunter2-lan"), std::string::npos);
  EXPECT_EQ(file.find("meeting-pw"), std::string::npos);
  EXPECT_NE(file.find("captioner"), std::string::npos);
  // The text is parsed into a new store and loaded by a new object, so the passwords can only come
  // from the sealed form. The user name is stored readable.
  CSettingsStore back;
  ASSERT_TRUE(back.Parse(file));
  CCaptionControl again;
  again.LoadSettings(back);
  EXPECT_STREQ(again.GetBlock().LanPassword, "hunter2-lan");
  EXPECT_EQ(again.m_strMessageEntryPassword, "meeting-pw");
  // A value in the clear (not sealed here) is not taken as a password.
  back.SetString("Caption Settings", "LanPassword", "plain");
  // This object still holds the password from the load before, so the empty result shows that a
  // refused value clears the field.
  again.LoadSettings(back);
  EXPECT_STREQ(again.GetBlock().LanPassword, "");
}

// A settings file written by an earlier build, every value away from its default: read and written again it
// comes out byte for byte.
TEST(DeviceSettings, AFileWrittenBeforeRoundTrips) {
  const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/devices/data/device-settings.conf";
  // Binary mode keeps line endings untouched, which the byte for byte comparison at the end
  // depends on.
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << path;
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string file = ss.str();
  CSettingsStore st;
  ASSERT_TRUE(st.Parse(file));
  CCaptionControl cc;
  ASSERT_TRUE(cc.LoadSettings(st));
  EXPECT_EQ(cc.GetDeviceIndex(), 12);
  EXPECT_STREQ(cc.GetBlock().IPAddr, "192.0.2.7");
  EXPECT_EQ(cc.GetBlock().IPPort, 2040);
  EXPECT_EQ(cc.m_strMessageEntryLiveUrl, "http://127.0.0.1:8080/live");
  EXPECT_EQ(cc.m_nPrevSubDevice, 47);
  EXPECT_EQ(cc.m_wCaptureChannels, 4);
  // The second store starts empty, so a key that the load ignores or the save leaves out makes the
  // comparison fail.
  CSettingsStore out;
  ASSERT_TRUE(cc.SaveSettings(out));
  EXPECT_EQ(out.Serialize(), file);
}

TEST(DeviceFacade, SelectionNamesPalettesAndErrors) {
  ShowingReporter rep;
  CCaptionControl cc;
  cc.SetReporter(&rep);
  ASSERT_EQ(cc.SelectDevice(kCapDevEvertz), 0);
  EXPECT_EQ(cc.SelectDevice(50), 9200);
  EXPECT_EQ(cc.GetDeviceIndex(), kCapDevEvertz);
  EXPECT_EQ(rep.Messages().back(), "Error: 9200\n\nInvalid caption/subtitle device selected.");
  EXPECT_EQ(cc.GetDeviceName(), "Evertz Encoder");
  // Channel names go by single mask bits: 4 is C3 and 0x80 is T4. The order of these calls
  // matters, since the mask 3 has two bits and repeats the answer of the call before.
  EXPECT_EQ(cc.GetChannelName(4), "C3");
  EXPECT_EQ(cc.GetChannelName(3), "C3");   // not one channel: the name given before
  EXPECT_EQ(cc.GetChannelName(0x80), "T4");
  EXPECT_EQ(cc.GetPaletteIndex(39, 0x404040), 2);
  EXPECT_EQ(cc.GetPaletteIndex(16, 0xC0C0C0), 10);
  EXPECT_EQ(cc.GetPaletteIndex(4, 0x000000), 0);
  EXPECT_EQ(cc.GetDvdPaletteIndex(15, 0xFF0000), 10);
  // On hold, OpenDevice reports success without opening anything, so only IsDeviceOpen tells
  // whether there is a link.
  cc.m_bHold = true;
  EXPECT_TRUE(cc.OpenDevice());
  EXPECT_FALSE(cc.IsDeviceOpen());
  cc.m_bHold = false;
  cc.GetComPortMap().Set(1, "/nonexistent/tty");
  EXPECT_FALSE(cc.StartRetrieval(1));   // Evertz retrieval opens the port, which is not there
  EXPECT_EQ(cc.GetError(), 9201);
  ASSERT_EQ(cc.SelectDevice(kCapDevTimeCodeL21), 0);
  EXPECT_TRUE(cc.StartRetrieval(1));            // type 34 needs nothing more
  EXPECT_FALSE(cc.IsDeviceOpen());
  ASSERT_EQ(cc.SelectDevice(kCapDevEegEn270), 0);
  EXPECT_FALSE(cc.StartRetrieval(1));
  EXPECT_EQ(cc.GetError(), 9213);
  EXPECT_FALSE(cc.StartPassthrough());          // closed: nothing opened
  // The 9213 left by the retrieval above is gone: here a false result comes without an error code.
  EXPECT_EQ(cc.GetError(), 0);
  // The messages are counted because a repeated text would not show in the last one; while
  // calculating, no box may be added.
  const size_t shown = rep.Messages().size();
  cc.SetCalculating(true);
  cc.ShowDeviceError(9208);
  EXPECT_EQ(rep.Messages().size(), shown);
  cc.SetCalculating(false);
  cc.ShowDeviceError(9999);
  EXPECT_EQ(rep.Messages().back(), "Error: 9999\n\nUnknown error: 9999");
  // Keyer, card and modem links are not available here.
  ASSERT_EQ(cc.SelectDevice(kCapDevMagniCoderPro), 0);
  EXPECT_FALSE(cc.OpenDevice());
  EXPECT_EQ(cc.GetError(), 9201);
  ASSERT_EQ(cc.SelectDevice(kCapDevDigitalPcCodi), 0);
  EXPECT_FALSE(cc.OpenDevice());
  EXPECT_EQ(rep.Messages().back(), "Error: 9216\n\nError loading the Digital PC-Codi library (DpcCODI.DLL).");
}

TEST(DeviceFacade, TextLongerThanTheBuffersIsRefused) {
  CCaptionControl cc;
  // File mode allows encoding without an open device, and EndFileMode closes it again below.
  ASSERT_TRUE(cc.BeginFileMode(kCapDevEegDe241cg, kCapChanCC1));
  CaptionLayoutInfo info = {};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  std::u16string out;
  // The limit is 1100 UTF-16 units: exactly that many pass and return their count, while 1101 give
  // -1.
  EXPECT_EQ(cc.GetStringText(std::u16string(1100, u'a'), &info, out), 1100);
  cc.GetBlock().UpperCase = 1;
  // Upper-casing reaches beyond ASCII: U+00E9 becomes U+00C9, and the length stays 4.
  EXPECT_EQ(cc.GetStringText(u"abc\u00e9", &info, out), 4);
  EXPECT_EQ(out, u"ABC\u00c9");
  EXPECT_EQ(cc.GetStringText(std::u16string(1101, u'a'), &info, out), -1);
  // Emptied first, so the OutLen of 0 checked below shows that the refused text was not encoded in
  // part.
  CapDevClearOutput(&cc.GetBlock());
  EXPECT_FALSE(cc.EncodeCaptionText(std::u16string(1101, u'a'), &info));
  EXPECT_EQ(cc.GetError(), 9204);
  EXPECT_EQ(cc.GetBlock().OutLen, 0);
  cc.EndFileMode();
}

}  // namespace
