// The media layer's caption calls: extraction, insertion and the probe through the in-process caption
// extraction library (media/outside/CBwkExtract.h), the embedding workflows (an MXF OP1a remux captioned by
// the MXF writer, a QuickTime copy given a 'c708' track), the captions of MPEG-2 video elementary, program
// and transport streams, of MXF files, and the MPEG stream identification of transport streams in process.
#pragma once

#include "formats/common/IMediaCaptionLayer.h"

class CMediaCaptionLayer final : public IMediaCaptionLayer {
public:
  int Extract(const std::string& strMedia, const std::string& strKwvOut, int nOptionWord,
              IReporter& reporter) override;
  int Insert(const std::string& strVideo, const std::string& strKwv, const std::string& strOut, int nOptionWord,
             int64_t nFirstFrame, IReporter& reporter) override;
  int GetMediaInfo(const std::string& strMedia, MediaFileInfo& info) override;
  int RunEmbedCaptionsWorkflow(const std::string& strVideo, const std::string& strKwv, const std::string& strOut,
                               const char* pszContainer) override;
  bool FindMpegId(IReporter& reporter) override;
  int RunMpegId(const std::string& strInput, const std::string& strWorkFolder, MpegStreamStart& start) override;
  // Captions in MPEG-2 video elementary and program streams (media/mpeg/).
  int LoadMpegCaptions(int nFormatId, const ImportOptions& options, CQuilloDoc& doc,
                       const FormatContext& ctx) override;
  int SaveMpegCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                       const FormatContext& ctx) override;
  // Captions in MXF files (media/mxf/).
  int LoadMxfCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) override;
  int SaveMxfCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                      const FormatContext& ctx) override;
  int SaveAvidAaf(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                  const FormatContext& ctx) override;
  // Subtitles burnt into video (video/burnin/).
  int SaveBurnInVideo(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                      const FormatContext& ctx) override;
  // Black videos for editing systems and the YUY2 caption AVI (media/avi/).
  int SaveNleBlackVideo(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                        const FormatContext& ctx) override;
  int LoadYuy2AviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) override;
  int SaveYuy2AviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                          const FormatContext& ctx) override;
  // Captions in 720 x 486 AVI video for editing systems (media/avi/).
  int LoadNleAviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) override;
  int SaveNleAviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                         const FormatContext& ctx) override;
  // Captions in DV video (media/dv/).
  int LoadDvCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) override;
  int SaveDvCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                     const FormatContext& ctx) override;
  // Captions in the script commands of Windows Media files (media/wmv/).
  int LoadWmvCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) override;
  int SaveWmvCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                      const FormatContext& ctx) override;
};
