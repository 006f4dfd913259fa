// Captions in MXF files (import and export id 72, exports 99 and 101): the format record, whose reader and writer hand the work
// to the media layer (IMediaCaptionLayer::LoadMxfCaptions / SaveMxfCaptions).
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_MxfFunctions;          // 72
extern const FormatFunctions g_MxfKwvFunctions;       // 99 (a KWV file's packets)
extern const FormatFunctions g_MxfTeletextFunctions;  // 101 (OP-47 teletext)
