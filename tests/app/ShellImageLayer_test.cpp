// The editor's image layer asks for the 1080 scan type before the HD 1080 Blu-ray and HDE3000 packages only,
// and the answer lasts for that export.
#include <gtest/gtest.h>

#include "app/CShellImageLayer.h"
#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/ExportOptions.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "tests/TestFiles.h"

namespace {

TEST(ShellImageLayer, AsksForTheScanTypeOfHd1080PackagesOnly) {
  struct Case {
    int id, mode;
    bool asks;
  } cases[] = {{62, 4, true}, {63, 4, true}, {64, 4, true}, {63, 3, false}, {64, 5, false}, {17, 4, false}, {15, 4, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(CShellImageLayer::AsksForScanType(c.id, c.mode), c.asks) << c.id << " " << c.mode;
    int asked = 0;
    CShellImageLayer* pLayer = nullptr;
    CShellImageLayer layer([&] {
      ++asked;
      return pLayer->settings.b1080p;  // still the stored value while asking
    });
    pLayer = &layer;
    layer.settings.nVideoMode = c.mode;
    CQuilloDoc doc;
    CSilentReporter rep;
    FormatContext ctx(rep);
    CScratchDir scratch;
    ctx.strTempFolder = scratch.Path();
    ExportOptions options;
    CByteSink sink;
    layer.SaveSubtitleImages(c.id, doc, options, sink, ctx);
    EXPECT_EQ(asked, c.asks ? 1 : 0) << c.id << " " << c.mode;
    EXPECT_FALSE(layer.settings.b1080p) << "the answer is not kept";
  }
  // Batch: no question.
  CShellImageLayer batch;
  batch.settings.nVideoMode = 4;
  CQuilloDoc doc;
  CSilentReporter rep;
  FormatContext ctx(rep);
  CScratchDir scratch;
  ctx.strTempFolder = scratch.Path();
  ExportOptions options;
  CByteSink sink;
  batch.SaveSubtitleImages(63, doc, options, sink, ctx);
  EXPECT_FALSE(batch.settings.b1080p);
}

}  // namespace
