// Caption device facade: the subtitle card's driver library, its setup file, its font list and uploads, and
// the initialisation run by every open of a card.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "devices/CCaptionControl.h"
#include "devices/CCodiInitSequence.h"
#include "devices/ICaptionDeviceHost.h"
#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CAtomicFile.h"
#include "platform/CSettingsStore.h"

namespace {

struct ErrorText {
  int nId;
  const char* pszText;
};

// The ids have gaps: 9307 has no entry, so CodiKeyerErrorText gives null for it. 9310 has a text
// although RunCodiInit keeps it from being shown.
constexpr ErrorText kCardKeyerErrors[] = {
    {9300, "The selected device is not a valid CODI device."},
    {9301, "Error retrieving the current CODI system fonts."},
    {9302, "An invalid CODI user font was specified or the font path does not exist."},
    {9303, "Error allocating the temporary CODI font buffer to load user font from disk."},
    {9304, "Error opening the user defined CODI font file."},
    {9305, "Error reading the user defined CODI font file from disk."},
    {9306, "Error uploading the loaded user defined CODI font to the device."},
    {9308, "Error executing the PC_CLOAD command to initialize the PC-CODI device.\n\nMake sure the I/O port is set "
           "to the correct value."},
    {9309, "Error retrieving the installed CODI font character widths."},
    {9310, "Abort the CODI initialization sequence"},
    {9400, "Error opening the MagniCoder Pro"},
    {9401, "The MagniCoder Pro was not opened for the selected operation."},
    {9402, "Error initializing the MagniCoder Pro"},
    {9403, "Error setting the MagniCoder Pro window coordinates."},
    {9404, "Error setting the MagniCoder Pro transparency key."},
    {9405, "Error enabling/disabling the MagniCoder Pro freeze state."},
    {9406, "Error setting the MagniCoder Pro mix value"},
    {9407, "Error cutting to the MagniCoder Pro mix output."},
    {9408, "Error cutting to the MagniCoder Pro video output."},
    {9409, "Error fading to the MagniCoder Pro mix output."},
    {9410, "Error fading to the MagniCoder Pro video output."},
};

constexpr const char* kSubtitle = "Subtitle Settings";

// The font operations refuse every other type with 9300. Of these three, only 14 and 30 need a
// driver library.
bool IsCardType(int t) { return t == 13 || t == 14 || t == 30; }

// Reads at most 62 characters, fewer when a null comes first, and changes only ASCII letters, so
// the result does not depend on the locale.
std::string Upper(const char* s) {
  std::string u(s, strnlen(s, 62));
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

}  // namespace

const char* CCaptionControl::CodiKeyerErrorText(int nError) {
  for (const ErrorText& e : kCardKeyerErrors)
    if (e.nId == nError) return e.pszText;
  return nullptr;
}

// The host's ExePath wins and its ExecutableFolder is the fallback. Without a host the result
// stays empty, which WriteCodiIniFile treats as failure. "/opt/q" becomes "/opt/q/".
std::string CCaptionControl::CodiProgramFolder() const {
  std::string folder;
  if (m_pHost != nullptr) folder = m_pHost->ExePath();
  if (folder.empty() && m_pHost != nullptr) folder = m_pHost->ExecutableFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool CCaptionControl::LoadCodiLibrary() {
  // A library already loaded is kept without reading the settings again, so a changed path takes
  // effect only after FreeCodiLibrary.
  if (m_codiDriver.IsLoaded()) return true;
  std::string path;
  if (m_pCardSettings != nullptr)
    m_pCardSettings->GetString(kSubtitle, m_nDeviceType == kCapDevDigitalPcCodi ? "DpcCodiLibrary" : "CodiLibrary",
                               path);
  // Only an absolute path is loaded: a bare name would let the search path choose the code.
  return m_codiDriver.Load(path);
}

bool CCaptionControl::FreeCodiLibrary() {
  // The block must not go on naming this driver once its library is gone; a pointer to another
  // driver is left alone.
  if (m_block.CardDriver == &m_codiDriver) m_block.CardDriver = nullptr;
  return m_codiDriver.Unload();
}

bool CCaptionControl::WriteCodiIniFile() {
  const std::string folder = CodiProgramFolder();
  if (folder.empty()) return false;
  // The card's setup file is its owner's only (0600).
  std::FILE* out = OpenOwnerOnlyFile(folder + "pc_codi.ini");
  if (!out) return false;
  char addr[32];
  // The port is written as at least four upper-case hex digits: 0x34A gives "CODI/PC=1,0x034A".
  std::snprintf(addr, sizeof addr, "CODI/PC=1,0x%04X", m_block.Profile.IoAddress);
  const std::string lines[] = {";======================================================",
                               ";Setup file for a single PC-CODI card",
                               ";======================================================",
                               "",
                               "CODE=pc_codi.out",
                               "SITEID=0x100",
                               addr,
                               "",
                               ""};
  for (const std::string& l : lines) std::fprintf(out, "%s\r\n", l.c_str());
  // The error flag has to be read before fclose ends the stream. Closing flushes the last buffered
  // bytes, so its result counts too, and it comes first in the condition so that the file is
  // closed even after a failed write.
  const bool ok = !std::ferror(out);
  return std::fclose(out) == 0 && ok;
}

bool CCaptionControl::CodiFileExists(const std::string& strPath) {
  std::error_code ec;
  // The error_code form turns an unreadable path into false instead of an exception. A folder does
  // not count as a file.
  return !strPath.empty() && std::filesystem::is_regular_file(strPath, ec);
}

bool CCaptionControl::CodiFontNeedsUpload(const std::string& strPath, const CodiFontRecord& device,
                                          const CodiFontRecord& user) {
  // Without a file there is nothing to upload. With one, a missing name on either side means
  // upload, since no match can be shown; otherwise the names decide, ignoring case: "Arial"
  // against "ARIAL" needs none.
  if (!CodiFileExists(strPath)) return false;
  if (device.Name[0] == '\0' || user.Name[0] == '\0') return true;
  return Upper(device.Name) != Upper(user.Name);
}

bool CCaptionControl::OpenSubtitleCard() {
  m_nError = 0;
  const int t = m_nDeviceType;
  m_block.SubtitleCard = CapDevCardRoutines();
  if (t == kCapDevChyronPcCodi || t == kCapDevDigitalPcCodi) {
    if (!LoadCodiLibrary()) {
      m_nError = t == kCapDevDigitalPcCodi ? 9216 : 9209;
      ShowDeviceError(m_nError);
      return false;
    }
    // The driver and link are put in the block before the initialisation, which works through this
    // facade and its block.
    m_codiLink.Attach(&m_codiDriver, m_block.Profile.IoAddress, t == kCapDevDigitalPcCodi);
    m_block.CardDriver = &m_codiDriver;
    m_block.Link = &m_codiLink;
  }
  if (!RunCodiInit(m_PrepareCodiFontsOnOpen != 0, -1)) {
    // RunCodiInit has already closed the device and left the error id. Type 14 also gives up its
    // library here, while type 30 keeps it loaded for the next attempt.
    if (t == kCapDevChyronPcCodi) FreeCodiLibrary();
    return false;
  }
  if (t == kCapDevDigitalPcCodi) m_bDigitalCodiOpened = true;
  return true;
}

bool CCaptionControl::RunCodiInit(bool bPrepare, int nSingleFont) {
  ICodiInitUi unseen;
  ICodiInitUi& ui = m_pCodiUi != nullptr ? *m_pCodiUi : unseen;
  CCodiInitSequence seq(*this, ui, bPrepare, nSingleFont);
  const bool ok = ui.Run(seq);
  // Both counts are copied before the result is tested, so they also describe a failed or
  // cancelled run.
  m_CodiFontsUploaded = seq.m_Uploaded;
  m_nCodiWidthQueries = seq.m_WidthQueries;
  if (ok) return true;
  // A run that fails without an error id of its own is taken as a cancellation.
  const int error = seq.m_Error != 0 ? seq.m_Error : 9310;
  if (m_block.Profile.IsOpen) CloseDevice();
  // Set after the close, so the caller finds the sequence's id whatever closing did to m_nError.
  m_nError = error;
  if (error != 9310) ShowDeviceError(error);
  return false;
}

bool CCaptionControl::ReadCodiFonts() {
  m_nError = 0;
  if (!IsCardType(m_nDeviceType)) {
    m_nError = 9300;
  } else if (!IsDeviceOpen() && !OpenDevice(nullptr, false)) {
    // The id that OpenDevice left stands; it is not replaced by a font error.
    return false;
  } else if (!CapDevCardReadFonts(&m_block)) {
    m_nError = 9301;
  } else {
    m_CodiFontsKnown = 1;
  }
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::UploadCodiFont(int nFont, const std::string& strPath) {
  m_nError = 0;
  if (!IsCardType(m_nDeviceType)) {
    m_nError = 9300;
    ShowDeviceError(m_nError);
    return false;
  }
  if (!IsDeviceOpen()) {
    // This open must not prepare the whole font set, because the run at the end uploads just the
    // one font. The flag is set back before the result is tested, so a failed open does not leave
    // it off.
    m_PrepareCodiFontsOnOpen = 0;
    const bool opened = OpenDevice(nullptr, false);
    m_PrepareCodiFontsOnOpen = 1;
    if (!opened) return false;
  }
  if (!CodiFileExists(strPath)) {
    m_nError = 9302;
    ShowDeviceError(m_nError);
    return false;
  }
  // Font numbers count from 1 and are clamped to the eight slots: 3 gives index 2, 0 gives 0 and
  // 12 gives 7.
  const int index = nFont < 1 ? 0 : (nFont > 8 ? 7 : nFont - 1);
  m_CodiFontPaths[index] = strPath;
  // The old name belongs to the previous file. Left empty, it makes CodiFontNeedsUpload answer
  // true for the new one.
  m_CodiUserFonts[index].Name[0] = '\0';
  return RunCodiInit(true, index);
}

bool CCaptionControl::UploadCodiFonts() {
  m_nError = 0;
  if (!IsCardType(m_nDeviceType)) {
    m_nError = 9300;
    ShowDeviceError(m_nError);
    return false;
  }
  // A closed device needs no separate run, as opening a card goes through RunCodiInit itself, with
  // m_PrepareCodiFontsOnOpen deciding on the fonts.
  if (IsDeviceOpen()) return RunCodiInit(true, -1);
  return OpenDevice(nullptr, false);
}
