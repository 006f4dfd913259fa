/*
 * Renders each timed caption of a document to an image and writes the script listing them, or, for
 * the text targets, writes a script or XML document placed by the same renderer. Run drives it: it
 * maps the export id to a device, prepares folder, colours, font and renderer, then walks the
 * captions once. Script lines go straight to m_strScript, or wait in m_kept, m_regions and
 * m_pParagraphs when the document's head needs facts known only after the walk; ScriptEnd then
 * assembles those. The members hold the state of a single run, and Fail removes what that run
 * wrote.
 */
#include "video/export/CImageSubtitleExport.h"

#include "codec/CaptionColours.h"
#include "devices/CCaptionControl.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/capdev/CapDevCharTable.h"
#include "formats/broadcast/CSpruceStlFile.h"
#include "formats/common/TimedRows.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/CZipArchive.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "video/render/CPngFile.h"
#include "video/export/TimedTextNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// Several export ids share a device type, so code that must tell them apart tests m_nId and not
// the device: 18 and 43 both render on 19. An id without a row here cannot be exported by this
// class.
constexpr IdRow kIds[] = {{15, 15}, {16, 16}, {17, 17}, {18, 19}, {25, 27}, {26, 28}, {27, 29}, {43, 19},
                          {46, 15}, {48, 15}, {62, 40}, {63, 41}, {64, 41}, {107, 46}, {109, 46}, {112, 46},
                          {115, 46}};

std::string Format(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would need, so it is capped at the 1023 characters
  // that fit; longer text is cut. A formatting error gives an empty string.
  return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// A file name part taken from the document: no folder separators and no "..", so it stays inside the
// working folder.
std::string PlainName(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  // With the separators already replaced, only a name that is exactly "." or ".." could still mean
  // a folder. Dots inside a longer name, as in "a..b", are harmless and stay.
  if (name == "." || name == "..") name = "_";
  return name;
}

// Writes a file of the run's private folder.
bool SavePlain(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, because buffered bytes may reach the disk only here; a full disk would
  // otherwise go unnoticed.
  out.close();
  return !out.fail();
}

}  // namespace

// One pass over the input, so the ampersands it writes are not escaped again. Multi-byte UTF-8
// passes through byte by byte, since none of its bytes equals one of the five characters.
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

// A device without an HD raster gets 720 pixels across whatever the mode, with 576 lines for mode
// 1 and 480 otherwise. On an HD device, modes 0 to 2 give the same sizes, and a mode not named
// here falls to 1920 x 1080.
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

// Returns 0 for an unknown id, which Run takes as "format not available".
int ImageExportDeviceType(int nExportId) {
  for (const IdRow& r : kIds)
    if (r.nId == nExportId) return r.nDeviceType;
  return 0;
}

// Id 107 is left out although its document is XML: its captions are PNG images, so it takes the
// image path through Run.
bool IsImageSubtitleTextTarget(int id) { return id == 46 || id == 48 || id == 109 || id == 112 || id == 115; }

CImageSubtitleExport::CImageSubtitleExport(const CQuilloDoc& doc, const ExportOptions& options,
                                           const FormatContext& ctx, const ImageExportSettings& settings)
    : m_doc(doc), m_options(options), m_ctx(ctx), m_settings(settings) {}

CImageSubtitleExport::~CImageSubtitleExport() = default;

// The 1080p test must come before the plain mode 4 test, which would match it too. Modes 3 and
// 1080p use the row as it is; the others halve it before adding their offset. In mode 0 a top of
// 400 gives 400 / 2 + 20 = 220, inside the limits 23 to 263.
int CImageSubtitleExport::SubtitleListY(int nVideoMode, bool b1080p, int T) {
  if (nVideoMode == 4 && b1080p) return std::clamp(T + 42, 42, 1121);
  if (nVideoMode == 4) return std::clamp(T / 2 + 21, 21, 560);
  if (nVideoMode == 3) return std::clamp(T + 26, 26, 745);
  if (nVideoMode == 1) return std::clamp(T / 2 + 22, 40, 295);
  return std::clamp(T / 2 + 20, 23, 263);
}

// Moves the caption's centre from a 720 x 480 raster to one of F x 1080 while the image keeps its
// pixel size. With F = 1920, L = 260 and W = 200, the centre 360 maps to 960, so X is 860. With T
// = 400 and H = 40, the centre 420 maps to 945, so Y is 925.
void CImageSubtitleExport::HdDvdPosition(bool bWideScreen, int L, int T, int W, int H, int& X, int& Y) {
  const int F = bWideScreen ? 1920 : 1440;
  X = static_cast<int>((L + W * 0.5) * F / 720 - W * 0.5);
  // Keeps a tenth of the frame free at each side, 192 to 1728 for the wide frame, and 108 to 972
  // vertically. The far edge is checked last, so an image too large for this area crosses the near
  // margin and not the far one.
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
  // An index outside 0 to 7 falls back to 29.97. The table's order is also that of kRateNames in
  // ScriptEnd, so the two must change together.
  const Rate& r = nIndex >= 0 && nIndex <= 7 ? kRates[nIndex] : kRates[1];
  dRate = r.d;
  strAttributes = r.attrs;
}

std::string CImageSubtitleExport::ClockText(const CTimecode& tc, int nStyle) const {
  double dRate;
  std::string attrs;
  FrameRate(m_options.ExportFrameRate, dRate, attrs);
  CTimecode t = tc;
  // At the 50 and 60 rates the frame count is doubled to match: 100 frames at 25 per second and
  // 200 at 50 are both 4 seconds. The widening to 64 bits comes before the doubling, so it cannot
  // overflow.
  if (dRate > 31) t.SetFrames(int64_t(tc.GetFrames()) * 2);
  return t.FormatRealTime(nStyle, dRate);
}

// The time comes from the format context and is written in the local time zone.
std::string CImageSubtitleExport::NowText() const {
  const time_t t = static_cast<time_t>(m_ctx.NowSeconds());
  struct tm tmv;
  localtime_r(&t, &tmv);
  char buf[64];
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tmv);
  return buf;
}

// Script lines reach the file with a carriage return before each line feed.
void CImageSubtitleExport::AppendLines(std::string& out, std::string_view text) {
  for (char c : text) {
    // Expects bare line feeds. Text that already went through here would get a second carriage
    // return, which is why Run appends finished rows directly.
    if (c == '\n') out += '\r';
    out += c;
  }
}

// Adds no line end of its own, so callers can build one output line from several calls.
void CImageSubtitleExport::Line(const std::string& text) { AppendLines(m_strScript, text); }

// Bytes written now and read back once, front to back: an unnamed temporary file in the folder (gone with the
// process however it ends), or memory when no such file can be made there.
class CKeptText {
public:
  explicit CKeptText(const std::string& folder) {
    // O_TMPFILE makes a file without a name, but not every file system supports it. A failed open
    // leaves m_fd at -1, which the rest of the class treats as memory mode.
    if (!folder.empty()) m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  }
  ~CKeptText() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // Two copies would share one descriptor and close it twice.
  CKeptText(const CKeptText&) = delete;
  CKeptText& operator=(const CKeptText&) = delete;

  std::string& Buffer() { return m_buffer; }
  // Passes the buffer on to the file once it holds a block; FALSE after a write failed.
  bool Flush(bool bAll = false) {
    // In memory mode this does nothing and succeeds, so the buffer simply grows. After a failed
    // write it keeps returning FALSE, as the stored text already has a gap.
    if (m_fd < 0 || m_bFailed || (!bAll && m_buffer.size() < kBlock)) return !m_bFailed;
    // write may take only part of the buffer, so the loop continues from where it stopped; an
    // interrupted call is repeated from the same place.
    for (size_t at = 0; at < m_buffer.size();) {
      const ssize_t n = ::write(m_fd, m_buffer.data() + at, m_buffer.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        m_bFailed = true;
        // A write that returns 0 sets no errno, so "no space" is recorded to give Error()
        // something to report.
        m_nError = n < 0 ? errno : ENOSPC;
        break;
      }
      at += static_cast<size_t>(n);
    }
    m_buffer.clear();
    return !m_bFailed;
  }
  // Every byte kept, into the sink; FALSE when some were lost.
  bool CopyTo(CByteSink& sink) {
    // Pushes the last partial block out as well, so that in file mode the file alone holds the
    // whole text in order.
    if (!Flush(true)) return false;
    if (m_fd < 0) {
      sink.Write(m_buffer);
      return true;
    }
    // Writing and reading share one file offset, so it is rewound first. Text added after this
    // would land wherever the reading stopped, hence one copy, at the end.
    if (::lseek(m_fd, 0, SEEK_SET) != 0) return (m_nError = errno), false;
    std::string block(kBlock, '\0');
    for (;;) {
      const ssize_t n = ::read(m_fd, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return (m_nError = errno), false;
      if (n == 0) return true;
      sink.Write(block.data(), static_cast<size_t>(n));
    }
  }

  // Why the bytes were lost.
  std::string Error() const { return std::strerror(m_nError); }

private:
  // 64 KiB, both the fill at which Flush starts writing and the size of each read in CopyTo.
  static constexpr size_t kBlock = size_t(1) << 16;
  int m_fd = -1;
  bool m_bFailed = false;
  int m_nError = 0;
  std::string m_buffer;
};

// Removes the run's files and hands nError back, so that callers can write "return Fail(...)". Run
// also calls it with 0 as the normal clean-up after the archive was copied out.
int CImageSubtitleExport::Fail(int nError) {
  // The error_code overloads keep a file that cannot be removed from throwing out of the clean-up.
  std::error_code ec;
  for (const std::string& f : m_written) std::filesystem::remove(f, ec);
  m_written.clear();
  if (!m_strPrivate.empty()) std::filesystem::remove_all(m_strPrivate, ec);
  m_strPrivate.clear();
  // The slot is given back only after the folder is gone, so the folder stays registered while it
  // exists.
  ReleaseSignalCleanup(m_nPrivateSlot);
  m_package.Abandon();
  return nError;
}

int CImageSubtitleExport::PackageFailed() {
  // LastError is read before Fail, which abandons the package it belongs to.
  m_ctx.Reporter().Message(m_ctx.Reporter().StringText(kErrExportFailed) + "\n\n" + m_package.LastError(),
                           ReportIcon::Error);
  return Fail(kErrFormatOutputFile);
}

// Ids 46, 48 and 109 have headers of their own, and only 15 and 16 use the one below. The others
// write nothing yet: their heads need the caption count, the last time or the regions, and come
// from ScriptEnd, or they have no head at all. Run must have set m_strFirstIn, the colours and the
// rectangles before this call.
void CImageSubtitleExport::ScriptHeader() {
  if (m_nId == 46 || m_nId == 48) return StlHeader();
  if (m_nId == 109) return CinemaHeader();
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
  // Picks the area the images will cover: the whole raster for area 2, else the extent measured by
  // the scan, else the margins when no scan ran.
  const RenderRect& a = m_nImageArea == 2 ? m_rcRaster : (m_bScanned ? m_rcExtent : m_rcMargins);
  if (bScen && m_nImageArea == 2) {
    Line(bPal ? "Pixel_Area    (2 575)\nDisplay_Area  (0 2 719 575)\n" : "Pixel_Area    (2 479)\nDisplay_Area  (0 2 719 479)\n");
  } else {
    Line(Format("Pixel_Area    (%d %d)\n", a.top, a.bottom));
    Line(Format("Display_Area  (%d %d %d %d)\n", a.left, a.top, a.right, a.bottom));
  }
  // The palette is held as background, text, border, attribute, but the scripts list it from the
  // attribute to the background, and the two scripts place text and border the other way round.
  const int bg = m_palette[0], text = m_palette[1], border = m_palette[2], attr = m_palette[3];
  if (bSon) {
    // This script's colour numbers are one lower than the palette's, with 0 as the floor: palette
    // entry 1 is written as 0.
    Line(Format("Color         (%d %d %d %d)\n", std::max(0, attr - 1), std::max(0, border - 1), std::max(0, text - 1),
                std::max(0, bg - 1)));
    // The contrast columns must follow the order of the colour columns above. The text's contrast
    // is fixed at 15, so it stands third here and second in the other script.
    Line(Format("Contrast      (%d %d %d %d)\n", m_contrast[3], m_contrast[2], 15, m_contrast[0]));
  } else {
    Line(Format("Color         (%d %d %d %d)\n", attr, text, border, bg));
    Line(Format("Contrast      (%d %d %d %d)\n", m_contrast[3], 15, m_contrast[2], m_contrast[0]));
    const char* names[4] = {"BG", "PA", "E1", "E2"};
    // Key colours are held as background, text, border, attribute, so PA takes entry 2 (the
    // border) and E1 entry 1 (the text). A COLORREF has red in its low byte: 0xFF0000 prints as 0
    // 0 255.
    const COLORREF colours[4] = {m_keys.colours[0], m_keys.colours[2], m_keys.colours[1], m_keys.colours[3]};
    for (int i = 0; i < 4; ++i)
      Line(Format("%-14s( %d %d %d  = = = )\n", names[i], static_cast<int>(colours[i] & 0xFF),
                  static_cast<int>((colours[i] >> 8) & 0xFF), static_cast<int>((colours[i] >> 16) & 0xFF)));
  }
  Line("Directory     \n");
  Line(std::string(48, '#') + "\n");
  Line("SP_NUMBER     START       END       FILE_NAME\n");
}

// Writes one image's entry. Formats whose head carries totals collect their entries in m_kept,
// whose size is then the caption count; the others go directly into the script.
void CImageSubtitleExport::ScriptImage(const Image& im) {
  const RenderRect& r = im.rc;
  const char* in = im.in.c_str();
  const char* out = im.out.c_str();
  const char* name = im.name.c_str();
  switch (m_nId) {
    case 15:
      // The rectangle's right and bottom lie one past the last pixel, while the script wants the
      // last pixel itself: a right edge of 720 is written as 719.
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
      // The images are rendered at 720 pixels across but shown on an HD frame, so the position is
      // converted while the size stays as rendered.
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
      // The horizontal position is halved and the vertical one goes through SubtitleListY. An
      // image at left 100, top 400 in mode 0 is written as 50 220. The second line, without a
      // file, ends the subtitle.
      Line(Format("SUBTITLE %-11s %-s %d %d\n", in, name, r.left / 2,
                  SubtitleListY(m_settings.nVideoMode, m_settings.b1080p, r.top)));
      Line(Format("SUBTITLE %-11s\n", out));
      break;
    case 63:
    case 64:
      // The Event element is left open here; ScriptEnd adds its end tag when it writes the
      // entries.
      m_kept.push_back(Format("\t\t<Event Forced=\"false\" InTC=\"%-11s\" OutTC=\"%-11s\">\n", in, out) +
                       Format("\t\t\t<Graphic Width=\"%d\" Height=\"%d\" X=\"%d\" Y=\"%d\">", r.Width(), r.Height(),
                              r.left, r.top) +
                       XmlEscape(im.name) + "</Graphic>\n");
      break;
    case 107:
      // Uses the clock times and not the timecode texts, because the document declares a media
      // time base.
      m_kept.push_back("\t\t<div region=\"region1\" begin=\"" + im.clockIn + "\" end=\"" + im.clockOut +
                       "\" smpte:backgroundImage=\"" + XmlEscape(im.name) + "\"/>\n");
      break;
    default:
      break;
  }
}

// Writes what can only follow the walk over the captions. For the ids that use m_kept the whole
// document is built here, as the script is still empty; for 109 only the open elements are closed,
// and ids such as 15 or 46 need nothing more.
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
    // The times and the count cover only captions that were rendered, so skipped or failed ones do
    // not appear in the totals.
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
    // The raster starts at 0, so its right and bottom are also its width and height.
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
  if (m_nId == 109) {
    Line("\t</Font>\n</DCSubtitle>\n");
    return;
  }
  if (m_nId == 112 || m_nId == 115) return TimedTextDocument();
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

// ---- The text targets: STL scripts (46, 48), DCSubtitle (109), IMSC 1.0 text (112) and EBU-TT (115) ----

namespace {

// Layout of a character's attribute word: the low four bits hold the colour index and one bit each
// the styles, so 0x17 is white italic.
constexpr uint16_t kAttrColour = 0x0F, kAttrItalic = 0x10, kAttrUnderline = 0x20, kAttrBold = 0x40;

// The caption colour index as the cinema Font element's colour (black written as 000000).
std::string CinemaColourOf(COLORREF c) {
  // Red is the low byte of a COLORREF but comes first in the text, after a fixed FF: 0xFF8000
  // becomes FF0080FF.
  return Format("FF%02X%02X%02X", static_cast<unsigned>(c & 0xFF), static_cast<unsigned>((c >> 8) & 0xFF),
                static_cast<unsigned>((c >> 16) & 0xFF));
}

// Index 8 is written as black directly and is not looked up.
std::string CinemaColour(int nIndex) { return CinemaColourOf(nIndex == 8 ? 0 : CaptionColourToRgb(nIndex)); }

// Index 0 and those above 6 all give white.
const char* TtmlColourName(int nIndex) {
  switch (nIndex) {
    case 1: return "blue";
    case 2: return "cyan";
    case 3: return "green";
    case 4: return "magenta";
    case 5: return "red";
    case 6: return "yellow";
    default: return "white";
  }
}

const char* const kStlRule = "//===============================================================\n";
const char* const kStlThin = "//---------------------------------------------------------------\n";

}  // namespace

// Turns a fraction into a percentage with one decimal, rounded: 0.1234 gives 123 tenths, written
// 12.3. The sign is handled apart, because for -0.004 the whole part is 0 and would lose it; the
// result is -0.4.
std::string CImageSubtitleExport::CinemaPercent(double x) {
  const int n = static_cast<int>(std::fabs(x) * 1000 + 0.5);
  return Format(x < 0 ? "-%d.%d" : "%d.%d", n / 10, n % 10);
}

// The style codes are switches, so one is written wherever its bit differs from the character
// before. Rows and the lines within a row are both joined by "|".
std::string CImageSubtitleExport::StlCaptionText(int nExportId, const std::vector<std::vector<ExportTextLine>>& rows) {
  std::string out;
  uint16_t prev = 7;
  for (const std::vector<ExportTextLine>& lines : rows) {
    if (!out.empty()) out += '|';
    for (size_t k = 0; k < lines.size(); ++k) {
      const ExportTextLine& line = lines[k];
      if (k > 0) {
        // Id 46 switches the styles off before a line break and starts the next line plain, while
        // 48 lets them run on. Two italic lines "ab" and "cd" become "^Iab^I|^Icd" for 46 and
        // "^Iab|cd" for 48.
        if (nExportId == 46) {
          if (prev & kAttrItalic) out += "^I";
          if (prev & kAttrUnderline) out += "^U";
          if (prev & kAttrBold) out += "^B";
          prev = 7;
        } else {
          prev = static_cast<uint16_t>(7 | (prev & (kAttrItalic | kAttrUnderline | kAttrBold)));
        }
        out += '|';
      }
      for (size_t i = 0; i < line.text.size(); ++i) {
        const uint16_t w = i < line.attrs.size() ? line.attrs[i] : 0;
        if (w != prev) {
          if ((w ^ prev) & kAttrBold) out += "^B";
          if ((w ^ prev) & kAttrUnderline) out += "^U";
          if ((w ^ prev) & kAttrItalic) out += "^I";
          prev = w;
        }
        const char16_t c = line.text[i];
        // This code is written as the UTF-8 bytes of the note sign U+266A. ASCII stays as it is,
        // and other characters become one byte through CapDevUnicodeToAnsi.
        if (c == 0x00A7)
          out += "\xE2\x99\xAA";
        else
          out += static_cast<char>(c < 0x80 ? static_cast<uint8_t>(c) : CapDevUnicodeToAnsi(c));
      }
    }
  }
  return out;
}

std::string CImageSubtitleExport::TimedTextRowText(const std::vector<ExportTextLine>& lines) {
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) out += "<br/>";
    // Each line starts again from plain white and closes its own span, so no span crosses a line
    // break.
    uint16_t prev = 7;
    bool bOpen = false;
    const ExportTextLine& line = lines[k];
    for (size_t i = 0; i < line.text.size(); ++i) {
      uint16_t w = static_cast<uint16_t>((i < line.attrs.size() ? line.attrs[i] : 0) & 0x7F);
      // Colour 0 means no colour was set and is read as white, so that plain text opens no span.
      if ((w & kAttrColour) == 0) w |= 7;
      if (w != prev) {
        if (bOpen) out += "</span>";
        out += "<span";
        if ((w & kAttrColour) != (prev & kAttrColour))
          out += std::string(" tts:color=\"") + TtmlColourName(w & kAttrColour) + "\"";
        if ((w & kAttrUnderline) && !(prev & kAttrUnderline)) out += " tts:textDecoration=\"underline\"";
        if ((w & kAttrItalic) && !(prev & kAttrItalic)) out += " tts:fontStyle=\"italic\"";
        out += ">";
        bOpen = true;
        prev = w;
      }
      AppendMarkupChar(out, line.text, i, true);
    }
    if (bOpen) out += "</span>";
  }
  return out;
}

// A row laid out on the export's caption device, with the row's indent (its horizontal position x 32 for a
// placed row) and justification. Blanks at either end of a line are dropped.
std::vector<ExportTextLine> CImageSubtitleExport::LayoutRowLines(int nRow) {
  std::vector<ExportTextLine> lines;
  std::string rtf;
  // m_pLayout is set only for 46, 48, 112 and 115. A row without text gives an empty list, which
  // callers write as an empty caption body.
  if (!m_pLayout || !m_doc.GetRowText(nRow, rtf)) return lines;
  float h = -1.0f;
  const bool bHasHorz = m_doc.GetHorzPos(nRow, h);
  // The position is a fraction of the 32 caption columns: 0.25 gives column 8. Zero and the
  // negative marker values mean no explicit place and give indent 0.
  const int indent = !bHasHorz || h == 0.0f || h == -1.0f || h == -2.0f || h < 0.0f ? 0 : static_cast<int>(h * 32 + 0.5);
  CCaptionEditCtrl ctrl;
  ctrl.SetRtf(rtf);
  CaptionLayoutInfo info{};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  info.Indent = indent;
  info.Justify = m_nJustify == 1 || m_nJustify == 4 ? m_nJustify : kCapJustCentre;
  // An indented row gets block position 0, so the indent and not the justification decides where
  // it stands.
  info.BlockPos = indent > 0 ? 0 : info.Justify;
  std::u16string text;
  std::vector<uint16_t> attrs;
  if (m_pLayout->LayoutCaptionCell(ctrl, info, text, attrs) != 0) return lines;
  const int n = static_cast<int>(text.size());
  for (int r = 0; r < info.RowCount && r < kCapDevMaxFileRows; ++r) {
    // The layout's start and end are brought inside the text before the trimming loops index it. A
    // line of blanks ends with b beyond e, stays empty and is dropped below.
    int b = std::max(0, info.Rows[r].Start), e = std::min(info.Rows[r].End, n - 1);
    while (b <= e && (text[static_cast<size_t>(b)] == u' ' || text[static_cast<size_t>(b)] == u'\r')) ++b;
    while (e >= b && (text[static_cast<size_t>(e)] == u' ' || text[static_cast<size_t>(e)] == u'\r')) --e;
    ExportTextLine line;
    for (int i = b; i <= e; ++i) {
      line.text += text[static_cast<size_t>(i)];
      // The attributes can be shorter than the text, in which case 0 is used. One entry is added
      // per character, so both parts of a line keep the same length.
      line.attrs.push_back(static_cast<size_t>(i) < attrs.size() ? static_cast<uint16_t>(attrs[static_cast<size_t>(i)] & 0x7F) : 0);
    }
    if (!line.text.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

void CImageSubtitleExport::StlHeader() {
  CHARFORMATW cf;
  m_doc.GetCaptionFont(cf);
  std::string face;
  for (char16_t c : cf.FaceName()) face += static_cast<char>(c < 0x80 ? static_cast<uint8_t>(c) : CapDevUnicodeToAnsi(c));
  std::string file = m_options.ExportFile;
  const size_t slash = file.find_last_of("/\\");
  // Only the file's own name goes into the header, so the folder does not appear in the script.
  if (slash != std::string::npos) file = file.substr(slash + 1);
  Line(kStlRule);
  Line("// Spruce Technologies STL Script for DVDMaestro\n");
  Line(kStlThin);
  Line("// Filename:   " + file + "\n");
  Line("// Created:    " + NowText() + "\n");
  Line(std::string("// Time Code:  ") + (m_doc.GetTimeCodeMode() == 1 ? "DropFrame" : "NonDropFrame") + "\n");
  Line(std::string("// Video Mode: ") + (m_settings.nVideoMode == 1 ? "PAL" : "NTSC") + "\n");
  Line("// Author:     BWK Quillora Version " + m_settings.strVersion + "\n");
  Line(std::string(kStlRule) + "\n");
  Line("$FontName           = " + face + "\n");
  // The font height is in twips, 20 to the point: 480 is written as 24.
  Line(Format("$FontSize           = %d\n\n", cf.yHeight / 20));
  Line(std::string("$Bold               = ") + ((cf.dwEffects & CFE_BOLD) ? "TRUE" : "FALSE") + "\n");
  Line(std::string("$Underlined         = ") + ((cf.dwEffects & CFE_UNDERLINE) ? "TRUE" : "FALSE") + "\n");
  Line(std::string("$Italic             = ") + ((cf.dwEffects & CFE_ITALIC) ? "TRUE" : "FALSE") + "\n\n");
  // These alignment lines are the state StlCaption compares against, as it writes an alignment
  // only when it changes. They must agree with the starting values of m_nStlHorz, m_nStlX,
  // m_nStlVert and m_nStlY.
  Line("$HorzAlign = Center\n");
  Line(Format("$XOffset   = %d\n", 0));
  Line("$VertAlign = Bottom\n");
  Line(Format("$YOffset   = %d\n\n", m_nStlY));
  Line(std::string(kStlThin) + "// Uncomment the following lines to set color contrast settings\n" + kStlThin);
  Line("// $TextContrast       = 15\n// $Outline1Contrast   = 15\n// $Outline2Contrast   = 15\n"
       "// $BackgroundContrast = 0\n\n");
}

void CImageSubtitleExport::StlCaption(const Image& im, const std::string& text) {
  const RenderRect& r = im.rc;
  const int RW = m_rcRaster.right, RH = m_rcRaster.bottom;
  // The offset is measured from the edge or middle that the alignment names. On a raster 720 wide,
  // a centred caption from 200 to 500 gives (700 - 720) / 2 = -10, and a right-aligned one ending
  // at 680 gives -40.
  int horz, x;
  const char* horzName;
  if (m_nJustify == 1)
    horz = 0, x = r.left, horzName = "Left";
  else if (m_nJustify == 4)
    horz = 2, x = r.right - RW, horzName = "Right";
  else
    horz = 1, x = (r.right + r.left - RW) / 2, horzName = "Center";
  // Alignment lines hold for all captions after them, so they are written only on a change, and
  // the new state is remembered.
  if (horz != m_nStlHorz || x != m_nStlX) {
    Line(std::string("$HorzAlign = ") + horzName + "\n" + Format("$XOffset   = %d\n", x));
    m_nStlHorz = horz;
    m_nStlX = x;
  }
  int vert, y;
  const char* vertName;
  if (m_fVert == 0.0f)
    vert = 0, y = r.top, vertName = "Top";
  else if (m_fVert == -2.0f)
    vert = 2, y = r.bottom - RH, vertName = "Bottom";
  else
    vert = 1, y = (r.bottom + r.top - RH) / 2, vertName = "Center";
  if (vert != m_nStlVert || y != m_nStlY) {
    Line(std::string("$VertAlign = ") + vertName + "\n" + Format("$YOffset   = %d\n", y));
    m_nStlVert = vert;
    m_nStlY = y;
  }
  std::string body = text;
  // For id 48, left-aligned lines each get a leading blank: "ab|cd" becomes " ab| cd".
  if (m_nId == 48 && horz == 0 && !body.empty()) {
    std::string spaced = " ";
    for (char c : body) spaced += c == '|' ? std::string("| ") : std::string(1, c);
    body = spaced;
  }
  // A caption without text writes just its two times, without the second comma.
  Line(im.in + " , " + im.out + (body.empty() ? std::string() : " ," + body) + "\n");
}

void CImageSubtitleExport::CinemaHeader() {
  const int H = m_rcRaster.bottom;
  const bool bBorder = m_block.ApplyBorder && m_block.BorderSize > 0;
  Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  // The version text never holds "--", which a comment may not.
  std::string version = m_settings.strVersion;
  // Searches from the start again after each replacement, so longer runs shrink too: "1---2"
  // becomes "1--2", then "1-2". Each step removes a character, so the loop ends.
  for (size_t p; (p = version.find("--")) != std::string::npos;) version.replace(p, 2, "-");
  Line("<!-- *** Created by Quillora V" + version + " *** -->\n");
  Line("<DCSubtitle Version=\"1.1\">\n");
  std::string uuid = m_ctx.NewUuid();
  if (uuid.size() > 75) uuid.resize(75);
  Line("\t<SubtitleID>" + XmlEscape(uuid) + "</SubtitleID>\n");
  Line("\t<MovieTitle>" + XmlEscape(m_options.DlpMovieTitle) + "</MovieTitle>\n");
  Line("\t<ReelNumber>" + XmlEscape(m_options.DlpReelNumber) + "</ReelNumber>\n");
  Line("\t<Language>" + XmlEscape(m_options.ExportXmlLanguage) + "</Language>\n");
  Line("\t<LoadFont Id=\"Font1\" URI=\"" + XmlEscape(m_strFace + ".ttf") + "\"/>\n");
  // This Font element stays open around all the subtitles and is closed in ScriptEnd. The size is
  // scaled to the raster height: 24 points on 480 lines gives 24 * 1056 / 480 = 52.8, written as
  // 53. On 1080 lines m_nFontTwips has already grown to 54 points, which gives 53 again.
  Line("\t<Font Id=\"Font1\" Color=\"" + CinemaColourOf(m_block.ForgndColor) + "\" Effect=\"" +
       (bBorder ? "border" : "none") + "\" EffectColor=\"" + CinemaColourOf(m_block.BorderColor) + "\" Size=\"" +
       std::to_string(static_cast<int>((m_nFontTwips / 20) * 1056.0 / H + 0.5)) + "\" Weight=\"normal\">\n");
}

// The Text elements of one rendered row: each rendered line placed by its baseline and the row's rectangle,
// styled by Font runs.
void CImageSubtitleExport::CinemaRow(int nRow, const RenderRect& placed, const CSubtitleImageRender& render) {
  // A row without its own settings is centred at the bottom. These are read per row, unlike
  // m_nJustify, which Run takes from the caption's first row.
  int16_t justify = 2;
  float vert = -2.0f;
  if (!m_doc.GetJustify(nRow, justify)) justify = 2;
  if (!m_doc.GetVertPos(nRow, vert)) vert = -2.0f;
  std::u16string text;
  std::vector<uint16_t> attrs;
  // The text comes from the same source the renderer drew, so the first and last indexes of the
  // preview's rows fit it.
  GetCellText(render.Source(), nullptr, text, attrs);
  const RenderedCaption& preview = render.Preview();
  const double W = m_rcRaster.right, H = m_rcRaster.bottom;
  const double cl = placed.left / W, cw = placed.Width() / W;
  for (int k = 0; k < preview.rowCount && k < 10; ++k) {
    const CaptionRowLayout& row = preview.rows[k];
    // The baseline as a fraction of the raster height. A bottom-aligned line measures it from
    // below, so 0.9 becomes a VPosition of 10.0; a centred one measures it from the middle, giving
    // 40.0.
    const double v = (row.top + placed.top + row.ascent) / H;
    const char* valign;
    double vpos;
    if (vert == -1.0f)
      valign = "center", vpos = v - 0.5;
    else if (vert == -2.0f)
      valign = "bottom", vpos = 1 - v;
    else
      valign = "top", vpos = v;
    // The horizontal position works likewise on the row's whole rectangle: one starting at 0.25
    // and 0.5 wide is centred, so its offset is 0.
    const char* halign;
    double hpos;
    if (justify == 2)
      halign = "center", hpos = cw * 0.5 + cl - 0.5;
    else if (justify == 4)
      halign = "right", hpos = 1 - (cw + cl);
    else
      halign = "left", hpos = cl;
    std::string out = std::string("\t\t\t<Text HAlign=\"") + halign + "\" HPosition=\"" + CinemaPercent(hpos) +
                      "\" VAlign=\"" + valign + "\" VPosition=\"" + CinemaPercent(vpos) + "\">";
    uint16_t prev = 0;
    bool bOpen = false;
    // The row's last index is included in the loop and is capped at the text's end.
    const int last = std::min<int>(row.last, static_cast<int>(text.size()) - 1);
    for (int i = std::max(0, row.first); i <= last; ++i) {
      const char16_t c = text[static_cast<size_t>(i)];
      if (c == u'\r' || c == u'\n') continue;
      const uint16_t w = static_cast<size_t>(i) < attrs.size() ? attrs[static_cast<size_t>(i)] : 0;
      // Bold is left out of the comparison, as no attribute is written for it, so a change of bold
      // alone does not split a run.
      const uint16_t key = w & (kAttrColour | kAttrItalic | kAttrUnderline);
      if (key != (prev & (kAttrColour | kAttrItalic | kAttrUnderline))) {
        if (bOpen) out += "</Font>";
        bOpen = false;
        const int colour = w & kAttrColour;
        // Plain text with colour 0 gets no Font element of its own and takes the look of the one
        // opened in CinemaHeader.
        if ((w & (kAttrItalic | kAttrUnderline)) || (colour >= 1 && colour <= 8)) {
          out += "<Font";
          if (w & kAttrUnderline) out += " Underlined=\"yes\"";
          if (w & kAttrItalic) out += " Italic=\"yes\"";
          if (colour >= 1 && colour <= 8) out += " Color=\"" + CinemaColour(colour) + "\"";
          out += ">";
          bOpen = true;
        }
      }
      prev = w;
      // AppendMarkupChar gets the index as a variable that is read back, so a character made of
      // two units moves the loop past both.
      size_t at = static_cast<size_t>(i);
      AppendMarkupChar(out, text, at, false);
      i = static_cast<int>(at);
    }
    if (bOpen) out += "</Font>";
    // Goes to the end of m_strScript for now; Run lifts these lines out again to put the Subtitle
    // element around them.
    Line(out + "</Text>\n");
  }
}

// One row of an IMSC or EBU-TT caption: its region from the rendered rectangle and its paragraph.
void CImageSubtitleExport::TimedTextRow(int nRow, const RenderRect& placed, const std::string& clockIn,
                                        const std::string& clockOut) {
  const double W = m_rcRaster.right, H = m_rcRaster.bottom;
  std::string attrs = "tts:backgroundColor=\"" + ColorToTtmlName(m_block.BckgndColor, true, m_block.Transparency) + "\" ";
  attrs += "tts:showBackground=\"whenActive\" tts:wrapOption=\"noWrap\" tts:overflow=\"visible\" ";
  attrs += "tts:origin=\"" + FormatPercent(placed.left / W) + " " + FormatPercent(placed.top / H) + "\" ";
  attrs += "tts:extent=\"" + FormatPercent(placed.Width() / W) + " " + FormatPercent(placed.Height() / H) + "\" ";
  attrs += m_nJustify == 1 ? "tts:textAlign=\"left\" " : m_nJustify == 4 ? "tts:textAlign=\"right\" " : "tts:textAlign=\"center\" ";
  std::string name;
  if (m_nId == 112) {
    attrs += "tts:writingMode=\"lrtb\"";
    // For id 112, rows with identical attributes share a region, numbered by its place in the list
    // from 1. m_regions then holds the attributes alone, and TimedTextDocument adds the element
    // around them.
    size_t at = std::find(m_regions.begin(), m_regions.end(), attrs) - m_regions.begin();
    if (at == m_regions.size()) m_regions.push_back(attrs);
    name = Format("Region_%d", static_cast<int>(at + 1));
  } else {
    // For id 115 each row gets its own region, and m_regions holds the finished element, line end
    // included.
    name = Format("Region_%d", static_cast<int>(m_regions.size() + 1));
    m_regions.push_back("\t\t\t<region xml:id=\"" + name + "\" " + attrs + "tts:writingMode=\"lrtb\"/>\n");
  }
  // Paragraphs are kept apart from the script because the regions must precede them in the
  // document and are complete only after the last caption.
  AppendLines(m_pParagraphs->Buffer(), "\t\t\t<p begin=\"" + clockIn + "\" end=\"" + clockOut +
                                          "\" style=\"basic\" region=\"" + name + "\">" +
                                          TimedTextRowText(LayoutRowLines(nRow)) + "</p>\n");
  // Only noted here, as the renderer's row callback returns nothing; Run reports the loss after
  // ScriptEnd.
  if (!m_pParagraphs->Flush()) m_bParagraphsLost = true;
}

void CImageSubtitleExport::TimedTextDocument() {
  const bool bImsc = m_nId == 112;
  const int W = m_rcRaster.right, H = m_rcRaster.bottom;
  double dRate;
  std::string rateAttrs;
  FrameRate(m_options.ExportFrameRate, dRate, rateAttrs);
  Line("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  Line("<tt xml:lang=\"" + XmlEscape(m_options.ExportXmlLanguage) + "\" ");
  Line("xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" "
       "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ");
  if (bImsc) Line("xmlns:smpte=\"http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt\" ");
  Line(rateAttrs + " ");
  if (bImsc) {
    const int mode = m_settings.nVideoMode;
    Line("ttp:profile=\"http://www.w3.org/ns/ttml/profile/imsc1/text\" ");
    Line(Format("tts:extent=\"%dpx %dpx\" ", W, H));
    // Modes 3 to 5 are the wide rasters; the others are declared as 4 to 3.
    Line(mode >= 3 && mode <= 5 ? "ittp:aspectRatio=\"16 9\" " : "ittp:aspectRatio=\"4 3\" ");
    Line("xmlns:ebutts=\"urn:ebu:tt:style\" xmlns:itts=\"http://www.w3.org/ns/ttml/profile/imsc1#styling\" "
         "xmlns:ittp=\"http://www.w3.org/ns/ttml/profile/imsc1#parameter\" "
         "xmlns:ittm=\"http://www.w3.org/ns/ttml/profile/imsc1#metadata\">");
  } else {
    Line("xmlns:ebuttm=\"urn:ebu:tt:metadata\" xmlns:ebutts=\"urn:ebu:tt:style\" xmlns:ebuttdt=\"urn:ebu:tt:datatypes\" ");
    Line(Format("tts:extent=\"%dpx %dpx\">", W, H));
  }
  Line("\n\t<head>\n\t\t<metadata>\n");
  Line(std::string(bImsc ? "\t\t\t<ttm:desc>IMSC1 Text Subtitles document created by Quillora"
                         : "\t\t\t<ttm:desc>EBU-TT Subtitles document created by Quillora") +
       "\xE2\x84\xA2 V" + XmlEscape(m_settings.strVersion) + "</ttm:desc>\n");
  const WebCastOptions& web = m_options.WebCast;
  if (web.TitleEnable && !web.Title.empty()) Line("\t\t\t<ttm:title>" + XmlEscape(web.Title) + " </ttm:title>\n");
  Line("\t\t</metadata>\n\t\t<styling>\n\t\t\t<style xml:id=\"basic\" ");
  Line("tts:color=\"" + ColorToTtmlName(m_block.ForgndColor, false, 255) + "\" ");
  Line("tts:fontFamily=\"" + XmlEscape(m_strFace) + "\" ");
  const double points = m_nFontTwips / 20.0;
  // The size is relative to one cell, of which TTML has 15 down the picture by default, with
  // points turned into pixels at 4/3. On 480 lines, 24 points are 32 pixels, and 15 / 480 * 32
  // gives 1.0, the full cell height.
  Line("tts:fontSize=\"" + FormatPercent(15.0 / H * (points * 4 / 3)) + "\" ");
  // The outline is a share of the font size, so a size of zero must not reach the division.
  if (m_block.ApplyBorder && bImsc && points > 0)
    Line("tts:textOutline=\"" + ColorToTtmlName(m_block.BorderColor, false, 255) + " " +
         FormatPercent(m_block.BorderSize / points) + "\" ");
  Line("tts:fontWeight=\"normal\" tts:fontStyle=\"normal\" tts:lineHeight=\"100%\"/>\n\t\t</styling>\n");
  Line("\t\t<layout>\n");
  for (size_t i = 0; i < m_regions.size(); ++i)
    Line(bImsc ? Format("\t\t\t<region xml:id=\"Region_%d\" ", static_cast<int>(i + 1)) + m_regions[i] + "/>\n"
               : m_regions[i]);
  Line("\t\t</layout>\n\t</head>\n\t<body>\n\t\t<div>\n");
  // The head goes to the sink first, then the paragraphs; the tail stays in the script, which Run
  // writes last. Clearing the script keeps the head from being written twice, and another order
  // would scramble the document.
  m_pSink->Write(m_strScript);
  m_strScript.clear();
  if (!m_pParagraphs->CopyTo(*m_pSink)) m_bParagraphsLost = true;
  Line("\t\t</div>\n\t</body>\n</tt>\n");
}

// Picks the image format by id first and then by device, with TIFF for what remains. Run chooses
// the file extension by the same tests, so the two must change together.
bool CImageSubtitleExport::EncodeImage(CByteSink& out, const std::string& name, const CClutBitmap& page,
                                       const CAlphaMatrix& coverage, const RenderRect& rc) {
  if (m_nId == 107) return CPngFile::EncodeMasked(out, page, coverage, rc) == CPngFile::kPngOk;
  if (IsAlphaDevice(m_nDeviceType)) return subimage::EncodeUyc(out, page, coverage, rc);
  if (IsBmpDevice(m_nDeviceType)) return subimage::EncodeKeyBmp(out, page, rc, m_keys);
  if (m_nDeviceType == 41) {
    const KeyColors& k = m_keys;
    // Id 64 hands over only the background as key colour, while 63 passes all four colours for a
    // palette.
    const int r = m_nId == 64 ? CPngFile::EncodeKeyed(out, page, rc, k.colours[0])
                              : CPngFile::EncodePaletted(out, page, rc, k.colours[0], k.colours[1], k.colours[2], k.colours[3]);
    return r == CPngFile::kPngOk;
  }
  bool bForeground = false;
  if (!subimage::EncodeTiff(out, page, rc, m_keys, bForeground)) return false;
  // An image without foreground colour is reported but still counts as written, so the export goes
  // on. A batch run only logs it.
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
  m_pSink = &sink;
  m_nDeviceType = ImageExportDeviceType(nExportId);
  IReporter& reporter = m_ctx.Reporter();
  // Nothing has been created up to here and through the checks that follow, so these exits return
  // directly and not through Fail.
  if (m_nDeviceType == 0) return kErrFormatNotAvailable;
  const bool bTextTarget = IsImageSubtitleTextTarget(nExportId);
  // The UHD video mode only for the ids that render inside 3840.
  if (m_settings.nVideoMode == 5 && nExportId != 107 && nExportId != 109 && nExportId != 112 && nExportId != 115)
    return kErrSubtitleVideoMode;

  const int rows = m_doc.GetRowCount();
  // Finds the first row with a start time. Its time heads the scripts, and without one there is
  // nothing to export.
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

  // Working folder (image targets): the export folder with EnaDvdDir, else a private folder of this run.
  const bool bDvdDir = !bTextTarget && m_options.EnaDvdDir != 0;
  // A script named after the output (the BDN exports of a batch run): the images go beside the output.
  const std::string& outName = m_options.ExportFile;
  const bool bScriptIsOutput = bDvdDir && m_options.ScriptFromOutputName != 0 && (nExportId == 63 || nExportId == 64) &&
                               !outName.empty() && outName.back() != '/';
  std::string outputScriptName;
  if (bTextTarget) {
  } else if (bDvdDir) {
    // The folder is the document's own, else the one from the options, else that of the output
    // file. When the script is named after the output, the first two are skipped, so the last one
    // applies.
    m_strFolder = bScriptIsOutput ? std::string() : Utf16ToUtf8(m_doc.GetExportFolder());
    if (m_strFolder.empty() && !bScriptIsOutput) m_strFolder = m_options.ExportFolder;
    // For a name without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole
    // name is taken.
    if (bScriptIsOutput) outputScriptName = PlainName(outName.substr(outName.find_last_of('/') + 1));
    // No export folder set: the images and the script go beside the named output.
    if (m_strFolder.empty()) {
      const size_t slash = m_options.ExportFile.find_last_of('/');
      if (slash != std::string::npos) m_strFolder = m_options.ExportFile.substr(0, slash + 1);
    }
    // File paths are built by joining folder and name, so the folder must end in a slash.
    if (!m_strFolder.empty() && m_strFolder.back() != '/') m_strFolder += '/';
    // The images and the script replace the folder's old files together, once all of them are written.
    if (!m_package.Begin(m_strFolder)) {
      reporter.Message(reporter.StringText(kErrExportFailed) + "\n\n" + m_package.LastError(), ReportIcon::Error);
      return Fail(kErrSubtitleWriter);
    }
  } else {
    std::error_code ec;
    std::string base = m_ctx.strTempFolder.empty() ? std::filesystem::temp_directory_path(ec).string() : m_ctx.strTempFolder;
    if (base.empty()) base = "/tmp";
    std::string templ = base + "/quillo-subimages-XXXXXX";
    // The template's X characters are filled in place, so templ holds the real folder name only
    // after this call succeeds, and only then is it remembered for removal.
    if (!MakeSignalCleanedFolder(templ, m_nPrivateSlot)) return kErrSubtitleWriter;
    m_strPrivate = templ;
    m_strFolder = templ + "/";
  }

  // Device, raster, margins, colours.
  SubtitleRenderSetup setup;
  setup.nDeviceType = m_nDeviceType;
  ImageExportRaster(m_nDeviceType, m_settings.nVideoMode, setup.nRasterWidth, setup.nRasterHeight);
  DeviceAttribsBlock block;
  // A batch IMSC text export starts from the batch block with the run's style over it.
  if (m_settings.bBatchStyle && nExportId == 112)
    block = CSubtitleImageRender::BatchSubtitleBlock(m_settings.overrides);
  else
    m_doc.GetDeviceAttribs(block, m_nDeviceType);
  // The STL scripts place their text by the margins of the device they use: the operator confirms them.
  if ((nExportId == 46 || nExportId == 48) && !reporter.IsBatchMode()) {
    const std::string notice = SpruceStlMarginNotice(block.Margins[0], block.Margins[2], block.Margins[1], block.Margins[3]);
    // Cancelling is not an error: the run ends with "no output". In batch mode the question is not
    // asked.
    if (reporter.Ask(notice, ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Warning) == ReportAnswer::Cancel)
      return Fail(kFormatNoOutput);
  }
  const KeyColors operatorKeys{{block.BckgndColor, block.ForgndColor, block.BorderColor, block.AttribColor}};
  // Without anti-aliasing the attribute entry is made fully transparent, and without a border the
  // border entry too.
  if (!block.AntiAliasing) {
    m_contrast[3] = 0;
    if (!block.ApplyBorder) m_contrast[2] = 0;
  }
  // Scales 1 to 255 down to the script's 0 to 15: 128 gives 7 and 255 gives 15. This must come
  // before the next step, which sets the transparency to 255 for devices without alpha.
  if (block.Transparency > 0)
    m_contrast[0] = std::min(15, std::max(0, static_cast<int>(block.Transparency / 255.0 * 15 + 0.05)));
  if (!IsAlphaDevice(m_nDeviceType)) block.Transparency = 255;
  // Palette devices are drawn in fixed key colours: white background, blue text, black border and
  // red attribute, as a COLORREF has red in the low byte. The colours set by the user no longer
  // matter to the pixels there.
  if (IsPaletteDevice(m_nDeviceType) && m_nDeviceType != 41) {
    block.BckgndColor = 0xFFFFFF;
    block.ForgndColor = 0xFF0000;
    block.BorderColor = 0x000000;
    block.AttribColor = 0x0000FF;
  }
  // Taken only after the changes above, so the renderer draws in the same colours that m_keys
  // later gives the encoders.
  setup.attribs = block;
  m_doc.GetCaptionFont(setup.font);
  // The program's image-font spacing; the timed-text profiles render with their own.
  const bool bTimedText = nExportId == 112 || nExportId == 115;
  setup.nCharSpacing = bTimedText ? -2 : m_doc.GetImageKerning();
  setup.nLineSpacing = bTimedText ? 5 : m_doc.GetImageLineSpacing();
  setup.nSpaceWidth = bTimedText ? 0 : m_doc.GetImageSpaceWidth();
  // The timed-text documents take only where the rows go: their rows are measured, never drawn.
  setup.bMeasureOnly = bTimedText;
  if (bTimedText) {
    std::error_code ec;
    // TimedTextRow and TimedTextDocument use this store without a check, so it must exist for both
    // timed-text ids before the captions are walked.
    m_pParagraphs = std::make_unique<CKeptText>(
        m_ctx.strTempFolder.empty() ? std::filesystem::temp_directory_path(ec).string() : m_ctx.strTempFolder);
  }
  m_keys = {{block.BckgndColor, block.ForgndColor, block.BorderColor, block.AttribColor}};
  (void)operatorKeys;
  m_block = block;
  m_strFace = Utf16ToUtf8(setup.font.FaceName());
  // A missing font height becomes 480 twips, which is 24 points.
  m_nFontTwips = setup.font.yHeight > 0 ? setup.font.yHeight : 480;
  // Taller rasters scale the size from a base of 480 lines: 480 twips on 1080 lines become 1080,
  // or 54 points. A raster of 576 lines keeps the size as set.
  if (setup.nRasterHeight > 576) m_nFontTwips = static_cast<int32_t>(int64_t(m_nFontTwips) * setup.nRasterHeight / 480);
  // The STL alignment starts centred at the bottom margin.
  m_nStlY = -(IsHdRasterDevice(m_nDeviceType) ? static_cast<int>(int64_t(setup.nRasterHeight) * block.Margins[3] / 10000)
                                               : block.Margins[3]);
  // The text targets lay rows out on their own device: the current facade when it is that device, else one
  // of the run's own.
  if (nExportId == 46 || nExportId == 48 || nExportId == 112 || nExportId == 115) {
    // m_pLayout does not own the facade in either case; the run's own one is held by m_pOwnLayout.
    if (m_ctx.pCaptionData && m_ctx.device.nDeviceType == m_nDeviceType) {
      m_pLayout = m_ctx.pCaptionData;
    } else {
      m_pOwnLayout = std::make_unique<CCaptionControl>();
      m_pOwnLayout->SetReporter(&reporter);
      if (m_pOwnLayout->SelectDevice(m_nDeviceType) != 0) return Fail(kErrExportFailed);
      m_pLayout = m_pOwnLayout.get();
    }
  }

  CSubtitleImageRender render(m_doc, &reporter);
  if (!render.Begin(setup)) {
    // A font status of 0 means the font was fine and the failure lies in the drawing surface.
    if (render.FontStatus() == 0) return Fail(kErrSubtitleBitmap);
    // Which font, and why it cannot be used: the run's reason (on standard error in batch mode).
    static const char* const kWhy[] = {"", "it is not installed, or its file cannot be read",
                                       "its outlines are of a kind the renderer does not draw",
                                       "its kerning table is of an unknown version"};
    const int status = render.FontStatus();
    // A status outside the table is reported with the first reason, which also keeps the index in
    // range.
    m_ctx.strFailureReason = "the caption font \"" + m_strFace + "\" (" + std::to_string(m_nFontTwips / 20) +
                             " points) cannot be used: " + kWhy[status >= 1 && status <= 3 ? status : 1];
    return Fail(kErrSubtitleFont);
  }
  m_rcRaster = render.Raster();
  m_rcMargins = render.MarginRect();
  // The margins serve as the extent until a scan finds a better one.
  m_rcExtent = m_rcMargins;

  // Area 0 gives each image its caption's own rectangle, 1 one common extent, and 2 the whole
  // raster.
  m_nImageArea = m_options.GraphicFileSize;
  // The script for this device states the area once in its header and no position per image, so
  // captions cannot each have their own rectangle.
  if (m_nDeviceType == 16 && m_nImageArea == 0) m_nImageArea = 1;
  // This device's script lines carry only times and a file name, so each image must cover the
  // whole raster to be placed correctly.
  if (m_nDeviceType == 27) m_nImageArea = 2;
  // The scan gives the image area and the wrapping question; a timed-text document uses no image area, and a
  // batch run asks nothing, so there the scan would change nothing.
  const bool bScanChangesNothing = bTimedText && reporter.IsBatchMode();
  // Runs before the header is written, because the extent appears there. It measures all captions
  // for area 1, or when the wrapping is to be verified; cancelling it ends the export.
  if (!bScanChangesNothing && (m_options.VerifyWrapping || m_nImageArea == 1)) {
    bool bCancelled = false;
    RenderRect extent;
    if (!render.ScanCaptionExtent(extent, bCancelled, m_options.VerifyWrapping != 0) || bCancelled)
      return Fail(kErrExportFailed);
    // A scan that finds nothing leaves the margins in place.
    if (!extent.IsEmpty()) m_rcExtent = extent;
    m_bScanned = true;
  }

  CClutBitmap page;
  CAlphaMatrix coverage;
  // Only images need a page and its coverage; the timed-text ids measure and skip this memory.
  if (!bTimedText &&
      (!page.Create(m_rcRaster.right, m_rcRaster.bottom, 24) ||
       !coverage.Allocate(m_rcRaster.right + 1, m_rcRaster.bottom + 1))) {
    if (!reporter.IsBatchMode())
      reporter.Message("Error creating the temporary bitmap for graphics generation.", ReportIcon::Error);
    return Fail(kErrSubtitleBitmap);
  }

  // The document's prefix comes before the one in the options. It is cut to four bytes, which with
  // the four-digit counter makes a name of eight.
  std::string prefix = PlainName(Utf16ToUtf8(m_doc.GetImagePrefix()));
  if (prefix.empty()) prefix = PlainName(m_options.ImagePrefix);
  if (prefix.size() > 4) prefix.resize(4);
  std::string scriptName = PlainName(Utf16ToUtf8(m_doc.GetScriptName()));
  if (scriptName.empty()) scriptName = PlainName(m_options.ScriptName);
  if (scriptName.empty()) scriptName = "script.txt";
  // A name taken from the output file overrides both the document's and the options' script name.
  if (!outputScriptName.empty()) scriptName = outputScriptName;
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
  const int nClockStyle = nExportId == 109 ? 3 : nExportId == 112 && m_options.TtmlTimeCodeFormat == 1 ? 0 : 2;
  // Advances by whole captions: the step is at the end of the body, where j moves past the
  // caption's last row.
  for (int j = 1; j <= rows;) {
    if (!reporter.IsBatchMode()) reporter.ProgressStep(j);
    CTimecode in, out;
    bool bHasIn = false, bHasOut = false;
    m_doc.GetRowTimes(j, in, out, bHasIn, bHasOut);
    // A caption with a start but no end is given 150 frames, about 5 seconds at 29.97.
    if (bHasIn && !bHasOut) out = in + 150;
    // Never less than j, so the loop moves on by at least one row. A row without a start time
    // stands alone and is skipped below.
    const int last = bHasIn ? std::max(j, m_doc.GetCaptionLastRow(j)) : j;
    // The pieces of one stacked caption follow one another without blank frames.
    if (bHasIn && bHasOut && m_ctx.device.bEnaBlankFrames && m_ctx.device.nBlankFrames > 0 &&
        !ContinuesInNextCaption(m_doc, j, last, last + 1)) {
      const CTimecode shortened = out - m_ctx.device.nBlankFrames;
      // The end is moved only if it stays after the start, so a caption shorter than the blank gap
      // keeps its full time.
      if (shortened > in) out = shortened;
    }
    std::u16string plain;
    m_doc.GetRowPlainText(j, plain);
    const bool bText = plain.find_first_not_of(u" \t\r\n") != std::u16string::npos;
    if (nExportId == 46 || nExportId == 48 || nExportId == 112 || nExportId == 115) {
      int16_t justify = 2;
      // These come from the caption's first row and hold for all its rows; a missing value falls
      // back to centred at the bottom.
      m_nJustify = m_doc.GetJustify(j, justify) ? justify : 2;
      if (!m_doc.GetHorzPos(j, m_fHorz)) m_fHorz = -1.0f;
      if (!m_doc.GetVertPos(j, m_fVert)) m_fVert = -2.0f;
    }
    if (bHasIn && bText) {
      RenderRect rcCaption;
      const std::string clockIn = ClockText(in, nClockStyle), clockOut = ClockText(out, nClockStyle);
      std::vector<std::vector<ExportTextLine>> stlRows;
      // Remembers the script's length, because CinemaRow already writes while the caption is
      // rendered. The rows can then be dropped if rendering fails, or lifted out and wrapped.
      const size_t nScriptBefore = m_strScript.size();
      // Called for each placed row with its rectangle. The three kinds of text target take their
      // text here; for image ids it does nothing.
      const auto onRow = [&](int nRow, const RenderRect& placed) {
        if (nExportId == 46 || nExportId == 48) stlRows.push_back(LayoutRowLines(nRow));
        if (nExportId == 109) CinemaRow(nRow, placed, render);
        if (nExportId == 112 || nExportId == 115) TimedTextRow(nRow, placed, clockIn, clockOut);
      };
      // The timed-text documents take only the rows' rectangles, measured without drawing.
      const bool bRendered = bTimedText
                                 ? render.PlaceCaption(j, last, rcCaption, onRow)
                                 : render.RenderCaption(j, last, page, coverage, rcCaption, onRow);
      if (!bRendered) m_strScript.resize(nScriptBefore);
      if (bRendered && bTextTarget) {
        m_strLastOut = out.GetText();
        if (nExportId == 109) {
          // The Subtitle start tag must stand before rows that are already in the script, so they
          // are cut off and put back after it.
          const std::string rows = m_strScript.substr(nScriptBefore);
          m_strScript.resize(nScriptBefore);
          Line(Format("\t\t<Subtitle SpotNumber=\"%d\" TimeIn=\"%s\" TimeOut=\"%s\" FadeUpTime=\"20\" "
                      "FadeDownTime=\"20\">\n",
                      m_nSpot++, clockIn.c_str(), clockOut.c_str()));
          // Appended directly and not through Line, as these rows already have their carriage
          // returns and would get a second one.
          m_strScript += rows;
          Line("\t\t</Subtitle>\n");
        }
        if (nExportId == 46 || nExportId == 48)
          StlCaption({std::string(), rcCaption, in.GetText(), out.GetText(), clockIn, clockOut},
                     StlCaptionText(nExportId, stlRows));
      } else if (bRendered) {
        m_strLastOut = out.GetText();
        // Counts only rendered captions, so the file names run without gaps and agree with the
        // number in the script.
        ++m_nCounter;
        const std::string name = prefix + Format("%04d", m_nCounter) + extension;
        const std::string path = m_strFolder + name;
        if (m_nImageArea == 0)
          rcImage = rcCaption;
        else if (m_nImageArea == 1)
          rcImage = m_rcExtent;
        else if (m_nImageArea == 2)
          rcImage = m_rcRaster;
        // The rectangle is cut to the raster, since a caption may reach past it and the encoders
        // read the page within these bounds.
        rcImage.left = std::max(rcImage.left, 0);
        rcImage.top = std::max(rcImage.top, 0);
        rcImage.right = std::min(rcImage.right, m_rcRaster.right);
        rcImage.bottom = std::min(rcImage.bottom, m_rcRaster.bottom);
        // Export-folder images join the package that replaces the old files at the end; archive images go
        // into the run's private folder as plain files (no flush to disk each), which the archive reads when
        // it is written.
        CByteSink image;
        if (!EncodeImage(image, bDvdDir ? path : name, page, coverage, rcImage)) {
          if (!reporter.IsBatchMode()) reporter.ProgressEnd();
          return Fail(kErrSubtitleWriter);
        }
        // A failed package has its own error text to show, while a failed plain file is reported
        // by the error code alone.
        if (bDvdDir ? !m_package.Add(name, image.Bytes()) : !SavePlain(path, image.Bytes())) {
          if (!reporter.IsBatchMode()) reporter.ProgressEnd();
          return bDvdDir ? PackageFailed() : Fail(kErrSubtitleWriter);
        }
        // Only files in the private folder are listed here, for Fail to remove; folder images
        // belong to the package, which Fail abandons.
        if (!bDvdDir) m_written.push_back(path);
        images.push_back(path);
        ScriptImage({name, rcImage, in.GetText(), out.GetText(), ClockText(in), ClockText(out)});
      }
    }
    // Skips the other rows of a stacked caption, which were rendered together with the first.
    j = last + 1;
    // Answering yes only ends the walk: the script is still finished and the images made so far
    // are delivered.
    if (!reporter.IsBatchMode() && reporter.EscapePressed() &&
        reporter.Ask("Abort TIF file generation ?", ReportButtons::YesNo, ReportAnswer::No) == ReportAnswer::Yes)
      break;
  }
  render.End();
  if (!reporter.IsBatchMode()) reporter.ProgressEnd();
  ScriptEnd();
  if (m_bParagraphsLost) {
    m_ctx.strFailureReason =
        "the document's paragraphs could not be kept in the temporary folder: " + m_pParagraphs->Error();
    return Fail(kErrSubtitleWriter);
  }
  if (bTextTarget) {
    // For the timed-text ids the head and paragraphs are already in the sink and this is only the
    // tail; for the others it is the whole script.
    sink.Write(m_strScript);
    return 0;
  }

  const std::string scriptPath = m_strFolder + scriptName;
  if (bDvdDir && !m_package.Add(scriptName, m_strScript)) {
    if (!reporter.IsBatchMode())
      reporter.Message("An error occurred generating the DVD script file. Make sure the script directory and "
                       "filename are valid.\n\n" + scriptPath,
                       ReportIcon::Error);
    return PackageFailed();
  }
  // The files are in the folder and nothing went to the sink, so success is reported as "no
  // output".
  if (bDvdDir) return m_package.Commit() ? kFormatNoOutput : PackageFailed();

  // The package: images in the order written, the script last.
  const std::string zipPath = m_strPrivate + "/package.zip";
  {
    // The inner block ends the archive object's life before the file is read back.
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

// Decides between archive and folder by the output name. With ".zip" the folder export is switched
// off, so Run takes the archive path; with another name the script is named after the output,
// which Run does only when the folder export is on.
void NameBdnOutputAfterFile(int nExportId, ExportOptions& options) {
  if (nExportId != 63 && nExportId != 64) return;
  const std::string& name = options.ExportFile;
  // The ending is compared without regard to case, so "Out.ZIP" counts too; the length test comes
  // first because the comparison starts four characters from the end.
  const bool bZip = name.size() >= 4 && std::equal(name.end() - 4, name.end(), ".zip", [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == b;
                    });
  if (bZip)
    options.EnaDvdDir = 0;
  else
    options.ScriptFromOutputName = 1;
}

int CSubtitleImageLayer::SaveSubtitleImages(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                            CByteSink& sink, const FormatContext& ctx) {
  // A fresh object per call, because the counters, collected lines and contrasts in its members
  // belong to one run.
  CImageSubtitleExport job(doc, options, ctx, settings);
  return job.Run(nFormatId, sink);
}

int CSubtitleImageLayer::EncodeCanvasPng(CByteSink& sink, int32_t width, int32_t height, const uint32_t* canvas,
                                         size_t canvasPixels) {
  return CPngFile::EncodeCanvas(sink, width, height, canvas, canvasPixels) == CPngFile::kPngOk ? 0
                                                                                               : kErrSubtitleWriter;
}

int CTextSubtitleLayer::SaveSubtitleImages(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                           CByteSink& sink, const FormatContext& ctx) {
  // Refuses ids this layer does not serve, as Run itself would also accept the image ids.
  if (!Serves(nFormatId)) return kErrFormatNotAvailable;
  CImageSubtitleExport job(doc, options, ctx, settings);
  return job.Run(nFormatId, sink);
}
