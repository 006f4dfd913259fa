// The spelling check of the caption text: the row loop with its passes, one row's problems and the
// operator's decisions, and the dictionaries of the language.
#include "grid/GridSpellCheck.h"

#include <algorithm>

#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGridCore.h"
#include "grid/CSpellChecker.h"
#include "grid/GridColumns.h"
#include "platform/Folders.h"

namespace {

// Loads the language's dictionary and user dictionary, with the messages of a failed load.
void LoadSpellDictionaries(CFormGridCore& grid, CSpellChecker& checker, int nLanguage) {
  CConfiguration* const pCfg = grid.GetConfiguration();
  IGridHost* const pHost = grid.GetHost();
  const std::string program = GetProgramFolder(pCfg ? pCfg->m_ExePath : std::string());
  const std::string folder = CreateDefaultUserDictionaries(program);
  const SpellLanguageInfo& lang = GetSpellLanguage(nLanguage);
  // Without a folder the path is just the language's file name, and the path for the words to
  // consider changing is derived from it too.
  const std::string user = folder.empty() ? std::string(lang.pszUserDictionary) : folder + "/" + lang.pszUserDictionary;
  // A failed load is only reported. The function returns nothing, so the check goes on with
  // whatever the checker holds.
  if (!checker.LoadDictionary(nLanguage, SpellDictionaryFolders(program)))
    grid.Message("Spell Check Error:\nError loading main dictionary files.");
  int status = checker.LoadUserDictionary(user);
  // Only status -19 offers the repair, and only a result of 0 leads to a second load. Its status
  // replaces the first, so the message below reports the last attempt.
  if (status == -19 && pHost && pHost->RepairUserDictionary(user, lang.pszName) == 0)
    status = checker.LoadUserDictionary(user);
  if (status != 0)
    grid.Message("Spell Check Error:\nError " + std::to_string(status) + " loading user dictionary file:\n" + user);
  const std::string consider = ConsiderChangingPath(user);
  if (const int c = checker.LoadConsiderChanging(consider); c != 0)
    grid.Message("Spell Check Error:\nError " + std::to_string(c) +
                 " loading the list of words to consider changing:\n" +
            consider);
}

// Checks one row's caption text until it is done: FALSE when the check is to stop. A changed text is
// stored as one undo step.
bool SpellCheckRow(CFormGridCore& grid, CSpellChecker& checker, int nRow, int& nLanguage) {
  IGridHost* const pHost = grid.GetHost();
  // Each turn checks the row from its first character with a freshly loaded text and an empty
  // history. Only Resume leads to another turn; every other way out returns.
  for (;;) {
    if (!grid.MoveCurrentCell(nRow, COL_TEXT)) return false;
    CCaptionEditCtrl w;
    w.SetRtf(grid.GetStoreValue(nRow, COL_TEXT));
    bool bModified = false, bResume = false;
    // Offset where the next search starts. Each decision has to move it, or change the text or the
    // word lists, or the same problem comes up again.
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
    // The history lives for one turn of one row, so Undo cannot reach back into an earlier row.
    std::vector<Step> history;
    // A change shows in the row's cell as soon as it is made (stored without an undo step); the row's
    // decisions become one undo step when the row is done.
    const std::string original = grid.GetStoreValue(nRow, COL_TEXT);
    auto store = [&] {
      grid.TransferCurrentCell(false, true);
      grid.StoreCell(nRow, COL_TEXT, w.GetRtf());
    };
    // The original text is put back without an undo step before the final text is set. Otherwise
    // the undo step would start from the last intermediate text that store() wrote, not from the
    // row as it was before the check.
    auto commit = [&] {
      grid.TransferCurrentCell(false, true);
      if (!bModified) return;
      grid.StoreCell(nRow, COL_TEXT, original);
      grid.SetCellValue(nRow, COL_TEXT, w.GetRtf());
    };
    while (!bResume && checker.NextProblem(w.GetTextEx(), from, p)) {
      const long len = static_cast<long>(p.word.size());
      // Example: in "go the the end" with the second "the" reported at offset 7, an empty
      // replacement moves first back to 6 and removes offsets 6 to 10. That leaves "go the end",
      // with the search going on at 6.
      auto replace = [&](const std::u16string& by) {
        long first = p.nOffset;
        if (by.empty()) {
          // A deleted word takes the blanks before it along.
          const std::u16string t = w.GetTextEx();
          while (first > 0 && t[first - 1] == u' ') --first;
        }
        w.ReplaceRange(first, p.nOffset + len, by, w.GetCharFormatAt(p.nOffset));
        // The search goes on behind the inserted text, so a replacement is not checked itself and
        // cannot be replaced over and over.
        from = first + static_cast<long>(by.size());
        bModified = true;
        store();
      };
      std::u16string repl;
      // A word with a Change All rule is replaced without asking and gets no entry of its own in
      // the history.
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
      if (grid.ActivateEditor(p.nOffset)) grid.SetEditorSelection(p.nOffset, p.nOffset + len);
      bool bDecided = false;
      // The same problem is asked again until a decision settles it. Suggest, Language, a declined
      // dictionary edit and an Undo with nothing to take back all leave bDecided false.
      while (!bDecided) {
        prob.bCanUndo = !history.empty();
        SpellCheckDecision d = pHost ? pHost->AskSpelling(prob) : SpellCheckDecision{};
        if (d.word.empty()) d.word = p.word;
        // The snapshot is taken before the decision is carried out, so it holds the text and the
        // modified flag as they were when the word was asked about.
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
            // Ignore All may have entered two words, the one in the decision and the one found in
            // the text, so both are taken out.
            if (last.action == SpellAction::IgnoreAll) {
              checker.RemoveIgnoreAll(last.word);
              checker.RemoveIgnoreAll(last.problem);
            }
            if (last.action == SpellAction::ChangeAll) checker.RemoveChangeAll(last.problem);
            if (last.action == SpellAction::Add && !checker.RemoveFromUserDictionary(last.word))
              grid.Message("Spell Check Error:\nThe word could not be taken out of the user dictionary file:\n" +
                           checker.UserDictionaryPath());
            w.SetRtf(last.strRtf);
            // The saved offset is that of the word itself, so the search finds it again and asks
            // anew.
            from = last.nFrom;
            bModified = last.bModified;
            if (last.action == SpellAction::Change || last.action == SpellAction::ChangeAll) store();
            bDecided = true;
            break;
          }
          case SpellAction::EditDictionary: {
            std::vector<std::u16string> words = checker.UserWords();
            if (pHost && pHost->EditUserDictionary(words, checker.UserDictionaryPath())) {
              if (!checker.SetUserWords(words))
                grid.Message("Spell Check Error:\nThe user dictionary file could not be written:\n" +
                             checker.UserDictionaryPath());
              // The word is looked at again: the edited list may accept it now.
              from = p.nOffset;
              bDecided = true;
            }
            break;
          }
          // Changes already made in this row are kept as an undo step; the false result then ends
          // the whole pass.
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
            // nLanguage refers to the caller's variable, so the new language also holds for the
            // rows that follow and is saved at the end of the run.
            nLanguage = ClampSpellLanguage(d.nLanguage);
            LoadSpellDictionaries(grid, checker, nLanguage);
            prob.nLanguage = nLanguage;
            prob.suggestions = prob.bDoubled ? std::vector<std::u16string>() : checker.Suggest(d.word);
            break;
          case SpellAction::Ignore:
            from = p.nOffset + len;
            bDecided = true;
            break;
          case SpellAction::IgnoreAll:
            checker.IgnoreAll(d.word);
            // The decision can carry a different word than the text. The word as found is entered
            // as well, or its next occurrence would be reported again.
            if (d.word != p.word) checker.IgnoreAll(p.word);
            from = p.nOffset + len;
            bDecided = true;
            break;
          case SpellAction::Add:
            if (!checker.AddToUserDictionary(d.word))
              grid.Message("Spell Check Error:\nThe word could not be added to the user dictionary file:\n" +
                           checker.UserDictionaryPath());
            from = p.nOffset + len;
            bDecided = true;
            break;
          case SpellAction::ChangeAll:
            // An empty replacement makes no rule: it deletes this occurrence only, and later ones
            // are asked about.
            if (!d.replacement.empty()) checker.ChangeAll(p.word, d.replacement);
            [[fallthrough]];
          case SpellAction::Change:
            replace(d.replacement);
            bDecided = true;
            break;
        }
      }
    }
    // Committing comes before the next turn, so that a resumed row is reloaded with the changes
    // made so far.
    commit();
    if (!bResume) return true;
  }
}

}  // namespace

bool SpellCheck(CFormGridCore& grid) {
  CQuilloDoc* const pDoc = grid.GetDocument();
  CConfiguration* const pCfg = grid.GetConfiguration();
  IGridHost* const pHost = grid.GetHost();
  if (!pDoc || !pHost || grid.IsReadOnly()) return false;
  // The cell being edited is committed first, because the check reads the stored text.
  grid.TransferCurrentCell(true, true);
  pHost->EscapePressed();  // a press from before the command does not count
  const int startRow = grid.CurrentCellRow(), startCol = grid.CurrentCol();
  const int count = grid.GetRowCount();
  const std::vector<int> sel = grid.GetSelectedRows();
  int first = 1, last = 1;
  // Two or more selected rows propose the whole span between the first and last entry, including
  // unselected rows: 3 and 7 propose 3 to 7. Otherwise the current row is proposed, or row 1 if
  // there is none.
  if (sel.size() < 2) {
    first = last = grid.CurrentCellRow() > 0 ? grid.CurrentCellRow() : 1;
  } else {
    first = sel.front();
    last = sel.back();
  }
  int language = ClampSpellLanguage(pCfg ? pCfg->m_SpellCheckLanguage : 0);
  if (!pHost->EditSpellCheckRange(first, last, language)) {
    pHost->EndSpellCheck();
    return false;
  }
  // The host may return any numbers. With 10 rows, a range of 15 to 4 becomes 10 to 10. The inner
  // max keeps the upper bound at 1 or more, since std::clamp needs bounds in order even for an
  // empty grid.
  first = std::clamp(first, 1, std::max(1, count));
  last = std::clamp(last, first, std::max(1, count));
  language = ClampSpellLanguage(language);
  if (pCfg) pCfg->m_SpellCheckLanguage = language;
  CSpellChecker checker;
  LoadSpellDictionaries(grid, checker, language);
  // From here on there is no early return: the flag and the shuttling setting must be put back at
  // the end, also after a stop.
  grid.m_bSpellCheckRunning = true;
  int shuttle = 0;
  if (pCfg) {
    shuttle = pCfg->m_EnableVideoFileAutoShuttling;
    pCfg->m_EnableVideoFileAutoShuttling = 0;
  }
  // The language is captured by reference, so a change made in one pass carries over to the next.
  auto pass = [&](int a, int b) {
    pHost->ProgressStart("Spell Checking", b - a + 1);
    bool ok = true;
    for (int r = a; r <= b && ok; ++r) {
      pHost->ProgressStep(r - a + 1);
      std::u16string plain;
      pDoc->GetRowPlainText(r, plain);
      if (!plain.empty() && !SpellCheckRow(grid, checker, r, language)) ok = false;
      // Escape is looked at only between rows, after the row's changes are committed. Answering No
      // goes on with the next row.
      if (ok && pHost->EscapePressed() &&
          grid.Message("Are you sure you want to abort the spell checking?", ReportButtons::YesNo,
                       ReportIcon::Question) == ReportAnswer::Yes)
        ok = false;
    }
    pHost->ProgressEnd();
    return ok;
  };
  bool ok = pass(first, last);
  // ok means that nothing stopped the run, complete that all rows were covered. Declining the rest
  // leaves ok true but suppresses the completion message.
  bool complete = ok;
  if (ok && !(first == 1 && last == count)) {
    if (grid.Message("Spell Check has completed checking the selected rows.\nDo you want to continue checking the "
                     "rest of the rows?",
                     ReportButtons::YesNo, ReportIcon::Warning) == ReportAnswer::Yes) {
      // The rest is checked downwards first and then from the top: with 10 rows and 4 to 6 done,
      // rows 7 to 10 follow, then 1 to 3.
      if (last < count) ok = pass(last + 1, count);
      if (ok && first > 1) ok = pass(1, first - 1);
      complete = ok;
    } else {
      complete = false;
    }
  }
  if (complete) grid.Message("The spell check is complete.", ReportButtons::Ok, ReportIcon::Information);
  if (pCfg) {
    // Saved a second time because the operator may have switched the language during the run.
    pCfg->m_SpellCheckLanguage = language;
    pCfg->m_EnableVideoFileAutoShuttling = shuttle;
  }
  grid.m_bSpellCheckRunning = false;
  // After a stop the current cell stays at the row where the check ended; otherwise it returns to
  // where it was before the command.
  if (ok && startRow > 0 && startRow <= grid.GetRowCount()) {
    grid.ClearSelection();
    grid.MoveCurrentCell(startRow, startCol);
  }
  grid.RefreshGrid(4);
  pHost->EndSpellCheck();
  return ok;
}

// The leading :: selects the free function; without it the name would find this member, which
// takes no argument.
bool CFormGridCore::SpellCheck() { return ::SpellCheck(*this); }
