// The caption device facade, file-mode slice: the current caption device type and its caption-device
// block, the caption screen size, and the settings a caption-data writer (SCC, MPEG-2, MXF ...) puts the
// block in while rows are formatted without a connection: the device type, the open mark, control pairs on
// even positions, no command prefix, an empty output and an Erase Displayed Memory formatted but not sent.
// It formats rows for the document (ICaptionRowFormatter) and drives the caption stream builder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/CaptionStreamBuilder.h"
#include "devices/ICaptionDataService.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CQuilloDocServices.h"
#include "document/FormatContext.h"

class CCaptionCache;
class CCaptionEditCtrl;
class CQuilloDoc;
class IReporter;

class CCaptionControl : public ICaptionRowFormatter, public ICaptionDataService {
public:
  CCaptionControl();
  ~CCaptionControl() override;

  void SetReporter(IReporter* p) { m_pReporter = p; }

  // Device selection.
  int GetDeviceIndex() const { return m_nDeviceType; }
  // Closes an open device and makes the type current; 9200 when the type is above 49, else 0.
  int SelectDevice(int nDeviceType, bool bOnlyIfChanged = false);
  bool IsDeviceOpen() const { return m_block.Profile.IsOpen != 0; }
  void CloseDevice();
  // For the current device with -1.
  bool IsCaptionDevice(int nDeviceType = -1) const;
  bool IsSubtitleDevice(int nDeviceType = -1) const;
  // 32 for a caption device, else 50.
  void SetDefaultRowWidth();

  // The caption screen the layout works on (columns and rows).
  int GetScreenColumns() const { return m_nScreenColumns; }
  int GetScreenRows() const { return m_nScreenRows; }
  void SetScreenSize(int nColumns, int nRows) {
    m_nScreenColumns = nColumns;
    m_nScreenRows = nRows;
  }

  // Lays a cell out without building bytes: 0, or 9207 (no rows), 9208 (more than 4 rows; 15 in file mode), 9204 (other).
  int LayoutCaptionCell(const CCaptionEditCtrl& ctrl, CaptionLayoutInfo& info, std::u16string& text,
                        std::vector<uint16_t>& attribs) override;
  // ICaptionDataService: the program in file mode for the request's device, restored after.
  int EncodeProgramToStream(const CQuilloDoc& doc, const CaptionFileEncodeRequest& request, CCapStream& stream,
                            IReporter& reporter) override;

  // Frame estimates of the output now in the block.
  uint16_t GetSendFrames(int nEffect = 0);
  uint16_t GetCommandFrames(int nEffect = 0);
  uint16_t GetCommandFramesEx(int nEffect = 0, bool bWithBlank = true);
  // The timing check formats rows only to measure them: no formatting messages meanwhile.
  void SetCalculating(bool b) { m_bCalculating = b; }
  bool IsCalculating() const { return m_bCalculating; }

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
  bool BuildCaptionStream(CQuilloDoc& doc, CCaptionCache& cache, bool bDuplicateCodes, bool bMode1, bool bMode2,
                          bool bFlag3, int nProgram = -1);
  bool EncodeProgramRows(const CQuilloDoc& doc, CCapStream& stream, bool bMode, bool bSkipOrderCheck, bool bMode2,
                         bool bThreeFrame, bool bScc, int nProgram = -1, uint32_t nLowestFrame = 0);
  int BuildLine21FrameTable(CQuilloDoc& doc, CLine21FrameTable& table, int nProgram = -1);

  // "Error exporting Program A\n\n" .. "F" before formatting messages while an export runs; empty otherwise.
  void SetExportProgram(int nProgram);
  // What readers and writers are given of the facade: the current device's facts and this facade as their
  // caption-data service.
  void FillFormatContext(FormatContext& ctx);

private:
  CaptionBuildContext MakeContext();

  struct Saved;
  CaptionDeviceBlock m_block;
  int m_nDeviceType = 0;
  int m_nScreenColumns = 32, m_nScreenRows = 15;
  bool m_bCalculating = false;
  IReporter* m_pReporter = nullptr;
  std::string m_strMessagePrefix;
  std::unique_ptr<Saved> m_pSaved;
};
