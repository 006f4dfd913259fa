// Captions in MXF files (import id 72): the format record, whose reader hands the work to the media layer
// (IMediaCaptionLayer::LoadMxfCaptions).
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_MxfFunctions;  // 72
