// Retrieve Caption: line-21 bytes read back from a caption decoder while video plays, stamped with the
// reader's time code and decoded into rows from the current row on. A worker thread reads the device with
// short polls (so Stop returns within one poll) and queues time-stamped bytes; the window's thread decodes
// one queued byte per WM_RETRIEVE_QUEUE. The rules of the dialog are CRetrieveCapLogic; the window in
// devices/ui shows them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/CCapDecoder.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CTimecode.h"
#include "ui/core/CMessageQueue.h"

class CCaptionControl;

inline constexpr unsigned WM_RETRIEVE_QUEUE = WM_USER + 17;     // 1041
inline constexpr unsigned WM_RETRIEVE_PROGRESS = WM_USER + 18;  // 1042

// The live distributor as Retrieve Caption sees it (null: no distributor).
class IRetrieveDistributor {
public:
  virtual ~IRetrieveDistributor() = default;
  // One CC1 to CC4 item the decoder accepts: a control pair or a character pair, with its channel (0-3).
  virtual void AddRetrievedPair(uint8_t b1, uint8_t b2, int nChannel) = 0;
  // Uvault, LiveTextStream or YouTube Live active, or the stream link connected.
  virtual bool AnyTargetActive() const = 0;
  // Uvault or YouTube Live active (the log file offer).
  virtual bool LogTargetActive() const = 0;
  virtual std::string LogFileName() const = 0;
  virtual bool OpenLog(bool bOpen) = 0;
  virtual std::string GetLastCaptionText() const = 0;
  virtual void SetRetrieving(bool bOn) = 0;
};

// The reader as Retrieve Caption uses it (CTimecodeReader through an adapter; tests give a fake).
class IRetrieveReader {
public:
  virtual ~IRetrieveReader() = default;
  virtual bool IsOpen() const = 0;
  virtual bool OpenDevice() = 0;   // timer started, errors shown
  virtual void CloseDevice() = 0;
  virtual bool ReadDeviceTimecode(CTimecode* pOut) = 0;
  virtual void SetCaptureEnabled(bool bOn) = 0;
  virtual bool PopCaptureByte(uint8_t* pOut) = 0;
  virtual void FlushCapture() = 0;
};

class CTimecodeReader;

// The program's time-code reader as Retrieve Caption uses it.
class CReaderRetrieveAdapter final : public IRetrieveReader {
public:
  explicit CReaderRetrieveAdapter(CTimecodeReader& r) : m_r(r) {}
  bool IsOpen() const override;
  bool OpenDevice() override;
  void CloseDevice() override;
  bool ReadDeviceTimecode(CTimecode* pOut) override;
  void SetCaptureEnabled(bool bOn) override;
  bool PopCaptureByte(uint8_t* pOut) override;
  void FlushCapture() override;

private:
  CTimecodeReader& m_r;
};

// One queued byte and its time code (bit 7 marks field 2).
struct RetrievedByte {
  CTimecode tc;
  uint8_t byte = 0;
};

// The queue between the worker and the window: at most kMax records; a record that does not fit is
// dropped.
class CRetrieveQueue {
public:
  static constexpr size_t kMax = 16000;
  bool Push(const RetrievedByte& r);
  bool Pop(RetrievedByte& r);
  size_t Size() const;
  void Clear();

private:
  mutable std::mutex m_mutex;
  std::deque<RetrievedByte> m_q;
};

// The byte adjustments of the retrieval devices: FALSE when the byte is not passed on (a field marker).
bool AdjustRetrievedByte(int nType, uint16_t wMask, uint8_t& b);
// The capture channels of the checks: C1 0x1 ... C4 0x8, Web-TV 0x20, Wink on T2 0x20 (and 0x100 in the
// settings' form), Wink on XDS 0x100 (and 0x20), V-chip 0x100; 1 when none.
struct RetrieveChecks {
  bool c1 = true, c2 = false, c3 = false, c4 = false;
  bool vchip = false, webTv = false, winkT2 = false, winkXds = false;
  int field = 0;
};
uint16_t CaptureChannels(const RetrieveChecks& c, bool bSettingsForm);
// The channels limited to the field: 0xFE33 for field 1, 0xFFCC for field 2.
uint16_t RetrievalMask(uint16_t wChannels, int nField);

// The worker: reads, adjusts, stamps and queues; posts WM_RETRIEVE_QUEUE for every queued byte.
class CRetrieveWorker {
public:
  struct Params {
    int nType = 0;
    uint16_t wMask = 1;
    std::function<bool(uint8_t&, int)> read;   // one byte within the time-out (ms)
    IRetrieveReader* pReader = nullptr;
    CRetrieveQueue* pQueue = nullptr;
    CMessageQueue* pMessages = nullptr;
    CMessageQueue::HWND hWnd = 0;
    int nPollMs = 1;       // the stop check between reads, and each read's time-out
    int nDiscardMs = 500;  // what the device sends first is dropped this long
  };
  ~CRetrieveWorker() { Stop(); }
  bool Start(const Params& p);
  // Returns within one poll.
  void Stop();
  bool IsRunning() const { return m_thread.joinable(); }
  uint64_t Queued() const { return m_nQueued.load(); }

private:
  void Run();
  Params m_p;
  std::thread m_thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<uint64_t> m_nQueued{0};
};

// The dialog's rules.
class CRetrieveCapLogic : public ICaptionDecoderNotify {
public:
  static const std::vector<int>& DeviceTypes();   // 3, 8, 20, 21, 34, 43

  CRetrieveCapLogic(CCaptionControl& cc, IRetrieveReader& reader, CCapDecoder& decoder,
                    IRetrieveDistributor* pDist = nullptr);
  ~CRetrieveCapLogic() override;
  // Run steps before the window: the checks from the capture settings, the decoder from nFirstRow on.
  void BeginRun(ICaptionRowSink* pSink, int nFirstRow, CMessageQueue* pMessages, CMessageQueue::HWND hWnd);
  // After the window: the worker stopped, the settings written, the reader closed when it was closed at
  // the start, the device type of the start current again.
  void EndRun();
  // Start: FALSE when the reader or the device's retrieval could not start (the boxes were shown).
  bool Start();
  void Stop();
  // The check handlers: C1 and C2 (C3 and C4) exclude each other.
  void CheckChannel(int n, bool bOn);
  void SetNoDocumentUpdate(bool b);
  // A device chosen in the list: "CaptureDevice" and the facade's current type.
  void SelectDeviceType(int nType);
  // "&Configure...": the open device closed, the chosen type current; the copies the connection dialog
  // edits. EndConfigure writes them back (OK) and selects the type again.
  void BeginConfigure(CaptionDeviceBlock& block, CaptionDeviceProfile& profile);
  void EndConfigure(const CaptionDeviceBlock& block, const CaptionDeviceProfile& profile);
  // "Enable Log File": FALSE (the check cleared) when there is no distributor or the log does not open.
  bool EnableLog(bool bOn);
  // WM_RETRIEVE_QUEUE: one record decoded; TRUE when rows changed. Posts the next message.
  bool OnQueue();
  // WM_RETRIEVE_PROGRESS.
  void OnProgress(int nNextRow, int nChannel);
  // ICaptionDecoderNotify: the decoder wrote a row.
  void OnRowWritten(int nNextRow, int nChannel) override;

  struct Enables {
    bool device, fieldRadios, field1Channels, field2Channels, status, distributor, logFile, monitor;
  };
  Enables GetEnables() const;
  CCaptionControl& Facade() { return m_cc; }

  RetrieveChecks m_checks;
  int m_nDevice = 3;
  bool m_bNoDocumentUpdate = false, m_bLog = false;
  bool m_bRetrieving = false;
  int m_nProcessed = 0;
  std::string m_strMonitor;
  CRetrieveQueue m_queue;
  CRetrieveWorker m_worker;
  int m_nPollMs = 1, m_nDiscardMs = 500;

private:
  void HandOver(const RetrievedByte& r);
  CCaptionControl& m_cc;
  IRetrieveReader& m_reader;
  CCapDecoder& m_decoder;
  IRetrieveDistributor* m_pDist;
  CMessageQueue* m_pMessages = nullptr;
  CMessageQueue::HWND m_hWnd = 0;
  int m_nTypeAtStart = 0;
  bool m_bReaderWasOpen = false;
  // The hand-over's pairing per field: the held first byte, the channel, the last control pair.
  int m_held[2] = {-1, -1};
  int m_chan[2] = {0, 2};
  int m_lastCtrl[2] = {-1, -1};
};
