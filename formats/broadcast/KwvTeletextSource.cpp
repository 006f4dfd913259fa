// The teletext pages of a KWV teletext export: the EBU STL writer's teletext page builder lays the current
// program out as pages. Until that builder is part of this build the export has no pages to write.
#include "formats/broadcast/KwvCaptionFile.h"

int BuildKwvTeletextCache(const CQuilloDoc&, const ExportOptions&, CTeletextCache&, const FormatContext&) {
  return kErrFormatNotAvailable;
}
