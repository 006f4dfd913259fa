// The timed-text family's format entries.
#include "formats/timedtext/CSmpteTt.h"

#include "formats/common/IImageSubtitleLayer.h"
#include "platform/ByteIO.h"

namespace {

// Binds the timed-text format ids to the shared reader and writer class. Each table entry lists a
// probe, a reader and a writer, with a null pointer where the entry has none. The templates fix
// the id at compile time, so a plain function pointer can still tell Import or Export which format
// is meant. Every call builds its own CSmpteTt, so no object is shared between runs.
constexpr uint32_t kTtCaps = FormatCap_None;
constexpr uint32_t kTtOptions = FormatOpt_None;

bool ProbeTtml(const CByteSource& source) {
  // A TTML document's root element within its first bytes, with any prefix.
  std::string_view head = source.View().substr(0, 4096);
  // Checks the name after every "<", so declarations and comments ahead of the root are passed
  // over: "<?xml" gives "?xml", and a closing tag gives an empty name.
  for (size_t at = head.find('<'); at != std::string_view::npos; at = head.find('<', at + 1)) {
    size_t p = at + 1;
    while (p < head.size() && head[p] != ' ' && head[p] != '>' && head[p] != '\t' && head[p] != '\n' &&
           head[p] != '\r' && head[p] != '/')
      ++p;
    std::string_view name = head.substr(at + 1, p - at - 1);
    // The length test demands a prefix before the colon: "x:tt" counts, ":tt" does not.
    if (name == "tt" || (name.size() > 3 && name.substr(name.size() - 3) == ":tt")) return true;
  }
  return false;
}

template <int Id>
int ReadAs(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  CSmpteTt reader;
  return reader.Import(source, options, doc, ctx, Id);
}

template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  CSmpteTt writer;
  return writer.Export(doc, options, sink, ctx, Id);
}

// The writer of 112 is the image export's (its regions are the rendered captions' rectangles).
int WriteImscSubtitles(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return WriteSubtitleImagesAs(TtFormat_ImscSubtitle, doc, options, sink, ctx);
}

}  // namespace

// The one entry with a probe.
const FormatFunctions g_TtmlFunctions = {ProbeTtml, ReadAs<TtFormat_Ttml>, WriteAs<TtFormat_Ttml>,
                                         kTtCaps, kTtOptions};
const FormatFunctions g_MagicTtFunctions = {nullptr, nullptr, WriteAs<TtFormat_Magic>, kTtCaps, FormatOpt_None};
const FormatFunctions g_PacFunctions = {nullptr, ReadAs<TtFormat_Pac>, nullptr, kTtCaps,
                                        FormatOpt_None};
const FormatFunctions g_NetflixCcFunctions = {nullptr, ReadAs<TtFormat_NetflixCc>, WriteAs<TtFormat_NetflixCc>,
                                              kTtCaps, kTtOptions};
const FormatFunctions g_NetflixSdhFunctions = {nullptr, nullptr, WriteAs<TtFormat_NetflixSdh>, kTtCaps,
                                               FormatOpt_None};
const FormatFunctions g_IttFunctions = {nullptr, ReadAs<TtFormat_Itt>, nullptr, kTtCaps, FormatOpt_None};
const FormatFunctions g_ImscSubtitleFunctions = {nullptr, ReadAs<TtFormat_ImscSubtitle>, WriteImscSubtitles, kTtCaps,
                                                 kTtOptions};

// Gives code outside this file access to the reader template, which is local to it.
int ReadImscText(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ReadAs<TtFormat_ImscText>(source, options, doc, ctx);
}
