// CTimecode: frame counts, "hh:mm:ss:ff" labels (SMPTE 12M drop frame) and exact clock-time conversions.
#include "document/CTimecode.h"

#include <cmath>
#include <cstdio>

#include "platform/TextEncoding.h"

namespace {

constexpr int kFramesPerDay[4] = {2592000, 2589408, 2160000, 2073600};
constexpr int kFramesPerSecond[4] = {30, 30, 25, 24};

// Drop frame: 17982 frames per ten minutes, 1798 per dropped minute, two labels dropped per such minute.
constexpr int64_t kDfFramesPer10Min = 17982;
constexpr int64_t kDfFramesPerMin = 1798;

// A real frame rate as an exact rational: thousandths of a frame per second (29.97 -> 29970). A rate that is
// not positive is taken as 30.
int64_t RateMilli(double dRate) {
  // Above 1000 frames per second no video rate exists; such a value is taken as 30 too, so that the
  // products below stay within 64 bits.
  int64_t r = std::isfinite(dRate) && dRate > 0 && dRate <= 1000.0 ? std::llround(dRate * 1000.0) : 0;
  return r > 0 ? r : 30000;
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

std::string Narrow(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');  // non-ASCII is no digit
  return out;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b; }  // operands are non-negative here

}  // namespace

CTimecode::CTimecode(int64_t nFrames, int nMode) : m_nMode(NormalizeMode(nMode)) { SetFrames(nFrames); }

CTimecode::CTimecode(std::string_view strText, int nMode) : m_nMode(NormalizeMode(nMode)) { SetText(strText); }

CTimecode::CTimecode(std::u16string_view strText, int nMode) : m_nMode(NormalizeMode(nMode)) {
  SetText(strText);
}

void CTimecode::Init(int nMode) {
  m_nMode = NormalizeMode(nMode);
  m_nFrames = 0;
  m_strText = "00:00:00:00";
  m_bTextValid = true;
}

double CTimecode::FrameRateOf(int nMode) {
  switch (NormalizeMode(nMode)) {
    case 1: return 29.97;
    case 2: return 25.0;
    case 3: return 24.0;
    default: return 30.0;
  }
}

int CTimecode::FramesPerSecondOf(int nMode) { return kFramesPerSecond[NormalizeMode(nMode)]; }

int CTimecode::FramesPerDay(int nMode) { return kFramesPerDay[NormalizeMode(nMode)]; }

void CTimecode::RealRateOf(int nMode, int64_t& nNum, int64_t& nDen) {
  nMode = NormalizeMode(nMode);
  nNum = nMode == TC_MODE_NTSC_DF ? 30000 : kFramesPerSecond[nMode];
  nDen = nMode == TC_MODE_NTSC_DF ? 1001 : 1;
}

int64_t CTimecode::WholeSecondsOf(int64_t nFrames, int nMode) {
  int64_t num, den;
  RealRateOf(nMode, num, den);
  return nFrames * den / num;
}

int64_t CTimecode::HmsfToFrames(unsigned h, unsigned m, unsigned s, unsigned f, int nMode) {
  nMode = NormalizeMode(nMode);
  int64_t fps = kFramesPerSecond[nMode];
  int64_t n = (int64_t(h) * 3600 + int64_t(m) * 60 + s) * fps + f;
  if (nMode == TC_MODE_NTSC_DF) {
    int64_t nMinutes = int64_t(h) * 60 + m;
    n -= 2 * (nMinutes - nMinutes / 10);
  }
  return n;
}

std::string CTimecode::FramesToText(int64_t nFrames, int nMode) {
  nMode = NormalizeMode(nMode);
  int64_t day = kFramesPerDay[nMode];
  int64_t f = nFrames < 0 ? 0 : nFrames % day;
  int64_t fps = kFramesPerSecond[nMode];
  if (nMode == TC_MODE_NTSC_DF) {
    int64_t d = f / kDfFramesPer10Min, r = f % kDfFramesPer10Min;
    f += 18 * d + (r < 2 ? 0 : 2 * ((r - 2) / kDfFramesPerMin));
  }
  unsigned ff = unsigned(f % fps);
  int64_t secs = f / fps;
  // "hh:mm:ss:ff" digit by digit: every field is below 100 (the frame count is within one day).
  const unsigned fields[4] = {unsigned(secs / 3600), unsigned(secs / 60 % 60), unsigned(secs % 60), ff};
  char buf[11];
  for (int i = 0; i < 4; ++i) {
    buf[i * 3] = static_cast<char>('0' + fields[i] / 10);
    buf[i * 3 + 1] = static_cast<char>('0' + fields[i] % 10);
    if (i < 3) buf[i * 3 + 2] = ':';
  }
  return std::string(buf, sizeof buf);
}

void CTimecode::SetFrames(int64_t nFrames) {
  int64_t day = kFramesPerDay[m_nMode];
  m_nFrames = nFrames < 0 ? 0 : int(nFrames % day);
  m_bTextValid = false;
}

const std::string& CTimecode::GetText() const {
  if (!m_bTextValid) {
    m_strText = FramesToText(m_nFrames, m_nMode);
    m_bTextValid = true;
  }
  return m_strText;
}

std::u16string CTimecode::GetTextU16() const { return AsciiToUtf16(GetText()); }

bool CTimecode::SetText(std::u16string_view strText) { return SetText(Narrow(strText)); }

bool CTimecode::SetText(std::string_view strText) {
  const auto shaped = [](std::string_view t) {
    if (t.size() != 11) return false;
    for (size_t i = 0; i < 11; ++i) {
      bool sep = i == 2 || i == 5 || i == 8;
      if (sep ? t[i] != ':' : !IsDigit(static_cast<unsigned char>(t[i]))) return false;
    }
    return true;
  };
  std::string text(strText);
  bool bAnyDigit = false;
  for (char c : strText) bAnyDigit = bAnyDigit || IsDigit(static_cast<unsigned char>(c));
  if (!shaped(text)) {
    // Lay the digits, taken from the right, into "00:00:00:00" from the right.
    std::string t = "00:00:00:00";
    int pos = 10;
    for (size_t i = strText.size(); i-- > 0 && pos >= 0;) {
      char c = strText[i];
      if (!IsDigit(static_cast<unsigned char>(c))) continue;
      t[pos] = c;
      pos -= (pos == 3 || pos == 6 || pos == 9) ? 2 : 1;
    }
    text = t;
  }
  if (!bAnyDigit) {
    Init(m_nMode);
    return false;
  }
  // The text has the shape "hh:mm:ss:ff" here: two digits a field.
  const auto field = [&](size_t i) { return unsigned(text[i] - '0') * 10 + unsigned(text[i + 1] - '0'); };
  unsigned h = field(0), m = field(3), s = field(6), f = field(9);
  unsigned fps = unsigned(kFramesPerSecond[m_nMode]);
  if (h > 23 || m > 59 || s > 59 || f >= fps) {
    h %= 24;
    m %= 60;
    s %= 60;
    f %= fps;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u:%02u", h, m, s, f);
    text = buf;
  }
  m_nFrames = int(HmsfToFrames(h, m, s, f, m_nMode));
  m_strText = text;
  m_bTextValid = true;
  // A drop-frame label that does not exist (frames 00 or 01 of a minute not divisible by ten) is named by
  // the label of the frame it counts to, so the text and the frame count agree.
  if (m_nMode == TC_MODE_NTSC_DF && f < 2 && s == 0 && m % 10 != 0) m_bTextValid = false;
  return true;
}

bool CTimecode::SetHMSF(unsigned nHours, unsigned nMinutes, unsigned nSeconds, unsigned nFrames, int nMode) {
  m_nMode = NormalizeMode(nMode);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u:%02u", nHours, nMinutes, nSeconds, nFrames);
  return SetText(buf);
}

bool CTimecode::IsValidText(std::u16string_view strText) const { return IsValidText(Narrow(strText), m_nMode); }

bool CTimecode::IsValidText(std::string_view t, int nMode) {
  if (t.size() != 11) return false;
  for (size_t i = 0; i < 11; ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (i == 2 || i == 5 || i == 8) {
      // Any separator, as SetText reads the digits around it; a digit there would shift the fields.
      if (IsDigit(c)) return false;
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  const auto num = [&](size_t i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };
  return num(0) <= 23 && num(3) <= 59 && num(6) <= 59 && num(9) < FramesPerSecondOf(nMode);
}

CTimecode& CTimecode::operator+=(int64_t nFrames) {
  if (nFrames < 0) return *this -= -nFrames;
  int64_t day = kFramesPerDay[m_nMode];
  SetFrames((m_nFrames + nFrames % day) % day);
  return *this;
}

CTimecode& CTimecode::operator-=(int64_t nFrames) {
  if (nFrames < 0) return *this += -nFrames;
  SetFrames(nFrames >= m_nFrames ? 0 : m_nFrames - nFrames);
  return *this;
}

void CTimecode::AddSignedFrames(int64_t n) {
  if (n >= 0) *this += n;
  else *this -= -n;
}

namespace {

// The frame count as seconds at a rate: whole seconds and the remainder, seconds = nWhole + nRem / nRate.
struct RealTimeParts {
  int64_t nWhole;
  int64_t nRem;   // in 1/nRate seconds
  int64_t nRate;  // thousandths of a frame per second
};

RealTimeParts SplitExact(int64_t nFrames, double dRate) {
  int64_t r = RateMilli(dRate);
  int64_t f = dRate > 31.0 ? nFrames * 2 : nFrames;
  int64_t num = f * 1000;  // seconds = num / r
  return {num / r, num % r, r};
}

}  // namespace

namespace {

// "hh:mm:ss" and a last field of two digits after `sep`, digit by digit, when every field has one or two
// digits (what "%02d" gives then); FALSE, with nothing written, otherwise.
bool AssignTwoDigitTime(std::string& strOut, int h, int m, int s, char sep, int last) {
  if (h < 0 || h > 99 || m < 0 || m > 99 || s < 0 || s > 99 || last < 0 || last > 99) return false;
  const char text[] = {char('0' + h / 10), char('0' + h % 10), ':', char('0' + m / 10), char('0' + m % 10), ':',
                       char('0' + s / 10), char('0' + s % 10), sep, char('0' + last / 10), char('0' + last % 10)};
  strOut.assign(text, sizeof text);
  return true;
}

}  // namespace

void CTimecode::FormatRealTime(int nForm, double dRate, std::string& strOut) const {
  RealTimeParts p = SplitExact(m_nFrames, dRate);
  int h = int(p.nWhole / 3600), m = int(p.nWhole / 60 % 60), s = int(p.nWhole % 60);
  char buf[64];
  switch (nForm) {
    case RT_FORM_MILLISECONDS: {
      const int ms = int(FloorDiv(p.nRem * 1000, p.nRate));
      if (h >= 0 && h < 100 && m >= 0 && s >= 0 && ms >= 0 && ms < 1000) {
        // The usual case, written digit by digit (what the format below writes).
        const char text[] = {char('0' + h / 10), char('0' + h % 10), ':', char('0' + m / 10), char('0' + m % 10), ':',
                             char('0' + s / 10), char('0' + s % 10), '.', char('0' + ms / 100),
                             char('0' + ms / 10 % 10), char('0' + ms % 10)};
        strOut.assign(text, sizeof text);
        return;
      }
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, m, s, ms);
      break;
    }
    case RT_FORM_HUNDREDTHS: {
      const int cs = int(FloorDiv(p.nRem * 100, p.nRate));
      if (AssignTwoDigitTime(strOut, h, m, s, '.', cs)) return;
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", h, m, s, cs);
      break;
    }
    case RT_FORM_TICKS:
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", h, m, s, int(FloorDiv(p.nRem * 250, p.nRate)));
      break;
    default: {  // frames: the fraction of a second times the rate
      const int f = int(p.nRem / 1000);
      if (AssignTwoDigitTime(strOut, h, m, s, ':', f)) return;
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d", h, m, s, f);
      break;
    }
  }
  strOut = buf;
}

std::string CTimecode::FormatRealTime(int nForm, double dRate) const {
  std::string s;
  FormatRealTime(nForm, dRate, s);
  return s;
}

void CTimecode::SplitRealTime(int& nHours, int& nMinutes, int& nSeconds, double& dFraction, double dRate) const {
  RealTimeParts p = SplitExact(m_nFrames, dRate);
  nHours = int(p.nWhole / 3600);
  nMinutes = int(p.nWhole / 60 % 60);
  nSeconds = int(p.nWhole % 60);
  dFraction = double(p.nRem) / double(p.nRate);
}

double CTimecode::ToMilliseconds(double dRate) const {
  int64_t r = RateMilli(dRate);
  int64_t f = dRate > 31.0 ? int64_t(m_nFrames) * 2 : m_nFrames;
  int64_t num = f * 1000000;  // milliseconds = num / r
  return double(num / r) + double(num % r) / double(r);
}

void CTimecode::FromMilliseconds(double dMilliseconds, double dRate) {
  int64_t r = RateMilli(dRate);
  int64_t n;
  if (!(dMilliseconds > 0) || !std::isfinite(dMilliseconds)) {
    n = 0;
  } else if (dMilliseconds < 9.0e12 && dMilliseconds == std::floor(dMilliseconds)) {
    // Whole milliseconds (the usual case): exact, ms x rate / 1000 + 0.5 with the rate in thousandths.
    int64_t ms = int64_t(dMilliseconds);
    n = (ms * r + 500000) / 1000000;
  } else {
    double f = std::floor(dMilliseconds / 1000.0 * (double(r) / 1000.0) + 0.5);
    // Only the count within a day matters; two days keep the halving below exact. This also keeps the
    // conversion to an integer defined for any size of value.
    if (f >= 9.0e18) f = std::fmod(f, 2.0 * double(kFramesPerDay[m_nMode]));
    n = int64_t(f);
  }
  if (dRate > 31.0) n /= 2;
  SetFrames(n);
}

int CTimecode::ParseRealTime(int nForm, std::u16string_view strText, double dRate) {
  return ParseRealTime(nForm, Narrow(strText), dRate);
}

int CTimecode::ParseRealTime(int nForm, std::string_view t, double dRate) {
  // A field of up to nWidth digits at a fixed place; reading stops at the first non-digit.
  const auto field = [&](size_t nAt, size_t nWidth, int* pnDigits = nullptr) {
    int64_t v = 0;
    int n = 0;
    for (size_t i = nAt; i < nAt + nWidth && i < t.size() && IsDigit(static_cast<unsigned char>(t[i])); ++i, ++n)
      v = v * 10 + (t[i] - '0');
    if (pnDigits) *pnDigits = n;
    return v;
  };
  int flags = 0;
  int64_t h = field(0, 2), m = field(3, 2), s = field(6, 2);
  if (h > 23) h = 23, flags |= RT_ERR_HOURS;
  if (m > 59) m = 59, flags |= RT_ERR_MINUTES;
  if (s > 59) s = 59, flags |= RT_ERR_SECONDS;
  int64_t r = RateMilli(dRate);
  int64_t secs = h * 3600 + m * 60 + s;
  // frames = (secs + a / b) x r / 1000 + 0.5, truncated
  int64_t a = 0, b = 1;
  int nDigits = 0;
  switch (nForm) {
    case RT_FORM_MILLISECONDS:
    case RT_FORM_HUNDREDTHS: {
      size_t nWidth = nForm == RT_FORM_MILLISECONDS ? 3 : 2;
      a = field(9, nWidth, &nDigits);
      // A shorter fraction is a decimal fraction: ".5" is half a second.
      b = 1;
      for (int i = 0; i < nDigits; ++i) b *= 10;
      break;
    }
    case RT_FORM_TICKS:
      a = field(9, 3);
      if (a > 249) a = 249, flags |= RT_ERR_FRACTION;
      b = 250;
      break;
    default: {  // frames at the rate: below the nominal rate
      a = field(9, 2);
      int64_t nominal = (r + 500) / 1000;
      if (a >= nominal) a = nominal - 1 > 0 ? nominal - 1 : 0, flags |= RT_ERR_FRACTION;
      int64_t n = (secs * r * 2 + 1000) / 2000 + a;  // a frames are a / rate seconds: a x rate / rate
      if (dRate > 31.0) n /= 2;
      SetFrames(n);
      return flags;
    }
  }
  int64_t n = (2 * (secs * b + a) * r + 1000 * b) / (2000 * b);
  if (dRate > 31.0) n /= 2;
  SetFrames(n);
  return flags;
}

void CTimecode::Rebase(std::string_view strAnchor, int nFromMode, int nToMode, bool bScale) {
  CTimecode anchorFrom(strAnchor, nFromMode);
  CTimecode anchorTo(strAnchor, nToMode);
  int64_t d = int64_t(m_nFrames) - anchorFrom.GetFrames();
  if (d < 0) d = 0;
  if (bScale) {
    // Ratio of the real rates, in hundredths (29.97 -> 2997): d x to / from, rounded.
    int64_t rFrom = std::llround(FrameRateOf(nFromMode) * 100), rTo = std::llround(FrameRateOf(nToMode) * 100);
    d = (2 * d * rTo + rFrom) / (2 * rFrom);
  }
  m_nMode = NormalizeMode(nToMode);
  SetFrames(anchorTo.GetFrames() + d);
}

CTimecode::ArchiveFields CTimecode::GetArchiveFields() const {
  return {m_nMode, m_nFrames, GetText(), 1};
}

void CTimecode::SetArchiveFields(const ArchiveFields& fields) {
  m_nMode = NormalizeMode(fields.nMode);
  SetFrames(fields.nFrames);
}
