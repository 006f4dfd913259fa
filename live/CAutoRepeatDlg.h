// AutoRepeat: sends a caption to the caption device again and again on the system timer, either the current
// time code as caption text or a fixed text, once per interval, between a start and a stop time code that
// repeat as a cycle (widened by a pre-start and a post-stop), or from the wall clock without end. Each
// caption is prepared ahead: its text, then for pop-on an End Of Caption, for the other modes an Erase
// Displayed Memory when the device blanks, each sent straight to the device when the reading reaches its
// due time, so that the caption is complete at its send time. These are the dialog's rules and its sending
// loop; the window (live/ui) shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CTimecode.h"
#include "ui/core/CDataExchange.h"

class CCaptionControl;
class CConfiguration;
class CTimecodeReader;

// The dialog's own time-code display on the system timer.
class IAutoRepeatDisplay {
public:
  virtual ~IAutoRepeatDisplay() = default;
  virtual void SetStartTimecode(const CTimecode& tc) = 0;
  virtual bool Open() = 0;   // without timer and without error messages
  virtual void Close() = 0;
  virtual void SetSystemTimerStart(const CTimecode& tc) = 0;
  virtual bool Read(CTimecode& tc) = 0;
  virtual void Refresh() = 0;
};

// The display as a time-code reader set to the system timer.
class CAutoRepeatReaderDisplay final : public IAutoRepeatDisplay {
public:
  explicit CAutoRepeatReaderDisplay(CTimecodeReader& reader) : m_reader(reader) {}
  void SetStartTimecode(const CTimecode& tc) override;
  bool Open() override;
  void Close() override;
  void SetSystemTimerStart(const CTimecode& tc) override;
  bool Read(CTimecode& tc) override;
  void Refresh() override;

private:
  CTimecodeReader& m_reader;
};

// What the loop needs of its window.
class IAutoRepeatHost {
public:
  virtual ~IAutoRepeatHost() = default;
  // Dispatches one waiting window message, or waits up to nMs for one: the loop never spins.
  virtual void WaitAndDispatchOne(int nMs) = 0;
  // An error box (error icon), then the focus on the control.
  virtual void ErrorBox(const std::string& strText, int nFocusId) = 0;
  // The wall clock's hour, minute and second.
  virtual void WallClock(int& h, int& m, int& s) = 0;
};

class CAutoRepeatDlg {
public:
  // The eleven settings of "Settings\AutoRepeat".
  struct Settings {
    int RepeatOpts = 0, RepeatMode = 0, RepeatFile = 0, RepeatUser = 0, RepeatUseClock = 0;
    std::string RepeatStart = "01:00:00:00", RepeatStop = "01:05:00:00", RepeatInterval = "00:00:01:00",
                RepeatText = "User text goes here", RepeatPreStart = "00:00:04:00", RepeatPostStop = "00:00:04:00";
    void Load(const CConfiguration& c);
    void Store(CConfiguration& c) const;
  };
  // A packet of the prepared caption.
  struct Packet {
    std::vector<uint8_t> bytes;
    bool bPending = false;
    CTimecode due;
    int nFrames = 0;
  };
  enum PacketKind { kText = 0, kErase = 1, kEndOfCaption = 2 };

  CAutoRepeatDlg(CCaptionControl& facade, IAutoRepeatDisplay& display, IAutoRepeatHost& host, int nMode);

  Settings m_s;
  // Data exchange of the controls; a time-code field left is rewritten in normal form (FocusLost).
  void DoDataExchange(CDataExchange& dx);
  void FocusLost(IDialogControls& c, int nID);
  // The check boxes 1380 and 1381 exclude each other.
  void OnCheck(int nID);
  std::vector<std::pair<int, bool>> Enabling() const;

  // Start (1014): the checks, then the loop inside; returns when Stop is pressed. Begin and Turn are its
  // two halves (the tests and the window's Start call them in turn).
  void Start();
  bool Begin();
  void Turn();
  // Stop (1015).
  void Stop();
  bool IsRunning() const { return m_bRunning; }

  // The state of the loop, for the tests.
  const Packet& Prepared(PacketKind k) const { return m_packets[k]; }
  const CTimecode& NextSendTime() const { return m_next; }
  const CTimecode& CycleStart() const { return m_start; }
  int64_t CycleEndFrames() const { return m_nStopExt; }
  // Every packet sent: its kind and the reading that sent it.
  std::function<void(PacketKind, const CTimecode&)> m_onSend;

  // Frames of one day in a mode (the extended stop of a cycle that reaches the end of the day).
  static int64_t DayFrames(int nMode);

private:
  void Prepare(const CTimecode& t);
  CaptionLayoutInfo Layout() const;

  CCaptionControl& m_facade;
  IAutoRepeatDisplay& m_display;
  IAutoRepeatHost& m_host;
  int m_nMode;
  bool m_bRunning = false;
  CTimecode m_start, m_stop, m_interval, m_pre, m_post, m_enteredStart, m_enteredStop, m_next, m_last;
  int64_t m_nStopExt = 0;
  Packet m_packets[3];
};
