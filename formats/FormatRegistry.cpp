// The format registry (see FormatRegistry.h): every descriptor in id order, then the two tables.
#include "formats/FormatRegistry.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "document/CNativeFile.h"
#include "formats/FormatOptionBindings.h"
#include "formats/broadcast/CCaptionIncFile.h"
#include "formats/broadcast/CCc4TriggerList.h"
#include "formats/broadcast/CCheetahFile.h"
#include "formats/broadcast/CDlpCinema.h"
#include "formats/broadcast/CDosCaptionData.h"
#include "formats/broadcast/CDvdItScript.h"
#include "formats/broadcast/CEbuStlFile.h"
#include "formats/broadcast/CImsc.h"
#include "formats/broadcast/CJwdFile.h"
#include "formats/broadcast/CNciCapFile.h"
#include "formats/broadcast/CNexidiaFile.h"
#include "formats/broadcast/COnlineCaptionData.h"
#include "formats/broadcast/CProCapFile.h"
#include "formats/broadcast/CSccFile.h"
#include "formats/broadcast/CSofniScript.h"
#include "formats/broadcast/CSonicTextScripts.h"
#include "formats/broadcast/CSpruceStlFile.h"
#include "formats/broadcast/CSubtitleScripts.h"
#include "formats/broadcast/CTdsFile.h"
#include "formats/broadcast/SubtitleImageFormats.h"
#include "formats/broadcast/CTriggerListImport.h"
#include "formats/broadcast/CUltFile.h"
#include "formats/broadcast/KwvCaptionFile.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "formats/timedtext/AsciiTextFile.h"
#include "formats/timedtext/CSmpteTt.h"
#include "formats/timedtext/CSoftitler.h"
#include "formats/timedtext/DfxpFile.h"
#include "formats/timedtext/QuickTimeText.h"
#include "formats/timedtext/CWebVtt.h"
#include "formats/timedtext/CaptionateFile.h"
#include "formats/timedtext/Echo360File.h"
#include "formats/timedtext/ProcapAuthorFile.h"
#include "formats/timedtext/RealPlayerFile.h"
#include "formats/timedtext/RtfFile.h"
#include "formats/timedtext/SamiFile.h"
#include "formats/timedtext/SubRipFile.h"
#include "formats/timedtext/TranstationFile.h"
#include "formats/timedtext/WordDocument.h"
#include "formats/timedtext/YouTubeFile.h"
#include "platform/ByteIO.h"

namespace {

// The native caption document is the document's own file; both layouts read through one reader.
const FormatFunctions g_NativeFunctions = {CNativeFile::Probe, ReadNativeDocument, WriteNativeDocument,
                                           FormatCap_None, FormatOpt_None};
// Shares its probe and its reader with g_NativeFunctions; the writer alone differs. A probe hit
// therefore says that a file is a native document, not which of the two layouts it has, and
// GuessImportFormat relies on this when it passes over the 1.xx id in its last scan.
const FormatFunctions g_Native1xxFunctions = {CNativeFile::Probe, ReadNativeDocument, WriteNativeDocument1xx,
                                              FormatCap_None, FormatOpt_None};

// The media formats name no functions: the media layer holds their readers and writers, which the table
// asks the run's context for (CFormatTable::FindReader, FindWriter). Their records say only what they keep
// and which options they read.
const FormatFunctions kMediaChannels = {.nCapabilities = FormatCap_Channels};
// Used by 51, 52, 71, 72 and 99. The capability word and the option word are separate: the first
// says what the format keeps, the second which command line options it reads, so a format that
// gains the 708 service needs the bits in nOptions and not in nCapabilities.
const FormatFunctions kMediaChannelsAndService = {.nCapabilities = FormatCap_Channels,
                                                  .nOptions = FormatOpt_Cea708Service|FormatOpt_Cea708Language};
// Used by the three AAF exports, 73, 74 and 94. They keep channels as kMediaChannels does and add
// just the progressive option, so moving one of them to the plain record would drop that option
// from what the format is said to read.
const FormatFunctions kMediaChannelsProgressive = {.nCapabilities = FormatCap_Channels,
                                                   .nOptions = FormatOpt_Progressive};
// An empty record, yet its address is still a real pointer: descriptors that use it have a
// non-null pFunctions, with every field at its default. The media exports without channel support
// point here, such as the burn-ins 39, 103, 108 and 121 and the subtitle NLE files 44, 45, 88 and
// 89.
const FormatFunctions kMediaWithoutChannels = {};

// clang-format off
const FormatRowText kRow0 = {0x2, "*.cap", "Windows Quillora", 0};
// Designated initializers must follow the member order of FormatDescriptor, so a new field goes in
// its declared place and not at the end. Members left out keep their defaults. Import and export
// may point at the same row, as here, when filter, text and flags are equal in both directions.
const FormatDescriptor kFormat0 = {.nId = 0, .pImportRow = &kRow0, .pExportRow = &kRow0,
    .nBatch = FormatBatch_Import|FormatBatch_ImportFinishOnFirst, .pFunctions = &g_NativeFunctions,
    .nReads = FormatReads_VideoSettings};

const FormatRowText kRow1 = {0x2, "*.cap", "Windows Quillora Ver 1.xx", 0};
// Same filter as format 0. For a ".cap" file the import table offers 0, 1, 49 and 61 in that
// order, so a file no probe recognizes falls back to 0, not to this format.
const FormatDescriptor kFormat1 = {.nId = 1, .pImportRow = &kRow1, .pExportRow = &kRow1,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_Native1xxFunctions};

// The one import row with "*.*". FilterMatchesPath would take every path for it, which is why
// GuessImportFormat leaves such rows out of its extension candidates; otherwise this format would
// compete for every file.
const FormatRowText kRow2 = {0x2, "*.*", "DOS BWK-B/BWK-C", 0};
const FormatDescriptor kFormat2 = {.nId = 2, .pImportRow = &kRow2, .pExportRow = &kRow2,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_DosCaptionDataFunctions};

const FormatRowText kRow3 = {0x2, "*.onl", "BWK-E Online Caption", 0};
// Points at the same function table as format 23, and both rows use "*.onl". A probe in that table
// cannot tell the two apart, and 3 stands before 23 in the registry and in both tables, so
// guessing favours 3. Someone who wants 23 has to name it.
const FormatDescriptor kFormat3 = {.nId = 3, .pImportRow = &kRow3, .pExportRow = &kRow3,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_OnlineCaptionDataFunctions};

// Also names the input dialog of format 94, which holds a pointer to this row. A change to the
// text here shows up there too.
const FormatRowText kRow4 = {0x6, "*.scc", "DVD Caption File", 0};
// Shares BindImportScc with format 21, the step for the 3-frame compensation. The two differ in
// their function tables, and this one also has the service import page and the caption limit,
// named once in nUi for the page and once in nReads for the options the export reads.
const FormatDescriptor kFormat4 = {.nId = 4, .pImportRow = &kRow4, .pExportRow = &kRow4,
    .nBatch = FormatBatch_Import|FormatBatch_Export, .eExportPage = ExportOptionPage::Scc,
    .eImportPages = ImportPages::Service, .pfnBindImport = BindImportScc, .pFunctions = &g_SccDvdCaptionFunctions,
    .nUi = FormatUi_BatchSccSeparator|FormatUi_Batch3Frame|FormatUi_AsksTransmissionTime|FormatUi_CaptionLimit,
    .nReads = FormatReads_CaptionLimit,
    .pszPageTitle = "Export DVD Caption File"};

// First row of both tables. For ".doc" the import candidates are 5, 6 and 92, so this format is
// the fallback when no probe recognizes the file, and Word files need no probe to be found by
// name.
const FormatRowText kRow5 = {0x1, "*.doc", "Word Document", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat5 = {.nId = 5, .pImportRow = &kRow5, .pExportRow = &kRow5,
    .eExportPage = ExportOptionPage::Ascii, .eImportPages = ImportPages::TextFormatAndLineBreaking,
    .pFunctions = &g_WordFunctions};

// The filter holds two patterns split by a semicolon, and FilterMatchesPath tries them one after
// the other. With two extensions there is no single obvious one to append to a file name, and the
// descriptor carries FormatUi_NoDefaultExtension.
const FormatRowText kRow6 = {0x1, "*.wpd;*.doc", "WordPerfect Document", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat6 = {.nId = 6, .pImportRow = &kRow6, .pExportRow = &kRow6,
    .eExportPage = ExportOptionPage::Ascii, .eImportPages = ImportPages::TextFormatAndLineBreaking,
    .pFunctions = &g_WordPerfectFunctions, .nUi = FormatUi_NoDefaultExtension};

const FormatRowText kRow7 = {0x1, "*.rtf", "Rich Text Format", FORMAT_ROW_BATCH_GREYED};
// Format 36 also imports "*.rtf" but stands later in the import table (index 4 against 2). It can
// win a guess through its probe, while an RTF file nobody recognizes comes back as 7.
const FormatDescriptor kFormat7 = {.nId = 7, .pImportRow = &kRow7, .pExportRow = &kRow7, .nBatch = FormatBatch_Import,
    .eExportPage = ExportOptionPage::Ascii, .eImportPages = ImportPages::TextFormatAndLineBreaking,
    .pfnBindImport = BindImportFreeText, .pFunctions = &g_RtfFunctions};

const FormatRowText kRow8 = {0x2, "*.asc", "Cheetah Caption", 0};
const FormatDescriptor kFormat8 = {.nId = 8, .pImportRow = &kRow8, .pExportRow = &kRow8,
    .nBatch = FormatBatch_Import|FormatBatch_ImportFinishOnFirst, .pFunctions = &g_CheetahAscFunctions};

const FormatRowText kRow9 = {0x2, "*.cin", "Caption Inc.", 0};
const FormatDescriptor kFormat9 = {.nId = 9, .pImportRow = &kRow9, .pExportRow = &kRow9,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_CaptionIncFunctions};

// One of nine import rows with "*.txt": 13, 28, 10, 32, 66, 82, 20, 31 and 113 in table order. The
// extension says little for these, so the probes have to decide, and plain text (13) is the
// fallback because it stands first.
const FormatRowText kRow10 = {0x2, "*.txt", "PowerPixel Format", 0};
const FormatDescriptor kFormat10 = {.nId = 10, .pImportRow = &kRow10, .pExportRow = &kRow10,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportFinishOnFirst,
    .pFunctions = &g_PowerPixelFunctions};

const FormatRowText kRow11 = {0x2, "*.tds", "Caption Center", 0};
const FormatDescriptor kFormat11 = {.nId = 11, .pImportRow = &kRow11, .pExportRow = &kRow11,
    .nBatch = FormatBatch_Import|FormatBatch_Export, .eImportPages = ImportPages::Service,
    .pFunctions = &g_TdsFunctions};

// The import and export rows are separate because the texts differ: import names no positioning,
// while export has to set this format apart from 46, the extended positioning variant, which has
// no import row.
const FormatRowText kRow12Import = {0x4, "*.stl", "Spruce STL Script", 0};
const FormatRowText kRow12Export = {0x4, "*.stl", "Spruce STL Script (standard positioning)", 0};
const FormatDescriptor kFormat12 = {.nId = 12, .pImportRow = &kRow12Import, .pExportRow = &kRow12Export,
    .nBatch = FormatBatch_Import|FormatBatch_ImportFinishOnFirst, .pFunctions = &g_SpruceStlFunctions};

const FormatRowText kRow13 = {0x1, "*.txt", "ASCII Text", FORMAT_ROW_BATCH_GREYED};
// BindImportFreeText is the import step of this format and of RTF (7), and both use the text
// format and line breaking pages. A change to that step has to suit both.
const FormatDescriptor kFormat13 = {.nId = 13, .pImportRow = &kRow13, .pExportRow = &kRow13,
    .nBatch = FormatBatch_Import|FormatBatch_Export, .eExportPage = ExportOptionPage::Ascii,
    .eImportPages = ImportPages::TextFormatAndLineBreaking, .pfnBindImport = BindImportFreeText,
    .pFunctions = &g_AsciiTextFunctions};

const FormatRowText kRow14Export = {0x40, "*.zip", "Webcast - RealPlayer", FORMAT_ROW_BATCH_GREYED|FORMAT_ROW_PACKAGE};
// Export only: with no import row it stays out of the import table, and FindImportRow(14) gives
// null. The row's filter is the package written (.zip), while pszListedFiles names what the user
// gets to see of its contents.
const FormatDescriptor kFormat14 = {.nId = 14, .pExportRow = &kRow14Export,
    .eExportPage = ExportOptionPage::RealPlayer, .pFunctions = &g_RealPlayerFunctions,
    .pszListedFiles = "*.smi"};

const FormatRowText kRow15Export = {0x4, "*.zip", "Spruce DVDMaestro TIF Graphics", FORMAT_ROW_PACKAGE};
// Pattern for the subtitle image exports (15 to 18, 25 to 27, 43, 62 to 64, 107): a .zip row, the
// Dvd page, a list of "script + images" and the script's extension. The extension repeats the
// first pattern of the list, here "*.son" and ".son", so the two must be changed together.
const FormatDescriptor kFormat15 = {.nId = 15, .pExportRow = &kRow15Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_SpruceTifFunctions,
    .pszListedFiles = "*.son + *.tif",
    .pszScriptExtension = ".son", .nImageSize = 0};

const FormatRowText kRow16Export = {0x4, "*.zip", "Daikin Scenarist TIF Graphics", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat16 = {.nId = 16, .pExportRow = &kRow16Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_ScenaristTifFunctions,
    .pszListedFiles = "*.sst + *.tif",
    .pszScriptExtension = ".sst", .nImageSize = 2};

const FormatRowText kRow17Export = {0x4, "*.zip", "ULTECH DV2000/ITVinjector USF/UYC", FORMAT_ROW_PACKAGE};
// Uses the same script and image extensions as format 62 but a different function table, so file
// names cannot tell the output of the two apart; the id does. Format 62 also asks for the scan
// type.
const FormatDescriptor kFormat17 = {.nId = 17, .pExportRow = &kRow17Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_UltechUycFunctions,
    .pszListedFiles = "*.usf + *.uyc",
    .pszScriptExtension = ".usf", .nImageSize = 0};

const FormatRowText kRow18Export = {0x4, "*.zip", "Sonic Solutions TIF Graphics", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat18 = {.nId = 18, .pExportRow = &kRow18Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_SonicTifFunctions,
    .pszListedFiles = "*.nav + *.tif",
    .pszScriptExtension = ".nav", .nImageSize = 0};

const FormatRowText kRow19Import = {0x2, "*.sub", "Sofni Subtitle Script", 0};
// Import only, and the one descriptor with the Sofni import page. Because it has no export row,
// FindExportRow(19) returns null, and a caller must test for that before it reads the text.
const FormatDescriptor kFormat19 = {.nId = 19, .pImportRow = &kRow19Import, .nBatch = FormatBatch_Import,
    .eImportPages = ImportPages::Sofni, .pFunctions = &g_SofniFunctions};

const FormatRowText kRow20 = {0x4, "*.txt", "Sonic Solutions Text", 0};
// Takes the Scc export page although it is not an SCC format, so the page's title has to be given
// here. The other users of that page (4, 21, 22, 34, 95, 102, 121) set their own titles for the
// same reason.
const FormatDescriptor kFormat20 = {.nId = 20, .pImportRow = &kRow20, .pExportRow = &kRow20,
    .nBatch = FormatBatch_ImportFinishOnFirst, .eExportPage = ExportOptionPage::Scc,
    .pFunctions = &g_SonicTextFunctions, .nUi = FormatUi_BatchSccSeparator,
    .pszPageTitle = "Export Sonic Solutions Text"};

const FormatRowText kRow21 = {0x6, "*.cc", "DVD Caption File", 0};
// Unlike format 4 it has no service import page and no caption limit, though both share the row
// text "DVD Caption File". The extension is what separates them: "*.cc" does not match ".scc",
// since FilterMatchesPath compares the whole extension from its dot.
const FormatDescriptor kFormat21 = {.nId = 21, .pImportRow = &kRow21, .pExportRow = &kRow21,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportFinishOnFirst,
    .eExportPage = ExportOptionPage::Scc, .pfnBindImport = BindImportScc, .pFunctions = &g_SccDvdCcFunctions,
    .nUi = FormatUi_BatchSccSeparator|FormatUi_Batch3Frame|FormatUi_AsksTransmissionTime,
    .pszPageTitle = "Export DVD Caption File"};

// Has neither an import nor an export row, so it is in neither table and its id finds no row text.
// It is reached through FindFormat and the calls built on it, and code that walks the tables does
// not meet it.
const FormatDescriptor kFormat22 = {.nId = 22, .eExportPage = ExportOptionPage::Scc,
    .eImportPages = ImportPages::Service, .pFunctions = &g_SccRawFunctions,
    .nUi = FormatUi_AsksTransmissionTime,
    .pszPageTitle = "Export DVD Caption File"};

const FormatRowText kRow23 = {0x2, "*.onl", "BWK/Frellin CCaption", 0};
// Same functions and same filter as format 3; see there for what that means when a file's format
// is guessed. A fix in the shared function table reaches both ids.
const FormatDescriptor kFormat23 = {.nId = 23, .pImportRow = &kRow23, .pExportRow = &kRow23,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_OnlineCaptionDataFunctions};

const FormatRowText kRow24 = {0x2, "*.ult", "Ultech ULT Caption", 0};
const FormatDescriptor kFormat24 = {.nId = 24, .pImportRow = &kRow24, .pExportRow = &kRow24,
    .eImportPages = ImportPages::Service, .pFunctions = &g_UltFunctions};

const FormatRowText kRow25Export = {0x4, "*.zip", "Pinnacle Impression DVD Pro", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat25 = {.nId = 25, .pExportRow = &kRow25Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_PinnacleBmpFunctions,
    .pszListedFiles = "*.txt + *.bmp",
    .pszScriptExtension = ".txt", .nImageSize = 2};

const FormatRowText kRow26Export = {0x4, "*.zip", "CVC DVD", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat26 = {.nId = 26, .pExportRow = &kRow26Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_CvcBmpFunctions,
    .pszListedFiles = "*.scr + *.bmp",
    .pszScriptExtension = ".scr", .nImageSize = 0};

const FormatRowText kRow27Export = {0x4, "*.zip", "Generic DVD Subtitles", FORMAT_ROW_PACKAGE};
// Differs from format 25 in row text and function table only. The filter, listed files, script
// extension and image size are equal, so the two are told apart by id.
const FormatDescriptor kFormat27 = {.nId = 27, .pExportRow = &kRow27Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_GenericBmpFunctions,
    .pszListedFiles = "*.txt + *.bmp",
    .pszScriptExtension = ".txt", .nImageSize = 2};

const FormatRowText kRow28Import = {0x40, "*.txt", "Webcast - Quick Time Script", 0};
// Same filter and text as the import row; the package flag is the whole difference, and the reason
// for a second row. Setting the flag on one shared row would mark the import as a package too.
const FormatRowText kRow28Export = {0x40, "*.txt", "Webcast - Quick Time Script", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat28 = {.nId = 28, .pImportRow = &kRow28Import, .pExportRow = &kRow28Export,
    .eExportPage = ExportOptionPage::QuickTime, .eImportPages = ImportPages::Service,
    .pFunctions = &g_QuickTimeTextFunctions,
    .nUi = FormatUi_ImportFrameRate|FormatUi_ImportNoServices|FormatUi_NoFolderChoice|FormatUi_AsksVideoFile,
    .pszPageTitle = "Export Webcast - Quick Time", .pszOutputExtension = ".txt"};

const FormatRowText kRow29Import = {0x40, "*.smi", "Webcast - Windows Media Player SAMI", 0};
// Import and export differ in more than the flags: a single "*.smi" file is read, but a ".zip"
// package is written. A path that fits the export filter therefore does not fit the import filter
// of the same id.
const FormatRowText kRow29Export = {0x40, "*.zip", "Webcast - Windows Media Player", FORMAT_ROW_BATCH_GREYED|FORMAT_ROW_PACKAGE};
// The three nReads bits tell the option check that this export uses the web page layout, the
// caption font and the font style. UnusedExportOptions judges by the descriptor, so an option the
// writer starts to read needs its bit here, or the user is told it has no use.
const FormatDescriptor kFormat29 = {.nId = 29, .pImportRow = &kRow29Import, .pExportRow = &kRow29Export,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_ChecksStartTime,
    .eExportPage = ExportOptionPage::MediaPlayer, .eImportPages = ImportPages::Service,
    .pfnBindExport = BindExportMediaPlayer, .pFunctions = &g_SamiMediaPlayerFunctions,
    .nUi = FormatUi_ImportFrameRate|FormatUi_ImportNoServices,
    .pszListedFiles = "*.smi",
    .nReads = FormatReads_WebPageLayout|FormatReads_CaptionFont|FormatReads_FontStyle};

const FormatRowText kRow30Export = {0x40, "*.zip", "Webcast - Windows Media Player [Book Format]", FORMAT_ROW_BATCH_GREYED|FORMAT_ROW_PACKAGE};
// The export-only companion of 29: same page, same binding step and same nReads, but its own
// writer and the FormatUi_CaptionAreaBeside layout. It has no batch flags, whereas 29 has them for
// import and export.
const FormatDescriptor kFormat30 = {.nId = 30, .pExportRow = &kRow30Export,
    .eExportPage = ExportOptionPage::MediaPlayer, .pfnBindExport = BindExportMediaPlayer,
    .pFunctions = &g_MediaPlayerBookFunctions,
    .nUi = FormatUi_CaptionAreaBeside,
    .pszListedFiles = "*.smi",
    .nReads = FormatReads_WebPageLayout|FormatReads_CaptionFont|FormatReads_FontStyle};

const FormatRowText kRow31Import = {0x4, "*.txt", "Apple - DVD Studio Pro 1.5", 0};
const FormatRowText kRow31Export = {0x4, "*.txt", "Apple DVD Studio Pro 3 Text", 0};
const FormatDescriptor kFormat31 = {.nId = 31, .pImportRow = &kRow31Import, .pExportRow = &kRow31Export,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_DvdStudioProTextFunctions};

const FormatRowText kRow32 = {0x2, "*.txt", "EZTITLE Format", 0};
const FormatDescriptor kFormat32 = {.nId = 32, .pImportRow = &kRow32, .pExportRow = &kRow32,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_EzTitleFunctions};

const FormatRowText kRow33Import = {0x8, "*.mpg;*.mpeg;*.m2v;*.vob", "(Retrieve CC) DVD MPEG2 720x480", 0};
const FormatRowText kRow33Export = {0x8, "*.mpg;*.mpeg;*.m2v;*.vob", "(Encode CC) DVD MPEG2 720x480", 0};
// First in the import table among the formats that take "*.mpg" (33, 51, 53, 54, 71, 79, 52, 85),
// so it is the fallback guess for an MPEG file that no probe recognizes. Moving its table row
// changes that fallback.
const FormatDescriptor kFormat33 = {.nId = 33, .pImportRow = &kRow33Import, .pExportRow = &kRow33Export,
    .nBatch = FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .eImportPages = ImportPages::Service, .pFunctions = &kMediaChannels, .nUi = FormatUi_BatchVideoSource};

const FormatRowText kRow34Export = {0x4, "*.txt", "Sonic Producer Text", 0};
const FormatDescriptor kFormat34 = {.nId = 34, .pExportRow = &kRow34Export, .eExportPage = ExportOptionPage::Scc,
    .pFunctions = &g_SonicProducerFunctions, .nUi = FormatUi_BatchSccSeparator,
    .pszPageTitle = "Export DVD Caption File"};

const FormatRowText kRow35Export = {0x4, "*.txt", "Adobe Encore Text", 0};
const FormatDescriptor kFormat35 = {.nId = 35, .pExportRow = &kRow35Export, .pFunctions = &g_EncoreTextFunctions};

const FormatRowText kRow36Import = {0x1, "*.rtf", "Transtation", 0};
// Import only, sharing "*.rtf" with format 7. The extension cannot select it while 7 stands
// earlier in the table, so its own probe or an explicit id must.
const FormatDescriptor kFormat36 = {.nId = 36, .pImportRow = &kRow36Import, .nBatch = FormatBatch_ImportFinishOnFirst,
    .pFunctions = &g_TranstationFunctions};

const FormatRowText kRow37Export = {0x8, "*.mov", "(Encode CC) Black QuickTime 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
// Names no second input: the video is a black one made for the export, so there is no source file
// to ask for. Compare 57, which writes into an existing AVI and therefore has
// FormatSecondInput::Video.
const FormatDescriptor kFormat37 = {.nId = 37, .pExportRow = &kRow37Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Nle, .pFunctions = &kMediaChannels,
    .nUi = FormatUi_NleFixedBackground,
    .pszPageTitle = "Export NLE 720x486 QuickTime File Options"};

const FormatRowText kRow38Export = {0x8, "*.avi", "(Encode CC) Black AVI 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat38 = {.nId = 38, .pExportRow = &kRow38Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Nle, .pFunctions = &kMediaChannels,
    .nUi = FormatUi_NleAvi|FormatUi_NleFixedBackground,
    .pszPageTitle = "Export NLE 720x486 AVI File Options"};

const FormatRowText kRow39Export = {0x4, "*.mpg;*.mpeg;*.m2v;*.vob;*.avi;*.wmv;*.mov;*.m1v;*.mp2", "(Burn Subtitles) into AVI (*.avi)", 0};
// The row filter lists the videos that can be read, while the file written is an AVI. The two
// dialogs are therefore described separately: dlgOutput takes "*.avi" and dlgInput repeats the
// long filter, which must be kept equal to the row's by hand.
const FormatDescriptor kFormat39 = {.nId = 39, .pExportRow = &kRow39Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eSecondInput = FormatSecondInput::Video, .pFunctions = &kMediaWithoutChannels, .nUi = FormatUi_BatchVideoSource,
    .pszListedFiles = "",
    .dlgOutput = {.pszDescription = " AVI Video Files (*.avi)", .pszPattern = "*.avi", .pszFileName = "*.avi"},
    .dlgInput = {.pszDescription = "Video Files (*.mpg;*.mpeg;*.m2v;*.vob;*.avi;*.wmv;*.mov;*.m1v;*.mp2)",
                 .pszPattern = "*.mpg;*.mpeg;*.m2v;*.vob;*.avi;*.wmv;*.mov;*.m1v;*.mp2"}};

const FormatRowText kRow40Export = {0x40, "*.txt", "Webcast - Flash Script", 0};
const FormatDescriptor kFormat40 = {.nId = 40, .pExportRow = &kRow40Export, .pFunctions = &g_FlashScriptFunctions};

const FormatRowText kRow41Import = {0x8, "*.mov", "(Retrieve CC) DV QuickTime 720x480", 0};
const FormatRowText kRow41Export = {0x8, "*.mov", "(Encode CC) DV QuickTime 720x480", 0};
// First import row that takes "*.mov", ahead of 85, which makes it the fallback guess for a
// QuickTime file. Unlike its AVI twin, 42, it has no batch export flag and no input rule.
const FormatDescriptor kFormat41 = {.nId = 41, .pImportRow = &kRow41Import, .pExportRow = &kRow41Export,
    .nBatch = FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .eImportPages = ImportPages::Service, .pFunctions = &kMediaChannels, .nUi = FormatUi_BatchVideoSource};

const FormatRowText kRow42Import = {0x8, "*.avi", "(Retrieve CC) DV AVI 720x480", 0};
const FormatRowText kRow42Export = {0x8, "*.avi", "(Encode CC) DV AVI 720x480", 0};
// The batch export needs a source video in two ways: eSecondInput says what the input is, and
// eInputRule says how its presence is checked. WriterReadsInput is true when either is set, so
// clearing one of them does not turn the need off.
const FormatDescriptor kFormat42 = {.nId = 42, .pImportRow = &kRow42Import, .pExportRow = &kRow42Export,
    .nBatch = FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    .eInputRule = ExportInputRule::InFileBeforeStart, .eSecondInput = FormatSecondInput::Video,
    .eImportPages = ImportPages::Service, .pFunctions = &kMediaChannels, .nUi = FormatUi_BatchVideoSource};

const FormatRowText kRow43Export = {0x4, "*.zip", "HD-DVD", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat43 = {.nId = 43, .pExportRow = &kRow43Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_HdDvdTifFunctions,
    .nUi = FormatUi_AsksWideScreen,
    .pszListedFiles = "*.hdt + *.tif",
    .pszScriptExtension = ".hdt", .nImageSize = 0};

const FormatRowText kRow44Export = {0x4, "*.mov", "(Encode Subtitles) Black QuickTime 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat44 = {.nId = 44, .pExportRow = &kRow44Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Nle, .pFunctions = &kMediaWithoutChannels,
    .pszPageTitle = "Export NLE 720x486 QuickTime File Options"};

const FormatRowText kRow45Export = {0x4, "*.avi", "(Encode Subtitles) Black AVI 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat45 = {.nId = 45, .pExportRow = &kRow45Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Nle, .pFunctions = &kMediaWithoutChannels,
    .nUi = FormatUi_NleAvi,
    .pszPageTitle = "Export NLE 720x486 AVI File Options"};

const FormatRowText kRow46Export = {0x4, "*.stl", "Spruce STL Script (extended positioning)", 0};
// Extended positioning variant of 12, with a writer table of its own. It is marked as needing
// media or images and 12 is not, although both produce the same "*.stl" extension.
const FormatDescriptor kFormat46 = {.nId = 46, .pExportRow = &kRow46Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .pFunctions = &g_SpruceStlExtFunctions};

const FormatRowText kRow47Export = {0x4, "*.stl", "Apple DVD Studio Pro 3&4 STL (standard positioning)", 0};
const FormatDescriptor kFormat47 = {.nId = 47, .pExportRow = &kRow47Export,
    .pFunctions = &g_DvdStudioProStlFunctions};

const FormatRowText kRow48Export = {0x4, "*.stl", "Apple DVD Studio Pro 3&4 STL (extended positioning)", 0};
const FormatDescriptor kFormat48 = {.nId = 48, .pExportRow = &kRow48Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .pFunctions = &g_StudioProStlExtFunctions};

const FormatRowText kRow49 = {0x2, "*.cap", "Cheetah Caption", 0};
// Shares "*.cap" with the native formats and with NCI (61). It stands after 0 and 1 in the import
// table, so its probe is what gets a Cheetah file recognized; the extension alone ends at format
// 0.
const FormatDescriptor kFormat49 = {.nId = 49, .pImportRow = &kRow49, .pExportRow = &kRow49,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportFinishOnFirst,
    .pFunctions = &g_CheetahCapFunctions};

const FormatRowText kRow50Import = {0x8, "*.avi", "(Retrieve CC) YUY2 AVI 720x12", 0};
const FormatRowText kRow50Export = {0x8, "*.avi", "(Encode CC) YUY2 AVI 720x12", FORMAT_ROW_BATCH_GREYED};
// Has an input rule but no second input, the one descriptor where that is so. WriterReadsInput(50)
// is true through the rule alone. The rule lets an end time code stand in for a file, and
// BindExportNleRange is the step that takes the start and end time codes.
const FormatDescriptor kFormat50 = {.nId = 50, .pImportRow = &kRow50Import, .pExportRow = &kRow50Export,
    .nBatch = FormatBatch_ReaderOpensPath|FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_ImportFinishOnFirst|FormatBatch_NeedsMediaOrImages,
    .eInputRule = ExportInputRule::InFileOrEndTimeCode, .eExportPage = ExportOptionPage::Nle,
    .pfnBindExport = BindExportNleRange, .pFunctions = &kMediaChannels,
    .nUi = FormatUi_NleNoRows,
    .pszPageTitle = "Export 720x12 YUY2 AVI File Options"};

const FormatRowText kRow51Import = {0x8, "*.mpg;*.mpeg;*.m2v", "(Retrieve CC) ATSC DTV 608/708 SD", 0};
const FormatRowText kRow51Export = {0x8, "*.mpg;*.ts;*.mpeg;*.m2v", "(Encode CC) ATSC DTV 608/708 SD", 0};
// Apart from the row texts this record equals format 52, SD against HD. The media layer is asked
// for its reader and writer by id, so the id is all that separates the two, and a change to one
// record should normally be made to the other.
const FormatDescriptor kFormat51 = {.nId = 51, .pImportRow = &kRow51Import, .pExportRow = &kRow51Export,
    .nBatch = FormatBatch_Import|FormatBatch_ReaderOpensPath|FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_NeedsMediaOrImages,
    .eInputRule = ExportInputRule::InFileBeforeStart, .eSecondInput = FormatSecondInput::Video,
    .eExportPage = ExportOptionPage::Mpeg, .eImportPages = ImportPages::Service, .pFunctions = &kMediaChannelsAndService,
    .nUi = FormatUi_BatchVideoSource|FormatUi_Cea708Services,
    .nReads = FormatReads_Remux};

const FormatRowText kRow52Import = {0x8, "*.mpg;*.mpeg;*.m2v", "(Retrieve CC) ATSC DTV 608/708 HD", 0};
// The export filter takes "*.ts" but the import filter does not. A ".ts" file is matched on import
// by row 85 alone, so by its extension it is guessed as 85 and not as 51 or 52.
const FormatRowText kRow52Export = {0x8, "*.mpg;*.ts;*.mpeg;*.m2v", "(Encode CC) ATSC DTV 608/708 HD", 0};
const FormatDescriptor kFormat52 = {.nId = 52, .pImportRow = &kRow52Import, .pExportRow = &kRow52Export,
    .nBatch = FormatBatch_Import|FormatBatch_ReaderOpensPath|FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_NeedsMediaOrImages,
    .eInputRule = ExportInputRule::InFileBeforeStart, .eSecondInput = FormatSecondInput::Video,
    .eExportPage = ExportOptionPage::Mpeg, .eImportPages = ImportPages::Service, .pFunctions = &kMediaChannelsAndService,
    .nUi = FormatUi_BatchVideoSource|FormatUi_Cea708Services,
    .nReads = FormatReads_Remux};

const FormatRowText kRow53Import = {0x8, "*.mpg;*.mpeg;*.m2v", "(Retrieve CC) CCube/LSI DVx 608 Linear", 0};
const FormatRowText kRow53Export = {0x8, "*.mpg;*.mpeg;*.m2v", "(Encode CC) CCube/LSI DVx 608 Linear", 0};
const FormatDescriptor kFormat53 = {.nId = 53, .pImportRow = &kRow53Import, .pExportRow = &kRow53Export,
    .nBatch = FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .eImportPages = ImportPages::Service, .pFunctions = &kMediaChannels,
    .nUi = FormatUi_BatchVideoSource|FormatUi_ImportField1Only};

const FormatRowText kRow54Import = {0x8, "*.mpg;*.mpeg;*.m2v", "(Retrieve CC) CCube/LSI DVx 608 Temporal", 0};
const FormatRowText kRow54Export = {0x8, "*.mpg;*.mpeg;*.m2v", "(Encode CC) CCube/LSI DVx 608 Temporal", 0};
// Equal to format 53 except for the row texts, Linear against Temporal. The extension is no help
// in choosing between them, and 53 comes first in the table, so the user or a command line has to
// name the id.
const FormatDescriptor kFormat54 = {.nId = 54, .pImportRow = &kRow54Import, .pExportRow = &kRow54Export,
    .nBatch = FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .eImportPages = ImportPages::Service, .pFunctions = &kMediaChannels,
    .nUi = FormatUi_BatchVideoSource|FormatUi_ImportField1Only};

const FormatRowText kRow55Export = {0x40, "*.xml", "Webcast - Flash XML for Captionate", 0};
const FormatDescriptor kFormat55 = {.nId = 55, .pExportRow = &kRow55Export, .pFunctions = &g_CaptionateFunctions};

const FormatRowText kRow56Import = {0x40, "*.wmv", "Webcast - Windows Media Player [Embedded Captions]", 0};
const FormatRowText kRow56Export = {0x8, "*.wmv", "(Encode CC) Windows Media Player [Embedded Captions]", 0};
// The import row is filed with the webcast rows (0x40) and the export row with the media rows
// (0x8), which is why one id needs two rows here. It is also the one user of the MediaPlayer page
// that goes through the media layer.
const FormatDescriptor kFormat56 = {.nId = 56, .pImportRow = &kRow56Import, .pExportRow = &kRow56Export,
    .nBatch = FormatBatch_Export|FormatBatch_ImportFinishOnFirst|FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    .eInputRule = ExportInputRule::InFileAfterStart, .eSecondInput = FormatSecondInput::Video,
    .eExportPage = ExportOptionPage::MediaPlayer, .pFunctions = &kMediaWithoutChannels,
    .nUi = FormatUi_BatchVideoSource|FormatUi_CaptionsInVideo,
    .nReads = FormatReads_CaptionFont};

const FormatRowText kRow57Import = {0x8, "*.avi", "(Retrieve CC) AVI 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatRowText kRow57Export = {0x8, "*.avi", "(Encode CC) AVI 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
// An NLE export that writes into a given video instead of a black one, hence the second input and
// FormatUi_NleIntoVideo. It uses the NLE options on import as well (FormatUi_ImportNleOptions).
const FormatDescriptor kFormat57 = {.nId = 57, .pImportRow = &kRow57Import, .pExportRow = &kRow57Export,
    .nBatch = FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .eExportPage = ExportOptionPage::Nle, .eImportPages = ImportPages::Service, .pFunctions = &kMediaChannels,
    .nUi = FormatUi_ImportNleOptions|FormatUi_NleAvi|FormatUi_NleIntoVideo,
    .pszPageTitle = "Export NLE 720x486 AVI File Options"};

const FormatRowText kRow58Export = {0x2, "*.ult", "Ultech ULT Caption (multi-language merge)", FORMAT_ROW_BATCH_GREYED};
// The merge takes a second ULT file besides the document, so WriterReadsInput is true here while
// it is false for the plain ULT format 24. Format 70 does the same for KWV files, with a batch
// flag and an input rule on top.
const FormatDescriptor kFormat58 = {.nId = 58, .pExportRow = &kRow58Export,
    .eSecondInput = FormatSecondInput::UltFile, .pFunctions = &g_UltMergeFunctions};

const FormatRowText kRow59 = {0x40, "*.srt", "Webcast - Google/YouTube Video Subtitle Script", 0};
// Shares "*.srt" with 65. The import table lists 65 at index 5 and this format at index 9, so an
// .srt file that no probe settles is guessed as 65.
const FormatDescriptor kFormat59 = {.nId = 59, .pImportRow = &kRow59, .pExportRow = &kRow59,
    .nBatch = FormatBatch_Import|FormatBatch_Export, .eExportPage = ExportOptionPage::QuickTime,
    .eImportPages = ImportPages::Service, .pFunctions = &g_YouTubeFunctions,
    .nUi = FormatUi_ImportFrameRate|FormatUi_ImportNoServices,
    .pszPageTitle = "Export Webcast - Google / YouTube", .pszOutputExtension = ".srt"};

const FormatRowText kRow60Export = {0x40, "*.xml", "Webcast - Flash XML in Timed Text Authoring Format DFXP", 0};
// Shares the Dfxp page with 68 and 78, but is the one of the three with a batch flag and a binding
// step. The two others get no step of their own from the descriptor.
const FormatDescriptor kFormat60 = {.nId = 60, .pExportRow = &kRow60Export, .nBatch = FormatBatch_Export,
    .eExportPage = ExportOptionPage::Dfxp, .pfnBindExport = BindExportDfxp, .pFunctions = &g_DfxpFunctions,
    .nUi = FormatUi_AsksLanguage,
    .nReads = FormatReads_CaptionFont};

const FormatRowText kRow61Import = {0x2, "*.cap", "NCI Caption", 0};
const FormatDescriptor kFormat61 = {.nId = 61, .pImportRow = &kRow61Import,
    .nBatch = FormatBatch_Import|FormatBatch_ImportFinishOnFirst, .pFunctions = &g_NciCapFunctions};

const FormatRowText kRow62Export = {0x4, "*.zip", "(Encode Subtitles) Link HDE3000 USF/UYC", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat62 = {.nId = 62, .pExportRow = &kRow62Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_LinkUycFunctions, .nUi = FormatUi_AsksScanType,
    .pszListedFiles = "*.usf + *.uyc",
    .pszScriptExtension = ".usf", .nImageSize = 0};

const FormatRowText kRow63Export = {0x4, "*.zip", "Blu-ray XML/PNG", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat63 = {.nId = 63, .pExportRow = &kRow63Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_BluRayPngFunctions, .nUi = FormatUi_AsksScanType|FormatUi_PageFrameRate,
    .pszListedFiles = "*.xml + *.png",
    .pszScriptExtension = ".xml", .nImageSize = 2};

const FormatRowText kRow64Export = {0x4, "*.zip", "Blu-Print XML/PNG", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat64 = {.nId = 64, .pExportRow = &kRow64Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Dvd, .pFunctions = &g_BluPrintPngFunctions, .nUi = FormatUi_AsksScanType|FormatUi_PageFrameRate,
    .pszListedFiles = "*.xml + *.png",
    .pszScriptExtension = ".xml", .nImageSize = 2};

const FormatRowText kRow65 = {0x40, "*.srt", "Webcast - SubRip Video Subtitle Script", 0};
// Second row text of format 65: same extension, but another group (0x4 instead of 0x40) and no
// "Webcast" prefix. It is reached through the table rows of 65 whose second member is true.
const FormatRowText kRow65Subtitle = {0x4, "*.srt", "SubRip Video Subtitle Script", 0};
// The one format listed twice in each table. In the import table it stands at index 5 with its
// normal rows and at index 38 with pSecondRow. Searches by id give the first place, so code that
// must keep the user's choice has to hold the table row and not just the id.
const FormatDescriptor kFormat65 = {.nId = 65, .pImportRow = &kRow65, .pExportRow = &kRow65,
    .pSecondRow = &kRow65Subtitle, .nBatch = FormatBatch_Import|FormatBatch_Export,
    .eExportPage = ExportOptionPage::QuickTime, .eImportPages = ImportPages::Service,
    .pFunctions = &g_SubRipFunctions,
    .nUi = FormatUi_ImportFrameRate|FormatUi_ImportNoServices|FormatUi_OffsetFromFirstCaption,
    .pszPageTitle = "Export Webcast - SubRip", .pszOutputExtension = ".srt"};

const FormatRowText kRow66 = {0x2, "*.txt", "AVID DS Caption File", 0};
const FormatDescriptor kFormat66 = {.nId = 66, .pImportRow = &kRow66, .pExportRow = &kRow66,
    .nBatch = FormatBatch_Export|FormatBatch_ImportFinishOnFirst, .pFunctions = &g_AvidDsFunctions};

const FormatRowText kRow67Export = {0x4, "*.txt", "DVDit Pro HD Subtitle Script", 0};
const FormatDescriptor kFormat67 = {.nId = 67, .pExportRow = &kRow67Export, .pFunctions = &g_DvdItScriptFunctions};

const FormatRowText kRow68Export = {0x40, "*.dfxp", "Webcast - Flash XML in Timed Text Authoring Format without header", 0};
const FormatDescriptor kFormat68 = {.nId = 68, .pExportRow = &kRow68Export, .eExportPage = ExportOptionPage::Dfxp,
    .pFunctions = &g_DfxpNoHeaderFunctions,
    .nReads = FormatReads_CaptionFont};

const FormatRowText kRow69Import = {0x2, "*.kwv", "Pelloran KWV 608/708/Teletext OP47", 0};
const FormatRowText kRow69Export = {0x2, "*.kwv", "Pelloran KWV 608/708", 0};
// BindImportTeletextPage serves the import; the export row leaves teletext out because teletext
// KWV files have their own export, format 100. The export is allowed in batch mode without caption
// rows, a flag no other descriptor has.
const FormatDescriptor kFormat69 = {.nId = 69, .pImportRow = &kRow69Import, .pExportRow = &kRow69Export,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_ExportWithoutRows,
    .eExportPage = ExportOptionPage::Kwv, .eImportPages = ImportPages::Service,
    .pfnBindImport = BindImportTeletextPage, .pFunctions = &g_KwvFileFunctions, .nUi = FormatUi_BatchKwvOptions|FormatUi_Cea708Services|FormatUi_TeletextService|FormatUi_CaptionLimit};

const FormatRowText kRow70Export = {0x2, "*.kwv", "Pelloran KWV 608/708 (multi-language merge)", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat70 = {.nId = 70, .pExportRow = &kRow70Export, .nBatch = FormatBatch_Export,
    .eInputRule = ExportInputRule::InFileAfterStart, .eSecondInput = FormatSecondInput::KwvFile,
    .pFunctions = &g_KwvMergeFunctions};

const FormatRowText kRow71Import = {0x8, "*.mpg;*.mpeg", "(Retrieve CC) MPEG2 720x512 422P@ML", 0};
const FormatRowText kRow71Export = {0x8, "*.mpg;*.mpeg", "(Encode CC) MPEG2 720x512 422P@ML", 0};
const FormatDescriptor kFormat71 = {.nId = 71, .pImportRow = &kRow71Import, .pExportRow = &kRow71Export,
    .nBatch = FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .eExportPage = ExportOptionPage::Page720x512, .eImportPages = ImportPages::Service,
    .pFunctions = &kMediaChannelsAndService, .nUi = FormatUi_BatchVideoSource|FormatUi_EncodesMpeg2};

const FormatRowText kRow72Import = {0x8, "*.mxf", "(Retrieve CC/Teletext OP47) MXF", FORMAT_ROW_BATCH_GREYED};
const FormatRowText kRow72Export = {0x8, "*.mxf", "(Encode CC) MXF", 0};
// Takes the step BindImportMediaRetrieve, the same as format 85. It stands before 85 in the import
// table (51 against 52), so an .mxf file falls back to this reader and not to the multi-format
// one.
const FormatDescriptor kFormat72 = {.nId = 72, .pImportRow = &kRow72Import, .pExportRow = &kRow72Export,
    .nBatch = FormatBatch_Import|FormatBatch_ReaderOpensPath|FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    .eInputRule = ExportInputRule::InFileBeforeStart, .eSecondInput = FormatSecondInput::Video,
    .eImportPages = ImportPages::Service, .pfnBindImport = BindImportMediaRetrieve, .pFunctions = &kMediaChannelsAndService,
    .nUi = FormatUi_BatchVideoSource|FormatUi_Cea708Services|FormatUi_TeletextService};

const FormatRowText kRow73Export = {0x2, "*.aaf", "Avid Captions Only AAF", 0};
const FormatDescriptor kFormat73 = {.nId = 73, .pExportRow = &kRow73Export,
    .nBatch = FormatBatch_Export|FormatBatch_NeedsMediaOrImages, .eExportPage = ExportOptionPage::Kwv,
    .pFunctions = &kMediaChannelsProgressive, .nUi = FormatUi_BatchAafOptions|FormatUi_AafOptions};

const FormatRowText kRow74Export = {0x2, "*.aaf", "Convert KWV to Avid Captions Only AAF", FORMAT_ROW_BATCH_GREYED};
// The input dialog points at the KWV export row for its name, so kRow69Export has to be declared
// above this line and must keep a text that fits an input file too. Only the pattern and the file
// name are given here.
const FormatDescriptor kFormat74 = {.nId = 74, .pExportRow = &kRow74Export,
    .nBatch = FormatBatch_Export|FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::KwvFile,
    .eExportPage = ExportOptionPage::Kwv, .pFunctions = &kMediaChannelsProgressive,
    .nUi = FormatUi_AafOptions|FormatUi_NoExportRange,
    .dlgInput = {.pNamedBy = &kRow69Export, .pszPattern = "*.kwv", .pszFileName = "*.kwv"}};

const FormatRowText kRow75Import = {0x40, "*.xml;*.ttml", "Webcast - TT / TTML (Timed Text)", 0};
const FormatRowText kRow75Export = {0x40, "*.xml", "Webcast - SMPTE TT (Timed Text)", 0};
// The import row is also what 110 and 112 use through nImportRowAlias = 75, and all three bind
// their import with BindImportTimedText. A change to the row's filter or to the step therefore
// reaches three formats.
const FormatDescriptor kFormat75 = {.nId = 75, .pImportRow = &kRow75Import, .pExportRow = &kRow75Export,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_ChecksStartTime,
    .eExportPage = ExportOptionPage::SmpteTt, .eImportPages = ImportPages::Service,
    .pfnBindImport = BindImportTimedText, .pFunctions = &g_TtmlFunctions,
    .nUi = FormatUi_BatchSmpteTtOptions|FormatUi_BatchFontSize|FormatUi_ImportFrameRate|FormatUi_ImportTimedText|FormatUi_ImportTtmlStyles,
    .nReads = FormatReads_TtFontSize|FormatReads_TimeCodeFormat};

const FormatRowText kRow76Import = {0x4, "*.stl", "EBU STL Subtitle/Teletext", FORMAT_ROW_BATCH_GREYED};
const FormatRowText kRow76Export = {0x4, "*.stl", "EBU STL Subtitle", 0};
// Shares "*.stl" with Spruce (12), which comes first in the import table at index 33 against 37.
// An EBU file is found by its content; without a probe hit the guess would be 12.
const FormatDescriptor kFormat76 = {.nId = 76, .pImportRow = &kRow76Import, .pExportRow = &kRow76Export,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportFinishOnFirst,
    .eExportPage = ExportOptionPage::EbuStl, .pfnBindExport = BindExportEbuStl, .pFunctions = &g_EbuStlFunctions};

const FormatRowText kRow78Export = {0x40, "*.xml", "Webcast - Mijo XML in seconds format", 0};
const FormatDescriptor kFormat78 = {.nId = 78, .pExportRow = &kRow78Export, .eExportPage = ExportOptionPage::Dfxp,
    .pFunctions = &g_MijoFunctions,
    .nUi = FormatUi_AsksLanguage,
    .nReads = FormatReads_CaptionFont};

const FormatRowText kRow79Import = {0x8, "*.mpg;*.mpeg", "(Retrieve CC) MPEG2 720x480 NewTek TriCaster", 0};
const FormatRowText kRow79Export = {0x8, "*.mpg;*.mpeg", "(Encode CC) MPEG2 720x480 NewTek TriCaster", 0};
const FormatDescriptor kFormat79 = {.nId = 79, .pImportRow = &kRow79Import, .pExportRow = &kRow79Export,
    .nBatch = FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .eExportPage = ExportOptionPage::Page720x512, .eImportPages = ImportPages::Service,
    .pFunctions = &kMediaChannels, .nUi = FormatUi_BatchVideoSource|FormatUi_EncodesMpeg2|FormatUi_FixedEncodeRate};

const FormatRowText kRow80Export = {0x4, "*.sub", "DVD Architect Pro", 0};
const FormatDescriptor kFormat80 = {.nId = 80, .pExportRow = &kRow80Export, .pFunctions = &g_DvdArchitectFunctions};

const FormatRowText kRow81Export = {0x40, "*.xml", "Webcast - MAGIC TT (Timed Text)", 0};
const FormatDescriptor kFormat81 = {.nId = 81, .pExportRow = &kRow81Export, .eExportPage = ExportOptionPage::SmpteTt,
    .pFunctions = &g_MagicTtFunctions, .nUi = FormatUi_BatchSmpteTtOptions,
    .nReads = FormatReads_TtFontSize};

const FormatRowText kRow82Import = {0x2, "*.txt", "ProCAP Transfer", 0};
const FormatRowText kRow82Export = {0x2, "*.txt", "ProCAP Transfer", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat82 = {.nId = 82, .pImportRow = &kRow82Import, .pExportRow = &kRow82Export,
    .nBatch = FormatBatch_Import|FormatBatch_ImportFinishOnFirst, .pFunctions = &g_ProCapFunctions};

const FormatRowText kRow83Import = {0x2, "", "CC4 Triggers", FORMAT_ROW_NEVER_LISTED};
// Marked FormatBatch_TriggerFile and not FormatBatch_ReaderOpensPath. ReaderOpensPath accepts
// either flag, so the result is the same: the reader gets to open the path itself.
const FormatDescriptor kFormat83 = {.nId = 83, .pImportRow = &kRow83Import,
    .nBatch = FormatBatch_Import|FormatBatch_TriggerFile|FormatBatch_ImportFinishOnFirst|FormatBatch_NeedsMediaOrImages,
    .pfnBindImport = BindImportTriggerList, .pFunctions = &g_Cc4TriggerFunctions};

const FormatRowText kRow84Export = {0x40, "*.sami", "Webcast - PBS COVE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat84 = {.nId = 84, .pExportRow = &kRow84Export,
    .nBatch = FormatBatch_Export|FormatBatch_ChecksStartTime, .eExportPage = ExportOptionPage::MediaPlayer,
    .pFunctions = &g_PbsCoveFunctions,
    .nUi = FormatUi_WritesFolder};

const FormatRowText kRow85Import = {0x8, "*.mpg;*.mpeg;*.m2v;*.mpv;*.ts;*.m2t;*.m2ts;*.mov;*.mp4;*.m4v;*.3gp;*.mxf;*.gxf;*.lxf;*.avi;*.wmv", "(Retrieve CC/Teletext) Varnoc Multi-format Input", FORMAT_ROW_BATCH_GREYED};
// Its filter overlaps those of 33, 41, 42, 56, 72 and others, and it stands after them in the
// import table. The extension alone selects it just for types no earlier row takes, such as ".mp4"
// or ".ts". An entry placed further up would take files from the special readers.
const FormatDescriptor kFormat85 = {.nId = 85, .pImportRow = &kRow85Import,
    .nBatch = FormatBatch_Import|FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    .eImportPages = ImportPages::Service, .pfnBindImport = BindImportMediaRetrieve,
    .pFunctions = &g_KwvMediaRetrieveFunctions,
    .nUi = FormatUi_Cea708Services|FormatUi_TeletextService};

const FormatRowText kRow86Export = {0x8, "*.mov;*.mp4;*.m4v;*.3gp", "(Encode CC) QuickTime Podcast/Web Closed Captions", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat86 = {.nId = 86, .pExportRow = &kRow86Export,
    .nBatch = FormatBatch_Export|FormatBatch_NeedsMediaOrImages, .eInputRule = ExportInputRule::InFileAfterStart,
    .eSecondInput = FormatSecondInput::Video, .pFunctions = &g_KwvWebMovieFunctions};

const FormatRowText kRow87Export = {0x8, "*.ts;*.m2t;*.h264;*.264", "(Encode CC) H.264 SEI 608/708 Closed Captions", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat87 = {.nId = 87, .pExportRow = &kRow87Export,
    .nBatch = FormatBatch_Export|FormatBatch_NeedsMediaOrImages, .eInputRule = ExportInputRule::InFileAfterStart,
    .eSecondInput = FormatSecondInput::Video, .pFunctions = &g_KwvH264Functions};

const FormatRowText kRow88Export = {0x4, "*.avi", "(Encode Subtitles) HD Black AVI for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat88 = {.nId = 88, .pExportRow = &kRow88Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eExportPage = ExportOptionPage::Nle, .pFunctions = &kMediaWithoutChannels,
    .nUi = FormatUi_PageFrameRate|FormatUi_NleAvi,
    .pszPageTitle = "Export HD Black AVI for NLE Options"};

const FormatRowText kRow89Export = {0x4, "*.mov", "(Encode Subtitles) HD Black QuickTime for NLE", FORMAT_ROW_BATCH_GREYED};
// The batch capable one of the two HD black video exports: 88 (AVI) has neither the batch export
// flag nor the binding step for the time code range. The step and the flag belong together, since
// in batch mode no page supplies the range.
const FormatDescriptor kFormat89 = {.nId = 89, .pExportRow = &kRow89Export,
    .nBatch = FormatBatch_Export|FormatBatch_NeedsMediaOrImages, .eExportPage = ExportOptionPage::Nle,
    .pfnBindExport = BindExportNleRange, .pFunctions = &kMediaWithoutChannels,
    .nUi = FormatUi_PageFrameRate,
    .pszPageTitle = "Export HD Black QuickTime for NLE Options"};

const FormatRowText kRow90Import = {0x4, "*.pac", "PAC Subtitle File", 0};
const FormatDescriptor kFormat90 = {.nId = 90, .pImportRow = &kRow90Import,
    .nBatch = FormatBatch_Import|FormatBatch_ImportFinishOnFirst, .pFunctions = &g_PacFunctions};

const FormatRowText kRow91 = {0x40, "*.vtt", "Webcast - WebVTT", 0};
// BindExportWebVtt is this format's own step. The QuickTime page is shared with 28, 59, 65 and
// 114, and the nUi bits adapt it, so a change to the page has to be tried with all of them.
const FormatDescriptor kFormat91 = {.nId = 91, .pImportRow = &kRow91, .pExportRow = &kRow91,
    .nBatch = FormatBatch_Import|FormatBatch_Export, .eExportPage = ExportOptionPage::QuickTime,
    .eImportPages = ImportPages::Service, .pfnBindExport = BindExportWebVtt, .pFunctions = &g_WebVttFunctions,
    .nUi = FormatUi_ImportFrameRate|FormatUi_ImportNoServices|FormatUi_OffsetFromFirstCaption|FormatUi_NoFirstOffset|FormatUi_AsksCueSettings,
    .pszPageTitle = "Export Webcast - WebVTT", .pszOutputExtension = ".vtt"};

const FormatRowText kRow92Import = {0x2, "*.doc", "ProCAP Author.doc", 0};
const FormatDescriptor kFormat92 = {.nId = 92, .pImportRow = &kRow92Import,
    .nBatch = FormatBatch_Import|FormatBatch_ImportFinishOnFirst, .pFunctions = &g_ProcapAuthorFunctions};

const FormatRowText kRow93Export = {0x8, "*.mpg;*.mpeg;*.m2v;*.m2t;*.ts", "(Encode CC) MPEG-2 Userdata 608/708 Captions", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat93 = {.nId = 93, .pExportRow = &kRow93Export,
    .nBatch = FormatBatch_Export|FormatBatch_NeedsMediaOrImages, .eInputRule = ExportInputRule::InFileAfterStart,
    .eSecondInput = FormatSecondInput::Video, .pFunctions = &g_KwvMpeg2Functions};

const FormatRowText kRow94Export = {0x2, "*.aaf", "Convert SCC to Avid Captions Only AAF", FORMAT_ROW_BATCH_GREYED};
// Converts an SCC file given as second input. The dialog takes its name from kRow4, the SCC row,
// but its pattern is written out here, so a change of the filter in kRow4 has to be repeated by
// hand.
const FormatDescriptor kFormat94 = {.nId = 94, .pExportRow = &kRow94Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eSecondInput = FormatSecondInput::SccFile, .eExportPage = ExportOptionPage::Kwv,
    .pFunctions = &kMediaChannelsProgressive,
    .nUi = FormatUi_AafOptions,
    .dlgInput = {.pNamedBy = &kRow4, .pszPattern = "*.scc", .pszFileName = "*.scc"}};

const FormatRowText kRow95Export = {0x6, "*.scc", "DVD T2 Links File", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat95 = {.nId = 95, .pExportRow = &kRow95Export, .nBatch = FormatBatch_Export,
    .eExportPage = ExportOptionPage::Scc, .pFunctions = &g_SccT2LinksFunctions,
    .pszPageTitle = "Export DVD Caption File"};

const FormatRowText kRow96Import = {0x40, "*.xml", "Webcast - Netflix TT (Timed Text)", FORMAT_ROW_BATCH_GREYED};
const FormatRowText kRow96Export = {0x40, "*.xml", "Webcast - Netflix TT Captions (Timed Text)", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat96 = {.nId = 96, .pImportRow = &kRow96Import, .pExportRow = &kRow96Export,
    .eExportPage = ExportOptionPage::SmpteTt, .eImportPages = ImportPages::Service,
    .pFunctions = &g_NetflixCcFunctions,
    .nUi = FormatUi_ImportFrameRate|FormatUi_ImportTimedText|FormatUi_NetflixTt};

const FormatRowText kRow97Export = {0x40, "*.xml", "Webcast - Netflix TT Subtitles (Timed Text)", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat97 = {.nId = 97, .pExportRow = &kRow97Export, .eExportPage = ExportOptionPage::SmpteTt,
    .pFunctions = &g_NetflixSdhFunctions,
    .nUi = FormatUi_NetflixTt|FormatUi_NoFontSize};

const FormatRowText kRow98Import = {0x1, "*.xml", "Nexidia XML Report File", 0};
const FormatDescriptor kFormat98 = {.nId = 98, .pImportRow = &kRow98Import, .nBatch = FormatBatch_ImportFinishOnFirst,
    .pFunctions = &g_NexidiaReportFunctions,
    .nUi = FormatUi_ImportMarksDocument};

const FormatRowText kRow99Export = {0x8, "*.mxf", "(Encode CC/Teletext OP47) KWV to MXF", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat99 = {.nId = 99, .pExportRow = &kRow99Export, .nBatch = FormatBatch_NeedsMediaOrImages,
    .eSecondInput = FormatSecondInput::VideoAndKwvFile, .pFunctions = &kMediaChannelsAndService};

const FormatRowText kRow100Export = {0x2, "*.kwv", "Pelloran KWV Teletext OP47", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat100 = {.nId = 100, .pExportRow = &kRow100Export, .nBatch = FormatBatch_Export,
    .eExportPage = ExportOptionPage::Kwv, .pFunctions = &g_KwvTeletextFunctions,
    .nReads = FormatReads_Teletext};

const FormatRowText kRow101Export = {0x8, "*.mxf", "(Encode Teletext OP47) MXF", FORMAT_ROW_BATCH_GREYED};
// Needs three things that must agree: the second input (a video), the rule that checks for it in
// batch mode, and FormatReads_Teletext, without which the teletext options would be listed as
// unused for this export.
const FormatDescriptor kFormat101 = {.nId = 101, .pExportRow = &kRow101Export,
    .nBatch = FormatBatch_Export|FormatBatch_NeedsMediaOrImages, .eInputRule = ExportInputRule::InFileBeforeStart,
    .eSecondInput = FormatSecondInput::Video, .eExportPage = ExportOptionPage::Kwv,
    .pFunctions = &kMediaChannels,
    .nUi = FormatUi_NoExportRange,
    .nReads = FormatReads_Teletext};

const FormatRowText kRow102 = {0x4, "*.gla", "DirecTV GLA Subtitle File", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat102 = {.nId = 102, .pImportRow = &kRow102, .pExportRow = &kRow102,
    .nBatch = FormatBatch_Import|FormatBatch_Export, .eExportPage = ExportOptionPage::Scc,
    .eImportPages = ImportPages::Service, .pFunctions = &g_SccGlaFunctions,
    .nUi = FormatUi_AsksTransmissionTime,
    .pszPageTitle = "Export DVD Caption File", .nOnlyWithDevice = 47};

const FormatRowText kRow103Export = {0x4, "*.mov;*.mp4;*.m4v;*.3gp", "(Burn Subtitles) into QuickTime mov/mp4", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat103 = {.nId = 103, .pExportRow = &kRow103Export,
    .nBatch = FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .pFunctions = &kMediaWithoutChannels,
    .pszListedFiles = "",
    .dlgOutput = {.pszDescription = "QuickTime Video Files (*.mov;*.mp4)", .pszPattern = "*.mov;*.mp4", .pszFileName = "*.mov;*.mp4;*.m4v;*.3gp"},
    .dlgInput = {.pszDescription = "QuickTime Video Files (*.mov;*.mp4)", .pszPattern = "*.mov;*.mp4"}};

const FormatRowText kRow104Import = {0x1, "*.usf", "Convert USF to TI DLP Cinema XML/PNG", FORMAT_ROW_NEVER_LISTED};
const FormatRowText kRow104Export = {0x4, "*.xml", "Convert USF to TI DLP Cinema XML/PNG", FORMAT_ROW_BATCH_GREYED};
// FormatBatch_ImportWithoutRows here and on 105 is not the flag FormatBatch_ImportWithoutRow on
// 116. The names differ by one letter: the plural belongs to formats that have an import row, the
// singular to one that has none. Take care when copying flags.
const FormatDescriptor kFormat104 = {.nId = 104, .pImportRow = &kRow104Import, .pExportRow = &kRow104Export,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportWithoutRows|FormatBatch_ImportFinishOnFirst| FormatBatch_NeedsMediaOrImages,
    .eSecondInput = FormatSecondInput::UsfFile, .eExportPage = ExportOptionPage::Page720x512,
    .pFunctions = &g_UsfToDlpFunctions,
    .nUi = FormatUi_AsksLanguage|FormatUi_AsksMovieTitle,
    .dlgInput = {.pszDescription = "USF Ultech Subtitle File", .pszPattern = "*.usf", .pszFileName = "*.usf"},
    .nReads = FormatReads_XmlTitle|FormatReads_UsfVideoMode};

const FormatRowText kRow105Import = {0x1, "*.usf", "Convert USF to SMPTE-TT XML/PNG", FORMAT_ROW_NEVER_LISTED};
const FormatRowText kRow105Export = {0x4, "*.xml", "Convert USF to SMPTE-TT XML/PNG", FORMAT_ROW_BATCH_GREYED};
// The twin of 104 for SMPTE-TT. Both import rows take "*.usf", and 104 comes first in the table,
// so a guess by extension gives 104. GuessImportFormat looks at the filter and not at the row
// flags, so FORMAT_ROW_NEVER_LISTED does not keep these rows out.
const FormatDescriptor kFormat105 = {.nId = 105, .pImportRow = &kRow105Import, .pExportRow = &kRow105Export,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportWithoutRows|FormatBatch_ImportFinishOnFirst| FormatBatch_NeedsMediaOrImages,
    .eSecondInput = FormatSecondInput::UsfFile, .eExportPage = ExportOptionPage::Page720x512,
    .pFunctions = &g_UsfToSmpteTtFunctions,
    .nUi = FormatUi_AsksLanguage|FormatUi_PageFrameRate,
    .dlgInput = {.pszDescription = "USF Ultech Subtitle File", .pszPattern = "*.usf", .pszFileName = "*.usf"},
    .nReads = FormatReads_XmlTitle|FormatReads_UsfVideoMode};

const FormatRowText kRow106Export = {0x8, "*.mov", "(Encode Teletext OP42) Black QuickTime 720x608 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat106 = {.nId = 106, .pExportRow = &kRow106Export,
    .nBatch = FormatBatch_Export|FormatBatch_NeedsMediaOrImages, .eExportPage = ExportOptionPage::Nle,
    .pfnBindExport = BindExportNleRange, .pFunctions = &kMediaWithoutChannels,
    .nUi = FormatUi_NleFixedBackground,
    .nReads = FormatReads_Teletext,
    .pszPageTitle = "Export NLE 720x608 QuickTime File Options"};

const FormatRowText kRow107Export = {0x4, "*.zip", "IMSC SMPTE-TT XML/PNG", FORMAT_ROW_BATCH_GREYED|FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat107 = {.nId = 107, .pExportRow = &kRow107Export,
    .nBatch = FormatBatch_NeedsMediaOrImages, .eExportPage = ExportOptionPage::Dvd,
    .pFunctions = &g_ImscImageFunctions,
    .nUi = FormatUi_AsksLanguage|FormatUi_PageFrameRate,
    .pszListedFiles = "*.xml + *.png",
    .pszScriptExtension = ".xml", .nImageSize = 2};

const FormatRowText kRow108Export = {0x4, "*.mov;*.mp4;*.m4v;*.3gp", "(Burn Simulated Open Captions) into QuickTime mov/mp4", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat108 = {.nId = 108, .pExportRow = &kRow108Export,
    .nBatch = FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .pFunctions = &kMediaWithoutChannels,
    .pszListedFiles = "",
    .dlgOutput = {.pszDescription = "QuickTime Video Files (*.mov;*.mp4)", .pszPattern = "*.mov;*.mp4", .pszFileName = "*.mov;*.mp4;*.m4v;*.3gp"},
    .dlgInput = {.pszDescription = "QuickTime Video Files (*.mov;*.mp4)", .pszPattern = "*.mov;*.mp4"}};

const FormatRowText kRow109 = {0x4, "*.xml", "DLP Cinema text based Subtitle File", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat109 = {.nId = 109, .pImportRow = &kRow109, .pExportRow = &kRow109,
    .nBatch = FormatBatch_Import|FormatBatch_NeedsMediaOrImages, .eExportPage = ExportOptionPage::Page720x512,
    .eImportPages = ImportPages::Service, .pFunctions = &g_DlpCinemaFunctions,
    .nUi = FormatUi_ImportFrameRate|FormatUi_ImportNoServices|FormatUi_AsksLanguage|FormatUi_PageFrameRate|FormatUi_AsksMovieTitle,
    .nReads = FormatReads_XmlTitle};

const FormatRowText kRow110Export = {0x40, "*.ttml", "IMSC 1.0 Text Captions", FORMAT_ROW_BATCH_GREYED};
// Batch import is allowed though there is no import row of its own; nImportRowAlias sends it to
// the row of 75. The alias is not followed by FindImportRow, which searches the table by the exact
// id and gives null for 110, so a caller has to resolve the alias first.
const FormatDescriptor kFormat110 = {.nId = 110, .pExportRow = &kRow110Export,
    .nBatch = FormatBatch_Import|FormatBatch_Export, .nImportRowAlias = 75, .eExportPage = ExportOptionPage::SmpteTt,
    .eImportPages = ImportPages::Service, .pfnBindImport = BindImportTimedText, .pFunctions = &g_ImscTextFunctions,
    .nUi = FormatUi_ImportFrameRate|FormatUi_ImportTimedText|FormatUi_ImscTimeCodeFormat,
    .nReads = FormatReads_TtFontSize|FormatReads_TimeCodeFormat};

const FormatRowText kRow111Import = {0x40, "*.itt", "Webcast - iTunes Timed Text", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat111 = {.nId = 111, .pImportRow = &kRow111Import, .nBatch = FormatBatch_Import,
    .eImportPages = ImportPages::Service, .pfnBindImport = BindImportItt, .pFunctions = &g_IttFunctions,
    .nUi = FormatUi_ImportFrameRate|FormatUi_ImportNoServices};

const FormatRowText kRow112Export = {0x40, "*.ttml", "IMSC 1.0 Text Subtitles", FORMAT_ROW_BATCH_GREYED};
// Like 110 it borrows the import row of 75, but it offers no service import page. It shares
// FormatBatch_ConverterImages with 115, and the two are the only records that have it.
const FormatDescriptor kFormat112 = {.nId = 112, .pExportRow = &kRow112Export,
    .nBatch = FormatBatch_Import|FormatBatch_Export|FormatBatch_NeedsMediaOrImages|FormatBatch_ConverterImages,
    .nImportRowAlias = 75,
    .eExportPage = ExportOptionPage::SmpteTt, .pfnBindImport = BindImportTimedText,
    .pFunctions = &g_ImscSubtitleFunctions,
    .nUi = FormatUi_NoFontSize|FormatUi_ImscTimeCodeFormat,
    .nReads = FormatReads_TimeCodeFormat};

const FormatRowText kRow113Import = {0x4, "*.txt", "Softitler Text", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat113 = {.nId = 113, .pImportRow = &kRow113Import,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_SoftitlerFunctions};

const FormatRowText kRow114Export = {0x40, "*.echo", "Webcast - Echo360", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat114 = {.nId = 114, .pExportRow = &kRow114Export,
    .eExportPage = ExportOptionPage::QuickTime, .pFunctions = &g_Echo360Functions,
    .nUi = FormatUi_NoFirstOffset,
    .pszPageTitle = "Export Webcast - Echo360", .pszOutputExtension = ".echo"};

const FormatRowText kRow115Export = {0x40, "*.xml", "Webcast - EBU-TT", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat115 = {.nId = 115, .pExportRow = &kRow115Export,
    .nBatch = FormatBatch_NeedsMediaOrImages|FormatBatch_ConverterImages, .eExportPage = ExportOptionPage::SmpteTt,
    .pFunctions = &g_EbuTtFunctions,
    .nUi = FormatUi_NoFontSize};

// No row in either direction, so no table entry and no text to show. It is usable by id alone,
// with its own binding step for the two time codes, and FormatBatch_ImportWithoutRow tells batch
// mode not to expect a row.
const FormatDescriptor kFormat116 = {.nId = 116, .nBatch = FormatBatch_Import|FormatBatch_ImportWithoutRow,
    .pfnBindImport = BindImportWebTvTriggerList, .pFunctions = &g_TriggerListFunctions};

const FormatRowText kRow117Import = {0x2, "*.xml", "AppTek XML", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat117 = {.nId = 117, .pImportRow = &kRow117Import,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_AppTekXmlFunctions};

const FormatRowText kRow118Import = {0x2, "*.jwd", "Pelloran Project", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat118 = {.nId = 118, .pImportRow = &kRow118Import,
    .nBatch = FormatBatch_ImportFinishOnFirst, .pFunctions = &g_JwdFunctions};

const FormatRowText kRow119Export = {0x8, "*.mxf", "(Encode CC) MXF OP1a using Morvane Media Framework", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat119 = {.nId = 119, .pExportRow = &kRow119Export,
    .nBatch = FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .pFunctions = &g_KwvMxfFunctions};

const FormatRowText kRow120Export = {0x8, "*.mov", "(Encode CC) QuickTime 708 Closed Captions", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat120 = {.nId = 120, .pExportRow = &kRow120Export,
    .nBatch = FormatBatch_Export|FormatBatch_NeedsMediaOrImages, .eInputRule = ExportInputRule::InFileAfterStart,
    .eSecondInput = FormatSecondInput::Video, .pFunctions = &g_KwvQuickTime708Functions};

const FormatRowText kRow121Export = {0x4, "*.mov;*.mp4", "(Burn Subtitles) into QuickTime mov/mp4 using Morvane Media Framework", FORMAT_ROW_BATCH_GREYED};
// Same purpose as 103 but with an option page, for which it borrows the Scc page under the title
// "Burn Subtitles". It has no dialog texts of its own, whereas 103 spells out both dialogs.
const FormatDescriptor kFormat121 = {.nId = 121, .pExportRow = &kRow121Export,
    .nBatch = FormatBatch_NeedsMediaOrImages, .eSecondInput = FormatSecondInput::Video,
    .eExportPage = ExportOptionPage::Scc, .pFunctions = &kMediaWithoutChannels,
    .nUi = FormatUi_BurnIn,
    .pszPageTitle = "Burn Subtitles"};

// Must stay sorted by nId, because FindFormat searches it by halves; an entry out of order could
// make other ids unfindable as well. Ids need not be without gaps: 77 is absent, so from 78 on an
// entry's index is one less than its id. Never index this array with an id.
const FormatDescriptor* const kRegistry[] = {
    &kFormat0, &kFormat1, &kFormat2, &kFormat3, &kFormat4, &kFormat5, &kFormat6, &kFormat7,
    &kFormat8, &kFormat9, &kFormat10, &kFormat11, &kFormat12, &kFormat13, &kFormat14, &kFormat15,
    &kFormat16, &kFormat17, &kFormat18, &kFormat19, &kFormat20, &kFormat21, &kFormat22, &kFormat23,
    &kFormat24, &kFormat25, &kFormat26, &kFormat27, &kFormat28, &kFormat29, &kFormat30, &kFormat31,
    &kFormat32, &kFormat33, &kFormat34, &kFormat35, &kFormat36, &kFormat37, &kFormat38, &kFormat39,
    &kFormat40, &kFormat41, &kFormat42, &kFormat43, &kFormat44, &kFormat45, &kFormat46, &kFormat47,
    &kFormat48, &kFormat49, &kFormat50, &kFormat51, &kFormat52, &kFormat53, &kFormat54, &kFormat55,
    &kFormat56, &kFormat57, &kFormat58, &kFormat59, &kFormat60, &kFormat61, &kFormat62, &kFormat63,
    &kFormat64, &kFormat65, &kFormat66, &kFormat67, &kFormat68, &kFormat69, &kFormat70, &kFormat71,
    &kFormat72, &kFormat73, &kFormat74, &kFormat75, &kFormat76, &kFormat78, &kFormat79, &kFormat80,
    &kFormat81, &kFormat82, &kFormat83, &kFormat84, &kFormat85, &kFormat86, &kFormat87, &kFormat88,
    &kFormat89, &kFormat90, &kFormat91, &kFormat92, &kFormat93, &kFormat94, &kFormat95, &kFormat96,
    &kFormat97, &kFormat98, &kFormat99, &kFormat100, &kFormat101, &kFormat102, &kFormat103, &kFormat104,
    &kFormat105, &kFormat106, &kFormat107, &kFormat108, &kFormat109, &kFormat110, &kFormat111, &kFormat112,
    &kFormat113, &kFormat114, &kFormat115, &kFormat116, &kFormat117, &kFormat118, &kFormat119, &kFormat120,
    &kFormat121,
};

// Order matters twice here. It is the order in which rows are handed out, and GuessImportFormat
// takes the first row that fits the extension as its fallback. It is not sorted by id. Each row
// names a format with an import row, or ImportRowText would follow a null pointer. The count in
// the static_assert below must be changed with every row added or removed.
const FormatTableRow kImportTable[] = {
    {&kFormat5, false}, {&kFormat6, false}, {&kFormat7, false}, {&kFormat13, false},
    {&kFormat36, false}, {&kFormat65, false}, {&kFormat28, false}, {&kFormat29, false},
    {&kFormat56, false}, {&kFormat59, false}, {&kFormat75, false}, {&kFormat91, false},
    {&kFormat96, false}, {&kFormat0, false}, {&kFormat1, false}, {&kFormat2, false},
    {&kFormat3, false}, {&kFormat8, false}, {&kFormat9, false}, {&kFormat10, false},
    {&kFormat11, false}, {&kFormat19, false}, {&kFormat23, false}, {&kFormat32, false},
    {&kFormat24, false}, {&kFormat49, false}, {&kFormat61, false}, {&kFormat66, false},
    {&kFormat82, false}, {&kFormat92, false}, {&kFormat4, false}, {&kFormat21, false},
    {&kFormat69, false}, {&kFormat12, false}, {&kFormat20, false}, {&kFormat31, false},
    {&kFormat90, false}, {&kFormat76, false}, {&kFormat65, true}, {&kFormat102, false},
    {&kFormat41, false}, {&kFormat42, false}, {&kFormat33, false}, {&kFormat50, false},
    {&kFormat51, false}, {&kFormat53, false}, {&kFormat54, false}, {&kFormat57, false},
    {&kFormat71, false}, {&kFormat79, false}, {&kFormat52, false}, {&kFormat72, false},
    {&kFormat85, false}, {&kFormat83, false}, {&kFormat98, false}, {&kFormat104, false},
    {&kFormat105, false}, {&kFormat109, false}, {&kFormat111, false}, {&kFormat113, false},
    {&kFormat117, false}, {&kFormat118, false},
};

// Like the import table, but in an order of its own, so an index from one table means nothing in
// the other: format 65 is first found at index 12 here and at index 5 there. A row may be added
// only for a format with an export row.
const FormatTableRow kExportTable[] = {
    {&kFormat5, false}, {&kFormat6, false}, {&kFormat7, false}, {&kFormat13, false},
    {&kFormat14, false}, {&kFormat28, false}, {&kFormat29, false}, {&kFormat30, false},
    {&kFormat40, false}, {&kFormat55, false}, {&kFormat59, false}, {&kFormat60, false},
    {&kFormat65, false}, {&kFormat68, false}, {&kFormat75, false}, {&kFormat78, false},
    {&kFormat81, false}, {&kFormat84, false}, {&kFormat91, false}, {&kFormat96, false},
    {&kFormat97, false}, {&kFormat110, false}, {&kFormat112, false}, {&kFormat114, false},
    {&kFormat115, false}, {&kFormat0, false}, {&kFormat1, false}, {&kFormat2, false},
    {&kFormat3, false}, {&kFormat8, false}, {&kFormat9, false}, {&kFormat10, false},
    {&kFormat11, false}, {&kFormat23, false}, {&kFormat24, false}, {&kFormat32, false},
    {&kFormat58, false}, {&kFormat49, false}, {&kFormat66, false}, {&kFormat4, false},
    {&kFormat21, false}, {&kFormat95, false}, {&kFormat69, false}, {&kFormat70, false},
    {&kFormat73, false}, {&kFormat74, false}, {&kFormat94, false}, {&kFormat100, false},
    {&kFormat82, false}, {&kFormat12, false}, {&kFormat15, false}, {&kFormat16, false},
    {&kFormat17, false}, {&kFormat18, false}, {&kFormat20, false}, {&kFormat25, false},
    {&kFormat26, false}, {&kFormat27, false}, {&kFormat31, false}, {&kFormat34, false},
    {&kFormat35, false}, {&kFormat43, false}, {&kFormat46, false}, {&kFormat47, false},
    {&kFormat48, false}, {&kFormat63, false}, {&kFormat64, false}, {&kFormat65, true},
    {&kFormat67, false}, {&kFormat80, false}, {&kFormat39, false}, {&kFormat62, false},
    {&kFormat44, false}, {&kFormat45, false}, {&kFormat88, false}, {&kFormat89, false},
    {&kFormat76, false}, {&kFormat102, false}, {&kFormat103, false}, {&kFormat104, false},
    {&kFormat105, false}, {&kFormat107, false}, {&kFormat108, false}, {&kFormat121, false},
    {&kFormat56, false}, {&kFormat86, false}, {&kFormat41, false}, {&kFormat42, false},
    {&kFormat33, false}, {&kFormat37, false}, {&kFormat38, false}, {&kFormat50, false},
    {&kFormat51, false}, {&kFormat53, false}, {&kFormat54, false}, {&kFormat57, false},
    {&kFormat71, false}, {&kFormat79, false}, {&kFormat52, false}, {&kFormat72, false},
    {&kFormat87, false}, {&kFormat93, false}, {&kFormat99, false}, {&kFormat101, false},
    {&kFormat106, false}, {&kFormat109, false}, {&kFormat119, false}, {&kFormat120, false},
};
// clang-format on

static_assert(std::size(kImportTable) == 62 && std::size(kExportTable) == 108);

// Walks the table from the start because the tables are not sorted by id. For a format listed
// twice it gives the first place, so for 65 the entry marked true is not found this way. The index
// stays far below the int limit, as the tables hold 62 and 108 rows.
int FindFirst(std::span<const FormatTableRow> table, int nId) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].Id() == nId) return static_cast<int>(i);
  // Also reached for formats that exist in the registry but have no row here, such as 22 and 116.
  // A result of -1 therefore does not prove that the id is unknown; FindFormat answers that.
  return -1;
}

// Picks the text for a table row. pFirst is a pointer, so it may be null for a row that uses its
// second text; it is followed only when the second text is not chosen. For {65, true} the result
// is kRow65Subtitle in both tables.
const FormatRowText& SecondOr(const FormatTableRow& row, const FormatRowText* pFirst) {
  return row.bSecond && row.pFormat->pSecondRow ? *row.pFormat->pSecondRow : *pFirst;
}

}  // namespace

// A view of the static array: nothing is copied or owned, and the entries stay valid for the whole
// run. A format's position in the span is not its id.
std::span<const FormatDescriptor* const> GetFormatRegistry() { return kRegistry; }

// Base of the other lookups: the id checks, the import and export lookups and the table class all
// go through it. Any int may be passed, and negative ids or ids past the end give null.
const FormatDescriptor* FindFormat(int nId) {
  // lower_bound finds the first entry whose id is not less than nId, which is not yet a match. For
  // 77 it stops at format 78, and for -1 at format 0.
  auto it = std::lower_bound(std::begin(kRegistry), std::end(kRegistry), nId,
                             [](const FormatDescriptor* d, int id) { return d->nId < id; });
  // Tests the end before reading the entry: for 122 the search runs off the array and there is
  // nothing to read. The id comparison then rejects near misses such as 77, where the entry found
  // is 78.
  if (it == std::end(kRegistry) || (*it)->nId != nId) return nullptr;
  return *it;
}

// For callers that want to read a field without testing for null first. An unknown id gives a
// record with default members, so flags and pointers read as their defaults. The caller cannot see
// from the reference that the id was unknown; use FindFormat when that matters.
const FormatDescriptor& FormatFacts(int nId) {
  static const FormatDescriptor kNone = {};
  const FormatDescriptor* d = FindFormat(nId);
  return d ? *d : kNone;
}

// Takes the last entry, which is the highest id because the registry is sorted. The value is 121
// and so is the number of entries, but only because ids start at 0 and one is absent. Loops from 0
// up to this id have to expect null from FindFormat at 77.
int LastFormatId() { return kRegistry[std::size(kRegistry) - 1]->nId; }

// Narrows FindFormat to formats that can be read. Null has two causes, an unknown id or a format
// that does not import, and callers that report an error may want to tell them apart.
const FormatDescriptor* FindImportFormat(int nId) {
  const FormatDescriptor* d = FindFormat(nId);
  return d && d->CanImport() ? d : nullptr;
}

const FormatDescriptor* FindExportFormat(int nId) {
  const FormatDescriptor* d = FindFormat(nId);
  return d && d->CanExport() ? d : nullptr;
}

std::span<const FormatTableRow> ImportFormatTable() { return kImportTable; }
std::span<const FormatTableRow> ExportFormatTable() { return kExportTable; }

// The row must come from the import table or at least name a format with an import row, because
// the pointer is followed without a test. A row from the export table, such as that of 14, would
// break this.
const FormatRowText& ImportRowText(const FormatTableRow& row) { return SecondOr(row, row.pFormat->pImportRow); }
const FormatRowText& ExportRowText(const FormatTableRow& row) { return SecondOr(row, row.pFormat->pExportRow); }

// Gives a position in the import table, not an id. It suits preselecting a row in a list built
// from ImportFormatTable in the same order.
int FindImportFormatRow(int nId) { return FindFirst(kImportTable, nId); }
int FindExportFormatIndex(int nId) { return FindFirst(kExportTable, nId); }

// Null means that the format has no row of its own in the import table: 22 and 116 have none, and
// neither do 110 and 112, which point at 75 through their alias. For 65 the text is the webcast
// one, since the first place is used.
const FormatRowText* FindImportRow(int nId) {
  const int i = FindImportFormatRow(nId);
  return i < 0 ? nullptr : &ImportRowText(kImportTable[i]);
}

const FormatRowText* FindExportRow(int nId) {
  const int i = FindExportFormatIndex(nId);
  return i < 0 ? nullptr : &ExportRowText(kExportTable[i]);
}

// Compares extensions only; the file is not opened and need not exist. The filter is a list such
// as "*.mpg;*.mpeg", and one fitting pattern is enough. For "clip.MPG" the extension ".MPG" fits
// "*.mpg" at the first pattern.
bool FilterMatchesPath(const char* pszFilter, const std::string& strPath) {
  if (!pszFilter || !*pszFilter) return false;
  // Cuts off the folders first, so that a dot in a folder name is not taken for an extension:
  // "a.b/file" has none. Only '/' counts as a separator.
  const size_t slash = strPath.find_last_of('/');
  const std::string name = slash == std::string::npos ? strPath : strPath.substr(slash + 1);
  // The last dot counts, so "show.en.srt" gives ".srt". The dot is kept in ext, since the patterns
  // are compared from their dot on. A name without a dot gives an empty ext, which fits no pattern
  // but "*.*".
  const size_t dot = name.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string_view filter(pszFilter);
  while (!filter.empty()) {
    const size_t semi = filter.find(';');
    std::string_view pattern = filter.substr(0, semi);
    // Drops the pattern just taken and its semicolon. After the last pattern the view becomes
    // empty and ends the loop; a semicolon at the end does the same, since substr at the very end
    // gives an empty view.
    filter = semi == std::string_view::npos ? std::string_view() : filter.substr(semi + 1);
    // Tested before the length check, so it also accepts names without any extension, as used for
    // the DOS files of format 2.
    if (pattern == "*.*") return true;
    // Skips patterns that cannot fit, and makes the comparison below stay in range: "*.scc" has 5
    // characters, so ext must have 4, and i from 1 to 4 reads ext[0] to ext[3]. Wildcards other
    // than the leading '*' have no special meaning here.
    if (pattern.size() < 2 || pattern[0] != '*' || ext.size() != pattern.size() - 1) continue;
    bool same = true;
    for (size_t i = 1; i < pattern.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(pattern[i])) == std::tolower(static_cast<unsigned char>(ext[i - 1]));
    if (same) return true;
  }
  return false;
}

namespace {

// A media format's reader and writer where the run has no media layer, or one that lacks the format.
int ReadWithoutMediaLayer(CByteSource&, const ImportOptions&, CQuilloDoc&, const FormatContext&) {
  // None of the arguments is used, so the document stays as it was and the caller gets an error
  // code it can report.
  return kErrFormatNotAvailable;
}
int WriteWithoutMediaLayer(const CQuilloDoc&, const ExportOptions&, CByteSink&, const FormatContext&) {
  // Nothing is written to the sink before the error, so the caller must not take an existing but
  // empty output for a finished export.
  return kErrFormatNotAvailable;
}

}  // namespace

// Null and the substitute reader mean different things. Null says that the format is unknown or
// cannot be read at all; the substitute says that the format can be read but not in this run. A
// caller therefore tests for null and still has to check the reader's result.
DocFormatReadFn CFormatTable::FindReader(int nFormatId, const FormatContext& ctx) const {
  const FormatDescriptor* d = FindFormat(nFormatId);
  // Formats that are not media formats bring their reader in the descriptor, which may itself be
  // null for an export-only format. An unknown id leaves here too, with null.
  if (!d || !d->IsMediaFormat()) return d ? d->Reader() : nullptr;
  if (!d->CanImport()) return nullptr;
  // ctx.pMedia may be null in a run without a media layer, and a layer may not know this id. Both
  // cases leave read null and end at the substitute below. The lookup is made on every call, so
  // the result follows the context it is given.
  DocFormatReadFn read = ctx.pMedia ? ctx.pMedia->FindReader(nFormatId) : nullptr;
  return read ? read : ReadWithoutMediaLayer;
}

// Mirror of FindReader for the export side. The checks keep the same order: first the formats with
// functions of their own, then whether the format exports at all, then the media layer.
DocFormatWriteFn CFormatTable::FindWriter(int nFormatId, const FormatContext& ctx) const {
  const FormatDescriptor* d = FindFormat(nFormatId);
  if (!d || !d->IsMediaFormat()) return d ? d->Writer() : nullptr;
  if (!d->CanExport()) return nullptr;
  DocFormatWriteFn write = ctx.pMedia ? ctx.pMedia->FindWriter(nFormatId) : nullptr;
  // Turns a format that exports in principle into one that fails with kErrFormatNotAvailable when
  // it is called, instead of looking like a format without export.
  return write ? write : WriteWithoutMediaLayer;
}

bool CFormatTable::ReaderOpensPath(int nFormatId) const {
  const FormatDescriptor* d = FindFormat(nFormatId);
  // Two flags lead to the same answer: the media formats carry the first, the trigger list (83)
  // the second. An unknown id gives false, as in the two methods that follow.
  return d && (d->Has(FormatBatch_ReaderOpensPath) || d->Has(FormatBatch_TriggerFile));
}

bool CFormatTable::ReaderReadsFile(int nFormatId) const {
  const FormatDescriptor* d = FindFormat(nFormatId);
  // Follows pFunctions only after testing it, since a descriptor may leave it out. False therefore
  // covers three cases: no such format, no function table, and a table whose reader does not ask
  // for the file.
  return d && d->pFunctions && d->pFunctions->bReadsFile;
}

bool CFormatTable::WriterReadsInput(int nFormatId) const {
  const FormatDescriptor* d = FindFormat(nFormatId);
  // Either field is enough. Format 58 has a second input without a rule, 50 has a rule without a
  // second input, and 42 has both. Testing only eSecondInput would miss 50.
  return d && (d->eSecondInput != FormatSecondInput::None || d->eInputRule != ExportInputRule::None);
}

// Works from the strongest evidence to the weakest: the native probe, probes among the formats of
// the extension, probes over the whole registry, and last the extension alone. The result is a
// format id, or -1 when neither content nor name gives a hint, as for an unrecognized ".zip",
// which no import filter takes.
int CFormatTable::GuessImportFormat(const std::string& strPath, const CByteSource& head) const {
  // Asked before the extension is looked at, so a native document is recognized even under a name
  // such as "show.txt".
  if (CNativeFile::Probe(head)) return CNativeFile::kFormatNative;
  // The import rows whose filter takes the extension, in table order ("*.*" rows only as a last resort).
  std::vector<const FormatDescriptor*> byExtension;
  for (const FormatTableRow& row : kImportTable) {
    const FormatRowText& text = ImportRowText(row);
    // Rows with "*.*" are left out altogether. Format 2 can therefore be returned by the registry
    // scan if its probe accepts the file, but not as the fallback for the extension.
    if (std::string_view(text.pszFilter) == "*.*" || !FilterMatchesPath(text.pszFilter, strPath)) continue;
    // Keeps a format from being probed twice. For ".srt" the table gives 65, 59 and 65 again, and
    // the list becomes {65, 59}. The order of the list is kept, since its first entry is the
    // fallback at the end.
    if (std::find(byExtension.begin(), byExtension.end(), row.pFormat) == byExtension.end())
      byExtension.push_back(row.pFormat);
  }
  // Probes decide among the formats of the extension, then among every format that has one.
  for (const FormatDescriptor* d : byExtension)
    if (d->CanImport() && d->Probe() && d->Probe()(head)) return d->nId;
  // Catches files with a wrong or missing extension. It runs in id order and the first hit wins,
  // so a loose probe on a low id can hide a stricter one on a higher id. The 1.xx native format is
  // passed over because its probe is the one that already failed at the top.
  for (const FormatDescriptor* d : kRegistry)
    if (d->CanImport() && d->Probe() && d->nId != CNativeFile::kFormatNative1xx && d->Probe()(head)) return d->nId;
  // No probe accepted the file, so the name decides: an unrecognized ".xml" gives 75 and an
  // unrecognized ".stl" gives 12, the first of their extension in the table. The content has not
  // been confirmed here, so the reader still has to cope with a file of another kind.
  return byExtension.empty() ? -1 : byExtension.front()->nId;
}

// One table for the whole program, made at the first call and kept until the end, so callers hold
// the reference without owning it. The methods shown keep no state between calls; what varies from
// run to run comes in through the FormatContext.
const IDocFormatTable& GetDocFormatTable() {
  static const CFormatTable table;
  return table;
}
