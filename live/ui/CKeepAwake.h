// Keeps the computer from going to sleep or idle while a long job runs (a speech-to-text job uploads and
// waits for the service for as long as the movie lasts): a "block" inhibitor lock of the login manager,
// taken over the system D-Bus and held until Release or the object's end. Where there is no login manager
// (no system bus, no service, a refusal) nothing is held and one line goes to the log.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CKeepAwake {
public:
  // Where the one line about a missing login manager goes (the application log).
  explicit CKeepAwake(std::function<void(const std::string&)> log = {});
  ~CKeepAwake();
  CKeepAwake(const CKeepAwake&) = delete;
  CKeepAwake& operator=(const CKeepAwake&) = delete;

  // Takes the lock for this reason; TRUE when it is held (also when it already was). After a failure it
  // is not asked for again until Release.
  bool Acquire(const std::string& strWhy);
  void Release();
  bool IsHeld() const;

  static constexpr const char* kWho = "Quillora";
  static constexpr const char* kWhat = "sleep:idle";

private:
  struct Lock;
  std::unique_ptr<Lock> m_pLock;
  std::function<void(const std::string&)> m_log;
  bool m_bFailed = false;
};
