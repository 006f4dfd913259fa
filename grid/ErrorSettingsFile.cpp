// The error colouring settings file.
#include "grid/ErrorSettingsFile.h"

#include <cstring>

#include "grid/CFormGridCore.h"
#include "platform/ByteIO.h"
#include "platform/CArchive.h"
#include "platform/CAtomicFile.h"

namespace {
const char kReadPrefix[] = "Error reading Quillora Error Settings File.\n\n";
}

// Element i carries id i, because SettingsFromRecords picks records by position. Fields that a
// record has no setting for, such as the value and colour of record 0, stay 0.
ErrorSettingsRecords RecordsFromSettings(const ErrorColorSettings& s) {
  ErrorSettingsRecords r;
  for (uint32_t i = 0; i < 9; ++i) r[i].nId = i;
  r[0].nEnabled = s.bEnabled;
  for (int i = 0; i < 4; ++i) r[1 + i] = {static_cast<uint32_t>(1 + i), s.wpmEnabled[i], s.wpmThreshold[i], s.wpmColor[i]};
  r[5] = {5, s.bTimingEnabled, s.nToleranceFrames, s.crTiming};
  r[6] = {6, s.bShotChangeEnabled, 0, s.crShotChange};
  r[7] = {7, s.bConfidenceEnabled, s.nConfidenceLimit, s.crConfidence};
  r[8] = {8, s.bNexidiaEnabled, 0, s.crNexidia};
  return r;
}

// Goes by array position and does not look at nId, so the array must be in id order, as
// RecordsFromSettings and ParseErrorSettingsFile leave it. Any non-zero flag counts as on, and the
// values of records 0, 6 and 8 are dropped.
void SettingsFromRecords(const ErrorSettingsRecords& r, ErrorColorSettings& s) {
  s.bEnabled = r[0].nEnabled != 0;
  for (int i = 0; i < 4; ++i) {
    s.wpmEnabled[i] = r[1 + i].nEnabled != 0;
    s.wpmThreshold[i] = r[1 + i].nValue;
    s.wpmColor[i] = r[1 + i].crColor;
  }
  s.bTimingEnabled = r[5].nEnabled != 0;
  s.nToleranceFrames = r[5].nValue;
  s.crTiming = r[5].crColor;
  s.bShotChangeEnabled = r[6].nEnabled != 0;
  s.crShotChange = r[6].crColor;
  s.bConfidenceEnabled = r[7].nEnabled != 0;
  s.nConfidenceLimit = r[7].nValue;
  s.crConfidence = r[7].crColor;
  s.bNexidiaEnabled = r[8].nEnabled != 0;
  s.crNexidia = r[8].crColor;
}

std::string BuildErrorSettingsFile(const ErrorSettingsRecords& records) {
  CByteSink sink;
  CArchive ar(sink);
  // The signature takes 33 bytes, the count 4 and the nine records 16 each, 181 in all.
  // WriteErrorSettingsFile cuts the result at the same offsets, so a change of layout here must be
  // matched there.
  ar.WriteBytes(kErrorSettingsSignature, std::strlen(kErrorSettingsSignature));
  ar.WriteDWord(9);
  for (const ErrorSettingsRecord& r : records) {
    ar.WriteDWord(r.nId);
    ar.WriteLong(r.nEnabled);
    ar.WriteLong(r.nValue);
    ar.WriteDWord(r.crColor);
  }
  return sink.Bytes();
}

bool ParseErrorSettingsFile(std::string_view bytes, ErrorSettingsRecords& out, std::string& message) {
  CByteSource src(bytes);
  CArchive ar(src);
  const size_t n = std::strlen(kErrorSettingsSignature);
  std::string sig;
  if (!ar.ReadBytes(sig, n)) {
    message = std::string(kReadPrefix) + "Error reading file signature.";
    return false;
  }
  if (sig != kErrorSettingsSignature) {
    message = std::string(kReadPrefix) + "Invalid file signature.\nThe file is not a valid Quillora Error Settings File.";
    return false;
  }
  uint32_t count = 0;
  if (!ar.ReadDWord(count)) {
    message = std::string(kReadPrefix) + "Error reading file header.";
    return false;
  }
  ErrorSettingsRecords records;
  // With a count of 0 the loop below does not run, and these presets are the successful result.
  for (uint32_t i = 0; i < 9; ++i) records[i] = {i, 0, 0, 0};
  // The count is only a bound of the loop: each record must be there in full.
  for (uint32_t i = 0; i < count; ++i) {
    ErrorSettingsRecord r;
    // A count of 10 over nine stored records fails here with "Error reading entry 9."; with a
    // count of 2, whatever follows the second record is not looked at.
    if (!ar.ReadDWord(r.nId) || !ar.ReadLong(r.nEnabled) || !ar.ReadLong(r.nValue) || !ar.ReadDWord(r.crColor)) {
      message = std::string(kReadPrefix) + "Error reading entry " + std::to_string(i) + ".";
      return false;
    }
    // The id is unsigned, so this one test keeps the index below within the nine elements.
    if (r.nId > 8) {
      message = std::string(kReadPrefix) + "ID for entry " + std::to_string(i) + " is invalid";
      return false;
    }
    records[r.nId] = r;
  }
  // Copying only after the last record has passed is what leaves the caller's array untouched on
  // the failures above.
  out = records;
  return true;
}

bool ReadErrorSettingsFile(const std::string& path, ErrorSettingsRecords& records, std::string& message) {
  std::string bytes, error;
  if (!ReadWholeFile(path, bytes, &error)) {
    message = "Error opening Quillora Error Settings File.\n\nError message = " + error;
    return false;
  }
  return ParseErrorSettingsFile(bytes, records, message);
}

bool WriteErrorSettingsFile(const std::string& path, const ErrorSettingsRecords& records, std::string& message) {
  const std::string bytes = BuildErrorSettingsFile(records);
  CAtomicFile f;
  if (!f.Open(path)) {
    message = "Error opening Quillora Error Settings File.\n\nError message = " + f.LastError();
    return false;
  }
  const size_t n = std::strlen(kErrorSettingsSignature);
  const char* what = nullptr;
  // Three separate writes let the message name the part that failed: the signature, the 4-byte
  // count or the records.
  if (!f.Write(bytes.data(), n))
    what = "Error writing file signature.";
  else if (!f.Write(bytes.data() + n, 4))
    what = "Error writing file header.";
  else if (!f.Write(bytes.data() + n + 4, bytes.size() - n - 4))
    what = "Error writing file data.";
  // A failed write skips Commit; a failed Commit leaves what null and is reported as a data error.
  // Both end in Abandon.
  if (what || !f.Commit()) {
    f.Abandon();
    message = std::string("Error writing Quillora Error Settings File.\n\n") + (what ? what : "Error writing file data.");
    return false;
  }
  return true;
}
