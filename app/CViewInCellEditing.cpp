// The main view's in-cell editing of Transcription Edit Mode (app/CViewInCellEditing.h).
#include "app/CViewInCellEditing.h"

#include "app/IViewHost.h"
#include "app/ViewCommands.h"
#include "app/CKeystrokeMap.h"
#include "ui/core/CommandIds.h"
#include "document/CConfiguration.h"
#include "grid/CFormGrid.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/Resources.h"

namespace {
constexpr char16_t kMusicNoteChar = 0xA7;
}

bool CViewInCellEditing::RunInCellCommand(int nID) {
  if (!m_host.GetGrid()) return false;
  CFormGridCore& g = m_host.GetGrid()->Core();
  switch (nID) {
    case ID_NEXT_CELL: g.OnNextCell(); return true;
    case ID_PREVIOUS_CELL: g.OnPreviousCell(); return true;
    case ID_NEXT_WORD: g.OnNextWord(); return true;
    case ID_PREVIOUS_WORD: g.OnPreviousWord(); return true;
    case ID_SELECT_NEXT_WORD: g.OnSelectNextWord(); return true;
    case ID_SELECT_PREVIOUS_WORD: g.OnSelectPreviousWord(); return true;
    case ID_TOGGLE_CAPITALIZATION: g.OnToggleCapitalization(); return true;
    case ID_PUSH_WORD: g.OnPushWord(); return true;
    case ID_PULL_WORD: g.OnPullWord(); return true;
    case ID_NEXT_CHARACTER: g.OnNextCharacter(); return true;
    case ID_PREVIOUS_CHARACTER: g.OnPreviousCharacter(); return true;
    case ID_SPLIT_CELL_AT_CURSOR: g.OnSplitCellAtCursor(); return true;
    case ID_MUSIC_NOTE: g.OnMusicNote(kMusicNoteChar); return true;
    default: return false;
  }
}

void CViewInCellEditing::BuildCommands() {
  // Auto Split Row(s), whenever the document is idle.
  RegisterViewCommands(m_host, {{ID_AUTO_SPLIT_ROWS, ViewRule::kNotBusyNotLive, [this] {
                                   if (m_host.GetGrid() && !m_host.IsBusy() && !m_host.IsLive())
                                     m_host.GetGrid()->Core().AutoSplitRows();
                                 }}});
  // Forwarded only while Transcription Edit Mode is on, enabled only then and while the document is idle.
  auto active = [this] { return m_host.IsTranscriptionMode() && !m_host.IsBusy() && m_host.GetGrid() != nullptr; };
  ViewCommandTable rows;
  for (int id = ID_NEXT_CELL; id <= ID_MUSIC_NOTE; ++id) {
    if (id == 33239) continue;
    rows.push_back({id, ViewRule::kOwn, [this, id, active] {
                      if (active()) RunInCellCommand(id);
                    },
                    [active](CCmdUI& ui) { ui.Enable(active()); }, false});
  }
  RegisterViewCommands(m_host, rows);
}

bool CViewInCellEditing::DispatchTranscriptionKey(const KeyStroke& key) {
  if (!m_host.GetGrid()) return false;
  CFormGridCore& g = m_host.GetGrid()->Core();
  const uint16_t mods = key.nModifiers;
  const uint16_t k = key.nKey;
  // a. The arrows (the separate keys) run the transcription command they are bound to; unbound ones and
  // other commands do nothing.
  if (key.bExtended && k >= VK_LEFT && k <= VK_DOWN && (mods == 0 || mods == KEYMOD_SHIFT)) {
    uint16_t cmd = 0, button = 0;
    if (const CKeystrokeMap* map = m_host.KeyMap(); map && map->Lookup(mods, k, &cmd, &button))
      RunInCellCommand(cmd);
    return true;
  }
  // b. Keys without modifiers.
  if (mods == 0) {
    switch (k) {
      case VK_DELETE: return g.DeleteSelectedWords();
      case VK_OEM_PERIOD: g.SplitAtSentenceEnd(u'.'); return true;
      case VK_OEM_COMMA: g.PlaceClauseMark(u','); return true;
      case VK_OEM_1: g.PlaceClauseMark(u';'); return true;
      case VK_OEM_4: g.OnMusicNote(u'['); return true;
      case VK_OEM_6: g.OnMusicNote(u']'); return true;
      case VK_OEM_7: g.OnMusicNote(u'\''); return true;
      default: break;
    }
  }
  // c. Keys with Shift only.
  if (mods == KEYMOD_SHIFT) {
    switch (k) {
      case VK_OEM_2: g.SplitAtSentenceEnd(u'?'); return true;
      case '1': g.SplitAtSentenceEnd(u'!'); return true;
      case VK_OEM_1: g.PlaceClauseMark(u':'); return true;
      case '9': g.OnMusicNote(u'('); return true;
      case '0': g.OnMusicNote(u')'); return true;
      case VK_OEM_4: g.OnMusicNote(u'{'); return true;
      case VK_OEM_6: g.OnMusicNote(u'}'); return true;
      case VK_OEM_7: g.OnMusicNote(u'"'); return true;
      default: break;
    }
  }
  // d. The numeric keypad without NumLock places the current row: left, centre, right by column; top, the
  // row 12 of 15, bottom by line.
  if (mods == 0 && !key.bExtended) {
    struct Pad {
      uint16_t key;
      float h, v;
      int16_t j;
    };
    static constexpr Pad kPad[] = {
        {VK_HOME, 0.0f, 0.0f, 1},      {VK_UP, -1.0f, 0.0f, 2},      {VK_PRIOR, -2.0f, 0.0f, 4},
        {VK_LEFT, 0.0f, 0.7333f, 1},   {VK_CLEAR, -1.0f, 0.7333f, 2}, {VK_RIGHT, -2.0f, 0.7333f, 4},
        {VK_END, 0.0f, -2.0f, 1},      {VK_DOWN, -1.0f, -2.0f, 2},   {VK_NEXT, -2.0f, -2.0f, 4},
    };
    for (const Pad& p : kPad)
      if (p.key == k) {
        g.SetRowPlacement(p.h, p.v, p.j);
        return true;
      }
  }
  return false;
}
