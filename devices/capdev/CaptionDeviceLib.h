// Caption-device protocol library: free functions over a caller-owned CaptionDeviceBlock that turn captions
// and commands into the byte protocols of caption encoders, decoders and subtitle devices (CEA-608 pairs
// framed by each maker's command language). No allocation; sending goes through CapDevSendBuffer.
//
// Conventions: the block comes first. Entry points that build, send or estimate validate the block and leave
// a status in Status (kCapDevStatus...). Builders append to Out and never let it pass kCapDevOutMax bytes:
// output that does not fit is not written, Status becomes kCapDevStatusOutputFull and the builder returns
// false, so a cut caption is never taken for a success. Results are true when Status is 0 at the end.
#pragma once

#include <cstdint>

#include "devices/capdev/CaptionDeviceBlock.h"
#include "devices/capdev/CapDevCharTable.h"

// ---- Context, types, predicates --------------------------------------------------------------------------
void CapDevInit(CaptionDeviceBlock* pBlock);
void CapDevSetType(CaptionDeviceBlock* pBlock, unsigned type);
int CapDevCheckBlock(const CaptionDeviceBlock* pBlock);   // 0 valid, 1 bad block, 2 bad type
// Long and short names; "???" for an index above 49.
const char* CapDevGetName(unsigned index);
const char* CapDevGetShortName(unsigned index);
bool CapDevIsSubtitleDevice(int type);
bool CapDevIsCaptionDevice(int type);
bool CapDevIsFileFormat(int type);
bool CapDevIsEncoder(int type);
bool CapDevUsesComPort(int type);
bool CapDevSupportsXds(int type);
CaptionDeviceBlock* CapDevClearOutput(CaptionDeviceBlock* pBlock);
// Subtitle card defaults (fonts, colours, pages); called by CapDevInit and CapDevSetType for 13, 14, 30.
void CapDevCardDefaults(CaptionDeviceBlock* pBlock);
// DispFrame 1 <-> 2 for the card types; the facade calls it after it has sent an end of caption.
void CapDevToggleCardPage(CaptionDeviceBlock* pBlock);

// ---- Layout and placement --------------------------------------------------------------------------------
// text is UTF-16 with count units; attribs is one attribute word per character, or null. The attribute codes
// are laid out and built whenever attribs is given (the caller sets HasAttribs for its own readers).
bool CapDevLayoutRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text, int count,
                      const uint16_t* attribs);
bool CapDevEncodeCaption(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, bool noStyle,
                         const char16_t* text, int count, const uint16_t* attribs);
bool CapDevSetCaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows);
// Places the laid-out rows (one record per row of pInfo->RowCount) on the caption screen.
void CapDevPlaceRows(CaptionDeviceBlock* pBlock, const CaptionLayoutInfo* pInfo, const char16_t* text,
                     const uint16_t* attribs, CapDevRowPlacement rows[kCapDevMaxFileRows]);

// ---- CEA-608 rows, characters and commands ---------------------------------------------------------------
bool CapDevSetRowPosition(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, unsigned attr, bool withStyle,
                          int* pColumns);
// text: 8-bit characters, NUL-terminated; attribs: one word per character, or null.
bool CapDevEncodeLiveText(CaptionDeviceBlock* pBlock, const char* text, const uint16_t* attribs, int* pColumns);
bool CapDevEraseDisplay(CaptionDeviceBlock* pBlock, bool send);
bool CapDevEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send);
bool CapDevAppendEraseDisplayed(CaptionDeviceBlock* pBlock);
bool CapDevAppendEraseNonDisplayed(CaptionDeviceBlock* pBlock);
bool CapDevBeginWebTvText(CaptionDeviceBlock* pBlock, const char16_t* text, bool send);   // NUL-terminated
bool CapDevClearWebTvText(CaptionDeviceBlock* pBlock, bool send);
bool CapDevSendWinkText(CaptionDeviceBlock* pBlock, const uint8_t* bytes, int length, bool send);
bool CapDevClearWinkText(CaptionDeviceBlock* pBlock, bool send);
// The 608 rules the builders share.
bool CapDevAppendControl(CaptionDeviceBlock* pBlock, uint8_t byte1, uint8_t byte2);
bool CapDevEncodeRows608(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text,
                         const uint16_t* attribs);
// Codes that set a row's first attribute (emit true appends them; false only counts). Returns the count.
// A background code that takes no column of the row goes after a space for decoders that back it over that
// space; without `spaceFits` (the row takes all 32 columns) it goes without, as those decoders give the space
// and the code one column that the row does not have.
int CapDevAttributePrefix(CaptionDeviceBlock* pBlock, int row, unsigned attr, uint8_t pacFirst, bool fold,
                          bool emit, bool spaceFits = true);
// Codes of an attribute change along a row. Returns the count of columns they take.
int CapDevMidRowChange(CaptionDeviceBlock* pBlock, unsigned newAttr, unsigned oldAttr, bool emit,
                       bool takeEveryBlank = false);
bool CapDevEmitChar(CaptionDeviceBlock* pBlock, char16_t ch);
// First byte and row bit of the preamble address code of a screen row 1 to 15 for the block's channel.
uint8_t CapDevPreambleFirstByte(const CaptionDeviceBlock* pBlock, int row);
uint8_t CapDevPreambleRowBit(int row);

// ---- Device family command sets --------------------------------------------------------------------------
bool CapDevBuildPreamble(CaptionDeviceBlock* pBlock);
bool CapDevSendInit(CaptionDeviceBlock* pBlock, bool send, bool withReset);
bool CapDevReset(CaptionDeviceBlock* pBlock, bool send);
bool CapDevSetChannel(CaptionDeviceBlock* pBlock, unsigned mask, bool send);
bool CapDevBuildChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask, bool send);
void CapDevBuildMicrovideoMode(CaptionDeviceBlock* pBlock);
bool CapDevPassthroughOn(CaptionDeviceBlock* pBlock, bool send);
bool CapDevPassthroughOff(CaptionDeviceBlock* pBlock, bool send);
bool CapDevStartRetrieval(CaptionDeviceBlock* pBlock, unsigned mask);
// code: XDS class in the high byte, type in the low byte. timingMode/duration/extra: the insert's timing.
bool CapDevSetXds(CaptionDeviceBlock* pBlock, uint16_t code, const uint8_t* data, int length, int timingMode,
                  int duration, int extra, bool send);
bool CapDevClearXds(CaptionDeviceBlock* pBlock, uint16_t code, bool send);
bool CapDevSendWinkXds(CaptionDeviceBlock* pBlock, const uint8_t* data, int length, bool send);
bool CapDevClearWinkXds(CaptionDeviceBlock* pBlock, bool send);
// XdsActive bit of a packet code; 0 for an unknown code.
uint32_t CapDevXdsBit(uint16_t code);

// ---- Hubcap and DSP-1000 ---------------------------------------------------------------------------------
// Rewrites the output for the DSP-1000 text display (type 38); other types unchanged.
void CapDevPrepareOutput(CaptionDeviceBlock* pBlock);
// Clears the DSP-1000 display copy (row 3 current, nothing pending).
void CapDevDspResetStore();

// ---- Transports and sending -----------------------------------------------------------------------------
// Opens the type's transport through the block's Link (TCP for Transport 2 and types 48 and 49, else the
// serial port, with XON/XOFF output flow control for the types that use it; nothing for the types without
// a transport), then enters pass-through (StartInPassthruMode) or sends the initialisation: status 3 when
// the transport did not open, 7 when the initialisation failed (the transport then stays open).
bool CapDevOpen(CaptionDeviceBlock* pBlock, bool send);
// Sends the family reset and closes the transport (400 ms settle, then 200 ms); a block that is not open or
// whose handle is lent is left alone. FALSE only for an invalid block.
bool CapDevClose(CaptionDeviceBlock* pBlock);
// Drains the device's input, then sends Out (OutLen bytes) through the block's Link, byte by byte paced
// ByteDelay ms apart when ByteWise is set (200 ms for a Link PDR-885 in retrieval mode). Types without a
// transport succeed without sending; any other type without a link fails with status 8.
bool CapDevSendBuffer(CaptionDeviceBlock* pBlock);
// Sends caller bytes: Wohler packets for type 44, otherwise whole or, with a ByteDelay, byte by byte; with
// waitAck types 11, 23 and 25 must then acknowledge (status 13).
bool CapDevSendRaw(CaptionDeviceBlock* pBlock, const uint8_t* bytes, int length, bool waitAck);
// One write, or one byte: 0 or status 8; failures are logged (kind 2 serial, 3 socket), serial line errors
// seen before the write as kind 1. With MonitorOn every byte is posted to the monitor.
int CapDevWrite(CaptionDeviceBlock* pBlock, const uint8_t* bytes, int length);
int CapDevWriteByte(CaptionDeviceBlock* pBlock, uint8_t byte);
// Waits for one byte: one already waiting is taken whatever it is; after that only *pExpected (any byte
// when null) until the time-out, which is 10 s over TCP whatever is asked.
bool CapDevReadByte(CaptionDeviceBlock* pBlock, uint8_t* pByte, int timeoutMs, const uint8_t* pExpected);
// Discards what the device has sent; the SkyMicro's replies (up to 1024 bytes) are parsed into ReplyLevel.
void CapDevDrainInput(CaptionDeviceBlock* pBlock);
// One byte of the SkyMicro's reply stream: SOH "Z" level-letter ETX sets ReplyLevel 0 to 9.
void CapDevSkyMicroReplyByte(CaptionDeviceBlock* pBlock, uint8_t byte);
// Waits for the acknowledgement of the types that give one; true otherwise.
bool CapDevWaitAck(CaptionDeviceBlock* pBlock);
// Appends (kind, value) to the block's error log while it holds fewer than ten entries; later errors are
// dropped. Kinds: 1 serial line errors, 2 serial write failure, 3 socket failure, 4 link lost.
void CapDevLogError(CaptionDeviceBlock* pBlock, int kind, uint32_t value);

// Wohler framing: the bytes staged in pairs (a 608 control pair on an even position, twice with
// DoubleCodes; at most 1100, made even) and one packet of at most 250 data bytes: SOH, "1" or "2" (field 2),
// the data count + 5, the data with odd parity, a checksum that makes the packet's bytes sum to 0 modulo
// 256, EOT. Return the byte counts.
constexpr int kCapDevWohlerMaxData = 250;
int CapDevStageWohler(const CaptionDeviceBlock* pBlock, const uint8_t* bytes, int length, uint8_t* staged);
int CapDevBuildWohlerPacket(const CaptionDeviceBlock* pBlock, const uint8_t* data, int count, uint8_t* packet);

// ---- Frame estimates (16-bit frame counts) ---------------------------------------------------------------
uint16_t CapDevGetSendFrames(CaptionDeviceBlock* pBlock, int effect);
uint16_t CapDevGetCommandFrames(CaptionDeviceBlock* pBlock, int effect);
uint16_t CapDevGetCommandFramesEx(CaptionDeviceBlock* pBlock, int effect, bool withBlank);
uint16_t CapDevGetCodiFrames(CaptionDeviceBlock* pBlock, int effect);
