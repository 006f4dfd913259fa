// The subtitle card's initialisation steps.
#include "devices/CCodiInitSequence.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "devices/CCaptionControl.h"
#include "devices/CodiFontMaps.h"
#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CSettingsStore.h"
#include "platform/Clock.h"
#include "platform/TextEncoding.h"

namespace {

// Brings the subtitle card into use as a small state machine. m_Step runs from boot check, open
// and font list through uploads and width verification to 7, which means done. Step performs one
// piece of work per call and reports failure through m_Error, while RunToEnd repeats it with a
// cancel check in between. The upload and width steps share m_FontIndex and handle at most one
// font that needs work per call, so the user interface regains control between fonts. The results
// land in the device block that the facade owns.
constexpr int kChunk = 500;

bool IsDigital(const CaptionDeviceBlock& b) { return b.Profile.Type == kCapDevDigitalPcCodi; }

// An empty path is shown as "Font 3: <Internal>".
std::string FontLine(int n, const std::string& path) {
  return "Font " + std::to_string(n) + ": " + (path.empty() ? std::string("<Internal>") : path);
}

// A path the Digital PC-Codi is told to load: Windows-1252 text without a backslash or "]" (either would
// end the command's argument early). Empty when the path cannot be sent.
std::string CardPathText(const std::string& path) {
  if (path.find('\\') != std::string::npos || path.find(']') != std::string::npos) return {};
  size_t lost = 0;
  std::string ansi = Utf16ToCp1252(Utf8ToUtf16(path), '?', &lost);
  // A replaced character would name a different file, and a NUL would cut the path short when it
  // is passed on as a C string.
  if (lost != 0 || ansi.find('\0') != std::string::npos) return {};
  return ansi;
}

}  // namespace

// Has no timer, so all steps run within this one call.
bool ICodiInitUi::Run(CCodiInitSequence& seq) { return seq.RunToEnd(); }

// Any negative font index means all fonts and becomes -1; one above 7 becomes 7. The facade and
// the user interface are held by reference and must outlive the sequence.
CCodiInitSequence::CCodiInitSequence(CCaptionControl& cc, ICodiInitUi& ui, bool bPrepareFonts, int nSingleFont)
    : m_SingleFont(nSingleFont < 0 ? -1 : (nSingleFont > 7 ? 7 : nSingleFont)),
      m_PrepareFonts(bPrepareFonts),
      m_cc(cc),
      m_ui(ui) {}

// Asks the user only after Escape was pressed. The chunk and width loops call it too, so a long
// step can be left midway with 9310.
bool CCodiInitSequence::Cancelled() {
  if (m_ui.EscapePressed() && m_ui.AskAbort()) {
    m_Error = 9310;
    return true;
  }
  return false;
}

bool CCodiInitSequence::CheckCancel() { return Cancelled(); }

bool CCodiInitSequence::RunToEnd() {
  while (!Done()) {
    if (CheckCancel()) return false;
    if (!Step()) return false;
  }
  return true;
}

// m_Step moves on only after success, so a call after a failure tries the same step again. Steps 3
// and 5 can take several calls, as they stay current until the font index has passed 7.
bool CCodiInitSequence::Step() {
  bool ok = true;
  switch (m_Step) {
    case 0:
      ok = BootCheck();
      if (ok) m_Step = 1;
      break;
    case 1:
      ok = Open();
      if (ok) m_Step = 2;
      break;
    case 2:
      ok = ReadFonts();
      if (ok) m_Step = 3;
      break;
    case 3:
      if (!m_PrepareFonts) {
        m_Step = 4;
      } else if (m_SingleFont >= 0) {
        // Set again on each call, because UploadPass leaves the index one past the font.
        m_FontIndex = m_SingleFont;
        ok = UploadPass();
        if (ok) m_Step = 4;
      } else {
        ok = UploadPass();
        if (ok && m_FontIndex > 7) m_Step = 4;
      }
      break;
    case 4:
      // The uploads may have left the index at 8; the width step has to start at the first font
      // again.
      m_FontIndex = 0;
      m_Step = 5;
      break;
    case 5:
      if (!m_PrepareFonts) {
        m_Step = 6;
      } else if (m_SingleFont >= 0) {
        m_FontIndex = m_SingleFont;
        ok = VerifyWidths();
        if (ok) m_Step = 6;
      } else {
        ok = VerifyWidths();
        if (ok && m_FontIndex > 7) m_Step = 6;
      }
      break;
    default:
      m_Step = 7;
      break;
  }
  return ok;
}

bool CCodiInitSequence::BootCheck() {
  m_ui.SetLine(kLineStep, "Initializing the Codi device...");
  m_ui.ShowDetails(false);
  CaptionDeviceBlock& b = m_cc.GetBlock();
  if (b.Profile.Type == kCapDevChyronCodi) return true;
  // A PC-Codi address the card cannot sit at is refused by the open, without asking the driver.
  if (b.Profile.Type == kCapDevChyronPcCodi && !CapDevCardValidAddress(b.Profile.IoAddress)) return true;
  // A card that passes the check is not booted again.
  if (CapDevCardCheck(&b)) return true;
  // Has to be written before the boot call below.
  if (b.Profile.Type == kCapDevChyronPcCodi) m_cc.WriteCodiIniFile();
  if (!CapDevCardBoot(&b)) {
    m_Error = 9308;
    return false;
  }
  SleepMilliseconds(100);
  return true;
}

bool CCodiInitSequence::Open() {
  m_ui.SetLine(kLineStep, "Initializing the Codi device...");
  m_ui.ShowDetails(false);
  CaptionDeviceBlock& b = m_cc.GetBlock();
  // An open device is kept as it is, after a short wait.
  if (b.Profile.IsOpen) {
    SleepMilliseconds(150);
    return true;
  }
  bool ok = CapDevOpen(&b, true);
  // One more try after 300 ms, except for the Chyron Codi, whose first failure is final.
  if (!ok && b.Profile.Type != kCapDevChyronCodi) {
    SleepMilliseconds(300);
    ok = CapDevOpen(&b, true);
  }
  if (!ok) {
    m_Error = 9201;
    return false;
  }
  if (!IsDigital(b)) SleepMilliseconds(150);
  return true;
}

bool CCodiInitSequence::ReadFonts() {
  m_ui.SetLine(kLineStep, "Verifying loaded fonts...");
  m_ui.ShowDetails(false);
  if (!CapDevCardReadFonts(&m_cc.GetBlock())) {
    m_Error = 9301;
    return false;
  }
  m_cc.m_CodiFontsKnown = 1;
  return true;
}

// Uploads at most one font per call and passes over those that need none. If fonts 0 and 3 need
// it, the first call leaves the index at 1, the second at 4, and the third finds nothing and ends
// at 8.
bool CCodiInitSequence::UploadPass() {
  CaptionDeviceBlock& b = m_cc.GetBlock();
  const int last = m_SingleFont >= 0 ? m_SingleFont : 7;
  for (; m_FontIndex <= last; ++m_FontIndex) {
    const int i = m_FontIndex;
    if (!CCaptionControl::CodiFontNeedsUpload(m_cc.m_CodiFontPaths[i], b.CardFonts[i], m_cc.m_CodiUserFonts[i]))
      continue;
    const bool ok = UploadFont(i);
    // Moved on before the result is tested, since the return skips the loop's own increment.
    ++m_FontIndex;
    if (!ok) return false;
    ++m_Uploaded;
    if (!IsDigital(b)) SleepMilliseconds(100);
    return true;
  }
  return true;
}

bool CCodiInitSequence::UploadFont(int index) {
  const int n = index + 1;
  const std::string path = m_cc.m_CodiFontPaths[index];
  m_ui.SetLine(kLineStep, "Uploading font...");
  m_ui.SetLine(kLineFont, FontLine(n, path));
  m_ui.ShowDetails(true);
  m_ui.Pump();
  CaptionDeviceBlock& b = m_cc.GetBlock();
  if (!CCaptionControl::CodiFileExists(path)) {
    m_Error = 9302;
    return false;
  }
  // The Digital PC-Codi is given the file's path; the other cards are sent its bytes.
  if (IsDigital(b)) {
    const std::string cardPath = CardPathText(path);
    if (cardPath.empty()) {
      m_Error = 9302;
      return false;
    }
    m_ui.SetRange(0, 2);
    m_ui.SetPos(0);
    CapDevCardDrainReplies(&b);
    if (!CapDevCardUploadFontFile(&b, n, cardPath.c_str())) {
      m_Error = 9306;
      return false;
    }
    m_ui.SetPos(2);
  } else {
    if (!UploadFontData(index, path)) return false;
    SleepMilliseconds(100);
  }
  // The list is read again so that CardFonts describes the font just loaded.
  if (!CapDevCardReadFonts(&b)) {
    m_Error = 9301;
    return false;
  }
  m_cc.m_CodiFontsKnown = 1;
  CodiFontRecord& user = m_cc.m_CodiUserFonts[index];
  // The type must be settled before the copy, which overwrites the user record. A type of 0
  // becomes 2. The copied record is what UploadPass later compares and what the settings store as
  // the expected font.
  b.CardFonts[index].FontType = user.FontType != 0 ? user.FontType : 2;
  std::memcpy(&user, &b.CardFonts[index], sizeof user);
  return true;
}

bool CCodiInitSequence::UploadFontData(int index, const std::string& path) {
  CaptionDeviceBlock& b = m_cc.GetBlock();
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  // The progress bar and its positions are int, so a larger size could not be shown.
  if (ec || size > 0x7FFFFFFF) {
    m_Error = 9302;
    return false;
  }
  CapDevCardDrainReplies(&b);
  m_ui.SetRange(0, static_cast<int>(size));
  m_ui.SetPos(0);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    m_Error = 9304;
    return false;
  }
  // Called without data before the raw chunks follow.
  if (!CapDevCardUploadFontData(&b, index + 1, nullptr, 0)) {
    m_Error = 9306;
    return false;
  }
  // The file goes out as it is read, in chunks of at most 500 bytes: no buffer is sized by the file.
  uint8_t chunk[kChunk];
  for (uintmax_t offset = 0; offset < size;) {
    // A file of 1200 bytes goes out as 500, 500 and 200.
    const size_t want = size - offset < kChunk ? static_cast<size_t>(size - offset) : kChunk;
    in.read(reinterpret_cast<char*>(chunk), static_cast<std::streamsize>(want));
    if (static_cast<size_t>(in.gcount()) != want) {
      m_Error = 9305;   // the file shrank while it was sent
      return false;
    }
    m_ui.SetPos(static_cast<int>(offset));
    if (!CapDevSendRaw(&b, chunk, static_cast<int>(want), false)) {
      m_Error = 9306;
      return false;
    }
    offset += want;
    if (Cancelled()) return false;
    m_ui.Pump();
  }
  m_ui.SetPos(static_cast<int>(size));
  return true;
}

// Settles the widths of at most one font per call, from the stored map if possible and otherwise
// by asking the card.
bool CCodiInitSequence::VerifyWidths() {
  m_ui.SetLine(kLineStep, "Verifying character widths...");
  CaptionDeviceBlock& b = m_cc.GetBlock();
  CSettingsStore* store = m_cc.GetCardSettings();
  const int last = m_SingleFont >= 0 ? m_SingleFont : 7;
  for (; m_FontIndex <= last; ++m_FontIndex) {
    const int i = m_FontIndex;
    CodiFontRecord& f = b.CardFonts[i];
    f.WidthsValid = 0;
    // A slot without a name or height holds no font; it stays marked as not valid and the loop
    // goes on.
    if (f.Name[0] == '\0' || f.Height == 0) continue;
    if (store != nullptr && LoadCodiFontMap(*store, f)) {
      f.WidthsValid = 1;
      // A stored map ends the work for this font unless a recalculation was asked for.
      if (!f.ReCalculateWidths) {
        ++m_FontIndex;
        return true;
      }
    }
    if (!CalculateWidths(i, m_cc.m_CodiFontPaths[i])) {
      ++m_FontIndex;
      return false;
    }
    f.WidthsValid = 1;
    f.ReCalculateWidths = 0;
    // Stored only after a complete calculation, so an aborted one is not kept for later runs.
    if (store != nullptr) StoreCodiFontMap(*store, m_cc.m_CodiFontPaths[i], f, f.CharWidths);
    ++m_FontIndex;
    return true;
  }
  return true;
}

bool CCodiInitSequence::CalculateWidths(int index, const std::string& path) {
  CaptionDeviceBlock& b = m_cc.GetBlock();
  CodiFontRecord& f = b.CardFonts[index];
  CapDevCardDrainReplies(&b);
  std::memset(f.CharWidths, 0, sizeof f.CharWidths);
  m_ui.SetLine(kLineFont, FontLine(index + 1, path));
  m_ui.SetLine(kLineStep, "Calculating character widths...");
  m_ui.ShowDetails(true);
  m_ui.SetRange(32, 255);
  m_ui.SetPos(0);
  f.Scanlines = f.Height;
  // Asks for 224 codes, with one repeat for a query that fails; a second failure ends the run with
  // 9309. A full run therefore counts 224 to 448 queries. Widths below code 32 stay 0.
  for (int code = 32; code <= 255; ++code) {
    m_ui.SetPos(code);
    uint8_t w = 0;
    ++m_WidthQueries;
    bool ok = CapDevCardGetCharWidth(&b, index + 1, static_cast<uint8_t>(code), &w);
    if (!ok) {
      ++m_WidthQueries;
      ok = CapDevCardGetCharWidth(&b, index + 1, static_cast<uint8_t>(code), &w);
    }
    if (!ok) {
      m_Error = 9309;
      return false;
    }
    f.CharWidths[code] = w;
    if (Cancelled()) return false;
    m_ui.Pump();
  }
  return true;
}
