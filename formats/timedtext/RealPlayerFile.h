// RealPlayer webcast export (format 14, *.zip): a SMIL presentation of the video with a caption region, one
// RealText file with every caption and its time, and a link file that points a player at the SMIL file,
// written into a zip package or the export folder.
#pragma once

#include <string>
#include <vector>

#include "document/RichTextContent.h"
#include "formats/common/FormatDescriptor.h"

class CTimecode;

extern const FormatFunctions g_RealPlayerFunctions;

// A time code as RealText seconds at a real frame rate: "5.25", "1:05.50", "1:00:00.00", "0.00".
std::string FormatRealTextTime(const CTimecode& tc, double dRate);

// One caption as RealText lines (Windows-1252 bytes) with bold, italic and underline tags, the caption's own
// "&", "<" and ">" escaped; bold is on for every character with bBold. Returns the longest line's length in
// characters (0 for an empty caption).
int FormatRealTextLine(const CRichTextContent& text, std::vector<std::string>& lines, bool bBold);
