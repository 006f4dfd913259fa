// The two programs of an installation: `quillo`, the converter that runs the text conversions of batch mode
// without loading the editor's, the video and the media libraries, and `quillo-full` beside it, the whole
// program (the editor, the batch dialog, the media and image formats). `quillo` hands every command line it
// does not run itself to `quillo-full`, replacing its own process image: the process id, the standard files,
// the environment and the arguments stay, so the exit code is the full program's.
#pragma once

#include <string>
#include <vector>

class CMyCmdLineInfo;

// The file name of the full program, in the folder of the running one.
inline constexpr const char* kFullProgramName = "quillo-full";

// TRUE when the parsed command line is a batch run that the converter runs on its own: options given (none
// is the editor), not the editor's QC mode, and neither the import nor the export type is a format that
// reads or writes through the media or image layer (FormatBatch_NeedsMediaOrImages), unless it is one of
// the text exports of the image layer that the converter holds as well (FormatBatch_ConverterImages: the
// IMSC text and EBU-TT exports). Ids that name no format stay here too: their option error needs neither
// layer.
bool RunsWithoutMediaLayers(const CMyCmdLineInfo& info);
bool RunsWithoutMediaLayers(const std::vector<std::string>& args);

// The path of the full program beside the running one (/proc/self/exe's folder).
std::string FullProgramPath();

// Replaces the process with the full program, given `argv` as it is. Returns only when that fails: then it
// prints the reason on standard error and returns the exit code 127.
int ExecFullProgram(char** argv);
