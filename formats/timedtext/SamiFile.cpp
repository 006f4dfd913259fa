// The format records of the SAMI import and the Media Player exports (29, 30, 84).
#include "formats/timedtext/SamiFile.h"

#include "document/ImportOptions.h"
#include "platform/ByteIO.h"

namespace {

// Recognises SAMI input by a "<sami" tag within the first 512 bytes and routes import and export
// to LoadSami and SaveMediaPlayer, whose result codes are returned unchanged.
bool ProbeSami(const CByteSource& source) {
  const std::string_view head = source.View().substr(0, 512);
  for (size_t i = 0; i + 5 <= head.size(); ++i) {
    if (head[i] != '<') continue;
    std::string tag;
    // Setting bit 0x20 turns ASCII capitals into small letters, so "<SAMI" matches too.
    for (size_t k = 1; k < 5; ++k) tag.push_back(static_cast<char>(head[i + k] | 0x20));
    if (tag == "sami") return true;
  }
  return false;
}

int ReadSami(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  CSamiImportOptions o;
  o.nImportFrameRate = options.ImportFrameRate;
  return LoadSami(source, doc, o, ctx.Reporter());
}

// The table holds plain function pointers, so the format number is fixed as a template argument.
template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveMediaPlayer(doc, Id, options, sink, ctx);
}

constexpr uint32_t kSamiCaps =
    FormatCap_None;

}  // namespace

// Only this record can probe and read; the other two just export.
const FormatFunctions g_SamiMediaPlayerFunctions = {ProbeSami, ReadSami, WriteAs<29>, kSamiCaps, FormatOpt_None};
const FormatFunctions g_MediaPlayerBookFunctions = {nullptr, nullptr, WriteAs<30>, kSamiCaps, FormatOpt_None};
const FormatFunctions g_PbsCoveFunctions = {nullptr, nullptr, WriteAs<84>, kSamiCaps, FormatOpt_None};
