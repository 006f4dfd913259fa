// Probe command of the caption renderer: one row of a document rendered as a caption device shows it.
#include "tools/probe/Probe.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "platform/TextEncoding.h"
#include "video/export/CImageSubtitleExport.h"
#include "video/export/CSubtitleImageRender.h"

// render-row FILE.cap ROW DEVICE OUT.png [VIDEO_MODE]: the device's raster (in the video mode, 0 when not
// given) and the row's placed rectangle in it, one line per rendered row layout (its text, size and offsets
// inside the caption), and the raster with the caption as a PNG image.
int ProbeRenderRow(const ProbeArgs& args) {
  if (args.size() != 4 && args.size() != 5) return ProbeUsage("render-row FILE.cap ROW DEVICE OUT.png [VIDEO_MODE]");
  CQuilloDoc doc;
  if (const int err = CNativeFile::Load(args[0], doc); err != 0) {
    std::printf("error: %d\n", err);
    return 1;
  }
  const int row = std::atoi(args[1].c_str());
  if (doc.GetRow(row) == nullptr) {
    std::printf("error: no row %d\n", row);
    return 1;
  }
  SubtitleRenderSetup setup;
  setup.nDeviceType = std::atoi(args[2].c_str());
  ImageExportRaster(setup.nDeviceType, args.size() == 5 ? std::atoi(args[4].c_str()) : 0, setup.nRasterWidth,
                    setup.nRasterHeight);
  doc.GetDeviceAttribs(setup.attribs, setup.nDeviceType);
  doc.GetCaptionFont(setup.font);
  setup.nCharSpacing = doc.GetImageKerning();
  setup.nLineSpacing = doc.GetImageLineSpacing();
  setup.nSpaceWidth = doc.GetImageSpaceWidth();
  CSubtitleImageRender render(doc);
  if (!render.Begin(setup)) {
    std::printf("error: font status %d\n", render.FontStatus());
    return 1;
  }
  RenderRect placed{};
  int32_t wrapped = 0;
  if (!render.RenderRow(row, placed, wrapped)) {
    std::printf("error: row %d renders nothing\n", row);
    render.End();
    return 1;
  }
  const int32_t w = setup.nRasterWidth, h = setup.nRasterHeight;
  std::printf("raster %dx%d caption %d %d %d %d wrapped %d\n", w, h, placed.left, placed.top, placed.right,
              placed.bottom, wrapped);
  const RenderedCaption& preview = render.Preview();
  for (int32_t i = 0; i < preview.rowCount; ++i) {
    const CaptionRowLayout& r = preview.rows[i];
    std::printf("row %d \"%s\" width %d height %d left %d top %d ascent %d\n", i + 1, Utf16ToUtf8(r.text).c_str(),
                r.width, r.height, r.left, r.top, r.ascent);
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  RenderRect written{};
  const bool drawn = render.RenderRowsToImage(row, row, w, h, pixels.data(), pixels.size(), written);
  render.End();
  if (!drawn) {
    std::printf("error: row %d renders nothing\n", row);
    return 1;
  }
  // The array is bottom-up ARGB; the PNG is written top-down.
  const QImage image(reinterpret_cast<const uchar*>(pixels.data()), w, h, w * 4, QImage::Format_ARGB32);
  if (!image.mirrored(false, true).save(QString::fromStdString(args[3]), "PNG")) {
    std::printf("error: cannot write %s\n", args[3].c_str());
    return 1;
  }
  return 0;
}
