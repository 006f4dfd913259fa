// Captions in DV video (import and export ids 41 DV QuickTime, 42 DV AVI): the format records, whose reader
// and writer hand the work to the media layer (IMediaCaptionLayer::LoadDvCaptions / SaveDvCaptions), and the
// error ids both sides give.
#pragma once

#include "formats/common/FormatDescriptor.h"

inline constexpr int kErrDvImportMemory = 9523;     // the read ring could not be allocated (import)
inline constexpr int kErrDvImportFrame = 9525;      // a frame could not be buffered: the file is cut (import)
inline constexpr int kErrDvExportInputOpen = 9526;  // the input video could not be opened (export 203)
inline constexpr int kErrDvExportFrame = 9527;      // a frame could not be buffered: the input is cut (export 204)
inline constexpr int kErrDvExportMemory = 9528;     // the read ring could not be allocated (export 207)
inline constexpr int kErrDvExportNotDv = 9529;      // the input video holds no DV frame (export 204)

extern const FormatFunctions g_DvQuickTimeFunctions;  // 41
extern const FormatFunctions g_DvAviFunctions;        // 42
