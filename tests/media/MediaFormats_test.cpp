// The media formats reach their code in one step: their descriptors name no functions, and the media layer's
// table gives a reader for each that imports and a writer for each that exports, and nothing for any other id;
// the format table hands on what the run's layer gives.
#include <gtest/gtest.h>

#include <string>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionLayer.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

TEST(MediaFormats, TheLayerHoldsTheCodeOfEveryMediaDescriptorAndNoOther) {
  CMediaCaptionLayer media;
  CSilentReporter rep;
  FormatContext withLayer(rep);
  withLayer.pMedia = &media;
  const FormatContext withoutLayer(rep);
  const IDocFormatTable& table = GetDocFormatTable();
  for (const FormatDescriptor* d : GetFormatRegistry()) {
    SCOPED_TRACE("format " + std::to_string(d->nId));
    if (!d->IsMediaFormat()) {
      EXPECT_EQ(media.FindReader(d->nId), nullptr);
      EXPECT_EQ(media.FindWriter(d->nId), nullptr);
      EXPECT_EQ(table.FindReader(d->nId, withLayer), d->Reader());
      EXPECT_EQ(table.FindWriter(d->nId, withLayer), d->Writer());
      continue;
    }
    EXPECT_TRUE(d->Has(FormatBatch_NeedsMediaOrImages));
    EXPECT_EQ(d->Reader(), nullptr);
    EXPECT_EQ(d->Writer(), nullptr);
    EXPECT_EQ(media.FindReader(d->nId) != nullptr, d->CanImport());
    EXPECT_EQ(media.FindWriter(d->nId) != nullptr, d->CanExport());
    EXPECT_EQ(table.FindReader(d->nId, withLayer), media.FindReader(d->nId));
    EXPECT_EQ(table.FindWriter(d->nId, withLayer), media.FindWriter(d->nId));
    // Without the layer (the converter) each still resolves, and says it is not in this build.
    CQuilloDoc doc;
    if (d->CanImport()) {
      CByteSource none;
      EXPECT_EQ(table.FindReader(d->nId, withoutLayer)(none, ImportOptions(), doc, withoutLayer),
                kErrFormatNotAvailable);
    }
    if (d->CanExport()) {
      CByteSink sink;
      EXPECT_EQ(table.FindWriter(d->nId, withoutLayer)(doc, ExportOptions(), sink, withoutLayer),
                kErrFormatNotAvailable);
      EXPECT_TRUE(sink.Bytes().empty());
    }
  }
}

}  // namespace
