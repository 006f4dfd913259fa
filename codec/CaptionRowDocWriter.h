// Writes decoded caption rows into a program of the document: a row is inserted at the decoder's current
// row with its start time, display mode, positions and justification; its text is composed as rich text
// in the document's caption edit control (colour, italic, underline, flash as bold, background) and
// stored as RTF; its V-chip rating and WebTV link go into the program's trigger pools.
#pragma once

#include "codec/ICaptionRowSink.h"

class CQuilloDoc;
class CCaptionEditCtrl;

class CCaptionRowDocWriter : public ICaptionRowSink {
public:
  // pCtrl: the composing control; null takes the document's.
  CCaptionRowDocWriter(CQuilloDoc& doc, CCaptionEditCtrl* pCtrl, int nFirstRow);
  bool WriteRow(const CaptionRowOut& row) override;
  int GetNextRow() const { return m_nNextRow; }

private:
  CQuilloDoc& m_doc;
  CCaptionEditCtrl* m_pCtrl;
  int m_nNextRow;
};
