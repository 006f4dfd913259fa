// What caption-data file writers ask of the caption device layer: a program's rows as timed CEA-608 caption
// data, laid out and formatted for a device in file mode, and the layout of one caption cell on the current
// device. The device facade (CCaptionControl) implements it; a writer given none makes a facade of its own
// for the run, so a document on its own converts too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/capdev/CaptionDeviceBlock.h"

class CCapStream;
class CCaptionCache;
class CCaptionEditCtrl;
class CQuilloDoc;
struct CRichTextContent;
class IReporter;

struct CaptionFileEncodeRequest {
  int nDeviceType = -1;        // the device whose layout the file is written for; -1 the current one
  int nProgram = -1;           // the program to encode, -1 the current one
  bool bSkipOrderCheck = true; // FALSE: start times must ascend (9058)
  bool bThreeFrame = false;    // no data before frame 3
  bool bScc = false;           // no data before nLowestFrame (3 frames later with bThreeFrame)
  uint32_t nLowestFrame = 0;
};

struct CaptionCacheEncodeRequest {
  int nDeviceType = -1;                 // the device whose layout the data is built for; -1 the current one
  int nProgram = -1;                    // the program to encode, -1 the current one
  bool bDuplicateControlCodes = false;  // every control pair stored twice
};

class ICaptionDataService {
public:
  virtual ~ICaptionDataService() = default;
  // Encodes the program's rows into `stream` (one slot per channel, a packet per caption at its send start).
  // Messages go to `reporter`. Returns 0, or the error id that ended the run (kErrFormatOrder,
  // kErrFormatRowFormat, kErrExportFailed when the device cannot be put in file mode).
  virtual int EncodeProgramToStream(const CQuilloDoc& doc, const CaptionFileEncodeRequest& request, CCapStream& stream,
                                    IReporter& reporter) = 0;
  // Encodes the program's rows into an empty caption cache (frame-keyed per channel, the bytes of a caption
  // at the frame their transmission starts). Returns 0 when the cache holds data; kFormatNoOutput when
  // nothing was built (no caption, or the operator abandoned the build); the error id that ended the build
  // (kErrFormatRowFormat), or kErrExportFailed when the device cannot be put in file mode.
  virtual int EncodeProgramToCache(const CQuilloDoc& doc, const CaptionCacheEncodeRequest& request,
                                   CCaptionCache& cache, IReporter& reporter) = 0;
  // Lays a cell out on the current device without building bytes: 0, or 9207 (no rows), 9208 (too many rows),
  // 9204 (other).
  virtual int LayoutCaptionCell(const CCaptionEditCtrl& ctrl, CaptionLayoutInfo& info, std::u16string& text,
                                std::vector<uint16_t>& attribs) = 0;
  // The same layout of a rich-text content, as a new control holding it would lay it out, without a control;
  // with `dropSurplusBreaks` a paragraph mark that directly follows another is left out first.
  virtual int LayoutCaptionContent(const CRichTextContent& content, bool dropSurplusBreaks, CaptionLayoutInfo& info,
                                   std::u16string& text, std::vector<uint16_t>& attribs) = 0;
};
