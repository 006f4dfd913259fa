// A host for the time-code reader and deck tests: an in-memory profile, the port table and map, settings,
// a document, window timers on a fixed clock, and the rows the reader asked the frame to show.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "devices/ITimecodeHost.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "platform/CSerialPort.h"
#include "platform/CSettingsStore.h"
#include "platform/Clock.h"
#include "platform/ComPortOwners.h"
#include "tests/devices/DeviceTestHost.h"
#include "ui/core/CTimerSet.h"

namespace devicetest {

class TcTestHost : public ITimecodeHost {
public:
  TcTestHost() : timers(clock) {}
  bool IsBatchMode() const override { return batch; }
  IReporter* Reporter() override { return &reporter; }
  CSettingsStore* Profile() override { return &profile; }
  CComPortOwners* ComPortOwners() override { return &owners; }
  const CComPortMap* PortMap() override { return &ports; }
  CQuilloDoc* ActiveDocument() override { return pDoc; }
  CConfiguration* Configuration() override { return &config; }
  CTimerSet* Timers() override { return &timers; }
  bool IsFrameShowingRows() const override { return frameBusy; }
  void PostShowRows(intptr_t w, intptr_t l) override {
    std::lock_guard<std::mutex> lock(mutex);
    shown.emplace_back(w, l);
  }
  std::vector<std::pair<intptr_t, intptr_t>> Shown() {
    std::lock_guard<std::mutex> lock(mutex);
    return shown;
  }

  bool batch = false;
  bool frameBusy = false;
  ShowingReporter reporter;
  CSettingsStore profile;
  CComPortOwners owners;
  CComPortMap ports;
  CConfiguration config;
  CQuilloDoc* pDoc = nullptr;
  CFixedClock clock{1000};
  CTimerSet timers;
  std::mutex mutex;
  std::vector<std::pair<intptr_t, intptr_t>> shown;
};

}  // namespace devicetest
