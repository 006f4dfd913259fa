// WebTV link texts: check, parse and build with the checksum group.
#include "codec/WebTvLink.h"

#include "platform/TextEncoding.h"

#include <cstdio>

namespace {

// Converts link text to fields and back, and checks its trailing checksum group. The checksum runs
// from the opening angle bracket up to the checksum group, leaving out a leading "1"; building and
// validating both depend on that range. Parsing is lenient and does not verify the checksum, so a
// caller that needs an intact link has to call IsValidWebTvLink as well. These lists turn type and
// view words into indexes, where 0 stands for none.
const char16_t* const kTypes[] = {u"", u"program", u"network", u"station", u"sponsor", u"operator"};
const char16_t* const kViews[] = {u"", u"tv", u"web"};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Folds ASCII letters only, so the result does not depend on the locale.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool StartsNoCase(const std::u16string& s, const char16_t* p) {
  for (size_t i = 0; p[i]; ++i)
    if (i >= s.size() || Lower(s[i]) != Lower(p[i])) return false;
  return true;
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// Valid only for characters that passed IsHex. The digits sort below both letter ranges, so one
// comparison separates them.
int HexVal(char16_t c) { return c <= u'9' ? c - u'0' : (Lower(c) - u'a' + 10); }

// Starts at 1 so that an empty or unknown value yields 0. Only the value is lowered, so list
// entries must be in lower case.
int IndexOf(const char16_t* const* list, int n, const std::u16string& v) {
  for (int i = 1; i < n; ++i) {
    std::u16string item(list[i]);
    if (item.size() == v.size()) {
      bool eq = true;
      for (size_t k = 0; k < v.size(); ++k) eq = eq && Lower(v[k]) == item[k];
      if (eq) return i;
    }
  }
  return 0;
}

}  // namespace

uint16_t WebTvLinkChecksum(const std::u16string& text) {
  uint32_t sum = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    uint32_t w = (text[i] & 0xFF) << 8;
    if (i + 1 < text.size()) w |= text[i + 1] & 0xFF;
    sum += w;
    // Folding the carry back at each step keeps the sum within 16 bits. The text "<a" sums to
    // 0x3C61 and returns 0xC39E.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

bool IsValidWebTvLink(const std::u16string& text) {
  std::u16string t = Trim(text);
  size_t start = (!t.empty() && t[0] == u'1') ? 1 : 0;
  // Eight characters are the two angle brackets plus a six-character group "[XXXX]"; this minimum
  // also keeps the indexes counted back from the end in range.
  if (t.size() < start + 8 || t[start] != u'<') return false;
  size_t close = t.find(u'>', start);
  if (close == std::u16string::npos) return false;
  size_t n = t.size();
  if (t[n - 1] != u']' || t[n - 6] != u'[') return false;
  // The group must open after the closing angle bracket, otherwise it would be part of the
  // address.
  if (n - 6 <= close) return false;
  uint16_t v = 0;
  for (size_t i = n - 5; i < n - 1; ++i) {
    if (!IsHex(t[i])) return false;
    v = static_cast<uint16_t>((v << 4) | HexVal(t[i]));
  }
  return WebTvLinkChecksum(t.substr(start, n - 6 - start)) == v;
}

bool ParseWebTvLink(const std::u16string& text, bool bDefaultAddress, WebTvLinkFields& out) {
  // Clears values from an earlier parse, even when the result is FALSE.
  out = WebTvLinkFields();
  std::u16string t = Trim(text);
  if (t.empty()) return false;
  size_t i = 0;
  if (t[0] == u'1') {
    out.m_bVersion1 = true;
    i = 1;
  }
  // Without a complete bracket pair the address stays empty and the group scan starts at the
  // beginning of the text.
  size_t lt = t.find(u'<', i);
  size_t gt = lt == std::u16string::npos ? lt : t.find(u'>', lt);
  if (lt != std::u16string::npos && gt != std::u16string::npos) {
    out.m_strAddress = t.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
  }
  if (out.m_strAddress.empty() && bDefaultAddress) out.m_strAddress = u"http://";
  // Square-bracket groups "[name:value]"; characters between groups belong to no field.
  while (i < t.size()) {
    size_t ob = t.find(u'[', i);
    if (ob == std::u16string::npos) break;
    size_t cb = t.find(u']', ob);
    if (cb == std::u16string::npos) break;
    std::u16string g = t.substr(ob + 1, cb - ob - 1);
    i = cb + 1;
    size_t colon = g.find(u':');
    if (colon == std::u16string::npos) continue;  // the checksum group
    std::u16string val = g.substr(colon + 1);
    // The longer names go first, since the switch below looks at one letter only. "[auto:]" and
    // "[auto:0]" both leave the flag off.
    if (StartsNoCase(g, u"AUTO:")) out.m_bAuto = !val.empty() && val != u"0";
    else if (StartsNoCase(g, u"PA:")) out.m_strPa = val;
    else if (StartsNoCase(g, u"CO:")) out.m_strCo = val;
    else {
      // The colon was found, so g is not empty and g[0] exists. Just the first letter counts:
      // "[n:x]" and "[name:x]" set the same field.
      switch (Lower(g[0])) {
        case u'e': out.m_strE = out.m_strExpiry = val; break;
        case u'n': out.m_strName = val; break;
        case u's': out.m_strScript = val; break;
        case u't':
          out.m_strT = val;
          out.m_nTIndex = IndexOf(kTypes, 6, val);
          break;
        case u'v': out.m_nVIndex = IndexOf(kViews, 3, val); break;
        default: break;
      }
    }
  }
  return true;
}

std::u16string BuildWebTvLink(const WebTvLinkFields& in, bool bTrim) {
  auto v = [&](const std::u16string& s) { return bTrim ? Trim(s) : s; };
  std::u16string addr = v(in.m_strAddress);
  if (addr.empty() || addr == u"http://") return u"";
  std::u16string body = u"<" + addr + u">";
  std::u16string name = v(in.m_strName);
  if (!name.empty()) body += u"[n:" + name + u"]";
  std::u16string t = v(in.m_strT);
  // The written type wins; the index is used only when that text is empty and the index is in
  // range.
  if (t.empty() && in.m_nTIndex > 0 && in.m_nTIndex < 6) t = kTypes[in.m_nTIndex];
  std::u16string e = v(in.m_strE);
  if (e.empty()) e = v(in.m_strExpiry);
  // The t, s and e groups are written even when empty, while the others appear only when they hold
  // something.
  body += u"[t:" + t + u"]";
  body += u"[s:" + v(in.m_strScript) + u"]";
  body += u"[e:" + e + u"]";
  if (!in.m_bVersion1) {
    if (in.m_nVIndex > 0 && in.m_nVIndex < 3) body += u"[v:" + std::u16string(kViews[in.m_nVIndex]) + u"]";
    if (in.m_bAuto) body += u"[auto:1]";
  }
  std::u16string pa = v(in.m_strPa), co = v(in.m_strCo);
  if (!pa.empty()) body += u"[pa:" + pa + u"]";
  if (!co.empty()) body += u"[co:" + co + u"]";
  char buf[8];
  // The checksum is taken before the "1" is put in front, matching the range IsValidWebTvLink
  // sums. Six characters and the terminator fit in buf.
  std::snprintf(buf, sizeof buf, "[%04X]", WebTvLinkChecksum(body));
  return (in.m_bVersion1 ? u"1" : u"") + body + AsciiToUtf16(buf);
}
