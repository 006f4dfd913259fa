// Shared helpers: time-code rate conversion, clock-time formats, version values, colour maps, default names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "document/ColorIndexMaps.h"
#include "document/ConvertTimeCodeRate.h"
#include "document/IsClockTimeFormat.h"
#include "document/MakeDefaultDocumentName.h"
#include "document/ParseVersionString.h"

namespace fs = std::filesystem;

namespace {

TEST(ConvertTimeCodeRate, Table) {
  struct {
    const char* pszText;
    const char* pszBase;
    int nFrom, nTo;
    bool bClock;
    const char* pszExpected;
  } cases[] = {
      // 107892 drop frames of 29.97 are 86313.6 frames of 23.976: rounded to 86314.
      {"01:00:00;00", "00:00:00:00", 3, 0, true, "00:59:56:10"},
      // 30 to 24 family: clock time forced, the drop-frame text read as 30 non-drop labels.
      {"01:00:00;00", "00:00:00:00", 3, 0, false, "01:00:00:00"},
      {"01:00:00:00", "00:00:00:00", 0, 3, false, "01:00:00:00"},  // and 23.976 to 30 non-drop labels
      {"01:00:00:00", "00:00:00:00", 1, 3, false, "00:59:56:12"},  // true 24 is 0.1% faster
      {"01:00:00:00", "00:00:00:00", 4, 3, false, "01:00:00:00"},  // labels kept: text unchanged
      {"01:00:00;00", "00:00:00:00", 3, 4, false, "01:00:00;00"},
      {"00:10:00:05", "00:00:00:00", 0, 1, false, "00:10:00:05"},
      {"00:00:10:00", "00:00:00:00", 2, 1, false, "00:00:10:10"},  // 250 frames kept, written at 24
      {"00:00:10:00", "00:00:00:00", 2, 1, true, "00:00:10:00"},   // ten seconds of clock time
      {"01:00:00:00", "00:00:00:00", 1, 2, true, "01:00:00:00"},
      {"01:00:00:00", "00:00:00:00", 0, 2, true, "01:00:03:15"},   // 86400 frames of 23.976 = 3603.6 s
      {"01:00:10:00", "01:00:00:00", 2, 1, true, "01:00:10:00"},   // relative to the base
      {"01:00:00:00", "00:00:00:00", 7, 5, true, "01:00:03:15"},   // codes 5 and 7 as 2 and 4
      {"01:00:00:00", "00:00:00:00", 9, 3, true, "01:00:00:00"},   // 8 and above as 3
  };
  for (const auto& c : cases) {
    std::string out;
    ConvertTimeCodeRate(c.pszText, c.pszBase, c.nFrom, c.nTo, c.bClock, out);
    EXPECT_EQ(out, c.pszExpected) << c.pszText << " " << c.nFrom << "->" << c.nTo << " clock " << c.bClock;
  }
  EXPECT_EQ(TimeCodeModeOfRateCode(0), 3);
  EXPECT_EQ(TimeCodeModeOfRateCode(6), 1);
  EXPECT_EQ(TimeCodeModeOfRateCode(7), 0);
  EXPECT_EQ(TimeCodeModeOfRateCode(5), 2);
}

TEST(IsClockTimeFormat, ExactlyTheListedIds) {
  const int ids[] = {14, 28, 29, 30, 59, 60, 65, 68, 73, 75, 78, 81, 84, 89, 91, 96, 97, 105, 109, 110, 112};
  int nCount = 0;
  for (int id = -1; id <= 130; ++id) {
    bool bListed = std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
    EXPECT_EQ(IsClockTimeFormat(id), bListed) << id;
    nCount += IsClockTimeFormat(id);
  }
  EXPECT_EQ(nCount, 21);
}

TEST(ParseVersionString, Values) {
  EXPECT_EQ(ParseVersionString("8.3.0.3765"), (uint64_t(8) << 48) + (uint64_t(3) << 32) + 3765);
  EXPECT_EQ(ParseVersionString(nullptr), ParseVersionString("8.3.0.3765"));
  EXPECT_EQ(ParseVersionString("8.3"), 0u);
  EXPECT_EQ(ParseVersionString("8.3.1"), 0u);
  EXPECT_EQ(ParseVersionString(""), 0u);
  EXPECT_EQ(ParseVersionString("65536.0.0.1"), 1u);  // each part is 16 bits
  EXPECT_GT(ParseVersionString("10.0.0.0"), ParseVersionString("9.99.99.99"));
}

TEST(ColorIndexMaps, BothWays) {
  const COLORREF a[] = {0, 0xC00000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF, 0x050505};
  const COLORREF b[] = {0, 0xC00000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFAFAFA, 0};
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(ColorIndexToRgb(i), a[i]);
    EXPECT_EQ(RgbToColorIndex(a[i]), i);
    EXPECT_EQ(ColorIndexToRgbNearWhite(i), b[i]);
    if (i < 8) {
      EXPECT_EQ(RgbNearWhiteToColorIndex(b[i]), i);
    }
  }
  EXPECT_EQ(ColorIndexToRgb(0), 0u);
  EXPECT_EQ(ColorIndexToRgb(9), 0u);
  EXPECT_EQ(RgbToColorIndex(0xFF0000), 0);  // pure blue is not the caption blue
  EXPECT_EQ(RgbToColorIndex(0), 0);         // black is 0x050505
  EXPECT_EQ(RgbNearWhiteToColorIndex(0), 0);
  EXPECT_EQ(RgbNearWhiteToColorIndex(0xFFFFFF), 0);
}

TEST(MakeDefaultDocumentName, DocumentsFolderAndStamp) {
  char templ[] = "/tmp/quillo-home-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  fs::path home = templ;
  std::string out = "old";
  MakeDefaultDocumentName(home.string(), 0, out);
  EXPECT_EQ(out, "");  // no documents folder
  fs::create_directory(home / "documents");
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 17;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  MakeDefaultDocumentName(home.string(), std::mktime(&t), out);
  EXPECT_EQ(out, (home / "documents").string() + "/Untitled03042026170509.cap");
  fs::remove_all(home);
}

}  // namespace
