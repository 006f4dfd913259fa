// The image-based subtitle export: per caption of the current program one image rendered as the caption
// device shows it, and one script that lists the images with their times and places, zipped into the
// export file (or left in the export folder with EnaDvdDir on). CSubtitleImageLayer is the renderer side of
// the format contract (IImageSubtitleLayer) that the registry's image ids call.
#pragma once

#include "document/CTimecode.h"
#include "document/ParseVersionString.h"
#include "formats/common/IImageSubtitleLayer.h"
#include "platform/CAtomicFile.h"
#include "video/export/CSubtitleImageRender.h"
#include "video/export/SubtitleImageWriters.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the application tells the export besides the export options.
struct ImageExportSettings {
  int nVideoMode = 0;        // the VideoMode setting: 0 NTSC, 1 PAL, 3 720 lines, 4 1080 lines, 5 UHD
  bool b1080p = false;       // progressive 1080 (ids 17 and 62 in the 1080-line mode)
  std::string strVersion = kRunningVersionText;  // the program's one version text, in every script and document
  // A batch run whose IMSC text export (112) starts from a fresh attribute block with the overrides (the
  // application sets it unless the run imported the native caption file).
  bool bBatchStyle = false;
  SubtitleStyleOverrides overrides;
};

// The device type and the script of an export id; 0 for an id this export does not serve.
int ImageExportDeviceType(int nExportId);
bool IsImageSubtitleTextTarget(int nExportId);
// A run without the export wizard (the converter) names the BDN output itself (63, 64): a name ending ".zip"
// asks for the package, any other for the BDN XML under that name with its images beside it.
void NameBdnOutputAfterFile(int nExportId, ExportOptions& options);
// The device raster of a device type in a video mode (0 NTSC, 1 PAL, 3 720, 4 1080, 5 UHD lines).
void ImageExportRaster(int nDeviceType, int nVideoMode, int32_t& width, int32_t& height);
// Markup text with & < > " ' escaped.
std::string XmlEscape(std::string_view text);

class CCaptionControl;
class ICaptionDataService;
class CKeptText;

// One line of a row laid out on the export's caption device: its characters with one attribute word each
// (colour index in bits 0-3, 0 the default; 0x10 italic, 0x20 underline, 0x40 bold).
struct ExportTextLine {
  std::u16string text;
  std::vector<uint16_t> attrs;
};

class CImageSubtitleExport {
public:
  CImageSubtitleExport(const CQuilloDoc& doc, const ExportOptions& options, const FormatContext& ctx,
                       const ImageExportSettings& settings);
  ~CImageSubtitleExport();
  // 0, kFormatNoOutput (EnaDvdDir on: the files are in the export folder) or an error id. A failure
  // leaves nothing of what the run wrote.
  int Run(int nExportId, CByteSink& sink);

  // The UYC script's Y of an image top for the video mode.
  static int SubtitleListY(int nVideoMode, bool b1080p, int nTop);
  // The timed-text rate of a frame-rate index and its attributes on the tt element.
  static void FrameRate(int nIndex, double& dRate, std::string& strAttributes);
  // The HD DVD frame position of an image placed on the 720-pixel raster.
  static void HdDvdPosition(bool bWideScreen, int L, int T, int W, int H, int& X, int& Y);
  // The STL caption text of laid-out rows (one list of lines per row) for id 46 or 48.
  static std::string StlCaptionText(int nExportId, const std::vector<std::vector<ExportTextLine>>& rows);
  // The IMSC and EBU-TT paragraph text of one laid-out row.
  static std::string TimedTextRowText(const std::vector<ExportTextLine>& lines);
  // A cinema position: a fraction as a percentage with one decimal ("8.3", "-0.5").
  static std::string CinemaPercent(double x);

private:
  struct Image {
    std::string name;
    RenderRect rc;
    std::string in, out;
    std::string clockIn, clockOut;  // clock style 2 at the export rate
  };
  // The image file's bytes for the device type and id (name: what the empty-TIFF notice names).
  bool EncodeImage(CByteSink& out, const std::string& name, const CClutBitmap& page, const CAlphaMatrix& coverage,
                   const RenderRect& rc);
  void ScriptHeader();
  void ScriptImage(const Image& image);
  void ScriptEnd();
  // The text targets.
  std::vector<ExportTextLine> LayoutRowLines(int nRow);
  void StlHeader();
  void StlCaption(const Image& image, const std::string& text);
  void CinemaHeader();
  void CinemaRow(int nRow, const RenderRect& placed, const CSubtitleImageRender& render);
  void TimedTextRow(int nRow, const RenderRect& placed, const std::string& clockIn, const std::string& clockOut);
  void TimedTextDocument();
  std::string NowText() const;
  std::string ClockText(const CTimecode& tc, int nStyle = 2) const;
  void Line(const std::string& text);
  // Appends the text as Line() writes it: a carriage return before each line feed.
  static void AppendLines(std::string& out, std::string_view text);
  int Fail(int nError);
  // A file of the export-folder package could not be written: says which and why, and fails with 201.
  int PackageFailed();

  const CQuilloDoc& m_doc;
  const ExportOptions& m_options;
  const FormatContext& m_ctx;
  ImageExportSettings m_settings;
  int m_nId = 0;
  int m_nDeviceType = 0;
  int m_nImageArea = 0;
  bool m_bScanned = false;
  RenderRect m_rcRaster, m_rcMargins, m_rcExtent;
  KeyColors m_keys;
  int m_palette[4] = {10, 3, 1, 6};  // background, text, border, attribute
  int m_contrast[4] = {0, 15, 15, 14};
  std::string m_strScript;            // the script's bytes
  std::vector<std::string> m_kept;    // lines written after the loop
  std::vector<std::string> m_written; // files the run made
  std::string m_strFolder;            // working folder, with its slash
  std::string m_strPrivate;           // the private per-run folder, when one was made
  int m_nPrivateSlot = -1;            // its registration for removal by a terminating signal
  CAtomicFileSet m_package;           // the export-folder files, moved into place together at the end
  std::string m_strFirstIn, m_strLastOut;
  int m_nCounter = 0;
  // Text targets: the caption's placement, the layout device, the STL alignment last written, the
  // timed-text regions, the cinema spot counter and the colours and font of the run.
  int m_nJustify = 2;
  float m_fHorz = -1.0f, m_fVert = -2.0f;
  std::unique_ptr<CCaptionControl> m_pOwnLayout;
  ICaptionDataService* m_pLayout = nullptr;
  int m_nStlHorz = 1, m_nStlX = 0, m_nStlVert = 2, m_nStlY = 0;
  std::vector<std::string> m_regions;
  // The timed-text paragraphs, which follow the regions: held aside until the regions are known.
  std::unique_ptr<CKeptText> m_pParagraphs;
  CByteSink* m_pSink = nullptr;
  bool m_bParagraphsLost = false;  // they could not be kept or read back
  int m_nSpot = 1;
  DeviceAttribsBlock m_block;
  int32_t m_nFontTwips = 480;  // the caption font as rendered
  std::string m_strFace;
};

class CSubtitleImageLayer : public IImageSubtitleLayer {
public:
  ImageExportSettings settings;
  int SaveSubtitleImages(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                         const FormatContext& ctx) override;
  int EncodeCanvasPng(CByteSink& sink, int32_t width, int32_t height, const uint32_t* canvas,
                      size_t canvasPixels) override;
};

// The converter's image layer: the exports that write text only, their rows measured from the caption font
// (IMSC text 112 and EBU-TT 115), through the same export as CSubtitleImageLayer. Any other id answers
// kErrFormatNotAvailable: batch mode runs those in the full program.
class CTextSubtitleLayer : public IImageSubtitleLayer {
public:
  ImageExportSettings settings;
  static bool Serves(int nFormatId) { return nFormatId == 112 || nFormatId == 115; }
  int SaveSubtitleImages(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                         const FormatContext& ctx) override;
};
