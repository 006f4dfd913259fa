// quillo-probe: a developer tool that runs one library operation per call and prints its result on one
// line, so that behaviour can be checked from a shell. Each topic file implements its commands.
#pragma once
#include <string>
#include <vector>

using ProbeArgs = std::vector<std::string>;  // the arguments after the command name

int ProbeTimecode(const ProbeArgs& args);         // timecode MODE TEXT | timecode MODE --frames N
int ProbeSettingsDefaults(const ProbeArgs& args); // settings-defaults
int ProbeRtfPlain(const ProbeArgs& args);         // rtf-plain FILE
int ProbeRtfCanon(const ProbeArgs& args);         // rtf-canon FILE
int ProbeCapDump(const ProbeArgs& args);          // cap-dump FILE
int ProbeCapdev(const ProbeArgs& args);           // capdev TYPE CHANNEL MODE ROW COL TEXT
int ProbeDecode608(const ProbeArgs& args);        // decode608 FILE.scc CHANNEL
int ProbeEncode608(const ProbeArgs& args);        // encode608 FILE.cap
int ProbeCdp(const ProbeArgs& args);              // cdp HEX
int ProbeMpegIndex(const ProbeArgs& args);       // mpeg-index FILE
int ProbeMxfWalk(const ProbeArgs& args);         // mxf-walk FILE
int ProbeDvPacks(const ProbeArgs& args);         // dv-packs FILE
int ProbeDecode708(const ProbeArgs& args);        // decode708 FILE.ts SERVICE
int ProbeDeviceFrame(const ProbeArgs& args);      // device-frame TYPE LEVEL HEX
int ProbeDeviceSend(const ProbeArgs& args);       // device-send TYPE TARGET FILE.cap ROW
int ProbeModemDial(const ProbeArgs& args);        // modem-dial TTY NUMBER
int ProbeConvert(const ProbeArgs& args);          // convert IN_ID IN OUT_ID OUT [Name=Value ...]
int ProbeFormats(const ProbeArgs& args);          // formats
int ProbeZipQueue(const ProbeArgs& args);         // zip-queue OUT.zip FILE... [Name=Value ...]
int ProbeWmvInfo(const ProbeArgs& args);          // wmv-info FILE
int ProbeWmvRead(const ProbeArgs& args);          // wmv-read FILE
int ProbeWmvWrite(const ProbeArgs& args);         // wmv-write IN OUT CAPTION...
int ProbeKwvDump(const ProbeArgs& args);          // kwv-dump FILE
int ProbeStlDump(const ProbeArgs& args);          // stl-dump FILE
int ProbeTeletextCache(const ProbeArgs& args);    // teletext-cache FILE.cap [Name=N ...]
int ProbeTtmlTimes(const ProbeArgs& args);        // ttml-times FILE [RATE_INDEX [MODE]]
int ProbeTcRead(const ProbeArgs& args);           // tcread TYPE TARGET
int ProbeDeck(const ProbeArgs& args);             // deck TYPE TARGET COMMAND [TIME]
int ProbeCodiCmd(const ProbeArgs& args);          // codi-cmd TYPE FILE.cap ROW
int ProbeVideoFrame(const ProbeArgs& args);       // video-frame FILE N OUT.png
int ProbeWfmDump(const ProbeArgs& args);          // wfm-dump FILE
int ProbeShotChanges(const ProbeArgs& args);      // shot-changes MOVIE
int ProbeRenderRow(const ProbeArgs& args);        // render-row FILE.cap ROW DEVICE OUT.png

int ProbeExportFormats(const ProbeArgs& args);   // export-formats CATEGORY [DEVICE] [--batch]
int ProbeImportFormats(const ProbeArgs& args);   // import-formats KIND [--batch]
int ProbeWizardRoute(const ProbeArgs& args);     // wizard-route export|import ID
int ProbeStreamCut(const ProbeArgs& args);       // stream-cut HEX

// Prints "usage: quillo-probe <usage>" on standard error and returns 2.
int ProbeUsage(const char* usage);
