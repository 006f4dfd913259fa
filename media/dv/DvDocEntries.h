// The document side of captions in DV video: the time-code scan of a DV file (the video settings and the
// time-code reader), the reader of import ids 41 and 42 and the writer of those export ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/CTimecode.h"

class CByteSink;
class CQuilloDoc;
class IReporter;
struct ExportOptions;
struct FormatContext;
struct ImportOptions;

// The results of ScanDvTimeCode.
enum DvScanResult : int {
  DvScan_Ok = 0,
  DvScan_OpenFailed = 1,
  DvScan_NoTimecode = 2,  // no valid time code found, or a frame could not be buffered
  DvScan_NoMemory = 3,
};

// Finds the time code recorded in a DV file: *pFound tells whether a valid time-code pack was found, *pFirst
// then holds the first one, in mode 2 for 625/50 video, else 1 with the drop-frame flag and 0 without. With
// bFirstOnly the scan stops there; otherwise it reads the whole file and, when pStore is given, appends one
// entry per frame from the first time code on (byte 0 hours .. byte 3 frames; a frame without a valid pack
// repeats the previous one). nDocMode is the mode of the working time code.
int ScanDvTimeCode(const std::string& strPath, int nDocMode, CTimecode* pFirst, bool bFirstOnly, bool* pFound,
                   std::vector<uint32_t>* pStore, IReporter& reporter);

int LoadDvCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
int SaveDvCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
