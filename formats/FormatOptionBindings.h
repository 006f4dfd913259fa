// The formats' own option steps: how batch mode takes a format's options from the command line into the
// option records of the run. The registry's descriptors point at them.
#pragma once

#include "formats/common/FormatDescriptor.h"

#include <string>
#include <vector>

// The import options of a batch run: the steps every format shares, then the format's own step.
void BindImportOptions(const FormatDescriptor& format, const IOptionValues& values, ImportOptions& options);
// The export options a format takes for itself, and what it asks of the device facade for the run.
void BindExportOptions(const FormatDescriptor& format, const IOptionValues& values, ExportOptions& options,
                       FormatDeviceRequest& device);

// The options given on the command line that this export has no use for, in option order: each option that
// only some exports read (the web-cast layout, the caption font, the timed-text values, the 608 channel, the
// 708 service and language, progressive, teletext, the subtitle style, the input file, the style file, ...),
// judged by what the export's descriptor says it reads.
std::vector<std::string> UnusedExportOptions(const FormatDescriptor& format, const IOptionValues& values);
// One warning line for each option this export reads whose value lies outside what it takes (the value is
// then not used): "SmpteTtFontSize takes 1 to 199 (percent); 200 is ignored."
std::vector<std::string> ExportOptionRangeWarnings(const FormatDescriptor& format, const IOptionValues& values);

// The format steps.
void BindImportDefault(const IOptionValues& values, ImportOptions& options);      // the 16:9 flag
void BindImportItt(const IOptionValues& values, ImportOptions& options);          // 111: no raw 608, never 16:9
void BindImportTriggerList(const IOptionValues& values, ImportOptions& options);  // 83: the CC4 trigger list
void BindImportMediaRetrieve(const IOptionValues& values, ImportOptions& options); // 85: page, start time code
void BindImportFreeText(const IOptionValues& values, ImportOptions& options);     // 13, 7: free form
void BindImportTeletextPage(const IOptionValues& values, ImportOptions& options); // 69, 72, 85
void BindImportTimedText(const IOptionValues& values, ImportOptions& options);    // 75, 110, 112: TTML styles
void BindImportTimedTextMode(const IOptionValues& values, ImportOptions& options);// 75, 111: mode and rate
void BindImportScc(const IOptionValues& values, ImportOptions& options);          // 4, 21: 3-frame compensation
void BindImportWebTvTriggerList(const IOptionValues& values, ImportOptions& options);  // 116: its two time codes
void BindExportEbuStl(const IOptionValues& values, ExportOptions& options, FormatDeviceRequest& device);
void BindExportDfxp(const IOptionValues& values, ExportOptions& options, FormatDeviceRequest& device);     // 60
void BindExportWebVtt(const IOptionValues& values, ExportOptions& options, FormatDeviceRequest& device);
void BindExportMediaPlayer(const IOptionValues& values, ExportOptions& options, FormatDeviceRequest& device);  // 29, 30, 84
// The NLE range from ExportStartTimeCode and ExportEndTimeCode (50, 89, 106).
void BindExportNleRange(const IOptionValues& values, ExportOptions& options, FormatDeviceRequest& device);
