#include "app/CShellImageLayer.h"

bool CShellImageLayer::AsksForScanType(int nFormatId, int nVideoMode) {
  return nVideoMode == 4 && (nFormatId == 62 || nFormatId == 63 || nFormatId == 64);
}

int CShellImageLayer::SaveSubtitleImages(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                         CByteSink& sink, const FormatContext& ctx) {
  if (!m_ask || !AsksForScanType(nFormatId, settings.nVideoMode))
    return CSubtitleImageLayer::SaveSubtitleImages(nFormatId, doc, options, sink, ctx);
  // The answer holds for this export only.
  const bool kept = settings.b1080p;
  settings.b1080p = m_ask();
  const int result = CSubtitleImageLayer::SaveSubtitleImages(nFormatId, doc, options, sink, ctx);
  settings.b1080p = kept;
  return result;
}
