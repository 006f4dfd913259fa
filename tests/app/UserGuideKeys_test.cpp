// The keys the user guide names are the keys of a fresh installation: each one is bound in the key map the
// editor starts with, or is one the main view takes itself (Space, J/K/L, Escape, Alt with the arrows); the
// timing pass's keys run the commands the guide says.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/CKeystrokeMap.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "tests/app/LiveShellSupport.h"
#include "ui/core/CommandIds.h"
#include "ui/core/VirtualKeys.h"

namespace fs = std::filesystem;
using liveshell::Boxes;
using liveshell::FreshUser;
using liveshell::RunningShell;

namespace {

struct GuideKey {
  std::string text;  // as the guide writes it
  uint16_t nModifiers = 0;
  uint16_t nKey = 0;
};

// "Ctrl+Shift+F4", "Space", "Keypad +", "J": the key and its modifiers; FALSE for a name not understood.
bool ParseKey(const std::string& name, GuideKey& k) {
  k.text = name;
  k.nModifiers = 0;
  QString rest = QString::fromStdString(name).trimmed();
  for (;;) {
    if (rest.startsWith("Ctrl+")) k.nModifiers |= KEYMOD_CTRL;
    else if (rest.startsWith("Alt+")) k.nModifiers |= KEYMOD_ALT;
    else if (rest.startsWith("Shift+")) k.nModifiers |= KEYMOD_SHIFT;
    else break;
    rest = rest.mid(rest.indexOf('+') + 1);
  }
  static const std::map<QString, uint16_t> kNamed = {
      {"Space", VK_SPACE}, {"Escape", VK_ESCAPE}, {"Enter", VK_RETURN}, {"Up", VK_UP},         {"Down", VK_DOWN},
      {"Home", VK_HOME},   {"End", VK_END},       {"Keypad +", VK_ADD}, {"Keypad -", VK_SUBTRACT}};
  if (const auto it = kNamed.find(rest); it != kNamed.end()) {
    k.nKey = it->second;
    return true;
  }
  QRegularExpressionMatch f = QRegularExpression("^F([1-9]|1[0-2])$").match(rest);
  if (f.hasMatch()) {
    k.nKey = static_cast<uint16_t>(VK_F1 + f.captured(1).toInt() - 1);
    return true;
  }
  if (rest.size() == 1 && (rest[0].isUpper() || rest[0].isDigit())) {
    k.nKey = static_cast<uint16_t>(rest[0].unicode());
    return true;
  }
  return false;
}

// "F2 / F4", "Ctrl+X / C / V": the keys of one cell; a part without modifiers takes the first part's.
std::vector<std::string> SplitKeys(const std::string& cell) {
  std::vector<std::string> out;
  QString prefix;
  for (QString part : QString::fromStdString(cell).split(" / ")) {
    part = part.trimmed();
    if (part == "+" || part == "-") {  // "Keypad + / -"
      out.push_back("Keypad " + part.toStdString());
      continue;
    }
    const int plus = part.lastIndexOf('+');
    if (out.empty() && plus > 0 && plus < part.size() - 1) prefix = part.left(plus + 1);
    else if (!out.empty() && !part.contains('+') && part.size() == 1) part = prefix + part;
    out.push_back(part.toStdString());
  }
  return out;
}

std::string GuideHtml() {
  std::ifstream in(fs::path(QUILLO_SOURCE_DIR) / "docs/user-guide/Quillora-UserGuide.html");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

QString Plain(QString html) {
  html.remove(QRegularExpression("<[^>]*>"));
  return html.replace("&gt;", ">").replace("&lt;", "<").replace("&quot;", "\"").replace("&amp;", "&").simplified();
}

// The keys the main view takes before the key map (with "JKL" control on for J, K and L) and the framework's
// F1 (this guide).
bool IsViewKey(const GuideKey& k) {
  if (k.nModifiers == 0 && (k.nKey == VK_SPACE || k.nKey == 'J' || k.nKey == 'K' || k.nKey == 'L' ||
                            k.nKey == VK_ESCAPE || k.nKey == VK_RETURN || k.nKey == VK_F1))
    return true;
  return k.nModifiers == KEYMOD_ALT && (k.nKey == VK_UP || k.nKey == VK_DOWN || k.nKey == VK_HOME || k.nKey == VK_END);
}

}  // namespace

TEST(ShellHelp, EveryKeyTheUserGuideNamesIsAKeyOfAFreshInstallation) {
  FreshUser user("help-guide-keys");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  const CKeystrokeMap& map = *s.app.m_pKeystrokeMap;
  const QString html = QString::fromStdString(GuideHtml());
  ASSERT_FALSE(html.isEmpty());
  std::vector<std::string> names;
  // Every <kbd> of the text, and both key columns of the keys table.
  for (const QRegularExpressionMatch& m : QRegularExpression("<kbd>(.*?)</kbd>").globalMatch(html))
    names.push_back(Plain(m.captured(1)).toStdString());
  const qsizetype table = html.indexOf("<table");
  ASSERT_GE(table, 0) << "the keys table";
  QRegularExpression row("<tr><td>(.*?)</td><td>.*?</td><td>(.*?)</td><td>.*?</td></tr>");
  int rows = 0;
  for (const QRegularExpressionMatch& m : row.globalMatch(html, table)) {
    ++rows;
    for (int c : {1, 2})
      for (const std::string& k : SplitKeys(Plain(m.captured(c)).toStdString())) names.push_back(k);
  }
  EXPECT_GT(rows, 5);
  size_t checked = 0;
  for (const std::string& name : names) {
    for (const std::string& one : SplitKeys(name)) {
      GuideKey k;
      ASSERT_TRUE(ParseKey(one, k)) << "a key the guide names: \"" << one << "\"";
      uint16_t cmd = 0, button = 0;
      EXPECT_TRUE(map.Lookup(k.nModifiers, k.nKey, &cmd, &button) || IsViewKey(k))
          << one << " is no key of a fresh installation";
      ++checked;
    }
  }
  EXPECT_GT(checked, 30u);
}

// The timing pass's keys run what the guide's timing section says they do.
TEST(ShellHelp, TheTimingKeysOfTheUserGuideRunTheCommandsItNames) {
  FreshUser user("help-guide-timing-keys");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  const CKeystrokeMap& map = *s.app.m_pKeystrokeMap;
  const QString section = [] {
    const QString html = QString::fromStdString(GuideHtml());
    const qsizetype from = html.indexOf("<h2>4. ");
    return html.mid(from, html.indexOf("<h2>", from + 4) - from);
  }();
  ASSERT_FALSE(section.isEmpty());
  struct Claim {
    const char* key;
    int nCommand;
  };
  const Claim claims[] = {{"Shift+F3", ID_VTR_PLAY},
                          {"F3", ID_VTR_PAUSE},
                          {"Ctrl+F3", ID_VTR_STOP},
                          {"F5", ID_MARK_IN_TIME_CODE},
                          {"F6", ID_MARK_OUT_TIME_CODE},
                          {"Ctrl+F2", ID_VTR_FRAME_ADVANCE_REVERSE},
                          {"Ctrl+F4", ID_VTR_FRAME_ADVANCE_FORWARD},
                          {"Alt+F3", ID_VTR_SEEK_TIME_CODE}};
  for (const Claim& c : claims) {
    EXPECT_TRUE(section.contains(QString("<kbd>%1</kbd>").arg(c.key))) << "the timing section names " << c.key;
    GuideKey k;
    ASSERT_TRUE(ParseKey(c.key, k));
    uint16_t cmd = 0, button = 0;
    ASSERT_TRUE(map.Lookup(k.nModifiers, k.nKey, &cmd, &button)) << c.key;
    EXPECT_EQ(c.nCommand, cmd) << c.key;
  }
  // The keys the view takes itself in a timing pass are named too.
  for (const char* k : {"Space", "J", "K", "L", "Escape"})
    EXPECT_TRUE(section.contains(QString("<kbd>%1</kbd>").arg(k))) << k;
}
