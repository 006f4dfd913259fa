// The export formats whose times are clock times (seconds and fractions) rather than frame labels; the
// command-line job picks the frame rate of such exports from the video.
#pragma once

// TRUE for format ids 14, 28, 29, 30, 59, 60, 65, 68, 73, 75, 78, 81, 84, 89, 91, 96, 97, 105, 109, 110, 112.
bool IsClockTimeFormat(int nFormatId);
