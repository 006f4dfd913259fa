// The command-line option record of batch mode: one field per option, the parser that fills it, and the
// test whether any option was given. An option is written "-Name=value", "/Name=value" or "--Name=value"
// with the name in any letter case; an argument that is not a known option is a path.
#pragma once

#include "formats/common/FormatDescriptor.h"

#include <string>
#include <string_view>
#include <vector>

// How an option's value is read after the equals sign. A value with fewer digits than its kind needs is
// ignored: a width of 640 is given as "0640", an import type below 10 as "05".
enum class CmdLineValueKind {
  Text,          // the rest of the argument, unchanged (may be empty)
  Digit,         // the first character, when it is a digit
  TwoDigits,     // the first two characters, both digits
  ThreeDigits,   // the first three characters, all digits
  FourDigits,    // the first four characters, all digits
  TwoOrThreeDigits,  // two digits, or three when a third character is a digit
  DigitOrTwoDigits,  // one digit, or two when a second character is a digit
};

// The options in record order: X(name, kind). Text options are std::string (default empty), the others
// int (default -1, unset).
#define QUILLO_CMDLINE_OPTIONS(X)            \
  X(ImportType, TwoOrThreeDigits)            \
  X(ImportFile, Text)                        \
  X(ExportType, TwoOrThreeDigits)            \
  X(ExportOutFile, Text)                     \
  X(ExportInFile, Text)                      \
  X(ExportStartTimeCode, Text)               \
  X(ExportEndTimeCode, Text)                 \
  X(ImportService, DigitOrTwoDigits)         \
  X(TcRipple, Text)                          \
  X(TcConvert, Digit)                        \
  X(ExportProgressive, Digit)                \
  X(NoRaw608Section, Digit)                  \
  X(QcMode, Digit)                           \
  X(VideoFile, Text)                         \
  X(VideoMode, Digit)                        \
  X(VideoUseQt, Digit)                       \
  X(VideoOffset, Text)                       \
  X(VideoTimeCodeMode, Digit)                \
  X(VideoFrameRate, Digit)                   \
  X(ReformatToPopOn, Digit)                  \
  X(NonLinearTcShrink, Text)                 \
  X(DfxpStyleFile, Text)                     \
  X(ImportTimeCodeMode, Digit)               \
  X(WmpV6, Digit)                            \
  X(WmpAsx, Digit)                           \
  X(WmpWidth, FourDigits)                    \
  X(WmpHeight, FourDigits)                   \
  X(WmpMargin, FourDigits)                   \
  X(WmpBorder, FourDigits)                   \
  X(WmpCapAreaHeight, FourDigits)            \
  X(WmpAutoSize, Digit)                      \
  X(FontName, Text)                          \
  X(FontSize, TwoOrThreeDigits)              \
  X(FontColor, Text)                         \
  X(FontBold, Digit)                         \
  X(FontItalic, Digit)                       \
  X(NumCapLines, TwoDigits)                  \
  X(MccFrameRate, Digit)                     \
  X(CC4Triggers, Text)                       \
  X(UseManzanita, Digit)                     \
  X(TempFolder, Text)                        \
  X(PreserveTempFiles, Digit)                \
  X(WmpSmiOnly, Digit)                       \
  X(ManzanitaTemplateConfigFile, Text)       \
  X(SmpteTtFontSize, ThreeDigits)            \
  X(SmpteTt16x9, Digit)                      \
  X(Semicolon, Digit)                        \
  X(ImportStartTimeCode, Text)               \
  X(TcStretchShrink, Digit)                  \
  X(AutoTimeStamp, Text)                     \
  X(Correct608OverIndent, Digit)             \
  X(VideoBlankColor, Text)                   \
  X(SubFgColor, Text)                        \
  X(SubBgOpacity, ThreeDigits)               \
  X(SubCharOutlineWidth, TwoDigits)          \
  X(WordSubstitution, Text)                  \
  X(MatchCase, Digit)                        \
  X(ConvertToPaintOn, Digit)                 \
  X(Export608Service, Digit)                 \
  X(Export708Service, TwoDigits)             \
  X(Export708Language, TwoDigits)            \
  X(TcConvert2, TwoDigits)                   \
  X(TcConvertClockTimes, Digit)              \
  X(TcConvertOffset, Text)                   \
  X(EbuStlTeletext, Digit)                   \
  X(ReformatToCaptions, Digit)               \
  X(SubMarginL, FourDigits)                  \
  X(SubMarginR, FourDigits)                  \
  X(SubMarginT, FourDigits)                  \
  X(SubMarginB, FourDigits)                  \
  X(CaptionDataLowestLimit, Text)            \
  X(SnapVertical, Digit)                     \
  X(ImportTeletextPage, ThreeDigits)         \
  X(ExportTeletextPage, ThreeDigits)         \
  X(TeletextVancLineF1, ThreeDigits)         \
  X(TeletextVancLineF2, ThreeDigits)         \
  X(TeletextDoubleHeight, Digit)             \
  X(TeletextVbiLineF1, TwoDigits)            \
  X(TeletextVbiLineF2, ThreeDigits)          \
  X(TeletextFiller, Digit)                   \
  X(OmitCueSettings, Digit)                  \
  X(TeletextNationalOption, Digit)           \
  X(YouTubeLive, Digit)                      \
  X(FirstCaptionPaintOn, Digit)              \
  X(BlankFrames, Digit)                      \
  X(SoftniDos, Digit)                        \
  X(WebVttSubtitleMode, Digit)               \
  X(ImportUsfVideoMode, Digit)               \
  X(ExportXmlTitle, Text)                    \
  X(ExportXmlReelNumber, Text)               \
  X(ExportXmlLanguage, Text)                 \
  X(IgnoreTtmlFontFamily, Digit)             \
  X(IgnoreTtmlFontSizes, Digit)              \
  X(IgnoreTtmlFontColor, Digit)              \
  X(IgnoreTtmlFontOutline, Digit)            \
  X(IgnoreTtmlBackground, Digit)             \
  X(IgnoreTtmlVideoMode, Digit)              \
  X(ExportTimeCodeFormat, Digit)             \
  X(Import3FrameComp, Digit)                 \
  X(Export3FrameComp, Digit)                 \
  X(ExportVideoFrameRate, Digit)

namespace cmdline_detail {
template <CmdLineValueKind K> struct FieldOf { using type = int; static constexpr int Default() { return -1; } };
template <> struct FieldOf<CmdLineValueKind::Text> {
  using type = std::string;
  static std::string Default() { return {}; }
};
}  // namespace cmdline_detail

// The shell command the arguments ask for besides the options (a plain path opens that file).
enum class ShellCommand { FileNew, FileOpen };

class CMyCmdLineInfo {
public:
  CMyCmdLineInfo() = default;

#define QUILLO_CMDLINE_FIELD(name, kind)                                         \
  cmdline_detail::FieldOf<CmdLineValueKind::kind>::type name =                  \
      cmdline_detail::FieldOf<CmdLineValueKind::kind>::Default();
  QUILLO_CMDLINE_OPTIONS(QUILLO_CMDLINE_FIELD)
#undef QUILLO_CMDLINE_FIELD

  // Set to 1 when ExportXmlLanguage is given (even empty).
  int XmlLanguageGiven = 0;
  // One line for each option whose value was not read whole: no value or one that does not fit the option's
  // kind (the option keeps what it held before), or characters after the digits the kind takes.
  std::vector<std::string> m_unreadValues;

  // What the arguments that are not options ask for: the first path becomes the file to open.
  ShellCommand m_nShellCommand = ShellCommand::FileNew;
  std::string m_strFileName;
  bool m_bShowSplash = true;

  // Parses every argument (argv[1] on) in order.
  void ParseCommandLine(int argc, const char* const* argv);
  void ParseCommandLine(const std::vector<std::string>& args);

  // One argument. Returns TRUE when it was taken as an option (known name, leading "/", "-" or "--").
  bool ParseArgument(std::string_view arg);

  // The option part of an argument, without its leading "/" or "-": "Name=value". Returns TRUE when the
  // name is a known option (then the value is read by the option's kind, or ignored when it does not fit).
  bool ParseParam(std::string_view param);

  // TRUE when any option differs from its default, not counting YouTubeLive; ExportXmlLanguage counts
  // through XmlLanguageGiven.
  bool HasOptions() const;

  // TRUE when `name` (without "/" or "-") is an option name, compared without regard to case.
  static bool IsOptionName(std::string_view name);

  // Reads a value by kind; FALSE when the text does not fit the kind.
  static bool ReadValue(CmdLineValueKind kind, std::string_view text, int& value);
  // How many characters of `text` ReadValue takes for the kind: 0 when the text does not fit.
  static size_t ReadLength(CmdLineValueKind kind, std::string_view text);

  // An option's value by its name (any letter case): -1 or empty when the name is not an option of that
  // kind or the option is not given.
  int IntOption(std::string_view name) const;
  std::string TextOption(std::string_view name) const;
};

// The options as the formats' option steps read them.
class CCmdLineOptionValues final : public IOptionValues {
public:
  explicit CCmdLineOptionValues(const CMyCmdLineInfo& info) : m_info(info) {}
  int Int(std::string_view name) const override { return m_info.IntOption(name); }
  std::string Text(std::string_view name) const override { return m_info.TextOption(name); }

private:
  const CMyCmdLineInfo& m_info;
};
