// The telephone numbering facts the dial-up line translates numbers with: each region's calling code, its
// trunk prefix and how a call from it to another country is written. They come from the phone-number
// metadata (devices/TapiPhoneMetadata.cpp), which every program that dials links in and installs at start;
// a program without it (the text converter, which never dials) knows no country, and the line then dials a
// number with the international prefix "00".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ITapiDialingCodes {
public:
  virtual ~ITapiDialingCodes() = default;
  // Every region the metadata knows (ISO 3166 alpha-2, in name order) with its calling code (0: none).
  virtual std::vector<std::pair<std::string, int>> RegionCallingCodes() const = 0;
  // The trunk prefix dialled before an area code inside `region` (digits only; empty when none).
  virtual std::string TrunkPrefix(const std::string& region) const = 0;
  // The number `nNational` of country `nCountryCode` as dialled from `region`.
  virtual std::string FormatFromRegion(int nCountryCode, uint64_t nNational, const std::string& region) const = 0;
};

// The installed facts (not owned; nullptr: none).
void SetTapiDialingCodes(const ITapiDialingCodes* pCodes);
const ITapiDialingCodes* GetTapiDialingCodes();
