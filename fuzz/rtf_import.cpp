// Fuzz target: the RTF document import (7) on arbitrary bytes, free form, TAB or LINE delimited.
#include "TextImportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzTextImport(7, data, size); }
