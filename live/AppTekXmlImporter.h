// The speech recogniser's XML word list (import type 117): one item element per recognised word, the word in
// its orth element and its times in seconds in the start= and end= attributes of its samples element. The
// words are gathered into pop-on captions of two lines of at most 32 characters, centred at the bottom, each
// starting at its first word; an empty row at the last word's end clears the screen.
//
// Also the small text routines the speech services share: one code point as UTF-8, an attribute's value in a
// tag's text and the first unsigned decimal number of a text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "document/CTimecode.h"
#include "formats/broadcast/CTriggerListImport.h"
#include "formats/common/DecimalText.h"  // ParseUnsignedDecimal

class CByteSource;
class CQuilloDoc;
struct FormatContext;

// Writes the UTF-8 bytes of the code point into pOut (at least 4 bytes); returns their count, 0 above
// U+10FFFF. A surrogate code point names no character and is written as U+FFFD.
int CodePointToUtf8(int nCodePoint, char* pOut);

// Copies the value that follows the key (such as "start=") in a tag's text into strOut: blanks and quotes
// after the key are skipped and the value runs to the next quote or the end of the text. Without the key
// strOut keeps what it held.
void ExtractAttributeValue(std::string_view text, std::string_view key, std::string& strOut);


// A recognised word's bytes as caption characters: whole UTF-8 sequences decode, every other byte stands
// for itself; the music note becomes the section sign, the caption text's music note.
std::u16string DecodeCaptionWord(const std::string& bytes);

class AppTekXmlImporter final : public IAppTekXmlImporter {
public:
  AppTekXmlImporter();
  ~AppTekXmlImporter() override;

  // Reads the whole file from its first byte and appends the rows to the current program; returns 0.
  int Import(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) override;

  // Advances the element state by one text token or one tag token.
  void HandleToken(const std::string& token, bool bIsTag);
  // Places the word of the item that just ended.
  void ProcessItem();
  // Appends one caption row of the two lines at the time code.
  void AddCaption(const CTimecode& tc);

  // Longest line of the file in units (bytes, or 16-bit units in UTF-16); the unit after it ends the reading.
  static constexpr int kMaxLineUnits = 3000;
  static constexpr int kMaxCaptionLine = 32;

private:
  void Reset();
  void BreakLine();
  void PlaceWord(const std::u16string& word, double dStart, double dEnd);
  CTimecode TimecodeOf(double dSeconds) const;
  void Tokenise(const std::string& line);

  CQuilloDoc* m_pDoc = nullptr;
  int m_nState = 0;      // 0 outside an item, 1 in an item, 2 in its orth, 3 in its phon, 4 in its score
  int m_nEncoding = -1;  // -1 8-bit, 0 UTF-8, 1 UTF-16 LE, 2 UTF-16 BE
  std::string m_strOrth;
  std::string m_strStart;
  std::string m_strEnd;
  std::u16string m_strLines[2];
  int m_nCurrentLine = 0;
  double m_dCaptionStart = -1.0;
  double m_dLastWordEnd = -1.0;
  double m_dFrameRate = 30.0;
  // The tokeniser's state of one Import call.
  bool m_bInTag = false;
  std::string m_strTag;
};

// The reader as the format context's service (FormatContext::pAppTekXml): each import runs on an importer of
// its own, so the one service serves every run and thread.
class CAppTekXmlService final : public IAppTekXmlImporter {
public:
  int Import(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) override;
};
IAppTekXmlImporter& AppTekXmlService();
