// Four plain subtitle scripts of editing and authoring tools, one entry per caption (a time line, the text
// lines, an empty line): PowerPixel (format 10, text in UTF-8), EZTITLE (32, Windows-1252, numbered
// entries), AVID DS (66, UTF-16 between "<begin subtitles>" and "<end subtitles>") and DVD Architect Pro
// (80, UTF-16, numbered, export only).
#pragma once

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CByteSink;
class CQuilloDoc;

enum SubtitleScriptId : int {
  ScriptFormat_PowerPixel = 10,
  ScriptFormat_EzTitle = 32,
  ScriptFormat_AvidDs = 66,
  ScriptFormat_DvdArchitect = 80,
};

extern const FormatFunctions g_PowerPixelFunctions;
extern const FormatFunctions g_EzTitleFunctions;
extern const FormatFunctions g_AvidDsFunctions;
extern const FormatFunctions g_DvdArchitectFunctions;

// Readers: rows of the current program, an empty row where the next entry starts more than 5 frames after
// an entry's out time. 0, or kErrImportFailed for an AVID DS file that does not begin with FF FE.
int LoadSubtitleScript(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx, int nFormatId);
// Writers: 0, or kErrFormatOrder when a start lies before the first start that is not 00:00:00:00 (the
// export ends there and no file is made).
int SaveSubtitleScript(const CQuilloDoc& doc, CByteSink& sink, const FormatContext& ctx, int nFormatId);
