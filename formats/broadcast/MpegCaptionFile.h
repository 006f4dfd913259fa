// Captions in MPEG-2 video (import and export ids 33 DVD, 51 ATSC SD, 52 ATSC HD, 53 C-Cube linear, 54 C-Cube
// temporal; 71 and 79 line-21 waveforms in the picture): the format records, whose reader and writer hand the
// work to the media layer (IMediaCaptionLayer::LoadMpegCaptions / SaveMpegCaptions), and the error ids both
// sides give.
#pragma once

#include "formats/common/FormatDescriptor.h"

// Error ids of the MPEG caption routes (string-table texts; the batch exit codes are in app/BatchExitCodes).
inline constexpr int kErrMpegInputOpen = 9518;      // the input video could not be opened (export 203, import 100)
inline constexpr int kErrMpegNotMpeg = 9960;        // no sequence or GOP header (export 204)
inline constexpr int kErrMpegIndex = 9961;          // the stream could not be read or interpreted (export 204)
inline constexpr int kErrMpegNoMemory = 9962;       // memory exhausted (export 207)
inline constexpr int kErrMpegHdExport = 9963;       // HD video without the HD target (export 501)
inline constexpr int kErrMpegHdImport = 9964;       // HD video without the HD target (import 102)
inline constexpr int kErrMpegNoCaptions = 9965;     // no user data at all (import 101)
inline constexpr int kErrMpegNoTargetKind = 9966;   // user data, none of the target's kind (import 100)
inline constexpr int kErrMpegCCubeChannel = 9967;   // field-2 channels for C-Cube output (export 200)
inline constexpr int kErrMpegTransport = 9968;      // a transport stream on the elementary/program route
inline constexpr int kErrMpegPastEnd = 9969;        // a caption starts after the last picture
// The transport-stream route (export 51 and 52 with UseManzanita).
inline constexpr int kErrTsTwoVideos = 9940;        // more than one video stream (export 308)
inline constexpr int kErrTsThreeAudios = 9941;      // more than two audio streams (export 309)
inline constexpr int kErrTsDemux = 9942;            // the video could not be demultiplexed (export 311)
inline constexpr int kErrTsRemux = 9943;            // the output could not be multiplexed (export 313)
inline constexpr int kErrTsConfigWrite = 9944;      // the remux configuration could not be written (export 307)
inline constexpr int kErrTsTemplateOpen = 9945;     // the template could not be opened (export 317)
inline constexpr int kErrTsTemplateEmpty = 9946;    // the template holds no line (export 318)
inline constexpr int kErrTsTemplateParse = 9947;    // a template section lacks its File line (export 319)
inline constexpr int kErrTsNotNumber = 9948;        // a stream id or number line is not a number (export 320)

extern const FormatFunctions g_MpegDvdFunctions;          // 33
extern const FormatFunctions g_MpegAtscSdFunctions;       // 51
extern const FormatFunctions g_MpegAtscHdFunctions;       // 52
extern const FormatFunctions g_MpegCCubeLinearFunctions;  // 53
extern const FormatFunctions g_MpegCCubeTemporalFunctions;// 54
// Line-21 waveforms in the picture: 71 MPEG-2 720x512 4:2:2, 79 MPEG-2 720x480 TriCaster.
extern const FormatFunctions g_Mpeg422Functions;          // 71
extern const FormatFunctions g_MpegTriCasterFunctions;    // 79
