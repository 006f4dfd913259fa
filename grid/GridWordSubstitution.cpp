// Live word substitution in the caption cell: the word just completed becomes its replacement.
#include <string>

#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CWordSubstitutionList.h"
#include "grid/CFormGridCore.h"
#include "grid/GridColumns.h"

bool CFormGridCore::SubstituteTypedWord(char16_t ch) {
  static constexpr std::u16string_view kTriggers = u" ,;:.!?";
  if (kTriggers.find(ch) == std::u16string_view::npos || !m_pWordList) return false;
  if (!m_editor.bActive || m_editor.nRow <= 0 || m_editor.nCol != COL_TEXT) return false;
  const long caret = m_editor.nSelStart;
  if (caret != m_editor.nSelEnd || caret <= 0) return false;
  CCaptionEditCtrl w;
  w.SetRtf(m_editor.value);
  const std::u16string text = w.GetTextEx();
  if (text.empty() || static_cast<size_t>(caret) > text.size()) return false;
  const bool bPunct = ch != u' ';
  const bool bTranscription = m_pCfg && m_pCfg->m_TranscriptionMode2;
  // In Transcription Edit Mode a punctuation mark typed before more text is the transcription keys'; a
  // sentence end there splits the row, which the row splitting does, so it is not substituted either.
  if (bTranscription && bPunct && static_cast<size_t>(caret) < text.size() && text[caret] != u' ') return false;
  if (bTranscription && (ch == u'.' || ch == u'!' || ch == u'?')) return false;
  const char16_t before = text[caret - 1];
  if (before == u'\r' || (before == u' ' && ch == u' ')) return false;
  long start = caret;
  while (start > 0 && text[start - 1] != u' ' && text[start - 1] != u'\r') --start;
  std::u16string replacement;
  if (start == caret || !m_pWordList->LookupLive(text.substr(start, caret - start), replacement) || replacement.empty())
    return false;
  const int row = m_editor.nRow;
  // First the typed character, one undoable step with the caret before it...
  OnEditorSelection(caret, caret);
  w.ReplaceRange(caret, caret, std::u16string(1, ch), w.GetCharFormatAt(caret - 1));
  OnEditorChanged(w.GetRtf(), caret + 1, caret + 1);
  // ...then the word replaced, a second one, the caret after the replacement and the character.
  const long after = start + static_cast<long>(replacement.size()) + 1;
  w.ReplaceRange(start, caret, replacement, w.GetCharFormatAt(start));
  OnEditorChanged(w.GetRtf(), after, after);
  if (m_editor.bActive && m_editor.nRow == row) SetEditorSelection(after, after);
  RefreshGrid(2);
  return true;
}
