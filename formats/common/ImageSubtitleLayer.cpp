/*
 * Forwards an image-subtitle export to the layer the format context carries and returns that
 * layer's result unchanged.
 */
#include "formats/common/IImageSubtitleLayer.h"

int WriteSubtitleImagesAs(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                          const FormatContext& ctx) {
  if (!ctx.pImages) return kErrFormatNotAvailable;
  return ctx.pImages->SaveSubtitleImages(nFormatId, doc, options, sink, ctx);
}
