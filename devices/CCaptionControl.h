// The caption device facade: the one object through which the program reaches caption encoders, caption
// decoders and subtitle devices. It keeps one port profile per device type and the caption-device block of
// the current device, opens and closes the device by its link kind (serial port, TCP connection, the modem
// line, the subtitle card and the keyer), answers capability questions, turns captions and commands into
// queued output packets, sends built bytes, maps library statuses to the device error ids 9200 to 9217, and
// loads and saves its settings.
//
// File mode: the settings a caption-data writer (SCC, MPEG-2, MXF ...) puts the block in while rows are
// formatted without a connection: the device type, the open mark, control pairs on even positions, no
// command prefix, an empty output and an Erase Displayed Memory formatted but not sent. It formats rows for
// the document (ICaptionRowFormatter) and drives the caption stream builder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/CCapEncoder.h"
#include "devices/CCapDevLinks.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/CTapiCtrl.h"
#include "devices/IBwkStream.h"
#include "devices/ICaptionDataService.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "devices/capdev/CodiDriver.h"
#include "document/CQuilloDocServices.h"
#include "document/FormatContext.h"
#include "platform/CSerialPort.h"

class CCaptionCache;
class CCaptionEditCtrl;
class CCapTrigger;
class CCdp;
class CQuilloDoc;
class CSettingsStore;
class CVChipTrigger;
class CVChipTriggerList;
class ICaptionDeviceHost;
class ICodiInitUi;
class ICaptionKeyer;
class ILanConnectUi;
class ITapiDialUi;
class IReporter;
class ISharedReaderPort;

class CCaptionControl : public ICaptionRowFormatter, public ICaptionDataService {
public:
  static constexpr int kTextBufUnits = 1101;

  CCaptionControl();
  ~CCaptionControl() override;
  CCaptionControl(const CCaptionControl&) = delete;
  CCaptionControl& operator=(const CCaptionControl&) = delete;

  // ---- Services ------------------------------------------------------------------------------------------
  void SetReporter(IReporter* p) { m_pReporter = p; }
  void SetHost(ICaptionDeviceHost* p) { m_pHost = p; }
  // The main frame's output queue; without one the facade keeps a queue of its own.
  void SetTrigger(CCapTrigger* p);
  CCapTrigger* GetTrigger();
  void SetKeyer(ICaptionKeyer* p) { m_pKeyer = p; }
  ICaptionKeyer* GetKeyer() const { return m_pKeyer; }
  void SetSharedReader(ISharedReaderPort* p) { m_pSharedReader = p; }
  // The LAN connection window the device's open runs (null: the connection runs unseen).
  void SetLanConnectUi(ILanConnectUi* p) { m_pLanUi = p; }
  // The Dial-Up window a modem device's open runs (null: a modem device does not open).
  void SetTapiDialUi(ITapiDialUi* p) { m_pDialUi = p; }
  // The modem line of the modem link kind.
  CTapiCtrl& GetTapi() { return m_tapi; }
  // The open serial port of the current device (the time-code reader borrows an Ultech encoder's).
  std::shared_ptr<CSerialPort> GetSerialPort() const { return m_serialLink.Port(); }
  // Set by the main frame while AutoSync plays out: the reader then selects no rows.
  void SetAutoSyncRunning(bool b) { m_bAutoSyncRunning = b; }
  bool IsAutoSyncRunning() const { return m_bAutoSyncRunning; }
  // "COM n" to device nodes (also read from the settings by LoadSettings).
  CComPortMap& GetComPortMap() { return m_comPorts; }
  // The clock of the 10 s waits of the links and the output thread (null: the monotonic clock).
  void SetClock(const IClock* p);
  IBwkStream* GetLiveDistributor();
  // The application's live distributor, used when the host names none (null: the facade's null one).
  void SetLiveDistributor(IBwkStream* p) { m_pLiveDistributor = p; }

  // ---- Device selection and profiles ---------------------------------------------------------------------
  int GetDeviceIndex() const { return m_nDeviceType; }
  // Closes an open device and copies the type's profile over the block's; 9200 when the type is above 49,
  // else 0. The error is shown.
  int SelectDevice(int nDeviceType, bool bOnlyIfChanged = false);
  bool GetProfile(CaptionDeviceProfile* pOut, int nType);
  bool SetProfile(const CaptionDeviceProfile* pProfile, int nType = -1);
  void GetDeviceBlock(CaptionDeviceBlock* pOut) const;
  void SetDeviceBlock(const CaptionDeviceBlock* pBlock);
  // 32 for a caption device, else 50.
  void SetDefaultRowWidth();
  const std::string& GetDeviceName(int nType = -1);
  const std::string& GetDeviceShortName(int nIgnored = 0);
  // "C1" .. "C4", "T1" .. "T4" for a one-bit mask (0: the block's channel); otherwise the name given before.
  const std::string& GetChannelName(uint16_t wMask = 0);
  // 1-based index of a colour in the palette of the DVD (15, 39) and Scenarist (16) types; 0 otherwise.
  int GetPaletteIndex(int nType, uint32_t colour) const;
  int GetDvdPaletteIndex(int nType, uint32_t colour) const { return GetPaletteIndex(nType, colour); }

  // ---- Capabilities --------------------------------------------------------------------------------------
  bool IsCaptionDevice(int nDeviceType = -1) const;
  bool IsSubtitleDevice(int nDeviceType = -1) const;
  bool IsEncoderDevice(int nDeviceType = -1) const;
  bool IsFileDevice() const;
  bool IsDeviceOpen() const { return m_block.Profile.IsOpen != 0; }
  bool IsSerialLink() const { return m_block.Profile.Transport == 0; }
  bool IsModemLink() const { return m_block.Profile.Transport == 1; }
  bool IsLanLink() const { return m_block.Profile.Transport == 2; }

  // ---- Open, close and device control --------------------------------------------------------------------
  bool OpenDevice(void* pOwner = nullptr, bool bRetrieve = false);
  bool CloseDevice();
  bool Shutdown();
  bool ResetDevice(int nIgnored = 0);
  bool ReinitDevice(int nIgnored = 0);
  bool StartRetrieval(uint16_t wField);
  bool SetChannelMask(uint16_t wMask, int nIgnored1 = 0, int nIgnored2 = 0);
  void ClearOutput();
  bool OpenSubtitleCard();
  void SetKeyerNoOutput(bool b);
  void SetOutputMonitor(bool b);
  // The device error box (silent in batch mode, and for 9208 in transcription mode or the timing check).
  void ShowDeviceError(int nError);
  void Beep();
  int GetError() const { return m_nError; }
  // The text of a device error id; empty for another id.
  static const char* DeviceErrorText(int nError);
  // The texts of the subtitle card (9300 to 9310) and keyer (9400 to 9410) ids; null for another id.
  static const char* CodiKeyerErrorText(int nError);

  // ---- Output operations ---------------------------------------------------------------------------------
  // The text into the buffer, upper-cased with UpperCase: its length; -1 (9204, nothing written) for more
  // than 1100 units.
  int GetStringText(const std::u16string& text, CaptionLayoutInfo* pInfo, std::u16string& out);
  bool EncodeCaptionText(const std::u16string& text, CaptionLayoutInfo* pInfo, int nIgnored = 0);
  bool EncodeCaptionCell(const CCaptionEditCtrl& ctrl, CaptionLayoutInfo* pInfo, bool bNoStyle, bool bNoOpen);
  // Lays a cell out without building bytes: 0, or 9207 (no rows), 9208 (more than 4 rows; 15 in file mode),
  // 9204 (other).
  int LayoutCaptionCell(const CCaptionEditCtrl& ctrl, CaptionLayoutInfo& info, std::u16string& text,
                        std::vector<uint16_t>& attribs) override;
  int LayoutCaptionContent(const CRichTextContent& content, bool dropSurplusBreaks, CaptionLayoutInfo& info,
                           std::u16string& text, std::vector<uint16_t>& attribs) override;
  bool QueueOutput();
  bool QueueStreamFlush();
  bool SendWebTvLink(const std::u16string& text, bool bQueue);
  bool ClearWebTvLink(bool bQueue);
  bool SendWinkText(const uint8_t* pBytes, int nLength, bool bQueue);
  bool ClearWinkText(int nIgnored = 0);
  bool SendWinkXds(const uint8_t* pBytes, int nLength, bool bQueue);
  bool ClearWinkXds(int nIgnored = 0);
  bool SendXdsPacket(uint16_t wCode, const uint8_t* pBytes, int nLength, bool bQueue, int nIgnored, int nDuration,
                     int nExtra);
  bool ClearXdsPacket(uint16_t wCode);
  // V-chip programme information as queued XDS packets: the content advisory of the rating (null: no
  // programme, rated N/A) and, for a programme, its length and time in show and the channel's network
  // name and call letters, each when the list's properties send it, repeated at its interval. With the
  // list's send-twice option everything goes out twice, 20 ms apart. The channel mask is XDS meanwhile
  // and is put back after.
  bool SendVChipPackets(const CVChipTriggerList* pList, const CVChipTrigger* pRating, int nLengthSeconds,
                        int nElapsedSeconds);
  bool ClearAllXds(int nIgnored = 0);
  bool EraseCaption(bool bQueue);
  bool StartPassthrough(int nIgnored = 0);
  bool StopPassthrough(int nIgnored = 0);
  bool SendRowPosition(CaptionLayoutInfo* pInfo, int nIgnored, int* pColumns);
  bool SendEndOfCaption(int nEffect, bool bQueue);
  bool ToggleCardPage();
  void SetLiveMode(bool b) { m_bLiveMode = b; }
  bool IsLiveMode() const { return m_bLiveMode; }
  uint16_t GetChannelMaskSetting() const { return m_wChannelMask; }

  // Frame estimates of the output now in the block (effect -1: DefEffect).
  uint16_t GetSendFrames(int nEffect = 0);
  uint16_t GetCommandFrames(int nEffect = 0);
  uint16_t GetCardFrames(int nEffect = 0);
  uint16_t GetCommandFramesEx(int nEffect = 0, bool bWithBlank = true);
  // The timing check formats rows only to measure them: no formatting messages meanwhile.
  void SetCalculating(bool b) { m_bCalculating = b; }
  bool IsCalculating() const { return m_bCalculating; }

  // ---- Device send and SkyMicro lines --------------------------------------------------------------------
  // Sends built bytes to the block's device: a raw send, SkyMicro caption lines, nothing for a Cavena STU
  // without bForce. Sets no error id (the library logs send errors in the block).
  bool SendToDevice(CaptionDeviceBlock& block, const uint8_t* pBytes, int nLength, bool bCheckReply, bool bForce);
  bool ConfigureCdpOutput(CaptionDeviceBlock& block, bool bSend, bool bFromDocument);
  // The packet text of a CDP in the KWV caption file's letter compression.
  static void EncodeKwvLine(const CCdp& cdp, std::string& out);
  // A lost TCP link of the block connected again (the output thread's reconnection).
  bool ReconnectLan(CaptionDeviceBlock& block);

  // ---- Settings ------------------------------------------------------------------------------------------
  // TRUE when at least one device or delta line was found.
  bool LoadSettings(const CSettingsStore& store);
  bool SaveSettings(CSettingsStore& store) const;

  // ---- Caption screen and file mode ----------------------------------------------------------------------
  int GetScreenColumns() const { return m_nScreenColumns; }
  int GetScreenRows() const { return m_nScreenRows; }
  void SetScreenSize(int nColumns, int nRows) {
    m_nScreenColumns = nColumns;
    m_nScreenRows = nRows;
  }
  // ICaptionDataService: the program in file mode for the request's device, restored after.
  int EncodeProgramToStream(const CQuilloDoc& doc, const CaptionFileEncodeRequest& request, CCapStream& stream,
                            IReporter& reporter) override;
  int EncodeProgramToCache(const CQuilloDoc& doc, const CaptionCacheEncodeRequest& request, CCaptionCache& cache,
                           IReporter& reporter) override;

  // File mode: nDeviceType -1 keeps the current type (the GLA writer), wChannel the program's channel mask.
  // Remembers what it changes; EndFileMode restores it.
  bool BeginFileMode(int nDeviceType, uint16_t wChannel);
  void EndFileMode();
  bool IsFileMode() const { return m_pSaved != nullptr; }

  CaptionDeviceBlock& GetBlock() { return m_block; }
  const CaptionDeviceBlock& GetBlock() const { return m_block; }

  // ICaptionRowFormatter: the rows into the block's output ("Error formatting row %d" on failure).
  bool FormatRowBytes(CQuilloDoc& doc, int nFirst, int nLast, uint16_t& nDisplayMode, bool& bAllBlank,
                      int nProgram) override;

  // The document's caption-building operations, formatted through this facade's block.
  // The options named unread are not read (devices/CaptionStreamBuilder.h).
  bool BuildCaptionStream(CQuilloDoc& doc, CCaptionCache& cache, bool bDuplicateCodes, bool bUnreadOption1,
                          bool bUnreadOption2, bool bUnreadOption3, int nProgram = -1);
  bool EncodeProgramRows(const CQuilloDoc& doc, CCapStream& stream, bool bUnreadOption1, bool bSkipOrderCheck,
                         bool bUnreadOption2, bool bThreeFrame, bool bScc, int nProgram = -1,
                         uint32_t nLowestFrame = 0);
  int BuildLine21FrameTable(CQuilloDoc& doc, CLine21FrameTable& table, int nProgram = -1);

  // "Error exporting Program A\n\n" .. "F" before formatting messages while an export runs; empty otherwise.
  void SetExportProgram(int nProgram);
  // What readers and writers are given of the facade: the current device's facts and this facade as their
  // caption-data service.
  void FillFormatContext(FormatContext& ctx);

  // ---- Subtitle card (types 13, 14, 30) ----------------------------------------------------------------
  // The settings store of the card's driver library paths ("Subtitle Settings": "CodiLibrary" for type 14,
  // "DpcCodiLibrary" for type 30, each an absolute path) and of its width maps; null: none of them.
  void SetCardSettings(CSettingsStore* p) { m_pCardSettings = p; }
  CSettingsStore* GetCardSettings() const { return m_pCardSettings; }
  // The initialisation window; null: the initialisation runs unseen and cannot be cancelled.
  void SetCodiInitUi(ICodiInitUi* p) { m_pCodiUi = p; }
  ICodiInitUi* GetCodiInitUi() const { return m_pCodiUi; }
  bool IsCodiDriverInstalled() const { return true; }   // no separate kernel driver on this platform
  bool LoadCodiLibrary();
  bool FreeCodiLibrary();
  bool WriteCodiIniFile();
  // "ExePath" of the settings or the program's folder, ending with a separator.
  std::string CodiProgramFolder() const;
  bool ReadCodiFonts();
  bool UploadCodiFont(int nFont, const std::string& strPath);
  bool UploadCodiFonts();
  static bool CodiFileExists(const std::string& strPath);
  static bool CodiFontNeedsUpload(const std::string& strPath, const CodiFontRecord& device,
                                  const CodiFontRecord& user);
  // The initialisation sequence (for the open with bPrepare = m_PrepareCodiFontsOnOpen and nSingleFont -1,
  // or for fonts): TRUE when it ended with OK; otherwise the device is closed and the error id left (9310,
  // a cancellation, is never shown).
  bool RunCodiInit(bool bPrepare, int nSingleFont);
  // Width queries of the last initialisation run.
  int m_nCodiWidthQueries = 0;

  // ---- Settings the facade carries -----------------------------------------------------------------------
  bool m_bAutoAdvance = true;
  bool m_bImageMatchesOnSend = false;
  std::array<std::string, 8> m_CodiFontPaths;
  std::array<CodiFontRecord, 8> m_CodiUserFonts{};
  std::string m_CodiFontFolder;
  int32_t m_nPrevCapDevice = 33;
  int32_t m_nPrevSubDevice = 46;
  int32_t m_CodiSettingsChanged = 0, m_PrepareCodiFontsOnOpen = 1, m_CodiFontsUploaded = 0, m_CodiFontsKnown = 0;
  int32_t m_nTannetYPos = 15, m_nLiveCharsPerLine = 32, m_nLiveDelayWords = 0, m_nLiveSendWord = 1,
          m_nLiveDelayLines = 0, m_nHLiteSentTannet = 0;
  bool m_bHold = false;
  bool m_bBeepOnSend = false;
  int32_t m_nLiveFlushLastTimeOut = 0, m_nLiveCloseDeviceTimeout = 0;
  std::string m_strMessageEntryLiveUrl;
  int32_t m_nMessageEntryMeetingId = 0;
  std::string m_strMessageEntryPassword;   // kept sealed in the settings
  int32_t m_nMessageEntryTimeOut = 3;
  int32_t m_nCaptureDevice = 3;
  uint16_t m_wCaptureChannels = 1, m_wCaptureField = 0;
  bool m_bCaptureWebTV = true, m_bCaptureWinkT2 = true, m_bCaptureWinkXDS = true, m_bCaptureVChip = true;
  std::array<uint32_t, 16> m_paletteDvd{};
  std::array<uint32_t, 16> m_paletteScenarist{};
  std::array<int32_t, kCapDevTypeCount> m_popDelta{};
  std::array<int32_t, kCapDevTypeCount> m_clearDelta{};

private:
  CaptionBuildContext MakeContext();
  // The layout of a cell text already read: `n` units of `text` with their `attribs`.
  int LayoutCellText(int n, CaptionLayoutInfo& info, const std::u16string& text, const std::vector<uint16_t>& attribs);
  int m_nError = 0;
  void SyncType() { m_nDeviceType = m_block.Profile.Type; }
  bool OpenOnDemand();
  bool QueueWithMask(uint16_t wMask);
  bool OpenLan();
  bool OpenModem();
  bool SendSkyMicro(CaptionDeviceBlock& block, const uint8_t* pBytes, int nLength);
  bool SendCdpLines(CaptionDeviceBlock& block, char letter, int nLines, bool bUntilDry);
  bool IsKeyerType() const;
  void AttachLink(CaptionDeviceBlock& block);

  struct Saved;
  CaptionDeviceBlock m_block;
  int m_nDeviceType = 0;
  int m_nScreenColumns = 32, m_nScreenRows = 15;
  bool m_bCalculating = false;
  bool m_bLiveMode = false;
  uint16_t m_wChannelMask = 1;
  IReporter* m_pReporter = nullptr;
  ICaptionDeviceHost* m_pHost = nullptr;
  ICaptionKeyer* m_pKeyer = nullptr;
  ISharedReaderPort* m_pSharedReader = nullptr;
  ILanConnectUi* m_pLanUi = nullptr;
  ITapiDialUi* m_pDialUi = nullptr;
  CTapiCtrl m_tapi;
  bool m_bAutoSyncRunning = false;
  CCapTrigger* m_pTrigger = nullptr;
  std::unique_ptr<CCapTrigger> m_pOwnTrigger;
  const IClock* m_pClock = nullptr;
  CComPortMap m_comPorts;
  CCapDevSerialLink m_serialLink;
  CCapDevTcpLink m_tcpLink;
  CNullBwkStream m_nullStream;
  IBwkStream* m_pLiveDistributor = nullptr;
  std::array<CaptionDeviceProfile, kCapDevTypeCount> m_profiles{};
  CCapEncoder m_encoder;
  std::string m_strName, m_strShortName, m_strChannelName;
  std::string m_strMessagePrefix;
  std::unique_ptr<Saved> m_pSaved;
  CCodiDriver m_codiDriver;
  CCodiDriverLink m_codiLink;
  CSettingsStore* m_pCardSettings = nullptr;
  ICodiInitUi* m_pCodiUi = nullptr;
  bool m_bDigitalCodiOpened = false;
};
