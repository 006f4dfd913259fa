// The editor's subtitle image layer: before an HD 1080 Blu-ray or HDE3000 image package (ids 62, 63, 64 in
// the 1080-line video mode) it asks the operator for the 1080 scan type ("Export HDE3000/Blu-ray Subtitles")
// and exports with the answer; batch runs have no question and export interlaced.
#pragma once

#include "video/export/CImageSubtitleExport.h"

#include <functional>

class CShellImageLayer : public CSubtitleImageLayer {
public:
  // TRUE for "1080 P"; empty: no question (batch mode).
  using AskProgressiveFn = std::function<bool()>;
  explicit CShellImageLayer(AskProgressiveFn ask = {}) : m_ask(std::move(ask)) {}
  // Whether an export of the id in the video mode asks for the scan type.
  static bool AsksForScanType(int nFormatId, int nVideoMode);
  int SaveSubtitleImages(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                         const FormatContext& ctx) override;

private:
  AskProgressiveFn m_ask;
};
