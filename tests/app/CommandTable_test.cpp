// Every menu item (its path, text, command and tip), every command of the Customize Keystrokes dialog, every
// default and forced key binding, every string-table entry, every toolbar button and every dialog control,
// written out as text and compared with the table the program held when its ids were written as numbers
// (tests/app/data/CommandTable.table). A command keeps its value: the key map file stores it. Run with
// QUILLO_REGENERATE=1 to rewrite the table (then review the diff).
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppResources.h"
#include "app/CKeymapDlg.h"
#include "app/CKeystrokeMap.h"
#include "app/CStringTable.h"
#include "tests/TestFiles.h"
#include "ui/core/CommandIds.h"
#include "ui/core/VirtualKeys.h"
#include "ui/core/Resources.h"

namespace {

std::string Quoted(const char* p) {
  if (!p) return "null";
  std::string s = "\"";
  for (const char* c = p; *c; ++c) {
    switch (*c) {
      case '\t': s += "\\t"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      default: s += *c;
    }
  }
  return s + "\"";
}
std::string Quoted(const std::string& s) { return Quoted(s.c_str()); }

void DumpMenu(std::ostringstream& s, const MenuNode& node, const std::string& path) {
  for (const MenuNode& child : node.children) {
    const std::string here = path + " > " + Quoted(child.strText);
    if (child.nId == kMenuPopup) {
      s << "popup " << here << "\n";
      DumpMenu(s, child, here);
    } else if (child.nId == kMenuSeparator) {
      s << "separator " << path << "\n";
    } else {
      s << "item " << here << " id " << child.nId << " tip " << Quoted(LoadStringText(child.nId)) << "\n";
    }
  }
}

void DumpBindings(std::ostringstream& s, const char* what, const CKeystrokeMap& map) {
  for (int i = 0; i < map.GetCount(); ++i)
    s << what << " modifiers " << map.GetModifiers(i) << " key " << map.GetKey(i) << " command "
      << map.GetCommand(i) << "\n";
}

std::string DumpCommands() {
  InstallAppResources();
  std::ostringstream s;
  for (int menu : {143, 154, 155, 156}) {
    s << "menu " << menu << "\n";
    DumpMenu(s, LoadMenuResource(menu), std::to_string(menu));
  }
  for (int toolbar : {129, 342, 340})
    for (int id : LoadToolbarResource(toolbar))
      s << "toolbar " << toolbar << " button " << id << " tip " << Quoted(LoadStringText(id)) << "\n";
  for (const KeymapCommandRow& r : GetKeymapCommandRows())
    s << "keymap group " << r.nGroup << " command " << r.nCommand << " " << Quoted(r.pszName) << "\n";

  CKeystrokeMap defaults("");
  defaults.SetDefaultBindings();
  DumpBindings(s, "default", defaults);
  // Loading a file without bindings leaves only the forced ones.
  CScratchDir dir;
  const std::string empty = dir / "empty.dat";
  CKeystrokeMap none("");
  EXPECT_EQ(none.Save(empty, nullptr), 0);
  CKeystrokeMap forced("");
  EXPECT_EQ(forced.Load(empty, nullptr), 0);
  DumpBindings(s, "forced", forced);
  for (int id = 0; id < 65536; ++id)
    if (uint16_t twin = CKeystrokeMap::GetTwinCommand(static_cast<uint16_t>(id)); twin && id < twin)
      s << "twin " << id << " " << twin << "\n";
  for (int id = 0; id < 65536; ++id)
    if (CKeystrokeMap::IsTranscriptionCommand(static_cast<uint16_t>(id))) s << "transcription " << id << "\n";

  for (const StringEntry& e : GetStringTableEntries()) s << "string " << e.nId << " " << Quoted(e.pszText) << "\n";

  for (int dialog : ListDialogResources()) {
    const DialogRes* d = FindDialogResource(dialog);
    s << "dialog " << dialog << " " << Quoted(d->pszCaption) << " " << d->cx << "x" << d->cy << "\n";
    for (const DialogControlRes* c : GetDialogControls(dialog))
      s << "  control " << c->nId << " kind " << static_cast<int>(c->kind) << " " << Quoted(c->pszText) << " "
        << c->x << "," << c->y << " " << c->cx << "x" << c->cy << " style " << c->nStyle << "\n";
  }
  return s.str();
}

}  // namespace

TEST(CommandTable, EveryMenuKeyStringToolbarAndControlAsTheTableHoldsIt) {
  const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/app/data/CommandTable.table";
  const std::string actual = DumpCommands();
  const std::string expected = ReadWholeFile(path);
  if (actual != expected && RegenerateGoldenFiles()) {
    WriteWholeFile(path, actual);
    std::cerr << "rewrote " << path << "\n";
  } else if (actual != expected) {
    const std::string out = ::testing::TempDir() + "CommandTable.table";
    std::ofstream(out, std::ios::binary) << actual;
    FAIL() << "the commands differ from " << path << "; what the program holds now is in " << out;
  }
}

// Key map files the program wrote before its commands had names (the default map, and one with bindings of
// its user's own) load with the same bindings, and save again to the same bytes.
TEST(CommandTable, KeyMapFilesWrittenBeforeLoadWithTheSameBindings) {
  struct Case {
    const char* pszFile;
    std::vector<std::array<uint16_t, 3>> own;  // modifiers, key, command the file binds besides the defaults
  };
  const Case cases[] = {
      {"MainBuildDefault.keymap", {}},
      {"MainBuildCustom.keymap",
       {{6, 'P', ID_VTR_PLAY},
        {1, 'S', ID_SEND_CAPTION_LINES},
        {0, VK_F1 + 11, ID_PLAY_PAUSE},
        {4, VK_F1 + 10, ID_FILE_NEW}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszFile);
    const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/app/data/" + c.pszFile;
    CKeystrokeMap map("");
    ASSERT_EQ(map.Load(path, nullptr), 0);
    EXPECT_EQ(map.Serialize(), ReadWholeFile(path));
    CKeystrokeMap defaults("");
    defaults.SetDefaultBindings();
    for (int i = 0; i < defaults.GetCount(); ++i) {
      const uint16_t mods = defaults.GetModifiers(i), key = defaults.GetKey(i);
      uint16_t command = 0, expected = 0;
      defaults.Lookup(mods, key, &expected, nullptr);
      EXPECT_TRUE(map.Lookup(mods, key, &command, nullptr)) << mods << " " << key;
      EXPECT_EQ(command, expected) << mods << " " << key;
    }
    for (const auto& b : c.own) {
      uint16_t command = 0;
      EXPECT_TRUE(map.Lookup(b[0], b[1], &command, nullptr)) << b[0] << " " << b[1];
      EXPECT_EQ(command, b[2]) << b[0] << " " << b[1];
    }
  }
}
