// Translation of Qt key events into virtual-key codes.
#include "ui/qt/QtKeys.h"

#include <QKeyEvent>

namespace {

// Maps Qt key codes to virtual-key codes and back. Digits, letters and function keys form unbroken
// runs in both numberings, so they are converted by offset; the remaining keys are looked up in
// two tables, one of them for the numeric keypad. TranslateKeyEvent tries the keypad table first
// for keypad events and falls back on the general one. VirtualKeyToQtKey searches the same tables
// the other way, where several rows can share a code and the first one wins, so the order of the
// rows matters.
struct KeyRow {
  int nQtKey;
  // Must not be 0 in a row: TranslateKeyEvent takes 0 to mean that no key was found.
  uint16_t nVk;
  // Copied into the key stroke; the reverse lookup ignores it.
  bool bExtended;
};

// Keys outside the letter, digit and function-key runs. The shifted symbols of the US layout give the key
// they are typed on.
constexpr KeyRow kKeys[] = {
    {Qt::Key_Backspace, VK_BACK, false},   {Qt::Key_Tab, VK_TAB, false},
    {Qt::Key_Backtab, VK_TAB, false},      {Qt::Key_Clear, VK_CLEAR, false},
    {Qt::Key_Return, VK_RETURN, false},    {Qt::Key_Enter, VK_RETURN, true},
    {Qt::Key_Pause, VK_PAUSE, false},      {Qt::Key_CapsLock, VK_CAPITAL, false},
    {Qt::Key_Escape, VK_ESCAPE, false},    {Qt::Key_Space, VK_SPACE, false},
    {Qt::Key_PageUp, VK_PRIOR, true},      {Qt::Key_PageDown, VK_NEXT, true},
    {Qt::Key_End, VK_END, true},           {Qt::Key_Home, VK_HOME, true},
    {Qt::Key_Left, VK_LEFT, true},         {Qt::Key_Up, VK_UP, true},
    {Qt::Key_Right, VK_RIGHT, true},       {Qt::Key_Down, VK_DOWN, true},
    {Qt::Key_Print, VK_SNAPSHOT, true},    {Qt::Key_Insert, VK_INSERT, true},
    {Qt::Key_Delete, VK_DELETE, true},     {Qt::Key_Help, VK_HELP, false},
    {Qt::Key_Menu, VK_APPS, true},         {Qt::Key_NumLock, VK_NUMLOCK, true},
    {Qt::Key_ScrollLock, VK_SCROLL, false}, {Qt::Key_Semicolon, VK_OEM_1, false},
    {Qt::Key_Colon, VK_OEM_1, false},      {Qt::Key_Equal, VK_OEM_PLUS, false},
    {Qt::Key_Plus, VK_OEM_PLUS, false},    {Qt::Key_Comma, VK_OEM_COMMA, false},
    {Qt::Key_Less, VK_OEM_COMMA, false},   {Qt::Key_Minus, VK_OEM_MINUS, false},
    {Qt::Key_Underscore, VK_OEM_MINUS, false}, {Qt::Key_Period, VK_OEM_PERIOD, false},
    {Qt::Key_Greater, VK_OEM_PERIOD, false}, {Qt::Key_Slash, VK_OEM_2, false},
    {Qt::Key_Question, VK_OEM_2, false},   {Qt::Key_QuoteLeft, VK_OEM_3, false},
    {Qt::Key_AsciiTilde, VK_OEM_3, false}, {Qt::Key_BracketLeft, VK_OEM_4, false},
    {Qt::Key_BraceLeft, VK_OEM_4, false},  {Qt::Key_Backslash, VK_OEM_5, false},
    {Qt::Key_Bar, VK_OEM_5, false},        {Qt::Key_BracketRight, VK_OEM_6, false},
    {Qt::Key_BraceRight, VK_OEM_6, false}, {Qt::Key_Apostrophe, VK_OEM_7, false},
    {Qt::Key_QuoteDbl, VK_OEM_7, false},   {Qt::Key_Exclam, '1', false},
    {Qt::Key_At, '2', false},              {Qt::Key_NumberSign, '3', false},
    {Qt::Key_Dollar, '4', false},          {Qt::Key_Percent, '5', false},
    {Qt::Key_AsciiCircum, '6', false},     {Qt::Key_Ampersand, '7', false},
    {Qt::Key_Asterisk, '8', false},        {Qt::Key_ParenLeft, '9', false},
    {Qt::Key_ParenRight, '0', false},
};

// The numeric keypad with NumLock on, and its operators.
constexpr KeyRow kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY, false}, {Qt::Key_Plus, VK_ADD, false},
    {Qt::Key_Minus, VK_SUBTRACT, false},    {Qt::Key_Period, VK_DECIMAL, false},
    {Qt::Key_Comma, VK_DECIMAL, false},     {Qt::Key_Slash, VK_DIVIDE, true},
    {Qt::Key_Enter, VK_RETURN, true},
    // With NumLock off the keypad gives the editing keys without the extended flag.
    {Qt::Key_Home, VK_HOME, false},         {Qt::Key_End, VK_END, false},
    {Qt::Key_Left, VK_LEFT, false},         {Qt::Key_Right, VK_RIGHT, false},
    {Qt::Key_Up, VK_UP, false},             {Qt::Key_Down, VK_DOWN, false},
    {Qt::Key_PageUp, VK_PRIOR, false},      {Qt::Key_PageDown, VK_NEXT, false},
    {Qt::Key_Insert, VK_INSERT, false},     {Qt::Key_Delete, VK_DELETE, false},
    {Qt::Key_Clear, VK_CLEAR, false},
};

}  // namespace

// Writes to out only once a code is found, so a FALSE return leaves the caller's stroke as it was.
bool TranslateKeyEvent(const QKeyEvent& event, KeyStroke& out) {
  const int key = event.key();
  const Qt::KeyboardModifiers mods = event.modifiers();
  const bool bKeypad = mods.testFlag(Qt::KeypadModifier);
  uint16_t vk = 0;
  bool bExtended = false;
  // Has to come before the plain digit test, which would also match: 7 on the keypad gives
  // VK_NUMPAD7, 7 on the main row gives '7'.
  if (bKeypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
    vk = static_cast<uint16_t>(VK_NUMPAD0 + (key - Qt::Key_0));
  } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    vk = static_cast<uint16_t>('0' + (key - Qt::Key_0));
  } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    vk = static_cast<uint16_t>('A' + (key - Qt::Key_A));
  } else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    vk = static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
  } else {
    // The keypad rows go first because both tables hold some of the same Qt keys: a keypad plus is
    // VK_ADD, the other plus VK_OEM_PLUS, and Home differs in its extended flag.
    if (bKeypad)
      for (const KeyRow& r : kKeypad)
        if (r.nQtKey == key) {
          vk = r.nVk;
          bExtended = r.bExtended;
          break;
        }
    // Also reached by keypad events without a keypad row, such as Key_Equal, which becomes
    // VK_OEM_PLUS.
    if (!vk)
      for (const KeyRow& r : kKeys)
        if (r.nQtKey == key) {
          vk = r.nVk;
          bExtended = r.bExtended;
          break;
        }
  }
  if (!vk) return false;
  out.nKey = vk;
  // Shift stays set for shifted symbols, so Key_Exclam with Shift comes out as '1' plus Shift, the
  // key as it was typed.
  out.nModifiers = static_cast<uint16_t>((mods.testFlag(Qt::AltModifier) ? KEYMOD_ALT : 0) |
                                         (mods.testFlag(Qt::ControlModifier) ? KEYMOD_CTRL : 0) |
                                         (mods.testFlag(Qt::ShiftModifier) ? KEYMOD_SHIFT : 0));
  out.bExtended = bExtended;
  out.bAutoRepeat = event.isAutoRepeat();
  return true;
}

int VirtualKeyToQtKey(uint16_t nKey, bool& bKeypad) {
  // Cleared first so that every return leaves the flag defined.
  bKeypad = false;
  if (nKey >= '0' && nKey <= '9') return Qt::Key_0 + (nKey - '0');
  if (nKey >= 'A' && nKey <= 'Z') return Qt::Key_A + (nKey - 'A');
  if (nKey >= VK_F1 && nKey <= VK_F24) return Qt::Key_F1 + (nKey - VK_F1);
  if (nKey >= VK_NUMPAD0 && nKey <= VK_NUMPAD9) {
    bKeypad = true;
    return Qt::Key_0 + (nKey - VK_NUMPAD0);
  }
  // Limited to the operators: Enter and the editing keys are in this table too, and without the
  // test VK_HOME would come back as a keypad key. VK_DECIMAL gives Key_Period, whose row stands
  // before Key_Comma.
  for (const KeyRow& r : kKeypad)
    if (r.nVk == nKey && (nKey == VK_MULTIPLY || nKey == VK_ADD || nKey == VK_SUBTRACT || nKey == VK_DECIMAL ||
                          nKey == VK_DIVIDE)) {
      bKeypad = true;
      return r.nQtKey;
    }
  // The first row wins: VK_TAB gives Key_Tab, not Key_Backtab, and VK_OEM_2 gives Key_Slash, not
  // Key_Question.
  for (const KeyRow& r : kKeys)
    if (r.nVk == nKey) return r.nQtKey;
  return 0;
}
