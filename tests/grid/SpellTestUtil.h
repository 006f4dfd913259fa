// The spelling tests' fixtures: a fresh documents and program folder, a host that answers the range dialog,
// the check dialog and the dictionary editor from scripts, and a grid on a small document with that host.
#pragma once

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "tests/grid/GridTestUtil.h"

namespace spelltest {
namespace fs = std::filesystem;


inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A fresh documents folder and program folder for each test.
struct TempHome {
  fs::path root;
  TempHome() {
    root = fs::temp_directory_path() / ("spell_" + std::to_string(::getpid()) + "_" + std::to_string(rand()));
    fs::create_directories(root / "Documents");
    fs::create_directories(root / "program");
    setenv("XDG_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path UserDict(const char* name) const { return root / "Documents" / "Quillora_Dictionaries" / name; }
};

// A host that answers the range dialog and the check dialog from scripts and records what it was shown.
struct SpellHost : RecordingHost {
  std::vector<std::u16string> editedWords;  // what the dictionary editor gives back (empty: Cancel)
  std::vector<std::u16string> editorShown;
  bool EditUserDictionary(std::vector<std::u16string>& words, const std::string&) override {
    editorShown = words;
    if (editedWords.empty()) return false;
    words = editedWords;
    return true;
  }
  int nFirst = -1, nLast = -1, nLanguage = -1;  // what the range dialog answers (-1: as offered)
  bool bRangeOk = true;
  std::vector<int> offered;  // first, last, language the range dialog was opened with
  std::deque<SpellCheckDecision> script;
  std::vector<SpellCheckProblem> problems;
  std::deque<ReportAnswer> answers;  // of Yes/No boxes; Yes when empty
  int nEnded = 0;
  bool bEscape = false;
  bool EditSpellCheckRange(int& f, int& l, int& lang) override {
    offered = {f, l, lang};
    if (nFirst >= 0) f = nFirst;
    if (nLast >= 0) l = nLast;
    if (nLanguage >= 0) lang = nLanguage;
    return bRangeOk;
  }
  bool bEscapeOnAsk = false;
  std::function<void()> onAsk;  // runs each time the dialog would show, before its decision
  SpellCheckDecision AskSpelling(const SpellCheckProblem& p) override {
    problems.push_back(p);
    if (onAsk) onAsk();
    if (std::exchange(bEscapeOnAsk, false)) bEscape = true;
    if (script.empty()) return {SpellAction::Ignore};
    SpellCheckDecision d = script.front();
    script.pop_front();
    return d;
  }
  void EndSpellCheck() override { ++nEnded; }
  bool EscapePressed() override { return std::exchange(bEscape, false); }
  ReportAnswer ShowMessage(const std::string& t, ReportButtons b, ReportIcon i) override {
    RecordingHost::ShowMessage(t, b, i);
    if (b != ReportButtons::YesNo) return ReportAnswer::Ok;
    if (answers.empty()) return ReportAnswer::Yes;
    ReportAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
};

struct SpellFixture : GridFixture {
  TempHome home;
  SpellHost spell;
  explicit SpellFixture(int rows = 8) : GridFixture(rows) {
    grid.SetHost(&spell);
    cfg.m_ExePath = (home.root / "program").string();
  }
  std::vector<std::string> ProblemWords() const {
    std::vector<std::string> v;
    for (auto& p : spell.problems) v.push_back(Utf16ToUtf8(p.word));
    return v;
  }
  std::vector<int> ProblemRows() const {
    std::vector<int> v;
    for (auto& p : spell.problems) v.push_back(p.nRow);
    return v;
  }
  bool Said(const std::string& text) const {
    return std::find(spell.boxes.begin(), spell.boxes.end(), text) != spell.boxes.end();
  }
};

}  // namespace spelltest
