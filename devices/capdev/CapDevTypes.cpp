// Caption-device context: initialisation, device type selection with its port defaults, the validity check,
// the type names and the capability predicates.
#include <cstring>

#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"

namespace {

// Port defaults of a type; kKeep leaves the block's value as it is.
constexpr int32_t kKeep = -1;

// IoAddress and ByteDelay are tested against kKeep one by one, while Baud decides for the whole
// serial group. The PC-Codi row therefore keeps the serial settings yet sets a delay of 0 and the
// address 0x1A8.
struct PortDefaults {
  int32_t Baud, DataBits, Parity, ByteDelay;
  int32_t IoAddress;    // kKeep, or the value (the common defaults apply only when Baud is not kKeep)
};

// A row carries no type number: its position in kTypes is the number, so rows must stay in the
// order of the kCapDev constants. Too few rows would still compile and leave null names at the
// end.
struct TypeRecord {
  const char* LongName;
  const char* ShortName;
  CapDevFamily Family;
  PortDefaults Port;
};

// Builds a row for a type with serial settings; each such row gets the same I/O address, 0x3F8.
constexpr PortDefaults P(int32_t baud, int32_t bits, int32_t parity, int32_t delay) {
  return {baud, bits, parity, delay, 0x3F8};
}
constexpr int32_t kOdd = 1, kNone = 0;
// Leaves the port fields of the previously selected type in place; CapDevSetType still changes the
// type, name and transport fields.
constexpr PortDefaults kUnchanged = {kKeep, kKeep, kKeep, kKeep, kKeep};

// Indexed by CaptionDeviceType.
constexpr TypeRecord kTypes[kCapDevTypeCount] = {
    {"EEG DE 241CG", "EEG DE 241CG", CapDevFamily::ModeCmd608, P(1200, 7, kOdd, 1)},
    {"EEG DE132/352", "EEG DE132/352", CapDevFamily::Decoder, P(1200, 7, kOdd, 1)},
    {"Ultech DisplayaCap", "DisplayaCap", CapDevFamily::Ultech, P(9600, 8, kNone, 0)},
    {"SoftTouch Hubcap", "SoftTouch Hubcap", CapDevFamily::Hubcap, P(9600, 8, kNone, 0)},
    {"Generic Decoders", "Generic Decoders", CapDevFamily::Decoder, P(1200, 7, kOdd, 17)},
    {"Link PDE-890/ENC-896", "Link 890/896", CapDevFamily::Link, P(1200, 8, kNone, 0)},
    {"Microvideo Encoder", "Microvideo Encoder", CapDevFamily::ModeCmd608, P(1200, 8, kOdd, 1)},
    {"EEG EN270 Smart Encoder II", "EEG EN270", CapDevFamily::Eeg, P(1200, 7, kOdd, 0)},
    {"Evertz Encoder", "Evertz Encoder", CapDevFamily::Evertz, P(9600, 8, kNone, 1)},
    {"Ultech InsertaCap", "InsertaCap", CapDevFamily::Ultech, P(9600, 8, kNone, 0)},
    {"Link Decoders", "Link Decoders", CapDevFamily::Link, P(1200, 7, kOdd, 0)},
    {"Norpak Encoders", "Norpak Encoders", CapDevFamily::Norpak, P(9600, 8, kNone, 0)},
    {"Ultech UDE400", "UDE400", CapDevFamily::Ultech, P(9600, 8, kNone, 0)},
    {"Chyron Codi", "Chyron Codi", CapDevFamily::Card, P(19200, 8, kNone, 0)},
    {"Chyron PC-Codi", "Chyron PC-Codi", CapDevFamily::Card, {kKeep, kKeep, kKeep, 0, 0x1A8}},
    {"Spruce DVDMaestro", "Spruce DVDMaestro", CapDevFamily::None, kUnchanged},
    {"Daikin Scenarist", "Daikin Scenarist", CapDevFamily::None, kUnchanged},
    {"ULTECH DV2000/ITVinjector USF/UYC", "ULTECH DV2000/ITVinjector USF/UYC", CapDevFamily::None, kUnchanged},
    {"MagniCoder Pro", "MagniCoder Pro", CapDevFamily::None, P(19200, 8, kNone, 0)},
    {"Sonic Solutions", "Sonic Solutions", CapDevFamily::None, P(1200, 7, kOdd, 1)},
    {"GP500 TextGrabber", "GP500 TextGrabber", CapDevFamily::Gp500, P(9600, 8, kNone, 0)},
    {"Link PCE-845D/PDR-885/PDP-886", "Link 845/885/886", CapDevFamily::Link, P(1200, 8, kNone, 0)},
    {"EEG EN370 Desk Top Encoder", "EEG EN370", CapDevFamily::Eeg, P(1200, 7, kOdd, 0)},
    {"EEG EN470 Smart Encoder III", "EEG EN470", CapDevFamily::Eeg, P(1200, 7, kOdd, 0)},
    {"SoftTouch Hubcap (Mag)", "Hubcap (Mag)", CapDevFamily::ModeCmd608, P(9600, 8, kNone, 0)},
    {"Ultech EDS400", "EDS400", CapDevFamily::Ultech, P(9600, 8, kNone, 0)},
    {"Generic Encoder", "Generic Encoder", CapDevFamily::Eeg, P(1200, 7, kOdd, 0)},
    {"Pinnacle Impression DVD Pro", "Pinnacle Impression", CapDevFamily::None, kUnchanged},
    {"DVD CVC", "DVD CVC", CapDevFamily::None, kUnchanged},
    {"Generic DVD", "Generic DVD", CapDevFamily::None, kUnchanged},
    {"Chyron Digital PC-Codi", "Digital PC-Codi", CapDevFamily::Card, {kKeep, kKeep, kKeep, 0, 0}},
    {"MagniCoder Premier", "MagniCoder Premier", CapDevFamily::None, P(19200, 8, kNone, 0)},
    {"ULTECH SG401 (cap decoder mode)", "ULTECH SG401 (cap decoder mode)", CapDevFamily::NoCmd608,
     P(9600, 8, kNone, 0)},
    {"Virtual Encoder", "Virtual Encoder", CapDevFamily::NoCmd608, P(9600, 8, kNone, 0)},
    {"Time Code Device w L21 capture", "TimeCode w L21 capture", CapDevFamily::ModeCmd608, P(1200, 7, kOdd, 1)},
    {"Evertz Encoder (XON)", "Evertz Encoder (XON)", CapDevFamily::Evertz, P(9600, 8, kNone, 1)},
    {"Text Output", "Text Output", CapDevFamily::NoCmd608, P(9600, 8, kNone, 0)},
    {"Special Encoder", "Special Encoder", CapDevFamily::Evertz, P(9600, 8, kNone, 1)},
    {"DSP-1000", "DSP-1000", CapDevFamily::Dsp1000, P(9600, 8, kNone, 0)},
    {"Apple DVD Studio Pro", "Apple DVD Studio Pro", CapDevFamily::None, kUnchanged},
    {"Link HDE3000 USF/UYC", "Link HDE3000 USF/UYC", CapDevFamily::None, kUnchanged},
    {"Blu-ray", "Blu-ray", CapDevFamily::None, kUnchanged},
    {"vBrick", "vBrick", CapDevFamily::NoCmd608, P(9600, 8, kNone, 0)},
    {"Link PDR-885 V1.1L", "Link PDR-885 V1.1L", CapDevFamily::Link, P(1200, 8, kNone, 0)},
    {"Wohler", "Wohler", CapDevFamily::NoCmd608, P(38400, 8, kNone, 0)},
    {"SkyMicro", "SkyMicro", CapDevFamily::NoCmd608, P(38400, 8, kNone, 0)},
    {"Generic Subtitles", "Generic Subtitles", CapDevFamily::None, kUnchanged},
    {"DirecTV GLA", "DirecTV GLA", CapDevFamily::NoCmd608, P(9600, 8, kNone, 0)},
    {"Cavena STU", "Cavena STU", CapDevFamily::NoCmd608, P(9600, 8, kNone, 0)},
    {"Morvane Fleetmoor Live", "Morvane Fleetmoor Live", CapDevFamily::Evertz, P(9600, 8, kNone, 0)},
};

// Guards signed type numbers before they index kTypes; negative values fail as well as 50 and
// above.
bool InRange(int type) { return type >= 0 && type < kCapDevTypeCount; }

// strncpy writes no terminator when the text fills the limit, so the last byte is set by hand.
// Longer text is cut: a Name of 36 bytes holds 35 characters. The size must be at least 1, or size
// - 1 wraps around.
void CopyText(char* out, size_t size, const char* text) {
  std::strncpy(out, text, size - 1);
  out[size - 1] = '\0';
}

// Same order as the caption colour numbers 1 to 8, but counted from zero: red is colour 5 and
// entry 4 here.
const CapDevRgb kDefaultCardColors[8] = {{0, 0, 191},   {0, 191, 191}, {0, 191, 0},   {191, 0, 191},
                                         {191, 0, 0},   {191, 191, 0}, {216, 216, 216}, {0, 0, 0}};

}  // namespace

// None is also the family of valid types such as 15, so this result does not tell a bad type from
// a good one.
CapDevFamily CapDevGetFamily(int type) {
  return InRange(type) ? kTypes[type].Family : CapDevFamily::None;
}

// The unsigned index lets one comparison reject negative numbers too, since -1 arrives as a huge
// value. The result is never null and points to static text that the caller must not free.
const char* CapDevGetName(unsigned index) {
  return index < static_cast<unsigned>(kCapDevTypeCount) ? kTypes[index].LongName : "???";
}

const char* CapDevGetShortName(unsigned index) {
  return index < static_cast<unsigned>(kCapDevTypeCount) ? kTypes[index].ShortName : "???";
}

// Needs no range check, because each listed number lies within 0 to 49 and anything else gives
// false.
bool CapDevIsSubtitleDevice(int type) {
  return (type >= 13 && type <= 19) || (type >= 27 && type <= 31) || (type >= 39 && type <= 41) || type == 46;
}

// Types 20 and 34 are neither caption nor subtitle devices. The range check matters here: without
// it type 50 would pass, as it matches none of the exclusions.
bool CapDevIsCaptionDevice(int type) {
  return InRange(type) && type != 20 && type != 34 && !CapDevIsSubtitleDevice(type);
}

// Every type listed is also a subtitle device; 13, 14, 18, 30 and 31 are the subtitle devices that
// are not file formats.
bool CapDevIsFileFormat(int type) {
  switch (type) {
    case 15: case 16: case 17: case 19: case 27: case 28: case 29: case 39: case 40: case 41: case 46:
      return true;
    default:
      return false;
  }
}

// Subtitle devices, type 20 and out-of-range numbers are already refused by CapDevIsCaptionDevice.
bool CapDevIsEncoder(int type) {
  return CapDevIsCaptionDevice(type) && type != 0 && type != 1 && type != 4 && type != 24 && type != 34;
}

// Excludes the file formats plus the card types 14 and 30. Serial values in kTypes do not decide
// this: type 19 has a 1200 baud row but uses no port.
bool CapDevUsesComPort(int type) {
  if (!InRange(type)) return false;
  return !((type >= 14 && type <= 17) || type == 19 || (type >= 27 && type <= 30) || (type >= 39 && type <= 41) ||
           type == 46);
}

// The list is opt-in, so a new type reports false until it is added. The family is no guide: of
// the Eeg types 7, 22, 23 and 26 only 23 is listed.
bool CapDevSupportsXds(int type) {
  if (!CapDevIsCaptionDevice(type)) return false;
  switch (type) {
    case 2: case 5: case 8: case 9: case 10: case 11: case 12: case 21: case 23: case 25: case 35: case 37:
    case 43:
      return true;
    default:
      return false;
  }
}

// The stamp is tested before the type, because Type means nothing in a block that was never
// initialised. The code is only returned; the block's Status is not written.
int CapDevCheckBlock(const CaptionDeviceBlock* pBlock) {
  if (pBlock == nullptr || pBlock->Stamp != kCapDevStamp) return kCapDevStatusBadBlock;
  if (!InRange(pBlock->Profile.Type)) return kCapDevStatusBadType;
  return kCapDevStatusOk;
}

// Only the counters are reset; old bytes stay in Out and count as unused. The pointer comes back
// unchanged, null included, so the call can be nested in another.
CaptionDeviceBlock* CapDevClearOutput(CaptionDeviceBlock* pBlock) {
  if (pBlock != nullptr) {
    pBlock->OutLen = 0;
    pBlock->ExtraCount = 0;
  }
  return pBlock;
}

// Does not test for null; CapDevInit and CapDevSetType do so before calling. CardVideoInsert,
// CardTextSlot and SubtitleCard keep their values.
void CapDevCardDefaults(CaptionDeviceBlock* pBlock) {
  pBlock->NormalFont = 2;
  pBlock->ItalicsFont = 0;
  pBlock->BoldFont = 0;
  pBlock->HorizShift = 115;
  pBlock->DefFadeNum = 7;
  pBlock->DispFrame = 1;
  pBlock->MessageNum = 1;
  pBlock->CharsPerSec = 75;
  pBlock->FixVideo = 1;
  pBlock->EnaNTSC = 1;
  pBlock->CardInitialised = 0;
  pBlock->CardKeyed = 0;
  for (CodiFontRecord& f : pBlock->CardFonts) {
    // Clearing the whole record also resets WidthsValid and CharWidths, so no widths of an earlier
    // font survive.
    std::memset(&f, 0, sizeof f);
    f.FontType = 1;
    CopyText(f.Name, sizeof f.Name, "Not Loaded");
  }
  for (int i = 0; i < 8; ++i) {
    pBlock->CardColors[i] = kDefaultCardColors[i];
    pBlock->CardEdgeColors[i] = {0, 0, 0};
  }
  // The loaded driver library (CardDriver) is left to its owner.
  pBlock->CardCurrentFont = -1;
}

void CapDevToggleCardPage(CaptionDeviceBlock* pBlock) {
  if (pBlock == nullptr) return;
  int t = pBlock->Profile.Type;
  if (t != 13 && t != 14 && t != 30) return;
  // Any value other than 1 becomes 1, so a stray value returns to the valid pages 1 and 2.
  pBlock->DispFrame = pBlock->DispFrame == 1 ? 2 : 1;
}

// Neither closes nor clears an open connection: Handle, IsOpen and Socket are left alone. Choosing
// a card type again puts its fonts, colours and card settings back to their defaults.
void CapDevSetType(CaptionDeviceBlock* pBlock, unsigned type) {
  if (pBlock == nullptr) return;
  CaptionDeviceProfile& p = pBlock->Profile;
  const bool known = type < static_cast<unsigned>(kCapDevTypeCount);
  const TypeRecord& rec = kTypes[known ? type : 0];
  // A type above 49 is stored as given, so that every checked entry point refuses the block.
  p.Type = static_cast<int32_t>(type);
  pBlock->Compatibility = 3;
  const PortDefaults& d = rec.Port;
  // With kKeep the earlier values stand: type 15 chosen after type 13 still has 19200 baud.
  if (d.Baud != kKeep) {
    p.ComPort = 1;
    p.Irq = 4;
    p.StopBits = 1;
    p.Baud = d.Baud;
    p.DataBits = d.DataBits;
    p.Parity = d.Parity;
  }
  if (d.IoAddress != kKeep) p.IoAddress = static_cast<uint16_t>(d.IoAddress);
  if (d.ByteDelay != kKeep) p.ByteDelay = d.ByteDelay;
  CopyText(p.Name, sizeof p.Name, known ? rec.LongName : "???");
  p.HandleLent = 0;
  p.TapiDevice = 0;
  p.Transport = 0;
  p.Overlapped = 0;
  // Must follow the ByteDelay step, as it also has to reflect a kept delay. Type 4 sets 17 ms and
  // ByteWise 1; choosing type 15 next keeps both, while type 7 sets both to 0.
  p.ByteWise = p.ByteDelay != 0 ? 1 : 0;
  // Has to come after Transport is reset to 0; these two types use a TCP socket despite their
  // serial defaults.
  if (type == 48 || type == 49) p.Transport = 2;
  pBlock->CharsPerLine = 32;
  if (type == 13 || type == 14 || type == 30) CapDevCardDefaults(pBlock);
}

// Wipes the whole block, including the SubtitleCard, Link and CardDriver pointers and any open
// handle, without releasing them. Owners must therefore close connections before calling it again
// and attach their pointers afterwards.
void CapDevInit(CaptionDeviceBlock* pBlock) {
  if (pBlock == nullptr) return;
  std::memset(pBlock, 0, sizeof *pBlock);
  pBlock->Stamp = kCapDevStamp;
  pBlock->BlankFrames = 2;
  pBlock->CharsPerLine = 32;
  pBlock->FramesPerSec = 30;
  pBlock->DefForgndIndex = 7;
  pBlock->EnaBlankFrames = 1;
  pBlock->EnaCharAttribs = 1;
  pBlock->MarkTimecode = 1;
  pBlock->SendCaptionData = 1;
  pBlock->SendWebTv = 1;
  pBlock->SendWink = 1;
  pBlock->SendVChip = 1;
  pBlock->Channel = kCapChanCC1;
  pBlock->RollUpLines = 3;
  pBlock->Compatibility = 3;
  CopyText(pBlock->Field2Str, sizeof pBlock->Field2Str, "F2");
  CopyText(pBlock->ChannelInit, sizeof pBlock->ChannelInit, "EF1L21");
  CapDevSetChannelBytes(pBlock);
  pBlock->IndentCode = 0x70;
  pBlock->PassthroughMask = kCapChanAll;
  pBlock->MonitorMsg = 0xFFFFFFFFu;
  // Called directly because type 0, selected next, is no card type and so would leave the card
  // fields zero.
  CapDevCardDefaults(pBlock);
  // Gives a fresh block 1200 baud, 7 data bits, odd parity and a 1 ms delay, hence ByteWise 1.
  CapDevSetType(pBlock, 0);
  pBlock->Profile.Handle = 0;
  pBlock->Profile.IsOpen = 0;
  pBlock->Profile.Socket = 0;
}
