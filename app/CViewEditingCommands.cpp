// The main view's editing, time-code and formatting commands (see CViewEditingCommands.h).
#include "app/CViewEditingCommands.h"

#include <cstdio>
#include <functional>

#include "app/IViewHost.h"
#include "app/ViewCommands.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"
#include "grid/CFormGrid.h"
#include "grid/GridMessages.h"
#include "ui/core/CaptionColorTable.h"
#include "ui/core/CommandIds.h"
#include "ui/qt/MessageBox.h"

namespace {

// Builds the table of editing commands that act on the caption grid, and runs Word Substitution
// over the document. Commands() makes rows of id, enable rule and action; apart from the two
// substitution commands, the actions are wrapped so that they do nothing while the view is busy or
// live and end by updating the panel buttons. BuildCommands() registers those rows and adds the
// text colours as an id range. The handlers hold this object and the grid core, so both must
// outlive the registered commands. Rows with the kOwn rule bring an update function that reads the
// current state each time it is called.
const char* const kWordSubstitutionWarning =
    "Execute Word Substitution?\n\n"
    "This will perform a \"Find and Replace All\" operation\n"
    "for every entry in the word substitution list\n"
    "that does not have the flag \"NoNorm\".\n\n"
    "To view/edit the word substitution list\n"
    "select the \"Edit\" menu \"Configure Word Substitution\".\n\n"
    "Warning! You can not undo this operation.";

}  // namespace

// The tests come before the warning, so the operator is not asked to confirm a run that an empty
// list or a live session rules out. A false return leaves the document as it was.
bool CViewEditingCommands::RunWordSubstitution(CFormGridCore& g) {
  CQuilloDoc* doc = m_host.Document();
  const CWordSubstitutionList* list = m_host.WordList();
  if (m_host.IsLive() || !doc || !Config() || !list || list->GetCount() == 0) return false;
  // The setting is tested first, so no box appears when the warning is switched off; any answer
  // other than OK cancels the run.
  if (!Config()->m_WordSubstitutionDisableWarning &&
      ShowMessageBox(m_host.ViewWidget(), kWordSubstitutionWarning, ReportButtons::OkCancel, ReportIcon::Warning) != IDOK)
    return false;
  // The text being typed has to be in the document before the substitution, or the replacement
  // would miss it.
  g.TransferCurrentCell(true, false);
  ApplyWordSubstitution(*doc, *list, Config()->m_WordSubstitutionMatchCase != 0);
  // The open editor still holds the text from before the substitution. It is loaded again so that
  // the next transfer of the cell does not write the old words back.
  g.ReloadEditor();
  g.RefreshGrid(2);
  m_host.UpdatePanelButtonStates();
  return true;
}

void CViewEditingCommands::BuildCommands() {
  CFormGrid* pGrid = m_host.GetGrid();
  if (!pGrid) return;
  RegisterViewCommands(m_host, Commands());
  // Capturing g by reference binds the handlers to the core itself, not to this local name, so
  // they stay valid after the method returns for as long as the grid exists.
  CFormGridCore& g = pGrid->Core();
  m_host.OnCommandRange(kColorCommandFirst, kColorCommandLast, [this, &g](int id) {
    if (m_host.IsBusy() || m_host.IsLive()) return;
    // The command id is passed on as it is; the check mark below turns the same id into a colour
    // with ColorCommandToRgb.
    g.SetTextColor(id, true);
    m_host.UpdatePanelButtonStates();
  });
  m_host.OnUpdateRange(kColorCommandFirst, kColorCommandLast, [this, &g](CCmdUI& ui) {
    COLORREF cr = 0;
    ui.Enable(!m_host.IsBusy());
    // The colour is compared only when the grid gives one for the selection, so the starting value
    // 0 cannot put a check mark on black by accident.
    ui.SetCheck(g.GetSelectionTextColor(cr) && cr == ColorCommandToRgb(ui.GetID()));
  });
}

ViewCommandTable CViewEditingCommands::Commands() {
  CFormGrid* pGrid = m_host.GetGrid();
  if (!pGrid) return {};
  CFormGridCore& g = pGrid->Core();
  using R = ViewRule;
  // A grid operation: not while busy or live, and it ends with the panel buttons brought up to date.
  auto op = [this](std::function<void()> fn) {
    // fn is captured by value because the wrapper outlives this call. The busy and live tests are
    // made when the command runs, separately from the enable rule, which is worked out when the
    // interface is updated.
    return [this, fn] {
      if (m_host.IsBusy() || m_host.IsLive()) return;
      fn();
      m_host.UpdatePanelButtonStates();
    };
  };
  // Makes a row from a pointer to a CFormGridCore method without arguments; an action that needs
  // an argument is written out with op instead. The rule governs only the enabled state: a row
  // with kAlways or kNone still goes through op and does nothing while the view is busy or live.
  auto grid = [&g, op](int nID, ViewRule rule, auto method) {
    return ViewCommand{nID, rule, op([&g, method] { (g.*method)(); })};
  };
  // The enable rule of the formatting commands: not while busy unless AutoSync runs, rows selected.
  auto formatEnabled = [this, &g] {
    const CQuilloDoc* doc = m_host.Document();
    if (!doc) return false;
    if (doc->m_bBusy && !doc->m_bAutoSyncRunning) return false;
    return !g.SelectedBodyRows().empty();
  };
  ViewCommandTable rows = {
      // Rows and text blocks.
      grid(ID_MERGE_ROWS, R::kNotBusyNotLive, &CFormGridCore::MergeRows),
      grid(ID_SPLIT_ROW, R::kNotBusyNotLive, &CFormGridCore::SplitRow),
      grid(ID_PULL_FIRST_WORD, R::kNotBusyNotLive, &CFormGridCore::PullFirstWord),
      grid(ID_PUSH_LAST_WORD, R::kNotBusyNotLive, &CFormGridCore::PushLastWord),
      grid(ID_SQUARE_UP_TEXT_BLOCK, R::kNotBusyNotLive, &CFormGridCore::SquareUpText),
      grid(ID_REFORMAT_CAPTIONS_TO_ROLL_UP, R::kNotBusyNotLive, &CFormGridCore::ReformatToRollUp),
      grid(ID_REFORMAT_CAPTIONS_TO_POP_ON, R::kNotBusyNotLive, &CFormGridCore::ReformatToPopOn),
      grid(ID_ERASE_BLANK_ROWS, R::kNotBusyNotLive, &CFormGridCore::EraseBlankRows),
      grid(ID_COMPRESS_TEXT_BLOCK, R::kNotBusyNotLive, &CFormGridCore::CompressText),
      grid(ID_EXPAND_TEXT_BLOCK, R::kNotBusyNotLive, &CFormGridCore::ExpandText),
      {ID_ALTERNATE_BREAK, R::kOwn,
       op([this, &g] {
         CQuilloDoc* doc = m_host.Document();
         if (!doc) return;
         // The flag is flipped first, so the grid is given the new state: from false, the grid
         // gets true.
         doc->m_bAlternateBreak = !doc->m_bAlternateBreak;
         g.AlternateBreak(doc->m_bAlternateBreak);
       }),
       [this](CCmdUI& ui) {
         const CQuilloDoc* doc = m_host.Document();
         ui.Enable(doc && !m_host.IsBusy() && !m_host.IsLive());
         // The check mark shows the opposite of the flag: it is set while m_bAlternateBreak is
         // false and goes away after the first run sets it to true.
         ui.SetCheck(doc && !doc->m_bAlternateBreak);
       }},
      // Word Substitution over the current program (after the warning unless it is switched off), and the
      // live substitution toggle.
      {ID_WORD_SUBSTITUTION, R::kOwn, [this, &g] { RunWordSubstitution(g); },
       [this](CCmdUI& ui) { ui.Enable(m_host.Document() && !m_host.IsBusy() && !m_host.IsLive()); }},
      {ID_LIVE_WORD_SUBSTITUTION, R::kOwn,
       [this] {
         if (!Config()) return;
         // The setting is a number used as a switch: any value other than 0 becomes 0, and 0
         // becomes 1.
         Config()->m_EnableLiveWordSubstitution = Config()->m_EnableLiveWordSubstitution ? 0 : 1;
         // The live lists are built only on switching on, after the setting has changed; switching
         // off leaves them alone.
         if (Config()->m_EnableLiveWordSubstitution && m_host.WordList()) m_host.WordList()->BuildLiveLists();
       },
       [this](CCmdUI& ui) {
         ui.Enable(Config() != nullptr);
         ui.SetCheck(Config() && Config()->m_EnableLiveWordSubstitution);
       }},
      // Symbols.
      {ID_INSERT_SINGLE_MUSIC_SYMBOL, R::kNotBusyOrOtherMode, op([&g] { g.InsertMusicSymbol(false); })},
      {ID_INSERT_SURROUNDING_MUSIC_SYMBOLS, R::kSymbols, op([&g] { g.InsertMusicSymbol(true); })},
      grid(ID_INSERT_TRANSPARENT_SPACE_SYMBOL, R::kSymbols, &CFormGridCore::InsertTransparentSpace),
      grid(ID_INSERT_BLACK_BOX_SPACE_SYMBOL, R::kSymbols, &CFormGridCore::InsertBlackBoxSpace),
      grid(ID_INSERT_ELLIPSIS, R::kSymbols, &CFormGridCore::InsertEllipsis),
      // Time codes.
      grid(ID_MARK_IN_TIME_CODE, R::kNotBusyNotLive, &CFormGridCore::MarkInTime),
      grid(ID_MARK_OUT_TIME_CODE, R::kNotBusyNotLive, &CFormGridCore::MarkOutTime),
      {ID_SAME_START_TIME, R::kOwn, op([&g] { g.SameStartTime(); }),
       [this, &g](CCmdUI& ui) { ui.Enable(!m_host.IsLive() && g.CanSameStartTime()); }},
      grid(ID_RIPPLE_TIME_CODE, R::kNotBusyNotLive, &CFormGridCore::RippleTimeCodes),
      grid(ID_STRETCH_SHRINK_TIME_CODE, R::kNotBusyNotLive, &CFormGridCore::StretchShrinkTimeCodes),
      grid(ID_INCREMENT_START_TIME_CODE_VALUE, R::kNotBusyNotLive, &CFormGridCore::IncrementStartTime),
      grid(ID_DECREMENT_START_TIME_CODE_VALUE, R::kNotBusyNotLive, &CFormGridCore::DecrementStartTime),
      grid(ID_INCREMENT_STOP_TIME_CODE_VALUE, R::kNotBusyNotLive, &CFormGridCore::IncrementStopTime),
      grid(ID_DECREMENT_STOP_TIME_CODE_VALUE, R::kNotBusyNotLive, &CFormGridCore::DecrementStopTime),
      grid(ID_CALCULATE_SEND_TIME, R::kNotBusyNotLive, &CFormGridCore::CalculateSendTime),
      // Word-count timing.
      grid(ID_FILL_IN_TIME_CODE, R::kNotBusyNotLive, &CFormGridCore::FillInTimeCode),
      grid(ID_TIME_CODE_READING_SPEED, R::kNotBusyNotLive, &CFormGridCore::SetReadingSpeed),
      grid(ID_LIMIT_CAPTION_SUBTITLE_DURATIONS, R::kNotBusyNotLive, &CFormGridCore::LimitDurations),
      grid(ID_VERTICAL_POSITION_REPEAT_LAST_OTHER, R::kNone, &CFormGridCore::RepeatLastVerticalPosition),
      // One-line and one-character moves.
      grid(ID_VERTICAL_POSITION_MOVE_UP_1_LINE, R::kAlways, &CFormGridCore::MoveUpOneLine),
      grid(ID_VERTICAL_POSITION_MOVE_DOWN_1_LINE, R::kAlways, &CFormGridCore::MoveDownOneLine),
      grid(ID_HORIZONTAL_POSITION_MOVE_LEFT_1_CHARACTER, R::kAlways, &CFormGridCore::MoveLeftOneCharacter),
      grid(ID_HORIZONTAL_POSITION_MOVE_RIGHT_1_CHARACTER, R::kAlways, &CFormGridCore::MoveRightOneCharacter),
  };
  // Display modes: checked for the current row's mode.
  const int modes[][2] = {{ID_POP_ON, 0}, {ID_PAINT_ON, 1}, {ID_ROLL_UP_2_LINES, 2}, {ID_ROLL_UP_3_LINES, 3}, {ID_ROLL_UP_4_LINES, 4}, {ID_BLOCK_ROLL_UP, 5}, {ID_PASS_THROUGH, 6}};
  for (const auto& [id, mode] : modes) {
    // A lambda in C++17 cannot capture a structured binding, so the value is copied to a plain
    // constant first. The loops below that unpack pairs do the same.
    const int m = mode;
    rows.push_back({id, R::kOwn, op([&g, m] { g.SetCaptionMode(m); }), [this, &g, m](CCmdUI& ui) {
                      const CQuilloDoc* doc = m_host.Document();
                      CCaptionControl* facade = m_host.CaptionDevice();
                      if (!doc || doc->m_bBusy) {
                        ui.Enable(false);
                        return;
                      }
                      uint16_t cur = 0;
                      // cur starts at 0, the pop-on code in the table above, so a row for which
                      // the document writes no mode is shown as pop-on.
                      doc->GetDisplayMode(g.GetCurrentRow(), cur);
                      bool on = true;
                      if (m == 0 || m == 1 || m == 5) on = !m_host.IsLive();
                      // Pass-through also needs an encoder device; with no device at all the null
                      // pointer ends the test and the command is disabled.
                      if (m == 6) on = facade && facade->IsEncoderDevice() && !m_host.IsLive();
                      ui.Enable(on);
                      ui.SetCheck(cur == m);
                    }});
  }
  // Backgrounds.
  const int backgrounds[][2] = {{ID_NORMAL, 0}, {ID_BLACK_BOX, 1}, {ID_FILL_ROW, 2}, {ID_TRANSPARENT, 3}};
  for (const auto& [id, type] : backgrounds) {
    const int t = type;
    rows.push_back({id, R::kNone, op([&g, t] { g.SetBackgroundMode(t); })});
  }
  // Positions and justification: checked when every selected row has the value.
  const std::pair<int, float> horz[] = {{ID_HORIZONTAL_POSITION_LEFT, 0.0f}, {ID_HORIZONTAL_POSITION_CENTER, -1.0f}, {ID_HORIZONTAL_POSITION_RIGHT, -2.0f}};
  const std::pair<int, float> vert[] = {{ID_VERTICAL_POSITION_TOP, 0.0f}, {ID_VERTICAL_POSITION_CENTER, -1.0f}, {ID_VERTICAL_POSITION_BOTTOM, -2.0f}};
  // One loop builds both sets of position commands. The conditional picks between whole arrays, so
  // horz and vert must keep the same element type and the same length.
  for (const int col : {COL_HPOS, COL_VPOS})
    for (const auto& [id, value] : col == COL_HPOS ? horz : vert) {
      const float v = value;
      // The unary plus turns each captureless lambda into a plain function pointer. Without it the
      // two branches would have unrelated closure types and the conditional would not compile.
      void (*set)(CFormGridCore&, float) = col == COL_HPOS ? +[](CFormGridCore& c, float f) { c.SetHorizontalPosition(f); }
                                                           : +[](CFormGridCore& c, float f) { c.SetVerticalPosition(f); };
      rows.push_back({id, R::kOwn, op([&g, v, set] { set(g, v); }), [&g, v, col, formatEnabled](CCmdUI& ui) {
                        char b[32];
                        // The grid is asked with text in the %f form, with six decimals: -1.0f
                        // becomes "-1.000000". That is nine characters, well within the 32 bytes.
                        std::snprintf(b, sizeof b, "%f", v);
                        ui.Enable(formatEnabled());
                        ui.SetCheck(g.AllSelectedHave(col, b));
                      }});
    }
  // "Other...": a position of its own, checked when every selected row has an explicit value.
  for (const auto& [id, col] : {std::pair<int, int>{ID_HORIZONTAL_POSITION_OTHER, COL_HPOS}, {ID_VERTICAL_POSITION_OTHER, COL_VPOS}}) {
    const int c = col;
    rows.push_back({id, R::kOwn,
                    op([&g, c] {
                      if (c == COL_HPOS)
                        g.SetHorizontalPositionOther();
                      else
                        g.SetVerticalPositionOther();
                    }),
                    [this, &g, c, formatEnabled](CCmdUI& ui) {
                      ui.Enable(formatEnabled());
                      const CQuilloDoc* doc = m_host.Document();
                      const std::vector<int> sel = g.SelectedBodyRows();
                      // Starts false for an empty selection, so the loop, which then has nothing
                      // to test, cannot leave the command checked.
                      bool all = doc && !sel.empty();
                      for (int r : sel) {
                        float f = 0.0f;
                        // A row whose position cannot be read counts as 0, one of the three named
                        // positions, and so clears the check mark.
                        if (c == COL_HPOS ? !doc->GetHorzPos(r, f) : !doc->GetVertPos(r, f)) f = 0.0f;
                        // 0, -1 and -2 are the named positions of the tables above, and floats
                        // hold them exactly, so a direct comparison works. Selected rows at 12.5
                        // and 20 give a check mark; rows at 12.5 and -1 do not.
                        all = all && f != 0.0f && f != -1.0f && f != -2.0f;
                      }
                      ui.SetCheck(all);
                    }});
  }
  // The codes are not consecutive: right is 4, and 3 is not used here.
  const int justs[][2] = {{ID_LEFT_JUSTIFY, 1}, {ID_CENTER_JUSTIFY, 2}, {ID_RIGHT_JUSTIFY, 4}};
  for (const auto& [id, just] : justs) {
    const int j = just;
    rows.push_back({id, R::kOwn, op([&g, j] { g.SetJustification(j); }), [&g, j, formatEnabled](CCmdUI& ui) {
                      ui.Enable(formatEnabled());
                      // Justification is compared as a whole number in text, "4" for right, unlike
                      // the positions with their six decimals.
                      ui.SetCheck(g.AllSelectedHave(COL_JUSTIFY, std::to_string(j)));
                    }});
  }
  // The justify+position commands: three follow the "JustifyPos" settings, six have fixed codes.
  auto codeOf = [this](int id) {
    // The settings are read at each call, so a changed setting takes effect at the next command or
    // update without registering the commands again.
    switch (id) {
      case ID_LEFT: return static_cast<int>(Config()->m_JustifyPos0);
      case ID_CENTER: return static_cast<int>(Config()->m_JustifyPos1);
      case ID_RIGHT: return static_cast<int>(Config()->m_JustifyPos2);
      case ID_JUSTIFY_POSITION_1: return 1;
      case ID_JUSTIFY_POSITION_2: return 2;
      case ID_JUSTIFY_POSITION_3: return 3;
      case ID_JUSTIFY_POSITION_5: return 5;
      case ID_JUSTIFY_POSITION_6: return 6;
      // Of the ids in the loop below, only ID_JUSTIFY_POSITION_7 gets here. An id added to that
      // loop needs a case of its own, or it would act as code 7.
      default: return 7;  // 32873
    }
  };
  for (int id : {ID_LEFT, ID_JUSTIFY_POSITION_1, ID_JUSTIFY_POSITION_2, ID_JUSTIFY_POSITION_3, ID_CENTER, ID_JUSTIFY_POSITION_5, ID_JUSTIFY_POSITION_6, ID_JUSTIFY_POSITION_7, ID_RIGHT})
    rows.push_back({id, R::kOwn, op([&g, codeOf, id] { g.SetJustifyPosition(codeOf(id)); }),
                    [&g, codeOf, id, formatEnabled](CCmdUI& ui) {
                      ui.Enable(formatEnabled());
                      const std::vector<int> sel = g.SelectedBodyRows();
                      bool all = !sel.empty();
                      // Two commands can be checked for the same rows: with m_JustifyPos0 at 1,
                      // ID_LEFT and ID_JUSTIFY_POSITION_1 both ask for code 1. The first row that
                      // does not match ends the calls to the grid, as && skips the rest.
                      for (int r : sel) all = all && g.MatchJustifyPosition(r, codeOf(id));
                      ui.SetCheck(all);
                    }});
  // Character effects.
  const std::pair<int, uint32_t> effects[] = {
      {ID_ATTRIBUTE_BOLD_FLASH, CFM_BOLD}, {ID_FORMAT_BOLD_FLASH, CFM_BOLD}, {ID_BOLD_FLASH_BUTTON, CFM_BOLD}, {ID_ITALIC, CFM_ITALIC}, {ID_UNDERLINE, CFM_UNDERLINE}};
  // The three bold-flash ids share CFM_BOLD, so they apply the same effect and their check marks
  // change together.
  for (const auto& [id, mask] : effects) {
    const uint32_t m = mask;
    rows.push_back({id, R::kOwn, op([&g, m] { g.ApplyCharEffect(m); }), [&g, m, formatEnabled](CCmdUI& ui) {
                      ui.Enable(formatEnabled());
                      ui.SetCheck(g.IsCharEffectSet(m));
                    }});
  }
  return rows;
}

CConfiguration* CViewEditingCommands::Config() const { return m_host.Config(); }
