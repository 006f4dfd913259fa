// The media layer: the readers and writers of the media formats, and the workflow calls: extraction,
// insertion and the probe through the in-process caption extraction library (media/outside/CBwkExtract.h),
// the embedding workflows (an MXF OP1a remux captioned by the MXF writer, a QuickTime copy given a 'c708'
// track), and the MPEG stream identification of transport streams in process.
#pragma once

#include "formats/common/IMediaCaptionLayer.h"

class CMediaCaptionLayer final : public IMediaCaptionLayer {
public:
  // The media formats by id (CMediaCaptionLayer.cpp's table): MPEG-2 video (media/mpeg/, media/outside/), MXF
  // and the captions-only AAF (media/mxf/), burn-ins (video/burnin/), the black videos and the caption AVIs
  // (media/avi/), DV (media/dv/) and Windows Media (media/wmv/).
  DocFormatReadFn FindReader(int nFormatId) const override;
  DocFormatWriteFn FindWriter(int nFormatId) const override;
  int Extract(const std::string& strMedia, const std::string& strKwvOut, int nOptionWord,
              IReporter& reporter) override;
  int Insert(const std::string& strVideo, const std::string& strKwv, const std::string& strOut, int nOptionWord,
             int64_t nFirstFrame, IReporter& reporter) override;
  int GetMediaInfo(const std::string& strMedia, MediaFileInfo& info) override;
  std::string WhyUnreadable(const std::string& strMedia) override;
  int RunEmbedCaptionsWorkflow(const std::string& strVideo, const std::string& strKwv, const std::string& strOut,
                               const char* pszContainer) override;
  bool FindMpegId(IReporter& reporter) override;
  int RunMpegId(const std::string& strInput, const std::string& strWorkFolder, MpegStreamStart& start) override;
};
