// DFXP and Mijo XML captions for Flash-based web players: one paragraph per caption, styled from the
// program's web-cast font or from a style file. 60: the full DFXP document, times hh:mm:ss.mmm; 68: the
// paragraphs and closing tags only, times h:mm:ss.cc, CR LF after each paragraph; 78 (Mijo): the full
// document, times 00:00:s.cc with every second in the seconds field and line breaks written as blanks.
#pragma once

#include "formats/common/FormatDescriptor.h"

class CByteSink;
class CQuilloDoc;
struct ExportOptions;

enum DfxpFormatId : int { DfxpFormat_Full = 60, DfxpFormat_NoHeader = 68, DfxpFormat_Mijo = 78 };

extern const FormatFunctions g_DfxpFunctions;          // 60
extern const FormatFunctions g_DfxpNoHeaderFunctions;  // 68
extern const FormatFunctions g_MijoFunctions;          // 78

// The style file could not be opened, or held no line: the default styling is written and the batch job
// ends with 211 or 212 (the file is written as the operator's export keeps it).
inline constexpr int kErrDfxpStyleFileOpen = 9521;
inline constexpr int kErrDfxpStyleFileEmpty = 9522;

// Writes the current program as id 60, 68 or 78. 0, kErrFormatNoRows, or a style-file error id (the file is
// complete then, with the default styling).
int SaveDfxp(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
             int nFormatId);
