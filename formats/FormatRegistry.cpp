// The format registry (see FormatRegistry.h): every descriptor in id order, then the two tables.
#include "formats/FormatRegistry.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "document/CNativeFile.h"
#include "formats/FormatOptionBindings.h"
#include "formats/broadcast/BurnInVideoFile.h"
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
#include "formats/broadcast/DvCaptionFile.h"
#include "formats/broadcast/MpegCaptionFile.h"
#include "formats/broadcast/MxfCaptionFile.h"
#include "formats/broadcast/NleVideoFile.h"
#include "formats/broadcast/NleAviCaptionFile.h"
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
#include "formats/timedtext/WmvCaptionFile.h"
#include "formats/timedtext/WordDocument.h"
#include "formats/timedtext/YouTubeFile.h"
#include "platform/ByteIO.h"

namespace {

// The native caption document is the document's own file; both layouts read through one reader.
const FormatFunctions g_NativeFunctions = {CNativeFile::Probe, ReadNativeDocument, WriteNativeDocument,
                                           FormatCap_Binary, FormatOpt_None};
const FormatFunctions g_Native1xxFunctions = {CNativeFile::Probe, ReadNativeDocument, WriteNativeDocument1xx,
                                              FormatCap_Binary, FormatOpt_None};

// clang-format off
const FormatRowText kRow0 = {0x2, "*.cap", "Windows Quillora", 0};
const FormatDescriptor kFormat0 = {0, &kRow0, &kRow0, nullptr,
    FormatBatch_Import|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_NativeFunctions};

const FormatRowText kRow1 = {0x2, "*.cap", "Windows Quillora Ver 1.xx", 0};
const FormatDescriptor kFormat1 = {1, &kRow1, &kRow1, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_Native1xxFunctions};

const FormatRowText kRow2 = {0x2, "*.*", "DOS BWK-B/BWK-C", 0};
const FormatDescriptor kFormat2 = {2, &kRow2, &kRow2, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_DosCaptionDataFunctions};

const FormatRowText kRow3 = {0x2, "*.onl", "BWK-E Online Caption", 0};
const FormatDescriptor kFormat3 = {3, &kRow3, &kRow3, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_OnlineCaptionDataFunctions};

const FormatRowText kRow4 = {0x6, "*.scc", "DVD Caption File", 0};
const FormatDescriptor kFormat4 = {4, &kRow4, &kRow4, nullptr,
    FormatBatch_Import|FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Scc, ImportPages::Service,
    BindImportScc, nullptr, &g_SccDvdCaptionFunctions, FormatUi_BatchSccSeparator|FormatUi_Batch3Frame};

const FormatRowText kRow5 = {0x1, "*.doc", "Word Document", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat5 = {5, &kRow5, &kRow5, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Ascii, ImportPages::TextFormatAndLineBreaking,
    nullptr, nullptr, &g_WordFunctions};

const FormatRowText kRow6 = {0x1, "*.wpd;*.doc", "WordPerfect Document", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat6 = {6, &kRow6, &kRow6, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Ascii, ImportPages::TextFormatAndLineBreaking,
    nullptr, nullptr, &g_WordPerfectFunctions};

const FormatRowText kRow7 = {0x1, "*.rtf", "Rich Text Format", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat7 = {7, &kRow7, &kRow7, nullptr,
    FormatBatch_Import,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Ascii, ImportPages::TextFormatAndLineBreaking,
    BindImportFreeText, nullptr, &g_RtfFunctions};

const FormatRowText kRow8 = {0x2, "*.asc", "Cheetah Caption", 0};
const FormatDescriptor kFormat8 = {8, &kRow8, &kRow8, nullptr,
    FormatBatch_Import|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_CheetahAscFunctions};

const FormatRowText kRow9 = {0x2, "*.cin", "Caption Inc.", 0};
const FormatDescriptor kFormat9 = {9, &kRow9, &kRow9, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_CaptionIncFunctions};

const FormatRowText kRow10 = {0x2, "*.txt", "PowerPixel Format", 0};
const FormatDescriptor kFormat10 = {10, &kRow10, &kRow10, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_PowerPixelFunctions};

const FormatRowText kRow11 = {0x2, "*.tds", "Caption Center", 0};
const FormatDescriptor kFormat11 = {11, &kRow11, &kRow11, nullptr,
    FormatBatch_Import|FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::Service,
    nullptr, nullptr, &g_TdsFunctions};

const FormatRowText kRow12Import = {0x4, "*.stl", "Spruce STL Script", 0};
const FormatRowText kRow12Export = {0x4, "*.stl", "Spruce STL Script (standard positioning)", 0};
const FormatDescriptor kFormat12 = {12, &kRow12Import, &kRow12Export, nullptr,
    FormatBatch_Import|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_SpruceStlFunctions};

const FormatRowText kRow13 = {0x1, "*.txt", "ASCII Text", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat13 = {13, &kRow13, &kRow13, nullptr,
    FormatBatch_Import|FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Ascii, ImportPages::TextFormatAndLineBreaking,
    BindImportFreeText, nullptr, &g_AsciiTextFunctions};

const FormatRowText kRow14Export = {0x40, "*.zip", "Webcast - RealPlayer", FORMAT_ROW_BATCH_GREYED|FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat14 = {14, nullptr, &kRow14Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::RealPlayer, ImportPages::None,
    nullptr, nullptr, &g_RealPlayerFunctions};

const FormatRowText kRow15Export = {0x4, "*.zip", "Spruce DVDMaestro TIF Graphics", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat15 = {15, nullptr, &kRow15Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_SpruceTifFunctions};

const FormatRowText kRow16Export = {0x4, "*.zip", "Daikin Scenarist TIF Graphics", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat16 = {16, nullptr, &kRow16Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_ScenaristTifFunctions};

const FormatRowText kRow17Export = {0x4, "*.zip", "ULTECH DV2000/ITVinjector USF/UYC", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat17 = {17, nullptr, &kRow17Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_UltechUycFunctions};

const FormatRowText kRow18Export = {0x4, "*.zip", "Sonic Solutions TIF Graphics", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat18 = {18, nullptr, &kRow18Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_SonicTifFunctions};

const FormatRowText kRow19Import = {0x2, "*.sub", "Sofni Subtitle Script", 0};
const FormatDescriptor kFormat19 = {19, &kRow19Import, nullptr, nullptr,
    FormatBatch_Import,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::Sofni,
    nullptr, nullptr, &g_SofniFunctions};

const FormatRowText kRow20 = {0x4, "*.txt", "Sonic Solutions Text", 0};
const FormatDescriptor kFormat20 = {20, &kRow20, &kRow20, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Scc, ImportPages::None,
    nullptr, nullptr, &g_SonicTextFunctions, FormatUi_BatchSccSeparator};

const FormatRowText kRow21 = {0x6, "*.cc", "DVD Caption File", 0};
const FormatDescriptor kFormat21 = {21, &kRow21, &kRow21, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Scc, ImportPages::None,
    BindImportScc, nullptr, &g_SccDvdCcFunctions, FormatUi_BatchSccSeparator|FormatUi_Batch3Frame};

const FormatDescriptor kFormat22 = {22, nullptr, nullptr, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Scc, ImportPages::Service,
    nullptr, nullptr, &g_SccRawFunctions};

const FormatRowText kRow23 = {0x2, "*.onl", "BWK/Frellin CCaption", 0};
const FormatDescriptor kFormat23 = {23, &kRow23, &kRow23, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_OnlineCaptionDataFunctions};

const FormatRowText kRow24 = {0x2, "*.ult", "Ultech ULT Caption", 0};
const FormatDescriptor kFormat24 = {24, &kRow24, &kRow24, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::Service,
    nullptr, nullptr, &g_UltFunctions};

const FormatRowText kRow25Export = {0x4, "*.zip", "Pinnacle Impression DVD Pro", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat25 = {25, nullptr, &kRow25Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_PinnacleBmpFunctions};

const FormatRowText kRow26Export = {0x4, "*.zip", "CVC DVD", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat26 = {26, nullptr, &kRow26Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_CvcBmpFunctions};

const FormatRowText kRow27Export = {0x4, "*.zip", "Generic DVD Subtitles", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat27 = {27, nullptr, &kRow27Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_GenericBmpFunctions};

const FormatRowText kRow28Import = {0x40, "*.txt", "Webcast - Quick Time Script", 0};
const FormatRowText kRow28Export = {0x40, "*.txt", "Webcast - Quick Time Script", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat28 = {28, &kRow28Import, &kRow28Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::QuickTime, ImportPages::Service,
    nullptr, nullptr, &g_QuickTimeTextFunctions};

const FormatRowText kRow29Import = {0x40, "*.smi", "Webcast - Windows Media Player SAMI", 0};
const FormatRowText kRow29Export = {0x40, "*.zip", "Webcast - Windows Media Player", FORMAT_ROW_BATCH_GREYED|FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat29 = {29, &kRow29Import, &kRow29Export, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_ChecksStartTime,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::MediaPlayer, ImportPages::Service,
    nullptr, BindExportMediaPlayer, &g_SamiMediaPlayerFunctions};

const FormatRowText kRow30Export = {0x40, "*.zip", "Webcast - Windows Media Player [Book Format]", FORMAT_ROW_BATCH_GREYED|FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat30 = {30, nullptr, &kRow30Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::MediaPlayer, ImportPages::None,
    nullptr, BindExportMediaPlayer, &g_MediaPlayerBookFunctions};

const FormatRowText kRow31Import = {0x4, "*.txt", "Apple - DVD Studio Pro 1.5", 0};
const FormatRowText kRow31Export = {0x4, "*.txt", "Apple DVD Studio Pro 3 Text", 0};
const FormatDescriptor kFormat31 = {31, &kRow31Import, &kRow31Export, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_DvdStudioProTextFunctions};

const FormatRowText kRow32 = {0x2, "*.txt", "EZTITLE Format", 0};
const FormatDescriptor kFormat32 = {32, &kRow32, &kRow32, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_EzTitleFunctions};

const FormatRowText kRow33Import = {0x8, "*.mpg;*.mpeg;*.m2v;*.vob", "(Retrieve CC) DVD MPEG2 720x480", 0};
const FormatRowText kRow33Export = {0x8, "*.mpg;*.mpeg;*.m2v;*.vob", "(Encode CC) DVD MPEG2 720x480", 0};
const FormatDescriptor kFormat33 = {33, &kRow33Import, &kRow33Export, nullptr,
    FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::Service,
    nullptr, nullptr, &g_MpegDvdFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow34Export = {0x4, "*.txt", "Sonic Producer Text", 0};
const FormatDescriptor kFormat34 = {34, nullptr, &kRow34Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Scc, ImportPages::None,
    nullptr, nullptr, &g_SonicProducerFunctions, FormatUi_BatchSccSeparator};

const FormatRowText kRow35Export = {0x4, "*.txt", "Adobe Encore Text", 0};
const FormatDescriptor kFormat35 = {35, nullptr, &kRow35Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_EncoreTextFunctions};

const FormatRowText kRow36Import = {0x1, "*.rtf", "Transtation", 0};
const FormatDescriptor kFormat36 = {36, &kRow36Import, nullptr, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_TranstationFunctions};

const FormatRowText kRow37Export = {0x8, "*.mov", "(Encode CC) Black QuickTime 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat37 = {37, nullptr, &kRow37Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Nle, ImportPages::None,
    nullptr, nullptr, &g_NleBlack37Functions};

const FormatRowText kRow38Export = {0x8, "*.avi", "(Encode CC) Black AVI 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat38 = {38, nullptr, &kRow38Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Nle, ImportPages::None,
    nullptr, nullptr, &g_NleBlack38Functions};

const FormatRowText kRow39Export = {0x4, "*.mpg;*.mpeg;*.m2v;*.vob;*.avi;*.wmv;*.mov;*.m1v;*.mp2", "(Burn Subtitles) into AVI (*.avi)", 0};
const FormatDescriptor kFormat39 = {39, nullptr, &kRow39Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_BurnInAviFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow40Export = {0x40, "*.txt", "Webcast - Flash Script", 0};
const FormatDescriptor kFormat40 = {40, nullptr, &kRow40Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_FlashScriptFunctions};

const FormatRowText kRow41Import = {0x8, "*.mov", "(Retrieve CC) DV QuickTime 720x480", 0};
const FormatRowText kRow41Export = {0x8, "*.mov", "(Encode CC) DV QuickTime 720x480", 0};
const FormatDescriptor kFormat41 = {41, &kRow41Import, &kRow41Export, nullptr,
    FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::Service,
    nullptr, nullptr, &g_DvQuickTimeFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow42Import = {0x8, "*.avi", "(Retrieve CC) DV AVI 720x480", 0};
const FormatRowText kRow42Export = {0x8, "*.avi", "(Encode CC) DV AVI 720x480", 0};
const FormatDescriptor kFormat42 = {42, &kRow42Import, &kRow42Export, nullptr,
    FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileBeforeStart, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::Service,
    nullptr, nullptr, &g_DvAviFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow43Export = {0x4, "*.zip", "HD-DVD", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat43 = {43, nullptr, &kRow43Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_HdDvdTifFunctions};

const FormatRowText kRow44Export = {0x4, "*.mov", "(Encode Subtitles) Black QuickTime 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat44 = {44, nullptr, &kRow44Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Nle, ImportPages::None,
    nullptr, nullptr, &g_NleBlack44Functions};

const FormatRowText kRow45Export = {0x4, "*.avi", "(Encode Subtitles) Black AVI 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat45 = {45, nullptr, &kRow45Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Nle, ImportPages::None,
    nullptr, nullptr, &g_NleBlack45Functions};

const FormatRowText kRow46Export = {0x4, "*.stl", "Spruce STL Script (extended positioning)", 0};
const FormatDescriptor kFormat46 = {46, nullptr, &kRow46Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_SpruceStlExtFunctions};

const FormatRowText kRow47Export = {0x4, "*.stl", "Apple DVD Studio Pro 3&4 STL (standard positioning)", 0};
const FormatDescriptor kFormat47 = {47, nullptr, &kRow47Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_DvdStudioProStlFunctions};

const FormatRowText kRow48Export = {0x4, "*.stl", "Apple DVD Studio Pro 3&4 STL (extended positioning)", 0};
const FormatDescriptor kFormat48 = {48, nullptr, &kRow48Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_StudioProStlExtFunctions};

const FormatRowText kRow49 = {0x2, "*.cap", "Cheetah Caption", 0};
const FormatDescriptor kFormat49 = {49, &kRow49, &kRow49, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_CheetahCapFunctions};

const FormatRowText kRow50Import = {0x8, "*.avi", "(Retrieve CC) YUY2 AVI 720x12", 0};
const FormatRowText kRow50Export = {0x8, "*.avi", "(Encode CC) YUY2 AVI 720x12", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat50 = {50, &kRow50Import, &kRow50Export, nullptr,
    FormatBatch_ReaderOpensPath|FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_ImportFinishOnFirst|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileOrEndTimeCode, FormatSecondInput::None, ExportOptionPage::Nle, ImportPages::None,
    nullptr, BindExportNleRange, &g_Yuy2AviFunctions};

const FormatRowText kRow51Import = {0x8, "*.mpg;*.mpeg;*.m2v", "(Retrieve CC) ATSC DTV 608/708 SD", 0};
const FormatRowText kRow51Export = {0x8, "*.mpg;*.ts;*.mpeg;*.m2v", "(Encode CC) ATSC DTV 608/708 SD", 0};
const FormatDescriptor kFormat51 = {51, &kRow51Import, &kRow51Export, nullptr,
    FormatBatch_Import|FormatBatch_ReaderOpensPath|FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileBeforeStart, FormatSecondInput::Video, ExportOptionPage::Mpeg, ImportPages::Service,
    nullptr, nullptr, &g_MpegAtscSdFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow52Import = {0x8, "*.mpg;*.mpeg;*.m2v", "(Retrieve CC) ATSC DTV 608/708 HD", 0};
const FormatRowText kRow52Export = {0x8, "*.mpg;*.ts;*.mpeg;*.m2v", "(Encode CC) ATSC DTV 608/708 HD", 0};
const FormatDescriptor kFormat52 = {52, &kRow52Import, &kRow52Export, nullptr,
    FormatBatch_Import|FormatBatch_ReaderOpensPath|FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileBeforeStart, FormatSecondInput::Video, ExportOptionPage::Mpeg, ImportPages::Service,
    nullptr, nullptr, &g_MpegAtscHdFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow53Import = {0x8, "*.mpg;*.mpeg;*.m2v", "(Retrieve CC) CCube/LSI DVx 608 Linear", 0};
const FormatRowText kRow53Export = {0x8, "*.mpg;*.mpeg;*.m2v", "(Encode CC) CCube/LSI DVx 608 Linear", 0};
const FormatDescriptor kFormat53 = {53, &kRow53Import, &kRow53Export, nullptr,
    FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::Service,
    nullptr, nullptr, &g_MpegCCubeLinearFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow54Import = {0x8, "*.mpg;*.mpeg;*.m2v", "(Retrieve CC) CCube/LSI DVx 608 Temporal", 0};
const FormatRowText kRow54Export = {0x8, "*.mpg;*.mpeg;*.m2v", "(Encode CC) CCube/LSI DVx 608 Temporal", 0};
const FormatDescriptor kFormat54 = {54, &kRow54Import, &kRow54Export, nullptr,
    FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::Service,
    nullptr, nullptr, &g_MpegCCubeTemporalFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow55Export = {0x40, "*.xml", "Webcast - Flash XML for Captionate", 0};
const FormatDescriptor kFormat55 = {55, nullptr, &kRow55Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_CaptionateFunctions};

const FormatRowText kRow56Import = {0x40, "*.wmv", "Webcast - Windows Media Player [Embedded Captions]", 0};
const FormatRowText kRow56Export = {0x8, "*.wmv", "(Encode CC) Windows Media Player [Embedded Captions]", 0};
const FormatDescriptor kFormat56 = {56, &kRow56Import, &kRow56Export, nullptr,
    FormatBatch_Export|FormatBatch_ImportFinishOnFirst|FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileAfterStart, FormatSecondInput::Video, ExportOptionPage::MediaPlayer, ImportPages::None,
    nullptr, nullptr, &g_WmvCaptionFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow57Import = {0x8, "*.avi", "(Retrieve CC) AVI 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatRowText kRow57Export = {0x8, "*.avi", "(Encode CC) AVI 720x486 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat57 = {57, &kRow57Import, &kRow57Export, nullptr,
    FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::Nle, ImportPages::Service,
    nullptr, nullptr, &g_NleAviFunctions};

const FormatRowText kRow58Export = {0x2, "*.ult", "Ultech ULT Caption (multi-language merge)", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat58 = {58, nullptr, &kRow58Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::UltFile, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_UltMergeFunctions};

const FormatRowText kRow59 = {0x40, "*.srt", "Webcast - Google/YouTube Video Subtitle Script", 0};
const FormatDescriptor kFormat59 = {59, &kRow59, &kRow59, nullptr,
    FormatBatch_Import|FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::QuickTime, ImportPages::Service,
    nullptr, nullptr, &g_YouTubeFunctions};

const FormatRowText kRow60Export = {0x40, "*.xml", "Webcast - Flash XML in Timed Text Authoring Format DFXP", 0};
const FormatDescriptor kFormat60 = {60, nullptr, &kRow60Export, nullptr,
    FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dfxp, ImportPages::None,
    nullptr, BindExportDfxp, &g_DfxpFunctions};

const FormatRowText kRow61Import = {0x2, "*.cap", "NCI Caption", 0};
const FormatDescriptor kFormat61 = {61, &kRow61Import, nullptr, nullptr,
    FormatBatch_Import|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_NciCapFunctions};

const FormatRowText kRow62Export = {0x4, "*.zip", "(Encode Subtitles) Link HDE3000 USF/UYC", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat62 = {62, nullptr, &kRow62Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_LinkUycFunctions, FormatUi_AsksScanType};

const FormatRowText kRow63Export = {0x4, "*.zip", "Blu-ray XML/PNG", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat63 = {63, nullptr, &kRow63Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_BluRayPngFunctions, FormatUi_AsksScanType};

const FormatRowText kRow64Export = {0x4, "*.zip", "Blu-Print XML/PNG", FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat64 = {64, nullptr, &kRow64Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_BluPrintPngFunctions, FormatUi_AsksScanType};

const FormatRowText kRow65 = {0x40, "*.srt", "Webcast - SubRip Video Subtitle Script", 0};
const FormatRowText kRow65Subtitle = {0x4, "*.srt", "SubRip Video Subtitle Script", 0};
const FormatDescriptor kFormat65 = {65, &kRow65, &kRow65, &kRow65Subtitle,
    FormatBatch_Import|FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::QuickTime, ImportPages::Service,
    nullptr, nullptr, &g_SubRipFunctions};

const FormatRowText kRow66 = {0x2, "*.txt", "AVID DS Caption File", 0};
const FormatDescriptor kFormat66 = {66, &kRow66, &kRow66, nullptr,
    FormatBatch_Export|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_AvidDsFunctions};

const FormatRowText kRow67Export = {0x4, "*.txt", "DVDit Pro HD Subtitle Script", 0};
const FormatDescriptor kFormat67 = {67, nullptr, &kRow67Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_DvdItScriptFunctions};

const FormatRowText kRow68Export = {0x40, "*.dfxp", "Webcast - Flash XML in Timed Text Authoring Format without header", 0};
const FormatDescriptor kFormat68 = {68, nullptr, &kRow68Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dfxp, ImportPages::None,
    nullptr, nullptr, &g_DfxpNoHeaderFunctions};

const FormatRowText kRow69Import = {0x2, "*.kwv", "Pelloran KWV 608/708/Teletext OP47", 0};
const FormatRowText kRow69Export = {0x2, "*.kwv", "Pelloran KWV 608/708", 0};
const FormatDescriptor kFormat69 = {69, &kRow69Import, &kRow69Export, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_ChecksStartTime|FormatBatch_ExportWithoutRows,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Kwv, ImportPages::Service,
    BindImportTeletextPage, nullptr, &g_KwvFileFunctions, FormatUi_BatchKwvOptions};

const FormatRowText kRow70Export = {0x2, "*.kwv", "Pelloran KWV 608/708 (multi-language merge)", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat70 = {70, nullptr, &kRow70Export, nullptr,
    FormatBatch_Export,
    -1, ExportInputRule::InFileAfterStart, FormatSecondInput::KwvFile, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_KwvMergeFunctions};

const FormatRowText kRow71Import = {0x8, "*.mpg;*.mpeg", "(Retrieve CC) MPEG2 720x512 422P@ML", 0};
const FormatRowText kRow71Export = {0x8, "*.mpg;*.mpeg", "(Encode CC) MPEG2 720x512 422P@ML", 0};
const FormatDescriptor kFormat71 = {71, &kRow71Import, &kRow71Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::Page720x512, ImportPages::Service,
    nullptr, nullptr, &g_Mpeg422Functions, FormatUi_BatchVideoSource};

const FormatRowText kRow72Import = {0x8, "*.mxf", "(Retrieve CC/Teletext OP47) MXF", FORMAT_ROW_BATCH_GREYED};
const FormatRowText kRow72Export = {0x8, "*.mxf", "(Encode CC) MXF", 0};
const FormatDescriptor kFormat72 = {72, &kRow72Import, &kRow72Export, nullptr,
    FormatBatch_Import|FormatBatch_ReaderOpensPath|FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileBeforeStart, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::Service,
    BindImportMediaRetrieve, nullptr, &g_MxfFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow73Export = {0x2, "*.aaf", "Avid Captions Only AAF", 0};
const FormatDescriptor kFormat73 = {73, nullptr, &kRow73Export, nullptr,
    FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Kwv, ImportPages::None,
    nullptr, nullptr, &g_AvidAafFunctions, FormatUi_BatchAafOptions};

const FormatRowText kRow74Export = {0x2, "*.aaf", "Convert KWV to Avid Captions Only AAF", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat74 = {74, nullptr, &kRow74Export, nullptr,
    FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::KwvFile, ExportOptionPage::Kwv, ImportPages::None,
    nullptr, nullptr, &g_AvidAafKwvFunctions};

const FormatRowText kRow75Import = {0x40, "*.xml;*.ttml", "Webcast - TT / TTML (Timed Text)", 0};
const FormatRowText kRow75Export = {0x40, "*.xml", "Webcast - SMPTE TT (Timed Text)", 0};
const FormatDescriptor kFormat75 = {75, &kRow75Import, &kRow75Export, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_ChecksStartTime,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::SmpteTt, ImportPages::Service,
    BindImportTimedText, nullptr, &g_TtmlFunctions, FormatUi_BatchSmpteTtOptions|FormatUi_BatchFontSize};

const FormatRowText kRow76Import = {0x4, "*.stl", "EBU STL Subtitle/Teletext", FORMAT_ROW_BATCH_GREYED};
const FormatRowText kRow76Export = {0x4, "*.stl", "EBU STL Subtitle", 0};
const FormatDescriptor kFormat76 = {76, &kRow76Import, &kRow76Export, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::EbuStl, ImportPages::None,
    nullptr, BindExportEbuStl, &g_EbuStlFunctions};

const FormatRowText kRow78Export = {0x40, "*.xml", "Webcast - Mijo XML in seconds format", 0};
const FormatDescriptor kFormat78 = {78, nullptr, &kRow78Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dfxp, ImportPages::None,
    nullptr, nullptr, &g_MijoFunctions};

const FormatRowText kRow79Import = {0x8, "*.mpg;*.mpeg", "(Retrieve CC) MPEG2 720x480 NewTek TriCaster", 0};
const FormatRowText kRow79Export = {0x8, "*.mpg;*.mpeg", "(Encode CC) MPEG2 720x480 NewTek TriCaster", 0};
const FormatDescriptor kFormat79 = {79, &kRow79Import, &kRow79Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::Page720x512, ImportPages::Service,
    nullptr, nullptr, &g_MpegTriCasterFunctions, FormatUi_BatchVideoSource};

const FormatRowText kRow80Export = {0x4, "*.sub", "DVD Architect Pro", 0};
const FormatDescriptor kFormat80 = {80, nullptr, &kRow80Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_DvdArchitectFunctions};

const FormatRowText kRow81Export = {0x40, "*.xml", "Webcast - MAGIC TT (Timed Text)", 0};
const FormatDescriptor kFormat81 = {81, nullptr, &kRow81Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::SmpteTt, ImportPages::None,
    nullptr, nullptr, &g_MagicTtFunctions, FormatUi_BatchSmpteTtOptions};

const FormatRowText kRow82Import = {0x2, "*.txt", "ProCAP Transfer", 0};
const FormatRowText kRow82Export = {0x2, "*.txt", "ProCAP Transfer", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat82 = {82, &kRow82Import, &kRow82Export, nullptr,
    FormatBatch_Import|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_ProCapFunctions};

const FormatRowText kRow83Import = {0x2, "", "CC4 Triggers", FORMAT_ROW_NEVER_LISTED};
const FormatDescriptor kFormat83 = {83, &kRow83Import, nullptr, nullptr,
    FormatBatch_Import|FormatBatch_TriggerFile|FormatBatch_ImportFinishOnFirst|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    BindImportTriggerList, nullptr, &g_Cc4TriggerFunctions};

const FormatRowText kRow84Export = {0x40, "*.sami", "Webcast - PBS COVE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat84 = {84, nullptr, &kRow84Export, nullptr,
    FormatBatch_Export|FormatBatch_ChecksStartTime,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::MediaPlayer, ImportPages::None,
    nullptr, BindExportMediaPlayer, &g_PbsCoveFunctions};

const FormatRowText kRow85Import = {0x8, "*.mpg;*.mpeg;*.m2v;*.mpv;*.ts;*.m2t;*.m2ts;*.mov;*.mp4;*.m4v;*.3gp;*.mxf;*.gxf;*.lxf;*.avi;*.wmv", "(Retrieve CC/Teletext) Varnoc Multi-format Input", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat85 = {85, &kRow85Import, nullptr, nullptr,
    FormatBatch_Import|FormatBatch_ReaderOpensPath|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::Service,
    BindImportMediaRetrieve, nullptr, &g_KwvMediaRetrieveFunctions};

const FormatRowText kRow86Export = {0x8, "*.mov;*.mp4;*.m4v;*.3gp", "(Encode CC) QuickTime Podcast/Web Closed Captions", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat86 = {86, nullptr, &kRow86Export, nullptr,
    FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileAfterStart, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_KwvWebMovieFunctions};

const FormatRowText kRow87Export = {0x8, "*.ts;*.m2t;*.h264;*.264", "(Encode CC) H.264 SEI 608/708 Closed Captions", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat87 = {87, nullptr, &kRow87Export, nullptr,
    FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileAfterStart, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_KwvH264Functions};

const FormatRowText kRow88Export = {0x4, "*.avi", "(Encode Subtitles) HD Black AVI for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat88 = {88, nullptr, &kRow88Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Nle, ImportPages::None,
    nullptr, nullptr, &g_NleBlack88Functions};

const FormatRowText kRow89Export = {0x4, "*.mov", "(Encode Subtitles) HD Black QuickTime for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat89 = {89, nullptr, &kRow89Export, nullptr,
    FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Nle, ImportPages::None,
    nullptr, BindExportNleRange, &g_NleBlack89Functions};

const FormatRowText kRow90Import = {0x4, "*.pac", "PAC Subtitle File", 0};
const FormatDescriptor kFormat90 = {90, &kRow90Import, nullptr, nullptr,
    FormatBatch_Import|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_PacFunctions};

const FormatRowText kRow91 = {0x40, "*.vtt", "Webcast - WebVTT", 0};
const FormatDescriptor kFormat91 = {91, &kRow91, &kRow91, nullptr,
    FormatBatch_Import|FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::QuickTime, ImportPages::Service,
    nullptr, BindExportWebVtt, &g_WebVttFunctions};

const FormatRowText kRow92Import = {0x2, "*.doc", "ProCAP Author.doc", 0};
const FormatDescriptor kFormat92 = {92, &kRow92Import, nullptr, nullptr,
    FormatBatch_Import|FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_ProcapAuthorFunctions};

const FormatRowText kRow93Export = {0x8, "*.mpg;*.mpeg;*.m2v;*.m2t;*.ts", "(Encode CC) MPEG-2 Userdata 608/708 Captions", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat93 = {93, nullptr, &kRow93Export, nullptr,
    FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileAfterStart, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_KwvMpeg2Functions};

const FormatRowText kRow94Export = {0x2, "*.aaf", "Convert SCC to Avid Captions Only AAF", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat94 = {94, nullptr, &kRow94Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::SccFile, ExportOptionPage::Kwv, ImportPages::None,
    nullptr, nullptr, &g_AvidAafSccFunctions};

const FormatRowText kRow95Export = {0x6, "*.scc", "DVD T2 Links File", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat95 = {95, nullptr, &kRow95Export, nullptr,
    FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Scc, ImportPages::None,
    nullptr, nullptr, &g_SccT2LinksFunctions};

const FormatRowText kRow96Import = {0x40, "*.xml", "Webcast - Netflix TT (Timed Text)", FORMAT_ROW_BATCH_GREYED};
const FormatRowText kRow96Export = {0x40, "*.xml", "Webcast - Netflix TT Captions (Timed Text)", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat96 = {96, &kRow96Import, &kRow96Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::SmpteTt, ImportPages::Service,
    nullptr, nullptr, &g_NetflixCcFunctions};

const FormatRowText kRow97Export = {0x40, "*.xml", "Webcast - Netflix TT Subtitles (Timed Text)", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat97 = {97, nullptr, &kRow97Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::SmpteTt, ImportPages::None,
    nullptr, nullptr, &g_NetflixSdhFunctions};

const FormatRowText kRow98Import = {0x1, "*.xml", "Nexidia XML Report File", 0};
const FormatDescriptor kFormat98 = {98, &kRow98Import, nullptr, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_NexidiaReportFunctions};

const FormatRowText kRow99Export = {0x8, "*.mxf", "(Encode CC/Teletext OP47) KWV to MXF", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat99 = {99, nullptr, &kRow99Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::VideoAndKwvFile, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_MxfKwvFunctions};

const FormatRowText kRow100Export = {0x2, "*.kwv", "Pelloran KWV Teletext OP47", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat100 = {100, nullptr, &kRow100Export, nullptr,
    FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Kwv, ImportPages::None,
    nullptr, nullptr, &g_KwvTeletextFunctions};

const FormatRowText kRow101Export = {0x8, "*.mxf", "(Encode Teletext OP47) MXF", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat101 = {101, nullptr, &kRow101Export, nullptr,
    FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileBeforeStart, FormatSecondInput::Video, ExportOptionPage::Kwv, ImportPages::None,
    nullptr, nullptr, &g_MxfTeletextFunctions};

const FormatRowText kRow102 = {0x4, "*.gla", "DirecTV GLA Subtitle File", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat102 = {102, &kRow102, &kRow102, nullptr,
    FormatBatch_Import|FormatBatch_Export,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Scc, ImportPages::Service,
    nullptr, nullptr, &g_SccGlaFunctions};

const FormatRowText kRow103Export = {0x4, "*.mov;*.mp4;*.m4v;*.3gp", "(Burn Subtitles) into QuickTime mov/mp4", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat103 = {103, nullptr, &kRow103Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_BurnInQuickTimeFunctions};

const FormatRowText kRow104Import = {0x1, "*.usf", "Convert USF to TI DLP Cinema XML/PNG", FORMAT_ROW_NEVER_LISTED};
const FormatRowText kRow104Export = {0x4, "*.xml", "Convert USF to TI DLP Cinema XML/PNG", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat104 = {104, &kRow104Import, &kRow104Export, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportWithoutRows|FormatBatch_ImportFinishOnFirst|
        FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::UsfFile, ExportOptionPage::Page720x512, ImportPages::None,
    nullptr, nullptr, &g_UsfToDlpFunctions};

const FormatRowText kRow105Import = {0x1, "*.usf", "Convert USF to SMPTE-TT XML/PNG", FORMAT_ROW_NEVER_LISTED};
const FormatRowText kRow105Export = {0x4, "*.xml", "Convert USF to SMPTE-TT XML/PNG", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat105 = {105, &kRow105Import, &kRow105Export, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_ImportWithoutRows|FormatBatch_ImportFinishOnFirst|
        FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::UsfFile, ExportOptionPage::Page720x512, ImportPages::None,
    nullptr, nullptr, &g_UsfToSmpteTtFunctions};

const FormatRowText kRow106Export = {0x8, "*.mov", "(Encode Teletext OP42) Black QuickTime 720x608 for NLE", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat106 = {106, nullptr, &kRow106Export, nullptr,
    FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Nle, ImportPages::None,
    nullptr, BindExportNleRange, &g_NleBlack106Functions};

const FormatRowText kRow107Export = {0x4, "*.zip", "IMSC SMPTE-TT XML/PNG", FORMAT_ROW_BATCH_GREYED|FORMAT_ROW_PACKAGE};
const FormatDescriptor kFormat107 = {107, nullptr, &kRow107Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Dvd, ImportPages::None,
    nullptr, nullptr, &g_ImscImageFunctions};

const FormatRowText kRow108Export = {0x4, "*.mov;*.mp4;*.m4v;*.3gp", "(Burn Simulated Open Captions) into QuickTime mov/mp4", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat108 = {108, nullptr, &kRow108Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_BurnInOpenCaptionFunctions};

const FormatRowText kRow109 = {0x4, "*.xml", "DLP Cinema text based Subtitle File", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat109 = {109, &kRow109, &kRow109, nullptr,
    FormatBatch_Import|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::Page720x512, ImportPages::Service,
    nullptr, nullptr, &g_DlpCinemaFunctions};

const FormatRowText kRow110Export = {0x40, "*.ttml", "IMSC 1.0 Text Captions", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat110 = {110, nullptr, &kRow110Export, nullptr,
    FormatBatch_Import|FormatBatch_Export,
    75, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::SmpteTt, ImportPages::Service,
    BindImportTimedText, nullptr, &g_ImscTextFunctions};

const FormatRowText kRow111Import = {0x40, "*.itt", "Webcast - iTunes Timed Text", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat111 = {111, &kRow111Import, nullptr, nullptr,
    FormatBatch_Import,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::Service,
    BindImportItt, nullptr, &g_IttFunctions};

const FormatRowText kRow112Export = {0x40, "*.ttml", "IMSC 1.0 Text Subtitles", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat112 = {112, nullptr, &kRow112Export, nullptr,
    FormatBatch_Import|FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    75, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::SmpteTt, ImportPages::None,
    BindImportTimedText, nullptr, &g_ImscSubtitleFunctions};

const FormatRowText kRow113Import = {0x4, "*.txt", "Softitler Text", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat113 = {113, &kRow113Import, nullptr, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_SoftitlerFunctions};

const FormatRowText kRow114Export = {0x40, "*.echo", "Webcast - Echo360", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat114 = {114, nullptr, &kRow114Export, nullptr,
    0,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::QuickTime, ImportPages::None,
    nullptr, nullptr, &g_Echo360Functions};

const FormatRowText kRow115Export = {0x40, "*.xml", "Webcast - EBU-TT", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat115 = {115, nullptr, &kRow115Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::SmpteTt, ImportPages::None,
    nullptr, nullptr, &g_EbuTtFunctions};

const FormatDescriptor kFormat116 = {116, nullptr, nullptr, nullptr,
    FormatBatch_Import|FormatBatch_ImportWithoutRow,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    BindImportWebTvTriggerList, nullptr, &g_TriggerListFunctions};

const FormatRowText kRow117Import = {0x2, "*.xml", "AppTek XML", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat117 = {117, &kRow117Import, nullptr, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_AppTekXmlFunctions};

const FormatRowText kRow118Import = {0x2, "*.jwd", "Pelloran Project", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat118 = {118, &kRow118Import, nullptr, nullptr,
    FormatBatch_ImportFinishOnFirst,
    -1, ExportInputRule::None, FormatSecondInput::None, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_JwdFunctions};

const FormatRowText kRow119Export = {0x8, "*.mxf", "(Encode CC) MXF OP1a using Morvane Media Framework", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat119 = {119, nullptr, &kRow119Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_KwvMxfFunctions};

const FormatRowText kRow120Export = {0x8, "*.mov", "(Encode CC) QuickTime 708 Closed Captions", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat120 = {120, nullptr, &kRow120Export, nullptr,
    FormatBatch_Export|FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::InFileAfterStart, FormatSecondInput::Video, ExportOptionPage::None, ImportPages::None,
    nullptr, nullptr, &g_KwvQuickTime708Functions};

const FormatRowText kRow121Export = {0x4, "*.mov;*.mp4", "(Burn Subtitles) into QuickTime mov/mp4 using Morvane Media Framework", FORMAT_ROW_BATCH_GREYED};
const FormatDescriptor kFormat121 = {121, nullptr, &kRow121Export, nullptr,
    FormatBatch_NeedsMediaOrImages,
    -1, ExportInputRule::None, FormatSecondInput::Video, ExportOptionPage::Scc, ImportPages::None,
    nullptr, nullptr, &g_BurnInOverlayFunctions};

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

int FindFirst(std::span<const FormatTableRow> table, int nId) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].Id() == nId) return static_cast<int>(i);
  return -1;
}

const FormatRowText& SecondOr(const FormatTableRow& row, const FormatRowText* pFirst) {
  return row.bSecond && row.pFormat->pSecondRow ? *row.pFormat->pSecondRow : *pFirst;
}

}  // namespace

std::span<const FormatDescriptor* const> GetFormatRegistry() { return kRegistry; }

const FormatDescriptor* FindFormat(int nId) {
  auto it = std::lower_bound(std::begin(kRegistry), std::end(kRegistry), nId,
                             [](const FormatDescriptor* d, int id) { return d->nId < id; });
  if (it == std::end(kRegistry) || (*it)->nId != nId) return nullptr;
  return *it;
}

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

const FormatRowText& ImportRowText(const FormatTableRow& row) { return SecondOr(row, row.pFormat->pImportRow); }
const FormatRowText& ExportRowText(const FormatTableRow& row) { return SecondOr(row, row.pFormat->pExportRow); }

int FindImportFormatRow(int nId) { return FindFirst(kImportTable, nId); }
int FindExportFormatIndex(int nId) { return FindFirst(kExportTable, nId); }

const FormatRowText* FindImportRow(int nId) {
  const int i = FindImportFormatRow(nId);
  return i < 0 ? nullptr : &ImportRowText(kImportTable[i]);
}

const FormatRowText* FindExportRow(int nId) {
  const int i = FindExportFormatIndex(nId);
  return i < 0 ? nullptr : &ExportRowText(kExportTable[i]);
}

bool FilterMatchesPath(const char* pszFilter, const std::string& strPath) {
  if (!pszFilter || !*pszFilter) return false;
  const size_t slash = strPath.find_last_of('/');
  const std::string name = slash == std::string::npos ? strPath : strPath.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string_view filter(pszFilter);
  while (!filter.empty()) {
    const size_t semi = filter.find(';');
    std::string_view pattern = filter.substr(0, semi);
    filter = semi == std::string_view::npos ? std::string_view() : filter.substr(semi + 1);
    if (pattern == "*.*") return true;
    if (pattern.size() < 2 || pattern[0] != '*' || ext.size() != pattern.size() - 1) continue;
    bool same = true;
    for (size_t i = 1; i < pattern.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(pattern[i])) == std::tolower(static_cast<unsigned char>(ext[i - 1]));
    if (same) return true;
  }
  return false;
}

DocFormatReadFn CFormatTable::FindReader(int nFormatId) const {
  const FormatDescriptor* d = FindFormat(nFormatId);
  return d ? d->Reader() : nullptr;
}

DocFormatWriteFn CFormatTable::FindWriter(int nFormatId) const {
  const FormatDescriptor* d = FindFormat(nFormatId);
  return d ? d->Writer() : nullptr;
}

bool CFormatTable::ReaderOpensPath(int nFormatId) const {
  const FormatDescriptor* d = FindFormat(nFormatId);
  return d && (d->Has(FormatBatch_ReaderOpensPath) || d->Has(FormatBatch_TriggerFile));
}

bool CFormatTable::ReaderReadsFile(int nFormatId) const {
  const FormatDescriptor* d = FindFormat(nFormatId);
  return d && d->CanImport() && d->pFunctions->bReadsFile;
}

int CFormatTable::GuessImportFormat(const std::string& strPath, const CByteSource& head) const {
  if (CNativeFile::Probe(head)) return CNativeFile::kFormatNative;
  // The import rows whose filter takes the extension, in table order ("*.*" rows only as a last resort).
  std::vector<const FormatDescriptor*> byExtension;
  for (const FormatTableRow& row : kImportTable) {
    const FormatRowText& text = ImportRowText(row);
    if (std::string_view(text.pszFilter) == "*.*" || !FilterMatchesPath(text.pszFilter, strPath)) continue;
    if (std::find(byExtension.begin(), byExtension.end(), row.pFormat) == byExtension.end())
      byExtension.push_back(row.pFormat);
  }
  // Probes decide among the formats of the extension, then among every format that has one.
  for (const FormatDescriptor* d : byExtension)
    if (d->CanImport() && d->Probe() && d->Probe()(head)) return d->nId;
  for (const FormatDescriptor* d : kRegistry)
    if (d->CanImport() && d->Probe() && d->nId != CNativeFile::kFormatNative1xx && d->Probe()(head)) return d->nId;
  return byExtension.empty() ? -1 : byExtension.front()->nId;
}

const IDocFormatTable& GetDocFormatTable() {
  static const CFormatTable table;
  return table;
}
