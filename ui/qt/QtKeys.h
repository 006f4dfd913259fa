// Qt key events translated once into the key map's terms: the virtual-key code, the modifier bits 1 Alt,
// 2 Ctrl, 4 Shift, and the extended-key flag (the separate arrow and editing keys, the keypad's Enter and
// divide). Punctuation follows the US keyboard layout.
#pragma once

#include "ui/core/VirtualKeys.h"

class QKeyEvent;

// FALSE for keys the key map has no code for (the event then goes on untouched).
bool TranslateKeyEvent(const QKeyEvent& event, KeyStroke& out);
// The Qt key of a virtual-key code (for tests that synthesise key events); keypad keys set bKeypad.
int VirtualKeyToQtKey(uint16_t nKey, bool& bKeypad);
