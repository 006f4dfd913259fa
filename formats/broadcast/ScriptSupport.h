// What the caption-data and subtitle-script files of this folder share: caption text composed character by
// character (bold, italic, underline, colour) and stored as a row's RTF, a row's text laid out as the caption
// device shows it, UTF-8 bytes of caption text, and the time-ordering check of the script writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CTimecode.h"
#include "document/RichTextFormat.h"
#include "document/FormatContext.h"

class CQuilloDoc;
class CGridRow;
class ICaptionDataService;
class IReporter;

// Caption text being composed: characters with their format, lines separated by paragraph marks.
class CComposedText {
public:
  struct Format {
    bool bBold = false, bItalic = false, bUnderline = false;
    bool bColour = false;  // a text colour is set (else the automatic colour)
    COLORREF crColour = 0;
    bool operator==(const Format&) const = default;
  };

  void Append(char16_t ch, const Format& f);
  void NewLine() { Append(u'\r', Format()); }
  void Clear() { m_text.clear(); m_formats.clear(); }
  bool Empty() const { return m_text.empty(); }
  // TRUE when no character but blanks and line breaks is there.
  bool IsBlank() const;
  const std::u16string& Text() const { return m_text; }
  int LineCount() const;
  // Gives every character the attributes set in `f` (bold, italic, underline) or its colour.
  void AddToAll(bool bBold, bool bItalic, bool bUnderline);
  void ColourAll(COLORREF cr);
  // Removes blanks and line breaks at the end.
  void TrimTrailing();
  // The text as RTF: each line a paragraph with `alignment`, each character `base` with its format.
  std::string ToRtf(const CHARFORMAT2W& base, uint16_t alignment = PFA_CENTER) const;

private:
  std::u16string m_text;
  std::vector<Format> m_formats;
};

// The grid font of the current program as the base format of composed rows (face and size, automatic colour).
CHARFORMAT2W ComposeBaseFormat(const CQuilloDoc& doc);

// One laid-out line of a caption: its characters with one attribute word each (colour index in bits 0-3,
// 0x10 italic, 0x20 underline, 0x40 bold).
struct LaidOutLine {
  std::u16string text;
  std::vector<uint16_t> attrs;
};

// Lays a row's RTF out on the device of `service` with `info` (mode, rows, indent, justification as the
// caller set them). Returns the layout's error id (0, 9207 no rows, 9208, 9204); `lines` gets each row's
// characters from its first non-blank one.
int LayoutRowText(ICaptionDataService& service, const std::string& rtf, CaptionLayoutInfo& info,
                  std::vector<LaidOutLine>& lines);

// Sets a layout record for a horizontal position: 0.0 left, -1.0 centre, -2.0 right, any other value a
// positioned line at column 32 x position (rounded), and a vertical position (bottom when none).
void SetLayoutAlignment(CaptionLayoutInfo& info, float fHorz, float fVert, int nJustify);

// Caption text as UTF-8 bytes: the music-note code U+00A7 as E2 99 AA (U+266A), a surrogate pair as its four
// bytes, every other unit by its code point (an unpaired surrogate as U+FFFD).
std::string ToUtf8Bytes(std::u16string_view text);

// The time-code text of a row's start, empty when the row has none.
std::string StartText(const CQuilloDoc& doc, int nRow);

// The ordering rule of the script writers: the reference is the first start that is not 00:00:00:00; a
// start earlier than it is out of order.
class COrderCheck {
public:
  // FALSE when `start` lies before the reference.
  bool Check(const CTimecode& start) {
    if (m_bHave) return !(start < m_ref);
    if (start.GetFrames() != 0) {
      m_ref = start;
      m_bHave = true;
    }
    return true;
  }

private:
  CTimecode m_ref;
  bool m_bHave = false;
};

// Reports the ordering error 9058 for a row: shown, or in batch mode written to standard error.
void ReportOrderError(IReporter& reporter, int nRow);

// Appends a row with the start time text and (optionally) RTF text and positions; null when the program
// takes no more rows.
CGridRow* AppendTimedRow(CQuilloDoc& doc, const std::string& strStart);

// Saves the document's two line-breaking settings and suspends them for a reader run (the limit becomes 9999,
// `nClearBits` of the options cleared); the destructor puts them back.
class CBreakSettingsScope {
public:
  CBreakSettingsScope(CQuilloDoc& doc, int32_t nClearBits);
  ~CBreakSettingsScope();
  CBreakSettingsScope(const CBreakSettingsScope&) = delete;
  CBreakSettingsScope& operator=(const CBreakSettingsScope&) = delete;

private:
  CQuilloDoc& m_doc;
  int32_t m_nCharsPerLine;
  int32_t m_nBreakOption;
};

// The text without blanks, TABs and line-end characters at either end.
std::u16string TrimWhite(std::u16string_view s);

// The 16-bit little-endian units of UTF-16 text, each unit two bytes.
void AppendUtf16Le(std::string& out, std::u16string_view text);
