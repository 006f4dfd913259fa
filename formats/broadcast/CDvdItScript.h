// The DVDit Pro HD subtitle script (format 67, export only): UTF-8 with a byte-order mark, "$" settings
// lines and numbered TAB-separated cue lines, each line ended by a lone CR. Line breaks follow the layout of
// the "Blu-ray" subtitle device.
#pragma once

#include "formats/common/FormatDescriptor.h"

class CByteSink;
class CQuilloDoc;

extern const FormatFunctions g_DvdItScriptFunctions;

// 0; kFormatNoOutput when the operator declined the font notice; kErrFormatOrder when a caption starts
// before the previous caption's stop (the export ends, no file).
int SaveDvdItScript(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
