// Captions in 720 x 486 AVI video for editing systems (import and export id 57): the format record, whose
// reader and writer hand the work to the media layer (IMediaCaptionLayer::LoadNleAviCaptions /
// SaveNleAviCaptions).
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_NleAviFunctions;  // 57
