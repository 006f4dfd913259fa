// The document's playout for AutoSync: a caption of the document put into the timed queues of the caption
// output queue, due at the start time of its first row. A caption with text carries the show-rows flag, a
// blank caption (the document's clearing row, which gives the caption before it its stop time) carries
// the erase flag and an Erase Displayed Memory; both carry the row-range flag, so the main frame queues
// the next caption when this one falls due, and, unless the run only displays, the bytes for the device.
#pragma once

#include <cstdint>

class CCaptionControl;
class CQuilloDoc;

// Flags of the playout items besides those CAutoSync acts on by name (live/CAutoSync.h).
inline constexpr uint16_t kPlayoutSendFlag = 0x0001;   // the bytes go to the device
inline constexpr uint16_t kPlayoutShowFlag = 0x0020;   // the rows are shown

// Queues the caption that holds nRow; FALSE when the row is out of range, has no start time, the rows do
// not format, or the item cannot be queued. Display-only runs queue the same items without bytes.
bool SendRowToDevice(CQuilloDoc& doc, CCaptionControl& cc, int nRow, bool bDisplayOnly);
