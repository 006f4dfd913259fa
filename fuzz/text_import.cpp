// Fuzz target: the text document import (13) on arbitrary bytes, free form, TAB or LINE delimited, in each
// text encoding.
#include "TextImportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzTextImport(13, data, size); }
