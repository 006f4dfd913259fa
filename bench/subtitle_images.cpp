// Subtitle image rendering and the image-subtitle packages: render time per caption on a 1080-line raster,
// and whole exports of a one-hour document (1200 captions) as TIFF (15), Blu-ray PNG (63) and UYC (62)
// packages and as an IMSC text document (112; bench/compare_imsc.sh times it beside ttconv). Peak memory of
// an export is bounded by the raster and the package, not by the document.
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "video/export/CImageSubtitleExport.h"
#include "video/export/CSubtitleImageRender.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

void FillHour(CQuilloDoc& doc) {
  doc.SetTimeCodeMode(0);
  CHARFORMATW cf;
  cf.dwMask = CFM_FACE | CFM_SIZE;
  cf.SetFaceName(u"Liberation Sans");
  cf.yHeight = 480;
  doc.SetCaptionFont(cf);
  doc.InsertRows(1, 1200);
  for (int i = 0; i < 1200; ++i) {
    char text[96], tc[16];
    std::snprintf(text, sizeof text, "{\\rtf1 Caption number %d of the hour,\\par with its second line}", i + 1);
    const int f = i * 90;  // every 3 seconds
    std::snprintf(tc, sizeof tc, "%02d:%02d:%02d:%02d", f / 108000, f / 1800 % 60, f / 30 % 60, f % 30);
    doc.SetRowText(i + 1, text);
    doc.SetStartTimeText(i + 1, tc);
  }
}

void BM_RenderCaption1080(benchmark::State& state) {
  CQuilloDoc doc;
  CSilentReporter rep;
  doc.SetReporter(&rep);
  FillHour(doc);
  CSubtitleImageRender render(doc, &rep);
  SubtitleRenderSetup setup;
  setup.nDeviceType = 46;
  doc.GetCaptionFont(setup.font);
  setup.attribs.Margins = {500, 500, 500, 500};
  if (!render.Begin(setup)) {
    state.SkipWithError("font");
    return;
  }
  CClutBitmap page;
  CAlphaMatrix cover;
  page.Create(1920, 1080, 24);
  cover.Allocate(1921, 1081);
  int row = 1;
  for (auto _ : state) {
    RenderRect rc;
    benchmark::DoNotOptimize(render.RenderCaption(row, row, page, cover, rc));
    row = row % 1200 + 1;
  }
}
BENCHMARK(BM_RenderCaption1080)->Unit(benchmark::kMillisecond);

void BM_ExportHour(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  CQuilloDoc doc;
  CSilentReporter rep;
  doc.SetReporter(&rep);
  FillHour(doc);
  ExportOptions options;
  options.EnaDvdDir = 0;
  options.GraphicFileSize = 0;
  FormatContext ctx(rep);
  CSubtitleImageLayer layer;
  layer.settings.nVideoMode = 4;
  ctx.pImages = &layer;
  const FormatDescriptor* d = FindExportFormat(id);
  for (auto _ : state) {
    CByteSink sink;
    const int r = d->Writer()(doc, options, sink, ctx);
    if (r != 0) state.SkipWithError("export failed");
    state.counters["package_bytes"] = static_cast<double>(sink.Size());
    // Entries of the package: its central directory headers.
    size_t entries = 0;
    for (size_t at = sink.Bytes().find("PK\x01\x02"); at != std::string::npos; at = sink.Bytes().find("PK\x01\x02", at + 4))
      ++entries;
    state.counters["entries"] = static_cast<double>(entries);
  }
}
BENCHMARK(BM_ExportHour)->Arg(15)->Arg(62)->Arg(63)->Arg(112)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
