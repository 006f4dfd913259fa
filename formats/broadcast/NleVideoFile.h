// Caption videos for editing systems: the black videos (export ids 37, 38, 44, 45, 88, 89, 106) and the YUY2
// 720 x 12 caption AVI (import and export id 50). The format records hand the work to the media layer
// (IMediaCaptionLayer::SaveNleBlackVideo, LoadYuy2AviCaptions, SaveYuy2AviCaptions).
#pragma once

#include "formats/common/FormatDescriptor.h"

// The black videos: 37 and 38 line-21 waveforms, 44, 45, 88 and 89 subtitles, 106 OP-42 teletext.
extern const FormatFunctions g_NleBlack37Functions;
extern const FormatFunctions g_NleBlack38Functions;
extern const FormatFunctions g_NleBlack44Functions;
extern const FormatFunctions g_NleBlack45Functions;
extern const FormatFunctions g_NleBlack88Functions;
extern const FormatFunctions g_NleBlack89Functions;
extern const FormatFunctions g_NleBlack106Functions;
extern const FormatFunctions g_Yuy2AviFunctions;  // 50
