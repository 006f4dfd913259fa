// DLP Cinema text subtitles (import 109, *.xml): a DCSubtitle document whose Subtitle elements carry TimeIn
// and TimeOut ("HH:MM:SS:TTT", ticks of 1/250 second) and Text lines styled by nested Font elements. Each
// Subtitle becomes one pop-on row; a blank row closes a subtitle that the next one does not follow within 5
// frames, and the last one. The file is UTF-8 (with or without byte-order mark) or UTF-16 in either byte
// order.
//
// The same class converts a USF subtitle package (a cue list naming one .yc image per subtitle, CUsfFile.h)
// into a cinema package (exports 104 and 105): one XML document that times and places the images, a
// DCSubtitle (104) or a SMPTE-TT image document (105), and one PNG per image in the XML file's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/CTimecode.h"
#include "formats/common/FormatDescriptor.h"
#include "formats/broadcast/CUsfFile.h"
#include "formats/common/XmlTree.h"

class CByteSink;
class CByteSource;
class CQuilloDoc;
struct ImportOptions;

extern const FormatFunctions g_DlpCinemaFunctions;  // 109
extern const FormatFunctions g_UsfToDlpFunctions;    // 104
extern const FormatFunctions g_UsfToSmpteTtFunctions;  // 105

// Error ids of the USF conversions (exit codes in app/BatchExitCodes).
inline constexpr int kErrUsfNoMemory = 9235;    // work buffers or subtitle id (207)
inline constexpr int kErrUsfCueList = 9236;     // the cue list or an image header not read (204)
inline constexpr int kErrUsfXml = 9237;         // the XML document not written (202)
inline constexpr int kErrUsfImage = 9238;       // an image not converted, or the operator aborted (200)

// The video frame a USF package is placed on.
struct UsfVideoFrame {
  bool bInterlaced = true;
  int32_t nWidth = 1920, nHeight = 1080;
  int nFirstLine = 21, nLastLine = 560;  // first and last active video line
};

// What a conversion is run with (the export options' DlpUsf and XML values).
struct UsfConversionSettings {
  int nFormatId = 104;      // 104 DCSubtitle, 105 SMPTE-TT
  int nVideoMode = 0;       // DlpUsfVideoMode: 0 1080i, 1 1080p, 2 720p, 3 NTSC, 4 PAL
  int nTimeCodeMode = 0;    // DlpUsfTimeCodeMode: 0 and 1 30 fps, 2 24, 3 25
  std::string strTitle, strReel, strLanguage = "en";
  int nFrameRateIndex = 1;  // ExportFrameRate (SMPTE-TT times)
  std::string strVersion;   // the program's version text
};

class CDlpCinema {
public:
  static constexpr size_t kMaxLines = 16;
  static constexpr size_t kMaxLineChars = 1101;

  // Reads the subtitles into rows of the current program at ImportFrameRate. 0, or kErrImportFailed for a
  // file over CXmlTree::kMaxBytes.
  int Import(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);

  // The caption colour index of a Color value "AARRGGBB" (7, white, for anything else).
  static int ColorToIndex(std::string_view value);
  // The file's bytes as UTF-8 (a byte-order mark or the "<?" of either UTF-16 order decides).
  static std::string ToUtf8(std::string_view bytes);

  // --- USF conversion ---
  enum : int {
    kConvOk = 0, kConvNoMemory = 1, kConvNoSubtitleId = 2, kConvCueList = 3, kConvImageHeader = 4, kConvXml = 5,
    kConvImage = 6, kConvAborted = 7,
  };
  enum : int { kYcOk = 0, kYcCannotOpen = 1, kYcTooWide = 2, kYcTooHigh = 3, kYcCorrupt = 4 };
  static constexpr int32_t kMaxImageWidth = 1920, kMaxImageHeight = 1080;
  static constexpr size_t kPlaneWords = 960, kPlaneLines = 1080;

  // The conversion of the cue list at usfPath: the XML document goes into `xml` (its file is xmlPath, whose
  // folder receives the PNGs). 0 or one of the kConv results; any result but 0 leaves no PNG of the run
  // behind, and the caller then saves no XML.
  int Export(const std::string& usfPath, const std::string& xmlPath, const UsfConversionSettings& settings,
             CByteSink& xml, const FormatContext& ctx);
  // Decodes one .yc image into the planes and the image size: kYcOk, kYcCannotOpen, kYcTooWide (over 1920),
  // kYcTooHigh (over 1080) or kYcCorrupt (cut data, a run past the end of its line). The buffers must be
  // allocated (AllocateBuffers).
  int read_yc_file(const std::string& path);
  int read_yc_file(CByteSource& source, const std::string& path);
  bool AllocateBuffers();
  int ImageWidth() const { return m_nImageWidth; }
  int ImageHeight() const { return m_nImageHeight; }
  // One decoded word of a plane (0 luma, 1 chroma, 2 alpha) at a line and word.
  uint16_t PlaneWord(int nPlane, size_t line, size_t word) const;
  // The decoded image onto the canvas (SMPTE-TT: the whole cleared frame with the image at its place; DLP:
  // the image at the canvas origin), and one canvas pixel (red << 24 | green << 16 | blue << 8 | alpha).
  void YuvToCanvas(const UsfCue& cue, bool bSmpteTt, const UsfVideoFrame& frame);
  uint32_t CanvasPixel(int32_t x, int32_t y) const { return m_canvas[static_cast<size_t>(y) * kMaxImageWidth + x]; }

  static UsfVideoFrame VideoFrameOf(int nVideoMode);
  static int FramesPerSecondOf(int nTimeCodeMode);
  // The CTimecode mode the SMPTE-TT times read a USF time code in.
  static int SmpteTimeCodeModeOf(int nTimeCodeMode);
  // A cinema position with one decimal, truncated toward zero ("39.5", "-0.5", "0.0").
  static std::string PositionText(float value);
  // One pixel pair's colours from Y, Y, Cb, Cr (without alpha).
  static void YuvPairToRgb(uint8_t y0, uint8_t y1, uint8_t cb, uint8_t cr, uint32_t& rgb0, uint32_t& rgb1);
  // The XML document of the cache (its image sizes and PNG names set).
  static std::string XmlDocument(const CSubtitleCache& cache, const UsfVideoFrame& frame,
                                 const std::string& subtitleId, const UsfConversionSettings& settings);

private:
  int ScanImages(CSubtitleCache& cache, IReporter& reporter);
  // TRUE when the image (its links followed) lies inside the cue list's folder.
  bool IsInsideCueFolder(const std::string& strImagePath) const;
  static void SetPngNames(CSubtitleCache& cache, const std::string& xmlFolder);
  int ConvertImages(CSubtitleCache& cache, bool bSmpteTt, const UsfVideoFrame& frame, const FormatContext& ctx,
                    const std::string& stageFolder, std::vector<std::string>& staged);
  bool AskAbort(IReporter& reporter);
  int DecodePlaneRle(CByteSource& source, std::vector<uint16_t>& plane, size_t line, size_t words);

  std::vector<uint16_t> m_luma, m_chroma, m_alpha;
  std::vector<uint32_t> m_canvas;
  int m_nImageWidth = 0, m_nImageHeight = 0;
  bool m_bAbort = false;

private:
  struct Line {
    int nHAlign = 1;  // 0 left, 1 centre, 2 right
    int nVAlign = 1;  // 0 top, 1 centre, 2 bottom
    double dHPos = 0, dVPos = 0;
    std::u16string text;
    std::vector<uint16_t> attrs;
  };
  struct Font {
    int nSize = 42;
    uint16_t wAttr = 7;
  };

  void Visit(const pugi::xml_node& node, Font font, int nDepth);
  void ReadSubtitle(const pugi::xml_node& subtitle, Font font, int nDepth);
  void ReadText(const pugi::xml_node& node, Font font, Line& line, int nDepth);
  static Font ApplyFont(const pugi::xml_node& fontElement, Font font);
  bool ReadTime(std::string_view text, CTimecode& tc) const;
  void FlushSubtitle(int nSize);
  void WriteSubtitleToDatabase(float h, float v, int nJustify, const std::string& rtf);

  CQuilloDoc* m_pDoc = nullptr;
  IReporter* m_pLog = nullptr;
  std::string m_strCueFolder;  // the cue list's folder, with its slash ("" for the working folder)
  const CXmlTree* m_pTree = nullptr;
  double m_dRate = 30000.0 / 1001.0;
  int m_nMode = 0;
  std::vector<Line> m_lines;
  size_t m_nDropped = 0;
  CTimecode m_tcIn, m_tcOut, m_tcPrevOut;
  bool m_bWrote = false;
};
