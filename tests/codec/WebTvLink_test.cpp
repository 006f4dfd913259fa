// WebTV link texts: build and parse round trip every field; the checksum group on fixed vectors.
#include "codec/WebTvLink.h"

#include <gtest/gtest.h>

namespace {

TEST(WebTvLink, ChecksumGroupOnFixedVectors) {
  WebTvLinkFields f;
  f.m_bVersion1 = true;
  f.m_strAddress = u"http://www.example.com/";
  f.m_strName = u"News";
  f.m_strT = u"program";
  f.m_strScript = u"go()";
  f.m_strE = u"20261231T2359";
  f.m_strPa = u"p1";
  f.m_strCo = u"c1";
  // The leading "1" is left out of the sum.
  EXPECT_EQ(BuildWebTvLink(f, false),
            u"1<http://www.example.com/>[n:News][t:program][s:go()][e:20261231T2359][pa:p1][co:c1][96AE]");
  WebTvLinkFields g;
  g.m_bVersion1 = true;
  g.m_strAddress = u"http://x.tv";
  EXPECT_EQ(BuildWebTvLink(g, false), u"1<http://x.tv>[t:][s:][e:][2053]");  // odd length: last byte padded
  EXPECT_TRUE(IsValidWebTvLink(u"1<http://x.tv>[t:][s:][e:][2053]"));
  EXPECT_FALSE(IsValidWebTvLink(u"1<http://x.tv>[t:][s:][e:][2054]"));
  EXPECT_FALSE(IsValidWebTvLink(u"http://x.tv[t:][s:][e:][2053]"));
  EXPECT_FALSE(IsValidWebTvLink(u"<http://x.tv>"));
}

TEST(WebTvLink, BuildAndParseRoundTripEveryField) {
  struct Case {
    bool v1;
    int tIndex, vIndex;
    bool bAuto;
  } cases[] = {{true, 1, 0, false}, {false, 3, 2, true}, {false, 0, 1, false}};
  for (const Case& c : cases) {
    WebTvLinkFields f;
    f.m_bVersion1 = c.v1;
    f.m_strAddress = u"http://www.example.com/show?id=7";
    f.m_strName = u"Show Name";
    f.m_nTIndex = c.tIndex;
    f.m_strT = c.tIndex == 1 ? u"program" : c.tIndex == 3 ? u"station" : u"";
    f.m_strExpiry = f.m_strE = u"20270101";
    f.m_strScript = u"run(1)";
    f.m_nVIndex = c.v1 ? 0 : c.vIndex;  // the version-1 form carries no view or auto group
    f.m_bAuto = c.v1 ? false : c.bAuto;
    f.m_strPa = u"pa-text";
    f.m_strCo = u"co-text";
    std::u16string link = BuildWebTvLink(f, true);
    EXPECT_TRUE(IsValidWebTvLink(link));
    WebTvLinkFields back;
    ASSERT_TRUE(ParseWebTvLink(link, true, back));
    EXPECT_EQ(back, f);
  }
}

TEST(WebTvLink, ParseRules) {
  WebTvLinkFields f;
  EXPECT_FALSE(ParseWebTvLink(u"   ", true, f));
  ASSERT_TRUE(ParseWebTvLink(u"junk[N:Nm]between[AUTO:1][Expires:x][XXXX]", true, f));
  EXPECT_EQ(f.m_strAddress, u"http://");  // no address
  EXPECT_EQ(f.m_strName, u"Nm");          // names by first letter, any case
  EXPECT_TRUE(f.m_bAuto);
  EXPECT_EQ(f.m_strExpiry, u"x");
  WebTvLinkFields empty;
  empty.m_strAddress = u"http://";
  EXPECT_EQ(BuildWebTvLink(empty, false), u"");
}

}  // namespace
