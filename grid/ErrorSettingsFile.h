// The error colouring settings file: the text "Quillora Error Settings File V1.0" (no length, no terminator),
// a 32-bit record count (9 when written), then records of four 32-bit integers (id, enabled, value, colour),
// little-endian. Ids 0 master, 1 to 4 the reading-speed levels, 5 caption timing, 6 shot-change span, 7 low
// confidence, 8 QC marks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct ErrorColorSettings;

inline constexpr const char* kErrorSettingsSignature = "Quillora Error Settings File V1.0";

struct ErrorSettingsRecord {
  uint32_t nId = 0;
  int32_t nEnabled = 0;
  int32_t nValue = 0;
  uint32_t crColor = 0;
};
using ErrorSettingsRecords = std::array<ErrorSettingsRecord, 9>;

// The nine records of a set of settings, and the settings of nine records.
ErrorSettingsRecords RecordsFromSettings(const ErrorColorSettings& s);
void SettingsFromRecords(const ErrorSettingsRecords& r, ErrorColorSettings& s);

// The file's bytes.
std::string BuildErrorSettingsFile(const ErrorSettingsRecords& records);
// Reads the bytes; on failure FALSE with the message to show, and `records` unchanged. Ids missing from the
// file load as off with value 0 and black; a later record of an id replaces an earlier one.
bool ParseErrorSettingsFile(std::string_view bytes, ErrorSettingsRecords& records, std::string& message);
// The same on a file; the save is atomic.
bool ReadErrorSettingsFile(const std::string& path, ErrorSettingsRecords& records, std::string& message);
bool WriteErrorSettingsFile(const std::string& path, const ErrorSettingsRecords& records, std::string& message);
