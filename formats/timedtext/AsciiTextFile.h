// ASCII text document (format 13, *.txt): free text broken into rows, TAB- or LINE-delimited time-coded
// records, and the table-like text export.
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_AsciiTextFunctions;
