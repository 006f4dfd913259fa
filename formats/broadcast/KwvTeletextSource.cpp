// The teletext pages of a KWV teletext export: the EBU STL writer's teletext page builder lays the current
// program out as pages.
#include "formats/broadcast/CEbuStlFile.h"
#include "formats/broadcast/KwvCaptionFile.h"

int BuildKwvTeletextCache(const CQuilloDoc& doc, const ExportOptions& options, CTeletextCache& cache,
                          const FormatContext& ctx) {
  CEbuStlFile stl;
  return stl.ExportToTeletextCache(doc, options, &cache, ctx);
}
