// The Spruce STL script (read as format 12, written as 12 and as the DVD Studio Pro variant 47): "//"
// comment lines, "$" settings lines (font, attributes, alignment) and cue lines "in , out , text" where "|"
// separates lines and "^B", "^I", "^U" switch bold, italic and underline.
#pragma once

#include <string>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CByteSink;
class CQuilloDoc;

enum SpruceFormatId : int { SpruceFormat_Stl = 12, SpruceFormat_DvdStudioPro = 47 };

extern const FormatFunctions g_SpruceStlFunctions;
extern const FormatFunctions g_DvdStudioProStlFunctions;

// Reads a script into the current program. 0 in every case.
int LoadSpruceStl(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx);
// Writes the current program as id 12 or 47. 0; kFormatNoOutput when the operator declined the margin
// notice; kErrFormatOrder when a start lies before the previous start (the export ends, no file).
int SaveSpruceStl(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                  int nFormatId);
// The notice that asks the operator to confirm the "Spruce DVDMaestro" margins before an STL script is written.
std::string SpruceStlMarginNotice(int left, int right, int top, int bottom);
