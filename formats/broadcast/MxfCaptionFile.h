// Captions in MXF files (import and export id 72, exports 99 and 101; the captions-only AAF exports 73, 74, 94): the format record, whose reader and writer hand the work
// to the media layer (IMediaCaptionLayer::LoadMxfCaptions / SaveMxfCaptions).
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_MxfFunctions;          // 72
extern const FormatFunctions g_MxfKwvFunctions;       // 99 (a KWV file's packets)
extern const FormatFunctions g_MxfTeletextFunctions;  // 101 (OP-47 teletext)
extern const FormatFunctions g_AvidAafFunctions;      // 73 (the program's captions)
extern const FormatFunctions g_AvidAafKwvFunctions;   // 74 (a KWV file's CDPs)
extern const FormatFunctions g_AvidAafSccFunctions;   // 94 (an SCC file)
