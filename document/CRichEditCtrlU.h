// The rich-edit control model that caption text lives in: UTF-16 text with "\r" paragraph marks (as
// rich-edit controls count it: one unit per mark, no mark after the last paragraph), one character format
// per unit, one alignment per paragraph, a selection and a typing format. It has no window; the GUI edits
// it through its own editor and tests and batch jobs use it directly.
//
// Lines: a line is a hard line (a paragraph) unless a layout width is given with SetLayoutWidth; then long
// paragraphs also break at spaces to that many characters. Row line counts and the caption device layout
// rely on hard lines, so the caption controls leave the width at 0.
#pragma once

#include "document/RichTextContent.h"
#include "document/RichTextFormat.h"

#include <cstdint>
#include <string>
#include <vector>

class CRichEditCtrlU {
public:
  CRichEditCtrlU();
  virtual ~CRichEditCtrlU() = default;

  // The control is created hidden on a parent; the model needs only its style and id.
  bool Create(uint32_t dwStyle = 0, uint32_t nID = 0);
  uint32_t GetDlgCtrlID() const { return m_nID; }

  // Whole text in UTF-16 ("\r" between paragraphs).
  void GetTextEx(std::u16string& text) const { text = m_c.text; }
  std::u16string GetTextEx() const { return m_c.text; }
  // Replaces the text; CR LF and LF become "\r"; the text takes the default character format and the
  // paragraphs the alignment of the first paragraph. An empty text empties the control.
  void SetTextEx(const std::u16string& text);
  long GetTextLengthEx() const { return static_cast<long>(m_c.text.size()); }
  long GetTextLength() const { return GetTextLengthEx(); }
  std::u16string GetTextRange(long nFirst, long nLast) const;

  // Selection: positions 0 to the text length; (0, -1) selects all; a negative start removes the
  // selection (caret at the end of the old selection).
  void SetSel(long nStartChar, long nEndChar);
  void GetSel(long& nStartChar, long& nEndChar) const;
  std::u16string GetSelText() const;
  // Replaces the selection (or inserts at the caret); the new text takes the typing format; the caret
  // moves after it. CR LF and LF become "\r".
  void ReplaceSel(const std::u16string& text, bool bCanUndo = false);
  void Clear() { ReplaceSel(u""); }  // deletes the selection

  // Character formats. The selection's: mask bits cleared for fields that vary over it; an empty
  // selection gives the typing format. The setter applies the masked fields to the selection, or to the
  // typing format when the selection is empty. Both return the mask of the format.
  uint32_t GetSelectionCharFormat(CHARFORMAT2W& cf) const;
  bool SetSelectionCharFormat(const CHARFORMAT2W& cf);
  bool SetSelectionCharFormat(const CHARFORMATW& cf) { return SetSelectionCharFormat(CHARFORMAT2W(cf)); }
  uint32_t GetSelectionCharFormat(CHARFORMATW& cf) const;
  // The default format: what SetTextEx text and an empty control's typing take.
  uint32_t GetDefaultCharFormat(CHARFORMAT2W& cf) const;
  uint32_t GetDefaultCharFormat(CHARFORMATW& cf) const;
  bool SetDefaultCharFormat(const CHARFORMAT2W& cf);
  bool SetDefaultCharFormat(const CHARFORMATW& cf) { return SetDefaultCharFormat(CHARFORMAT2W(cf)); }
  // The format of the character at a position (the typing format at or after the end).
  CHARFORMAT2W GetCharFormatAt(long nPos) const;

  // Paragraph format (alignment) of the paragraphs the selection touches.
  uint32_t GetParaFormat(PARAFORMAT2& pf) const;
  bool SetParaFormat(const PARAFORMAT2& pf);
  uint16_t GetParagraphAlignment(long nParagraph) const;

  // Lines (see the file comment). Indexes are 0-based; -1 means the caret's line.
  int GetLineCount() const;
  long LineIndex(int nLine = -1) const;        // position of the line's first character; -1 past the end
  int LineLength(long nCharIndex = -1) const;  // length of the line holding that position, mark excluded
  int LineFromChar(long nIndex = -1) const;
  int GetLine(int nLine, std::u16string& text) const;  // the line's text, mark excluded; its length
  void SetLayoutWidth(int nChars);  // 0: hard lines only
  int GetLayoutWidth() const { return m_nLayoutWidth; }

  void LimitText(long nChars = 0) { m_nLimit = nChars; }  // 0: no limit
  long GetLimitText() const { return m_nLimit; }
  void SetBackgroundColor(bool bSysColor, COLORREF cr);
  COLORREF GetBackgroundColor() const { return m_crBackground; }
  void SetModify(bool bModified = true) { m_bModified = bModified; }
  bool GetModify() const { return m_bModified; }

  // The model behind the control, for the RTF reader and writer and the text helpers.
  const CRichTextContent& Content() const { return m_c; }
  void SetContent(CRichTextContent content);

  // Replaces [nFirst, nLast) with text in one format; new paragraphs take the alignment of the paragraph
  // the range starts in. Positions are clamped to the text.
  void ReplaceRange(long nFirst, long nLast, const std::u16string& text, const CHARFORMAT2W& cf);
  // Deletes every unit whose flag is set, in one pass (paragraph marks take their paragraph along).
  void DeleteUnits(const std::vector<bool>& del);

protected:
  CRichTextContent m_c;
  CHARFORMAT2W m_cfDefault;
  long m_nSelStart = 0;
  long m_nSelEnd = 0;
  bool m_bTypingSet = false;  // a format set on an empty selection, kept until the selection moves
  CHARFORMAT2W m_cfTyping;
  int m_nLayoutWidth = 0;
  long m_nLimit = 0;
  COLORREF m_crBackground = 0xFFFFFF;
  bool m_bModified = false;
  uint32_t m_nID = 0;

  CHARFORMAT2W TypingFormat() const;
  long ClampPos(long p) const;
  int ParagraphOf(long pos) const;  // paragraph index of a position
  struct LineSpan {
    long start;
    long length;  // without the paragraph mark
  };
  const std::vector<LineSpan>& Lines() const;  // the layout, cached until the next change
  void Changed();                               // after every change of text or layout width
  mutable std::vector<LineSpan> m_lines;
  mutable bool m_bLinesValid = false;
};
