// Helpers of the text-format tests: running outside tools (ffmpeg, node, npm) with an argument vector,
// reading and writing files, and the WebVTT validator the test setup installs.
#pragma once

#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CAtomicFile.h"

extern char** environ;

namespace testtools {

// The absolute path of a program on PATH, empty when there is none.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    std::filesystem::path p = std::filesystem::path(dir) / name;
    if (!dir.empty() && access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// Runs a program with its arguments (no shell); standard output and error go to `outputFile` when given.
// Returns the exit status, -1 when it could not run.
inline int Run(const std::vector<std::string>& args, const std::string& outputFile = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!outputFile.empty()) {
    posix_spawn_file_actions_addopen(&fa, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  }
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::string bytes;
  ReadWholeFile(p.string(), bytes);
  return bytes;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

// The folder that holds node_modules/webvtt-parser, installed there with npm on first use; empty (and
// `why` set) when node or npm is missing or the install failed.
inline std::string WebVttValidatorFolder(std::string& why) {
  std::filesystem::path dir = std::filesystem::path(QUILLO_BINARY_DIR) / "webvtt-validator";
  if (FindProgram("node").empty()) {
    why = "node is not installed";
    return {};
  }
  std::filesystem::create_directories(dir);
  // Tests run in parallel: one installs while the others wait.
  int lock = open((dir / "install.lock").c_str(), O_CREAT | O_RDWR, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) close(fd);
    }
  } unlock{lock};
  if (!std::filesystem::exists(dir / "node_modules" / "webvtt-parser" / "parser.js")) {
    std::string npm = FindProgram("npm");
    if (npm.empty()) {
      why = "npm is not installed";
      return {};
    }
    std::filesystem::create_directories(dir);
    int rc = Run({npm, "install", "--prefix", dir.string(), "--no-audit", "--no-fund", "--silent", "webvtt-parser"},
                 (dir / "npm.log").string());
    if (rc != 0 || !std::filesystem::exists(dir / "node_modules" / "webvtt-parser" / "parser.js")) {
      why = "npm could not install webvtt-parser (see " + (dir / "npm.log").string() + ")";
      return {};
    }
  }
  return dir.string();
}

// Runs the validator over the files; returns its report and sets `ok`.
inline std::string ValidateWebVtt(const std::string& folder, const std::vector<std::string>& files, bool& ok) {
  std::filesystem::path log = std::filesystem::path(QUILLO_BINARY_DIR) / "webvtt-validator" /
                              ("validate-" + std::to_string(getpid()) + ".log");
  std::vector<std::string> args = {FindProgram("node"),
                                   std::string(QUILLO_SOURCE_DIR) + "/tests/formats/timedtext/tools/vtt_validate.js",
                                   folder};
  args.insert(args.end(), files.begin(), files.end());
  ok = Run(args, log.string()) == 0;
  return ReadFile(log);
}

}  // namespace testtools
