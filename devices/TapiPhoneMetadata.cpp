// The dial-up line's numbering facts from the phone-number metadata, installed when the program starts.
// Linked whole into the programs that dial (CMakeLists.txt), so that nothing needs to call it.
#include <phonenumbers/phonenumberutil.h>

#include <set>

#include "devices/TapiDialingCodes.h"

namespace {

using i18n::phonenumbers::PhoneNumberUtil;

class CPhoneMetadataDialingCodes final : public ITapiDialingCodes {
public:
  std::vector<std::pair<std::string, int>> RegionCallingCodes() const override {
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    std::set<std::string> regions;
    util->GetSupportedRegions(&regions);
    std::vector<std::pair<std::string, int>> out;
    for (const std::string& r : regions) out.emplace_back(r, util->GetCountryCodeForRegion(r));
    return out;
  }
  std::string TrunkPrefix(const std::string& region) const override {
    std::string ndd;
    PhoneNumberUtil::GetInstance()->GetNddPrefixForRegion(region, true, &ndd);
    return ndd;
  }
  std::string FormatFromRegion(int nCountryCode, uint64_t nNational, const std::string& region) const override {
    i18n::phonenumbers::PhoneNumber probe;
    probe.set_country_code(nCountryCode);
    probe.set_national_number(nNational);
    std::string formatted;
    PhoneNumberUtil::GetInstance()->FormatOutOfCountryCallingNumber(probe, region, &formatted);
    return formatted;
  }
};

const CPhoneMetadataDialingCodes kPhoneMetadata;
const bool kInstalled = (SetTapiDialingCodes(&kPhoneMetadata), true);

}  // namespace
