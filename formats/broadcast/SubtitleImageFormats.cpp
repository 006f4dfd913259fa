/*
 * Twelve image packages and three text documents share one writer here. A record holds only that
 * writer, with its first two entries null and no capabilities or options declared. WriteAs fixes
 * the export id at compile time, so each id gets its own function with the plain signature a
 * record can point to. A call through a record runs the matching WriteAs, which passes its
 * arguments on unchanged with the id in front and returns the renderer's result as it is.
 */
#include "formats/broadcast/SubtitleImageFormats.h"

#include "formats/common/IImageSubtitleLayer.h"

namespace {

template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return WriteSubtitleImagesAs(Id, doc, options, sink, ctx);
}


}  // namespace

// The number in WriteAs is all that tells these records apart, so it must be the export id noted
// beside the record in the header.
const FormatFunctions g_SpruceTifFunctions = {nullptr, nullptr, WriteAs<15>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_ScenaristTifFunctions = {nullptr, nullptr, WriteAs<16>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_UltechUycFunctions = {nullptr, nullptr, WriteAs<17>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_SonicTifFunctions = {nullptr, nullptr, WriteAs<18>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_PinnacleBmpFunctions = {nullptr, nullptr, WriteAs<25>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_CvcBmpFunctions = {nullptr, nullptr, WriteAs<26>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_GenericBmpFunctions = {nullptr, nullptr, WriteAs<27>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_HdDvdTifFunctions = {nullptr, nullptr, WriteAs<43>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_LinkUycFunctions = {nullptr, nullptr, WriteAs<62>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_BluRayPngFunctions = {nullptr, nullptr, WriteAs<63>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_BluPrintPngFunctions = {nullptr, nullptr, WriteAs<64>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_ImscImageFunctions = {nullptr, nullptr, WriteAs<107>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_SpruceStlExtFunctions = {nullptr, nullptr, WriteAs<46>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_StudioProStlExtFunctions = {nullptr, nullptr, WriteAs<48>, FormatCap_None, FormatOpt_None};
const FormatFunctions g_EbuTtFunctions = {nullptr, nullptr, WriteAs<115>, FormatCap_None, FormatOpt_None};
