// The cinema conversion of a USF subtitle package (see CDlpCinema.h): cue list, .yc images, XML document
// and PNG images.
#include "formats/broadcast/CDlpCinema.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <system_error>

#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "formats/common/CPrivateTempFolder.h"
#include "formats/common/IImageSubtitleLayer.h"
#include "formats/common/TimedRows.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Converts a cue list and its .yc images into one XML document and a PNG per image. Export drives
// the steps in a fixed order: buffers, subtitle id, cue list, image headers, PNG names, XML text,
// then the images. ScanImages and SetPngNames fill in the cues' sizes and names, which XmlDocument
// and ConvertImages then depend on. Each image is decoded into three shared planes, painted onto a
// shared canvas and encoded into a staging folder, and the PNGs move beside the XML file once all
// are made. An abort is remembered in m_bAbort, which Export checks after each long step.
constexpr uint16_t kRleMark = 0x0FF1;
// Upper limit for reading an image file into memory. The largest uncompressed image needs far
// less: 960 words of 2 bytes, 3 planes and 1080 lines make 6,220,800 bytes.
constexpr size_t kMaxYcBytes = size_t(64) << 20;
constexpr int kLastCueFrames = 150;  // how long the last image cue stays up

// Reads a little-endian word: the bytes 80 07 give 0x0780, which is 1920.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The reason a file could not be opened, in the words of the file-exception causes.
std::string OpenCause(const std::string& path) {
  // The error_code overloads keep these checks from throwing while an error is already being
  // reported.
  std::error_code ec;
  const std::filesystem::path p(path);
  if (!std::filesystem::exists(p, ec)) {
    const std::filesystem::path parent = p.parent_path();
    return parent.empty() || std::filesystem::is_directory(parent, ec) ? "The file could not be located"
                                                                       : "All or part of the path is invalid";
  }
  return "The file could not be accessed";
}

// Text for the XML document: valid UTF-8 (a byte that starts no sequence stands for its Latin-1
// character), control characters as blanks, markup escaped.
std::string MarkupText(std::string_view text) {
  std::u16string units;
  for (size_t pos = 0; pos < text.size();) {
    uint32_t cp = DecodeUtf8OrByte(text, pos);
    // Tabs and line breaks become blanks as well, so a value stays on one line. U+FFFE, U+FFFF and
    // lone surrogates are replaced because XML 1.0 does not allow them.
    if (cp < 0x20 || cp == 0x7F || cp == 0xFFFE || cp == 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = ' ';
    // Characters above U+FFFF are split into a surrogate pair: U+1F600 leaves 0xF600, which gives
    // D83D and DE00.
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  return XmlEscapeUtf8(units, true);
}

// A separate declaration carries the attribute that lets the compiler check arguments against the
// format text, since GCC does not accept it in this place on a definition.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  // Results longer than 511 characters are cut, so callers format numbers here and join titles and
  // names by string concatenation. vsnprintf returns the full length it wanted, hence the minimum
  // below.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// A cue's time as hours, minutes, seconds and frames at `fps`, moved on by `extra` frames (fields past
// their range carry into the next one).
void CueClock(const UsfCue& cue, int fps, int extra, int& h, int& m, int& s, int& f) {
  // Counts everything in frames first so that the extra frames carry correctly. At 30 fps,
  // 00:00:59:20 plus 150 frames is 1940 frames, which splits into 00:01:04:20. Hours are not
  // wrapped at 24.
  int64_t n = ((int64_t(cue.nHours) * 60 + cue.nMinutes) * 60 + cue.nSeconds) * fps + cue.nFrames + extra;
  f = static_cast<int>(n % fps);
  n /= fps;
  s = static_cast<int>(n % 60);
  n /= 60;
  m = static_cast<int>(n % 60);
  h = static_cast<int>(n / 60);
}

std::string DlpTime(const UsfCue& cue, int fps, int extra) {
  int h, m, s, f;
  CueClock(cue, fps, extra, h, m, s, f);
  // Rounds the frame to the nearest 1/250 second: at 30 fps, frame 15 gives 125 and frame 29 gives
  // 242. The last frame of a second stays below 250 at 24, 25 and 30 fps, so no carry into the
  // seconds is needed.
  const int ticks = static_cast<int>(std::lround(f * 250.0 / fps));
  return Format("%02d:%02d:%02d:%03d", h, m, s, ticks);
}

// An export frame rate (ExportFrameRate index) as num / den frames a second.
struct SmpteRate {
  // Kept as a fraction so that rates such as 30000/1001 stay exact; SmpteTime relies on this for
  // its integer arithmetic.
  int64_t num, den;
  bool AboveThirtyOne() const { return num > 31 * den; }
};

SmpteRate SmpteRateOf(int nIndex) {
  static const SmpteRate kRates[] = {{30, 1},  {30000, 1001}, {25, 1},           {24, 1},
                                     {24000, 1001}, {50, 1}, {60000, 1001}, {60, 1}};
  // An index outside the table falls back to 30000/1001.
  return nIndex >= 0 && nIndex <= 7 ? kRates[nIndex] : kRates[1];
}

// The SMPTE-TT time of a cue: its time code read in the conversion's mode as a frame count (doubled for a
// rate above 31), then as seconds and frames at the export rate, in exact integers.
std::string SmpteTime(const UsfCue& cue, int nMode, const SmpteRate& rate, int extra) {
  CTimecode tc;
  tc.SetHMSF(cue.nHours, cue.nMinutes, cue.nSeconds, cue.nFrames, nMode);
  int64_t frames = int64_t(tc.GetFrames()) + extra;
  if (rate.AboveThirtyOne()) frames *= 2;
  // seconds = frames / rate = frames * den / num; the rest of a second times the rate, truncated.
  const int64_t whole = frames * rate.den / rate.num;
  const int ff = static_cast<int>((frames * rate.den - whole * rate.num) / rate.den);
  return Format("%02d:%02d:%02d:%02d", static_cast<int>(whole / 3600), static_cast<int>(whole / 60 % 60),
                static_cast<int>(whole % 60), ff);
}

// The file title of an image name (no folder, no extension).
std::string FileTitle(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string title = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = title.find_last_of('.');
  // A dot in first place is not taken as the start of an extension, so a name like ".yc" does not
  // become empty. Both slash kinds end the folder part.
  if (dot != std::string::npos && dot > 0) title.erase(dot);
  return title;
}

}  // namespace

// For the interlaced modes the first and last line count within one field: 21 to 560 is 540 lines,
// half of 1080. For the progressive modes they span the full height: 42 to 1121 is 1080 lines.
UsfVideoFrame CDlpCinema::VideoFrameOf(int nVideoMode) {
  switch (nVideoMode) {
    case 1: return {false, 1920, 1080, 42, 1121};
    case 2: return {false, 1280, 720, 26, 745};
    case 3: return {true, 720, 485, 21, 263};
    case 4: return {true, 720, 583, 22, 313};
    default: return {true, 1920, 1080, 21, 560};
  }
}

int CDlpCinema::FramesPerSecondOf(int nTimeCodeMode) {
  if (nTimeCodeMode == 2) return 24;
  if (nTimeCodeMode == 3) return 25;
  return 30;
}

// Separates the two 30 fps modes that FramesPerSecondOf treats alike: 1 is non-drop, while 0 and
// unknown values are drop-frame. This matters for SmpteTime, which lets CTimecode count the
// frames.
int CDlpCinema::SmpteTimeCodeModeOf(int nTimeCodeMode) {
  switch (nTimeCodeMode) {
    case 1: return TC_MODE_NTSC_NDF;
    case 2: return TC_MODE_FILM;
    case 3: return TC_MODE_PAL;
    default: return TC_MODE_NTSC_DF;
  }
}

std::string CDlpCinema::PositionText(float value) {
  const int t = static_cast<int>(value * 10.0f);
  if (t == 0) return "0.0";
  // The sign is written by hand because integer division would lose it: -0.5 gives t = -5, and -5
  // / 10 is 0. Values that truncate to zero tenths, such as -0.04, have already returned "0.0"
  // without a sign.
  if (t < 0) return Format("-%d.%d", -t / 10, -t % 10);
  return Format("%d.%d", t / 10, t % 10);
}

void CDlpCinema::YuvPairToRgb(uint8_t y0, uint8_t y1, uint8_t cb, uint8_t cr, uint32_t& rgb0, uint32_t& rgb1) {
  // Chroma is centred on 128 and luma runs from 16 to 235. Red and blue come from the colour
  // differences, and green is what remains of the luma once their shares are taken out. With Y 235
  // and both chroma bytes 128, all three levels reach 255. The low byte is left zero for
  // YuvToCanvas to fill with alpha.
  const double ry = (cr - 128) / 224.0 / 0.713, by = (cb - 128) / 224.0 / 0.564;
  const auto level = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0); };
  const auto one = [&](uint8_t y) {
    const double yp = (y - 16) / 219.0;
    const double r = yp + ry, b = yp + by;
    const double g = yp / 0.587 - 0.50937 * r - 0.1942 * b;
    return level(r) << 24 | level(g) << 16 | level(b) << 8;
  };
  rgb0 = one(y0);
  rgb1 = one(y1);
}

bool CDlpCinema::AllocateBuffers() {
  try {
    m_luma.assign(kPlaneWords * kPlaneLines, 0);
    m_chroma.assign(kPlaneWords * kPlaneLines, 0);
    m_alpha.assign(kPlaneWords * kPlaneLines, 0);
    m_canvas.assign(size_t(kMaxImageWidth) * kMaxImageHeight, 0);
  } catch (const std::bad_alloc&) {
    // A partial allocation is released completely, so the emptiness test in read_yc_file can
    // recognise that the buffers are missing. The full set takes about 14.5 million bytes.
    m_luma = {};
    m_chroma = {};
    m_alpha = {};
    m_canvas = {};
    return false;
  }
  return true;
}

uint16_t CDlpCinema::PlaneWord(int nPlane, size_t line, size_t word) const {
  const std::vector<uint16_t>& plane = nPlane == 0 ? m_luma : nPlane == 1 ? m_chroma : m_alpha;
  // Plane numbers other than 0 and 1 select alpha, and an index past the end of the plane reads as
  // 0.
  const size_t i = line * kPlaneWords + word;
  return i < plane.size() ? plane[i] : 0;
}

// Fills one line of one plane. A word other than the mark stands for itself, the mark twice stands
// for one mark word, and the mark followed by a count and a value is a run: 0FF1 0003 8080 writes
// 8080 three times. A doubled mark cannot be confused with a run, because the mark read as a count
// is 4081 and a line has at most 960 words. The caller must have checked the line number and the
// width against the plane size.
int CDlpCinema::DecodePlaneRle(CByteSource& source, std::vector<uint16_t>& plane, size_t line, size_t words) {
  uint16_t* out = plane.data() + line * kPlaneWords;
  size_t done = 0;
  uint8_t b[2];
  const auto next = [&](uint16_t& w) {
    if (!source.Read(b, 2)) return false;
    w = Word(b);
    return true;
  };
  while (done < words) {
    uint16_t w;
    if (!next(w)) return kYcCorrupt;
    if (w != kRleMark) {
      out[done++] = w;
      continue;
    }
    uint16_t n;
    if (!next(n)) return kYcCorrupt;
    if (n == kRleMark) {
      out[done++] = kRleMark;
      continue;
    }
    uint16_t v;
    if (!next(v)) return kYcCorrupt;
    // A run may not carry the plane past the end of its line.
    if (n > words - done) return kYcCorrupt;
    std::fill(out + done, out + done + n, v);
    done += n;
  }
  return kYcOk;
}

int CDlpCinema::read_yc_file(CByteSource& source, const std::string& path) {
  // The size stays zero on every failure below and is set once all lines are decoded, so a failed
  // read does not leave a usable image size behind.
  m_nImageWidth = m_nImageHeight = 0;
  if (m_luma.empty() || m_canvas.empty()) return kYcCorrupt;
  uint8_t head[32];
  int32_t width, height;
  bool bRle = false;
  // Two layouts are accepted: a 32-byte header starting with "UYC ", with width, height and a
  // run-length flag at 6, 8 and 10, or a bare 4-byte width and height with uncompressed data. They
  // cannot be mixed up, because "UY" read as a width would be 22869, far over the limit.
  if (source.Remaining() >= 4 && std::memcmp(source.Current(), "UYC ", 4) == 0) {
    if (!source.Read(head, 32)) return kYcCorrupt;
    width = Word(head + 6);
    height = Word(head + 8);
    bRle = Word(head + 10) == 1;
  } else {
    if (!source.Read(head, 4)) return kYcCorrupt;
    width = Word(head);
    height = Word(head + 2);
  }
  // Both limits must be tested before decoding, since the planes hold exactly 960 words by 1080
  // lines. The sizes come from 16-bit words, so they cannot be negative.
  if (width > kMaxImageWidth) return kYcTooWide;
  if (height > kMaxImageHeight) return kYcTooHigh;
  // One word covers two pixels, so 1920 pixels take 960 words. With an odd width the last pixel
  // has no word and is not decoded.
  const size_t words = static_cast<size_t>(width) / 2;
  for (size_t line = 0; line < static_cast<size_t>(height); ++line) {
    if (bRle) {
      // The planes are interleaved line by line, and their order depends on the layout: alpha,
      // luma, chroma when compressed, but luma, chroma, alpha when not.
      for (std::vector<uint16_t>* plane : {&m_alpha, &m_luma, &m_chroma})
        if (const int r = DecodePlaneRle(source, *plane, line, words)) return r;
    } else {
      for (std::vector<uint16_t>* plane : {&m_luma, &m_chroma, &m_alpha}) {
        // The length is checked before the words are read through the raw pointer, so cut data
        // ends in kYcCorrupt and not in a read past the buffer.
        if (source.Remaining() < words * 2) return kYcCorrupt;
        const uint8_t* p = source.Current();
        uint16_t* out = plane->data() + line * kPlaneWords;
        for (size_t i = 0; i < words; ++i) out[i] = Word(p + 2 * i);
        source.Skip(words * 2);
      }
    }
  }
  m_nImageWidth = width;
  m_nImageHeight = height;
  return kYcOk;
}

// Opens the file and reports failures to the operator; the decoding itself is left to the overload
// above. m_pLog is null until Export sets it, so a direct caller gets the result code without a
// message.
int CDlpCinema::read_yc_file(const std::string& path) {
  std::string bytes, why;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || !ReadWholeFile(path, bytes, &why, kMaxYcBytes)) {
    if (m_pLog)
      m_pLog->Message("Error opening " + path + "\n\n" + OpenCause(path), ReportIcon::Error);
    return kYcCannotOpen;
  }
  CByteSource source(bytes);
  const int r = read_yc_file(source, path);
  if (m_pLog) {
    const std::string head = "CDlpCinema::read_yc_file() Error reading " + path;
    if (r == kYcTooWide) m_pLog->Message(head + "\n\nImage width > 1920.", ReportIcon::Error);
    if (r == kYcTooHigh) m_pLog->Message(head + "\n\nImage height > 1080.", ReportIcon::Error);
    if (r == kYcCorrupt) m_pLog->Message(head + "\n\nThe image data is cut or corrupt.", ReportIcon::Error);
  }
  return r;
}

void CDlpCinema::YuvToCanvas(const UsfCue& cue, bool bSmpteTt, const UsfVideoFrame& frame) {
  // Only what the PNG takes is cleared: the frame, or the image's own rectangle.
  const int32_t clearWidth = bSmpteTt ? std::min(frame.nWidth, kMaxImageWidth) : m_nImageWidth;
  const int32_t clearHeight = bSmpteTt ? std::min(frame.nHeight, kMaxImageHeight) : m_nImageHeight;
  // The canvas is reused for each image, so pixels of the previous one would show through if its
  // area were not cleared.
  for (int32_t row = 0; row < clearHeight; ++row) {
    uint32_t* line = m_canvas.data() + static_cast<size_t>(row) * kMaxImageWidth;
    std::fill(line, line + clearWidth, 0u);
  }
  int64_t row0 = 0, col0 = 0;
  if (bSmpteTt) {
    row0 = (int64_t(cue.y) - frame.nFirstLine) * (frame.bInterlaced ? 2 : 1);
    // Horizontal positions count pixel pairs, so x 100 starts at column 200.
    col0 = int64_t(cue.x) * 2;
  }
  const size_t words = static_cast<size_t>(m_nImageWidth) / 2;
  for (int32_t line = 0; line < m_nImageHeight; ++line) {
    const int64_t row = row0 + line;
    if (row < 0 || row >= kMaxImageHeight) continue;
    uint32_t* out = m_canvas.data() + static_cast<size_t>(row) * kMaxImageWidth;
    for (size_t p = 0; p < words; ++p) {
      const uint16_t yy = m_luma[line * kPlaneWords + p], cc = m_chroma[line * kPlaneWords + p];
      const uint16_t aa = m_alpha[line * kPlaneWords + p];
      uint32_t rgb0, rgb1;
      // In each word the low byte comes first: it holds the left pixel's luma and alpha, and Cb in
      // the chroma word. Both pixels of the pair share one Cb and Cr.
      YuvPairToRgb(static_cast<uint8_t>(yy), static_cast<uint8_t>(yy >> 8), static_cast<uint8_t>(cc),
                   static_cast<uint8_t>(cc >> 8), rgb0, rgb1);
      // Pixels beyond the canvas are left out (never wrapped onto the next row).
      const int64_t col = col0 + int64_t(2 * p);
      // The two pixels are tested separately because an image edge can fall between them. The
      // colour has a zero low byte, so the OR puts the alpha in place.
      if (col >= 0 && col < kMaxImageWidth) out[col] = rgb0 | (aa & 0xFF);
      if (col + 1 >= 0 && col + 1 < kMaxImageWidth) out[col + 1] = rgb1 | (aa >> 8);
    }
  }
}

bool CDlpCinema::IsInsideCueFolder(const std::string& strImagePath) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Resolves symbolic links before the paths are compared. An empty folder means the working
  // folder and needs ".", because an empty path cannot be resolved.
  const fs::path folder = fs::canonical(m_strCueFolder.empty() ? std::string(".") : m_strCueFolder, ec);
  if (ec) return true;  // the image's own open says why
  const fs::path image = fs::weakly_canonical(strImagePath, ec);
  if (ec) return true;
  const std::string f = folder.string(), i = image.string();
  // The prefix must end at a slash; otherwise the folder /a/sub would also accept /a/sub2/x.yc.
  // The test on the folder's own last character covers the root folder.
  return i.size() > f.size() && i.compare(0, f.size(), f) == 0 && (f.back() == '/' || i[f.size()] == '/');
}

// Reads just the headers, to give each cue the width and height that XmlDocument needs for
// centring. Size limits are not tested here; read_yc_file applies them when the image is
// converted.
int CDlpCinema::ScanImages(CSubtitleCache& cache, IReporter& reporter) {
  const size_t n = cache.cues.size();
  for (size_t i = 0; i < n; ++i) {
    // An abort returns kConvOk, so the caller must look at m_bAbort before it goes on.
    if (AskAbort(reporter)) return kConvOk;
    UsfCue& cue = cache.cues[i];
    if (!cue.HasImage()) continue;
    std::error_code ec;
    uint8_t head[32] = {};
    size_t got = 0;
    // An image is read only where it lies inside the cue list's folder: a symbolic link that leads out of it
    // is not followed.
    if (!IsInsideCueFolder(cue.strImagePath)) {
      reporter.Message("Error opening UYC file: " + cue.strImagePath +
                           "\n\nThe image lies outside the cue list's folder (through a symbolic link).",
                       ReportIcon::Error);
      return kConvImageHeader;
    }
    bool bOpen = std::filesystem::is_regular_file(cue.strImagePath, ec);
    if (bOpen) {
      std::ifstream in(cue.strImagePath, std::ios::binary);
      bOpen = static_cast<bool>(in);
      if (bOpen) {
        in.read(reinterpret_cast<char*>(head), sizeof head);
        got = static_cast<size_t>(in.gcount());
      }
    }
    if (!bOpen) {
      reporter.Message("Error opening UYC file: " + cue.strImagePath + "\n\n" + OpenCause(cue.strImagePath),
                       ReportIcon::Error);
      return kConvImageHeader;
    }
    const bool bHeader = got >= 4 && std::memcmp(head, "UYC ", 4) == 0;
    if (got < (bHeader ? 32u : 4u)) {
      reporter.Message("Error reading UYC file: " + cue.strImagePath + "\n\nThe image header is cut short.",
                       ReportIcon::Error);
      return kConvImageHeader;
    }
    cue.nWidth = bHeader ? Word(head + 6) : Word(head);
    cue.nHeight = bHeader ? Word(head + 8) : Word(head + 2);
    // The scan covers the first quarter of the progress bar; Export sets 50 after the XML, and
    // ConvertImages runs from there to 100.
    reporter.StepProgress(static_cast<int>(25 * (i + 1) / n));
  }
  return kConvOk;
}

void CDlpCinema::SetPngNames(CSubtitleCache& cache, const std::string& xmlFolder) {
  // Two different images with one file title (in two folders of the package) keep apart: the later ones
  // take "_2", "_3" and so on.
  std::map<std::string, std::string> imageOfName;
  for (UsfCue& cue : cache.cues) {
    if (!cue.HasImage()) continue;
    const std::string title = FileTitle(cue.strImageName);
    std::string name = title + ".png";
    for (int n = 2;; ++n) {
      // emplace leaves an existing entry alone, so the loop ends on a free name or on the name
      // this same image already has. With a/001.yc and b/001.yc the names are 001.png and
      // 001_2.png, and a later cue showing a/001.yc gets 001.png again.
      const auto [it, bNew] = imageOfName.emplace(name, cue.strImagePath);
      if (bNew || it->second == cue.strImagePath) break;
      name = title + "_" + std::to_string(n) + ".png";
    }
    cue.strPngName = name;
    cue.strPngPath = xmlFolder + cue.strPngName;
  }
}

std::string CDlpCinema::XmlDocument(const CSubtitleCache& cache, const UsfVideoFrame& frame,
                                    const std::string& subtitleId, const UsfConversionSettings& s) {
  const bool bSmpte = s.nFormatId == 105;
  const int fps = FramesPerSecondOf(s.nTimeCodeMode);
  std::string version = MarkupText(s.strVersion);
  // The version text goes into an XML comment, where two hyphens in a row are not allowed. One
  // hyphen is taken out per pass, so "---" ends as "-".
  for (size_t p; (p = version.find("--")) != std::string::npos;) version.erase(p, 1);
  std::string x;
  const SmpteRate rate = SmpteRateOf(s.nFrameRateIndex);
  if (!bSmpte) {
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<!-- *** Subtitles for DLP / CineCanvas, version 1.1 *** -->\n";
    x += "<!-- *** Created by Quillora V" + version + " *** -->\n";
    x += "<DCSubtitle Version=\"1.1\">\n";
    x += "\t<SubtitleID> " + MarkupText(subtitleId) + " </SubtitleID>\n";
    x += "\t<MovieTitle> " + MarkupText(s.strTitle) + " </MovieTitle>\n";
    x += "\t<ReelNumber> " + MarkupText(s.strReel) + " </ReelNumber>\n";
    x += "\t<Language> " + MarkupText(s.strLanguage) + " </Language>\n";
  } else {
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    x += "<tt xml:lang=\"" + MarkupText(s.strLanguage) + "\" ";
    x += "xmlns=\"http://www.w3.org/ns/ttml\" ";
    x += "xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" ";
    x += "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" ";
    x += "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" ";
    x += "xmlns:smpte=\"http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt\" ";
    x += "xsi:schemaLocation=\"http://www.w3.org/ns/ttml\" ";
    x += "xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ";
    // Drops the first character of the attribute text, since the line before already ends with a
    // blank.
    x += TtmlFrameRateAttributes(s.nFrameRateIndex).substr(1) + " ";
    x += Format("tts:extent=\"%dpx %dpx\">\n", frame.nWidth, frame.nHeight);
    x += "\t<head>\n\t\t<metadata>\n";
    x += "\t\t\t<ttm:desc>DECE Common File Format document created by Quillora V" + version + "</ttm:desc>\n";
    x += "\t\t</metadata>\n\t\t<styling/>\n\t\t<layout>\n";
    x += Format("\t\t\t<region xml:id=\"region1\" tts:origin=\"0px 0px\" tts:extent=\"%dpx %dpx\"/>\n", frame.nWidth,
                frame.nHeight);
    x += "\t\t</layout>\n\t</head>\n\t<body>\n";
  }
  const int nSmpteMode = SmpteTimeCodeModeOf(s.nTimeCodeMode);
  int nSpot = 1;
  for (size_t i = 0; i < cache.cues.size(); ++i) {
    const UsfCue& cue = cache.cues[i];
    // A cue without an image writes no element and takes no spot number; it serves as the end time
    // of the cue before it.
    if (!cue.HasImage()) continue;
    // The next cue ends the subtitle; the last one stays up for a fixed time.
    const bool bLast = i + 1 == cache.cues.size();
    // The last cue has no successor, so its own start plus 150 frames is the end: 5 seconds at 30
    // fps, 6.25 at 24.
    const UsfCue& end = bLast ? cue : cache.cues[i + 1];
    const int extra = bLast ? kLastCueFrames : 0;
    const std::string png = MarkupText(cue.strPngName);
    if (bSmpte) {
      x += "\t\t<div region=\"region1\" begin=\"" + SmpteTime(cue, nSmpteMode, rate, 0) + "\" end=\"" +
           SmpteTime(end, nSmpteMode, rate, extra) + "\" smpte:backgroundImage=\"" + png + "\"/>\n";
      continue;
    }
    // The image's centre as a percentage of the frame width, measured from the middle. With x 240
    // and width 960 in a 1920 frame, the centre is 480 + 480 = 960, which gives 0.
    const float h =
        static_cast<float>(2 * int(cue.x) + cue.nWidth / 2) / static_cast<float>(frame.nWidth) * 100.0f - 50.0f;
    const float v = static_cast<float>(int(cue.y) + cue.nHeight / 4 - frame.nFirstLine) /
                        static_cast<float>(frame.nLastLine - frame.nFirstLine + 1) * 100.0f -
                    50.0f;
    x += Format("\t<Subtitle SpotNumber=\"%d\" TimeIn=\"", nSpot++) + DlpTime(cue, fps, 0) + "\" TimeOut=\"" +
         DlpTime(end, fps, extra) + "\" FadeUpTime=\"0\" FadeDownTime=\"0\">\n";
    x += "\t\t<Image HAlign=\"center\" HPosition=\"" + PositionText(h) + "\" VAlign=\"center\" VPosition=\"" +
         PositionText(v) + "\"> " + png + " </Image>\n";
    x += "\t</Subtitle>\n";
  }
  x += bSmpte ? "\t</body>\n</tt>\n" : "</DCSubtitle>\n";
  // The file is written as text: line ends as CR LF.
  std::string crlf;
  crlf.reserve(x.size() + x.size() / 16);
  for (char c : x) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

bool CDlpCinema::AskAbort(IReporter& reporter) {
  // Once the operator has confirmed, the answer is kept and the question is not asked again.
  if (!m_bAbort && reporter.EscapeAbort("Abort conversion ?")) m_bAbort = true;
  return m_bAbort;
}

int CDlpCinema::ConvertImages(CSubtitleCache& cache, bool bSmpteTt, const UsfVideoFrame& frame,
                              const FormatContext& ctx, const std::string& stageFolder,
                              std::vector<std::string>& staged) {
  IReporter& reporter = ctx.Reporter();
  if (!ctx.pImages) return kConvImage;
  std::set<std::string> names;
  const size_t n = cache.cues.size();
  for (size_t i = 0; i < n; ++i) {
    if (AskAbort(reporter)) return kConvOk;
    const UsfCue& cue = cache.cues[i];
    if (!cue.HasImage()) continue;
    // read_yc_file has already told the operator what went wrong, so no second message is given.
    if (read_yc_file(cue.strImagePath) != kYcOk) return kConvImage;
    YuvToCanvas(cue, bSmpteTt, frame);
    CByteSink png;
    // A SMPTE-TT image covers the whole frame because its region starts at 0,0 with the frame's
    // extent, so the position is painted into the PNG. A DLP image has its own size and is placed
    // by the positions in the XML.
    const int32_t w = bSmpteTt ? frame.nWidth : m_nImageWidth, h = bSmpteTt ? frame.nHeight : m_nImageHeight;
    if (ctx.pImages->EncodeCanvasPng(png, w, h, m_canvas.data(), m_canvas.size()) != 0) return kConvImage;
    const std::string path = stageFolder + "/" + cue.strPngName;
    std::string why;
    if (!CAtomicFile::SaveWholeFile(path, png.Bytes(), &why)) {
      reporter.Message("Error opening " + cue.strPngPath + "\n\n" + why, ReportIcon::Error);
      return kConvImage;
    }
    // Cues may share one PNG, and its name is listed once: a second rename of the same file in
    // Export would fail because the first has moved it away.
    if (names.insert(cue.strPngName).second) staged.push_back(cue.strPngName);
    reporter.StepProgress(static_cast<int>(50 + 50 * (i + 1) / n));
  }
  return kConvOk;
}

int CDlpCinema::Export(const std::string& usfPath, const std::string& xmlPath, const UsfConversionSettings& settings,
                       CByteSink& xml, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  m_pLog = &reporter;
  const bool bSmpteTt = settings.nFormatId == 105;
  // 1. Work buffers.
  if (!AllocateBuffers()) {
    reporter.Message("Error: Out of memory.", ReportIcon::Error);
    return kConvNoMemory;
  }
  // 2, 3. Folders and the subtitle id (lower-case, as the document states it).
  const std::string xmlFolder = CUsfFile::FolderOf(xmlPath);
  std::string id = ctx.NewUuid();
  for (char& c : id)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  // A UUID in text form has 36 characters: 32 hex digits and 4 hyphens.
  if (id.size() != 36) {
    reporter.Message("Error creating Subtitle ID.", ReportIcon::Error);
    return kConvNoSubtitleId;
  }
  // 4, 5. Frame, rate and progress.
  const UsfVideoFrame frame = VideoFrameOf(settings.nVideoMode);
  m_bAbort = false;
  reporter.EscapePressed();
  const bool bProgress = reporter.BeginProgress(0, 100, 191);
  // Returns after this point go through finish, which closes the progress display if it was opened
  // and lets an abort take precedence over the step's own result.
  const auto finish = [&](int r) {
    if (bProgress) {
      reporter.StepProgress(0);
      reporter.EndProgress();
    }
    return m_bAbort ? kConvAborted : r;
  };
  // 6. The cue list.
  CSubtitleCache cache;
  int nCount = 0;
  if (CUsfFile::Read(usfPath, cache, nCount, &reporter) != CUsfFile::kOk) return finish(kConvCueList);
  // A file without one SUBTITLE line (bytes that are not a cue list) converts to nothing: refused, and the
  // old output is kept.
  if (cache.cues.empty()) {
    reporter.Message("Error reading USF file " + usfPath + "\n\nThe cue list holds no subtitles.", ReportIcon::Error);
    return finish(kConvCueList);
  }
  // Must be set before ScanImages, whose folder check compares each image path with it.
  m_strCueFolder = CUsfFile::FolderOf(usfPath);
  // 7, 8. Image sizes and PNG names.
  if (const int r = ScanImages(cache, reporter)) return finish(r);
  if (m_bAbort) return finish(kConvAborted);
  SetPngNames(cache, xmlFolder);
  // 9. The XML document (the caller saves it once everything else succeeded).
  xml.Write(XmlDocument(cache, frame, id, settings));
  reporter.StepProgress(50);
  // 10. The images, made in a private folder beside the XML file and moved into place together.
  CPrivateTempFolder stage;
  // The staging folder is created in the target folder so that the renames below stay on one file
  // system; a rename cannot move a file to another one.
  if (!stage.Create(xmlFolder.empty() ? std::string(".") : xmlFolder)) {
    // The added "." makes the XML folder itself the parent that OpenCause examines.
    reporter.Message("Error opening XML file: " + xmlPath + "\n\n" + OpenCause(xmlFolder + "."), ReportIcon::Error);
    return finish(kConvImage);
  }
  std::vector<std::string> staged;
  if (const int r = ConvertImages(cache, bSmpteTt, frame, ctx, stage.Path(), staged)) return finish(r);
  if (m_bAbort) return finish(kConvAborted);
  // Records what has been moved, so that a rename failing midway can take those files out again.
  std::vector<std::string> placed;
  for (const std::string& name : staged) {
    std::error_code ec;
    std::filesystem::rename(stage.File(name), xmlFolder + name, ec);
    if (ec) {
      for (const std::string& p : placed) std::filesystem::remove(p, ec);
      reporter.Message("Error opening " + xmlFolder + name + "\n\n" + ec.message(), ReportIcon::Error);
      return finish(kConvImage);
    }
    placed.push_back(xmlFolder + name);
  }
  return finish(kConvOk);
}

namespace {

int ReadUsfPackage(CByteSource& source, const ImportOptions&, CQuilloDoc&, const FormatContext&) {
  // The cue list is the export's input: importing it leaves the document without rows.
  source.Skip(source.Remaining());
  return 0;
}

// The captions of the open document play no part: the cue list is read from the path in
// ExportInputFile, and the sink receives the XML text.
int WriteUsfAs(int nFormatId, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  UsfConversionSettings s;
  s.nFormatId = nFormatId;
  s.nVideoMode = options.DlpUsfVideoMode;
  s.nTimeCodeMode = options.DlpUsfTimeCodeMode;
  s.strTitle = options.DlpMovieTitle;
  s.strReel = options.DlpReelNumber;
  s.strLanguage = options.ExportXmlLanguage;
  s.nFrameRateIndex = options.ExportFrameRate;
  s.strVersion = ctx.Reporter().StringText(112);
  CDlpCinema conversion;
  switch (conversion.Export(options.ExportInputFile, options.ExportFile, s, sink, ctx)) {
    case CDlpCinema::kConvOk: return 0;
    case CDlpCinema::kConvNoMemory:
    case CDlpCinema::kConvNoSubtitleId: return kErrUsfNoMemory;
    case CDlpCinema::kConvCueList:
    case CDlpCinema::kConvImageHeader: return kErrUsfCueList;
    case CDlpCinema::kConvXml: return kErrUsfXml;
    // Covers failed images as well as an abort by the operator, which share one error id.
    default: return kErrUsfImage;
  }
}

int WriteUsfDlp(const CQuilloDoc&, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return WriteUsfAs(104, options, sink, ctx);
}

int WriteUsfSmpteTt(const CQuilloDoc&, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return WriteUsfAs(105, options, sink, ctx);
}

}  // namespace

// The null first entry means that there is no content probe for this format.
const FormatFunctions g_UsfToDlpFunctions = {nullptr, ReadUsfPackage, WriteUsfDlp, FormatCap_None, FormatOpt_None};
const FormatFunctions g_UsfToSmpteTtFunctions = {nullptr, ReadUsfPackage, WriteUsfSmpteTt, FormatCap_None,
                                                 FormatOpt_None};
