// The video keyer over its two simulated libraries: the key range from the sampled colour, the closed and
// no-output rules, the initialisation commands, transitions, frame estimates and settings.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "devices/CCaptionControl.h"
#include "devices/CMagniCoder.h"
#include "platform/CSettingsStore.h"
#include "tests/devices/DeviceTestHost.h"

namespace {

// Checks the keyer by comparing the text logs of two simulator libraries with the calls or
// commands each operation should cause, next to its error codes and kept state. The test opens the
// same library files whose paths it gives the keyer, so its reset and log functions reach the
// state the keyer works on. A reset chooses the coming answers and empties the log, and therefore
// has to come before the operation whose log is compared.
struct Libs {
  void* magni = ::dlopen(QUILLO_MAGNISIM, RTLD_NOW);
  void* mcp = ::dlopen(QUILLO_MCP601SIM, RTLD_NOW);
  ~Libs() {
    if (magni) ::dlclose(magni);
    if (mcp) ::dlclose(mcp);
  }
  // The first three values answer calls 22, 23 and 24, and keyState answers call 18.
  void ResetMagni(int c22, int c23, int c24, int keyState = 1, int failing = 0) {
    reinterpret_cast<void (*)(int, int, int, int, int)>(::dlsym(magni, "magnisim_reset"))(c22, c23, c24, keyState,
                                                                                            failing);
  }
  void ResetMcp(int openResult = 1, const char* reply = "KEY:ENABLE ON", const char* failing = "") {
    reinterpret_cast<void (*)(int, const char*, const char*)>(::dlsym(mcp, "mcp601sim_reset"))(openResult, reply,
                                                                                              failing);
  }
  // The first call, with no buffer, returns the length and the second fills the string. That
  // length must not count a terminator, because the result is compared whole with literals.
  static std::string Log(void* lib, const char* name) {
    auto fn = reinterpret_cast<int (*)(char*, int)>(::dlsym(lib, name));
    std::string s(static_cast<size_t>(fn(nullptr, 0)), '\0');
    fn(s.data(), static_cast<int>(s.size()));
    return s;
  }
  std::string MagniLog() { return Log(magni, "magnisim_log"); }
  std::string McpLog() { return Log(mcp, "mcp601sim_log"); }
};

// Members are destroyed in reverse order, so the keyer goes before the handles in libs are closed.
struct Keyer {
  Libs libs;
  CMagniCoder k;
  Keyer() {
    k.m_strMagniLibrary = QUILLO_MAGNISIM;
    k.m_strMcp601Library = QUILLO_MCP601SIM;
    libs.ResetMagni(0, 0, 0);
    libs.ResetMcp();
  }
};

TEST(MagniCoder, KeyRangeFromTheSampledComponents) {
  Keyer f;
  ASSERT_NE(f.libs.magni, nullptr);
  ASSERT_EQ(f.k.Open(false), 0);
  f.libs.ResetMagni(5, 128, 250);
  ASSERT_TRUE(f.k.SetKeyCenter(10, 20, 0, {}));
  // Each component spreads by 10 both ways and is held within 0 to 255: 5 gives 0,15, 128 gives
  // 118,138 and 250 gives 240,255. The third argument is logged inverted, 0 as 1 here and 1 as 0
  // in the transparent call below.
  EXPECT_EQ(f.libs.MagniLog(), "21(10,20,1);23();22();24();25(0,15,118,138,240,255);");
  // The threshold resends the kept components with the new range when the key is on ...
  f.libs.ResetMagni(0, 0, 0, 1);
  ASSERT_TRUE(f.k.SetThreshold(20));
  // The simulator now reads 0 for each component, so a new sampling would give 0,20 three times.
  // The range 0,25,108,148,230,255 can only come from the kept 5, 128 and 250 with a spread of 20.
  EXPECT_EQ(f.libs.MagniLog(), "18();25(0,25,108,148,230,255);");
  // ... and only stores it when the key is off.
  f.libs.ResetMagni(0, 0, 0, 0);
  ASSERT_TRUE(f.k.SetThreshold(30));
  EXPECT_EQ(f.k.Threshold, 30);
  EXPECT_EQ(f.libs.MagniLog(), "18();");
  // A component that reads 0xFFFF stops the sampling with 9404.
  f.libs.ResetMagni(5, 0xFFFF, 250);
  EXPECT_FALSE(f.k.SetTransparentKeyCenter(0, 0, 1, {}));
  EXPECT_EQ(f.k.m_Error, 9404);
  // Call 23 is the first component read, so its failure also keeps 22, 24 and the range call 25
  // from being made.
  EXPECT_EQ(f.libs.MagniLog(), "21(0,0,0);23();");
}

TEST(MagniCoder, ClosedKeyerRefusesWithoutCallingAndNoOutputSendsNothing) {
  Keyer f;
  EXPECT_FALSE(f.k.CutModeMix());
  EXPECT_EQ(f.k.m_Error, 9401);
  EXPECT_FALSE(f.k.SetWindow(1, 2, 3, 4));
  EXPECT_EQ(f.k.m_Error, 9401);
  // Both logs are empty, so the closed check comes before any call into a library.
  EXPECT_EQ(f.libs.MagniLog(), "");
  EXPECT_EQ(f.libs.McpLog(), "");
  // Opened in no-output mode: the port opens, nothing else is sent; operations succeed silently.
  f.k.SetNoOutput(true);
  // The argument picks the library: true opens the one that takes text commands, false the one
  // with numbered calls.
  ASSERT_EQ(f.k.Open(true), 0);
  EXPECT_EQ(f.libs.McpLog(), "open(1);");
  EXPECT_TRUE(f.k.FadeToMix());
  // The simulator would answer "KEY:ENABLE ON", so false shows that the question was not sent.
  EXPECT_FALSE(f.k.IsKeyEnabled());
  EXPECT_EQ(f.k.Close(), 0);
  EXPECT_EQ(f.libs.McpLog(), "open(1);close;");
}

TEST(MagniCoder, PremierInitialisationAndTransitions) {
  Keyer f;
  // Open reads the port, so it has to be set first.
  f.k.Port = 3;
  ASSERT_EQ(f.k.Open(true), 0);
  EXPECT_EQ(f.libs.McpLog(),
            "open(3);CUT:MODE VIDEO|;MIXLEVEL:255|;FREEZE:OFF|;KEY:ENABLE ON|;POSITION:COMIN 0,0,640,480|;"
            "KEY:MODE STANDARD|;KEY:WIDTH WIDE|;KEY:EDGE HARD|;");
  EXPECT_EQ(f.k.m_Window, (std::array<int, 4>{0, 0, 640, 480}));
  f.libs.ResetMcp();
  EXPECT_TRUE(f.k.Transition(0x04 | 0x40));
  EXPECT_EQ(f.libs.McpLog(), "CUT:MODE VIDEO|;");
  f.libs.ResetMcp();
  EXPECT_TRUE(f.k.Transition(0x80));
  EXPECT_TRUE(f.k.Transition(0));
  EXPECT_EQ(f.libs.McpLog(), "FADE::4 ;: FADE:MODE VIDEO|;");
  // The reply is in lower case on purpose: the comparison must ignore case.
  f.libs.ResetMcp(1, "key:enable on");
  EXPECT_TRUE(f.k.IsKeyEnabled());
  // The third argument makes the commands that contain it fail, here the one Freeze sends.
  f.libs.ResetMcp(1, "OFF", "FREEZE");
  EXPECT_FALSE(f.k.IsKeyEnabled());
  EXPECT_FALSE(f.k.Freeze(true));
  EXPECT_EQ(f.k.m_Error, 9405);
  EXPECT_TRUE(f.k.m_IsOpen);   // a failed operation leaves the keyer open
  f.k.Close();
  // The log still holds the commands sent since the last reset, so only its end is searched for: a
  // cut back to video, then the close.
  EXPECT_NE(f.libs.McpLog().find("CUT:MODE VIDEO|;close;"), std::string::npos);
}

TEST(MagniCoder, ProInitialisationAndFailures) {
  Keyer f;
  ASSERT_EQ(f.k.Open(false), 0);
  EXPECT_EQ(f.libs.MagniLog(), "3(1);60();59();0(Read_Ext_Key);9();12(0);6();16();13(0,0,640,480);20(0);19(0);");
  f.k.Close();
  // "9();4();" is 8 characters long; the initialisation calls still stand before it in the log.
  EXPECT_EQ(f.libs.MagniLog().substr(f.libs.MagniLog().size() - 8), "9();4();");
  // A failing initialisation closes the keyer again: 9400.
  f.libs.ResetMagni(0, 0, 0, 1, 16);
  EXPECT_EQ(f.k.Open(false), 9400);
  EXPECT_FALSE(f.k.m_IsOpen);
  // Without a library path, or with a bare name, nothing opens.
  // Each failure names the setting to correct.
  CMagniCoder bare;
  EXPECT_EQ(bare.Open(false), 9400);
  EXPECT_NE(bare.OpenFailureDetail().find("\"MagniLibrary\" of section \"MagniCoder\", which is not set"), std::string::npos)
      << bare.OpenFailureDetail();
  // The system loader would find this name on its search path, so the failure proves that the
  // keyer itself insists on an absolute path.
  bare.m_strMcp601Library = "libc.so.6";
  EXPECT_EQ(bare.Open(true), 9400);
  EXPECT_NE(bare.OpenFailureDetail().find("\"Mcp601Library\" of section \"MagniCoder\" must give the library's absolute path"),
            std::string::npos) << bare.OpenFailureDetail();
  // An absolute path passes that check, so this failure comes from the loading, and the detail
  // quotes the path.
  bare.m_strMagniLibrary = "/nonexistent/libmagni.so";
  EXPECT_EQ(bare.Open(false), 9400);
  EXPECT_NE(bare.OpenFailureDetail().find("/nonexistent/libmagni.so"), std::string::npos) << bare.OpenFailureDetail();
  EXPECT_NE(bare.OpenFailureDetail().find("could not be loaded"), std::string::npos);
}

TEST(MagniCoder, FramesAndSettings) {
  CMagniCoder k;
  EXPECT_EQ(k.GetCommandFrames(7), 1);
  EXPECT_EQ(k.GetCardFrames(7), 30);
  EXPECT_EQ(k.GetCommandFrames(9), 30);
  EXPECT_EQ(k.GetCardFrames(0), 1);
  EXPECT_EQ(k.GetCommandFramesEx(), 5);
  CSettingsStore st;
  st.SetInt(CMagniCoder::kSection, "Width", 1000);
  st.SetInt(CMagniCoder::kSection, "Height", 100);
  st.SetInt(CMagniCoder::kSection, "FadeFrames5", 12);
  k.LoadSettings(st);
  // Sizes out of range are clamped, not refused: a width of 1000 becomes 800 and a height of 100
  // becomes 400.
  EXPECT_EQ(k.m_ImageRect, (std::array<int, 4>{0, 0, 800, 400}));
  // The key numbered 5 answers for argument 8, so the key numbers are not the argument values.
  EXPECT_EQ(k.GetCardFrames(8), 12);
  CSettingsStore out;
  k.SaveSettings(out);
  int w = 0;
  out.GetInt(CMagniCoder::kSection, "Width", w);
  // The clamped width is saved, not the 1000 that was loaded.
  EXPECT_EQ(w, 800);
}

TEST(MagniCoder, TheFacadeOpensAndClosesTheKeyerTypes) {
  Keyer f;
  devicetest::TestHost host;
  devicetest::ShowingReporter rep;
  CCaptionControl cc;
  cc.SetHost(&host);
  cc.SetReporter(&rep);
  // The facade is given addresses of locals; they are declared before it and so outlive it.
  cc.SetKeyer(&f.k);
  cc.SelectDevice(kCapDevMagniCoderPremier);
  ASSERT_TRUE(cc.OpenDevice());
  EXPECT_TRUE(f.k.m_IsOpen);
  EXPECT_TRUE(cc.CloseDevice());
  EXPECT_FALSE(f.k.m_IsOpen);
  // The path is needed again at the next open, so clearing it makes that one fail, and the keyer's
  // 9400 comes out through the facade.
  f.k.m_strMcp601Library.clear();
  EXPECT_FALSE(cc.OpenDevice());
  EXPECT_EQ(cc.GetError(), 9400);
  EXPECT_NE(rep.Messages().back().find("Error opening the MagniCoder Pro"), std::string::npos);
  EXPECT_NE(rep.Messages().back().find("\"Mcp601Library\""), std::string::npos) << rep.Messages().back();
}

}  // namespace
