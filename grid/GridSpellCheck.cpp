// The spelling check of the caption text: the row loop with its passes, one row's problems and the
// operator's decisions, and the dictionaries of the language.
#include <algorithm>

#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGridCore.h"
#include "grid/CSpellChecker.h"
#include "grid/GridColumns.h"
#include "platform/Folders.h"

void CFormGridCore::LoadSpellDictionaries(CSpellChecker& checker, int nLanguage) {
  const std::string program = GetProgramFolder(m_pCfg ? m_pCfg->m_ExePath : std::string());
  const std::string folder = CreateDefaultUserDictionaries(program);
  const SpellLanguageInfo& lang = GetSpellLanguage(nLanguage);
  const std::string user = folder.empty() ? std::string(lang.pszUserDictionary) : folder + "/" + lang.pszUserDictionary;
  if (!checker.LoadDictionary(nLanguage, SpellDictionaryFolders(program)))
    Message("Spell Check Error:\nError loading main dictionary files.");
  int status = checker.LoadUserDictionary(user);
  if (status == -19 && m_pHost && m_pHost->RepairUserDictionary(user, lang.pszName) == 0)
    status = checker.LoadUserDictionary(user);
  if (status != 0)
    Message("Spell Check Error:\nError " + std::to_string(status) + " loading user dictionary file:\n" + user);
  const std::string consider = ConsiderChangingPath(user);
  if (const int c = checker.LoadConsiderChanging(consider); c != 0)
    Message("Spell Check Error:\nError " + std::to_string(c) + " loading the list of words to consider changing:\n" +
            consider);
}

bool CFormGridCore::SpellCheckRow(CSpellChecker& checker, int nRow, int& nLanguage) {
  for (;;) {
    if (!MoveCurrentCell(nRow, COL_TEXT)) return false;
    CCaptionEditCtrl w;
    w.SetRtf(GetStoreValue(nRow, COL_TEXT));
    bool bModified = false, bResume = false;
    long from = 0;
    SpellProblemWord p;
    // The decisions of this row, newest last, with what each changed: Undo takes the last one back and
    // asks about its word again.
    struct Step {
      std::string strRtf;
      long nFrom;
      bool bModified;
      SpellAction action;
      std::u16string word, problem;
    };
    std::vector<Step> history;
    // A change shows in the row's cell as soon as it is made (stored without an undo step); the row's
    // decisions become one undo step when the row is done.
    const std::string original = GetStoreValue(nRow, COL_TEXT);
    auto store = [&] {
      TransferCurrentCell(false, true);
      StoreCell(nRow, COL_TEXT, w.GetRtf());
    };
    auto commit = [&] {
      TransferCurrentCell(false, true);
      if (!bModified) return;
      StoreCell(nRow, COL_TEXT, original);
      SetCellValue(nRow, COL_TEXT, w.GetRtf());
    };
    while (!bResume && checker.NextProblem(w.GetTextEx(), from, p)) {
      const long len = static_cast<long>(p.word.size());
      auto replace = [&](const std::u16string& by) {
        long first = p.nOffset;
        if (by.empty()) {
          // A deleted word takes the blanks before it along.
          const std::u16string t = w.GetTextEx();
          while (first > 0 && t[first - 1] == u' ') --first;
        }
        w.ReplaceRange(first, p.nOffset + len, by, w.GetCharFormatAt(p.nOffset));
        from = first + static_cast<long>(by.size());
        bModified = true;
        store();
      };
      std::u16string repl;
      if (p.kind == SpellProblemKind::NotInDictionary && checker.LookupChangeAll(p.word, repl)) {
        replace(repl);
        continue;
      }
      SpellCheckProblem prob;
      prob.nRow = nRow;
      prob.text = w.GetTextEx();
      prob.nOffset = p.nOffset;
      prob.word = p.word;
      prob.strLabel = SpellProblemLabel(p.kind);
      prob.bDoubled = p.kind == SpellProblemKind::DoubledWord;
      // Only a word the dictionary does not know gets suggestions; the other kinds propose their own word.
      if (p.kind == SpellProblemKind::NotInDictionary) prob.suggestions = checker.Suggest(p.word);
      prob.replacement = p.replacement;
      prob.nLanguage = nLanguage;
      // The problem word shown selected in the cell.
      if (ActivateEditor(p.nOffset)) SetEditorSelection(p.nOffset, p.nOffset + len);
      bool bDecided = false;
      while (!bDecided) {
        prob.bCanUndo = !history.empty();
        SpellCheckDecision d = m_pHost ? m_pHost->AskSpelling(prob) : SpellCheckDecision{};
        if (d.word.empty()) d.word = p.word;
        switch (d.action) {
          case SpellAction::Ignore:
          case SpellAction::IgnoreAll:
          case SpellAction::Add:
          case SpellAction::Change:
          case SpellAction::ChangeAll:
            history.push_back({w.GetRtf(), p.nOffset, bModified, d.action, d.word, p.word});
            break;
          default: break;
        }
        switch (d.action) {
          case SpellAction::Undo: {
            if (history.empty()) break;
            const Step last = history.back();
            history.pop_back();
            if (last.action == SpellAction::IgnoreAll) {
              checker.RemoveIgnoreAll(last.word);
              checker.RemoveIgnoreAll(last.problem);
            }
            if (last.action == SpellAction::ChangeAll) checker.RemoveChangeAll(last.problem);
            if (last.action == SpellAction::Add && !checker.RemoveFromUserDictionary(last.word))
              Message("Spell Check Error:\nThe word could not be taken out of the user dictionary file:\n" +
                      checker.UserDictionaryPath());
            w.SetRtf(last.strRtf);
            from = last.nFrom;
            bModified = last.bModified;
            if (last.action == SpellAction::Change || last.action == SpellAction::ChangeAll) store();
            bDecided = true;
            break;
          }
          case SpellAction::EditDictionary: {
            std::vector<std::u16string> words = checker.UserWords();
            if (m_pHost && m_pHost->EditUserDictionary(words, checker.UserDictionaryPath())) {
              if (!checker.SetUserWords(words))
                Message("Spell Check Error:\nThe user dictionary file could not be written:\n" +
                        checker.UserDictionaryPath());
              // The word is looked at again: the edited list may accept it now.
              from = p.nOffset;
              bDecided = true;
            }
            break;
          }
          case SpellAction::Cancel:
            commit();
            return false;
          case SpellAction::Resume:
            bResume = bDecided = true;
            break;
          case SpellAction::Suggest:
            prob.suggestions = checker.Suggest(d.word);
            break;
          case SpellAction::Language:
            nLanguage = ClampSpellLanguage(d.nLanguage);
            LoadSpellDictionaries(checker, nLanguage);
            prob.nLanguage = nLanguage;
            prob.suggestions = prob.bDoubled ? std::vector<std::u16string>() : checker.Suggest(d.word);
            break;
          case SpellAction::Ignore:
            from = p.nOffset + len;
            bDecided = true;
            break;
          case SpellAction::IgnoreAll:
            checker.IgnoreAll(d.word);
            if (d.word != p.word) checker.IgnoreAll(p.word);
            from = p.nOffset + len;
            bDecided = true;
            break;
          case SpellAction::Add:
            if (!checker.AddToUserDictionary(d.word))
              Message("Spell Check Error:\nThe word could not be added to the user dictionary file:\n" +
                      checker.UserDictionaryPath());
            from = p.nOffset + len;
            bDecided = true;
            break;
          case SpellAction::ChangeAll:
            if (!d.replacement.empty()) checker.ChangeAll(p.word, d.replacement);
            [[fallthrough]];
          case SpellAction::Change:
            replace(d.replacement);
            bDecided = true;
            break;
        }
      }
    }
    commit();
    if (!bResume) return true;
  }
}

bool CFormGridCore::SpellCheck() {
  if (!m_pDoc || !m_pHost || IsReadOnly()) return false;
  TransferCurrentCell(true, true);
  m_pHost->EscapePressed();  // a press from before the command does not count
  const int startRow = m_nCurRow, startCol = m_nCurCol;
  const int count = GetRowCount();
  const std::vector<int> sel = GetSelectedRows();
  int first = 1, last = 1;
  if (sel.size() < 2) {
    first = last = m_nCurRow > 0 ? m_nCurRow : 1;
  } else {
    first = sel.front();
    last = sel.back();
  }
  int language = ClampSpellLanguage(m_pCfg ? m_pCfg->m_SpellCheckLanguage : 0);
  if (!m_pHost->EditSpellCheckRange(first, last, language)) {
    m_pHost->EndSpellCheck();
    return false;
  }
  first = std::clamp(first, 1, std::max(1, count));
  last = std::clamp(last, first, std::max(1, count));
  language = ClampSpellLanguage(language);
  if (m_pCfg) m_pCfg->m_SpellCheckLanguage = language;
  CSpellChecker checker;
  LoadSpellDictionaries(checker, language);
  m_bSpellCheckRunning = true;
  int shuttle = 0;
  if (m_pCfg) {
    shuttle = m_pCfg->m_EnableVideoFileAutoShuttling;
    m_pCfg->m_EnableVideoFileAutoShuttling = 0;
  }
  auto pass = [&](int a, int b) {
    m_pHost->ProgressStart("Spell Checking", b - a + 1);
    bool ok = true;
    for (int r = a; r <= b && ok; ++r) {
      m_pHost->ProgressStep(r - a + 1);
      std::u16string plain;
      m_pDoc->GetRowPlainText(r, plain);
      if (!plain.empty() && !SpellCheckRow(checker, r, language)) ok = false;
      if (ok && m_pHost->EscapePressed() &&
          Message("Are you sure you want to abort the spell checking?", ReportButtons::YesNo, ReportIcon::Question) ==
              ReportAnswer::Yes)
        ok = false;
    }
    m_pHost->ProgressEnd();
    return ok;
  };
  bool ok = pass(first, last);
  bool complete = ok;
  if (ok && !(first == 1 && last == count)) {
    if (Message("Spell Check has completed checking the selected rows.\nDo you want to continue checking the rest of "
                "the rows?",
                ReportButtons::YesNo, ReportIcon::Warning) == ReportAnswer::Yes) {
      if (last < count) ok = pass(last + 1, count);
      if (ok && first > 1) ok = pass(1, first - 1);
      complete = ok;
    } else {
      complete = false;
    }
  }
  if (complete) Message("The spell check is complete.", ReportButtons::Ok, ReportIcon::Information);
  if (m_pCfg) {
    m_pCfg->m_SpellCheckLanguage = language;
    m_pCfg->m_EnableVideoFileAutoShuttling = shuttle;
  }
  m_bSpellCheckRunning = false;
  if (ok && startRow > 0 && startRow <= GetRowCount()) {
    ClearSelection();
    MoveCurrentCell(startRow, startCol);
  }
  RefreshGrid(4);
  m_pHost->EndSpellCheck();
  return ok;
}
