// Timed-text value grammars.
#include "formats/timedtext/TtmlValues.h"

#include <cmath>
#include <cstring>

#include "document/CTimecode.h"
#include "platform/TextEncoding.h"

namespace {

// Parses the lengths, colours and times of timed-text documents and formats clock times and grid
// percentages. The parsers share small digit readers that advance a position, so each caller
// checks the digit count and what is left behind the number. ParseTtmlTime tries a time-code label
// first and otherwise goes through ParseTtmlSeconds and TtmlSecondsToFrames. The grid texts come
// from a table built on first use and are returned by reference.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Digits at `pos` as a saturating 64-bit number; `nDigits` counts them.
uint64_t ReadDigits(std::string_view s, size_t& pos, int& nDigits) {
  // Once the value reaches 10^17 further digits are consumed but no longer added, so the number
  // cannot overflow and `pos` still ends behind the whole run.
  uint64_t v = 0;
  nDigits = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    if (v < 100000000000000000ull) v = v * 10 + static_cast<uint64_t>(s[pos] - '0');
    ++pos;
    ++nDigits;
  }
  return v;
}

// A fraction ".ddd" at `pos` (the point already consumed) as a value below 1; at most 9 digits count.
double ReadFraction(std::string_view s, size_t& pos, int& nDigits) {
  double v = 0, scale = 0.1;
  nDigits = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    // Digits after the ninth are skipped but still consumed and counted, so that a long fraction
    // does not leave a rest the caller would reject.
    if (nDigits < 9) v += (s[pos] - '0') * scale;
    scale /= 10;
    ++pos;
    ++nDigits;
  }
  return v;
}

// Packs red into the lowest byte and blue into the third, so pure red is 0x0000FF and pure blue
// 0xFF0000. The colour constants in this file use the same order.
COLORREF Rgb(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// The index is stored rather than derived, because RgbToCaptionColorIndex knows only the exact
// full colours: maroon (0x000080) is 5 here but would come out as 7 there.
struct NamedColor {
  const char* pszName;
  COLORREF cr;
  int nIndex;
};

// Searched in this order, as substrings: the first found decides ("darkred" is red).
constexpr NamedColor kNamedColors[] = {
    {"transparent", 0x000000, 8}, {"black", 0x000000, 8},  {"silver", 0xC0C0C0, 7}, {"gray", 0x808080, 7},
    {"white", 0xFFFFFF, 7},       {"maroon", 0x000080, 5}, {"red", 0x0000FF, 5},    {"purple", 0x800080, 4},
    {"fuchsia", 0xFF00FF, 4},     {"magenta", 0xFF00FF, 4}, {"green", 0x008000, 3}, {"lime", 0x00FF00, 3},
    {"olive", 0x008080, 3},       {"yellow", 0x00FFFF, 6}, {"navy", 0x800000, 1},   {"blue", 0xFF0000, 1},
    {"teal", 0x808000, 2},        {"aqua", 0xFFFF00, 2},   {"cyan", 0xFFFF00, 2},
};

// For example 15330 gives "15.33", 12500 gives "12.5" and 20000 gives "20" without a point.
std::string Thousandths(int64_t v) {
  // v thousandths, trailing zeros of the fraction dropped.
  std::string out = std::to_string(v / 1000);
  int frac = static_cast<int>(v % 1000);
  if (frac > 0) {
    // Three digits after the point, digit by digit.
    const char f[] = {'.', char('0' + frac / 100), char('0' + frac / 10 % 10), char('0' + frac % 10)};
    // Stops at a non-zero digit at the latest, since the fraction is above 0 in this branch; the
    // point is therefore never reached.
    size_t n = sizeof f;
    while (f[n - 1] == '0') --n;
    out.append(f, n);
  } else if (frac != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03d", frac);
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out;
}

}  // namespace

uint32_t ParseFirstInteger(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && !IsDigit(text[pos])) ++pos;
  int n = 0;
  uint64_t v = ReadDigits(text, pos, n);
  // Values above 32 bits become the largest 32-bit number instead of wrapping to a small one.
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// Returns 0 with TT_UNIT_NOTHING when there is no digit, which lets a caller tell missing text
// from a real zero. "-12.5px" gives -12.5 in pixels.
double ParseLength(std::string_view text, int& nUnit) {
  size_t pos = 0;
  bool bNegative = false;
  // A '.' also ends the skipping, so that ".5" is read as 0.5.
  while (pos < text.size() && !IsDigit(text[pos]) && text[pos] != '.') {
    if (text[pos] == '-') bNegative = true;
    ++pos;
  }
  double value = 0;
  bool bDigit = false, bPoint = false;
  int nFraction = 0;
  double scale = 1;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (IsDigit(c)) {
      bDigit = true;
      if (!bPoint) {
        // Integer digits stop counting at 10^15 but are still consumed, so the unit is found
        // behind them.
        if (value < 1e15) value = value * 10 + (c - '0');
      } else if (nFraction < 5) {
        scale /= 10;
        value += (c - '0') * scale;
        ++nFraction;
      }
    } else if (c == '.' && !bPoint) {
      bPoint = true;
    } else {
      // A second point ends the number like any other character, so "1.2.3" is 1.2 with no known
      // unit.
      break;
    }
  }
  if (!bDigit) {
    nUnit = TT_UNIT_NOTHING;
    return 0;
  }
  nUnit = TT_UNIT_NONE;
  if (pos < text.size()) {
    if (text[pos] == '%') nUnit = TT_UNIT_PERCENT;
    else if (text[pos] == 'c') nUnit = TT_UNIT_CELLS;
    else if (text.substr(pos, 2) == "px") nUnit = TT_UNIT_PIXELS;
    else if (text.substr(pos, 2) == "em") nUnit = TT_UNIT_EM;
  }
  return bNegative ? -value : value;
}

// The split is the first blank or TAB after the first digit, so leading blanks and a sign stay
// with the first length. For "10% 84.66%" the parts are "10%" and " 84.66%". With a single length
// the second part is empty and its unit is TT_UNIT_NOTHING.
void ParseLengthPair(std::string_view text, double& dFirst, double& dSecond, int& nFirstUnit, int& nSecondUnit) {
  size_t pos = 0;
  while (pos < text.size() && !IsDigit(text[pos])) ++pos;
  while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') ++pos;
  dFirst = ParseLength(text.substr(0, pos), nFirstUnit);
  dSecond = ParseLength(text.substr(pos), nSecondUnit);
}

int RgbToCaptionColorIndex(COLORREF cr) {
  // Only the low three bytes are compared; the cases are in the blue-green-red order that Rgb
  // packs.
  switch (cr & 0xFFFFFF) {
    case 0x000000: return 8;
    case 0x0000FF: return 5;
    case 0x00FF00: return 3;
    case 0x00FFFF: return 6;
    case 0xFF0000: return 1;
    case 0xFF00FF: return 4;
    case 0xFFFF00: return 2;
    default: return 7;
  }
}

bool ParseTtColor(std::string_view text, TtColor& out) {
  // Resets the result first, so a failed parse leaves index 7 and no alpha rather than values from
  // an earlier call.
  out = TtColor{};
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos >= text.size()) return false;
  if (text[pos] == '#') {
    unsigned digits[8];
    int n = 0;
    // Collects up to eight hex digits and stops at the first other character. Fewer than six are
    // rejected; alpha is taken only with exactly eight, so a seventh digit alone is ignored.
    for (size_t i = pos + 1; i < text.size() && n < 8 && HexDigitValue(text[i]) >= 0; ++i) digits[n++] = HexDigitValue(text[i]);
    if (n < 6) return false;
    out.cr = Rgb(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
    if (n == 8) {
      out.bHasAlpha = true;
      out.nAlpha = static_cast<uint8_t>(digits[6] * 16 + digits[7]);
    }
    out.nIndex = RgbToCaptionColorIndex(out.cr);
    return true;
  }
  if (text.substr(pos, 3) == "rgb") {
    // Takes up to four digit runs after the bracket and skips whatever separates them, ending at
    // ')' or the end of the text. "rgb(255, 255, 0)" gives 0x00FFFF and index 6.
    size_t p = text.find('(', pos);
    unsigned v[4];
    int n = 0;
    if (p != std::string_view::npos) {
      ++p;
      while (p < text.size() && n < 4) {
        while (p < text.size() && !IsDigit(text[p]) && text[p] != ')') ++p;
        if (p >= text.size() || text[p] == ')') break;
        int nd = 0;
        // Components wrap at 256 rather than being limited, so 256 becomes 0.
        v[n++] = static_cast<unsigned>(ReadDigits(text, p, nd) % 256);
      }
    }
    if (n < 3) return false;
    out.cr = Rgb(v[0], v[1], v[2]);
    out.nIndex = RgbToCaptionColorIndex(out.cr);
    if (n == 4) {
      out.bHasAlpha = true;
      out.nAlpha = static_cast<uint8_t>(v[3]);
    }
    return true;
  }
  for (const NamedColor& c : kNamedColors) {
    // The match is case-sensitive and searches the whole text, including what precedes `pos`. The
    // table order decides when several names occur.
    if (text.find(c.pszName) == std::string_view::npos) continue;
    out.cr = c.cr;
    out.nIndex = c.nIndex;
    // A name always reports an alpha, 0 for transparent and 255 for the others, unlike a six-digit
    // hex colour, which reports none.
    out.bHasAlpha = true;
    out.nAlpha = std::strcmp(c.pszName, "transparent") == 0 ? 0 : 255;
    return true;
  }
  return false;
}

// The negated comparison also catches NaN, which would otherwise reach the integer conversion. One
// second at 29.97 gives trunc(30.47) = 30; at 59.94 it gives 60, halved to 30.
int64_t TtmlSecondsToFrames(double dSeconds, double dRate) {
  if (!(dSeconds > 0)) return 0;
  // Ten days of frames at most: far beyond any document, never beyond 64 bits.
  if (dSeconds > 864000.0) dSeconds = 864000.0;
  int64_t n = static_cast<int64_t>(dSeconds * dRate + 0.5);
  if (dRate > 31) n /= 2;
  return n;
}

// Tells the forms apart by the character after the first digit run: a colon means clock time,
// anything else an offset with a metric. The whole trimmed text must be used up. `dSeconds` is
// written only on success.
bool ParseTtmlSeconds(std::string_view text, const TtmlTimeBase& base, double& dSeconds, bool* pLenient) {
  std::string_view s = Trim(text);
  if (s.empty()) return false;
  size_t pos = 0;
  int nd = 0;
  const uint64_t first = ReadDigits(s, pos, nd);
  if (nd == 0) return false;
  // Rates of zero or below fall back to defaults here and further down, so the divisions never
  // meet a zero.
  const double fileRate = base.dFileRate > 0 ? base.dFileRate : 30.0;
  if (pos < s.size() && s[pos] == ':') {
    // Clock time: hours (two or more digits) ":" minutes ":" seconds, then a fraction or frames.
    if (nd < 2 && !pLenient) return false;
    const bool bLenient = nd < 2;
    ++pos;
    int nm = 0, ns = 0;
    const uint64_t minutes = ReadDigits(s, pos, nm);
    if (nm != 2 || pos >= s.size() || s[pos] != ':') return false;
    ++pos;
    const uint64_t seconds = ReadDigits(s, pos, ns);
    // Second 60 is let through, as in a leap second; minutes stop at 59.
    if (ns != 2 || minutes > 59 || seconds > 60) return false;
    double total = static_cast<double>(first) * 3600.0 + static_cast<double>(minutes) * 60.0 +
                   static_cast<double>(seconds);
    if (pos == s.size()) {
      dSeconds = total;
      if (bLenient) *pLenient = true;
      return true;
    }
    if (s[pos] == '.') {
      ++pos;
      int nf = 0;
      const double frac = ReadFraction(s, pos, nf);
      if (nf == 0 || pos != s.size()) return false;
      dSeconds = total + frac;
      if (bLenient) *pLenient = true;
      return true;
    }
    if (s[pos] != ':' && s[pos] != ';') return false;
    ++pos;
    int nff = 0;
    const uint64_t frames = ReadDigits(s, pos, nff);
    if (nff == 0) return false;
    double sub = 0;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      int nsub = 0;
      sub = static_cast<double>(ReadDigits(s, pos, nsub));
      if (nsub == 0) return false;
    }
    if (pos != s.size()) return false;
    if (base.bSmpteLabels) {
      // A time-code label of the document's mode, read as its frame count.
      return false;  // labels are frame counts: ParseTtmlTime handles them
    }
    const double subRate = base.dSubFrameRate > 0 ? base.dSubFrameRate : 1.0;
    // Frames and sub-frames become a part of a second at the file's rate: "00:00:01:15" at 30
    // gives 1.5. With a sub-frame rate of 2, "00:00:01:15.1" counts 15.5 frames.
    dSeconds = total + (static_cast<double>(frames) + sub / subRate) / fileRate;
    if (bLenient) *pLenient = true;
    return true;
  }
  // Offset time: a number and a metric.
  double value = static_cast<double>(first);
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int nf = 0;
    value += ReadFraction(s, pos, nf);
    if (nf == 0) return false;
  }
  // The metric must be the entire rest, so a blank between number and unit or a missing unit makes
  // the text invalid.
  std::string_view metric = s.substr(pos);
  if (metric == "h") dSeconds = value * 3600.0;
  else if (metric == "m") dSeconds = value * 60.0;
  else if (metric == "s") dSeconds = value;
  else if (metric == "ms") dSeconds = value / 1000.0;
  else if (metric == "f") dSeconds = value / fileRate;
  else if (metric == "t") dSeconds = value / (base.dTickRate > 0 ? base.dTickRate : 1.0);
  else return false;
  return true;
}

// With SMPTE labels a clock time with a frame field is converted by the document's mode and never
// passes through seconds. Texts of another shape, such as "00:00:05" or "5s", fall through to
// ParseTtmlSeconds.
bool ParseTtmlTime(std::string_view text, const TtmlTimeBase& base, int64_t& nFrames, bool* pLenient) {
  std::string_view s = Trim(text);
  if (base.bSmpteLabels && s.size() >= 8) {
    // A clock time with a frame field is a time-code label of the document's mode.
    size_t pos = 0;
    int nh = 0, nm = 0, ns = 0, nf = 0;
    const uint64_t h = ReadDigits(s, pos, nh);
    if (nh >= 2 && pos < s.size() && s[pos] == ':') {
      ++pos;
      const uint64_t m = ReadDigits(s, pos, nm);
      if (nm == 2 && pos < s.size() && s[pos] == ':') {
        ++pos;
        const uint64_t sec = ReadDigits(s, pos, ns);
        if (ns == 2 && pos < s.size() && (s[pos] == ':' || s[pos] == ';')) {
          ++pos;
          const uint64_t f = ReadDigits(s, pos, nf);
          while (pos < s.size() && (s[pos] == '.' || IsDigit(s[pos]))) ++pos;  // sub-frames are not counted
          if (nf > 0 && pos == s.size()) {
            const int fps = CTimecode::FramesPerSecondOf(base.nMode);
            // A complete label with a field out of range is rejected here, without trying the
            // other grammars. At 30 frames per second the highest frame is 29.
            if (m > 59 || sec > 59 || f >= static_cast<uint64_t>(fps)) return false;
            nFrames = CTimecode::HmsfToFrames(static_cast<unsigned>(h % 24), static_cast<unsigned>(m),
                                              static_cast<unsigned>(sec), static_cast<unsigned>(f), base.nMode);
            return true;
          }
        }
      }
    }
  }
  double seconds = 0;
  if (!ParseTtmlSeconds(s, base, seconds, pLenient)) return false;
  nFrames = TtmlSecondsToFrames(seconds, base.dRate);
  return true;
}

std::string TtmlClockText(const CTimecode& tc, int nForm, double dRate) {
  // Forms other than frames, and a rate that is not positive, are left to the time code's own
  // formatting.
  if (nForm != RT_FORM_FRAMES || !(dRate > 0)) return tc.FormatRealTime(nForm, dRate);
  int h = 0, m = 0, s = 0;
  double fraction = 0;
  tc.SplitRealTime(h, m, s, fraction, dRate);
  int64_t seconds = static_cast<int64_t>(h) * 3600 + m * 60 + s;
  double frames = std::floor(fraction * dRate + 0.5);
  // Rounding can reach a full second: at 25 a fraction of 0.99 gives floor(25.25) = 25, which is
  // no valid frame and is carried into the seconds. The small margin absorbs floating-point error
  // in the comparison.
  if (frames >= dRate - 1e-9) {
    frames = 0;
    ++seconds;
  }
  const int64_t hours = seconds / 3600;
  const int f = static_cast<int>(frames);
  // The digit-by-digit path has room for two digits per field only, so values outside 0 to 99 are
  // printed by snprintf.
  if (seconds < 0 || hours > 99 || f < 0 || f > 99) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d:%02d", static_cast<long long>(hours),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), f);
    return buf;
  }
  // "hh:mm:ss:ff", digit by digit.
  const int parts[4] = {static_cast<int>(hours), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), f};
  // The string starts as eleven colons; writing digits at 3k and 3k + 1 leaves those at positions
  // 2, 5 and 8 as separators.
  std::string out(11, ':');
  for (int k = 0; k < 4; ++k) {
    out[static_cast<size_t>(3 * k)] = static_cast<char>('0' + parts[k] / 10);
    out[static_cast<size_t>(3 * k + 1)] = static_cast<char>('0' + parts[k] % 10);
  }
  return out;
}

std::string FormatPercentNumber(double dValue, int nDecimals) {
  if (nDecimals < 0) nDecimals = 0;
  if (nDecimals > 6) nDecimals = 6;
  double scale = std::pow(10.0, nDecimals);
  // The small addition keeps a product such as 84659.9999999999 from being cut to one unit less
  // than the decimal value meant. 5.3339 with three decimals is still truncated to 5333, giving
  // "5.333".
  int64_t v = static_cast<int64_t>(std::floor(dValue * scale + 1e-9));
  std::string out = std::to_string(v / static_cast<int64_t>(scale));
  int64_t frac = v % static_cast<int64_t>(scale);
  if (frac != 0 && nDecimals > 0) {
    std::string f = std::to_string(frac);
    // Restores the zeros lost in the integer: for 10.05 the fraction is 50, padded to "050" and
    // then trimmed to "05".
    f.insert(0, static_cast<size_t>(nDecimals) - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

namespace {

// The grid texts are few: each is made once, on first use.
struct GridTexts {
  // The first index is the picture shape, 1 for 16:9. Columns and rows count from 1, while width
  // also has an entry for 0 columns.
  std::string columnX[2][33], width[2][33], rowY[16], height[16];
  GridTexts() {
    for (int a = 0; a < 2; ++a)
      for (int c = 0; c <= 32; ++c) {
        // In thousandths of a percent: 32 columns of 2.5 from 10 on cover 80 percent, and in 16:9
        // 32 columns of 1.875 from 20 on cover 60 percent, centred in both cases.
        columnX[a][c] = Thousandths(a ? 20000 + 1875 * (c - 1) : 10000 + 2500 * (c - 1)) + "%";
        width[a][c] = Thousandths(a ? 1875 * c : 2500 * c) + "%";
      }
    for (int r = 1; r <= 15; ++r) {
      // 10 + (r - 1) x 16/3 and r x 16/3, cut after two decimals.
      rowY[r] = Thousandths((1000 + (static_cast<int64_t>(r) - 1) * 1600 / 3) * 10) + "%";
      // Multiplying before dividing keeps the error from adding up over the rows: two rows give
      // 3200 / 3 = 1066 and so "10.66%", not twice 5.33.
      height[r] = Thousandths(static_cast<int64_t>(r) * 1600 / 3 * 10) + "%";
    }
  }
};

const GridTexts& Grid() {
  // A function-local static is built once even when several threads call first, and the references
  // handed out stay valid until the program ends.
  static const GridTexts texts;
  return texts;
}

}  // namespace

const std::string& GridColumnX(int nColumn, bool b16x9) {
  // Columns outside the grid are limited to its edge, which also keeps the table index in range.
  if (nColumn < 1) nColumn = 1;
  if (nColumn > 32) nColumn = 32;
  return Grid().columnX[b16x9 ? 1 : 0][nColumn];
}

const std::string& GridWidth(int nColumns, bool b16x9) {
  if (nColumns < 0) nColumns = 0;
  if (nColumns > 32) nColumns = 32;
  return Grid().width[b16x9 ? 1 : 0][nColumns];
}

const std::string& GridRowY(int nRow) {
  if (nRow < 1) nRow = 1;
  if (nRow > 15) nRow = 15;
  return Grid().rowY[nRow];
}

const std::string& GridHeight(int nRows) {
  // At least one row is assumed, so 0 rows give the height of one, whereas GridWidth allows 0
  // columns.
  if (nRows < 1) nRows = 1;
  if (nRows > 15) nRows = 15;
  return Grid().height[nRows];
}
