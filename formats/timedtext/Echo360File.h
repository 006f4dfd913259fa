// Echo360 caption file (format 114, *.echo): one XML data element per caption with its start and duration in
// milliseconds; written by the SubRip writer, not imported.
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_Echo360Functions;
