// The Sofni subtitle script (format 19, import only): 8-bit text in which each subtitle's lines come first
// and its time line follows ("hh:mm:ss:ff\hh:mm:ss:ff", or "mmss\mmss" with the hours carried); lines that
// begin with "*" are directives (the next subtitle's notes, "*END"). "[" and "]" switch italic, "{" and "}"
// move the subtitle up a row.
#pragma once

#include <cstdint>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CQuilloDoc;

extern const FormatFunctions g_SofniFunctions;

// The character of a Sofni DOS byte (TransSofniChars): the listed bytes of the DOS code page, others as
// they are.
char16_t SofniDosChar(char16_t c);

// Reads the whole script into the current program. 0 in every case.
int LoadSofni(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
