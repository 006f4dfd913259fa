// Captions in the script commands of Windows Media files (import and export id 56): the format record, whose
// reader and writer hand the work to the media layer (IMediaCaptionLayer::LoadWmvCaptions /
// SaveWmvCaptions).
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_WmvCaptionFunctions;  // 56
