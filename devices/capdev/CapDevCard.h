// The subtitle card routines (types 13 "Chyron Codi", 14 "Chyron PC-Codi" and 30 "Chyron Digital PC-Codi"):
// the card's text command language built into the block's output, the character output and font
// selection, the caption measurement and placement, and the card's I/O: reply lines, acknowledgements, the
// font list, character widths and font uploads. Type 13 is reached through the block's serial link, types
// 14 and 30 through the card's driver library (CodiDriver.h), which the facade loads and puts behind the
// block's link.
//
// Every command is a backslash, its name, its arguments each after a backslash, and two backslashes. The
// builders append to Out with the library's bounded appends: a caption that would pass kCapDevOutMax
// leaves Status kCapDevStatusOutputFull and an output cut back to where the caption began.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/capdev/CaptionDeviceBlock.h"

class ICapDevSubtitleCard;

// The card routines the generic operations dispatch to; the owner of a block sets SubtitleCard to it.
ICapDevSubtitleCard* CapDevCardRoutines();

// ---- Builders ----------------------------------------------------------------------------------------------
bool CapDevCardBuildInit(CaptionDeviceBlock* pBlock);
bool CapDevCardBuildReset(CaptionDeviceBlock* pBlock);
bool CapDevCardErase(CaptionDeviceBlock* pBlock);
bool CapDevCardPrepareCaption(CaptionDeviceBlock* pBlock, int mode);
bool CapDevCardEncodeCaption(CaptionDeviceBlock* pBlock, const CaptionLayoutInfo* pInfo, const char16_t* text,
                             int count, const uint16_t* attribs);
bool CapDevCardEndOfCaption(CaptionDeviceBlock* pBlock, int mode);
int CapDevCardSendFrames(const CaptionDeviceBlock* pBlock);
int CapDevCardCommandFrames(const CaptionDeviceBlock* pBlock);
void CapDevCardClearPreamble(CaptionDeviceBlock* pBlock);

// One measured caption: per row and for the whole text block (pixels).
struct CapDevCardMeasure {
  int X[kCapDevMaxFileRows], Y[kCapDevMaxFileRows], Width[kCapDevMaxFileRows], Height[kCapDevMaxFileRows],
      BottomPad[kCapDevMaxFileRows];
  int TextHeight, TextWidth, LeftEdge, BottomPadMax;
};
// text: Windows-1252 bytes, NUL-terminated. TRUE when measured (the row font has measured widths and no row
// ends in a character of width 0 or less).
bool CapDevCardMeasureCaption(const CaptionDeviceBlock* pBlock, const CaptionLayoutInfo* pInfo, const char* text,
                              const uint16_t* attribs, CapDevCardMeasure* pOut);

// The card colour 1 to 8 of a caption colour index.
int CapDevCardColour(int index);
// Appends one Windows-1252 byte as the card gets it in font f (1 to 8).
bool CapDevCardPutChar(CaptionDeviceBlock* pBlock, uint8_t ch, int font);
// Appends the font's select commands when it is not the font last selected.
bool CapDevCardSelectFont(CaptionDeviceBlock* pBlock, int font);
// The screen raster of the block's card and video standard.
int CapDevCardScreenWidth(const CaptionDeviceBlock* pBlock);
int CapDevCardScreenHeight(const CaptionDeviceBlock* pBlock);

// ---- Reply parsing (pure, for any byte source) -------------------------------------------------------------
// Collects reply bytes into lines: NUL and bytes below 32 other than LF are dropped, an LF ends a line that
// holds at least one byte and is ignored otherwise.
struct CapDevCardLine {
  char Text[kCapDevOutMax + 1];
  int Length;
  int Max;   // 1 to kCapDevOutMax
};
void CapDevCardLineBegin(CapDevCardLine* pLine, int maxLength);
// TRUE when the byte ended the line (or the line reached its maximum length).
bool CapDevCardLineFeed(CapDevCardLine* pLine, uint8_t byte);

// One font-list reply line into the block's fonts; reported[i] is set for each font 1 to 8 the line names.
void CapDevCardParseFontLine(CaptionDeviceBlock* pBlock, const char* line, bool reported[8]);
// The width in a character-width reply line; FALSE when the line carries none (no fourth field, one of more
// than 9 characters, or one that is not a number).
bool CapDevCardParseWidthReply(const char* line, int* pWidth);

// ---- I/O -----------------------------------------------------------------------------------------------------
// Writes bytes to the card (type 13 the serial link, 14 and 30 the driver): TRUE when all were written.
bool CapDevCardWrite(CaptionDeviceBlock* pBlock, const uint8_t* bytes, int length);
// Reads one reply line of at most maxLength bytes (buffer of maxLength + 1) within limitMs; TRUE when at
// least one byte was stored.
bool CapDevCardReadLine(CaptionDeviceBlock* pBlock, char* buffer, int maxLength, int limitMs);
void CapDevCardDrainReplies(CaptionDeviceBlock* pBlock);
bool CapDevCardWaitAck(CaptionDeviceBlock* pBlock);
// Types 14 and 30: checks (and boots) the board and writes the first page command: a status code.
int CapDevCardOpen(CaptionDeviceBlock* pBlock);
bool CapDevCardCheck(CaptionDeviceBlock* pBlock);
bool CapDevCardCheckBoard(CaptionDeviceBlock* pBlock);
bool CapDevCardBoot(CaptionDeviceBlock* pBlock);
// The 64 I/O addresses a PC-Codi card may sit at.
bool CapDevCardValidAddress(unsigned address);
bool CapDevCardReadFonts(CaptionDeviceBlock* pBlock);
bool CapDevCardGetCharWidth(CaptionDeviceBlock* pBlock, int font, uint8_t code, uint8_t* pWidth);
bool CapDevCardUploadFontData(CaptionDeviceBlock* pBlock, int font, const uint8_t* data, int length);
// path: Windows-1252 text already checked by the caller (no backslash, no "]").
bool CapDevCardUploadFontFile(CaptionDeviceBlock* pBlock, int font, const char* path);
void CapDevCardCloseDriver(CaptionDeviceBlock* pBlock);

// Bounds of the replies a card may send before a wait gives up, whatever its per-line limits.
constexpr int kCapDevCardMaxReplyLines = 64;
