// The subtitle card through the device facade: a scripted Codi unit on a pseudo terminal (type 13) for the
// font list, width queries, width maps, uploads, cancellation and peers that misbehave; the simulated
// driver library (types 14 and 30) for the board check, boots and upload chunks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "devices/CCaptionControl.h"
#include "devices/CCodiInitSequence.h"
#include "devices/CodiFontMaps.h"
#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CSettingsStore.h"
#include "tests/devices/CodiPeer.h"
#include "tests/devices/DeviceTestHost.h"

using namespace devicetest;

namespace {

std::string TempFile(const std::string& name, size_t size, char fill) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
  return path;
}

// A window stand-in: Escape is "pressed" at the given check, and the abort question answered Yes.
class EscapeUi : public ICodiInitUi {
public:
  explicit EscapeUi(int nAt) : m_nAt(nAt) {}
  // True at the one check numbered m_nAt and false again after it, so a single key press is
  // imitated.
  bool EscapePressed() override { return ++m_nChecks == m_nAt; }
  bool AskAbort() override {
    ++m_nAsked;
    return true;
  }
  int m_nAt, m_nChecks = 0, m_nAsked = 0;
};

// Member order matters: the peer is built on pty, and cc comes last so that it is destroyed before
// the host, reporter and store it was given pointers to.
struct PtyCard {
  PtyPair pty;
  CodiPeer peer{pty};
  TestHost host;
  ShowingReporter rep;
  CSettingsStore store;
  CCaptionControl cc;
  PtyCard() {
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.SetCardSettings(&store);
    // Port 1 leads to the slave end of the terminal, whose other end the peer serves.
    cc.GetComPortMap().Set(1, pty.SlavePath());
    cc.SelectDevice(kCapDevChyronCodi);
    for (int n = 1; n <= 8; ++n) peer.fonts[n] = "Swiss" + std::to_string(n);
    // Has to follow the loop, which would overwrite it with "Swiss3".
    peer.fonts[3] = "MSWIN:Arial,FHeight: 24,Edge: Border,Size: 2,Bold";
  }
  ~PtyCard() {
    // The control closes while the peer still runs, so whatever the close sends finds a reader.
    cc.CloseDevice();
    peer.Stop();
  }
};

TEST(CodiCard, OpeningReadsTheFontListAndMeasuresWidthsOnce) {
  PtyCard f;
  ASSERT_TRUE(f.pty.Ok());
  f.peer.Start();
  ASSERT_TRUE(f.cc.OpenDevice()) << f.cc.GetError();
  // The array counts from 0 and the unit's fonts from 1, so index 2 is font 3.
  const CodiFontRecord& font = f.cc.GetBlock().CardFonts[2];
  EXPECT_EQ(font.FontType, 2);
  EXPECT_STREQ(font.Name, "MSWIN:Arial");
  EXPECT_EQ(font.Height, 24);
  EXPECT_EQ(font.Scanlines, 24);
  EXPECT_EQ(font.EdgeType, 2);
  EXPECT_EQ(font.EdgeSize, 2);
  EXPECT_EQ(font.Style, 1);
  // Only font 3 has a height: 224 queries, one per code 32 to 255, and its map is stored.
  EXPECT_EQ(f.peer.WidthQueries(), 224);
  EXPECT_EQ(font.WidthsValid, 1);
  // 65 % 5 is 0, so the width expected for "A" is 8; code 31 lies below the measured range and
  // keeps 0.
  EXPECT_EQ(font.CharWidths[65], 8 + 65 % 5);
  EXPECT_EQ(font.CharWidths[31], 0);
  int maps = 0;
  EXPECT_TRUE(f.store.GetInt(kCodiWidthsSection, "NumFontMaps", maps));
  EXPECT_EQ(maps, 1);
  EXPECT_TRUE(f.cc.m_CodiFontsKnown);

  // Opened again: the stored map serves, no query is sent.
  ASSERT_TRUE(f.cc.CloseDevice());
  ASSERT_TRUE(f.cc.OpenDevice());
  // The control's counter covers the latest open only, while the peer's runs on: 0 here against a
  // total still at 224.
  EXPECT_EQ(f.cc.m_nCodiWidthQueries, 0);
  EXPECT_EQ(f.peer.WidthQueries(), 224);
  EXPECT_EQ(f.cc.GetBlock().CardFonts[2].WidthsValid, 1);

  // A recalculation flag in the map measures the font again and clears the flag.
  std::string key;
  ASSERT_TRUE(FindCodiFontMap(f.store, f.cc.GetBlock().CardFonts[2], &key));
  // The map is read when the device opens, so the flag takes effect only after the close and open
  // below.
  f.store.SetInt(key, "ReCalculateWidths", 1);
  ASSERT_TRUE(f.cc.CloseDevice());
  ASSERT_TRUE(f.cc.OpenDevice());
  EXPECT_EQ(f.cc.m_nCodiWidthQueries, 224);
  // Starting from -1 keeps a flag missing from the store from passing as a cleared one.
  int flag = -1;
  f.store.GetInt(key, "ReCalculateWidths", flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(maps, 1);
}

TEST(CodiCard, WidthQueryAndCaptionOnTheUnit) {
  PtyCard f;
  // Only font 3 with code 65 gives 11, so a query with the wrong font or code would show up as 9.
  f.peer.width = [](int font, int code) { return font == 3 && code == 65 ? 11 : 9; };
  f.peer.Start();
  f.cc.m_PrepareCodiFontsOnOpen = 0;
  ASSERT_TRUE(f.cc.OpenDevice());
  EXPECT_EQ(f.peer.WidthQueries(), 0);
  uint8_t w = 0;
  ASSERT_TRUE(CapDevCardGetCharWidth(&f.cc.GetBlock(), 3, 65, &w));
  EXPECT_EQ(w, 11);
  // The query carries the font number and the character itself: code 65 goes out as "A".
  EXPECT_NE(f.peer.Received().find(R"(\F3\\\SH\\A\SS\\)"), std::string::npos);
  // The initialisation went out first and ended with the page command before "\SA\\".
  EXPECT_NE(f.peer.Received().find(R"(\SC\0\\\SM\0\\\VO\\\PB\\)"), std::string::npos);
}

TEST(CodiCard, APopOnCaptionReachesTheUnitAndSwapsPages) {
  PtyCard f;
  f.peer.Start();
  f.cc.m_PrepareCodiFontsOnOpen = 0;
  ASSERT_TRUE(f.cc.OpenDevice());
  // Marks where the opening traffic ends, so that the checks below see the caption's bytes only.
  const size_t before = f.peer.Received().size();
  CaptionLayoutInfo info = {};
  info.Mode = kCapModePopOn;
  info.Justify = kCapJustLeft;
  info.BaseRow = 300;
  ASSERT_TRUE(f.cc.EncodeCaptionText(u"HELLO", &info));
  // Queued before the clear, since a cleared buffer would leave no text to queue.
  ASSERT_TRUE(f.cc.QueueOutput());
  f.cc.ClearOutput();
  ASSERT_TRUE(f.cc.SendEndOfCaption(kCapModePopOn, true));
  // Page 2 is now the one on display, the same page the caption's bytes begin with in \PB\2.
  EXPECT_EQ(f.cc.GetBlock().DispFrame, 2);
  // The peer may read the bytes later than the send returns, so the test polls for the last
  // expected command. Running out of time fails nothing here; the checks after the loop do.
  const uint64_t deadline = MonotonicMilliseconds() + 3000;
  while (f.peer.Received().find(R"(\SD\2\1\\)", before) == std::string::npos && MonotonicMilliseconds() < deadline)
    SleepMilliseconds(5);
  const std::string sent = f.peer.Received().substr(before);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(sent.rfind(R"(\PB\2\\)", 0), 0u) << sent;
  EXPECT_NE(sent.find(R"(\TP\1\\HELLO\SD\2\1\\)"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("HELLO"), sent.rfind("HELLO"));   // sent once
  // A copy that only encodes (the grid's, the document's) moves nothing of the driven card's state.
  CaptionDeviceBlock copy;
  f.cc.GetDeviceBlock(&copy);
  copy.CardVideoInsert = 0;
  CapDevClearOutput(&copy);
  CapDevEraseDisplay(&copy, false);
  EXPECT_EQ(f.cc.GetBlock().CardVideoInsert, 1);
}

TEST(CodiCard, UploadStreamsTheFileThenReportsTheNewFont) {
  PtyCard f;
  const std::string path = TempFile("quillo_codi_upload.cdi", 1200, 'Z');
  // The peer is told the length of the file, 1200 bytes, for font 1; the control keeps the same
  // font at index 0.
  f.peer.uploadSizes[1] = 1200;
  f.peer.uploadedNames[1] = "Custom,Height: 20";
  f.peer.width = [](int, int) { return 7; };
  f.peer.Start();
  f.cc.m_CodiFontPaths[0] = path;
  f.cc.m_CodiUserFonts[0].FontType = 1;
  // No upload is asked for: the open itself sends the font whose path is set.
  ASSERT_TRUE(f.cc.OpenDevice()) << f.cc.GetError();
  EXPECT_EQ(f.cc.m_CodiFontsUploaded, 1);
  EXPECT_EQ(f.peer.Uploaded(1), std::string(1200, 'Z'));
  EXPECT_NE(f.peer.Received().find(R"(\DF\1\\ZZZ)"), std::string::npos);
  EXPECT_STREQ(f.cc.GetBlock().CardFonts[0].Name, "Custom");
  EXPECT_STREQ(f.cc.m_CodiUserFonts[0].Name, "Custom");
  EXPECT_EQ(f.cc.m_CodiUserFonts[0].FontType, 1);
  // Fonts 1 and 3 have heights: both measured.
  EXPECT_EQ(f.peer.WidthQueries(), 448);
  // The font is on the device now: it needs no upload any more.
  EXPECT_FALSE(CCaptionControl::CodiFontNeedsUpload(path, f.cc.GetBlock().CardFonts[0], f.cc.m_CodiUserFonts[0]));
  std::filesystem::remove(path);
}

TEST(CodiCard, UploadingOneFontLeavesTheOtherPendingFontsAlone) {
  PtyCard f;
  const std::string one = TempFile("quillo_codi_one.cdi", 300, '1');
  const std::string two = TempFile("quillo_codi_two.cdi", 300, '2');
  f.peer.uploadSizes[1] = 300;
  f.peer.uploadSizes[2] = 300;
  f.peer.uploadedNames[1] = "One,Height: 10";
  f.peer.fonts[3] = "Plain";   // only the uploaded font has a height to measure
  f.peer.width = [](int, int) { return 5; };
  f.peer.Start();
  f.cc.m_PrepareCodiFontsOnOpen = 0;
  ASSERT_TRUE(f.cc.OpenDevice());
  // Set only after the open, so the one thing that could send this file is the call below, which
  // names font 1.
  f.cc.m_CodiFontPaths[1] = two;   // pending too
  ASSERT_TRUE(f.cc.UploadCodiFont(1, one)) << f.cc.GetError();
  EXPECT_EQ(f.peer.Uploaded(1), std::string(300, '1'));
  EXPECT_EQ(f.peer.Uploaded(2), "");
  EXPECT_EQ(f.cc.m_CodiFontsUploaded, 1);
  // One font at 224 codes: the upload measures the new font even though preparing fonts on open is
  // off.
  EXPECT_EQ(f.peer.WidthQueries(), 224);
  EXPECT_EQ(f.cc.GetBlock().CardFonts[0].WidthsValid, 1);
  std::filesystem::remove(one);
  std::filesystem::remove(two);
}

TEST(CodiCard, AFontFileThatShrinksWhileSentFailsTheUpload) {
  PtyCard f;
  const std::string path = TempFile("quillo_codi_shrink.cdi", 1200, 'S');
  f.peer.uploadSizes[2] = 1200;
  // Cuts the file to half once the peer sees the download begin, so the 1200 bytes cannot all be
  // read.
  f.peer.onDownload = [&](int) { std::filesystem::resize_file(path, 600); };
  f.peer.Start();
  f.cc.m_PrepareCodiFontsOnOpen = 0;
  ASSERT_TRUE(f.cc.OpenDevice());
  EXPECT_FALSE(f.cc.UploadCodiFont(2, path));
  EXPECT_EQ(f.cc.GetError(), 9305);
  // The failed upload also closes the device, so a caller must open it again before another try.
  EXPECT_FALSE(f.cc.IsDeviceOpen());
  EXPECT_NE(f.rep.Messages().back().find("Error reading the user defined CODI font file from disk."), std::string::npos);
  std::filesystem::remove(path);
}

TEST(CodiCard, EscapeAnsweredYesCancelsSilentlyAndClosesTheDevice) {
  PtyCard f;
  f.peer.Start();
  EscapeUi ui(30);   // during the width calculation of font 3
  f.cc.SetCodiInitUi(&ui);
  EXPECT_FALSE(f.cc.OpenDevice());
  EXPECT_EQ(f.cc.GetError(), 9310);
  EXPECT_EQ(ui.m_nAsked, 1);
  // A cancel sets its error number but shows no message, unlike the failed opens in the next test.
  EXPECT_TRUE(f.rep.Messages().empty());
  EXPECT_FALSE(f.cc.IsDeviceOpen());
  EXPECT_LT(f.peer.WidthQueries(), 224);
}

TEST(CodiCard, PeersThatNeverAnswerOrTalkWithoutEndFailTheOpenInTime) {
  for (int mode = 0; mode < 2; ++mode) {
    PtyCard f;
    // Mode 0 is a peer that never acknowledges; mode 1 acknowledges but sends garbage without end.
    f.peer.bAck = mode != 0;
    f.peer.bGarbageForever = mode == 1;
    f.peer.Start();
    const uint64_t t0 = MonotonicMilliseconds();
    EXPECT_FALSE(f.cc.OpenDevice()) << mode;
    // In mode 1 bytes keep arriving, so a wait that started afresh with each byte would never end;
    // the limit has to hold for the whole exchange.
    EXPECT_LT(MonotonicMilliseconds() - t0, 8000u) << mode;
    EXPECT_EQ(f.cc.GetError(), 9201) << mode;
    EXPECT_FALSE(f.cc.IsDeviceOpen()) << mode;
    ASSERT_FALSE(f.rep.Messages().empty());
    EXPECT_NE(f.rep.Messages().back().find("9201"), std::string::npos);
  }
}

TEST(CodiCard, FontOperationsNeedACardType) {
  TestHost host;
  ShowingReporter rep;
  CCaptionControl cc;
  cc.SetHost(&host);
  cc.SetReporter(&rep);
  cc.SelectDevice(kCapDevEegDe241cg);
  EXPECT_FALSE(cc.ReadCodiFonts());
  EXPECT_EQ(cc.GetError(), 9300);
  EXPECT_FALSE(cc.UploadCodiFonts());
  EXPECT_EQ(cc.GetError(), 9300);
  EXPECT_NE(rep.Messages().back().find("The selected device is not a valid CODI device."), std::string::npos);
  // A font with an empty or missing path never needs uploading.
  CodiFontRecord a{}, b{};
  EXPECT_FALSE(CCaptionControl::CodiFontNeedsUpload("", a, b));
  EXPECT_FALSE(CCaptionControl::CodiFontNeedsUpload("/nonexistent/font.cdi", a, b));
}

// ---- The plug-in cards through the simulated driver library -------------------------------------------------

struct SimCard {
  void* keep = ::dlopen(QUILLO_CODIDRIVERSIM, RTLD_NOW);   // keeps the simulator's state across the facade's loads
  TestHost host;
  ShowingReporter rep;
  CSettingsStore store;
  CCaptionControl cc;
  explicit SimCard(int type, unsigned address = 0x1A8) {
    Call<void (*)(int, int, int, int, int)>("codisim_reset")(1, 1, 0, 1, 2048);
    Call<void (*)(const char*)>("codisim_set_fonts")(
        "Font 1: A,Height: 0\r\nFont 2: B\r\nFont 3: C\r\nFont 4: D\r\nFont 5: E\r\nFont 6: F\r\nFont 7: G\r\n"
        "Font 8: H\r\n");
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.SetCardSettings(&store);
    // Each card type reads its library path from its own setting, so the key has to match the
    // type.
    store.SetString("Subtitle Settings", type == 30 ? "DpcCodiLibrary" : "CodiLibrary", QUILLO_CODIDRIVERSIM);
    cc.SelectDevice(type);
    // Written after the type is selected, so that selecting cannot replace it.
    cc.GetBlock().Profile.IoAddress = static_cast<uint16_t>(address);
  }
  // The control lets go of the library before the last handle is released, so its closing calls
  // still find the code loaded.
  ~SimCard() {
    cc.CloseDevice();
    cc.Shutdown();
    if (keep != nullptr) ::dlclose(keep);
  }
  // The caller must give the function's exact pointer type, because dlsym returns an untyped
  // address and nothing checks the cast.
  template <typename F>
  F Call(const char* name) {
    return reinterpret_cast<F>(::dlsym(keep, name));
  }
  // Asks for the length with a null buffer, then fills a string of that size. The tests read the
  // driver's call log with 0 and the bytes written to the card with 1.
  std::string Get(int which) {
    auto get = Call<int (*)(int, char*, int)>("codisim_get");
    std::string s(static_cast<size_t>(get(which, nullptr, 0)), '\0');
    get(which, s.data(), static_cast<int>(s.size()));
    return s;
  }
};

TEST(CodiCardDriver, BoardAddressesAreCheckedBeforeTheDriver) {
  {
    SimCard f(kCapDevChyronPcCodi, 0x3F0);
    ASSERT_NE(f.keep, nullptr);
    EXPECT_FALSE(f.cc.OpenDevice());
    // A failed open alone would not prove the order; the log without this call shows the address
    // was refused before the driver was asked.
    EXPECT_EQ(f.Get(0).find("PCCODICheck"), std::string::npos) << f.Get(0);
  }
  {
    SimCard f(kCapDevChyronPcCodi, 0x508);
    EXPECT_FALSE(f.cc.OpenDevice());
    EXPECT_EQ(f.Get(0).find("PCCODICheck"), std::string::npos) << f.Get(0);
  }
  for (unsigned a : {0x1A8u, 0x3F8u}) {
    SimCard f(kCapDevChyronPcCodi, a);
    ASSERT_TRUE(f.cc.OpenDevice()) << f.cc.GetError() << " " << f.Get(0);
    // The log holds addresses in decimal: 0x1A8 appears as 424 and 0x3F8 as 1016.
    EXPECT_NE(f.Get(0).find("PCCODICheck(" + std::to_string(a) + ")"), std::string::npos) << f.Get(0);
  }
}

TEST(CodiCardDriver, FontFileGoesOutInChunksOf500) {
  SimCard f(kCapDevChyronPcCodi);
  const std::string path = TempFile("quillo_codi_chunks.cdi", 1200, 'Q');
  f.cc.m_PrepareCodiFontsOnOpen = 0;
  ASSERT_TRUE(f.cc.OpenDevice()) << f.cc.GetError();
  ASSERT_TRUE(f.cc.UploadCodiFont(2, path)) << f.cc.GetError();
  const std::string log = f.Get(0);
  const size_t df = f.Get(1).find(R"(\DF\2\\)");
  ASSERT_NE(df, std::string::npos);
  // First the 7 characters of the command, then 500 + 500 + 200 = 1200 bytes of font data, which
  // is why the data is looked for at df + 7.
  EXPECT_NE(log.find("WriteMemPCCODI(424,7);WriteMemPCCODI(424,500);WriteMemPCCODI(424,500);WriteMemPCCODI(424,200);"),
            std::string::npos)
      << log;
  EXPECT_EQ(f.Get(1).substr(df + 7, 1200), std::string(1200, 'Q'));
  std::filesystem::remove(path);
}

TEST(CodiCardDriver, DigitalCardBootsItsProgramAndLoadsFontsByPath) {
  SimCard f(kCapDevDigitalPcCodi, 0x1A8);
  f.Call<void (*)(int, int, int, int, int)>("codisim_reset")(0, 1, 0, 1, 2304);
  f.Call<void (*)(const char*)>("codisim_set_fonts")(
      "Font 1: A\r\nFont 2: B\r\nFont 3: C\r\nFont 4: D\r\nFont 5: E\r\nFont 6: F\r\nFont 7: G\r\nFont 8: H\r\n");
  f.cc.m_PrepareCodiFontsOnOpen = 0;
  ASSERT_TRUE(f.cc.OpenDevice()) << f.cc.GetError() << f.Get(0);
  const std::string log = f.Get(0);
  // The boot program is expected in the folder of the driver library itself.
  const std::string folder = std::filesystem::path(QUILLO_CODIDRIVERSIM).parent_path().string();
  EXPECT_NE(log.find("GetCODIType(0);do_Boot(0," + folder + "/pcCODI64.out,0);"), std::string::npos) << log;
  // The 0x1A8 given to the fixture has been replaced by 0, the number the driver calls carry.
  EXPECT_EQ(f.cc.GetBlock().Profile.IoAddress, 0);
  // A font path the card's command could not carry is refused before anything is sent.
  const std::string bad = TempFile("quillo]codi.cdi", 10, 'x');
  EXPECT_FALSE(f.cc.UploadCodiFont(1, bad));
  EXPECT_EQ(f.cc.GetError(), 9302);
  EXPECT_EQ(f.Get(1).find(R"(\DF\)"), std::string::npos);
  std::filesystem::remove(bad);
  const std::string good = TempFile("quillo_codi_path.cdi", 10, 'x');
  // Opened again in case the refused upload closed the device, as a failed one does on the serial
  // unit.
  f.cc.OpenDevice();
  ASSERT_TRUE(f.cc.UploadCodiFont(1, good)) << f.cc.GetError();
  // Only the path is sent, not the ten bytes of the file.
  EXPECT_NE(f.Get(1).find(R"(\DF\1\[)" + good + R"(]\\\SA\\)"), std::string::npos);
  std::filesystem::remove(good);
  f.cc.CloseDevice();
  f.cc.Shutdown();
  // The log can still be read after the shutdown because the fixture's own handle keeps the
  // library loaded.
  EXPECT_NE(f.Get(0).find("Close(0);"), std::string::npos);
}

TEST(CodiCardDriver, WithoutALibraryTheOpenFailsWithTheCardsId) {
  for (int type : {kCapDevChyronPcCodi, kCapDevDigitalPcCodi}) {
    TestHost host;
    ShowingReporter rep;
    CSettingsStore store;
    CCaptionControl cc;
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.SetCardSettings(&store);
    cc.SelectDevice(type);
    EXPECT_FALSE(cc.OpenDevice());
    EXPECT_EQ(cc.GetError(), type == 30 ? 9216 : 9209);
    // A bare name is never searched for.
    store.SetString("Subtitle Settings", type == 30 ? "DpcCodiLibrary" : "CodiLibrary", "libc.so.6");
    EXPECT_FALSE(cc.OpenDevice());
    EXPECT_EQ(cc.GetError(), type == 30 ? 9216 : 9209);
  }
}

}  // namespace
