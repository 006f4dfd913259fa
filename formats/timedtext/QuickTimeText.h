// QuickTime text (28, import and export, *.txt): a header of descriptors in braces, then time stamps
// "[hh:mm:ss.cc]" each followed by the text shown until the next stamp; its export also writes a SMIL
// presentation (.smi) beside it that plays the program's video with the text track below it. The Flash
// script (40, export only) has the same stamps and texts with an empty line after every row.
#pragma once

#include <string>

#include "formats/common/FormatDescriptor.h"

class CByteSink;
class CByteSource;
class CQuilloDoc;
struct ExportOptions;
struct ImportOptions;

enum QuickTimeFormatId : int { QtFormat_QuickTime = 28, QtFormat_Flash = 40 };

extern const FormatFunctions g_QuickTimeTextFunctions;  // 28
extern const FormatFunctions g_FlashScriptFunctions;    // 40

// Reads the stamps and texts into rows of the current program. 0.
int LoadQuickTimeText(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
// Writes id 28 (with its SMIL file as a side file) or 40. 0 or kErrFormatNoRows.
int SaveQuickTimeText(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                      int nFormatId);
// The SMIL presentation of a text file and a video file (their names with extension).
std::string QuickTimeSmil(const ExportOptions& options, const std::string& strTextName, const std::string& strVideoName);
