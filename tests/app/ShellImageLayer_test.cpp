// The editor's image layer asks for the 1080 scan type before the HD 1080 Blu-ray and HDE3000 packages only,
// the answer lasts for that export, and a batch layer (no question) exports interlaced.
#include <gtest/gtest.h>

#include "app/CShellImageLayer.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "tests/TestFiles.h"

namespace {

TEST(ShellImageLayer, AsksForTheScanTypeOfHd1080PackagesOnly) {
  struct Case {
    int id, mode;
    bool batch, asks;
  } cases[] = {{62, 4, false, true},  {63, 4, false, true},  {64, 4, false, true}, {63, 3, false, false},
               {64, 5, false, false}, {17, 4, false, false}, {15, 4, false, false}, {63, 4, true, false}};
  for (const Case& c : cases) {
    if (!c.batch) {
      EXPECT_EQ(CShellImageLayer::AsksForScanType(c.id, c.mode), c.asks) << c.id << " " << c.mode;
    }
    int asked = 0;
    CShellImageLayer* pLayer = nullptr;
    CShellImageLayer::AskProgressiveFn ask;
    if (!c.batch) {
      ask = [&] {
        ++asked;
        return !pLayer->settings.b1080p;  // "1080 P"
      };
    }
    CShellImageLayer layer(ask);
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
}

}  // namespace
