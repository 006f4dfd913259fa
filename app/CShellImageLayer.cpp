/*
 * Puts a scan-type question in front of the base class's image export and passes the answer on
 * through the shared settings, which get their former value back afterwards.
 */
#include "app/CShellImageLayer.h"

#include "formats/FormatRegistry.h"

bool CShellImageLayer::AsksForScanType(int nFormatId, int nVideoMode) {
  const FormatDescriptor* format = FindFormat(nFormatId);
  // An id without a registered format asks nothing.
  return nVideoMode == 4 && format != nullptr && format->HasUi(FormatUi_AsksScanType);
}

int CShellImageLayer::SaveSubtitleImages(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                         CByteSink& sink, const FormatContext& ctx) {
  // Without a question to ask, settings.b1080p goes to the export just as it stands.
  if (!m_ask || !AsksForScanType(nFormatId, settings.nVideoMode))
    return CSubtitleImageLayer::SaveSubtitleImages(nFormatId, doc, options, sink, ctx);
  // The answer holds for this export only.
  const bool kept = settings.b1080p;
  // Must be set before the base call.
  settings.b1080p = m_ask();
  const int result = CSubtitleImageLayer::SaveSubtitleImages(nFormatId, doc, options, sink, ctx);
  settings.b1080p = kept;
  return result;
}
