// The image-subtitle packages (export ids 15, 16, 17, 18, 25, 26, 27, 43, 62, 63, 64, 107: TIFF, UYC, BMP and
// PNG images with their DVD, HD DVD and inserter scripts or their Blu-ray and SMPTE-TT documents, zipped into
// the export file): format records whose writer hands
// the work to the subtitle image renderer (IImageSubtitleLayer::SaveSubtitleImages).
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
