// The rules of the trigger dialogs.
#include "app/TriggerDialogRules.h"

#include <algorithm>

#include "document/CConfiguration.h"
#include "document/CTimecode.h"
#include "document/CWinkTriggerList.h"
#include "grid/CFormGridCore.h"
#include "platform/TextEncoding.h"

namespace {

// Bytes of non-ASCII UTF-8 characters fail whether char is signed or not: they are either negative
// or above 0x7E. An empty string passes, so callers that need text check for that themselves.
// Because each accepted character is one byte, their size checks count characters.
bool IsPrintableAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Equal as the pool compares them (the id aside).
bool SameTrigger(const CWinkTrigger& a, const CWinkTrigger& b) {
  // The time code mode counts too, so the same number of frames in another mode makes a different
  // trigger.
  return a.m_strName == b.m_strName && a.m_nTimeCodeMode == b.m_nTimeCodeMode &&
         a.m_nDurationFrames == b.m_nDurationFrames && a.m_strText == b.m_strText && a.m_strXds == b.m_strXds;
}

}  // namespace

// ---- Wink ----

WinkDefaults WinkDefaultsOf(const CWinkTriggerList& pool, const CConfiguration& cfg) {
  WinkDefaults d;
  // A duration of 0 marks a pool without defaults of its own, and then all three values come from
  // the configuration. {5, 0, 1} means 5 seconds, XDS only; {0, 1, 1} is ignored, flags included.
  if (pool.m_wDefaults[0] != 0) {
    d.nDurationSeconds = pool.m_wDefaults[0];
    d.bSendText = pool.m_wDefaults[1] != 0;
    d.bSendXds = pool.m_wDefaults[2] != 0;
  } else {
    d.nDurationSeconds = cfg.m_WinkDefaultDuration;
    d.bSendText = cfg.m_WinkDefaultSendText != 0;
    d.bSendXds = cfg.m_WinkDefaultSendXds != 0;
  }
  // Brings both sources into the range that CheckWinkDefaults accepts.
  d.nDurationSeconds = std::clamp(d.nDurationSeconds, 1, 63);
  return d;
}

// The clamp also keeps the first value from being 0, which WinkDefaultsOf would read as a pool
// without defaults.
void StoreWinkDefaults(const WinkDefaults& d, CWinkTriggerList& pool) {
  pool.m_wDefaults = {static_cast<uint16_t>(std::clamp(d.nDurationSeconds, 1, 63)),
                      static_cast<uint16_t>(d.bSendText ? 1 : 0), static_cast<uint16_t>(d.bSendXds ? 1 : 0)};
}

void StoreWinkDefaults(const WinkDefaults& d, CConfiguration& cfg) {
  cfg.m_WinkDefaultDuration = std::clamp(d.nDurationSeconds, 1, 63);
  cfg.m_WinkDefaultSendText = d.bSendText ? 1 : 0;
  cfg.m_WinkDefaultSendXds = d.bSendXds ? 1 : 0;
}

// An empty result means the values are valid, as with the other functions here that return a
// message.
std::string CheckWinkDefaults(const WinkDefaults& d) {
  if (d.nDurationSeconds < 1 || d.nDurationSeconds > 63) return "The duration must be 1 to 63 seconds.";
  if (!d.bSendText && !d.bSendXds) return "A short trigger must be sent on T2, in XDS, or both.";
  return {};
}

WinkTriggerFields FieldsOfWinkTrigger(const CWinkTrigger& t) {
  WinkTriggerFields f;
  f.strName = Utf16ToUtf8(t.m_strName);
  f.nSeconds = t.GetSendSeconds();
  // The trigger stores no send flags; an empty text stands for not sent. CheckWinkTrigger does the
  // reverse and leaves the text out when its flag is off.
  f.bSendText = !t.m_strText.empty();
  f.strText = t.m_strText;
  f.bSendXds = !t.m_strXds.empty();
  f.strXds = t.m_strXds;
  return f;
}

WinkTriggerFields NewWinkTriggerFields(const WinkDefaults& d) {
  WinkTriggerFields f;
  f.nSeconds = d.nDurationSeconds;
  f.bSendText = d.bSendText;
  f.bSendXds = d.bSendXds;
  return f;
}

// Writes to out only after all checks have passed, so the caller's trigger is unchanged on an
// error. Text whose flag is off is neither checked nor stored.
std::string CheckWinkTrigger(const WinkTriggerFields& f, int nTimeCodeMode, CWinkTrigger& out) {
  const std::u16string name = Utf8ToUtf16(f.strName);
  // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
  // as two.
  if (name.empty() || name.size() > 40) return "Enter a name of 1 to 40 characters for the short trigger.";
  if (f.nSeconds < 1 || f.nSeconds > 63) return "The duration must be 1 to 63 seconds.";
  if (!f.bSendText && !f.bSendXds) return "A short trigger must be sent on T2, in XDS, or both.";
  if (f.bSendText && (f.strText.empty() || f.strText.size() > 64 || !IsPrintableAscii(f.strText)))
    return "The T2 text must be 1 to 64 printable ASCII characters.";
  if (f.bSendXds && (f.strXds.empty() || f.strXds.size() > 32 || !IsPrintableAscii(f.strXds)))
    return "The XDS data must be 1 to 32 printable ASCII characters.";
  out = CWinkTrigger();
  out.m_strName = name;
  out.m_nTimeCodeMode = nTimeCodeMode;
  // The duration is stored in frames of the given mode: 5 seconds at 30 frames a second become
  // 150.
  out.m_nDurationFrames = static_cast<uint32_t>(f.nSeconds * CTimecode::FramesPerSecondOf(nTimeCodeMode));
  if (f.bSendText) out.m_strText = f.strText;
  if (f.bSendXds) out.m_strXds = f.strXds;
  return {};
}

// Lists the row's triggers first, checked and in row order, then the rest of the pool unchecked.
// Row ids 7, 0, 7, 3 and a pool of 3, 5, 7 give 7 and 3 checked, then 5 unchecked.
CWinkSelectRules::CWinkSelectRules(const CWinkTriggerList& pool, const std::vector<uint16_t>& rowIds) {
  for (uint16_t id : rowIds) {
    if (id == 0 || std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.wId == id; }))
      continue;
    CWinkTrigger t;
    // An id the pool does not know still gets an entry with a placeholder name. It keeps its id,
    // so Commit hands it back unchanged if it stays checked.
    if (!pool.GetById(id, t)) t.m_strName = u"Trigger " + AsciiToUtf16(std::to_string(id)) + u" (not defined)";
    m_entries.push_back({id, t, true});
  }
  for (uint16_t id : pool.GetIds()) {
    if (std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.wId == id; })) continue;
    CWinkTrigger t;
    if (pool.GetById(id, t)) m_entries.push_back({id, t, false});
  }
}

std::string CWinkSelectRules::LineText(const CWinkTrigger& t) {
  std::string s = Utf16ToUtf8(t.m_strName) + "  (" + std::to_string(t.GetSendSeconds()) + " s";
  if (!t.m_strText.empty()) s += ", T2";
  if (!t.m_strXds.empty()) s += ", XDS";
  return s + ")";
}

// A trigger equal to a listed one checks that entry instead of making a second. A new one has id 0
// until Commit gets it a real one. Returns the index of the entry in both cases.
int CWinkSelectRules::Add(const CWinkTrigger& t) {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (SameTrigger(m_entries[i].trigger, t)) {
      m_entries[i].bChecked = true;
      return static_cast<int>(i);
    }
  m_entries.push_back({0, t, true});
  return static_cast<int>(m_entries.size()) - 1;
}

void CWinkSelectRules::Replace(int nEntry, const CWinkTrigger& t) {
  if (nEntry < 0 || nEntry >= static_cast<int>(m_entries.size())) return;
  Entry& e = m_entries[static_cast<size_t>(nEntry)];
  if (SameTrigger(e.trigger, t)) return;
  // The changed trigger loses its id, so Commit looks for or adds it as a separate trigger, and
  // rows that use the old id are not affected. An edit without a change returns above and keeps
  // the id.
  e.wId = 0;
  e.trigger = t;
}

void CWinkSelectRules::SetChecked(int nEntry, bool bChecked) {
  if (nEntry >= 0 && nEntry < static_cast<int>(m_entries.size())) m_entries[static_cast<size_t>(nEntry)].bChecked = bChecked;
}

// Entries without an id are resolved here, and only if they are checked. The caller's ids are
// replaced at the very end, so they stay as they were when this returns false.
bool CWinkSelectRules::Commit(CWinkTriggerList& pool, std::vector<uint16_t>& ids, std::string& strError) const {
  std::vector<uint16_t> out;
  for (const Entry& e : m_entries) {
    if (!e.bChecked) continue;
    uint16_t id = e.wId;
    if (id == 0 && !pool.FindOrAdd(e.trigger, id)) {
      strError = "The short trigger could not be added: the program holds the largest number of triggers it can.";
      return false;
    }
    // Two entries can end up with the same id, for instance after one was edited to equal another,
    // and the row takes each id once.
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  ids = std::move(out);
  return true;
}

// ---- V-chip ----

const std::vector<const char*>& VChipRatingNames(int nSystem) {
  // The position of a name is the stored rating value, so the order must not change. The list
  // sizes also set the upper limit in SetVChipRatingOf. Unknown systems are treated as US TV here
  // and in the two functions below.
  static const std::vector<const char*> kMpaa = {"N/A", "G", "PG", "PG-13", "R", "NC-17", "X", "Not Rated"};
  static const std::vector<const char*> kTv = {"N/A", "TV-Y", "TV-Y7", "TV-G", "TV-PG", "TV-14", "TV-MA"};
  static const std::vector<const char*> kCanEng = {"E", "C", "C8+", "G", "PG", "14+", "18+"};
  static const std::vector<const char*> kCanFre = {"E", "G", "8 ans+", "13 ans+", "16 ans+", "18 ans+"};
  switch (nSystem) {
    case kVChipMpaa: return kMpaa;
    case kVChipCanadianEnglish: return kCanEng;
    case kVChipCanadianFrench: return kCanFre;
    default: return kTv;
  }
}

int VChipRatingOf(const CVChipTrigger& t, int nSystem) {
  switch (nSystem) {
    case kVChipMpaa: return t.m_nMpaaRating;
    case kVChipCanadianEnglish: return t.m_nCanEngRating;
    case kVChipCanadianFrench: return t.m_nCanFreRating;
    default: return t.m_nTVRating;
  }
}

void SetVChipRatingOf(CVChipTrigger& t, int nSystem, int nValue) {
  // The US TV list has 7 names, so 9 becomes 6 and -1 becomes 0.
  const int n = std::clamp(nValue, 0, static_cast<int>(VChipRatingNames(nSystem).size()) - 1);
  switch (nSystem) {
    case kVChipMpaa: t.m_nMpaaRating = static_cast<int16_t>(n); break;
    case kVChipCanadianEnglish: t.m_nCanEngRating = static_cast<int16_t>(n); break;
    case kVChipCanadianFrench: t.m_nCanFreRating = static_cast<int16_t>(n); break;
    default: t.m_nTVRating = static_cast<int16_t>(n); break;
  }
}

// Content flags apply to the US TV system alone, and there the rating decides which of them are
// allowed.
bool VChipContentEnabled(const CVChipTrigger& t, uint16_t wBit) {
  return t.m_nRatingSystem == kVChipUsTv && CFormGridCore::ContentFlagAllowed(wBit, t.m_nTVRating);
}

// The order matters: the flags are checked last because VChipContentEnabled reads the system and
// the TV rating, which must be in range by then.
void NormaliseVChipTrigger(CVChipTrigger& t) {
  t.m_nRatingSystem = static_cast<int16_t>(std::clamp<int>(t.m_nRatingSystem, kVChipMpaa, kVChipCanadianFrench));
  // Reading each rating and writing it back sends it through the clamp, including those of systems
  // not selected.
  for (int s = kVChipMpaa; s <= kVChipCanadianFrench; ++s) SetVChipRatingOf(t, s, VChipRatingOf(t, s));
  // Keeps the low four bits, so 0x1F becomes 0x0F.
  t.m_wContentFlags &= 0x0F;
  if (t.m_nRatingSystem == kVChipUsTv)
    for (uint16_t bit : kVChipContentOrder)
      if (!VChipContentEnabled(t, bit)) t.m_wContentFlags &= static_cast<uint16_t>(~bit);
}

VChipPropertiesFields FieldsOfVChipProperties(const CVChipTriggerList& pool) {
  VChipPropertiesFields f;
  f.strNetworkName = Utf16ToUtf8(pool.m_strNetworkName);
  f.strCallLetters = Utf16ToUtf8(pool.m_strCallLetters);
  f.packets = pool.m_packets;
  f.bSendTwice = (pool.m_wSendOptions & kVChipSendTwice) != 0;
  return f;
}

// All checks come before the first write, so a message means the pool is unchanged. Both names may
// be empty.
std::string StoreVChipProperties(const VChipPropertiesFields& f, CVChipTriggerList& pool) {
  if (f.strNetworkName.size() > 32 || !IsPrintableAscii(f.strNetworkName))
    return "The network name must be at most 32 printable ASCII characters.";
  if (f.strCallLetters.size() > 6 || !IsPrintableAscii(f.strCallLetters))
    return "The call letters must be at most 6 printable ASCII characters.";
  for (int c = 0; c < kVChipPacketClassCount; ++c)
    if (f.packets[static_cast<size_t>(c)].m_nIntervalSeconds < 1 ||
        f.packets[static_cast<size_t>(c)].m_nIntervalSeconds > 3600)
      return std::string("The send interval of the ") + VChipPacketClassName(c) + " must be 1 to 3600 seconds.";
  pool.m_strNetworkName = Utf8ToUtf16(f.strNetworkName);
  pool.m_strCallLetters = Utf8ToUtf16(f.strCallLetters);
  pool.m_packets = f.packets;
  // Changes this one bit and keeps the other send options.
  if (f.bSendTwice)
    pool.m_wSendOptions |= kVChipSendTwice;
  else
    pool.m_wSendOptions &= static_cast<uint16_t>(~kVChipSendTwice);
  return {};
}

// The names are lower case because StoreVChipProperties puts them in the middle of a sentence.
const char* VChipPacketClassName(int nClass) {
  switch (nClass) {
    case kVChipPacketContentAdvisory: return "content advisory";
    case kVChipPacketProgramLength: return "program length";
    case kVChipPacketProgramName: return "program name";
    case kVChipPacketNetworkName: return "network name";
    case kVChipPacketCallLetters: return "call letters";
    default: return "";
  }
}
