// Caption device facade: its settings in the settings store: one port profile line and one delta line per
// device type, the common caption and subtitle settings of the current block, the facade's own settings,
// the subtitle card's fonts and colours, and the user fonts. Passwords are kept sealed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "devices/CCaptionControl.h"
#include "devices/ICaptionDeviceHost.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CSettingsStore.h"
#include "platform/ProtectedText.h"

namespace {

constexpr const char* kDevices = "Caption/Subtitle Devices";
constexpr const char* kDeltas = "Pop/Clear Deltas";
constexpr const char* kCommon = "Caption/Subtitle Common";
constexpr const char* kCaption = "Caption Settings";
// What a sealed password of these settings is bound to: its section and name.
std::string SecretBinding(const char* pszName) { return std::string(kCaption) + "\\" + pszName; }
constexpr const char* kSubtitle = "Subtitle Settings";
constexpr const char* kUserFonts = "Subtitle Settings\\User Fonts";

// Reads up to nMax comma-separated integers; stops at the first that is not a number. Returns the count.
int ParseNumbers(const std::string& s, long long* out, int nMax) {
  const char* p = s.c_str();
  int n = 0;
  while (n < nMax) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE) break;
    out[n++] = v;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ',') break;
    ++p;
  }
  return n;
}

int32_t Clamp32(long long v) {
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void CopyText(char* out, size_t size, const std::string& s, size_t nMax) {
  std::memset(out, 0, size);
  const size_t n = std::min({s.size(), nMax, size - 1});
  std::memcpy(out, s.data(), n);
}

std::string FieldText(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }

void GetInt32(const CSettingsStore& st, const char* sec, const char* name, int32_t& v) {
  int64_t n;
  if (st.GetInt(sec, name, n)) v = Clamp32(n);
}
void GetU16(const CSettingsStore& st, const char* sec, const char* name, uint16_t& v) {
  int64_t n;
  if (st.GetInt(sec, name, n)) v = static_cast<uint16_t>(n);
}
void GetBool(const CSettingsStore& st, const char* sec, const char* name, bool& v) {
  int64_t n;
  if (st.GetInt(sec, name, n)) v = n != 0;
}
int32_t Limited(long long v) { return static_cast<int32_t>(std::clamp<long long>(v, 0, 49)); }

// "%s,%d,%d,%d,%d,%d": face name, type flags, height, edge type, edge size, style.
void ParseFont(const std::string& s, CodiFontRecord& f) {
  const size_t comma = s.find(',');
  long long v[5] = {0, 0, 0, 0, 0};
  std::string name = s.substr(0, comma);
  if (comma != std::string::npos) {
    long long got[5];
    const int n = ParseNumbers(s.substr(comma + 1), got, 5);
    if (n != 5) return;   // a malformed font line keeps the font as it was
    std::copy(got, got + 5, v);
  }
  CopyText(f.Name, sizeof f.Name, name, 59);
  f.FontType = static_cast<int16_t>(v[0]);
  f.Height = static_cast<uint16_t>(v[1]);
  f.EdgeType = static_cast<int16_t>(v[2]);
  f.EdgeSize = static_cast<int16_t>(v[3]);
  f.Style = static_cast<int16_t>(v[4]);
}

std::string FontText(const CodiFontRecord& f) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s,%d,%d,%d,%d,%d", FieldText(f.Name, sizeof f.Name).c_str(), f.FontType,
                f.Height, f.EdgeType, f.EdgeSize, f.Style);
  return buf;
}

void ParseColour(const std::string& s, CapDevRgb& c) {
  long long v[3];
  if (s.empty() || ParseNumbers(s, v, 3) != 3) return;
  c = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
}

std::string ColourText(const CapDevRgb& c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d,%d,%d", c.R, c.G, c.B);
  return buf;
}

std::string Numbered(const char* fmt, int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, fmt, n);
  return buf;
}

}  // namespace

bool CCaptionControl::LoadSettings(const CSettingsStore& st) {
  const bool batch = m_pHost != nullptr && m_pHost->IsBatchMode();
  m_comPorts.Load(st);
  m_tapi.LoadSettings(st);

  // Fonts folder: "ExePath", else the program's folder; its "Fonts" sub-folder when there is one.
  std::string folder = m_CodiFontFolder;
  st.GetString("Settings", "ExePath", folder);
  if (folder.empty() && m_pHost != nullptr) folder = m_pHost->ExecutableFolder();
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) folder.clear();
  m_CodiFontFolder = folder;
  if (!folder.empty()) {
    std::string fonts = folder;
    if (fonts.back() != '/') fonts += '/';
    fonts += "Fonts";
    if (std::filesystem::is_directory(fonts, ec)) m_CodiFontFolder = fonts;
  }

  CaptionDeviceBlock b;
  GetDeviceBlock(&b);
  bool found = false;
  for (int t = 0; t < kCapDevTypeCount; ++t) {
    const char* name = CapDevGetName(static_cast<unsigned>(t));
    std::string line;
    if (st.GetString(kDevices, name, line) && !line.empty()) {
      found = true;
      CaptionDeviceProfile p = m_profiles[t];
      long long v[14];
      const int n = ParseNumbers(line, v, 14);
      int32_t* fields[] = {nullptr, &p.ComPort, nullptr, &p.Irq, &p.Baud, &p.Parity, &p.DataBits, &p.StopBits,
                           &p.ByteDelay, &p.ByteWise, &p.TapiDevice, nullptr, &p.Transport, nullptr};
      for (int i = 0; i < n; ++i) {
        if (i == 2) p.IoAddress = static_cast<uint16_t>(v[i]);
        else if (fields[i] != nullptr) *fields[i] = Clamp32(v[i]);
      }
      // A line written before the modem and TCP links existed has ten numbers.
      if (n <= 10) {
        p.TapiDevice = 0;
        p.Transport = 0;
      }
      p.Type = t;   // the line's own type number never moves a profile to another type
      if (t == kCapDevCavenaStu || t == kCapDevFleetmoorLive) p.Transport = 2;
      if (p.Transport < 0 || p.Transport > 2) p.Transport = 0;
      p.Handle = 0;
      p.IsOpen = 0;
      p.Socket = 0;
      SetProfile(&p, t);
      if (t == m_nDeviceType) b.Profile = p;
    }
    std::string delta;
    if (st.GetString(kDeltas, name, delta) && !delta.empty()) {
      found = true;
      long long v[4];
      const int n = ParseNumbers(delta, v, 4);
      if (n >= 2) {
        m_popDelta[t] = Clamp32(v[0]);
        m_clearDelta[t] = Clamp32(v[1]);
      }
    }
  }

  int32_t cur = 33;
  GetInt32(st, kCommon, "DefForgndIndex", b.DefForgndIndex);
  GetInt32(st, kCommon, "DefBckgndIndex", b.DefBckgndIndex);
  { int64_t n; if (st.GetInt(kCommon, "CurDevice", n)) cur = Limited(n); }
  GetInt32(st, kCommon, "DefEffect", b.DefEffect);
  GetInt32(st, kCommon, "CodePage", b.CodePage);
  GetInt32(st, kCommon, "BlankFrames", b.BlankFrames);
  GetInt32(st, kCommon, "CharsPerLine", b.CharsPerLine);
  GetInt32(st, kCommon, "FramesPerSec", b.FramesPerSec);
  GetInt32(st, kCommon, "UpperCase", b.UpperCase);
  GetInt32(st, kCommon, "EnaBlankFrames", b.EnaBlankFrames);
  GetInt32(st, kCommon, "EnaCharAttribs", b.EnaCharAttribs);
  GetInt32(st, kCommon, "MarkTimecode", b.MarkTimecode);
  { int64_t n; if (st.GetInt(kCommon, "PrevCapDevice", n)) m_nPrevCapDevice = Limited(n); }
  { int64_t n; if (st.GetInt(kCommon, "PrevSubDevice", n)) m_nPrevSubDevice = Limited(n); }
  GetInt32(st, kCommon, "CaptureDevice", m_nCaptureDevice);
  GetU16(st, kCommon, "CaptureChannels", m_wCaptureChannels);
  GetU16(st, kCommon, "CaptureField", m_wCaptureField);
  GetBool(st, kCommon, "CaptureWebTV", m_bCaptureWebTV);
  GetBool(st, kCommon, "CaptureWinkT2", m_bCaptureWinkT2);
  GetBool(st, kCommon, "CaptureWinkXDS", m_bCaptureWinkXDS);
  GetBool(st, kCommon, "CaptureVChip", m_bCaptureVChip);
  GetBool(st, kCommon, "BeepOnSend", m_bBeepOnSend);

  GetU16(st, kCaption, "Channel", b.Channel);
  GetU16(st, kCaption, "RollUpLines", b.RollUpLines);
  GetU16(st, kCaption, "LeftIndent", b.LeftIndent);
  GetInt32(st, kCaption, "TannetYPos", m_nTannetYPos);
  GetInt32(st, kCaption, "LiveCharsPerLine", m_nLiveCharsPerLine);
  GetInt32(st, kCaption, "LiveSendWord", m_nLiveSendWord);
  GetInt32(st, kCaption, "LiveDelayWords", m_nLiveDelayWords);
  GetInt32(st, kCaption, "LiveDelayLines", m_nLiveDelayLines);
  GetInt32(st, kCaption, "HLiteSentTannet", m_nHLiteSentTannet);
  GetU16(st, kCaption, "Compatibility", b.Compatibility);
  GetInt32(st, kCaption, "EnaBlockRollUp", b.EnaBlockRollUp);
  GetInt32(st, kCaption, "TransparentBckgnd", b.TransparentBckgnd);
  GetInt32(st, kCaption, "DoubleCodes", b.DoubleCodes);
  GetInt32(st, kCaption, "EnaLineInit", b.EnaLineInit);
  GetInt32(st, kCaption, "SupressEncoderReset", b.SupressEncoderReset);
  GetInt32(st, kCaption, "LiveFlushLastTimeOut", m_nLiveFlushLastTimeOut);
  GetInt32(st, kCaption, "LiveCloseDeviceTimeout", m_nLiveCloseDeviceTimeout);
  m_strMessageEntryLiveUrl.clear();
  st.GetString(kCaption, "MessageEntryLiveUrl", m_strMessageEntryLiveUrl);
  GetInt32(st, kCaption, "MessageEntryMeetingId", m_nMessageEntryMeetingId);
  {
    std::string sealed, plain;
    m_strMessageEntryPassword.clear();
    if (st.GetString(kCaption, "MessageEntryPassword", sealed) && UnprotectText(sealed, SecretBinding("MessageEntryPassword"), plain))
      m_strMessageEntryPassword = plain;
  }
  GetInt32(st, kCaption, "MessageEntryTimeOut", m_nMessageEntryTimeOut);
  std::string text;
  if (st.GetString(kCaption, "Field2Str", text) && !text.empty()) CopyText(b.Field2Str, sizeof b.Field2Str, text, 20);
  text.clear();
  if (st.GetString(kCaption, "ChannelInit", text) && !text.empty())
    CopyText(b.ChannelInit, sizeof b.ChannelInit, text, 20);
  GetBool(st, kCaption, "AutoAdvance", m_bAutoAdvance);
  { int64_t n; if (st.GetInt(kCaption, "ImageMatchesOnSend", n)) m_bImageMatchesOnSend = n > 0; }
  GetU16(st, kCaption, "IPPort", b.IPPort);
  text.clear();
  std::memset(b.IPAddr, 0, sizeof b.IPAddr);
  if (st.GetString(kCaption, "IPAddr", text) && !text.empty()) CopyText(b.IPAddr, sizeof b.IPAddr, text, 255);
  GetInt32(st, kCaption, "LanLogin", b.LanLogin);
  text.clear();
  if (st.GetString(kCaption, "LanUserName", text) && !text.empty())
    CopyText(b.LanUserName, sizeof b.LanUserName, text, 255);
  {
    std::string sealed, plain;
    if (st.GetString(kCaption, "LanPassword", sealed) && !sealed.empty()) {
      std::memset(b.LanPassword, 0, sizeof b.LanPassword);
      if (UnprotectText(sealed, SecretBinding("LanPassword"), plain)) CopyText(b.LanPassword, sizeof b.LanPassword, plain, 255);
    }
  }
  GetInt32(st, kCaption, "DisableEncoderResponseChecks", b.DisableEncoderResponseChecks);
  GetInt32(st, kCaption, "DisableEncoderKeepAlive", b.DisableEncoderKeepAlive);
  GetInt32(st, kCaption, "StartInPassthruMode", b.StartInPassthruMode);
  if (batch) b.Padding16x9 = 0;
  else GetInt32(st, kCaption, "16x9Padding", b.Padding16x9);
  GetInt32(st, kCaption, "RetrieveFromOutputVideo", b.RetrieveFromOutputVideo);
  b.Channel &= kCapChanAll;
  if (b.Channel == 0) b.Channel = kCapChanCC1;
  m_bAutoAdvance = true;

  GetInt32(st, kSubtitle, "NormalFont", b.NormalFont);
  GetInt32(st, kSubtitle, "ItalicsFont", b.ItalicsFont);
  GetInt32(st, kSubtitle, "BoldFont", b.BoldFont);
  GetInt32(st, kSubtitle, "HorizShift", b.HorizShift);
  GetInt32(st, kSubtitle, "DefFadeNum", b.DefFadeNum);
  GetInt32(st, kSubtitle, "DispFrame", b.DispFrame);
  GetInt32(st, kSubtitle, "MessageNum", b.MessageNum);
  GetInt32(st, kSubtitle, "CharsPerSec", b.CharsPerSec);
  GetInt32(st, kSubtitle, "FixVideo", b.FixVideo);
  GetInt32(st, kSubtitle, "EnaNTSC", b.EnaNTSC);
  for (int n = 1; n <= 8; ++n) {
    std::string s;
    if (st.GetString(kSubtitle, Numbered("Font%d", n), s) && !s.empty()) ParseFont(s, b.CardFonts[n - 1]);
    s.clear();
    if (st.GetString(kSubtitle, Numbered("Color%d", n), s)) ParseColour(s, b.CardColors[n - 1]);
    s.clear();
    if (st.GetString(kSubtitle, Numbered("EdgeColor%d", n), s)) ParseColour(s, b.CardEdgeColors[n - 1]);
  }
  for (int n = 1; n <= 8; ++n) {
    st.GetString(kUserFonts, Numbered("UserFontPath%d", n), m_CodiFontPaths[n - 1]);
    std::string s;
    if (st.GetString(kUserFonts, Numbered("UserExpected%d", n), s) && !s.empty()) ParseFont(s, m_CodiUserFonts[n - 1]);
  }

  if (found) SetDeviceBlock(&b);
  int type = cur;
  if (batch) type = (m_pHost->BatchExportType() == 89) ? kCapDevLinkHde3000 : kCapDevVirtualEncoder;
  SelectDevice(type, false);
  return found;
}

bool CCaptionControl::SaveSettings(CSettingsStore& st) const {
  m_tapi.SaveSettings(st);
  char buf[200];
  for (int t = 0; t < kCapDevTypeCount; ++t) {
    const CaptionDeviceProfile& p = m_profiles[t];
    std::snprintf(buf, sizeof buf, "%d,%d,%u,%d,%lu,%d,%d,%d,%d,%d,%d,%d,%d,%d", t, p.ComPort, p.IoAddress, p.Irq,
                  static_cast<unsigned long>(static_cast<uint32_t>(p.Baud)), p.Parity, p.DataBits, p.StopBits,
                  p.ByteDelay, p.ByteWise, p.TapiDevice, 0, p.Transport, 0);
    st.SetString(kDevices, CapDevGetName(static_cast<unsigned>(t)), buf);
  }
  for (int t = 0; t < kCapDevTypeCount; ++t) {
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", m_popDelta[t], m_clearDelta[t], 0, 0);
    st.SetString(kDeltas, CapDevGetName(static_cast<unsigned>(t)), buf);
  }
  CaptionDeviceBlock b;
  GetDeviceBlock(&b);
  st.SetInt(kCommon, "DefForgndIndex", b.DefForgndIndex);
  st.SetInt(kCommon, "DefBckgndIndex", b.DefBckgndIndex);
  st.SetInt(kCommon, "CurDevice", b.Profile.Type);
  st.SetInt(kCommon, "DefEffect", b.DefEffect);
  st.SetInt(kCommon, "CodePage", b.CodePage);
  st.SetInt(kCommon, "BlankFrames", b.BlankFrames);
  st.SetInt(kCommon, "CharsPerLine", b.CharsPerLine);
  st.SetInt(kCommon, "FramesPerSec", b.FramesPerSec);
  st.SetInt(kCommon, "UpperCase", b.UpperCase);
  st.SetInt(kCommon, "EnaBlankFrames", b.EnaBlankFrames);
  st.SetInt(kCommon, "EnaCharAttribs", b.EnaCharAttribs);
  st.SetInt(kCommon, "MarkTimecode", b.MarkTimecode);
  st.SetInt(kCommon, "PrevCapDevice", m_nPrevCapDevice);
  st.SetInt(kCommon, "PrevSubDevice", m_nPrevSubDevice);
  st.SetInt(kCommon, "CaptureDevice", m_nCaptureDevice);
  st.SetInt(kCommon, "CaptureChannels", m_wCaptureChannels);
  st.SetInt(kCommon, "CaptureField", m_wCaptureField);
  st.SetInt(kCommon, "CaptureWebTV", m_bCaptureWebTV);
  st.SetInt(kCommon, "CaptureWinkT2", m_bCaptureWinkT2);
  st.SetInt(kCommon, "CaptureWinkXDS", m_bCaptureWinkXDS);
  st.SetInt(kCommon, "CaptureVChip", m_bCaptureVChip);
  st.SetInt(kCommon, "BeepOnSend", m_bBeepOnSend);

  st.SetInt(kCaption, "Channel", b.Channel);
  st.SetInt(kCaption, "RollUpLines", b.RollUpLines);
  st.SetInt(kCaption, "LeftIndent", b.LeftIndent);
  st.SetInt(kCaption, "TannetYPos", m_nTannetYPos);
  st.SetInt(kCaption, "LiveCharsPerLine", m_nLiveCharsPerLine);
  st.SetInt(kCaption, "LiveSendWord", m_nLiveSendWord);
  st.SetInt(kCaption, "LiveDelayWords", m_nLiveDelayWords);
  st.SetInt(kCaption, "LiveDelayLines", m_nLiveDelayLines);
  st.SetInt(kCaption, "HLiteSentTannet", m_nHLiteSentTannet);
  st.SetInt(kCaption, "Compatibility", b.Compatibility);
  st.SetInt(kCaption, "EnaBlockRollUp", b.EnaBlockRollUp);
  st.SetInt(kCaption, "TransparentBckgnd", b.TransparentBckgnd);
  st.SetInt(kCaption, "DoubleCodes", b.DoubleCodes);
  st.SetInt(kCaption, "EnaLineInit", b.EnaLineInit);
  st.SetInt(kCaption, "SupressEncoderReset", b.SupressEncoderReset);
  st.SetInt(kCaption, "LiveFlushLastTimeOut", m_nLiveFlushLastTimeOut);
  st.SetInt(kCaption, "LiveCloseDeviceTimeout", m_nLiveCloseDeviceTimeout);
  st.SetString(kCaption, "MessageEntryLiveUrl", m_strMessageEntryLiveUrl);
  st.SetInt(kCaption, "MessageEntryMeetingId", m_nMessageEntryMeetingId);
  st.SetString(kCaption, "MessageEntryPassword", ProtectText(m_strMessageEntryPassword, SecretBinding("MessageEntryPassword")));
  st.SetInt(kCaption, "MessageEntryTimeOut", m_nMessageEntryTimeOut);
  st.SetString(kCaption, "Field2Str", FieldText(b.Field2Str, sizeof b.Field2Str));
  st.SetString(kCaption, "ChannelInit", FieldText(b.ChannelInit, sizeof b.ChannelInit));
  st.SetInt(kCaption, "AutoAdvance", m_bAutoAdvance);
  st.SetInt(kCaption, "ImageMatchesOnSend", m_bImageMatchesOnSend);
  st.SetInt(kCaption, "IPPort", b.IPPort);
  st.SetString(kCaption, "IPAddr", FieldText(b.IPAddr, sizeof b.IPAddr));
  st.SetInt(kCaption, "LanLogin", b.LanLogin);
  st.SetString(kCaption, "LanUserName", FieldText(b.LanUserName, sizeof b.LanUserName));
  st.SetString(kCaption, "LanPassword", ProtectText(FieldText(b.LanPassword, sizeof b.LanPassword), SecretBinding("LanPassword")));
  st.SetInt(kCaption, "DisableEncoderResponseChecks", b.DisableEncoderResponseChecks);
  st.SetInt(kCaption, "DisableEncoderKeepAlive", b.DisableEncoderKeepAlive);
  st.SetInt(kCaption, "StartInPassthruMode", b.StartInPassthruMode);
  st.SetInt(kCaption, "16x9Padding", b.Padding16x9);
  st.SetInt(kCaption, "RetrieveFromOutputVideo", b.RetrieveFromOutputVideo);

  st.SetInt(kSubtitle, "NormalFont", b.NormalFont);
  st.SetInt(kSubtitle, "ItalicsFont", b.ItalicsFont);
  st.SetInt(kSubtitle, "BoldFont", b.BoldFont);
  st.SetInt(kSubtitle, "HorizShift", b.HorizShift);
  st.SetInt(kSubtitle, "DefFadeNum", b.DefFadeNum);
  st.SetInt(kSubtitle, "DispFrame", b.DispFrame);
  st.SetInt(kSubtitle, "MessageNum", b.MessageNum);
  st.SetInt(kSubtitle, "CharsPerSec", b.CharsPerSec);
  st.SetInt(kSubtitle, "FixVideo", b.FixVideo);
  st.SetInt(kSubtitle, "EnaNTSC", b.EnaNTSC);
  for (int n = 1; n <= 8; ++n) st.SetString(kSubtitle, Numbered("Font%d", n), FontText(b.CardFonts[n - 1]));
  for (int n = 1; n <= 8; ++n) {
    st.SetString(kSubtitle, Numbered("Color%d", n), ColourText(b.CardColors[n - 1]));
    st.SetString(kSubtitle, Numbered("EdgeColor%d", n), ColourText(b.CardEdgeColors[n - 1]));
  }
  for (int n = 1; n <= 8; ++n) {
    st.SetString(kUserFonts, Numbered("UserFontPath%d", n), m_CodiFontPaths[n - 1]);
    st.SetString(kUserFonts, Numbered("UserExpected%d", n), FontText(m_CodiUserFonts[n - 1]));
  }
  return true;
}
