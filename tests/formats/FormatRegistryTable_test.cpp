// Every field of every format descriptor, written out as text and compared with the table the registry held
// when its rows were written positionally (tests/formats/data/FormatRegistry.table). Pointers are named: a row
// by its texts and by which of the descriptor's rows it shares, a binding by its function, a function record by
// its exported name (a record the registry keeps to itself by its order of first use). Run with
// QUILLO_REGENERATE=1 to rewrite the table (then review the diff).
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "formats/FormatRegistry.h"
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
#include "tests/TestFiles.h"

namespace {

// Keys are plain addresses, so function records and binding functions can share one map. A newly
// exported record or binding needs an entry here, or the dump calls it "local#" and a number,
// which also shifts the numbers of the unnamed ones first met after it.
const std::map<const void*, std::string>& KnownPointers() {
  // Built on the first call and kept until the program ends, so the returned reference, and
  // iterators into the map, stay valid between calls.
  static const std::map<const void*, std::string> known = {
      {&g_AppTekXmlFunctions, "g_AppTekXmlFunctions"},
      {&g_AsciiTextFunctions, "g_AsciiTextFunctions"},
      {&g_AvidDsFunctions, "g_AvidDsFunctions"},
      {&g_BluPrintPngFunctions, "g_BluPrintPngFunctions"},
      {&g_BluRayPngFunctions, "g_BluRayPngFunctions"},
      {&g_CaptionIncFunctions, "g_CaptionIncFunctions"},
      {&g_CaptionateFunctions, "g_CaptionateFunctions"},
      {&g_Cc4TriggerFunctions, "g_Cc4TriggerFunctions"},
      {&g_CheetahAscFunctions, "g_CheetahAscFunctions"},
      {&g_CheetahCapFunctions, "g_CheetahCapFunctions"},
      {&g_CvcBmpFunctions, "g_CvcBmpFunctions"},
      {&g_DfxpFunctions, "g_DfxpFunctions"},
      {&g_DfxpNoHeaderFunctions, "g_DfxpNoHeaderFunctions"},
      {&g_DlpCinemaFunctions, "g_DlpCinemaFunctions"},
      {&g_DosCaptionDataFunctions, "g_DosCaptionDataFunctions"},
      {&g_DvdArchitectFunctions, "g_DvdArchitectFunctions"},
      {&g_DvdItScriptFunctions, "g_DvdItScriptFunctions"},
      {&g_DvdStudioProStlFunctions, "g_DvdStudioProStlFunctions"},
      {&g_DvdStudioProTextFunctions, "g_DvdStudioProTextFunctions"},
      {&g_EbuStlFunctions, "g_EbuStlFunctions"},
      {&g_EbuTtFunctions, "g_EbuTtFunctions"},
      {&g_Echo360Functions, "g_Echo360Functions"},
      {&g_EncoreTextFunctions, "g_EncoreTextFunctions"},
      {&g_EzTitleFunctions, "g_EzTitleFunctions"},
      {&g_FlashScriptFunctions, "g_FlashScriptFunctions"},
      {&g_GenericBmpFunctions, "g_GenericBmpFunctions"},
      {&g_HdDvdTifFunctions, "g_HdDvdTifFunctions"},
      {&g_ImscImageFunctions, "g_ImscImageFunctions"},
      {&g_ImscSubtitleFunctions, "g_ImscSubtitleFunctions"},
      {&g_ImscTextFunctions, "g_ImscTextFunctions"},
      {&g_IttFunctions, "g_IttFunctions"},
      {&g_JwdFunctions, "g_JwdFunctions"},
      {&g_KwvFileFunctions, "g_KwvFileFunctions"},
      {&g_KwvH264Functions, "g_KwvH264Functions"},
      {&g_KwvMediaRetrieveFunctions, "g_KwvMediaRetrieveFunctions"},
      {&g_KwvMergeFunctions, "g_KwvMergeFunctions"},
      {&g_KwvMpeg2Functions, "g_KwvMpeg2Functions"},
      {&g_KwvMxfFunctions, "g_KwvMxfFunctions"},
      {&g_KwvQuickTime708Functions, "g_KwvQuickTime708Functions"},
      {&g_KwvTeletextFunctions, "g_KwvTeletextFunctions"},
      {&g_KwvWebMovieFunctions, "g_KwvWebMovieFunctions"},
      {&g_LinkUycFunctions, "g_LinkUycFunctions"},
      {&g_MagicTtFunctions, "g_MagicTtFunctions"},
      {&g_MediaPlayerBookFunctions, "g_MediaPlayerBookFunctions"},
      {&g_MijoFunctions, "g_MijoFunctions"},
      {&g_NciCapFunctions, "g_NciCapFunctions"},
      {&g_NetflixCcFunctions, "g_NetflixCcFunctions"},
      {&g_NetflixSdhFunctions, "g_NetflixSdhFunctions"},
      {&g_NexidiaReportFunctions, "g_NexidiaReportFunctions"},
      {&g_OnlineCaptionDataFunctions, "g_OnlineCaptionDataFunctions"},
      {&g_PacFunctions, "g_PacFunctions"},
      {&g_PbsCoveFunctions, "g_PbsCoveFunctions"},
      {&g_PinnacleBmpFunctions, "g_PinnacleBmpFunctions"},
      {&g_PowerPixelFunctions, "g_PowerPixelFunctions"},
      {&g_ProCapFunctions, "g_ProCapFunctions"},
      {&g_ProcapAuthorFunctions, "g_ProcapAuthorFunctions"},
      {&g_QuickTimeTextFunctions, "g_QuickTimeTextFunctions"},
      {&g_RealPlayerFunctions, "g_RealPlayerFunctions"},
      {&g_RtfFunctions, "g_RtfFunctions"},
      {&g_SamiMediaPlayerFunctions, "g_SamiMediaPlayerFunctions"},
      {&g_SccDvdCaptionFunctions, "g_SccDvdCaptionFunctions"},
      {&g_SccDvdCcFunctions, "g_SccDvdCcFunctions"},
      {&g_SccGlaFunctions, "g_SccGlaFunctions"},
      {&g_SccRawFunctions, "g_SccRawFunctions"},
      {&g_SccT2LinksFunctions, "g_SccT2LinksFunctions"},
      {&g_ScenaristTifFunctions, "g_ScenaristTifFunctions"},
      {&g_SofniFunctions, "g_SofniFunctions"},
      {&g_SoftitlerFunctions, "g_SoftitlerFunctions"},
      {&g_SonicProducerFunctions, "g_SonicProducerFunctions"},
      {&g_SonicTextFunctions, "g_SonicTextFunctions"},
      {&g_SonicTifFunctions, "g_SonicTifFunctions"},
      {&g_SpruceStlExtFunctions, "g_SpruceStlExtFunctions"},
      {&g_SpruceStlFunctions, "g_SpruceStlFunctions"},
      {&g_SpruceTifFunctions, "g_SpruceTifFunctions"},
      {&g_StudioProStlExtFunctions, "g_StudioProStlExtFunctions"},
      {&g_SubRipFunctions, "g_SubRipFunctions"},
      {&g_TdsFunctions, "g_TdsFunctions"},
      {&g_TranstationFunctions, "g_TranstationFunctions"},
      {&g_TriggerListFunctions, "g_TriggerListFunctions"},
      {&g_TtmlFunctions, "g_TtmlFunctions"},
      {&g_UltFunctions, "g_UltFunctions"},
      {&g_UltMergeFunctions, "g_UltMergeFunctions"},
      {&g_UltechUycFunctions, "g_UltechUycFunctions"},
      {&g_UsfToDlpFunctions, "g_UsfToDlpFunctions"},
      {&g_UsfToSmpteTtFunctions, "g_UsfToSmpteTtFunctions"},
      {&g_WebVttFunctions, "g_WebVttFunctions"},
      {&g_WordFunctions, "g_WordFunctions"},
      {&g_WordPerfectFunctions, "g_WordPerfectFunctions"},
      {&g_YouTubeFunctions, "g_YouTubeFunctions"},
      {reinterpret_cast<const void*>(&BindExportDfxp), "BindExportDfxp"},
      {reinterpret_cast<const void*>(&BindExportEbuStl), "BindExportEbuStl"},
      {reinterpret_cast<const void*>(&BindExportMediaPlayer), "BindExportMediaPlayer"},
      {reinterpret_cast<const void*>(&BindExportNleRange), "BindExportNleRange"},
      {reinterpret_cast<const void*>(&BindExportWebVtt), "BindExportWebVtt"},
      {reinterpret_cast<const void*>(&BindImportFreeText), "BindImportFreeText"},
      {reinterpret_cast<const void*>(&BindImportItt), "BindImportItt"},
      {reinterpret_cast<const void*>(&BindImportMediaRetrieve), "BindImportMediaRetrieve"},
      {reinterpret_cast<const void*>(&BindImportScc), "BindImportScc"},
      {reinterpret_cast<const void*>(&BindImportTeletextPage), "BindImportTeletextPage"},
      {reinterpret_cast<const void*>(&BindImportTimedText), "BindImportTimedText"},
      {reinterpret_cast<const void*>(&BindImportTriggerList), "BindImportTriggerList"},
      {reinterpret_cast<const void*>(&BindImportWebTvTriggerList), "BindImportWebTvTriggerList"},
  };
  return known;
}

// A row's texts, or which row it shares: the import row (pImport), the export row (pExport).
std::string RowText(const FormatRowText* row, const FormatRowText* pImport, const FormatRowText* pExport) {
  // Has to come before the comparisons: a descriptor with neither an import nor an export row
  // passes null for both, and null == null would otherwise print "the import row".
  if (!row) return "none";
  std::ostringstream s;
  // Sharing is judged by address, not by content. Two separate rows with the same texts are both
  // written out in full, so replacing a shared row by an equal copy still changes the table. A
  // second row that is both the import and the export row is reported as the import row.
  if (row == pImport) return "the import row";
  if (row == pExport) return "the export row";
  // The 0x is written by hand, since std::hex prints digits only: a category of 16 gives 0x10. The
  // stream is local to this call, so leaving it in hex after the flags does not affect the
  // caller's stream.
  s << "0x" << std::hex << row->nCategory << std::dec << " \"" << row->pszFilter << "\" \"" << row->pszName
    << "\" 0x" << std::hex << row->nFlags;
  return s.str();
}

// Gives a pointer a text that is the same on each run, which its address need not be. The numbers
// belong to one object, so a dump has to use a single instance from beginning to end for a
// repeated pointer to keep its number.
class CPointerNames {
public:
  std::string Of(const void* p) {
    if (!p) return "null";
    const auto& known = KnownPointers();
    if (auto it = known.find(p); it != known.end()) return it->second;
    // size() is evaluated before the insertion, so the first unnamed pointer gets 0 and the next
    // new one 1. For a pointer already in the map emplace changes nothing and returns the existing
    // entry: meeting A, B, A gives local#0, local#1, local#0.
    auto [it, added] = m_local.emplace(p, m_local.size());
    return "local#" + std::to_string(it->second);
  }

private:
  std::map<const void*, size_t> m_local;
};

// Follows the registry's own order, so moving a descriptor changes the text even when none of its
// fields change: its block moves, and the local numbers may be dealt out differently.
std::string DumpRegistry() {
  std::ostringstream s;
  // Declared outside the loop so that an unnamed record used by two descriptors shows the same
  // number in both, which makes the sharing visible.
  CPointerNames names;
  for (const FormatDescriptor* d : GetFormatRegistry()) {
    // The id prints in decimal only because each pass ends with the stream set back to std::dec. A
    // new hex field must do the same.
    s << "id " << d->nId << "\n";
    // No row comes before the import row, so there is nothing to share and null is passed twice.
    // The export row is then compared with the import row, and the second row with both.
    s << "  import " << RowText(d->pImportRow, nullptr, nullptr) << "\n";
    s << "  export " << RowText(d->pExportRow, d->pImportRow, nullptr) << "\n";
    s << "  second " << RowText(d->pSecondRow, d->pImportRow, d->pExportRow) << "\n";
    s << "  batch 0x" << std::hex << d->nBatch << std::dec << " alias " << d->nImportRowAlias << "\n";
    // The enum values appear as bare numbers, so renumbering an enumerator changes the table even
    // where no descriptor was edited.
    s << "  input " << static_cast<int>(d->eInputRule) << " second " << static_cast<int>(d->eSecondInput)
      << " page " << static_cast<int>(d->eExportPage) << " import pages " << static_cast<int>(d->eImportPages)
      << "\n";
    // A function pointer does not convert to const void* by itself, and the keys in KnownPointers
    // are made with the same cast, so the two match. Operands of << are evaluated left to right
    // since C++17, so an unnamed import binding takes its number before the export binding.
    s << "  bind " << names.Of(reinterpret_cast<const void*>(d->pfnBindImport)) << " "
      << names.Of(reinterpret_cast<const void*>(d->pfnBindExport)) << "\n";
    // The line is left open here, as the details below are added only when there is a record. With
    // a null pointer it reads just "functions null".
    s << "  functions " << names.Of(d->pFunctions);
    if (d->pFunctions) {
      const FormatFunctions& f = *d->pFunctions;
      // Of these three only the presence is written, as 0 or 1. Exchanging one reader for another
      // inside the same record leaves the table unchanged.
      s << " probe " << (f.pfnProbe != nullptr) << " read " << (f.pfnRead != nullptr) << " write "
        << (f.pfnWrite != nullptr) << " reads file " << f.bReadsFile;
      // Comparing with 0 turns a set bit into 1 wherever it stands: a mask of 0x40 prints 1, not
      // 64. A bit appears in the table only if it is tested here by name, so a new capability or
      // option needs its own entry.
      s << " channels " << ((f.nCapabilities & FormatCap_Channels) != 0) << " 708 service "
        << ((f.nOptions & FormatOpt_Cea708Service) != 0) << " progressive "
        << ((f.nOptions & FormatOpt_Progressive) != 0) << " 708 language "
        << ((f.nOptions & FormatOpt_Cea708Language) != 0);
    }
    // The leading line break ends the "functions" line, with or without the details.
    s << "\n  ui 0x" << std::hex << d->nUi << " reads 0x" << d->nReads << std::dec << "\n";
    // Written only when at least one of the five is set, and then with all five. The title and
    // output extension are unset when null, the numbers when negative, so an image size of 0
    // already brings out the line. The script extension is read without a null test, so each
    // descriptor must point it at a string, empty when unset.
    if (d->pszPageTitle || d->pszOutputExtension || *d->pszScriptExtension || d->nImageSize >= 0 ||
        d->nOnlyWithDevice >= 0)
      s << "  page title \"" << (d->pszPageTitle ? d->pszPageTitle : "") << "\" output extension \""
        << (d->pszOutputExtension ? d->pszOutputExtension : "") << "\" script extension \"" << d->pszScriptExtension
        << "\" image size " << d->nImageSize << " device " << d->nOnlyWithDevice << "\n";
  }
  return s.str();
}

}  // namespace

TEST(FormatRegistryTable, EveryDescriptorFieldAsTheTableHoldsIt) {
  const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/formats/data/FormatRegistry.table";
  const std::string actual = DumpRegistry();
  const std::string expected = ReadWholeFile(path);
  // The regenerate switch is looked at only after a mismatch, so a run that matches never touches
  // the table. After a rewrite the test passes, and the changed file and the line on stderr are
  // what shows it.
  if (actual != expected && RegenerateGoldenFiles()) {
    WriteWholeFile(path, actual);
    std::cerr << "rewrote " << path << "\n";
  } else if (actual != expected) {
    // TempDir() ends with a path separator, so the file name is appended directly.
    const std::string out = ::testing::TempDir() + "FormatRegistry.table";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the failure message points to it. Binary mode keeps the line ends as they are in the dump,
    // so a diff against the table shows only real differences.
    std::ofstream(out, std::ios::binary) << actual;
    FAIL() << "the registry differs from " << path << "; what it holds now is in " << out;
  }
}
