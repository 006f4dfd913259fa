// The YUY2 720 x 12 caption AVI (see Yuy2Avi.h).
#include "media/avi/Yuy2Avi.h"

#include "document/FormatContext.h"

int AviTimeCodeModeOfRate(uint32_t nRate, uint32_t nScale) { return 1; }
int GetAviTimeCodeMode(const std::string&, int* pMode, unsigned* pFrameCount, IReporter&) {
  *pMode = 1;
  *pFrameCount = 0;
  return 0;
}
int SaveYuy2AviCaptions(const CQuilloDoc&, const ExportOptions&, CByteSink&, const FormatContext&) {
  return kErrFormatNotAvailable;
}
int LoadYuy2AviCaptions(const ImportOptions&, CQuilloDoc&, const FormatContext&) { return kErrFormatNotAvailable; }
