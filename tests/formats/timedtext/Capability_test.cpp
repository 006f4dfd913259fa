// One capability fixture per cue format (tests/formats/timedtext/data/capability) read through the format
// table and written as every text format; each output is compared with its expected file. Run with
// QUILLO_REGENERATE=1 to rewrite the expected files (then review the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "TestTools.h"

namespace fs = std::filesystem;

namespace {

// The id picks the writer from the format table, and ext ends the name of the expected file. Two
// entries may share an id (91 with and without cue settings), so ext has to differ between entries
// or they would use one file.
struct Output {
  int id;
  const char* ext;
  bool omitCueSettings;
};

TEST(Capability, EveryFeatureOfTheCueFixturesIntoEveryTextFormat) {
  const fs::path dir = fs::path(QUILLO_TEST_DATA) / "capability";
  // Being set is what counts: any value of the variable, even 0, turns regeneration on.
  const bool regenerate = std::getenv("QUILLO_REGENERATE") != nullptr;
  const struct {
    const char* file;
    int id;
  } inputs[] = {{"capability.srt", 65}, {"capability.vtt", 91}};
  const Output outputs[] = {{65, "srt", false}, {59, "youtube.srt", false}, {91, "vtt", false},
                            {91, "omit.vtt", true}, {114, "echo", false},     {13, "txt", false}};
  for (const auto& in : inputs) {
    CQuilloDoc doc;
    doc.SetTimeCodeMode(0);
    doc.GetProgram()->RemoveAllRows();
    CSilentReporter rep;
    ImportOptions io;
    io.ImportFrameRate = 0;
    const std::string bytes = testtools::ReadFile(dir / in.file);
    ASSERT_FALSE(bytes.empty()) << in.file;
    CByteSource src(bytes);
    ASSERT_EQ(FindImportFormat(in.id)->Reader()(src, io, doc, FormatContext(rep)), 0) << in.file;
    for (const auto& out : outputs) {
      ExportOptions eo;
      eo.ExportFrameRate = 0;
      eo.OmitCueSettings = out.omitCueSettings;
      CByteSink sink;
      ASSERT_EQ(FindExportFormat(out.id)->Writer()(doc, eo, sink, FormatContext(rep)), 0);
      // The input's extension stays in the name so that the two fixtures, which share a stem, keep
      // separate files: capability.srt written as youtube.srt is compared with
      // capability.srt.expected.youtube.srt.
      const fs::path expected = dir / (fs::path(in.file).stem().string() + "." +
                                       fs::path(in.file).extension().string().substr(1) + ".expected." + out.ext);
      // Written before the comparison, which then reads back the new bytes, so a regenerating run
      // reports no differences here.
      if (regenerate) testtools::WriteFile(expected, sink.Bytes());
      EXPECT_EQ(sink.Bytes(), testtools::ReadFile(expected)) << in.file << " as " << out.ext;
    }
  }
}

}  // namespace
