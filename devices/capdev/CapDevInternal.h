// Shared helpers of the caption-device library's source files (not part of its public interface): the
// protocol family of each type with the family's routines, and the bounded appends to the block's output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/capdev/CaptionDeviceBlock.h"

enum class CapDevFamily : uint8_t {
  None,         // file targets and keyers: no bytes
  ModeCmd608,   // generic 608 with a mode command: 0, 6, 24, 34
  Decoder,      // 1, 4
  NoCmd608,     // 608 without commands: 32, 33, 36, 42, 44, 45, 47, 48
  Eeg,          // 7, 22, 23, 26
  Norpak,       // 11
  Link,         // 5, 10, 21, 43
  Evertz,       // 8, 35, 37, 49
  Ultech,       // 2, 9, 12, 25
  Gp500,        // 20
  Hubcap,       // 3
  Dsp1000,      // 38
  Card          // 13, 14, 30
};

CapDevFamily CapDevGetFamily(int type);

// What a device family does in the entry points that differ by family: one record per family, in one table
// (CapDevCommands.cpp). An entry point looks its block's family up once and calls the family's routine; a
// null routine means the family builds nothing there.
struct CapDevFamilyOps {
  CapDevFamily Family;
  // The preamble resets the 608 channel bytes and the live caption state.
  bool ResetsLiveState;
  // Builds and stores the mode, mode copy and reset commands (CapDevBuildPreamble).
  void (*BuildPreamble)(CaptionDeviceBlock* pBlock);
  // Appends the reset command to the cleared output (CapDevReset); a family without one sends nothing.
  void (*Reset)(CaptionDeviceBlock* pBlock);
  // Appends the select of the channels of mask; updates Channel and its control bytes.
  void (*ChannelSelect)(CaptionDeviceBlock* pBlock, unsigned mask);
  // Appends the pass-through commands; false when the family has no pass-through.
  bool (*PassthroughOn)(CaptionDeviceBlock* pBlock);
  void (*PassthroughOff)(CaptionDeviceBlock* pBlock);
  // Appends an XDS insert (stop false; data has length bytes, none when length is 0) or stop command.
  void (*AppendXds)(CaptionDeviceBlock* pBlock, bool stop, uint16_t code, const uint8_t* data, int length,
                    int timingMode, int duration, int extra);
  // Appends the caption style and the caption's rows (CapDevLayout.cpp).
  void (*SetCaptionStyle)(CaptionDeviceBlock* pBlock, int mode, int rows);
  void (*EncodeRows)(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text, int count,
                     const uint16_t* attribs);
  // Erase and end of caption of a valid block, built and sent (CapDev608.cpp).
  bool (*EraseDisplay)(CaptionDeviceBlock* pBlock, bool send);
  bool (*EndOfCaption)(CaptionDeviceBlock* pBlock, int effect, bool send);
};

// The routines of the type's family (those of the types without bytes for a type outside 0 to 49).
const CapDevFamilyOps& CapDevGetFamilyOps(int type);

// The 608 channel bytes (CtrlMisc and the others) from Channel.
void CapDevSetChannelBytes(CaptionDeviceBlock* pBlock);

// Validates the block and stores the result in Status; true when valid.
bool CapDevValidate(CaptionDeviceBlock* pBlock);

// Appends n bytes when they fit within kCapDevOutMax; otherwise appends nothing, sets Status to
// kCapDevStatusOutputFull (unless a status is already set) and returns false.
bool CapDevAppend(CaptionDeviceBlock* pBlock, const void* bytes, size_t n);
inline bool CapDevAppendByte(CaptionDeviceBlock* pBlock, uint8_t b) {
  if (pBlock->OutLen >= 0 && pBlock->OutLen < kCapDevOutMax) {
    pBlock->Out[pBlock->OutLen++] = b;
    return true;
  }
  return CapDevAppend(pBlock, &b, 1);
}
bool CapDevAppendText(CaptionDeviceBlock* pBlock, const char* text);   // up to its NUL

// The "send" step of the builders: when send is true and bytes were built, sends them; a failed send clears
// the output and returns false. Returns true when Status is 0.
bool CapDevFinish(CaptionDeviceBlock* pBlock, bool send);

inline bool CapDevIsPlainText(int type) { return type == 36 || type == 38 || type == 42; }
inline bool CapDevIsCardType(int type) { return type == 13 || type == 14 || type == 30; }
inline bool CapDevHasField1(unsigned mask) { return (mask & kCapChanField1) != 0; }
inline bool CapDevHasField2(unsigned mask) { return (mask & kCapChanField2) != 0; }
// Types for which no bytes are built: file targets, keyers.
bool CapDevBuildsNothing(int type);
