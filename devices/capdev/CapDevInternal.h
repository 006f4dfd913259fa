// Shared helpers of the caption-device library's source files (not part of its public interface): the
// protocol family of each type and the bounded appends to the block's output.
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

// The 608 channel bytes (CtrlMisc and the others) from Channel.
void CapDevSetChannelBytes(CaptionDeviceBlock* pBlock);

// Validates the block and stores the result in Status; true when valid.
bool CapDevValidate(CaptionDeviceBlock* pBlock);

// Appends n bytes when they fit within kCapDevOutMax; otherwise appends nothing, sets Status to
// kCapDevStatusOutputFull (unless a status is already set) and returns false.
bool CapDevAppend(CaptionDeviceBlock* pBlock, const void* bytes, size_t n);
inline bool CapDevAppendByte(CaptionDeviceBlock* pBlock, uint8_t b) { return CapDevAppend(pBlock, &b, 1); }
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
