// The interactive import and export commands.
#include "formats/ui/WizardCommands.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/ImportExportDispatch.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/ExportWizard.h"
#include "formats/ui/ImportWizard.h"
#include "formats/ui/WizardQt.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"
#include "ui/core/StringTable.h"

namespace {

// Runs the interactive import and export from the wizard to the result message. Each command needs
// a configuration, a document and a format context, and returns FALSE at once without them. It
// runs the sheet, stops there for the batch dialog, and otherwise moves the settings between the
// configuration and the document and calls the dispatcher for the chosen format. Errors go to a
// message box, while a finished export goes to the status bar. The remaining functions build the
// filter text, the kind and the caption count from the format tables and the document.
std::string ErrorText(int nId) {
  const std::string s = LoadUiString(nId);
  return s.empty() ? "Error: " + std::to_string(nId) : s;
}

// The formats whose every caption must have enough time to be sent: the operator confirms first.
bool AsksTransmissionTime(int nId) { return FormatFacts(nId).HasUi(FormatUi_AsksTransmissionTime); }

}  // namespace

// The environment holds bare pointers to the configuration and the host, so both must live as long
// as the sheet uses it. The commands keep the host on their own stack for that reason.
WizardEnvironment MakeWizardEnvironment(const WizardCommandContext& c, IWizardHost* pHost) {
  WizardEnvironment env;
  env.pConfig = c.pConfig;
  env.doc = WizardDocFacts::FromDocument(c.pDoc);
  env.nDeviceType = c.nDeviceType;
  env.bBatchDialog = c.bBatchDialog;
  env.pHost = pHost;
  return env;
}

// A format without a row or a name still gets a readable text, such as "format 13".
static std::string FormatNameOf(int nFormatId) {
  const FormatRowText* row = FindImportRow(nFormatId);
  return row != nullptr && row->pszName != nullptr ? row->pszName : "format " + std::to_string(nFormatId);
}

// The sheet copies its choices into the configuration on Finish, and everything after it reads
// them from there rather than from the arguments. So the format and file imported are those the
// operator left in the wizard, not necessarily nFormatId and strFileName.
bool RunImportCommand(const WizardCommandContext& c, bool bInsert, int nKind, int nFormatId,
                      const std::string& strFileName) {
  if (!c.pConfig || !c.pDoc || !c.pFormatContext) return false;
  CQtWizardHost host(c.pParent);
  CImportFileSheet sheet;
  const WizardEnvironment env = MakeWizardEnvironment(c, &host);
  if (!sheet.RunWizard(*c.pConfig, strFileName, bInsert, nKind, nFormatId, env,
                       [&](CWizardSheetRules& s) { return RunWizardModal(s, c.pParent); }))
    return false;
  if (c.bBatchDialog) return true;  // the batch dialog only chose a format
  ImportOptions& o = c.pConfig->m_ImportOptions;
  CQuilloDoc& doc = *c.pDoc;
  // The text options become the document's break settings.
  doc.m_nBreakOption = o.BreakOptions;
  doc.m_nCharsPerLine = o.CharsPerLine;
  doc.m_nLinesPerCell = o.LinesPerCell;
  doc.m_szEndOnChar = Utf8ToUtf16(o.EndRowOnChar);
  doc.m_szStartOnChar = Utf8ToUtf16(o.StartRowOnChar);
  ImportPlacement placement = ImportPlacement::NewDocument;
  int nRow = 0;
  // Tested before ImportIntoCurrent, so a format that marks the document does so whatever that
  // option says.
  if (FormatFacts(o.ImportFileType).HasUi(FormatUi_ImportMarksDocument)) {
    placement = ImportPlacement::IntoDocument;  // a QC report marks the rows of the open document
  } else if (o.ImportIntoCurrent) {
    placement = ImportPlacement::InsertAtRow;
    int last = 0;
    // Rows count from 1. Without a selection the place is one past the last row: 10 rows give row
    // 11, which appends.
    if (!doc.GetSelectedRowRange(nRow, last)) nRow = doc.GetRowCount() + 1;
    // o is the stored record, so the option is cleared to keep it from carrying over to a later
    // import. The dispatcher learns the place from placement and nRow.
    o.ImportIntoCurrent = 0;
  }
  // A new document replaces the open one: its changes are saved first when the operator wants them.
  if (placement == ImportPlacement::NewDocument && c.saveModified && !c.saveModified()) return false;
  const int error = ImportDocumentFile(doc, &GetDocFormatTable(), o.ImportFileType, o.ImportFile, o,
                                       *c.pFormatContext, placement, nRow);
  if (error != 0) {
    const std::string why = error == kErrImportNoRows ? "The file holds no captions that can be read as \"" +
                                                            FormatNameOf(o.ImportFileType) + "\"."
                                                      : ErrorText(error);
    host.MessageBox(why + "\n\n" + o.ImportFile, "Quillora", ReportButtons::Ok, ReportIcon::Error);
    return false;
  }
  if (placement == ImportPlacement::NewDocument) {
    // The old path and title belonged to the replaced program; clearing them keeps the imported
    // captions from carrying its name.
    doc.SetPathName({});
    doc.SetTitle({});
    doc.SetModifiedFlag(true);
    doc.NotifyChange({DocumentChange::Kind::DocumentReplaced});
  } else {
    // The open document was kept, so no DocumentReplaced notice is sent here.
    doc.SetModifiedFlag(true);
  }
  return true;
}

// Builds one filter text from the import table in two passes: first the patterns to leave out,
// then those of the caption, subtitle and web formats. The result has the form "Caption Files
// (*.srt *.vtt)", with spaces between patterns as Qt's name filters use.
std::string CaptionFilesFilter() {
  auto patterns = [](const char* filter) {
    std::vector<std::string> out;
    std::string f = filter ? filter : "";
    // Splits at semicolons and drops empty parts. "*.srt;*.vtt" ends its first part at 5 and its
    // second at 11, the text's length; at then becomes 12 and the loop ends. A null filter gives
    // no patterns.
    for (size_t at = 0; at <= f.size();) {
      const size_t end = std::min(f.find(';', at), f.size());
      if (end > at) out.push_back(f.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  // Movies and archives are opened otherwise: their patterns (and "*.*") stay out.
  std::set<std::string> media = {"*.*", "*.zip"};
  for (const FormatTableRow& row : ImportFormatTable()) {
    const FormatRowText& t = ImportRowText(row);
    if (t.InCategory(FORMAT_CATEGORY_VIDEO))
      for (const std::string& p : patterns(t.pszFilter)) media.insert(p);
  }
  std::vector<std::string> list;
  // Needs the finished media set: a pattern shared with a video row must stay out whichever row
  // comes first in the table.
  for (const FormatTableRow& row : ImportFormatTable()) {
    const FormatRowText& t = ImportRowText(row);
    if ((t.nFlags & FORMAT_ROW_NEVER_LISTED) ||
        !t.InCategory(FORMAT_CATEGORY_CAPTION | FORMAT_CATEGORY_SUBTITLE | FORMAT_CATEGORY_WEB))
      continue;
    for (const std::string& p : patterns(t.pszFilter))
      if (!media.count(p) && std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
  }
  std::string text = "Caption Files (";
  for (size_t i = 0; i < list.size(); ++i) text += (i ? " " : "") + list[i];
  return text + ")";
}

// The first kind that matches wins, in the order written, so a row in both 8 and 64 gives 64. An
// unknown format, or one in none of the five, gives 127, which has all the tested bits set.
int ImportKindOfFormat(int nFormatId) {
  const FormatRowText* row = FindImportRow(nFormatId);
  if (row == nullptr) return 127;
  for (int kind : {1, 2, 4, 64, 8})
    if (row->InCategory(static_cast<uint32_t>(kind))) return kind;
  return 127;
}

// The program's own export texts are loaded into the stored options before the sheet and written
// back after Finish, so each program keeps its names while the other choices stay in the
// configuration.
bool RunExportCommand(const WizardCommandContext& c, int nCategory) {
  if (!c.pConfig || !c.pDoc || !c.pFormatContext) return false;
  CConfiguration& cfg = *c.pConfig;
  CQuilloDoc& doc = *c.pDoc;
  ExportOptions& o = cfg.m_ExportOptions;
  WebCastOptions* pWeb = doc.GetWebcastLayout();
  // With a webcast layout of its own the document is edited directly; otherwise the stored one is
  // used.
  WebCastOptions& web = pWeb ? *pWeb : o.WebCast;
  const std::string title = Utf16ToUtf8(doc.GetTitle());
  // The current program's export texts seed the record.
  o.ExportFile = Utf16ToUtf8(doc.GetExportFileName());
  o.ExportDescription = Utf16ToUtf8(doc.GetExportDescription());
  o.ImagePrefix = Utf16ToUtf8(doc.GetImagePrefix());
  if (o.ImagePrefix.empty() || o.ImagePrefix == "Untitled") o.ImagePrefix = "DVD";
  o.ScriptName = Utf16ToUtf8(doc.GetScriptName());
  // "Script" counts as no name. The title then supplies at most its first 8 characters: "Newsroom
  // Live" gives "Newsroom".
  if (o.ScriptName.empty() || o.ScriptName == "Script") o.ScriptName = title.substr(0, 8);
  o.VerifyWrapping = (cfg.m_VerifyDBOpts & 0x40) != 0;
  o.ExportFolder = Utf16ToUtf8(doc.GetExportFolder());
  if (web.FilePrefix.empty() || web.FilePrefix == "Untitled") web.FilePrefix = title;
  CQtWizardHost host(c.pParent);
  CExportFileSheet sheet;
  const WizardEnvironment env = MakeWizardEnvironment(c, &host);
  if (!sheet.RunWizard(cfg, web, nCategory, env, [&](CWizardSheetRules& s) { return RunWizardModal(s, c.pParent); }))
    return false;
  // For the batch dialog no text goes back to the program and no file is written here.
  if (c.bBatchDialog) return true;
  // After Finish the choices go back to the program.
  doc.SetExportFileName(Utf8ToUtf16(o.ExportFile));
  doc.SetExportDescription(Utf8ToUtf16(o.ExportDescription));
  doc.SetImagePrefix(Utf8ToUtf16(o.ImagePrefix));
  doc.SetScriptName(Utf8ToUtf16(o.ScriptName));
  doc.SetExportFolder(Utf8ToUtf16(o.ExportFolder));
  // Changes bit 0x40 alone: 0x41 becomes 0x01 when the option is off, and 0x01 becomes 0x41 when
  // it is on.
  cfg.m_VerifyDBOpts = o.VerifyWrapping ? (cfg.m_VerifyDBOpts | 0x40) : (cfg.m_VerifyDBOpts & ~0x40);
  // Without a document layout, web was o.WebCast itself and there is nothing to copy.
  if (pWeb) o.WebCast.CopyLayoutFrom(*pWeb);
  o.IndentContinuationLines = 1;
  // Answering No skips only the export; the choices made in the wizard are already stored.
  if (AsksTransmissionTime(o.ExportFileType) &&
      host.MessageBox(ErrorText(199), "Quillora", ReportButtons::YesNo, ReportIcon::Question) != IDYES)
    return false;
  // The export works on a copy, so the document's full webcast record reaches the writer without
  // replacing the stored one.
  ExportOptions run = o;
  if (pWeb) run.WebCast = *pWeb;
  std::error_code ec;
  // Taken before the export to tell later whether the file was really written. A missing file sets
  // ec instead of throwing, which makes existedBefore FALSE.
  const auto before = std::filesystem::last_write_time(o.ExportFile, ec);
  const bool existedBefore = !ec;
  const int error = ExportDocumentFile(doc, &GetDocFormatTable(), o.ExportFileType, o.ExportFile, run, *c.pFormatContext);
  if (error != 0) {
    host.MessageBox(ErrorText(error) + "\n\n" + o.ExportFile, "Quillora", ReportButtons::Ok, ReportIcon::Error);
    return false;
  }
  // Stopped by the operator: what the file holds is said, or that none was written.
  int kept = -1;
  if (c.pFormatContext->Reporter().WasStopped(&kept)) {
    const auto after = std::filesystem::last_write_time(o.ExportFile, ec);
    // Written means that the file exists now and is either new or has another time stamp than
    // before.
    const bool written = !ec && (!existedBefore || after != before);
    std::string text;
    // A count without a changed file at ExportFile means the output went elsewhere, so the message
    // speaks of files and names none.
    if (!written && kept >= 0)  // a package written into the export folder
      text = "The export was stopped. The files written hold the " + std::to_string(kept) +
             (kept == 1 ? " caption" : " captions") + " written before the stop.";
    else if (!written)
      text = "The export was stopped; no file was written.";
    else if (kept >= 0)
      text = "The export was stopped. " + o.ExportFile + " holds the " + std::to_string(kept) +
             (kept == 1 ? " caption" : " captions") + " written before the stop.";
    else
      text = "The export was stopped. " + o.ExportFile + " holds only the captions written before the stop.";
    host.MessageBox(text, "Quillora", ReportButtons::Ok, ReportIcon::Warning);
    // A stop is no failure: the operator has been told the outcome, so the command returns TRUE.
    return true;
  }
  // Finished: the status bar says where the captions went (an export that ended without a file says nothing).
  const auto after = std::filesystem::last_write_time(o.ExportFile, ec);
  if (!ec && (!existedBefore || after != before) && c.showStatus)
    c.showStatus(ExportWrittenText(CaptionsToExport(doc), o.ExportFile));
  return true;
}

// Only 1 takes the singular; 0 gives "0 captions written to" and the file.
std::string ExportWrittenText(int nCaptions, const std::string& strFile) {
  return std::to_string(nCaptions) + (nCaptions == 1 ? " caption" : " captions") + " written to " + strFile;
}

// Counts rows with at least one character other than space, tab, CR or LF. Rows holding "Hi", a
// lone line break and "A" give 2. Rows whose text cannot be had are skipped.
int CaptionsToExport(const CQuilloDoc& doc) {
  int n = 0;
  std::u16string text;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    if (!doc.GetRowPlainText(r, text)) continue;
    for (char16_t ch : text)
      if (ch != u' ' && ch != u'\r' && ch != u'\n' && ch != u'\t') {
        ++n;
        // One visible character is enough; going on would count the row again for each further
        // one.
        break;
      }
  }
  return n;
}
