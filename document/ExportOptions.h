// The export options record: what every export reads (format, files, layouts, encoder and package settings),
// filled by the export wizard or the command line, most of it kept in the settings between runs.
#pragma once

#include <cstdint>
#include <string>

#include "document/RichTextFormat.h"

class CSettingsStore;

inline constexpr const char* kExportOptionsSection = "Settings\\Export Options";
inline constexpr const char* kWebCastOptionsSection = "Settings\\Export Options\\WebCast";
inline constexpr const char* kExportColsSection = "ExportCols";

// The grid columns in their order (ids 0 to 28), named as the column lists of the settings name them.
inline constexpr int kGridColumnCount = 29;
extern const char* const kGridColumnNames[kGridColumnCount];

// Column choice of text exports: one flag per grid column (1 write, 0 leave out) and one unused integer.
struct ExportColumns {
  int SceneNum = 0, Start = 1, Stop = 1, Dur = 0, WPM = 0, XPos = 0, YPos = 0, Justification = 0, Notes = 0,
      Effect = 0, EffectData = 0, Font = 0, BckgndFlags = 0, BckgndColor = 0, Sep1 = 0, PullUp = 0, Sep2 = 0,
      PushDown = 0, Sep3 = 0, Compress = 0, Sep4 = 0, Expand = 0, Sep5 = 0, TopBotFormat = 0, Sep6 = 0,
      Subtitle = 1, WebTV = 0, Wink = 0, VChip = 0;
  int nUnused = 0;

  int& Flag(int nColumn);  // column 0 to 28
  int Flag(int nColumn) const;
};

// EBU STL General Subtitle Information values of the next export (and, in the same layout, those of the last
// imported file).
struct EbuStlHeaderValues {
  std::string OPT, OET, TPT, TET, TN, TCD, SLR, PUB, EN, ECD;  // texts of the header, UTF-8
  uint16_t CPN = 850;       // code page number
  uint8_t LC = 9;           // language code (English)
  uint8_t CCT = 0;          // character code table (Latin)
  uint8_t bAutoCct = 0;     // choose the character code table from the text
  uint32_t CO = 0x20202020; // country of origin: three letters, first in the top byte, low byte 0; spaces unset
  int DSC = 0;              // display standard: 0 open subtitling, 1 level-1 teletext (imported: -1 blank)
  std::string TCP = "00:00:00:00";  // time code start of programme
  uint8_t bDoubleHeight = 0;
};

// Web-cast layout and captions; stored under "Settings\Export Options\WebCast".
struct WebCastOptions {
  int nVideoLeft = 0, nVideoTop = 0;
  int nVideoRight = 320;   // "VideoWinLen"
  int nVideoBottom = 240;  // "VideoWinHgt"
  int EnaAudioFile = 1;
  int EnaVideoFile = 1;
  int EnaBotBelow = 1;
  int EnaTopAbove = 0;
  int LeftMarg = 0, TopMarg = 0, RightMarg = 0, BottomMarg = 0;
  std::string ZipFilename, AudioFilename, VideoFilename, FilePrefix;
  int BorderSize = 1;
  int RealCaptionAreaHeight = 0;  // 0: 50
  int CaptionAreaHeight = 0;      // 0: 70
  int CaptionAreaWidth = 0;       // 0: 320
  int VideoAutoSize = 1;
  int WMPType2 = 1;
  int TitleEnable = 1;
  int AuthorEnable = 1;
  int WMPTypeHTML = 0;
  int nReserved1 = 0;
  int MaxRollUpLines = 0;  // 0: 4
  int nReserved2[3] = {};
  int QtRegionHeight = 0;  // 0: 100
  int nReserved3[2] = {};
  int SmpteTtFontSize = 0;  // percent; 0: 80
  int SmpteTtEnableRaw = 0;
  int NetflixTtFontSize = 0;  // percent; 0: 100
  int nReserved4[2] = {};
  int DfxpStyleFileEnable = 0;
  int nReserved5[6] = {};
  std::string FirstSubtitleOffset, SmiUrl, Title, Author, DfxpStyleFile;
  CHARFORMATW CaptionFont = DefaultCaptionFont();

  static CHARFORMATW DefaultCaptionFont();  // Arial, 10 point (200 twips), white, automatic colour
  // Copies another record as the export dispatcher does after the wizard: everything but the file names
  // (ZipFilename to FilePrefix), QtRegionHeight, the SMPTE-TT and Netflix font values, SmpteTtEnableRaw and
  // the reserved integers beside them.
  void CopyLayoutFrom(const WebCastOptions& other);
};

struct ExportOptions {
  int ExportFileType = 13;
  std::string ExportFile;
  std::string ExportInputFile;
  int CurGroup = 1;
  int WordProcGroupType = 13;
  int CapFormatGroupType = 0;
  int DvdGroupType = 16;
  int ExportMultiLine = 0;
  std::string SameLineDelimStr = "\t";
  ExportColumns ExportCols;
  int TranslationMode = 0;
  std::string ExportDescription;
  std::string ImagePrefix;  // at most 4 characters
  std::string ScriptName;   // at most 12 characters
  int VerifyWrapping = 0;
  int GraphicFileSize = 1;
  int FilesPerMultiZip = 200;
  int EnaMultiZip = 1;
  int EnaDvdDir = 1;
  std::string ExportFolder;
  int IndentContinuationLines = 1;
  std::string NleTimeCodeOffset = "00:00:00:00";
  std::string NleTimeCodeEnd = "00:00:00:00";
  int NlePrimaryRow = 1;
  int NleSecondaryRow = 481;
  int NleStartColumn = 26;
  int NleSmallQuickTime = 1;
  int NleSmallAvi = 1;
  int NleGroupType = 33;
  int UseVideoOptionsFileName = 1;
  int WideScreen = 1;
  int NleBackgroundColorAvi = 0;
  int NleSecondaryRowEnable = 0;
  int DvGroupType = 42;
  int HdGroupType = 52;
  int CurrentNleType = 1;
  int WebCastGroupType = 29;
  std::string ExportRangeStart;
  std::string ExportRangeEnd;
  int ExportFrameRate = 1;  // VideoFrameRate index
  std::string ExportFormatText;
  std::string ExportFormatFilter;
  std::string ExportDialogFilter;
  int SccUseSemicolonForFrames = 0;
  int Mpeg720x512EncodeRate = 2;         // "720x512EncodeRate": 0 25, 1 30, 2 40, 3 50 Mbit/s
  int Mpeg720x512PreserveTempFiles = 0;  // "720x512PreserveTempFiles"
  int AafMode = 0;
  int AafPreserveTempMxfFile = 0;
  int UseManzanita = 0;
  std::string ManzanitaVideoID;
  std::string ManzanitaAudioID;
  std::string ManzanitaConfigFile;
  int UseManzanitaMpegId = 1;
  std::string ManzanitaAudioID2;
  int ManzanitaPreserveTempFiles = 0;
  int UseManzanitaTemplate = 0;
  std::string ManzanitaTemplateConfigFile;
  int ExportHdFrameRate = 1;
  int SmpteTt16x9 = 0;
  EbuStlHeaderValues EbuStlSettings;  // header values of the next export
  EbuStlHeaderValues EbuStlImported;  // header values of the last imported file
  int OmitCueSettings = 0;
  std::string KwvInputFile;
  int TeletextVancLineF1 = 12;
  int TeletextVancLineF2 = 575;
  int TeletextPage = 888;
  int TeletextDoubleHeight = 1;
  std::string CaptionDataLowestLimit = "00:00:00:00";
  int TeletextVbiLineF1 = 0;
  int TeletextVbiLineF2 = 335;
  int TeletextFillerType = 0;
  int TeletextNationalOption = 0;
  int DlpUsfVideoMode = 0;
  int DlpUsfTimeCodeMode = 0;
  std::string DlpMovieTitle;
  std::string DlpReelNumber;
  std::string ExportXmlLanguage = "en";
  int TtmlTimeCodeFormat = 0;
  int Export3FrameCompensation = 0;
  int SmpteTtTimeCodeFormat = 0;
  int BurnSubsTarnelCodec = 0;
  int BurnSubsTarnelBitRate = 1000;
  std::string CompressorName;  // the video compressor last chosen for the AVI exports (its list name)
  WebCastOptions WebCast;
  // Command-line values of a batch run (never stored).
  int WmpSmiOnly = 0;  // WmpSmiOnly: the Media Player exports write the SAMI file only
  // The BDN exports (63, 64) in folder mode: the script takes the output's own name, its images beside it.
  int ScriptFromOutputName = 0;

  ExportOptions() { EbuStlImported.DSC = -1; }

  // Reads every stored field from its section; a value that is absent keeps its default.
  void Load(const CSettingsStore& store);
  void Save(CSettingsStore& store) const;
};
