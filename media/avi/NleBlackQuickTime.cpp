// The black QuickTime movies for editing systems (ids 37, 44, 89, 106; see NleBlackVideo.h).
#include "media/avi/NleBlackVideo.h"

int WriteNleBlackQuickTime(CNleFrameSource&, const ExportOptions&, const std::string&, const FormatContext&, int,
                           NleBlackVideoResult&) {
  return kNleQuickTimeMissing;
}
