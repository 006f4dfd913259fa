// The caption document: six caption programs ("Program A" to "Program F") of timed rich-text rows with
// their trigger pools, the shot-change list, the video and time-code state, the device attribute blocks,
// the caption stream store and the document-wide settings the readers and writers share.
//
// CQuilloDoc is a facade: row storage and the derived timing live in CGridData (CGridData*.cpp), the row
// accessors in CQuilloDocRows.cpp, triggers in CQuilloDocTriggers.cpp, positions and text helpers in
// CQuilloDocFormat.cpp, time codes and video state in CQuilloDocTime.cpp, the native file in CNativeFile,
// the import and export dispatch in ImportExportDispatch. Rows are numbered from 1 within a program; a
// program argument of -1 means the current program. Row getters return TRUE when the row exists and has
// the value and otherwise leave the out-value as the caller set it (the start-time getter zeroes it).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/CCapStream.h"
#include "document/CGridData.h"
#include "document/CGridRow.h"
#include "document/CQuilloDocServices.h"
#include "document/CShotChangeList.h"
#include "document/CTimecode.h"
#include "document/CaptionEmbedSettings.h"
#include "document/DeviceAttribsBlock.h"
#include "document/DocumentChange.h"
#include "document/RichTextFormat.h"

class IReporter;
class CCaptionEditCtrl;

inline constexpr int kProgramCount = 6;
// Rows of a new or cleared program.
inline constexpr int kNewProgramRows = 10;

// The document's text-import record: one caption that a text reader hands to AppendImportedTextRow.
struct TextImportRecord {
  std::u16string m_strText;
  bool m_bKeepLines = false;
};

// The span of timed rows of a program: the first and last row with a start time, the start frame of the
// first and the stop frame of the last (its start when it has no stop).
struct TimedRowSpan {
  int m_nFirstRow = 0;
  int m_nLastRow = 0;
  int32_t m_nStartFrame = 0;
  int32_t m_nStopFrame = 0;
};

// The video settings record of the document, read and written directly by the video settings dialog.
struct DocVideoSettings {
  bool m_bMovieIsTimeSource = false;
  std::u16string m_strMoviePath;
  bool m_bMovieStartSet = false;
  std::string m_strMovieStart = "00:00:00:00";  // time code of the movie's start
  bool m_bQuickTimeEngine = false;
  bool m_bMediaFoundationEngine = true;
  int16_t m_nVideoTimeCodeMode = 1;  // time-code mode of the playback file, 0 to 3
  int16_t m_nVideoFrameRate = 1;     // video frame-rate index 0 to 7
  bool m_bFrameRateOfMovie = false;  // the rate is the one of the movie the captions were read from (not stored)
  bool m_bMovieOffsetSet = false;    // the video time code offset is in force
  std::string m_strMovieOffset = "00:00:00:00";  // time code of the video file's first frame
  bool m_bPlayFromDisk = false;
  bool m_bReaderFollowsVideo = false;
  bool m_bAllowFileTimeCode = false;  // "Use time code values read directly from the file" may be offered
  bool operator==(const DocVideoSettings&) const = default;
};

// The MPEG stream information that the MPEG identification fills and the MPEG exports read.
struct MpegStreamInfo {
  bool m_bValid = false;
  std::string m_strStartTime;
  std::u16string m_strDescription;
};

class CQuilloDoc {
public:
  CQuilloDoc();
  ~CQuilloDoc();
  // A document copies whole (the import dispatcher keeps a copy to restore after a failed import).
  CQuilloDoc(const CQuilloDoc& other);
  CQuilloDoc& operator=(const CQuilloDoc& other);

  // Services of the layers above (not owned; may be null).
  void SetHost(IDocumentHost* p) { m_pHost = p; }
  IDocumentHost* GetHost() const { return m_pHost; }
  // Where questions and messages go (a silent default when none is set).
  void SetReporter(IReporter* p) { m_pReporter = p; }
  IReporter* GetReporter() const { return m_pReporter; }
  void SetRowFormatter(ICaptionRowFormatter* p) { m_pRowFormatter = p; }
  // Views subscribe to the document's change notice (not copied with the document).
  void AddObserver(IDocumentObserver* p) { m_observers.Add(p); }
  void RemoveObserver(IDocumentObserver* p) { m_observers.Remove(p); }
  void NotifyChange(const DocumentChange& change) {
    if (!m_observers.Empty() && !m_bNoticesHeld) m_observers.Notify(*this, change);
  }
  // A change of rows of a program (-1 the current one).
  void NotifyRows(DocumentChange::Kind kind, int nProgram, int nFirstRow, int nCount);
  // Tells the views that one row holds new values when `bChanged`; returns `bChanged`.
  bool RowChanged(bool bChanged, int nRow, int nProgram = -1) {
    if (bChanged) NotifyRows(DocumentChange::Kind::RowsChanged, nProgram, nRow, 1);
    return bChanged;
  }
  ICaptionRowFormatter* GetRowFormatter() const { return m_pRowFormatter; }
  // The text service that normalises row text (the document's hidden caption edit control). The document
  // creates its own; a caller may put another in its place.
  void SetTextService(IRichTextService* p);
  IRichTextService* GetTextService() const { return m_pTextService; }

  // Empties every program (ten empty rows each), clears triggers, shot changes and streams, and restores
  // the document defaults: what a new document holds.
  void DeleteContents();

  // Programs.
  int GetCurrentProgram() const { return m_nCurrentProgram; }
  bool SetCurrentProgram(int nProgram);
  // The program's store: -1 the current one; null outside 0 to 5.
  CGridData* GetProgram(int nProgram = -1);
  const CGridData* GetProgram(int nProgram = -1) const;
  // Empties the program and gives it ten empty rows with the program defaults.
  bool ClearProgram(int nProgram);
  uint16_t GetProgramChannel(int nProgram = -1) const;
  bool SetProgramChannel(uint16_t wChannel, int nProgram = -1);
  uint16_t GetProgramFieldMask() const;
  bool SetProgramFieldMask(uint16_t wMask);
  bool GetExportCaptionData(int nProgram = -1) const;
  bool GetExportVChip(int nProgram = -1) const;
  bool GetExportWink(int nProgram = -1) const;
  bool GetExportWebTV(int nProgram = -1) const;
  bool SetExportCaptionData(bool b, int nProgram = -1);
  bool SetExportVChip(bool b, int nProgram = -1);
  bool SetExportWink(bool b, int nProgram = -1);
  bool SetExportWebTV(bool b, int nProgram = -1);
  // Fills the embedding record from the six programs; with bKeepMultiple FALSE the multiple-program flag
  // is cleared.
  void GetCaptionExportSettings(CaptionEmbedSettings& s, bool bKeepMultiple) const;
  void SetCaptionExportSettings(const CaptionEmbedSettings& s);

  // Rows of the current program (CQuilloDocRows.cpp).
  int GetRowCount(int nProgram = -1) const;
  CGridRow* GetRow(int nRow);
  const CGridRow* GetRow(int nRow) const;
  CGridRow* AddRow();
  bool AppendEmptyRow();
  // Appends a row whose text is the record's caption ("\r" between its lines), trimmed at both ends and
  // formatted under the document's break settings; an empty text gives a row without text. The record's
  // keep-lines flag exempts the text from squaring up (break option bit 8). The flag and the text are
  // cleared afterwards. FALSE when there is no current program.
  bool AppendImportedTextRow(TextImportRecord& record);
  bool InsertRows(int nRow, int nCount, int nIgnored = 0);
  bool InsertRowObject(int nRow, std::unique_ptr<CGridRow> pRow, int nIgnored = 0);
  bool RemoveRows(int nFirst, int nLast, bool bDelete = true, int nIgnored = 0,
                  std::vector<std::unique_ptr<CGridRow>>* pRemoved = nullptr);

  bool GetRowText(int nRow, std::string& strRtf, int nProgram = -1, int nFlags = 0) const;
  // The row's stored text itself, without a copy; null without the row.
  const CRowText* GetRowTextRef(int nRow, int nProgram = -1) const;
  bool SetRowText(int nRow, const std::string& strRtf, int nProgram = -1);
  bool SetRowTextRaw(int nRow, const std::string& strRtf);
  // Stores a composed caption text: what SetRowText stores for its written RTF, without reading that RTF
  // back when it is already canonical.
  bool SetRowContent(int nRow, const CRichTextContent& content, int nProgram = -1);
  void NormalizeRowText(std::string& strRtf) const;
  bool GetRowPlainText(int nRow, std::u16string& strText, int nProgram = -1) const;
  bool IsRichTextEmpty(const std::string& strRtf) const;
  // The plain text of each display line (hard lines, at most 15); returns their number.
  int GetRowTextLines(int nRow, std::vector<std::u16string>& lines, int nProgram = -1) const;
  // The form with the time code at which the row is shown (the lines do not depend on it).
  int GetRowTextLines(int nRow, const CTimecode&, std::vector<std::u16string>& lines) const {
    return GetRowTextLines(nRow, lines);
  }
  bool JoinRowsText(int nFirst, int nLast, std::string& strRtf) const;
  bool GetRowNotes(int nRow, std::u16string& s) const;
  bool SetRowNotes(int nRow, const std::u16string& s);
  bool GetModeData(int nRow, std::u16string& s) const;
  bool SetModeData(int nRow, const std::u16string& s);

  // Times (in the document's time-code mode).
  bool GetStartTime(int nRow, CTimecode& tc, int nProgram = -1) const;
  bool SetStartTime(int nRow, const CTimecode& tc, int nProgram = -1);
  bool SetStartTimeText(int nRow, const std::string& strText);
  bool GetStopTime(int nRow, CTimecode& tc, int nProgram = -1) const;
  bool GetDuration(int nRow, CTimecode& tc) const;
  bool GetRowTimes(int nRow, CTimecode& in, CTimecode& out, bool& bHasIn, bool& bHasOut) const;
  int GetCaptionFirstRow(int nRow, int nProgram = -1) const;
  int GetCaptionLastRow(int nRow, int nProgram = -1) const;
  // The same, also giving the caption's start time (a zero time code when the row has none).
  int GetCaptionLastRow(int nRow, CTimecode& start, int nProgram) const;
  bool GetRollUpCaptionLines(int nRow, int& nFirst, int& nLast, std::vector<int>& lines) const;
  bool FindRowAtTime(const CTimecode& tc, int& nFirst, int& nLast, CTimecode& start, CTimecode& stop,
                     int nProgram = -1) const;

  // Layout.
  bool GetHorzPos(int nRow, float& f, int nProgram = -1) const;
  bool SetHorzPos(int nRow, float f);
  bool GetVertPos(int nRow, float& f, int nProgram = -1) const;
  bool SetVertPos(int nRow, float f);
  bool GetJustify(int nRow, int16_t& n, int nProgram = -1) const;
  bool SetJustify(int nRow, int16_t n);
  bool GetDisplayMode(int nRow, uint16_t& nMode, int nProgram = -1) const;
  bool SetDisplayMode(int nRow, uint16_t nMode, int nProgram = -1);
  bool GetCodiFont(int nRow, uint16_t& w) const;
  bool SetCodiFont(int nRow, uint16_t w);
  bool GetBackground(int nRow, uint32_t& dw) const;
  bool SetBackground(int nRow, uint32_t dw);
  // The background type and, for the box and fill types, the colour index or translucency.
  bool GetRowBackground(int nRow, int& nType, int& nValue, int nProgram = -1) const;
  uint32_t GetRowBackgroundWord(int nRow, int nNewType) const;
  bool SetRowBackgroundType(int nRow, int nType);
  // Snaps every row's vertical position: 0 all bottom, 1 all top, 2 above 0.5 to the bottom, the centre and
  // 0 to 0.5 to the top.
  void SnapVerticalPositions(int nMode);

  // Position texts and conversions (CQuilloDocFormat.cpp).
  static std::string FormatHorzPosition(float f, int nColumns = 32);
  static std::string FormatVertPosition(float f);
  static std::string FormatJustification(int nCode);
  // The device font column: "Font %d" on the font-capable device types, else "Normal".
  static std::string FormatDeviceFontName(int nFont, bool bFontCapableDevice);
  static float RowToVertPosition(int nRow);
  static int VertPositionToRow(float f);

  // Timing flags, send window, confidence, marks, words.
  bool GetTimingFlags(int nRow, uint16_t& w) const;
  bool SetTimingFlags(int nRow, uint16_t w);
  void ClearTimingFlags();
  void InvalidateRowTiming(int nRow);
  bool FindNextUncheckedRow(int& nRow) const;
  bool GetSendStartTime(int nRow, CTimecode& tc) const;
  bool SetSendStartTime(int nRow, const CTimecode& tc);
  bool GetSendEndTime(int nRow, CTimecode& tc) const;
  bool SetSendEndTime(int nRow, const CTimecode& tc);
  bool GetConfidence(int nRow, int& n) const;
  bool SetConfidence(int nRow, int n, int nProgram = -1);
  bool GetQcErrorMark(int nRow, bool& b) const;
  bool SetQcErrorMark(int nRow, bool b);
  bool GetRowMarks(int nRow, uint16_t& w) const;
  bool SetRowMarks(int nRow, uint16_t w);
  int CountWords(int nRow) const;
  int CountWords(int nFirst, int nLast) const;
  int CalcWordsPerMinute(int nFirst, int nEnd, int nProgram = -1, int nFlags = 0) const;
  // 24 frames-per-second byte-pair timing: one pair per frame plus a second pair on frames whose frame
  // number AND 3 equals the phase.
  static void AdvanceTimecodeByPairs(CTimecode& out, const CTimecode& start, int nPairs, int nPhase);
  static void FindTransmitStart(CTimecode& out, const CTimecode& end, int nPairs);

  // Triggers (CQuilloDocTriggers.cpp).
  bool GetWebTVLink(int nRow, uint16_t& w) const;
  bool SetWebTVLink(int nRow, uint16_t w);
  bool GetWebTVLinkText(int nRow, std::u16string& s) const;
  std::u16string GetWebTVLinkDisplayText(int nRow) const;
  CWebTVTriggerList* GetWebTVTriggerList(int nProgram = -1);
  bool GetWinkTriggers(int nRow, std::vector<uint16_t>& ids, int nProgram = -1) const;
  std::u16string GetWinkColumnText(int nRow) const;
  bool SetWinkTriggersText(int nRow, const std::u16string& s);
  CWinkTriggerList* GetWinkTriggerList(int nProgram = -1);
  const CWinkTriggerList* GetWinkTriggerList(int nProgram = -1) const;
  bool GetVChipTrigger(int nRow, uint16_t& w) const;
  bool SetVChipTrigger(int nRow, uint16_t w);
  std::u16string GetVChipColumnText(int nRow) const;
  bool GetVChipContentFlags(int nRow, uint16_t& w) const;
  bool SetVChipRatingSystem(int nRow, uint16_t w);
  bool SetVChipTVRating(int nRow, uint16_t w);
  bool SetVChipMpaaRating(int nRow, uint16_t w);
  bool SetVChipCanEngRating(int nRow, uint16_t w);
  bool SetVChipCanFreRating(int nRow, uint16_t w);
  bool SetVChipContentFlags(int nRow, uint16_t w);
  bool GetVChipProgramRange(int nRow, int& nFirst, int& nLast) const;
  uint16_t GetVChipSendOptions() const;
  CVChipTriggerList* GetVChipTriggerList(int nProgram = -1);
  const CVChipTriggerList* GetVChipTriggerList(int nProgram = -1) const;

  // Shot changes.
  CShotChangeList& GetShotChanges() { return m_shotChanges; }
  const CShotChangeList& GetShotChanges() const { return m_shotChanges; }
  bool IsShotChangeListEmpty() const { return m_shotChanges.IsEmpty(); }
  bool GetNextShotChange(int32_t nFrame, int32_t& nOut) const { return m_shotChanges.GetNext(nFrame, nOut); }
  bool FindNextShotChange(int32_t nFrame, int32_t& nOut) const { return m_shotChanges.FindNext(nFrame, nOut); }
  bool GetPreviousShotChange(int32_t nFrame, int32_t& nOut) const { return m_shotChanges.GetPrevious(nFrame, nOut); }
  bool IsShotChangeFrame(int32_t nFrame) const { return m_shotChanges.IsShotChangeFrame(nFrame); }
  void GetShotChangesInRange(int64_t nFromMs, int64_t nToMs, std::vector<int32_t>& out) const;
  bool HasShotChangeBetween(int32_t nStart, int32_t nStop) const { return m_shotChanges.HasBetween(nStart, nStop); }
  bool AddShotChange(int32_t nFrame);
  bool RemoveShotChange(int32_t nFrame);
  void ClearShotChanges() { m_shotChanges.Clear(); }
  // The first shot change in list order within a second of t (the mode's whole frames per second, both ends
  // included); `frameToTimecode` turns a movie frame into a time code (the view's reader does). FALSE when
  // none is within the window or the list is empty.
  bool SnapToShotChange(const CTimecode& t, CTimecode& out,
                        const std::function<bool(int32_t, CTimecode&)>& frameToTimecode) const;

  // Time codes and video state (CQuilloDocTime.cpp).
  int GetTimeCodeMode() const { return m_nTimeCodeMode; }
  // FALSE when the operator refused (asked only with bConfirm and rows that hold start times).
  bool SetTimeCodeMode(int nMode, bool bConfirm = false, bool bRefresh = false);
  // Converts the start time of every row of the current program between two frame-rate codes
  // (code = from x 10 + to; 0 30, 1 29.97 drop frame, 2 25, 3 24) and sets the matching mode.
  bool ConvertTimeCodes(int nConversion, int nFlags = 0, const std::string& strAnchor = "00:00:00:00");
  // "Non-Linear Shrink Timecode": re-times the start of every row of the current program through anchor
  // points "OLD=NEW" (time codes of the document's mode, separated by "," or line ends; both columns
  // strictly ascending). Between two anchors a time moves in proportion, and so does a time before the first
  // anchor, from 00:00:00:00 (which stays) to that anchor; after the last anchor a time moves by its shift,
  // as a time before an anchor at 00:00:00:00 does; a result before zero becomes zero. FALSE with the reason, nothing changed,
  // when the text holds no anchor or a bad one. The view shows its dialog for an empty argument first.
  bool NonLinearShrink(const std::string& strAnchors, std::string* pError = nullptr);
  // "Sort Captions/Subtitles by Time Code": the captions of the current program (a row with a start time and
  // the rows without one after it) in the order of their start times, equal starts in their present order;
  // rows before the first start time stay first. FALSE when the order was already right.
  bool SortByTimeCode();
  // The caption re-format pass: the notice (string 195 after a switch to a caption device, 197 after
  // opening a file saved for a subtitle device) is shown through the reporter, then every row of the
  // current program with a line longer than 32 characters is offered to `askRow` (its row number; IDYES 6
  // re-formats it, IDNO 7 skips it, 3 re-formats it and every later one without asking, IDCANCEL 2 ends the
  // pass) and re-broken at 32 characters a line. Without `askRow` every such row is re-formatted. The number
  // of rows re-formatted.
  int ReformatCaptions(const std::string& strNotice, const std::function<int(int)>& askRow = {});
  int GetVideoMode() const { return m_nVideoMode; }
  // Refuses the HD modes 3 to 5 when the caption device cannot carry them; returns 0.
  int SetVideoMode(int nMode, int nFlags = 0);
  int GetVideoFrameRate() const { return m_video.m_nVideoFrameRate; }
  // Frames per millisecond of the video frame-rate index (an index outside 0..7 is first set to 1).
  double GetVideoFramesPerMs();

  // Playout and AutoSync rows (CQuilloDocPlayout.cpp).
  bool GetTimedRowSpan(TimedRowSpan& span) const;
  // Moves the row on to the first row of the next caption that has a start time and gives its start and
  // stop (a zero stop when it has none). FALSE at the end of the rows.
  bool AdvanceAutoSyncRow(int& nRow, CTimecode& in, CTimecode& out) const;
  // The row on air at the time, searched from the AutoSync row on (from row 1 when the time lies before
  // the AutoSync row's); 0 when no caption is on air.
  int FindAutoSyncRowAtTime(const CTimecode& tc) const;
  void SetPlayoutRow(int nRow) { m_nPlayoutRow = nRow; }
  void SetPlayoutTime(const CTimecode& tc) { m_tcPlayoutTime = tc; }
  // The shot change nearest the time, as a time code of the reader's scan: TRUE with the first shot change
  // whose time lies within one second of it; FALSE without shot changes or a main view.
  bool SnapToShotChange(CTimecode tc, CTimecode& out) const;
  bool GetSelectedRowRange(int& nFirst, int& nLast) const;
  bool GetUseFileTimeCode() const;
  void SetUseFileTimeCode(bool b);
  void GetVideoEndTimeCode(std::string& strText) const;
  void FollowTranscriptionTime(const CTimecode& tc);

  int m_nAutoSyncRow = 0;
  CTimecode m_tcAutoSyncTime;
  int m_nAutoSyncLastRow = 0;
  CTimecode m_tcAutoSyncLastTime;
  int m_nPlayoutRow = 0;
  CTimecode m_tcPlayoutTime;
  bool m_bTranscriptionMode2 = false;  // "TranscriptionMode2", copied in from the settings
  bool m_bFollowValid = false;
  CTimecode m_tcFollow;

  // Device attribute blocks, per device type (-1: the current device type).
  bool GetDeviceAttribs(DeviceAttribsBlock& block, int nDeviceType = -1) const;
  void SetDeviceAttribs(const DeviceAttribsBlock& block, int nDeviceType);
  int GetDeviceBackgroundType(int nDeviceType = -1) const;
  void SetDeviceBackgroundType(int nType);

  // Export texts of the current program (empty when there is none).
  std::u16string GetExportFolder() const;
  std::u16string GetExportFileName() const;
  std::u16string GetExportDescription() const;
  std::u16string GetImagePrefix(int nProgram = -1) const;
  std::u16string GetScriptName(int nProgram = -1) const;
  std::u16string GetProgramComment() const;
  void SetExportFolder(const std::u16string& s);
  void SetExportFileName(const std::u16string& s);
  void SetExportDescription(const std::u16string& s);
  void SetImagePrefix(const std::u16string& s);
  void SetScriptName(const std::u16string& s);
  void SetProgramComment(const std::u16string& s);

  // Fonts of the current program. The caption font is the document default when bDocumentDefault is set or
  // the program has none; the record is always complete. The grid font is always 180 twips ("Courier New"
  // with automatic colour when the program has no face); bFullFace keeps the face name's character-set
  // suffix (the part from the last comma).
  void GetCaptionFont(CHARFORMATW& cf, bool bDocumentDefault = false) const;
  void SetCaptionFont(const CHARFORMATW& cf);
  void GetGridFont(CHARFORMATW& cf, bool bFullFace = true) const;
  // Copies every field but bold, italic and underline, which the grid font never has.
  void SetGridFont(const CHARFORMATW& cf);
  CHARFORMATW m_cfDefaultCaptionFont;

  // The rich-edit control through which readers and decoders compose caption text (the main frame's hidden
  // caption editor in the interactive program; the document's own otherwise).
  CCaptionEditCtrl* GetComposeCtrl() const;
  void SetComposeCtrl(CCaptionEditCtrl* p) { m_pComposeCtrl = p; }

  // The current program's web-cast option record, read and written in place; null without a program.
  WebCastOptions* GetWebcastLayout();

  // Image-font adjustments of the current program.
  int GetImageKerning() const;
  int GetImageLineSpacing() const;
  int GetImageSpaceWidth() const;
  int GetImageExtraAdjust() const;
  void SetImageKerning(int n);
  void SetImageLineSpacing(int n);
  void SetImageSpaceWidth(int n);

  // Caption formatting through the codec layer (FALSE without a formatter).
  bool FormatRowBytes(int nFirst, int nLast, uint16_t& nDisplayMode, bool& bAllBlank, int nUnused1 = 0,
                      int nUnused2 = 0, int nProgram = -1);

  // The caption stream store that encoders fill and exporters read.
  CCapStream& GetCapStream() { return m_capStream; }

  // The framework's open and save. OnSaveDocument writes the native file through a temporary file
  // (with the backup flag set the extension becomes "bak") and returns TRUE when it was written.
  bool OnSaveDocument(const std::string& strPath);

  // Framework state.
  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool b = true) { m_bModified = b; }
  const std::string& GetPathName() const { return m_strPathName; }
  void SetPathName(const std::string& s) { m_strPathName = s; }
  const std::u16string& GetTitle() const { return m_strTitle; }
  void SetTitle(const std::u16string& s) { m_strTitle = s; }

  // Document-wide values, read and written directly.
  int m_nErrorId = 0;            // error id of the last open or import (0 success)
  // The video frame-rate index (0 to 7) the last import read its times at, when the file named its rate
  // (-1 when it did not); a time-code conversion sets it to its target's rate. A batch export without a
  // rate of its own writes at this rate.
  int m_nTimesFrameRate = -1;
  int m_nSavedDeviceType = 0;    // the device type the file was saved with
  int m_nCurrentDeviceType = 0;  // the device type selected now (kept by the device facade)
  bool m_bBusy = false;          // the playout flag: AutoSync, image rendering, an export or a reformat
  int m_nPlayoutMode = 0;
  bool m_bAutoSyncRunning = false;
  bool m_bAutoSyncDisplayOnly = false;
  bool m_bAutoRepeatRunning = false;
  bool m_bImportRunning = false;
  bool m_bExportRunning = false;
  bool m_bAbort = false;         // a writer was stopped with Escape
  bool m_bViewMark = false;
  bool m_bAutoSaveRunning = false;
  bool m_bBackupRunning = false;
  bool m_bMovieChanged = false;
  bool m_bMovieOpen = false;

  // Colours.
  bool m_bGlobalAttributes = false;   // one attribute block for all rows
  bool m_bGlobalColors = false;       // caption colours from the device attribute block
  int32_t m_nGlobalBackgroundIndex = 8;
  int32_t m_nTextColorIndex = 7;
  int32_t m_nForegroundIndex = 7;     // 1-based palette index
  int32_t m_nBackgroundIndex = 8;
  int32_t m_nCurrentColorIndex = 7;   // palette position used for new text
  bool m_bUsesBackgroundImages = false;
  std::array<int32_t, 4> m_subPadding{};   // SubPadding: left, top, right, bottom
  std::array<int32_t, 4> m_capPadding{};   // caption paddings handed to the preview

  // Breaking of imported text (copies of the import options) and the reformat parameters.
  int32_t m_nBreakOption = 0;
  int32_t m_nCharsPerLine = 26;
  int32_t m_nLinesPerCell = 2;
  std::u16string m_szEndOnChar;
  std::u16string m_szStartOnChar;
  bool m_bUseRowChars = false;
  int32_t m_nReformatBreakOptions = 10;
  int32_t m_nReformatCharsPerLine = 26;
  int32_t m_nReformatLinesPerCell = 2;
  int32_t m_nPasteBreakOptions = 0;
  int32_t m_nPasteCharsPerLine = 32;
  int32_t m_nPasteLinesPerCell = 2;
  std::u16string m_szPasteEndOnChar;
  std::u16string m_szPasteStartOnChar;
  bool m_bAlternateBreak = true;  // 1 top-down breaking, 0 the bottom-up style

  // Video.
  DocVideoSettings m_video;
  MpegStreamInfo m_mpegInfo;
  std::u16string m_strImportPath;  // the file of the running import

  // 708 defaults of the document.
  int32_t m_n708Service = 1;
  int32_t m_n708Language = 1;
  bool m_bExportMultiplePrograms = false;  // embed several programs on export
  bool m_bWpmMode5CharsPerWord = false;    // "WpmMode5CharsPerWord": a word is five characters

private:
  friend class CNativeFile;
  void ResetDefaults();
  CGridData* Prog(int nProgram);
  const CGridData* Prog(int nProgram) const;
  CGridRow* Row(int nRow, int nProgram = -1);
  const CGridRow* Row(int nRow, int nProgram = -1) const;
  void CopyFrom(const CQuilloDoc& other);

  std::array<CGridData, kProgramCount> m_programs;
  int m_nCurrentProgram = 0;
  int m_nTimeCodeMode = 1;
  int m_nVideoMode = 0;
  std::map<int, DeviceAttribsBlock> m_deviceAttribs;
  CShotChangeList m_shotChanges;
  CCapStream m_capStream;
  bool m_bModified = false;
  std::string m_strPathName;
  std::u16string m_strTitle;

  IDocumentHost* m_pHost = nullptr;
  CDocumentObservers m_observers;
  bool m_bNoticesHeld = false;  // DeleteContents sends one notice for all it does
  IReporter* m_pReporter = nullptr;
  ICaptionRowFormatter* m_pRowFormatter = nullptr;
  IRichTextService* m_pTextService = nullptr;
  std::unique_ptr<IRichTextService> m_pOwnTextService;
  CCaptionEditCtrl* m_pComposeCtrl = nullptr;
  mutable std::shared_ptr<CCaptionEditCtrl> m_pOwnComposeCtrl;
};

// The text service over a caption edit control of its own: canonical RTF and plain text of row texts.
std::unique_ptr<IRichTextService> CreateCaptionTextService();

// Wink trigger ids as decimal text, one per line ("\r\n" between them).
std::u16string FormatWordList(const std::vector<uint16_t>& ids);
