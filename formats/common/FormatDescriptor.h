// One const descriptor per format id: the import and export table rows that name it, what batch mode checks
// for it, which wizard pages follow it, how its options are taken from the command line, and the functions of
// its file pair. The registry (formats/FormatRegistry.h) holds every descriptor in id order; nothing registers
// itself at run time. A format's file pair exports one FormatFunctions record that its descriptor points at;
// a media format's record, in the registry, names no functions (the media layer has them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/FormatContext.h"

// Category bits of a table row (only the low 16 bits are tested).
enum FormatCategory : uint32_t {
  FORMAT_CATEGORY_TEXT = 0x1,      // text documents
  FORMAT_CATEGORY_CAPTION = 0x2,   // caption files
  FORMAT_CATEGORY_SUBTITLE = 0x4,  // subtitle files
  FORMAT_CATEGORY_VIDEO = 0x8,     // video files
  FORMAT_CATEGORY_NLE = 0x10,
  FORMAT_CATEGORY_HD = 0x20,
  FORMAT_CATEGORY_WEB = 0x40,      // web caption files
  FORMAT_CATEGORY_ALL = 127,
};

// Properties of a table row beyond its category.
enum FormatRowFlags : uint32_t {
  FORMAT_ROW_BATCH_GREYED = 0x1,  // the batch dialog greys the row
  FORMAT_ROW_NEVER_LISTED = 0x2,  // import: no page of the wizard lists the row
  FORMAT_ROW_PACKAGE = 0x4,       // export: writes a package of files (archive or folder)
};

// One row of the import or export format table: category, file filter ("*.srt", "*.xml;*.ttml", empty when
// none), the name the wizards show, and its flags.
struct FormatRowText {
  uint32_t nCategory;
  const char* pszFilter;
  const char* pszName;
  uint32_t nFlags;

  bool InCategory(uint32_t nWanted) const { return (nCategory & 0xFFFF & nWanted) != 0; }
};

// TRUE when the bytes look like this format (where a file's type is guessed from its content).
using FormatProbeFn = bool (*)(const CByteSource& source);

// What a format can hold, where something asks: the batch job takes Export608Service only for a format that
// keeps caption channels (formats/FormatOptionBindings.cpp).
enum FormatCapability : uint32_t {
  FormatCap_None = 0,
  FormatCap_Channels = 1u << 10,  // CC1 to CC4 and text services
};

// The option fields a format reads, where something asks: the batch job takes these options only for a format
// that reads them (formats/FormatOptionBindings.cpp).
enum FormatOption : uint32_t {
  FormatOpt_None = 0,
  FormatOpt_Cea708Service = 1u << 9,  // Export708Service: the program's DTVCC service
  FormatOpt_Progressive = 1u << 10,   // ExportProgressive: progressive rather than interlaced wrapping
  FormatOpt_Cea708Language = 1u << 11, // Export708Language: the service's language, which the caption
                                       // distribution packets' service information carries
};

// What a format's file pair provides: null functions where it does not import or export (a media format's
// record has none: the media layer holds them).
struct FormatFunctions {
  FormatProbeFn pfnProbe = nullptr;
  DocFormatReadFn pfnRead = nullptr;
  DocFormatWriteFn pfnWrite = nullptr;
  uint32_t nCapabilities = 0;  // FormatCapability bits
  uint32_t nOptions = 0;       // FormatOption bits
  bool bReadsFile = false;     // the reader takes its file open (CByteSource::File) and reads it front to back
};

// The command-line option groups an export reads, where the descriptor's other fields do not tell it (its
// caption channels, its DTVCC service, progressive wrapping, its input, its option step and the image layer
// tell the rest: formats/FormatOptionBindings.cpp). Batch mode binds an option only for an export that reads
// it, and names one given to any other export in a warning.
enum FormatReads : uint32_t {
  FormatReads_None = 0,
  FormatReads_WebPageLayout = 1u << 0,  // WmpV6, WmpAsx, WmpWidth, WmpHeight, WmpMargin, WmpBorder,
                                        // WmpCapAreaHeight, WmpAutoSize: the Media Player page
  FormatReads_CaptionFont = 1u << 1,    // FontName, FontSize, FontColor, NumCapLines
  FormatReads_FontStyle = 1u << 2,      // FontBold, FontItalic
  FormatReads_TtFontSize = 1u << 3,     // SmpteTtFontSize
  FormatReads_TimeCodeFormat = 1u << 4, // ExportTimeCodeFormat
  FormatReads_Teletext = 1u << 5,       // ExportTeletextPage, TeletextVancLineF1/F2, TeletextVbiLineF1/F2,
                                        // TeletextFiller, TeletextNationalOption, TeletextDoubleHeight
  FormatReads_Remux = 1u << 6,          // UseManzanita, ManzanitaTemplateConfigFile: the transport-stream remux
  FormatReads_XmlTitle = 1u << 7,       // ExportXmlTitle, ExportXmlReelNumber: the digital cinema title and reel
  FormatReads_VideoSettings = 1u << 8,  // VideoUseQt: kept in the document it writes
  FormatReads_CaptionLimit = 1u << 9,   // CaptionDataLowestLimit: the SCC's earliest caption data
  FormatReads_UsfVideoMode = 1u << 10,  // ImportUsfVideoMode: the picture size of the USF conversion
};

// The second input an export takes besides the document (the wizard's input file).
enum class FormatSecondInput : uint8_t { None, Video, KwvFile, SccFile, UltFile, UsfFile, VideoAndKwvFile };

// What batch mode checks of an export's input file (exit code 5), in the order of the checks: before the
// start-time-code check, or after it.
enum class ExportInputRule : uint8_t {
  None,
  InFileOrEndTimeCode,  // ExportInFile or ExportEndTimeCode, checked first
  InFileBeforeStart,    // ExportInFile, checked before the start time code
  InFileAfterStart,     // ExportInFile, checked after the start time code
};

// The export wizard's option page of a format.
enum class ExportOptionPage : uint8_t {
  None, Ascii, RealPlayer, MediaPlayer, QuickTime, Dvd, Nle, Dfxp, Kwv, Scc, Page720x512, SmpteTt, Mpeg, EbuStl,
};

// The import wizard's pages after the first one.
enum class ImportPages : uint8_t { None, Service, TextFormatAndLineBreaking, Sofni };

// Batch facts of a format id.
enum FormatBatchFlags : uint32_t {
  FormatBatch_Import = 1u << 0,             // batch mode accepts it as ImportType
  FormatBatch_Export = 1u << 1,             // batch mode accepts it as ExportType
  FormatBatch_ChecksStartTime = 1u << 2,    // a given ExportStartTimeCode needs 11 characters (exit code 6)
  FormatBatch_TriggerFile = 1u << 3,        // the import reads CC4Triggers in place of ImportFile (exit code 8)
  FormatBatch_ImportWithoutRow = 1u << 4,   // accepted as an import without an import table row
  FormatBatch_ExportWithoutRows = 1u << 5,  // the export runs when the document has no caption rows
  FormatBatch_ImportWithoutRows = 1u << 6,  // a document imported from it runs the job without caption rows
  FormatBatch_ImportFinishOnFirst = 1u << 7,// the import wizard's first page shows Finish
  FormatBatch_ReaderOpensPath = 1u << 8,    // the reader takes ImportFile itself (a media file): no bytes are read for it
  FormatBatch_NeedsMediaOrImages = 1u << 9, // reads or writes through the media or image layer (FormatContext::pMedia,
                                            // pImages): batch mode runs it in the full program
  FormatBatch_ConverterImages = 1u << 10,   // with NeedsMediaOrImages: an image-layer export that writes text only
                                            // (rows measured from the font, no image), which the converter's
                                            // own image layer holds: batch mode runs it in the converter
};

// What the batch dialog, the image layer's questions and the wizards' pages offer for a format (the dialog's
// option groups, the scan-type question of the 1080-line image packages, and which groups of a wizard page a
// format leaves open). A page reads only these bits, the descriptor's fields below and its FormatReads bits:
// never its id.
enum FormatUiFlags : uint64_t {
  FormatUi_BatchVideoSource = 1u << 0,   // the batch dialog names a video for each item
  FormatUi_BatchKwvOptions = 1u << 1,    // the KWV frame rate (and raw 608 data imported)
  FormatUi_BatchSmpteTtOptions = 1u << 2,// raw 608 data included (the batch dialog and the SMPTE-TT page)
  FormatUi_BatchFontSize = 1u << 3,      // the SMPTE-TT font size
  FormatUi_BatchSccSeparator = 1u << 4,  // the frame separator of SCC time codes
  FormatUi_Batch3Frame = 1u << 5,        // three-frame compensation (of the import, or of the export; the
                                         // batch dialog and both wizards)
  FormatUi_BatchAafOptions = 1u << 6,    // progressive wrapping and the kept MXF file
  FormatUi_AsksScanType = 1u << 7,       // in 1080-line video mode the export asks interlaced or progressive
  // The import wizard's service page.
  FormatUi_ImportFrameRate = 1u << 8,    // the frame rate of the times read (WebCast Import Options)
  FormatUi_ImportNoServices = 1u << 9,   // no caption service to choose (a text file with one track)
  FormatUi_ImportTimedText = 1u << 10,   // the SMPTE-TT group: raw 608 data off (then no service), 16x9
  FormatUi_ImportTtmlStyles = 1u << 11,  // the "Ignore TTML ..." check boxes
  FormatUi_ImportNleOptions = 1u << 12,  // the NLE type and its primary row
  FormatUi_ImportField1Only = 1u << 13,  // field 1 only: CC1 and CC2
  FormatUi_Cea708Services = 1u << 14,    // the six EIA-708 services
  FormatUi_TeletextService = 1u << 15,   // the teletext subtitles and their page
  FormatUi_ImportMarksDocument = 1u << 16,  // the file marks the rows of the open document (a report)
  // The export wizard's first page and the export command.
  FormatUi_AsksTransmissionTime = 1u << 17, // every caption must have time to be sent: the operator confirms
  FormatUi_NoFolderChoice = 1u << 18,    // a package written beside its output file, never into a folder
  FormatUi_NoDefaultExtension = 1ull << 43, // an output named without an extension keeps its name
  // The text and web pages.
  FormatUi_WritesFolder = 1u << 19,      // the Media Player page's target is the export folder
  FormatUi_CaptionsInVideo = 1u << 20,   // captions go into the video: no start offset, frame rate or area
  FormatUi_CaptionAreaBeside = 1u << 21, // the caption area is beside the video: its width, HTML only
  FormatUi_OffsetFromFirstCaption = 1u << 22, // the first offset is the first caption's start, not row 1's
  FormatUi_AsksVideoFile = 1u << 23,     // the script goes with a video file the page asks for (and checks)
  FormatUi_NoFirstOffset = 1u << 24,     // no first subtitle offset shown
  FormatUi_AsksCueSettings = 1u << 25,   // the WebVTT group (cue settings left out or written)
  FormatUi_AsksLanguage = 1u << 26,      // the xml:lang of the document (DFXP, image package, DLP pages)
  // The subtitle and conversion pages.
  FormatUi_AsksWideScreen = 1u << 27,    // the HD-DVD image size
  FormatUi_PageFrameRate = 1u << 28,     // the image package, DLP and NLE pages offer a frame rate (the
                                         // other pages always do)
  FormatUi_BurnIn = 1u << 29,            // the SCC page asks codec and bit rate in place of its SCC options
  FormatUi_CaptionLimit = 1u << 30,      // the caption data lowest limit
  FormatUi_EncodesMpeg2 = 1ull << 31,    // the 720x512 page's MPEG-2 encode (in place of the DLP groups)
  FormatUi_FixedEncodeRate = 1ull << 32, // its encoding rate is not chosen
  FormatUi_AsksMovieTitle = 1ull << 33,  // the DLP movie title and reel number
  // The video pages.
  FormatUi_NleAvi = 1ull << 34,          // an AVI for the NLE (its custom rows are the AVI ones)
  FormatUi_NleFixedBackground = 1ull << 35,   // black background, not chosen
  FormatUi_NleNoRows = 1ull << 36,       // no NLE type and rows to choose
  FormatUi_NleIntoVideo = 1ull << 37,    // captions go into a given video: no range, secondary row, small
                                         // file or background
  FormatUi_AafOptions = 1ull << 38,      // the KWV page's AAF group
  FormatUi_NoExportRange = 1ull << 39,   // no start and end of the range (the input sets it)
  FormatUi_NetflixTt = 1ull << 40,       // 24 fps, no raw 608 data, the Netflix font size
  FormatUi_NoFontSize = 1ull << 41,      // no font size to choose
  FormatUi_ImscTimeCodeFormat = 1ull << 42,   // the time-code format kept as the IMSC one, not SMPTE-TT's
};

// The command line's option values by option name, as the batch job sees them: integers are -1 and texts
// empty when the option is not given.
class IOptionValues {
public:
  virtual ~IOptionValues() = default;
  virtual int Int(std::string_view name) const = 0;
  virtual std::string Text(std::string_view name) const = 0;
};

// What an export asks of the caption device facade for its run (batch WebVTT in subtitle mode).
struct FormatDeviceRequest {
  int nSelectDeviceType = -1;     // select this device type first (-1: keep the current one)
  bool bDefaultRowWidth = false;  // and give it its default row width
};

// A format's own option step: the command line's values into the option record of the run.
using ImportOptionBindFn = void (*)(const IOptionValues& values, ImportOptions& options);
using ExportOptionBindFn = void (*)(const IOptionValues& values, ExportOptions& options, FormatDeviceRequest& device);

// A file dialog of the export wizard's browse buttons where it is not the format's own: description (or the
// row whose name describes the files) and pattern ("Video Files (*.avi)", "*.avi"), and the initial name.
struct FormatFileDialog {
  const char* pszDescription = nullptr;  // null with no pNamedBy: the format's own dialog (its export row's)
  const FormatRowText* pNamedBy = nullptr;
  const char* pszPattern = "";
  const char* pszFileName = "";
};

// A descriptor names what differs from these defaults, with designated initializers.
struct FormatDescriptor {
  int nId = -1;                               // the format type id
  const FormatRowText* pImportRow = nullptr;  // its import table row (the first for an id with two), null when none
  const FormatRowText* pExportRow = nullptr;  // its export table row (the first for an id with two), null when none
  const FormatRowText* pSecondRow = nullptr;  // 65 only: the second row of both tables (the subtitle row)
  uint32_t nBatch = 0;                        // FormatBatchFlags
  int nImportRowAlias = -1;  // the id whose import row batch mode looks up (110, 112: 75), else -1
  ExportInputRule eInputRule = ExportInputRule::None;
  FormatSecondInput eSecondInput = FormatSecondInput::None;
  ExportOptionPage eExportPage = ExportOptionPage::None;
  ImportPages eImportPages = ImportPages::None;
  ImportOptionBindFn pfnBindImport = nullptr;   // null: the common import step only
  ExportOptionBindFn pfnBindExport = nullptr;   // null: nothing of its own
  const FormatFunctions* pFunctions = nullptr;  // null until its file pair is built
  uint64_t nUi = 0;                             // FormatUiFlags
  // The export list's text names these files after the format's name ("*.son + *.tif"); null: its export
  // row's filter; empty: none.
  const char* pszListedFiles = nullptr;
  // The browse dialogs of the output (one of its own is a video's: it opens in the video folder) and of the input.
  FormatFileDialog dlgOutput = {};
  FormatFileDialog dlgInput = {};
  uint32_t nReads = 0;  // FormatReads: the option groups its export reads that the fields above do not tell
  // The export wizard's option page: its title (null: the page's own) and the extension the page gives the
  // output file where it has another (null: none).
  const char* pszPageTitle = nullptr;
  const char* pszOutputExtension = nullptr;
  // The image package page: the script file's extension ("" none) and the image size it fixes (0 each
  // subtitle's own size, 2 full screen; -1 the operator's choice).
  const char* pszScriptExtension = "";
  int nImageSize = -1;
  // The caption device type the export needs: offered only with that device, which then offers only the
  // formats that need it (-1: any device).
  int nOnlyWithDevice = -1;

  // A media format: its record names no functions, the media layer has them (CFormatTable::FindReader and
  // FindWriter ask FormatContext::pMedia). It imports where it has an import row and exports where it has an
  // export row.
  bool IsMediaFormat() const {
    return Has(FormatBatch_NeedsMediaOrImages) && pFunctions && !pFunctions->pfnRead && !pFunctions->pfnWrite;
  }
  bool CanImport() const { return pFunctions && (pFunctions->pfnRead || (IsMediaFormat() && pImportRow)); }
  bool CanExport() const { return pFunctions && (pFunctions->pfnWrite || (IsMediaFormat() && pExportRow)); }
  // The functions of the format's file pair (null for a media format).
  DocFormatReadFn Reader() const { return pFunctions ? pFunctions->pfnRead : nullptr; }
  DocFormatWriteFn Writer() const { return pFunctions ? pFunctions->pfnWrite : nullptr; }
  FormatProbeFn Probe() const { return pFunctions ? pFunctions->pfnProbe : nullptr; }
  bool Has(uint32_t nFlag) const { return (nBatch & nFlag) != 0; }
  bool HasUi(uint64_t nFlag) const { return (nUi & nFlag) != 0; }
  bool Reads(uint32_t nFlag) const { return (nReads & nFlag) != 0; }
  // The name and filter of the format: its import row's, else its export row's.
  const FormatRowText* Row() const { return pImportRow ? pImportRow : pExportRow; }
};
