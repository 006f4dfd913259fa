// Transcription Edit Mode in the main view: the bound arrow keys run their in-cell commands, the
// punctuation keys and the position pad reach the grid, and the "Transcription" menu commands work only
// while the mode is on.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "app/CCapFormView.h"
#include "app/CKeystrokeMap.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CViewInCellEditing.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "platform/TextEncoding.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/VirtualKeys.h"
#include "ui/qt/MessageBox.h"
#include "FakeViewHost.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;

namespace {

struct Shell : liveshell::FreshUser, liveshell::RunningShell {
  explicit Shell(const std::string& name) : liveshell::FreshUser(name, "test-shell") {}
  CFormGridCore& Grid() { return View().GetGrid()->Core(); }
  std::string Plain(int row) {
    std::u16string t;
    app.GetDocument()->GetRowPlainText(row, t);
    return Utf16ToUtf8(t);
  }
};

KeyStroke Key(uint16_t k, uint16_t mods = 0, bool bExtended = false) {
  KeyStroke s;
  s.nKey = k;
  s.nModifiers = mods;
  s.bExtended = bExtended;
  return s;
}

TEST(ViewInCell, TranscriptionKeysReachTheirOperations) {
  SetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });
  Shell s("in-cell-keys");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CConfiguration& cfg = *s.app.m_pConfiguration;
  doc.SetRowText(1, "one two three");
  CFormGridCore& g = s.Grid();
  g.MoveCurrentCell(1, COL_TEXT);
  g.ActivateEditor(0);
  s.app.m_pKeystrokeMap->AddBinding(0, VK_RIGHT, ID_NEXT_WORD);                    // Next Word
  s.app.m_pKeystrokeMap->AddBinding(KEYMOD_SHIFT, VK_RIGHT, ID_SELECT_NEXT_WORD);  // Select Next Word
  CCapFormView& v = s.View();
  // Mode off: the arrow is the grid's.
  cfg.m_TranscriptionMode2 = 0;
  EXPECT_FALSE(v.DispatchKeystroke(Key(VK_RIGHT, 0, true)));
  EXPECT_EQ(g.GetEditor().nSelStart, 0);
  cfg.m_TranscriptionMode2 = 1;
  EXPECT_TRUE(v.DispatchKeystroke(Key(VK_RIGHT, 0, true)));
  EXPECT_EQ(g.GetEditor().nSelStart, 4);
  EXPECT_TRUE(v.DispatchKeystroke(Key(VK_RIGHT, KEYMOD_SHIFT, true)));
  EXPECT_EQ(g.GetEditor().nSelStart, 4);
  EXPECT_EQ(g.GetEditor().nSelEnd, 7);
  // Unbound arrows are consumed and do nothing.
  EXPECT_TRUE(v.DispatchKeystroke(Key(VK_UP, 0, true)));
  EXPECT_EQ(g.GetCurrentRow(), 1);
  // Shift+9 puts the selected word in brackets; "," ends the word with a comma; Delete takes whole words.
  EXPECT_TRUE(v.DispatchKeystroke(Key('9', KEYMOD_SHIFT)));
  EXPECT_EQ(s.Plain(1), "one (two) three");
  g.SetEditorSelection(1, 1);
  EXPECT_TRUE(v.DispatchKeystroke(Key(VK_OEM_COMMA)));
  EXPECT_EQ(s.Plain(1), "one, (two) three");
  g.SetEditorSelection(5, 10);
  EXPECT_TRUE(v.DispatchKeystroke(Key(VK_DELETE)));
  EXPECT_EQ(s.Plain(1), "one, three");
  g.SetEditorSelection(2, 2);
  EXPECT_FALSE(v.DispatchKeystroke(Key(VK_DELETE)));  // no selection: the usual key
  // The keypad without NumLock places the row; the separate arrows do not.
  EXPECT_TRUE(v.DispatchKeystroke(Key(VK_NEXT)));
  float h = 0, vp = 0;
  int16_t j = 0;
  doc.GetHorzPos(1, h);
  doc.GetVertPos(1, vp);
  doc.GetJustify(1, j);
  EXPECT_EQ(h, -2.0f);
  EXPECT_EQ(vp, -2.0f);
  EXPECT_EQ(j, 4);
  // The menu commands run only in the mode.
  g.SetEditorSelection(0, 0);
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_TOGGLE_CAPITALIZATION));  // Toggle Capitalization
  EXPECT_EQ(s.Plain(1), "One, three");
  cfg.m_TranscriptionMode2 = 0;
  s.Frame().ExecuteCommand(ID_TOGGLE_CAPITALIZATION);
  EXPECT_EQ(s.Plain(1), "One, three");
  SetMessageBoxHook({});
}

// The in-cell module on a fake host owns the transcription commands and their update rule: on only in the
// mode.
TEST(ViewInCell, TheModuleOwnsTheTranscriptionCommands) {
  fakeview::Host host;
  CViewInCellEditing module(host);
  module.BuildCommands();
  CCmdTarget& v = host;
  CViewInCellEditing* inCell = &module;
  CConfiguration& cfg = host.cfg;
  EXPECT_TRUE(v.HasCommandHandler(ID_AUTO_SPLIT_ROWS));
  for (int id = ID_NEXT_CELL; id <= ID_MUSIC_NOTE; ++id) EXPECT_EQ(v.HasCommandHandler(id), id != 33239) << id;
  // 33239 and other ids are not in-cell operations.
  EXPECT_FALSE(inCell->RunInCellCommand(33239));
  EXPECT_FALSE(inCell->RunInCellCommand(ID_LIVE_CAPTION_ON_OFF));
  for (int mode : {0, 1}) {
    cfg.m_TranscriptionMode2 = mode;
    CCmdUI ui(ID_NEXT_WORD);
    ASSERT_TRUE(v.OnUpdateCmdMsg(ui));
    EXPECT_EQ(ui.IsEnabled(), mode == 1) << mode;
  }
  cfg.m_TranscriptionMode2 = 0;
}

}  // namespace
