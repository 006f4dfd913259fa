// The subtitle card's I/O: writes, reply lines, the acknowledgement, the board check and boot of the plug-in
// cards, the font list, character widths and font uploads. Every wait is bounded per line and in lines.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/CodiDriver.h"
#include "devices/capdev/ICapDevLink.h"
#include "platform/Clock.h"

namespace {

bool IsDigital(const CaptionDeviceBlock* b) { return b->Profile.Type == kCapDevDigitalPcCodi; }
bool IsSerialCard(const CaptionDeviceBlock* b) { return b->Profile.Type == kCapDevChyronCodi; }

// Null while the block has no driver; each function that calls this tests for it.
const CCodiDriver* Driver(const CaptionDeviceBlock* b) { return static_cast<const CCodiDriver*>(b->CardDriver); }
// The Digital PC-Codi is always board 0.
int Board(const CaptionDeviceBlock* b) { return IsDigital(b) ? 0 : b->Profile.IoAddress; }

// Sends up to the NUL, so it suits commands only. Binary font data, which may contain zero bytes,
// goes through CapDevCardWrite with its length.
bool WriteText(CaptionDeviceBlock* b, const char* text) {
  return CapDevCardWrite(b, reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)));
}

void ClearPending(CaptionDeviceBlock* b) {
  if (b->Link != nullptr) b->Link->Drain();
}

// Case-sensitive "contains".
bool Has(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// The leading decimal number of a text (spaces skipped); 0 when there is none, bounded to 16 bits.
int Number(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  long v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    // Limiting the value after each digit keeps v from overflowing however long the run of digits
    // is.
    if (v > 65535) v = 65535;
  }
  return static_cast<int>(neg ? -v : v);
}

}  // namespace

// ---- Reply lines --------------------------------------------------------------------------------------------

void CapDevCardLineBegin(CapDevCardLine* l, int maxLength) {
  if (maxLength < 1) maxLength = 1;
  // Text has room for kCapDevOutMax characters and the NUL, so Max must not be larger.
  if (maxLength > kCapDevOutMax) maxLength = kCapDevOutMax;
  l->Max = maxLength;
  l->Length = 0;
  l->Text[0] = '\0';
}

bool CapDevCardLineFeed(CapDevCardLine* l, uint8_t byte) {
  if (byte == '\n') return l->Length > 0;
  // A carriage return falls under this rule too, so lines ending in CR LF and in LF read the same.
  if (byte < 32) return false;
  if (l->Length < l->Max) {
    l->Text[l->Length++] = static_cast<char>(byte);
    l->Text[l->Length] = '\0';
  }
  // A full line is complete at the byte that fills it, and the rest is read as the next line: with
  // Max 20, a line of 25 bytes comes out as 20 and 5.
  return l->Length >= l->Max;
}

void CapDevCardParseFontLine(CaptionDeviceBlock* b, const char* line, bool reported[8]) {
  if (line == nullptr) return;
  const std::string text(line, strnlen(line, kCapDevOutMax));
  // The current font is local to the call, so items count only when their font is named earlier in
  // the same line.
  int current = 0;   // none; -1: a font above 8, whose items are ignored
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    pos = end;
    // The value is what follows the first colon, without leading spaces: "Font 3: Arial" gives
    // "Arial".
    const size_t colon = item.find(':');
    std::string value;
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < item.size() && item[v] == ' ') ++v;
      value = item.substr(v);
    }
    if (Has(item, "Font ")) {
      size_t s = 0;
      while (s < item.size() && item[s] == ' ') ++s;
      if (item.compare(s, 5, "Font ") == 0) {
        size_t d = s + 5;
        while (d < item.size() && item[d] == ' ') ++d;
        // Only an item that begins with "Font " and a number opens a font record. Other items
        // containing that word go on to the tests below.
        if (d < item.size() && std::isdigit(static_cast<unsigned char>(item[d]))) {
          const int n = Number(item.substr(d));
          if (n >= 1 && n <= 8) {
            current = n;
            reported[n - 1] = true;
            CodiFontRecord& f = b->CardFonts[n - 1];
            // The precision cuts a long name at 61 characters.
            std::snprintf(f.Name, sizeof f.Name, "%.61s", value.c_str());
            std::string upper = item;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Compared in capitals, so the spelling in the reply does not matter. A font without
            // this mark keeps the type it had.
            if (Has(upper, "MSWIN:")) f.FontType = 2;
          } else if (n > 8) {
            current = -1;
          }
          continue;
        }
      }
    }
    if (current <= 0) continue;
    CodiFontRecord& f = b->CardFonts[current - 1];
    // Has to come before the tests below: "BaseHeight:" contains "Height:", "File Size:" contains
    // "Size:", and a file name may contain "Bold".
    if (Has(item, "BaseHeight:") || Has(item, "File Name:") || Has(item, "File Size:")) continue;
    if (Has(item, "Height:") || Has(item, "FHeight:")) {
      f.Height = static_cast<uint16_t>(Number(value) < 0 ? 0 : Number(value));
      // A scan line count that is already set is kept; the font height only fills in a missing
      // one.
      if (f.Scanlines == 0) f.Scanlines = f.Height;
    } else if (Has(item, "Edge:")) {
      f.EdgeType = Has(item, "Shadow") ? 1 : Has(item, "Offset") ? 4 : Has(item, "Border") ? 2 : 0;
    } else if (Has(item, "Size:")) {
      f.EdgeSize = static_cast<int16_t>(Number(value));
    } else if (Has(item, "Bold Italic")) {
      f.Style = 3;
    } else if (Has(item, "Bold")) {
      f.Style = 1;
    } else if (Has(item, "Italic")) {
      f.Style = 2;
    }
  }
}

bool CapDevCardParseWidthReply(const char* line, int* pWidth) {
  if (line == nullptr) return false;
  const char* p = line;
  const char* end = line + strnlen(line, kCapDevOutMax);
  while (p < end && *p == '*') ++p;
  int field = 0;
  while (p < end) {
    while (p < end && *p == '\\') ++p;
    if (p >= end) break;
    const char* start = p;
    while (p < end && *p != '\\') ++p;
    if (++field == 4) {
      const size_t len = static_cast<size_t>(p - start);
      if (len > 9 || !std::isdigit(static_cast<unsigned char>(*start))) return false;
      const int n = Number(std::string(start, len));
      // The stored width is one less than the number in the reply and never below 0: 14 gives 13
      // and 0 gives 0.
      if (pWidth != nullptr) *pWidth = n - 1 < 0 ? 0 : n - 1;
      return true;
    }
  }
  return false;
}

// ---- Writing and reading ------------------------------------------------------------------------------------

bool CapDevCardWrite(CaptionDeviceBlock* b, const uint8_t* bytes, int length) {
  if (length <= 0) return true;
  if (b->Link == nullptr) return false;
  // The plug-in cards need the driver as well as the link; the serial card needs the link alone.
  if (!IsSerialCard(b) && b->CardDriver == nullptr) return false;
  return CapDevWrite(b, bytes, length) == 0;
}

bool CapDevCardReadLine(CaptionDeviceBlock* b, char* buffer, int maxLength, int limitMs) {
  CapDevCardLine line;
  CapDevCardLineBegin(&line, maxLength);
  ICapDevLink* link = b->Link;
  if (link != nullptr && (IsSerialCard(b) || b->CardDriver != nullptr)) {
    // The limit covers the whole line, not the wait for each byte, so a card that sends slowly
    // cannot stretch it.
    const uint64_t deadline = MonotonicMilliseconds() + static_cast<uint64_t>(limitMs < 0 ? 0 : limitMs);
    for (;;) {
      if (link->StopRequested()) break;
      const uint64_t now = MonotonicMilliseconds();
      if (now >= deadline) break;
      const uint64_t left = deadline - now;
      uint8_t byte = 0;
      // Each wait lasts 20 ms at most, so a stop request is noticed soon even under a limit of
      // several seconds.
      if (!link->ReadByte(byte, static_cast<int>(left > 20 ? 20 : left))) continue;
      if (CapDevCardLineFeed(&line, byte)) break;
    }
  }
  // The copy includes the NUL, so the buffer is a valid string even when nothing was read. Bytes
  // received before the limit ran out count as a line although no LF came.
  std::memcpy(buffer, line.Text, static_cast<size_t>(line.Length) + 1);
  return line.Length > 0;
}

namespace {

void DrainLines(CaptionDeviceBlock* b, int limit) {
  // Static to keep a buffer of this size off the stack, and one per thread so that two threads do
  // not share it.
  static thread_local char buf[kCapDevOutMax + 1];
  // Stops at the first quiet period of limit milliseconds, or after the maximum number of lines if
  // the card keeps sending.
  for (int i = 0; i < kCapDevCardMaxReplyLines && CapDevCardReadLine(b, buf, kCapDevOutMax, limit); ++i) {
  }
  ClearPending(b);
}

}  // namespace

void CapDevCardDrainReplies(CaptionDeviceBlock* b) { DrainLines(b, IsDigital(b) ? 1 : 100); }

bool CapDevCardWaitAck(CaptionDeviceBlock* b) {
  if (b->Link == nullptr) return false;
  if (IsSerialCard(b)) b->Link->FlushOutput();
  SleepMilliseconds(100);
  char buf[21];
  for (int i = 0; i < kCapDevCardMaxReplyLines; ++i) {
    if (!CapDevCardReadLine(b, buf, 20, 3000)) return false;
    // Lines that do not begin with an asterisk are passed over. A quiet period of three seconds
    // ends the wait with false.
    if (buf[0] == '*') return true;
  }
  return false;
}

// ---- Board check, boot, open --------------------------------------------------------------------------------

bool CapDevCardValidAddress(unsigned a) {
  const unsigned high = a >> 8;
  // The low digit must be 8 and the high byte 1 to 4: 0x108, 0x118 and so on to 0x4F8, which makes
  // 4 * 16 = 64 addresses. 0x300 fails.
  return a <= 0xFFFF && (a & 0xF) == 8 && high >= 1 && high <= 4;
}

bool CapDevCardCheck(CaptionDeviceBlock* b) {
  // A PC-Codi at an address it cannot sit at is not asked.
  if (b->Profile.Type == kCapDevChyronPcCodi && !CapDevCardValidAddress(b->Profile.IoAddress)) return false;
  const CCodiDriver* d = Driver(b);
  return d != nullptr && d->Check(Board(b), !IsDigital(b));
}

bool CapDevCardBoot(CaptionDeviceBlock* b) {
  const CCodiDriver* d = Driver(b);
  if (d == nullptr || !d->IsLoaded()) return false;
  // The PC-Codi boots through the driver's reload, while the digital card needs a program file
  // chosen by its model code. Any code other than the two tested gets the last file.
  if (!IsDigital(b)) return d->ReloadBoard();
  const int code = d->ModelCode(Board(b));
  const char* program = code == 2816 ? "pcCODISQZ.out" : code == 2304 ? "pcCODI64.out" : "pcCODI601.out";
  return d->BootDigital(Board(b), d->Folder() + "/" + program);
}

bool CapDevCardCheckBoard(CaptionDeviceBlock* b) {
  if (IsDigital(b)) {
    // The block and the link must name the same board, so both are set to 0 before the check.
    b->Profile.IoAddress = 0;
    if (auto* link = dynamic_cast<CCodiDriverLink*>(b->Link)) link->SetBoard(0);
  } else if (!CapDevCardValidAddress(b->Profile.IoAddress)) {
    return false;
  }
  // A board that answers is not booted again. One that does not is booted once and must then pass
  // the check.
  if (CapDevCardCheck(b)) return true;
  return CapDevCardBoot(b) && CapDevCardCheck(b);
}

int CapDevCardOpen(CaptionDeviceBlock* b) {
  if (!CapDevCardCheckBoard(b)) return kCapDevStatusCannotOpen;
  // Replies left from before the opening are dropped so that they are not taken for answers to
  // later commands.
  ClearPending(b);
  const char* page = IsDigital(b) ? R"(\SD\1\1\\\PB\\)" : R"(\PB\\)";
  return WriteText(b, page) ? kCapDevStatusOk : kCapDevStatusWriteFailed;
}

void CapDevCardCloseDriver(CaptionDeviceBlock* b) {
  const CCodiDriver* d = Driver(b);
  // Only the digital card has a board to close. The driver pointer stays in the block.
  if (d != nullptr && IsDigital(b)) d->CloseBoard(Board(b));
}

// ---- Fonts --------------------------------------------------------------------------------------------------

bool CapDevCardReadFonts(CaptionDeviceBlock* b) {
  // An old reply still waiting would otherwise be read as part of the font list.
  CapDevCardDrainReplies(b);
  if (!IsDigital(b)) SleepMilliseconds(200);
  if (!WriteText(b, R"(\SF\\)")) return false;
  if (!IsDigital(b)) SleepMilliseconds(200);
  // Cleared only once the request has been written, so a failed write leaves the known fonts
  // alone. With WidthsValid at 0, captions set in these fonts are placed unmeasured.
  for (CodiFontRecord& f : b->CardFonts) {
    std::snprintf(f.Name, sizeof f.Name, "%s", "Not Loaded");
    f.Height = 0;
    f.EdgeType = 0;
    f.EdgeSize = 0;
    f.WidthsValid = 0;
    f.Style = 0;
  }
  bool reported[8] = {};
  static thread_local char line[kCapDevOutMax + 1];
  auto all = [&] {
    for (bool r : reported)
      if (!r) return false;
    return true;
  };
  // Lines are read until none comes; once all eight fonts have been reported a short quiet time ends the
  // list (a full line time would add seconds to every open).
  const int limit = IsDigital(b) ? 500 : 5000;
  for (int i = 0; i < kCapDevCardMaxReplyLines &&
                  CapDevCardReadLine(b, line, kCapDevOutMax, all() ? (limit < 100 ? limit : 100) : limit);
       ++i)
    CapDevCardParseFontLine(b, line, reported);
  // False when at least one of the eight fonts was not reported; such a font keeps the name "Not
  // Loaded".
  return all();
}

bool CapDevCardGetCharWidth(CaptionDeviceBlock* b, int font, uint8_t code, uint8_t* pWidth) {
  if (pWidth != nullptr) *pWidth = 0;
  // Before each query a stale reply is drained; the reply of the query before has been read, so a short
  // quiet time does (a full line time would add a tenth of a second to each of the 224 queries of a font).
  if (!IsDigital(b)) DrainLines(b, 5);
  // The query is built in the block's own output buffer, so a caption waiting there is lost. The
  // buffer is emptied again after the write.
  CapDevClearOutput(b);
  b->Status = kCapDevStatusOk;
  char head[24];
  std::snprintf(head, sizeof head, R"(\F%d\\\SH\\)", font);
  CapDevAppendText(b, head);
  // Goes through the same conversion as caption text, so the width belongs to the bytes a caption
  // would send.
  CapDevCardPutChar(b, code, font);
  CapDevAppendText(b, R"(\SS\\)");
  // The query selects the font on the card behind the builders' back: the next caption selects again.
  b->CardCurrentFont = -1;
  const bool written = CapDevCardWrite(b, b->Out, b->OutLen);
  CapDevClearOutput(b);
  if (!written) return false;
  if (IsSerialCard(b) && b->Link != nullptr) b->Link->FlushOutput();
  static thread_local char line[kCapDevOutMax + 1];
  for (int i = 0; i < kCapDevCardMaxReplyLines; ++i) {
    if (!CapDevCardReadLine(b, line, kCapDevOutMax, 3000)) return false;
    int width = 0;
    // Lines that carry no width are skipped, and the first one that does gives the answer.
    if (CapDevCardParseWidthReply(line, &width)) {
      // Widths are kept in one byte, so a larger value is held at 255.
      if (pWidth != nullptr) *pWidth = static_cast<uint8_t>(width > 255 ? 255 : width);
      return true;
    }
  }
  return false;
}

bool CapDevCardUploadFontData(CaptionDeviceBlock* b, int font, const uint8_t* data, int length) {
  ClearPending(b);
  char cmd[24];
  std::snprintf(cmd, sizeof cmd, R"(\DF\%d\\)", font);
  if (!WriteText(b, cmd)) return false;
  SleepMilliseconds(100);
  // Without data only the command that opens the upload is sent, and the caller can write the font
  // bytes itself.
  if (data != nullptr) {
    if (!CapDevCardWrite(b, data, length)) return false;
    SleepMilliseconds(500);
  }
  return true;
}

bool CapDevCardUploadFontFile(CaptionDeviceBlock* b, int font, const char* path) {
  // The path stands between brackets inside a command, where a backslash or a closing bracket
  // would end it early.
  if (path == nullptr || std::strchr(path, '\\') != nullptr || std::strchr(path, ']') != nullptr) return false;
  ClearPending(b);
  // Font 3 and the path C:/a.fnt give \DF\3\[C:/a.fnt]\\\SA\\.
  std::string cmd = R"(\DF\)" + std::to_string(font) + R"(\[)" + path + R"(]\\\SA\\)";
  if (!WriteText(b, cmd.c_str())) return false;
  char buf[21];
  // The first reply line of any content counts as success. Twelve tries of 3 seconds with pauses
  // of 100 ms give up after about 37 seconds.
  for (int i = 0; i < 12; ++i) {
    if (CapDevCardReadLine(b, buf, 20, 3000)) return true;
    SleepMilliseconds(100);
  }
  return false;
}
