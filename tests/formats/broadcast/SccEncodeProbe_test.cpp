// quillo-probe encode608 prints the SCC lines of a document's current program: read back through the SCC
// reader they give the document's rows again (start, mode, position, text).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "codec/CaptionRowDocWriter.h"
#include "codec/ICaptionRowSink.h"
#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "formats/broadcast/CSccFile.h"
#include "platform/ByteIO.h"

namespace {

CaptionRowOut Row(uint32_t frame, int mode, float h, float v, int j, const std::u16string& text) {
  CaptionRowOut r;
  r.m_nStartFrame = frame;
  r.m_nDisplayMode = mode;
  r.m_fHorzPos = h;
  r.m_fVertPos = v;
  r.m_nJustify = j;
  r.m_strText = text;
  r.m_vecAttr.assign(text.size(), CaptionCharAttr());
  return r;
}

TEST(SccEncodeProbe, PrintedLinesReadBackAsTheRows) {
  const std::vector<CaptionRowOut> rows = {
      Row(100, 0, -1.0f, -2.0f, 2, u"HELLO THERE"),
      Row(250, 0, 4.0f / 32.0f, 4.0f / 15.0f, 1, u"FIRST LINE\rSECOND ONE"),
      Row(400, 2, 0.0f, -2.0f, 1, u"ROLL UP TWO"),
      Row(550, 1, 0.0f, 0.0f, 1, u"PAINTED ON TOP"),
      Row(700, 0, -1.0f, -2.0f, 2, u""),
  };
  CQuilloDoc doc;
  doc.RemoveRows(1, doc.GetRowCount());
  CCaptionRowDocWriter w(doc, nullptr, 1);
  for (const CaptionRowOut& r : rows) ASSERT_TRUE(w.WriteRow(r));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillo-encode608-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cap = (dir / "show.cap").string();
  ASSERT_EQ(CNativeFile::Save(doc, cap), 0);

  const std::string cmd = std::string(QUILLO_BINARY_DIR) + "/quillo-probe encode608 '" + cap + "' 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0);
  }
  std::filesystem::remove_all(dir);
  ASSERT_EQ(out.rfind("Scenarist_SCC V1.0\r\n\r\n", 0), 0u) << out;

  CCaptionRowCollector back;
  CByteSource src(out);
  CSccFile::ReadSettings settings;
  settings.nTimeCodeMode = doc.GetTimeCodeMode();
  ASSERT_EQ(CSccFile::DecodeToSink(src, settings, SccFormat_DvdCaption, back), 0);
  ASSERT_EQ(back.m_rows.size(), rows.size()) << out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const CaptionRowOut& a = rows[i];
    const CaptionRowOut& b = back.m_rows[i];
    EXPECT_EQ(b.m_nStartFrame, a.m_nStartFrame) << i;
    EXPECT_EQ(b.m_nDisplayMode, a.m_nDisplayMode) << i;
    EXPECT_FLOAT_EQ(b.m_fHorzPos, a.m_fHorzPos) << i;
    EXPECT_FLOAT_EQ(b.m_fVertPos, a.m_fVertPos) << i;
    EXPECT_EQ(b.m_strText, a.m_strText) << i;
  }
}

}  // namespace
