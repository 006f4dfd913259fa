// quillo-probe encode608 prints the SCC lines of a document's current program: read back through the SCC
// reader they give the document's rows again (start, mode, position, text).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "codec/CaptionRowDocWriter.h"
#include "codec/ICaptionRowSink.h"
#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "formats/broadcast/CSccFile.h"
#include "platform/ByteIO.h"

// Sends five hand-made rows through a full round trip and compares what comes back. The test
// writes them into a CQuilloDoc, saves it to a scratch folder, runs the probe on that file as a
// separate process and decodes the captured text in this process. RunProgram does the spawning and
// capturing, and Row builds the expected values. Rows are matched by index, so order and count
// matter as much as content; justification is set but not compared.
extern char** environ;

namespace {

// Runs a program with an argument vector (no shell) and returns its standard output and exit status.
std::string RunProgram(std::vector<std::string> argv, int& status) {
  // These pointers refer to the strings in argv, which must stay unchanged until the spawn; the
  // null entry ends the list.
  std::vector<char*> a;
  for (std::string& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  std::string out;
  // Stays -1 if the pipe or the spawn fails, so a caller expecting 0 sees the failure.
  status = -1;
  int fds[2];
  if (::pipe(fds) != 0) return out;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  char buf[4096];
  // Reads until end of file, which comes only because the parent has closed its own write end
  // above. Waiting first could hang: a child blocked on a full pipe would never exit.
  for (ssize_t n; started && (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  if (started) ::waitpid(pid, &status, 0);
  return out;
}

CaptionRowOut Row(uint32_t frame, int mode, float h, float v, int j, const std::u16string& text) {
  CaptionRowOut r;
  r.m_nStartFrame = frame;
  r.m_nDisplayMode = mode;
  r.m_fHorzPos = h;
  r.m_fVertPos = v;
  r.m_nJustify = j;
  r.m_strText = text;
  // One default attribute for each UTF-16 unit, so both arrays have the same length.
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
  // Row numbers start at 1. Clearing first leaves only the five rows written below.
  doc.RemoveRows(1, doc.GetRowCount());
  CCaptionRowDocWriter w(doc, nullptr, 1);
  for (const CaptionRowOut& r : rows) ASSERT_TRUE(w.WriteRow(r));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillo-encode608-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cap = (dir / "show.cap").string();
  ASSERT_EQ(CNativeFile::Save(doc, cap), 0);

  int status = -1;
  const std::string out = RunProgram({std::string(QUILLO_BINARY_DIR) + "/quillo-probe", "encode608", cap}, status);
  EXPECT_EQ(status, 0);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(out.rfind("Scenarist_SCC V1.0\r\n\r\n", 0), 0u) << out;

  CCaptionRowCollector back;
  CByteSource src(out);
  CSccFile::ReadSettings settings;
  // The same digits count differently by mode: 00:00:01:10 is frame 40 in mode 0 but 35 in mode 2.
  settings.nTimeCodeMode = doc.GetTimeCodeMode();
  ASSERT_EQ(CSccFile::DecodeToSink(src, settings, SccFormat_DvdCaption, back), 0);
  // Must stop the test on a mismatch, as the loop indexes both lists by rows.size().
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
