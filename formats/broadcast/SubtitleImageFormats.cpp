#include "formats/broadcast/SubtitleImageFormats.h"

#include "formats/common/IImageSubtitleLayer.h"

namespace {

template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return WriteSubtitleImagesAs(Id, doc, options, sink, ctx);
}

constexpr uint32_t kCaps = FormatCap_Text | FormatCap_StartTimes | FormatCap_Positions | FormatCap_Italic |
                           FormatCap_Underline | FormatCap_Colour | FormatCap_Binary;
constexpr uint32_t kTextCaps = kCaps & ~FormatCap_Binary;

}  // namespace

const FormatFunctions g_SpruceTifFunctions = {nullptr, nullptr, WriteAs<15>, kCaps, FormatOpt_None};
const FormatFunctions g_ScenaristTifFunctions = {nullptr, nullptr, WriteAs<16>, kCaps, FormatOpt_None};
const FormatFunctions g_UltechUycFunctions = {nullptr, nullptr, WriteAs<17>, kCaps, FormatOpt_None};
const FormatFunctions g_SonicTifFunctions = {nullptr, nullptr, WriteAs<18>, kCaps, FormatOpt_None};
const FormatFunctions g_PinnacleBmpFunctions = {nullptr, nullptr, WriteAs<25>, kCaps, FormatOpt_None};
const FormatFunctions g_CvcBmpFunctions = {nullptr, nullptr, WriteAs<26>, kCaps, FormatOpt_None};
const FormatFunctions g_GenericBmpFunctions = {nullptr, nullptr, WriteAs<27>, kCaps, FormatOpt_None};
const FormatFunctions g_HdDvdTifFunctions = {nullptr, nullptr, WriteAs<43>, kCaps, FormatOpt_None};
const FormatFunctions g_LinkUycFunctions = {nullptr, nullptr, WriteAs<62>, kCaps, FormatOpt_None};
const FormatFunctions g_BluRayPngFunctions = {nullptr, nullptr, WriteAs<63>, kCaps, FormatOpt_None};
const FormatFunctions g_BluPrintPngFunctions = {nullptr, nullptr, WriteAs<64>, kCaps, FormatOpt_None};
const FormatFunctions g_ImscImageFunctions = {nullptr, nullptr, WriteAs<107>, kCaps, FormatOpt_None};
const FormatFunctions g_SpruceStlExtFunctions = {nullptr, nullptr, WriteAs<46>, kTextCaps, FormatOpt_None};
const FormatFunctions g_StudioProStlExtFunctions = {nullptr, nullptr, WriteAs<48>, kTextCaps, FormatOpt_None};
const FormatFunctions g_EbuTtFunctions = {nullptr, nullptr, WriteAs<115>, kTextCaps, FormatOpt_None};
