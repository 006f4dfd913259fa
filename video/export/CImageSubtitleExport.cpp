#include "video/export/CImageSubtitleExport.h"

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/CZipArchive.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "video/CPngFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace {

struct IdRow {
  int nId;
  int nDeviceType;
};
constexpr IdRow kIds[] = {{15, 15}, {16, 16}, {17, 17}, {18, 19}, {25, 27}, {26, 28}, {27, 29}, {43, 19},
                          {46, 15}, {48, 15}, {62, 40}, {63, 41}, {64, 41}, {107, 46}, {109, 46}, {112, 46},
                          {115, 46}};

std::string Format(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// A file name part taken from the document: no folder separators and no "..", so it stays inside the
// working folder.
std::string PlainName(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  if (name == "." || name == "..") name = "_";
  return name;
}

// Writes a file of the run's private folder.
bool SavePlain(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

void ImageExportRaster(int nDeviceType, int nVideoMode, int32_t& width, int32_t& height) {
  if (!IsHdRasterDevice(nDeviceType) || nVideoMode == 0 || nVideoMode == 1 || nVideoMode == 2) {
    width = 720;
    height = nVideoMode == 1 ? 576 : 480;
  } else if (nVideoMode == 3) {
    width = 1280, height = 720;
  } else if (nVideoMode == 5) {
    width = kCaptionAreaWidth, height = kCaptionAreaHeight;
  } else {
    width = 1920, height = 1080;
  }
}

int ImageExportDeviceType(int nExportId) {
  for (const IdRow& r : kIds)
    if (r.nId == nExportId) return r.nDeviceType;
  return 0;
}

bool IsImageSubtitleTextTarget(int id) { return id == 46 || id == 48 || id == 109 || id == 112 || id == 115; }

CImageSubtitleExport::CImageSubtitleExport(const CQuilloDoc& doc, const ExportOptions& options,
                                           const FormatContext& ctx, const ImageExportSettings& settings)
    : m_doc(doc), m_options(options), m_ctx(ctx), m_settings(settings) {}

int CImageSubtitleExport::SubtitleListY(int nVideoMode, bool b1080p, int T) {
  if (nVideoMode == 4 && b1080p) return std::clamp(T + 42, 42, 1121);
  if (nVideoMode == 4) return std::clamp(T / 2 + 21, 21, 560);
  if (nVideoMode == 3) return std::clamp(T + 26, 26, 745);
  if (nVideoMode == 1) return std::clamp(T / 2 + 22, 40, 295);
  return std::clamp(T / 2 + 20, 23, 263);
}

void CImageSubtitleExport::HdDvdPosition(bool bWideScreen, int L, int T, int W, int H, int& X, int& Y) {
  const int F = bWideScreen ? 1920 : 1440;
  X = static_cast<int>((L + W * 0.5) * F / 720 - W * 0.5);
  X = std::max(X, F / 10);
  if (X + W > F - F / 10) X = F - F / 10 - W;
  Y = static_cast<int>((T + H * 0.5) * 2.25 - H * 0.5);
  Y = std::max(Y, 108);
  if (Y + H > 972) Y = 972 - H;
}

void CImageSubtitleExport::FrameRate(int nIndex, double& dRate, std::string& strAttributes) {
  struct Rate {
    double d;
    const char* attrs;
  };
  static const Rate kRates[] = {
      {30, "ttp:timeBase=\"media\" ttp:frameRate=\"30\""},
      {30000.0 / 1001, "ttp:timeBase=\"media\" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\""},
      {25, "ttp:timeBase=\"media\" ttp:frameRate=\"25\""},
      {24, "ttp:timeBase=\"media\" ttp:frameRate=\"24\""},
      {24000.0 / 1001, "ttp:timeBase=\"media\" ttp:frameRate=\"24\" ttp:frameRateMultiplier=\"1000 1001\""},
      {50, "ttp:timeBase=\"media\" ttp:frameRate=\"50\""},
      {60000.0 / 1001, "ttp:timeBase=\"media\" ttp:frameRate=\"60\" ttp:frameRateMultiplier=\"1000 1001\""},
      {60, "ttp:timeBase=\"media\" ttp:frameRate=\"60\""},
  };
  const Rate& r = nIndex >= 0 && nIndex <= 7 ? kRates[nIndex] : kRates[1];
  dRate = r.d;
  strAttributes = r.attrs;
}

std::string CImageSubtitleExport::ClockText(const CTimecode& tc) const {
  double dRate;
  std::string attrs;
  FrameRate(m_options.ExportFrameRate, dRate, attrs);
  CTimecode t = tc;
  if (dRate > 31) t.SetFrames(int64_t(tc.GetFrames()) * 2);
  return t.FormatRealTime(2, dRate);
}

std::string CImageSubtitleExport::NowText() const {
  const time_t t = static_cast<time_t>(m_ctx.NowSeconds());
  struct tm tmv;
  localtime_r(&t, &tmv);
  char buf[64];
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tmv);
  return buf;
}

// Script lines reach the file with a carriage return before each line feed.
void CImageSubtitleExport::Line(const std::string& text) {
  for (char c : text) {
    if (c == '\n') m_strScript += '\r';
    m_strScript += c;
  }
}

int CImageSubtitleExport::Fail(int nError) {
  std::error_code ec;
  for (const std::string& f : m_written) std::filesystem::remove(f, ec);
  m_written.clear();
  if (!m_strPrivate.empty()) std::filesystem::remove_all(m_strPrivate, ec);
  m_strPrivate.clear();
  return nError;
}

void CImageSubtitleExport::ScriptHeader() {
  const bool bSon = m_nId == 15, bScen = m_nId == 16;
  if (!bSon && !bScen) return;
  const bool bPal = m_settings.nVideoMode == 1;
  const bool bDrop = m_doc.GetTimeCodeMode() == 1;
  Line("st_format 2\n");
  Line(std::string(64, '#') + "\n");
  Line(bSon ? "# Spruce Technologies SON Script for DVDMaestro\n" : "# Daikin Scenarist Script\n");
  Line("#" + std::string(63, '-') + "\n");
  Line("# Filename:   " + Utf16ToUtf8(m_doc.GetScriptName()) + "\n");
  Line("# Created:    " + NowText() + "\n");
  Line(std::string("# Time Code:  ") + (bDrop ? "DropFrame" : "NonDropFrame") + "\n");
  Line(std::string("# Video Mode: ") + (bPal ? "PAL" : "NTSC") + "\n");
  Line("# Author:     BWK Quillora Version " + m_settings.strVersion + "\n");
  Line(std::string(64, '#') + "\n\n");
  Line(std::string("TV_Type       ") + (bPal ? "PAL" : "NTSC") + "\n");
  Line(std::string("Tape_Type     ") + (bDrop ? "DROP" : "NON_DROP") + "\n");
  Line("Base_Time     " + m_strFirstIn + "\n");
  const RenderRect& a = m_nImageArea == 2 ? m_rcRaster : (m_bScanned ? m_rcExtent : m_rcMargins);
  if (bScen && m_nImageArea == 2) {
    Line(bPal ? "Pixel_Area    (2 575)\nDisplay_Area  (0 2 719 575)\n" : "Pixel_Area    (2 479)\nDisplay_Area  (0 2 719 479)\n");
  } else {
    Line(Format("Pixel_Area    (%d %d)\n", a.top, a.bottom));
    Line(Format("Display_Area  (%d %d %d %d)\n", a.left, a.top, a.right, a.bottom));
  }
  const int bg = m_palette[0], text = m_palette[1], border = m_palette[2], attr = m_palette[3];
  if (bSon) {
    Line(Format("Color         (%d %d %d %d)\n", std::max(0, attr - 1), std::max(0, border - 1), std::max(0, text - 1),
                std::max(0, bg - 1)));
    Line(Format("Contrast      (%d %d %d %d)\n", m_contrast[3], m_contrast[2], 15, m_contrast[0]));
  } else {
    Line(Format("Color         (%d %d %d %d)\n", attr, text, border, bg));
    Line(Format("Contrast      (%d %d %d %d)\n", m_contrast[3], 15, m_contrast[2], m_contrast[0]));
    const char* names[4] = {"BG", "PA", "E1", "E2"};
    const COLORREF colours[4] = {m_keys.colours[0], m_keys.colours[2], m_keys.colours[1], m_keys.colours[3]};
    for (int i = 0; i < 4; ++i)
      Line(Format("%-14s( %d %d %d  = = = )\n", names[i], static_cast<int>(colours[i] & 0xFF),
                  static_cast<int>((colours[i] >> 8) & 0xFF), static_cast<int>((colours[i] >> 16) & 0xFF)));
  }
  Line("Directory     \n");
  Line(std::string(48, '#') + "\n");
  Line("SP_NUMBER     START       END       FILE_NAME\n");
}

void CImageSubtitleExport::ScriptImage(const Image& im) {
  const RenderRect& r = im.rc;
  const char* in = im.in.c_str();
  const char* out = im.out.c_str();
  const char* name = im.name.c_str();
  switch (m_nId) {
    case 15:
      Line(Format("Display_Area  (%d %d %d %d)\n", r.left, r.top, r.right - 1, r.bottom - 1));
      Line(Format("%04d      %-11s %-11s   %-s\n", m_nCounter, in, out, name));
      break;
    case 16:
      Line(Format("%04d      %-11s %-11s   %-s\n", m_nCounter, in, out, name));
      break;
    case 18:
      Line(Format("%-15s %-11s %-11s %03d %03d %03d %03d\n", name, in, out, r.Width(), r.Height(), r.left, r.top));
      break;
    case 43: {
      int X, Y;
      HdDvdPosition(m_options.WideScreen != 0, r.left, r.top, r.Width(), r.Height(), X, Y);
      m_kept.push_back(Format("%-11s %-11s %-11s %d %d %d %d CI CO NotForced\n", name, in, out, r.Width(), r.Height(), X, Y));
      break;
    }
    case 26:
      m_kept.push_back(Format("%-11s %-11s %-11s %d %d %d %d\n", name, in, out, r.Width(), r.Height(), r.left, r.top));
      break;
    case 25:
      Line(Format("%-11s\t%-11s\t%s\n", in, out, name));
      break;
    case 27:
      Line(Format("%d,%-11s,%-11s,%s\n", m_nCounter, in, out, name));
      break;
    case 17:
    case 62:
      Line(Format("SUBTITLE %-11s %-s %d %d\n", in, name, r.left / 2,
                  SubtitleListY(m_settings.nVideoMode, m_settings.b1080p, r.top)));
      Line(Format("SUBTITLE %-11s\n", out));
      break;
    case 63:
    case 64:
      m_kept.push_back(Format("\t\t<Event Forced=\"false\" InTC=\"%-11s\" OutTC=\"%-11s\">\n", in, out) +
                       Format("\t\t\t<Graphic Width=\"%d\" Height=\"%d\" X=\"0\" Y=\"0\">", r.Width(), r.Height()) +
                       XmlEscape(im.name) + "</Graphic>\n");
      break;
    case 107:
      m_kept.push_back("\t\t<div region=\"region1\" begin=\"" + im.clockIn + "\" end=\"" + im.clockOut +
                       "\" smpte:backgroundImage=\"" + XmlEscape(im.name) + "\"/>\n");
      break;
    default:
      break;
  }
}

void CImageSubtitleExport::ScriptEnd() {
  if (m_nId == 63 || m_nId == 64) {
    static const char* const kRateNames[] = {"30", "29.97", "25", "24", "23.976", "50", "59.94", "60"};
    const int rate = m_options.ExportFrameRate;
    const int mode = m_settings.nVideoMode;
    const char* video = mode == 1 ? "576i" : mode == 3 ? "720p" : mode == 4 ? (m_settings.b1080p ? "1080p" : "1080i") : "480i";
    Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    Line("<BDN Version=\"0.93\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:noNamespaceSchemaLocation=\"BD-03-006-0093b BDN File Format.xsd\">\n");
    Line("\t<Description>\n\t\t<Name Title=\"English\" Content=\"\"/>\n\t\t<Language Code=\"eng\"/>\n");
    Line(Format("\t\t<Format VideoFormat=\"%s\" FrameRate=\"%s\" DropFrame=\"%s\"/>\n", video,
                rate >= 0 && rate <= 7 ? kRateNames[rate] : "29.97", m_doc.GetTimeCodeMode() == 1 ? "true" : "false"));
    Line(Format("\t\t<Events LastEventOutTC=\"%s\" FirstEventInTC=\"%s\" ContentInTC=\"%s\" ContentOutTC=\"%s\" "
                "NumberofEvents=\"%d\" Type=\"Graphic\"/>\n",
                m_strLastOut.c_str(), m_strFirstIn.c_str(), m_strFirstIn.c_str(), m_strLastOut.c_str(),
                static_cast<int>(m_kept.size())));
    Line("\t</Description>\n\t<Events>\n");
    for (const std::string& l : m_kept) Line(l + "\t\t</Event>\n");
    Line("\t</Events>\n</BDN>\n");
    return;
  }
  if (m_nId == 107) {
    double dRate;
    std::string attrs;
    FrameRate(m_options.ExportFrameRate, dRate, attrs);
    const int W = m_rcRaster.right, H = m_rcRaster.bottom;
    Line("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
    Line("<tt xml:lang=\"" + XmlEscape(m_options.ExportXmlLanguage) + "\" ");
    Line("xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" "
         "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:smpte=\"http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt\" "
         "xsi:schemaLocation=\"http://www.w3.org/ns/ttml\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ");
    Line(attrs + " " + Format("tts:extent=\"%dpx %dpx\">\n", W, H));
    Line("\t<head>\n\t\t<metadata>\n\t\t\t<ttm:desc>DECE Common File Format document created by Quillora V" +
         XmlEscape(m_settings.strVersion) + "</ttm:desc>\n\t\t</metadata>\n\t\t<styling/>\n\t\t<layout>\n");
    Line(Format("\t\t\t<region xml:id=\"region1\" tts:origin=\"0px 0px\" tts:extent=\"%dpx %dpx\"/>\n", W, H));
    Line("\t\t</layout>\n\t</head>\n\t<body>\n");
    for (const std::string& l : m_kept) Line(l);
    Line("\t</body>\n</tt>\n");
    return;
  }
  if (m_nId != 26 && m_nId != 43) return;
  const std::string description = Utf16ToUtf8(m_doc.GetExportDescription());
  const std::string comment = Utf16ToUtf8(m_doc.GetProgramComment());
  CHARFORMATW cf;
  m_doc.GetCaptionFont(cf);
  Line((m_nId == 43 ? "# HD DVD Subtitle file " : "# DVD Subtitle file ") + NowText() + "\n");
  if (m_nId == 43) Line("#\n");
  if (!description.empty()) Line("# " + description + "\n");
  Line("# Filename:   " + Utf16ToUtf8(m_doc.GetScriptName()) + "\n");
  Line(m_nId == 43 ? "# Language:   en English (US) SDH\n" : Format("# Language:   %02d - English\n", 9));
  Line(Format("# Subtitles:  %d\n", static_cast<int>(m_kept.size())));
  Line("#\n");
  if (!comment.empty()) Line("# " + comment + "\n");
  Line("# Start:      " + m_strFirstIn + "\n");
  Line("# End:        " + m_strLastOut + "\n");
  Line("# Font:       " + Utf16ToUtf8(cf.FaceName()) + "\n");
  Line("#\n");
  for (const std::string& l : m_kept) Line(l);
}

bool CImageSubtitleExport::EncodeImage(CByteSink& out, const std::string& name, const CClutBitmap& page,
                                       const CAlphaMatrix& coverage, const RenderRect& rc) {
  if (m_nId == 107) return CPngFile::EncodeMasked(out, page, coverage, rc) == CPngFile::kPngOk;
  if (IsAlphaDevice(m_nDeviceType)) return subimage::EncodeUyc(out, page, coverage, rc);
  if (IsBmpDevice(m_nDeviceType)) return subimage::EncodeKeyBmp(out, page, rc, m_keys);
  if (m_nDeviceType == 41) {
    const KeyColors& k = m_keys;
    const int r = m_nId == 64 ? CPngFile::EncodeKeyed(out, page, rc, k.colours[0])
                              : CPngFile::EncodePaletted(out, page, rc, k.colours[0], k.colours[1], k.colours[2], k.colours[3]);
    return r == CPngFile::kPngOk;
  }
  bool bForeground = false;
  if (!subimage::EncodeTiff(out, page, rc, m_keys, bForeground)) return false;
  if (!bForeground) {
    IReporter& reporter = m_ctx.Reporter();
    const std::string text =
        "The generated TIFF file contains no foreground color.\nCheck the subtitle text and/or the "
        "background/foreground colors. Some background/foreground combinations do not generate correctly in this "
        "version\n\n" + name;
    if (reporter.IsBatchMode())
      reporter.Log(text);
    else
      reporter.Message(text, ReportIcon::Error);
  }
  return true;
}

int CImageSubtitleExport::Run(int nExportId, CByteSink& sink) {
  m_nId = nExportId;
  m_nDeviceType = ImageExportDeviceType(nExportId);
  IReporter& reporter = m_ctx.Reporter();
  if (m_nDeviceType == 0 || IsImageSubtitleTextTarget(nExportId)) return kErrFormatNotAvailable;
  // The UHD video mode only for the ids that render inside 3840.
  if (m_settings.nVideoMode == 5 && nExportId != 107) return kErrSubtitleVideoMode;

  const int rows = m_doc.GetRowCount();
  int firstTimed = 0;
  for (int r = 1; r <= rows && !firstTimed; ++r) {
    CTimecode tc;
    if (m_doc.GetStartTime(r, tc)) firstTimed = r;
  }
  if (!firstTimed) {
    if (!reporter.IsBatchMode())
      reporter.Message("There are no subtitles with a valid start time to generate.\n\nOperation aborted.");
    return kErrSubtitleNoStart;
  }

  // Working folder: the export folder with EnaDvdDir, else a private folder of this run.
  const bool bDvdDir = m_options.EnaDvdDir != 0;
  if (bDvdDir) {
    m_strFolder = Utf16ToUtf8(m_doc.GetExportFolder());
    if (m_strFolder.empty()) m_strFolder = m_options.ExportFolder;
    if (!m_strFolder.empty() && m_strFolder.back() != '/') m_strFolder += '/';
  } else {
    std::error_code ec;
    std::string base = m_ctx.strTempFolder.empty() ? std::filesystem::temp_directory_path(ec).string() : m_ctx.strTempFolder;
    if (base.empty()) base = "/tmp";
    std::string templ = base + "/quillo-subimages-XXXXXX";
    if (!mkdtemp(templ.data())) return kErrSubtitleWriter;
    m_strPrivate = templ;
    m_strFolder = templ + "/";
  }

  // Device, raster, margins, colours.
  SubtitleRenderSetup setup;
  setup.nDeviceType = m_nDeviceType;
  ImageExportRaster(m_nDeviceType, m_settings.nVideoMode, setup.nRasterWidth, setup.nRasterHeight);
  DeviceAttribsBlock block;
  if (m_settings.bBatchStyle)
    block = CSubtitleImageRender::BatchSubtitleBlock(m_settings.overrides);
  else
    m_doc.GetDeviceAttribs(block, m_nDeviceType);
  const KeyColors operatorKeys{{block.BckgndColor, block.ForgndColor, block.BorderColor, block.AttribColor}};
  if (!block.AntiAliasing) {
    m_contrast[3] = 0;
    if (!block.ApplyBorder) m_contrast[2] = 0;
  }
  if (block.Transparency > 0)
    m_contrast[0] = std::min(15, std::max(0, static_cast<int>(block.Transparency / 255.0 * 15 + 0.05)));
  if (!IsAlphaDevice(m_nDeviceType)) block.Transparency = 255;
  if (IsPaletteDevice(m_nDeviceType) && m_nDeviceType != 41) {
    block.BckgndColor = 0xFFFFFF;
    block.ForgndColor = 0xFF0000;
    block.BorderColor = 0x000000;
    block.AttribColor = 0x0000FF;
  }
  setup.attribs = block;
  m_doc.GetCaptionFont(setup.font);
  m_keys = {{block.BckgndColor, block.ForgndColor, block.BorderColor, block.AttribColor}};
  (void)operatorKeys;

  CSubtitleImageRender render(m_doc, &reporter);
  if (!render.Begin(setup)) return Fail(render.FontStatus() != 0 ? kErrSubtitleFont : kErrSubtitleBitmap);
  m_rcRaster = render.Raster();
  m_rcMargins = render.MarginRect();
  m_rcExtent = m_rcMargins;

  m_nImageArea = m_options.GraphicFileSize;
  if (m_nDeviceType == 16 && m_nImageArea == 0) m_nImageArea = 1;
  if (m_nDeviceType == 27) m_nImageArea = 2;
  if (m_options.VerifyWrapping || m_nImageArea == 1) {
    bool bCancelled = false;
    RenderRect extent;
    if (!render.ScanCaptionExtent(extent, bCancelled, m_options.VerifyWrapping != 0) || bCancelled)
      return Fail(kErrExportFailed);
    if (!extent.IsEmpty()) m_rcExtent = extent;
    m_bScanned = true;
  }

  CClutBitmap page;
  CAlphaMatrix coverage;
  if (!page.Create(m_rcRaster.right, m_rcRaster.bottom, 24) || !coverage.Allocate(m_rcRaster.right + 1, m_rcRaster.bottom + 1)) {
    if (!reporter.IsBatchMode())
      reporter.Message("Error creating the temporary bitmap for graphics generation.", ReportIcon::Error);
    return Fail(kErrSubtitleBitmap);
  }

  std::string prefix = PlainName(Utf16ToUtf8(m_doc.GetImagePrefix()));
  if (prefix.empty()) prefix = PlainName(m_options.ImagePrefix);
  if (prefix.size() > 4) prefix.resize(4);
  std::string scriptName = PlainName(Utf16ToUtf8(m_doc.GetScriptName()));
  if (scriptName.empty()) scriptName = PlainName(m_options.ScriptName);
  if (scriptName.empty()) scriptName = "script.txt";
  const char* extension = m_nDeviceType == 41 || nExportId == 107 ? ".png"
                          : IsAlphaDevice(m_nDeviceType)           ? ".uyc"
                          : IsBmpDevice(m_nDeviceType)             ? ".bmp"
                                                                   : ".tif";

  {
    CTimecode tc;
    m_doc.GetStartTime(firstTimed, tc);
    m_strFirstIn = tc.GetText();
  }
  ScriptHeader();
  if (!reporter.IsBatchMode()) reporter.ProgressStart("Processing", rows);

  std::vector<std::string> images;  // package entries in the order written
  RenderRect rcImage = m_rcRaster;
  for (int j = 1; j <= rows;) {
    if (!reporter.IsBatchMode()) reporter.ProgressStep(j);
    CTimecode in, out;
    bool bHasIn = false, bHasOut = false;
    m_doc.GetRowTimes(j, in, out, bHasIn, bHasOut);
    if (bHasIn && !bHasOut) out = in + 150;
    if (bHasIn && bHasOut && m_ctx.device.bEnaBlankFrames && m_ctx.device.nBlankFrames > 0) {
      const CTimecode shortened = out - m_ctx.device.nBlankFrames;
      if (shortened > in) out = shortened;
    }
    const int last = bHasIn ? std::max(j, m_doc.GetCaptionLastRow(j)) : j;
    std::u16string plain;
    m_doc.GetRowPlainText(j, plain);
    const bool bText = plain.find_first_not_of(u" \t\r\n") != std::u16string::npos;
    if (bHasIn && bText) {
      RenderRect rcCaption;
      if (render.RenderCaption(j, last, page, coverage, rcCaption)) {
        m_strLastOut = out.GetText();
        ++m_nCounter;
        const std::string name = prefix + Format("%04d", m_nCounter) + extension;
        const std::string path = m_strFolder + name;
        if (m_nImageArea == 0)
          rcImage = rcCaption;
        else if (m_nImageArea == 1)
          rcImage = m_rcExtent;
        else if (m_nImageArea == 2)
          rcImage = m_rcRaster;
        rcImage.left = std::max(rcImage.left, 0);
        rcImage.top = std::max(rcImage.top, 0);
        rcImage.right = std::min(rcImage.right, m_rcRaster.right);
        rcImage.bottom = std::min(rcImage.bottom, m_rcRaster.bottom);
        // Export-folder images are saved safely; package images go into the run's private folder as plain
        // files (no flush to disk each), which the archive reads when it is written.
        CByteSink image;
        const bool bOk = EncodeImage(image, bDvdDir ? path : name, page, coverage, rcImage) &&
                         (bDvdDir ? CAtomicFile::SaveWholeFile(path, image.Bytes()) : SavePlain(path, image.Bytes()));
        if (!bOk) {
          if (!reporter.IsBatchMode()) reporter.ProgressEnd();
          return Fail(kErrSubtitleWriter);
        }
        m_written.push_back(path);
        images.push_back(path);
        ScriptImage({name, rcImage, in.GetText(), out.GetText(), ClockText(in), ClockText(out)});
      }
    }
    j = last + 1;
    if (!reporter.IsBatchMode() && reporter.EscapePressed() &&
        reporter.Ask("Abort TIF file generation ?", ReportButtons::YesNo, ReportAnswer::No) == ReportAnswer::Yes)
      break;
  }
  render.End();
  if (!reporter.IsBatchMode()) reporter.ProgressEnd();
  ScriptEnd();

  const std::string scriptPath = m_strFolder + scriptName;
  if (bDvdDir && !CAtomicFile::SaveWholeFile(scriptPath, m_strScript)) {
    if (!reporter.IsBatchMode())
      reporter.Message("An error occurred generating the DVD script file. Make sure the script directory and "
                       "filename are valid.\n\n" + scriptPath,
                       ReportIcon::Error);
    return Fail(kErrSubtitleScript);
  }
  if (bDvdDir) {
    m_written.push_back(scriptPath);
    return kFormatNoOutput;
  }

  // The package: images in the order written, the script last.
  const std::string zipPath = m_strPrivate + "/package.zip";
  {
    CZipArchive zip;
    if (!zip.Open(zipPath)) return Fail(kErrSubtitleWriter);
    for (const std::string& f : images)
      if (!zip.AddFile(f)) return Fail(kErrSubtitleWriter);
    if (!zip.AddBytes(scriptName, m_strScript)) return Fail(kErrSubtitleScript);
    if (!reporter.IsBatchMode()) reporter.ProgressStart("Creating ZIP File", 100);
    const bool bOk = zip.Commit([&](double f) {
      if (!reporter.IsBatchMode()) reporter.ProgressStep(static_cast<int>(f * 100));
    });
    if (!reporter.IsBatchMode()) reporter.ProgressEnd();
    if (!bOk) return Fail(kErrSubtitleWriter);
  }
  std::string bytes;
  if (!ReadWholeFile(zipPath, bytes)) return Fail(kErrSubtitleWriter);
  sink.Write(bytes);
  Fail(0);  // the files went into the package: remove them and the private folder
  return 0;
}

int CSubtitleImageLayer::SaveSubtitleImages(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                            CByteSink& sink, const FormatContext& ctx) {
  CImageSubtitleExport job(doc, options, ctx, settings);
  return job.Run(nFormatId, sink);
}
