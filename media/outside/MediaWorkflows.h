// The media workflows on FFmpeg's libraries: a video's shot changes as per-frame motion scores in an
// analysis XML file beside the video (read back into the document's shot-change list), the remux of an
// MPEG-2 or DV video into an MXF OP1a file and the copy of a movie that the embedding exports caption, and
// the UTF-8 form the paths take.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/CShotChangeList.h"

class IReporter;

// UTF-16 text as UTF-8: a surrogate pair becomes one four-byte sequence, an unpaired surrogate U+FFFD.
std::string ToUtf8String(std::u16string_view text);

// The analysis XML path of a video: its file name with every "." replaced by "_", then ".xml".
std::string ShotChangeXmlPath(const std::string& strVideo);

// Reads analysis XML bytes: elements end with ">"; each whose upper-cased text holds "<PROPERTIES MOTION" and
// digits or points after it up to the next ">" counts, its number the motion value. A run of counted
// elements at or above the threshold that a counted element below it ends appends (1, first, last). The
// step function hears the bytes read after each element.
void ReadShotChangeXml(std::string_view bytes, double dThreshold, std::vector<ShotChangeItem>& out,
                       const std::function<void(size_t)>& step = {});

// Analyses the video into the XML file: per frame a "<PROPERTIES MOTION=...>" element with the frame's score
// (0 to 100: the smaller of the mean absolute luma difference to the frame before, as a percentage of full
// scale, and its change from the previous frame's). 0, or -1 with the reason in strWhy.
int AnalyseShotChanges(const std::string& strVideo, const std::string& strXml, IReporter* pReporter,
                       std::string& strWhy);

// The shot changes of a video at the threshold appended to the list: 0 read, -1 no video path, -2 the
// analysis gave no XML file, -3 the XML file cannot be opened. An XML file older than its video is made again.
int DetectShotChangesTarnel(double dThreshold, const std::string& strVideo, CShotChangeList& list,
                            IReporter& reporter);

// The video's MPEG-2 or DV picture stream and its PCM sound copied into an MXF OP1a file, its time code the
// start time code given ("hh:mm:ss:ff", ";" before the frames for drop frame). 0; 20 another codec (nothing
// written); 10 the input does not open; 200 the muxer failed. bDv tells a DV source.
int RemuxToMxfOp1a(const std::string& strVideo, const std::string& strOut, const std::string& strTimecode,
                   bool& bDv);

// The movie's streams copied as they stand into a new QuickTime file: 0, 10 the input does not open, 20 it has
// no video, 200 the muxer failed.
int CopyMovie(const std::string& strVideo, const std::string& strOut);
