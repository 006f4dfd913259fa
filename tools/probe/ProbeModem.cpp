// quillo-probe modem-dial: one call through the dial-up line's AT layer on a tty, each call state printed
// as its status text (with the disconnect reason), then the call hung up.
#include <cstdio>
#include <string>

#include "devices/CTapiCtrl.h"
#include "platform/Clock.h"
#include "platform/Reporter.h"
#include "tools/probe/Probe.h"
#include "ui/core/CCmdTarget.h"

// Dials a number through CTapiCtrl and pumps its message queue on this thread until the call
// connects, the line is no longer in use or a time limit passes. The line object reports each
// state as a WM_TAPI_CALL_STATE message, which the window's handler prints when the queue is
// dispatched. The exit code is 0 only when a connection was seen and no error is set.
int ProbeModemDial(const ProbeArgs& args) {
  const char* usage = "modem-dial TTY NUMBER";
  if (args.size() != 2) return ProbeUsage(usage);
  CComPortMap ports;
  ports.Set(1, args[0]);
  CSilentReporter rep;
  CTapiCtrl tapi;
  tapi.SetReporter(&rep);
  tapi.SetComPortMap(&ports);
  tapi.m_strModemPorts.assign(1, '1');   // COM1, mapped to the tty
  tapi.SetEscapeGuardMs(100);
  tapi.SetPrompt([](const std::string& title, const std::string& text) {
    std::printf("%s: %s\n", title.c_str(), text.c_str());
  });
  CMessageQueue queue;
  CCmdTarget window;
  bool connected = false;
  window.OnMessage(WM_TAPI_CALL_STATE, [&](intptr_t w, intptr_t l) {
    const std::string& text = CTapiCtrl::GetCallStatusText(static_cast<int>(w));
    // For this state alone, lParam is read as the disconnect reason.
    if (w == kTapiStatusDisconnected)
      std::printf("%s  (%s)\n", text.c_str(), CTapiCtrl::GetDisconnectText(static_cast<uint32_t>(l)).c_str());
    else if (!text.empty())
      std::printf("%s\n", text.c_str());
    if (w == kTapiStatusConnected) connected = true;
    return 0;
  });
  tapi.SetMessageQueue(&queue);
  tapi.RegisterStatusWindow(queue.Register(&window));
  if (!tapi.Init()) {
    std::printf("Error: %d %s\n", tapi.GetError(), CTapiCtrl::ErrorText(tapi.GetError()));
    return 1;
  }
  tapi.Dial(args[1], args[1]);
  // The wait is limited to 20000 ms, which is 20 seconds.
  const uint64_t deadline = MonotonicMilliseconds() + 20000;
  while (MonotonicMilliseconds() < deadline) {
    queue.DispatchPending();
    // The handler sets connected during the dispatch above, so the test has to follow it.
    if (connected || !tapi.IsInUse()) break;
    SleepMilliseconds(10);
  }
  // Prints the states still queued when the loop ended.
  queue.DispatchPending();
  const int error = tapi.GetError();
  if (error != 0) std::printf("Error: %d %s\n", error, CTapiCtrl::ErrorText(error));
  tapi.Shutdown();
  return connected && error == 0 ? 0 : 1;
}
