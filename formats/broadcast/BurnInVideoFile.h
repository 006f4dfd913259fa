// Subtitles burnt into video (export ids 39 AVI, 103, 108 and 121 QuickTime or MP4): the format records, whose
// writers hand the work to the media layer (IMediaCaptionLayer::SaveBurnInVideo).
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_BurnInAviFunctions;           // 39
extern const FormatFunctions g_BurnInQuickTimeFunctions;     // 103
extern const FormatFunctions g_BurnInOpenCaptionFunctions;   // 108 (simulated open captions)
extern const FormatFunctions g_BurnInOverlayFunctions;       // 121 (composited, H.264 or ProRes)
