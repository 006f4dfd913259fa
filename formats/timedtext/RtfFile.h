// Rich Text Format document (format 7, *.rtf): the text imports and the table-like export with the caption
// text's character formats.
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_RtfFunctions;
