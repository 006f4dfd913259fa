// YouTube video subtitle script (format 59, *.srt): "start,end" time lines and plain text cues. Read by the
// shared cue reader, written by the SubRip writer.
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_YouTubeFunctions;
