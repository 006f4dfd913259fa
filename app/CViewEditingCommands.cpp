// The main view's editing, time-code and formatting commands (see CViewEditingCommands.h).
#include "app/CViewEditingCommands.h"

#include <cstdio>
#include <functional>

#include "app/CCapFormView.h"
#include "app/CQuilloApp.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"
#include "grid/CFormGrid.h"
#include "grid/GridMessages.h"
#include "ui/core/CaptionColorTable.h"
#include "ui/qt/MessageBox.h"

namespace {

const char* const kWordSubstitutionWarning =
    "Execute Word Substitution?\n\n"
    "This will perform a \"Find and Replace All\" operation\n"
    "for every entry in the word substitution list\n"
    "that does not have the flag \"NoNorm\".\n\n"
    "To view/edit the word substitution list\n"
    "select the \"Edit\" menu \"Configure Word Substitution\".\n\n"
    "Warning! You can not undo this operation.";

}  // namespace

bool CViewEditingCommands::RunWordSubstitution(CFormGridCore& g) {
  CQuilloDoc* doc = m_app.GetDocument();
  const CWordSubstitutionList* list = m_app.m_pWordSubstitutionList.get();
  if (m_view.IsLive() || !doc || !Config() || !list || list->GetCount() == 0) return false;
  if (!Config()->m_WordSubstitutionDisableWarning &&
      ShowMessageBox(&m_view, kWordSubstitutionWarning, ReportButtons::OkCancel, ReportIcon::Warning) != IDOK)
    return false;
  g.TransferCurrentCell(true, false);
  ApplyWordSubstitution(*doc, *list, Config()->m_WordSubstitutionMatchCase != 0);
  g.ReloadEditor();
  g.RefreshGrid(2);
  m_view.UpdatePanelButtonStates();
  return true;
}

void CViewEditingCommands::BuildCommands() {
  CFormGrid* pGrid = m_view.GetGrid();
  if (!pGrid) return;
  CFormGridCore& g = pGrid->Core();
  // Every grid operation ends with the row display and the panel buttons brought up to date.
  auto grid = [this](int nID, std::function<void()> op) {
    m_view.OnCommand(nID, [this, op] {
      if (m_view.IsBusy() || m_view.IsLive()) return;
      op();
      m_view.UpdatePanelButtonStates();
    });
  };
  grid(32824, [&g] { g.MergeRows(); });
  grid(32820, [&g] { g.SplitRow(); });
  grid(32857, [&g] { g.PullFirstWord(); });
  grid(32856, [&g] { g.PushLastWord(); });
  grid(32892, [&g] { g.SquareUpText(); });
  grid(33110, [&g] { g.ReformatToRollUp(); });
  grid(33111, [&g] { g.ReformatToPopOn(); });
  grid(32797, [&g] { g.EraseBlankRows(); });
  grid(32807, [&g] { g.CompressText(); });
  grid(32821, [&g] { g.ExpandText(); });
  grid(32822, [this, &g] {
    CQuilloDoc* doc = m_app.GetDocument();
    if (!doc) return;
    doc->m_bAlternateBreak = !doc->m_bAlternateBreak;
    g.AlternateBreak(doc->m_bAlternateBreak);
  });
  m_view.OnUpdate(32822, [this](CCmdUI& ui) {
    const CQuilloDoc* doc = m_app.GetDocument();
    ui.Enable(doc && !m_view.IsBusy() && !m_view.IsLive());
    ui.SetCheck(doc && !doc->m_bAlternateBreak);
    m_app.AppendAcceleratorText(ui);
  });
  // Word Substitution over the current program (after the warning unless it is switched off), and the
  // live substitution toggle.
  m_view.OnCommand(33197, [this, &g] { RunWordSubstitution(g); });
  m_view.OnUpdate(33197, [this](CCmdUI& ui) {
    ui.Enable(m_app.GetDocument() && !m_view.IsBusy() && !m_view.IsLive());
    m_app.AppendAcceleratorText(ui);
  });
  m_view.OnCommand(33264, [this] {
    if (!Config()) return;
    Config()->m_EnableLiveWordSubstitution = Config()->m_EnableLiveWordSubstitution ? 0 : 1;
    if (Config()->m_EnableLiveWordSubstitution && m_app.m_pWordSubstitutionList)
      m_app.m_pWordSubstitutionList->BuildLiveLists();
  });
  m_view.OnUpdate(33264, [this](CCmdUI& ui) {
    ui.Enable(Config() != nullptr);
    ui.SetCheck(Config() && Config()->m_EnableLiveWordSubstitution);
    m_app.AppendAcceleratorText(ui);
  });
  grid(32874, [&g] { g.InsertMusicSymbol(false); });
  grid(33083, [&g] { g.InsertMusicSymbol(true); });
  grid(33105, [&g] { g.InsertTransparentSpace(); });
  grid(33129, [&g] { g.InsertBlackBoxSpace(); });
  grid(33244, [&g] { g.InsertEllipsis(); });
  // Time codes.
  grid(32790, [&g] { g.MarkInTime(); });
  grid(33100, [&g] { g.MarkOutTime(); });
  grid(32990, [&g] { g.SameStartTime(); });
  m_view.OnUpdate(32990, [this, &g](CCmdUI& ui) {
    ui.Enable(!m_view.IsLive() && g.CanSameStartTime());
    m_app.AppendAcceleratorText(ui);
  });
  grid(32826, [&g] { g.RippleTimeCodes(); });
  grid(33103, [&g] { g.StretchShrinkTimeCodes(); });
  grid(33141, [&g] { g.IncrementStartTime(); });
  grid(33142, [&g] { g.DecrementStartTime(); });
  grid(33249, [&g] { g.IncrementStopTime(); });
  grid(33250, [&g] { g.DecrementStopTime(); });
  grid(33096, [&g] { g.CalculateSendTime(); });
  // Word-count timing.
  grid(32829, [&g] { g.FillInTimeCode(); });
  grid(32830, [&g] { g.SetReadingSpeed(); });
  grid(33178, [&g] { g.LimitDurations(); });

  // The enable rule of the formatting commands: not while busy unless AutoSync runs, rows selected.
  auto formatEnabled = [this, &g] {
    const CQuilloDoc* doc = m_app.GetDocument();
    if (!doc) return false;
    if (doc->m_bBusy && !doc->m_bAutoSyncRunning) return false;
    return !g.SelectedBodyRows().empty();
  };
  // Display modes.
  const int modes[][2] = {{32808, 0}, {32809, 1}, {32926, 2}, {32928, 3}, {32929, 4}, {32945, 5}, {32924, 6}};
  for (const auto& [id, mode] : modes) {
    const int m = mode;
    grid(id, [&g, m] { g.SetCaptionMode(m); });
    m_view.OnUpdate(id, [this, &g, m](CCmdUI& ui) {
      const CQuilloDoc* doc = m_app.GetDocument();
      CCaptionControl* facade = m_app.m_pCaptionControl.get();
      if (!doc || doc->m_bBusy) {
        ui.Enable(false);
      } else {
        uint16_t cur = 0;
        doc->GetDisplayMode(g.GetCurrentRow(), cur);
        bool on = true;
        if (m == 0 || m == 1 || m == 5) on = !m_view.IsLive();
        if (m == 6) on = facade && facade->IsEncoderDevice() && !m_view.IsLive();
        ui.Enable(on);
        ui.SetCheck(cur == m);
      }
      m_app.AppendAcceleratorText(ui);
    });
  }
  // Backgrounds.
  const int backgrounds[][2] = {{32837, 0}, {32838, 1}, {32839, 2}, {33085, 3}};
  for (const auto& [id, type] : backgrounds) {
    const int t = type;
    grid(id, [&g, t] { g.SetBackgroundMode(t); });
  }
  // Positions and justification.
  const std::pair<int, float> horz[] = {{32885, 0.0f}, {32886, -1.0f}, {32889, -2.0f}};
  for (const auto& [id, value] : horz) {
    const float v = value;
    grid(id, [&g, v] { g.SetHorizontalPosition(v); });
    m_view.OnUpdate(id, [this, &g, v, formatEnabled](CCmdUI& ui) {
      char b[32];
      std::snprintf(b, sizeof b, "%f", v);
      ui.Enable(formatEnabled());
      ui.SetCheck(g.AllSelectedHave(COL_HPOS, b));
      m_app.AppendAcceleratorText(ui);
    });
  }
  const std::pair<int, float> vert[] = {{32775, 0.0f}, {32776, -1.0f}, {32777, -2.0f}};
  for (const auto& [id, value] : vert) {
    const float v = value;
    grid(id, [&g, v] { g.SetVerticalPosition(v); });
    m_view.OnUpdate(id, [this, &g, v, formatEnabled](CCmdUI& ui) {
      char b[32];
      std::snprintf(b, sizeof b, "%f", v);
      ui.Enable(formatEnabled());
      ui.SetCheck(g.AllSelectedHave(COL_VPOS, b));
      m_app.AppendAcceleratorText(ui);
    });
  }
  // "Other...": a position of its own, checked when every selected row has an explicit value.
  for (const auto& [id, col] : {std::pair<int, int>{32899, COL_HPOS}, {32898, COL_VPOS}}) {
    const int c = col;
    grid(id, [&g, c] {
      if (c == COL_HPOS)
        g.SetHorizontalPositionOther();
      else
        g.SetVerticalPositionOther();
    });
    m_view.OnUpdate(id, [this, &g, c, formatEnabled](CCmdUI& ui) {
      ui.Enable(formatEnabled());
      const CQuilloDoc* doc = m_app.GetDocument();
      const std::vector<int> rows = g.SelectedBodyRows();
      bool all = doc && !rows.empty();
      for (int r : rows) {
        float f = 0.0f;
        if (c == COL_HPOS ? !doc->GetHorzPos(r, f) : !doc->GetVertPos(r, f)) f = 0.0f;
        all = all && f != 0.0f && f != -1.0f && f != -2.0f;
      }
      ui.SetCheck(all);
      m_app.AppendAcceleratorText(ui);
    });
  }
  grid(33097, [&g] { g.RepeatLastVerticalPosition(); });
  const int justs[][2] = {{32895, 1}, {32896, 2}, {32897, 4}};
  for (const auto& [id, just] : justs) {
    const int j = just;
    grid(id, [&g, j] { g.SetJustification(j); });
    m_view.OnUpdate(id, [this, &g, j, formatEnabled](CCmdUI& ui) {
      ui.Enable(formatEnabled());
      ui.SetCheck(g.AllSelectedHave(COL_JUSTIFY, std::to_string(j)));
      m_app.AppendAcceleratorText(ui);
    });
  }
  // The justify+position commands: three follow the "JustifyPos" settings, six have fixed codes.
  auto codeOf = [this](int id) {
    switch (id) {
      case 32842: return static_cast<int>(Config()->m_JustifyPos0);
      case 32868: return static_cast<int>(Config()->m_JustifyPos1);
      case 32875: return static_cast<int>(Config()->m_JustifyPos2);
      case 32843: return 1;
      case 32850: return 2;
      case 32851: return 3;
      case 32853: return 5;
      case 32872: return 6;
      default: return 7;  // 32873
    }
  };
  for (int id : {32842, 32843, 32850, 32851, 32868, 32853, 32872, 32873, 32875}) {
    grid(id, [&g, codeOf, id] { g.SetJustifyPosition(codeOf(id)); });
    m_view.OnUpdate(id, [this, &g, codeOf, id, formatEnabled](CCmdUI& ui) {
      ui.Enable(formatEnabled());
      const std::vector<int> rows = g.SelectedBodyRows();
      bool all = !rows.empty();
      for (int r : rows) all = all && g.MatchJustifyPosition(r, codeOf(id));
      ui.SetCheck(all);
      m_app.AppendAcceleratorText(ui);
    });
  }
  // One-line and one-character moves.
  grid(33053, [&g] { g.MoveUpOneLine(); });
  grid(33054, [&g] { g.MoveDownOneLine(); });
  grid(33126, [&g] { g.MoveLeftOneCharacter(); });
  grid(33127, [&g] { g.MoveRightOneCharacter(); });
  // Character effects and colours.
  const std::pair<int, uint32_t> effects[] = {
      {32894, CFM_BOLD}, {32799, CFM_BOLD}, {32020, CFM_BOLD}, {32794, CFM_ITALIC}, {32795, CFM_UNDERLINE}};
  for (const auto& [id, mask] : effects) {
    const uint32_t m = mask;
    grid(id, [&g, m] { g.ApplyCharEffect(m); });
    m_view.OnUpdate(id, [this, &g, m, formatEnabled](CCmdUI& ui) {
      ui.Enable(formatEnabled());
      ui.SetCheck(g.IsCharEffectSet(m));
      m_app.AppendAcceleratorText(ui);
    });
  }
  m_view.OnCommandRange(kColorCommandFirst, kColorCommandLast, [this, &g](int id) {
    if (m_view.IsBusy() || m_view.IsLive()) return;
    g.SetTextColor(id, true);
    m_view.UpdatePanelButtonStates();
  });
  m_view.OnUpdateRange(kColorCommandFirst, kColorCommandLast, [this, &g](CCmdUI& ui) {
    COLORREF cr = 0;
    ui.Enable(!m_view.IsBusy());
    ui.SetCheck(g.GetSelectionTextColor(cr) && cr == ColorCommandToRgb(ui.GetID()));
  });
}

CConfiguration* CViewEditingCommands::Config() const { return m_app.m_pConfiguration.get(); }
