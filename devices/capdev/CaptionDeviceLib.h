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
int CapDevAttributePrefix(CaptionDeviceBlock* pBlock, int row, unsigned attr, uint8_t pacFirst, bool fold,
                          bool emit);
// Codes of an attribute change along a row. Returns the count of columns they take.
int CapDevMidRowChange(CaptionDeviceBlock* pBlock, unsigned newAttr, unsigned oldAttr, bool emit);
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

// ---- Sending ---------------------------------------------------------------------------------------------
// Sends Out (OutLen bytes) through the block's Link. Types without a transport succeed without sending; any
// other type without a link fails with status 8.
bool CapDevSendBuffer(CaptionDeviceBlock* pBlock);
// Waits for the acknowledgement of the types that give one; true otherwise.
bool CapDevWaitAck(CaptionDeviceBlock* pBlock);
// Appends (kind, value) to the block's error log while it holds fewer than ten entries; later errors are
// dropped. Kinds: 1 serial line errors, 2 serial write failure, 3 socket failure.
void CapDevLogError(CaptionDeviceBlock* pBlock, int kind, uint32_t value);

// ---- Frame estimates (16-bit frame counts) ---------------------------------------------------------------
uint16_t CapDevGetSendFrames(CaptionDeviceBlock* pBlock, int effect);
uint16_t CapDevGetCommandFrames(CaptionDeviceBlock* pBlock, int effect);
uint16_t CapDevGetCommandFramesEx(CaptionDeviceBlock* pBlock, int effect, bool withBlank);
uint16_t CapDevGetCodiFrames(CaptionDeviceBlock* pBlock, int effect);
