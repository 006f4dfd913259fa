// Four-row text display (type 38): plain text rows, with a copy of the display kept so that a roll-up can be
// redrawn with the display's escape commands.
#include <cstring>

#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr int kRowChars = 33;

// The display copy. There is one display per process: it belongs to the open device, whichever block sends.
struct DspStore {
  char Rows[4][kRowChars + 1];
  int Row;
  int Column;
  bool CrPending;
};

DspStore g_dsp = {{}, 3, 0, false};

void Scroll() {
  std::memmove(g_dsp.Rows[0], g_dsp.Rows[1], sizeof g_dsp.Rows[0] * 3);
  std::memset(g_dsp.Rows[3], 0, sizeof g_dsp.Rows[3]);
  g_dsp.Column = 0;
  g_dsp.Row = 3;
  g_dsp.CrPending = false;
}

}  // namespace

void CapDevDspResetStore() {
  std::memset(g_dsp.Rows, 0, sizeof g_dsp.Rows);
  g_dsp.Row = 3;
  g_dsp.Column = 0;
  g_dsp.CrPending = false;
}

// ESC "F" ESC "B" "4": clears the display and selects four rows.
void CapDevDspReset(CaptionDeviceBlock* pBlock) {
  const uint8_t reset[5] = {kEsc, 'F', kEsc, 'B', '4'};
  CapDevAppend(pBlock, reset, 5);
  CapDevDspResetStore();
}

void CapDevPrepareOutput(CaptionDeviceBlock* pBlock) {
  if (pBlock == nullptr || pBlock->Profile.Type != kCapDevDsp1000) return;
  if (pBlock->OutLen <= 0) {
    CapDevClearOutput(pBlock);
    const uint8_t clear[2] = {kEsc, 'F'};
    CapDevAppend(pBlock, clear, 2);
    CapDevDspResetStore();
    return;
  }
  bool scrolled = false, applied = false;
  const int n = pBlock->OutLen < kCapDevOutMax ? pBlock->OutLen : kCapDevOutMax;
  for (int i = 0; i < n; ++i) {
    const uint8_t b = pBlock->Out[i];
    if (b == 0 || b == 0x0A) continue;
    if (b == 0x0D) {
      g_dsp.CrPending = true;
      applied = true;
    } else if (b == 0x08) {
      applied = true;
      if (g_dsp.CrPending) {
        Scroll();
        scrolled = true;
      } else if (g_dsp.Column > 0) {
        --g_dsp.Column;
      }
    } else if (b >= 0x20) {
      applied = true;
      if (g_dsp.CrPending) {
        Scroll();
        scrolled = true;
      }
      if (g_dsp.Column <= kRowChars - 1) {
        g_dsp.Rows[g_dsp.Row][g_dsp.Column] = static_cast<char>(b);
        g_dsp.Rows[g_dsp.Row][g_dsp.Column + 1] = '\0';
        ++g_dsp.Column;
      }
    }
  }
  if (scrolled) {
    // Redraw every row that holds text: the first with ESC "C" row, the others with ESC "P01" row.
    CapDevClearOutput(pBlock);
    bool first = true;
    for (int r = 0; r < 4; ++r) {
      const size_t len = std::strlen(g_dsp.Rows[r]);
      if (len == 0) continue;
      CapDevAppendByte(pBlock, kEsc);
      if (first) {
        CapDevAppendByte(pBlock, static_cast<uint8_t>('C' + r));
      } else {
        CapDevAppendText(pBlock, "P01");
        CapDevAppendByte(pBlock, static_cast<uint8_t>('1' + r));
      }
      first = false;
      CapDevAppend(pBlock, g_dsp.Rows[r], len);
    }
  } else if (!applied) {
    CapDevClearOutput(pBlock);
  }
}
