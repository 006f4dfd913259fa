// The image-subtitle packages (export ids 15, 16, 17, 18, 25, 26, 27, 43, 62, 63, 64, 107: TIFF, UYC, BMP and
// PNG images with their DVD, HD DVD and inserter scripts or their Blu-ray and SMPTE-TT documents, zipped into
// the export file) and the text documents placed as the renderer places the captions (46 and 48, the STL
// scripts with extended positioning; 115, EBU-TT; the DCSubtitle 109 and IMSC 112 writers join their
// readers' records): format records whose writer hands the work to the subtitle image renderer
// (IImageSubtitleLayer::SaveSubtitleImages).
#pragma once

#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_SpruceTifFunctions;     // 15
extern const FormatFunctions g_ScenaristTifFunctions;  // 16
extern const FormatFunctions g_UltechUycFunctions;     // 17
extern const FormatFunctions g_SonicTifFunctions;      // 18
extern const FormatFunctions g_PinnacleBmpFunctions;   // 25
extern const FormatFunctions g_CvcBmpFunctions;        // 26
extern const FormatFunctions g_GenericBmpFunctions;    // 27
extern const FormatFunctions g_HdDvdTifFunctions;      // 43
extern const FormatFunctions g_LinkUycFunctions;       // 62
extern const FormatFunctions g_BluRayPngFunctions;     // 63
extern const FormatFunctions g_BluPrintPngFunctions;   // 64
extern const FormatFunctions g_ImscImageFunctions;     // 107
extern const FormatFunctions g_SpruceStlExtFunctions;  // 46
extern const FormatFunctions g_StudioProStlExtFunctions;  // 48
extern const FormatFunctions g_EbuTtFunctions;         // 115
