// The rate windows of the media exports and the start time code.
#pragma once

#include "formats/common/IMediaCaptionLayer.h"

// The VideoFrameRate index of a probed rate (limits exclusive), the time-code mode (drop frame at 29.97 and
// 59.94 only when the video's time code counts drop frame) and whether two video frames make one time-code
// frame. FALSE when the rate fits no window.
bool MediaRateWindow(const MediaFileInfo& info, int& nVideoFrameRate, int& nTimecodeMode, bool& bHalved);

class CQuilloDoc;

// The frame count (in the document's time-code mode) of the latest start of a row of the current program that
// holds text; -1 when no row does. A video that ends before it cannot carry every caption.
int64_t LastCaptionStartFrame(const CQuilloDoc& doc);
