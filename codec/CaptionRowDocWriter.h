// Writes decoded caption rows into a program of the document: a row is inserted at the decoder's current
// row with its start time, display mode, positions and justification; its text (colour, italic, underline,
// flash as bold, background) is stored as the RTF that composing it in a caption edit control gives, written
// straight from the row's units unless the caller composes in a control of its own; its V-chip rating and
// WebTV link go into the program's trigger pools.
#pragma once

#include "codec/ICaptionRowSink.h"
#include "document/RichTextContent.h"

#include <string>
#include <string_view>
#include <vector>

class CQuilloDoc;
class CCaptionEditCtrl;

class CCaptionRowDocWriter : public ICaptionRowSink {
public:
  // pCtrl: the composing control; null takes the document's.
  CCaptionRowDocWriter(CQuilloDoc& doc, CCaptionEditCtrl* pCtrl, int nFirstRow);
  bool WriteRow(const CaptionRowOut& row) override;
  int GetNextRow() const { return m_nNextRow; }

private:
  // Writes the RTF that composing the row in the control would store, straight from the row's units; FALSE
  // (nothing stored) for a text the control would change first or whose RTF would be read back.
  bool StoreComposedRtf(int nRow, const CaptionRowOut& row, const CCaptionEditCtrl& ctrl);
  // Keeps with the row's stored text the cells that reading it back gives, from the units it was written
  // from (the formats and keys of StoreComposedRtf), unless the text has them already.
  void KeepCells(int nRow, std::u16string_view text);

  CQuilloDoc& m_doc;
  CCaptionEditCtrl* m_pCtrl;
  int m_nNextRow;
  // Kept from row to row: the formats of a row, a format a unit and the written RTF.
  CRichTextFormatPool m_pool;
  std::vector<uint8_t> m_keys;
  std::string m_rtf;
  std::vector<uint16_t> m_words;  // the words of the cells KeepCells works out
};
