// ProCAP Author caption scripts kept in word-processor documents (import 92, *.doc): the document's binary
// structure is not read; the blocks of the file that hold caption text (8-bit or 16-bit characters) are
// taken, and their code lines ("\ s01:00:00:00 e01:00:02:00 r15 c16 pC") and text lines become rows.
#pragma once

#include <string>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CQuilloDoc;

extern const FormatFunctions g_ProcapAuthorFunctions;

// The caption text of the file's marked 512-byte blocks as UTF-16 with CR LF line ends.
std::u16string ExtractProcapAuthorText(const CByteSource& source);
// Reads the file into rows of the current program. Returns 0.
int LoadProcapAuthorDoc(CByteSource& source, CQuilloDoc& doc);
