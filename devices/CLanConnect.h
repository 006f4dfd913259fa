// The LAN connection of a caption device on TCP: connect to the device's address and port, log in when it
// asks (telnet-style "login:"/"username:" and "password:" prompts, any letter case), wait for an encoder's
// "*" prompt, send the initialisation. Runs where the device opens and, on the output thread, when a send
// finds the connection lost. Every wait ends at 10 s on the given clock or when the link is asked to stop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct CaptionDeviceBlock;
class IBwkStream;
class IClock;
class IReporter;

// The prompt scanner of the login: one byte at a time.
class CLanPromptScanner {
public:
  enum class Action { None, SendUserName, SendPassword };
  Action Feed(uint8_t b);
  const std::string& Pending() const { return m_strPrompt; }

private:
  std::string m_strPrompt;
};

struct LanConnectContext {
  IReporter* pReporter = nullptr;              // the resolver's message box
  IBwkStream* pStream = nullptr;               // the Cavena login (type 48)
  const IClock* pClock = nullptr;              // the 10 s waits; null: the monotonic clock
  std::function<void(const std::string&)> showStatus;   // the connecting message
  std::function<void(int)> showError;          // the general error box of an error id
};

class CLanConnect {
public:
  static constexpr int kWaitMs = 10000;
  // TRUE when connected (logged in and initialised as asked); FALSE otherwise, with the error id in
  // *pError (0 when nothing was shown: an empty address, a refused start). The block's Link must be a TCP
  // link (CCapDevTcpLink).
  static bool Connect(CaptionDeviceBlock* pBlock, bool bInitialise, bool bReconnect, const LanConnectContext& ctx,
                      int* pError = nullptr);
  // "Connecting to %s\n(Port %d)\n\nPlease wait..." or the reconnection's "Connection lost!..." text.
  static std::string StatusText(const CaptionDeviceBlock& block, bool bReconnect);
};
