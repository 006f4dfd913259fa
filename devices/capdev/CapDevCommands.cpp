// Device family command sets: the mode, reset, channel-select, pass-through, retrieval and XDS commands with
// which each encoder maker frames CEA-608 caption data, the initialisation sequence sent at open, and the
// table of each family's routines.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/ICapDevLink.h"
#include "devices/capdev/ICapDevSubtitleCard.h"

// Implemented with the Hubcap and DSP-1000 protocols.
void CapDevHubcapCommand(CaptionDeviceBlock* pBlock, uint8_t addr, uint8_t mode);
// These are linked by signature alone: a parameter list that differs from the definition declares
// another overload, which compiles here and then fails at link time. Change both sides together.
void CapDevHubcapStyle(CaptionDeviceBlock* pBlock);
void CapDevHubcapPreamble(CaptionDeviceBlock* pBlock);
void CapDevHubcapEnqFlag(CaptionDeviceBlock* pBlock);
void CapDevDspReset(CaptionDeviceBlock* pBlock);

// The families' caption style and rows (with the layout) and their erase and end of caption (with the 608
// rules), for the family table.
void CapDev608CaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows);
void CapDevHubcapCaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows);
void CapDevCardCaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows);
void CapDevDspCaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows);
void CapDev608CaptionRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text, int count,
                          const uint16_t* attribs);
void CapDevHubcapCaptionRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text, int count,
                             const uint16_t* attribs);
void CapDevCardCaptionRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text, int count,
                           const uint16_t* attribs);
bool CapDev608EraseDisplay(CaptionDeviceBlock* pBlock, bool send);
bool CapDevHubcapEraseDisplay(CaptionDeviceBlock* pBlock, bool send);
bool CapDevCardEraseDisplay(CaptionDeviceBlock* pBlock, bool send);
bool CapDevQuietEraseDisplay(CaptionDeviceBlock* pBlock, bool send);
bool CapDev608EndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send);
bool CapDevHubcapEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send);
bool CapDevCardEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send);
bool CapDevDspEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send);
bool CapDevQuietEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send);

namespace {

// Control bytes that frame the ASCII commands below: most of these commands open with SOH and a
// digit or letter and close with CR, while ETX goes in front of a mode text. They are of type
// char, so they pick the single-character overload of Cmd::Add.
constexpr char SOH = 0x01, ETX = 0x03, ACK = 0x06, BEL = 0x07, CR = 0x0D;

// A command text of at most kCapDevCmdSize - 1 bytes; a text that would not fit is marked, never cut.
struct Cmd {
  // Stays zero-terminated after each Add, and the zero fill means Store can copy the whole array
  // without carrying stale bytes into the block.
  char Text[kCapDevCmdSize] = {};
  int Len = 0;
  // Once set it stays set, and it passes to any command this one is added to. Text then holds only
  // the part that fitted, so a caller has to test Full before storing or sending; AppendCmd and
  // StoreCommands do this.
  bool Full = false;

  // One byte is kept for the terminator, so the last accepted character leaves Len at
  // kCapDevCmdSize - 1. The function returns the object itself so that a command can be written as
  // one chain.
  Cmd& Add(char c) {
    if (Len + 1 >= kCapDevCmdSize) {
      Full = true;
      return *this;
    }
    Text[Len++] = c;
    Text[Len] = '\0';
    return *this;
  }
  Cmd& Add(const char* s) {
    for (; *s; ++s) Add(*s);
    return *this;
  }
  // Copies by Len and not up to a terminator, so a zero byte inside the added command would
  // survive. An empty command adds nothing, which lets the preambles chain channel lists that may
  // be empty.
  Cmd& Add(const Cmd& c) {
    for (int i = 0; i < c.Len; ++i) Add(c.Text[i]);
    Full = Full || c.Full;
    return *this;
  }
};

// The digit after "3 " in the mode texts: '3' when DoubleCodes is set, otherwise '2'.
char DoubleDigit(const CaptionDeviceBlock* pBlock) { return pBlock->DoubleCodes ? '3' : '2'; }

// True only when every one of the given bits is set, unlike a plain mask test, which is true for
// one. The list builders use it to shorten a complete field to its field name.
bool AllBits(unsigned mask, unsigned bits) { return (mask & bits) == bits; }

// ---- Channel lists -----------------------------------------------------------------------------------------

Cmd EegList(char digit, unsigned mask) {
  // An empty mask gives an empty command, not a bare SOH and CR. Otherwise each field is named as
  // a whole when all its channels are present and channel by channel when not: digit '7' with CC1
  // and T2 gives SOH "7 CC1 T2" CR, and with all of field 1 it gives SOH "7 F1" CR.
  Cmd c;
  if (mask == 0) return c;
  c.Add(SOH).Add(digit);
  if (AllBits(mask, kCapChanField1)) {
    c.Add(" F1");
  } else {
    if (mask & kCapChanCC1) c.Add(" CC1");
    if (mask & kCapChanCC2) c.Add(" CC2");
    if (mask & kCapChanT1) c.Add(" T1");
    if (mask & kCapChanT2) c.Add(" T2");
  }
  if (AllBits(mask, kCapChanField2)) {
    c.Add(" F2");
  } else {
    if (mask & kCapChanCC3) c.Add(" CC3");
    if (mask & kCapChanCC4) c.Add(" CC4");
    if (mask & kCapChanT3) c.Add(" T3");
    if (mask & kCapChanT4) c.Add(" T4");
  }
  return c.Add(CR);
}

Cmd NorpakList(char digit, unsigned mask) {
  // Names follow each other without spaces, so digit '6' with CC1 and T1 gives SOH "6 C1T1" CR.
  // When all eight low bits are set the names are left out and the command is just the digit, a
  // space and CR.
  Cmd c;
  if (mask == 0) return c;
  c.Add(SOH).Add(digit).Add(' ');
  if (!AllBits(mask, 0xFF)) {
    if (mask & kCapChanCC1) c.Add("C1");
    if (mask & kCapChanCC2) c.Add("C2");
    if (mask & kCapChanT1) c.Add("T1");
    if (mask & kCapChanT2) c.Add("T2");
    if (mask & kCapChanCC3) c.Add("C3");
    if (mask & kCapChanCC4) c.Add("C4");
    if (mask & kCapChanT3) c.Add("T3");
    if (mask & kCapChanT4) c.Add("T4");
  }
  return c.Add(CR);
}

Cmd EvertzList(char digit, unsigned mask) {
  // This syntax knows whole fields only: CC1 alone and all of field 1 both give " F1". Callers
  // therefore cannot address a single channel through it.
  Cmd c;
  if (mask == 0) return c;
  c.Add(SOH).Add(digit);
  if (CapDevHasField1(mask)) c.Add(" F1");
  if (CapDevHasField2(mask)) c.Add(" F2");
  return c.Add(CR);
}

// Ultech field command for field 1, field 2 or both (field 0).
Cmd UltechField(int type, char digit, unsigned mask, int field) {
  Cmd c;
  // Types 12 and 25 address a field as O0 or O2 followed by channel names; the other types name
  // just F1 or F2. The same test is made in UltechModeText, UltechReset and UltechXds, so a new
  // type of this kind has to be added in all of them.
  const bool oSyntax = type == 12 || type == 25;
  if ((field == 0 || field == 1) && CapDevHasField1(mask)) {
    if (oSyntax) {
      c.Add(SOH).Add(digit).Add(" O0 ");
      if (mask & kCapChanCC1) c.Add("C1 ");
      if (mask & kCapChanCC2) c.Add("C2 ");
      if (mask & kCapChanT1) c.Add("T1 ");
      if (mask & kCapChanT2) c.Add("T2 ");
      c.Add(CR);
    } else {
      c.Add(SOH).Add(digit).Add(" F1").Add(CR);
    }
  }
  // A separate command, so a mask with both fields yields two complete commands in one text. The
  // O2 prefix already selects field 2, so its channels reuse the names of field 1: CC3 with digit
  // '7' gives SOH "7 O2 C1 " CR.
  if ((field == 0 || field == 2) && CapDevHasField2(mask)) {
    if (oSyntax) {
      c.Add(SOH).Add(digit).Add(" O2 ");
      if (mask & kCapChanCC3) c.Add("C1 ");
      if (mask & kCapChanCC4) c.Add("C2 ");
      if (mask & kCapChanT3) c.Add("T1 ");
      if (mask & kCapChanT4) c.Add("T2 ");
      c.Add(CR);
    } else {
      c.Add(SOH).Add(digit).Add(" F2").Add(CR);
    }
  }
  return c;
}

// ---- Mode texts ------------------------------------------------------------------------------------------------

Cmd FieldModeText(const CaptionDeviceBlock* pBlock, const char* f1, const char* f2) {
  // Field 1 wins when the channel mask covers both fields, and f2 is used for anything without a
  // field 1 channel. With DoubleCodes off, a CC1 channel and the names used here, the text is SOH
  // "3 2 F1" CR.
  Cmd c;
  c.Add(SOH).Add("3 ").Add(DoubleDigit(pBlock)).Add(CapDevHasField1(pBlock->Channel) ? f1 : f2).Add(CR);
  return c;
}

Cmd EegModeText(const CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  // Only types 22 and 23 name the field in the mode command; the other types get the same text for
  // either field.
  if (type == 22 || type == 23) return FieldModeText(pBlock, " F1", " F2");
  Cmd c;
  return c.Add(SOH).Add("3 ").Add(DoubleDigit(pBlock)).Add(CR);
}

Cmd NorpakModeText(const CaptionDeviceBlock* pBlock) { return FieldModeText(pBlock, " F1", " F2"); }

Cmd EvertzModeText(const CaptionDeviceBlock* pBlock) {
  // Type 37 can name single channels here, while the others get the plain field text. A complete
  // field is shortened to F1 or F2; any other mix is listed in table order, captions before text
  // channels, so CC1 with T1 gives " C1 T1".
  const unsigned ch = pBlock->Channel;
  if (pBlock->Profile.Type != 37) return FieldModeText(pBlock, " F1", " F2");
  Cmd c;
  c.Add(SOH).Add("3 ").Add(DoubleDigit(pBlock));
  if (AllBits(ch, kCapChanField1)) {
    c.Add(" F1");
  } else if (AllBits(ch, kCapChanField2)) {
    c.Add(" F2");
  } else {
    static const struct { unsigned Bit; const char* Name; } kNames[] = {
        {kCapChanCC1, " C1"}, {kCapChanCC2, " C2"}, {kCapChanCC3, " C3"}, {kCapChanCC4, " C4"},
        {kCapChanT1, " T1"},  {kCapChanT2, " T2"},  {kCapChanT3, " T3"},  {kCapChanT4, " T4"},
        {kCapChanXds, " XD"}};
    for (const auto& n : kNames)
      if (ch & n.Bit) c.Add(n.Name);
  }
  return c.Add(CR);
}

Cmd UltechModeText(const CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  const unsigned ch = pBlock->Channel;
  const bool oSyntax = type == 12 || type == 25;
  // Field 1 is preferred when both are present. A mask without a channel in either field leaves
  // the text empty, so the caller may end up with ETX alone.
  Cmd c;
  if (CapDevHasField1(ch))
    c.Add(SOH).Add("3 ").Add(DoubleDigit(pBlock)).Add(oSyntax ? " O0" : " F1").Add(CR);
  else if (CapDevHasField2(ch))
    c.Add(SOH).Add("3 ").Add(DoubleDigit(pBlock)).Add(oSyntax ? " O2" : " F2").Add(CR);
  return c;
}

Cmd LinkModeText(const CaptionDeviceBlock* pBlock) {
  // The digit combines the field being captioned with whether the other field is passed through:
  // captions in field 1 give '3' with field 2 passed and '1' without, captions in field 2 give '5'
  // and '2'. PassthroughMask must therefore be current before this is called. These commands carry
  // no CR.
  const unsigned ch = pBlock->Channel;
  Cmd c;
  if (CapDevHasField1(ch))
    c.Add(SOH).Add(CapDevHasField2(pBlock->PassthroughMask) ? '3' : '1');
  else if (CapDevHasField2(ch))
    c.Add(SOH).Add(CapDevHasField1(pBlock->PassthroughMask) ? '5' : '2');
  // A second command, added only when control codes are not to be doubled.
  if (!pBlock->DoubleCodes) c.Add(SOH).Add('Q');
  return c;
}

// The generic 608 mode command: ETX SOH "3 2", the field-2 text for field-2 channels, CR.
Cmd GenericModeCmd(const CaptionDeviceBlock* pBlock) {
  Cmd c;
  // The field text is taken from Field2Str and used only for field 2 channels. If it held "F2"
  // with DoubleCodes off, the result would be ETX SOH "3 2 F2" CR; a separating space is put in
  // only when the text does not bring its own.
  c.Add(ETX).Add(SOH).Add("3 ").Add(DoubleDigit(pBlock));
  // Works on a local copy with a forced terminator, because Field2Str may fill its array
  // completely and Add reads up to a zero byte.
  char f2[sizeof pBlock->Field2Str];
  std::memcpy(f2, pBlock->Field2Str, sizeof f2);
  f2[sizeof f2 - 1] = '\0';
  if (CapDevHasField2(pBlock->Channel) && f2[0] != '\0') {
    if (f2[0] != ' ') c.Add(' ');
    c.Add(f2);
  }
  return c.Add(CR);
}

void Store(char* field, int32_t* pLen, const Cmd& c) {
  // Copies the full fixed size, so field must hold at least kCapDevCmdSize bytes. ModeCopy is
  // stored with a null pLen and so has no length of its own; its end is the terminator.
  std::memcpy(field, c.Text, kCapDevCmdSize);
  if (pLen != nullptr) *pLen = c.Len;
}

// A family's mode text after ETX.
Cmd EtxModeText(const Cmd& modeText) {
  Cmd c;
  return c.Add(ETX).Add(modeText);
}

bool AppendCmd(CaptionDeviceBlock* pBlock, const Cmd& c) {
  // An oversized command is refused as a whole, since half a command could leave the device
  // waiting for its end. An error already in Status is kept, so the first failure is the one
  // reported.
  if (c.Full) {
    if (pBlock->Status == kCapDevStatusOk) pBlock->Status = kCapDevStatusOutputFull;
    return false;
  }
  return CapDevAppend(pBlock, c.Text, static_cast<size_t>(c.Len));
}

// Appends a command that was built (not an empty one).
void AppendIfAny(CaptionDeviceBlock* pBlock, const Cmd& c) {
  if (c.Len > 0 || c.Full) AppendCmd(pBlock, c);
}

bool AppendStored(CaptionDeviceBlock* pBlock, char* field, int32_t len) {
  // Terminates the stored field before use, since strlen is the fallback when the length is
  // negative or too large. A valid length is taken as given and may count one zero byte past the
  // text, which is how the Microvideo pad gets sent.
  field[kCapDevCmdSize - 1] = '\0';
  if (len < 0 || len >= kCapDevCmdSize) len = static_cast<int32_t>(std::strlen(field));
  return CapDevAppend(pBlock, field, static_cast<size_t>(len));
}

// 608 Erase Displayed Memory and Erase Non-displayed Memory, as control pairs.
void AppendEdmEnm(CaptionDeviceBlock* pBlock) {
  // CtrlMisc is the first byte of both pairs and belongs to the current channel, so SetChannel or
  // CapDevSetChannelBytes must have run for the channel whose captions are to be erased.
  CapDevAppendControl(pBlock, pBlock->CtrlMisc, 0x2C);
  CapDevAppendControl(pBlock, pBlock->CtrlMisc, 0x2E);
}

void SetChannel(CaptionDeviceBlock* pBlock, unsigned mask) {
  // Channel has to be stored first, because CapDevSetChannelBytes gets nothing but the block to
  // derive the channel's control bytes from. Writing Channel directly would leave those bytes at
  // the previous channel.
  pBlock->Channel = static_cast<uint16_t>(mask);
  CapDevSetChannelBytes(pBlock);
}

int FieldOf(unsigned mask) {
  // Field 1 takes precedence for a mask that spans both, so CapDevSetChannel treats such a mask as
  // being in field 1. The result 0 stands for no channel in either field.
  if (CapDevHasField1(mask)) return 1;
  if (CapDevHasField2(mask)) return 2;
  return 0;
}

bool WaitsForAck(const CaptionDeviceBlock* pBlock) {
  // Only the listed types are waited for, and NoAckWait or transport 1 turns the wait off for them
  // too. A type added here makes CapDevSendInit and CapDevReset fail whenever CapDevWaitAck does.
  const int t = pBlock->Profile.Type;
  if (pBlock->NoAckWait || pBlock->Profile.Transport == 1) return false;
  return t == 7 || t == 11 || t == 13 || t == 14 || t == 22 || t == 23 || t == 30;
}

bool NeedCard(CaptionDeviceBlock* pBlock) {
  // The card functions go through this before using the pointer. A missing card is reported
  // through Status, which the calling function checks afterwards.
  if (pBlock->SubtitleCard != nullptr) return true;
  pBlock->Status = kCapDevStatusNoCard;
  return false;
}

bool IsTextPacket(uint16_t code) {
  // The high byte of a code is the packet class and the low byte its type. The codes listed here
  // carry characters and go out as text in AppendXdsData; for example 0x0113 is text and 0x0104 is
  // not.
  return code == 0x0103 || (code >= 0x0110 && code <= 0x0117) || code == 0x0501 || code == 0x0502;
}

}  // namespace

// ---- Preamble ------------------------------------------------------------------------------------------------

namespace {

// Stores the mode, mode copy and reset commands; when one did not fit, none is stored and Status says so.
void StoreCommands(CaptionDeviceBlock* pBlock, const Cmd& mode, const Cmd& copy, const Cmd& reset) {
  // All three are checked before the first is stored, so the block never holds a new mode command
  // next to an old reset command.
  if (mode.Full || copy.Full || reset.Full) {
    pBlock->Status = kCapDevStatusOutputFull;
    return;
  }
  Store(pBlock->ModeCmd, &pBlock->ModeLen, mode);
  Store(pBlock->ModeCopy, nullptr, copy);
  Store(pBlock->ResetCmd, &pBlock->ResetLen, reset);
}

void EegPreamble(CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  const unsigned ch = pBlock->Channel;
  // The mode command is a chain: '7' for the channels passed through, '6' for the caption channel,
  // then the mode text. The caption channel is taken out of the first list so that it cannot
  // appear in both. ModeCopy gets only ETX and the mode text, without the lists.
  Cmd mode, reset;
  mode.Add(ETX);
  // Type 23 is told the video standard first: PAL for the value 1 and NTSC for any other.
  if (type == 23) mode.Add(SOH).Add("U ").Add(pBlock->VideoStandard == 1 ? "PAL" : "NTSC").Add(CR);
  mode.Add(EegList('7', pBlock->PassthroughMask & ~ch & kCapChanAll)).Add(EegList('6', ch)).Add(EegModeText(pBlock));
  reset.Add(ACK).Add(ACK);
  StoreCommands(pBlock, mode, EtxModeText(EegModeText(pBlock)), reset);
}

void NorpakPreamble(CaptionDeviceBlock* pBlock) {
  const unsigned ch = pBlock->Channel;
  // The caption channel is removed from the block's own mask and not just from a local copy, so
  // later calls such as NorpakPassthroughOn see the reduced mask.
  pBlock->PassthroughMask = static_cast<uint16_t>(pBlock->PassthroughMask & ~ch);
  const unsigned pass = pBlock->PassthroughMask;
  Cmd mode, reset;
  // The '6' list is the complement of the '7' list: each channel not passed through is named
  // there, not only the caption channel. With nothing passed through, the '7' list is empty and
  // disappears from the command.
  mode.Add(ETX).Add(NorpakList('7', pass)).Add(NorpakList('6', ~pass & kCapChanAll)).Add(NorpakModeText(pBlock));
  reset.Add(ETX);
  StoreCommands(pBlock, mode, EtxModeText(NorpakModeText(pBlock)), reset);
}

void LinkPreamble(CaptionDeviceBlock* pBlock) {
  // Mode and copy are the same text, since this family has no channel lists to leave out.
  const Cmd mode = LinkModeText(pBlock);
  Cmd reset;
  reset.Add(SOH).Add('0');
  StoreCommands(pBlock, mode, mode, reset);
}

void EvertzPreamble(CaptionDeviceBlock* pBlock) {
  const unsigned ch = pBlock->Channel;
  Cmd mode, reset;
  mode.Add(ETX).Add(EvertzList('7', pBlock->PassthroughMask & ~ch & kCapChanAll)).Add(EvertzList('6', ch));
  mode.Add(EvertzModeText(pBlock));
  reset.Add(ETX).Add(ACK).Add(ACK);
  StoreCommands(pBlock, mode, EtxModeText(EvertzModeText(pBlock)), reset);
}

void UltechPreamble(CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  const unsigned ch = pBlock->Channel;
  // The block keeps its mask trimmed to the known channels, while the caption channel is taken out
  // only of the local p. PassthroughMask itself may thus still contain the caption channel
  // afterwards.
  pBlock->PassthroughMask &= kCapChanAll;
  unsigned p = pBlock->PassthroughMask;
  if (p & ch) p &= ~ch;
  Cmd mode, reset;
  // Type 2 gets no channel lists. For the others a '7' command goes out only for a field that also
  // carries the caption channel, naming the remaining channels of that field that are passed
  // through.
  if (type != 2) {
    if (CapDevHasField1(ch) && CapDevHasField1(p)) mode.Add(UltechField(type, '7', p, 1));
    if (CapDevHasField2(ch) && CapDevHasField2(p)) mode.Add(UltechField(type, '7', p, 2));
    if (CapDevHasField1(ch) && AllBits(p, kCapChanField1)) mode.Add(UltechField(type, '6', ch, 1));
    if (CapDevHasField2(ch) && AllBits(p, kCapChanField2)) mode.Add(UltechField(type, '6', ch, 2));
  }
  mode.Add(ETX).Add(UltechModeText(pBlock));
  reset.Add(ACK).Add(ACK);
  StoreCommands(pBlock, mode, EtxModeText(UltechModeText(pBlock)), reset);
}

void ModeCmdPreamble(CaptionDeviceBlock* pBlock) {
  // Used for mode and copy alike. ModeCmdChannelSelect builds the same text again when the channel
  // changes, so the two have to keep using one builder.
  const Cmd mode = GenericModeCmd(pBlock);
  Cmd reset;
  reset.Add(ACK).Add(ACK);
  StoreCommands(pBlock, mode, mode, reset);
}

void DecoderPreamble(CaptionDeviceBlock* pBlock) {
  Cmd mode, reset;
  // Mode and reset are raw two-byte codes, each sent twice, and not SOH texts. Each pair is
  // written out in full because AppendStored sends the bytes exactly as they are stored.
  mode.Add(0x01).Add(0x02).Add(0x01).Add(0x02);
  reset.Add(0x03).Add(0x04).Add(0x03).Add(0x04);
  StoreCommands(pBlock, mode, mode, reset);
}

void Gp500Preamble(CaptionDeviceBlock* pBlock) {
  Cmd mode, reset;
  mode.Add(SOH).Add('N').Add(CR);
  reset.Add(SOH).Add('X').Add(CR);
  // An empty command is stored as the copy, which leaves ModeCopy all zeros.
  StoreCommands(pBlock, mode, Cmd(), reset);
}

// Unlike the other builders this one stores no command and writes a zero byte straight to the
// output. CapDevSendInit clears the output again for type 38 before it calls CapDevDspReset, so
// the byte is not part of that sequence.
void DspPreamble(CaptionDeviceBlock* pBlock) { CapDevAppendByte(pBlock, 0); }

}  // namespace

// The 608 types without commands, the subtitle card and the types without bytes have no preamble; the
// Hubcap stores its own.
bool CapDevBuildPreamble(CaptionDeviceBlock* pBlock) {
  // Prepares the block and stores commands; sending is left to the caller. Everything stored
  // before is wiped first, so a family without a builder ends with ModeLen and ResetLen at 0 and
  // not with the commands of a device used earlier.
  if (!CapDevValidate(pBlock)) return false;
  const CapDevFamilyOps& ops = CapDevGetFamilyOps(pBlock->Profile.Type);
  pBlock->ModeLen = 0;
  pBlock->ResetLen = 0;
  std::memset(pBlock->ModeCmd, 0, sizeof pBlock->ModeCmd);
  std::memset(pBlock->ModeCopy, 0, sizeof pBlock->ModeCopy);
  std::memset(pBlock->ResetCmd, 0, sizeof pBlock->ResetCmd);
  // Unknown bits are dropped before the zero test, so a mask made only of such bits also falls
  // back to CC1. This must come before CapDevSetChannelBytes and the family builder, which both
  // read Channel.
  pBlock->Channel &= kCapChanAll;
  if (pBlock->Channel == 0) pBlock->Channel = kCapChanCC1;
  pBlock->PassthroughOn = 0;
  // Start values for live captioning. Families with ResetsLiveState false keep what the block
  // holds; the Hubcap is one of them, so its address and mode are not touched here.
  if (ops.ResetsLiveState) {
    CapDevSetChannelBytes(pBlock);
    pBlock->IndentCode = 0x70;
    pBlock->PrevIndentCode = 0;
    pBlock->LiveAttr = 0;
    pBlock->LiveColumn = 0;
    pBlock->LastRollUpRow = 0;
    pBlock->HubcapAddr = 0;
    pBlock->HubcapMode = 0;
    pBlock->HubcapFlag = 0;
    pBlock->NoRepeatSpecials = 0;
  }
  // Runs last because the builders read the channel, the pass-through mask and the cleared command
  // fields. They return nothing, so their failure is seen in Status alone.
  if (ops.BuildPreamble != nullptr) ops.BuildPreamble(pBlock);
  return pBlock->Status == kCapDevStatusOk;
}

void CapDevBuildMicrovideoMode(CaptionDeviceBlock* pBlock) {
  // Replaces the stored mode command with SOH, the text from ChannelInit and CR. Other types and a
  // null block are left as they are. CapDevSendInit has to call it after CapDevBuildPreamble,
  // which would otherwise wipe the result.
  if (pBlock == nullptr || pBlock->Profile.Type != kCapDevMicrovideo) return;
  char init[sizeof pBlock->ChannelInit];
  std::memcpy(init, pBlock->ChannelInit, sizeof init);
  init[sizeof init - 1] = '\0';
  Cmd c;
  c.Add(SOH).Add(init).Add(CR);
  Store(pBlock->ModeCmd, nullptr, c);
  Store(pBlock->ModeCopy, nullptr, c);
  // An odd length sends the terminating 0 byte as a pad.
  pBlock->ModeLen = c.Len + (c.Len % 2);
}

// ---- Initialisation and reset --------------------------------------------------------------------------------

bool CapDevSendInit(CaptionDeviceBlock* pBlock, bool send, bool withReset) {
  // Builds the whole opening sequence in the output buffer: reset if wanted, mode command, then
  // the two erase commands or a replacement that depends on the type. With send false the bytes
  // stay in the buffer for the caller. Whatever the buffer held before is lost.
  if (!CapDevValidate(pBlock)) return false;
  CapDevClearOutput(pBlock);
  const int type = pBlock->Profile.Type;
  // These types never get the reset command here, whatever the caller asks for.
  if (type == 5 || type == 21 || type == 43) withReset = false;
  if (!CapDevBuildPreamble(pBlock)) return false;
  if (withReset && pBlock->ResetLen > 0 && !pBlock->SupressEncoderReset)
    AppendStored(pBlock, pBlock->ResetCmd, pBlock->ResetLen);
  AppendStored(pBlock, pBlock->ModeCmd, pBlock->ModeLen);
  if (type == kCapDevMicrovideo) {
    // The preamble's own mode command is already in the output at this point, so the Microvideo
    // command follows it and does not replace it there. It does replace it in the block, where
    // later resends read it.
    CapDevBuildMicrovideoMode(pBlock);
    AppendStored(pBlock, pBlock->ModeCmd, pBlock->ModeLen);
    if (pBlock->OutLen == 0) return false;
  }
  // Recorded before anything is sent, so that a following CapDevSetChannel within the same field
  // does not send a mode command again.
  pBlock->LastChannelSent = pBlock->Channel;
  const CapDevFamily family = CapDevGetFamily(type);
  // Types in this branch get no caption erase. Three groups have a start sequence of their own:
  // type 20 sends its mode command without the reset, type 38 sends the DSP reset in place of
  // everything built so far, and the card types let the card object append its bytes.
  if (type == 3 || family == CapDevFamily::None || type == 36 || type == 42 || type == 44 || type == 45 ||
      type == 48 || type == 20 || type == 38 || CapDevIsCardType(type)) {
    if (type == 20) {
      CapDevClearOutput(pBlock);
      AppendStored(pBlock, pBlock->ModeCmd, pBlock->ModeLen);
    } else if (type == 38) {
      CapDevClearOutput(pBlock);
      CapDevDspReset(pBlock);
    } else if (CapDevIsCardType(type)) {
      if (NeedCard(pBlock)) pBlock->SubtitleCard->BuildInit(pBlock);
    }
  } else if ((type == 8 || type == 21 || type == 43) && pBlock->RetrieveMode) {
    // A device opened for retrieval gets nothing from here: the output is dropped and the call
    // succeeds without sending. The commands built above remain stored in the block, and
    // CapDevStartRetrieval sends what starts the retrieval.
    CapDevClearOutput(pBlock);
    return pBlock->Status == kCapDevStatusOk;
  } else {
    CapDevAppendEraseDisplayed(pBlock);
    CapDevAppendEraseNonDisplayed(pBlock);
  }
  if (pBlock->Status != kCapDevStatusOk) return false;
  if (send && pBlock->OutLen > 0) {
    // The bytes have to be out before the wait, since the acknowledgement answers them. A wait
    // that fails makes the whole initialisation fail even though the bytes were sent.
    if (!CapDevFinish(pBlock, true)) return false;
    if (WaitsForAck(pBlock) && !CapDevWaitAck(pBlock)) return false;
  }
  return pBlock->Status == kCapDevStatusOk;
}

namespace {

void EegReset(CaptionDeviceBlock* pBlock) {
  // Sends '7' for the caption channel together with the channels passed through, so the encoder
  // stops replacing any of them. ETX and CR come first to end a mode or command that is still
  // open.
  Cmd c;
  AppendCmd(pBlock, c.Add(ETX).Add(CR).Add(EegList('7', (pBlock->PassthroughMask | pBlock->Channel) & kCapChanAll)));
}

void NorpakReset(CaptionDeviceBlock* pBlock) {
  // The channel names are written out because NorpakList would leave them out for a full mask.
  Cmd c;
  AppendCmd(pBlock, c.Add(ETX).Add(CR).Add(SOH).Add("7 C1C2T1T2C3C4T3T4").Add(CR));
}

void LinkReset(CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  Cmd c;
  // In retrieval mode the two types get the '@' command that CapDevStartRetrieval also sends
  // before its channel letters; otherwise they get the '0' command.
  if ((type == 21 || type == 43) && pBlock->RetrieveMode)
    c.Add(SOH).Add('@').Add(CR);
  else
    c.Add(SOH).Add('0').Add(CR);
  AppendCmd(pBlock, c);
}

void EvertzReset(CaptionDeviceBlock* pBlock) {
  Cmd c;
  // In retrieval mode BEL and CR are sent, the same bytes with which CapDevStartRetrieval opens
  // for type 8. Otherwise both the caption field and the fields passed through are set to '7'.
  if (pBlock->RetrieveMode)
    c.Add(BEL).Add(CR);
  else
    c.Add(ETX).Add(CR).Add(EvertzList('7', (pBlock->PassthroughMask | pBlock->Channel) & kCapChanAll));
  AppendCmd(pBlock, c);
}

void UltechReset(CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  Cmd c;
  if (type == 12 || type == 25)
    c.Add(ETX).Add(CR).Add(SOH).Add("7O0C1C2T1T2").Add(CR).Add(SOH).Add("7O2C1C2T1T2").Add(CR);
  else
    c.Add(ETX).Add(CR).Add(SOH).Add("7F1").Add(CR).Add(SOH).Add("7F2").Add(CR);
  AppendCmd(pBlock, c);
}

void ModeCmdReset(CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  // Types 0 and 6 leave the acknowledgement bytes out when the encoder reset is suppressed.
  if (!((type == 0 || type == 6) && pBlock->SupressEncoderReset))
    AppendStored(pBlock, pBlock->ResetCmd, pBlock->ResetLen);
}

void DecoderReset(CaptionDeviceBlock* pBlock) {
  // Type 1 sends its stored reset; the others put the same two bytes through CapDevAppendControl.
  if (pBlock->Profile.Type == 1)
    AppendStored(pBlock, pBlock->ResetCmd, pBlock->ResetLen);
  else
    CapDevAppendControl(pBlock, 0x03, 0x04);
}

void Gp500Reset(CaptionDeviceBlock* pBlock) {
  Cmd c;
  AppendCmd(pBlock, c.Add(SOH).Add('X').Add(CR));
}

void HubcapReset(CaptionDeviceBlock* pBlock) {
  // The mask 0xEF takes bit 0x10 out of the mode and leaves the rest, so 0x52 becomes 0x42.
  // HubcapPassthroughOn sends the same command.
  CapDevHubcapCommand(pBlock, pBlock->HubcapAddr, pBlock->HubcapMode & 0xEF);
}

void CardReset(CaptionDeviceBlock* pBlock) {
  if (NeedCard(pBlock)) pBlock->SubtitleCard->BuildReset(pBlock);
}

}  // namespace

bool CapDevReset(CaptionDeviceBlock* pBlock, bool send) {
  // Clears the output and lets the family append its reset. A family that has a reset routine but
  // appends nothing makes the call return false, which happens for types 0 and 6 when the encoder
  // reset is suppressed.
  if (!CapDevValidate(pBlock)) return false;
  CapDevClearOutput(pBlock);
  const int type = pBlock->Profile.Type;
  const CapDevFamilyOps& ops = CapDevGetFamilyOps(type);
  if (ops.Reset == nullptr) return true;   // the types without a reset succeed without sending anything
  ops.Reset(pBlock);
  if (pBlock->Status != kCapDevStatusOk || pBlock->OutLen == 0) return false;
  if (send) {
    if (!CapDevFinish(pBlock, true)) return false;
    // Gives the device time to carry out the reset before the next command reaches it; subtitle
    // devices are not waited for.
    if (!CapDevIsSubtitleDevice(type)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (WaitsForAck(pBlock) && !CapDevWaitAck(pBlock)) return false;
  }
  return true;
}

// ---- Channel selection ---------------------------------------------------------------------------------------

namespace {

// EEG, Norpak, Evertz and Ultech: ETX alone for XDS; otherwise ETX and the family's mode text for the new
// channel, kept as the mode copy.
void EtxChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask, Cmd (*modeText)(const CaptionDeviceBlock*)) {
  Cmd c;
  // Applies only when XDS is the sole bit. Channel and its control bytes stay as they were, so the
  // caption channel is still known after the packet. A mask that combines XDS with a caption
  // channel takes the other branch.
  if (mask == kCapChanXds) {
    c.Add(ETX);
  } else {
    SetChannel(pBlock, mask);
    c = EtxModeText(modeText(pBlock));
    if (!c.Full) Store(pBlock->ModeCopy, nullptr, c);
  }
  AppendCmd(pBlock, c);
}

void EegChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) {
  EtxChannelSelect(pBlock, mask, EegModeText);
}

void NorpakChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) {
  EtxChannelSelect(pBlock, mask, NorpakModeText);
}

void EvertzChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) {
  EtxChannelSelect(pBlock, mask, EvertzModeText);
}

void UltechChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) {
  EtxChannelSelect(pBlock, mask, UltechModeText);
}

void LinkChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) {
  // XDS needs no command here, and without new bytes CapDevBuildChannelSelect leaves
  // LastChannelSent alone.
  if (mask == kCapChanXds) return;
  SetChannel(pBlock, mask);
  AppendCmd(pBlock, LinkModeText(pBlock));
}

void ModeCmdChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) {
  SetChannel(pBlock, mask);
  // Microvideo is left out because its mode command comes from ChannelInit and not from the
  // channel; its stored command is simply sent again.
  if (pBlock->Profile.Type != kCapDevMicrovideo) {
    // The mode command names the field ("F2"), so it is built for the new channel.
    Cmd c = GenericModeCmd(pBlock);
    if (!c.Full) {
      Store(pBlock->ModeCmd, &pBlock->ModeLen, c);
      Store(pBlock->ModeCopy, nullptr, c);
    }
  }
  AppendStored(pBlock, pBlock->ModeCmd, pBlock->ModeLen);
}

void DecoderChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) {
  SetChannel(pBlock, mask);
  // Only type 1 has a command to send. The other types change their channel bytes silently, so
  // LastChannelSent is not updated for them.
  if (pBlock->Profile.Type == 1) AppendStored(pBlock, pBlock->ModeCmd, pBlock->ModeLen);
}

void NoCmdChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) { SetChannel(pBlock, mask); }

void HubcapChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) {
  pBlock->Channel = static_cast<uint16_t>(mask);   // takes effect at the next preamble
}

void DspChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask) { CapDevAppendByte(pBlock, 0); }

}  // namespace

bool CapDevBuildChannelSelect(CaptionDeviceBlock* pBlock, unsigned mask, bool send) {
  // Appends to whatever the output already holds and does not clear it, so a channel change can
  // sit in front of caption bytes in one transmission. A mask without known channels is refused
  // before the block is changed.
  if (!CapDevValidate(pBlock)) return false;
  mask &= kCapChanAll;
  if (mask == 0) return false;
  const int before = pBlock->OutLen;
  const CapDevFamilyOps& ops = CapDevGetFamilyOps(pBlock->Profile.Type);
  if (ops.ChannelSelect != nullptr) ops.ChannelSelect(pBlock, mask);
  // The length is compared because several families select a channel without sending anything.
  // LastChannelSent tracks what the device was told, not what the block is set to.
  if (pBlock->OutLen != before) pBlock->LastChannelSent = static_cast<uint16_t>(mask);
  return CapDevFinish(pBlock, send);
}

bool CapDevSetChannel(CaptionDeviceBlock* pBlock, unsigned mask, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  mask &= kCapChanAll;
  if (mask == 0) return false;
  // Going from CC1 to CC2 stays in field 1 and sends nothing, while CC1 to CC3 changes the field
  // and needs the family's command. After an XDS packet LastChannelSent is kCapChanXds, so the
  // comparison is then made against that and not against the last caption channel.
  if (mask == pBlock->LastChannelSent || FieldOf(mask) == FieldOf(pBlock->LastChannelSent)) {
    // The device is already in the field: only the data channel of the caption bytes changes.
    if (mask != kCapChanXds && CapDevGetFamily(pBlock->Profile.Type) != CapDevFamily::None) SetChannel(pBlock, mask);
    return true;
  }
  return CapDevBuildChannelSelect(pBlock, mask, send);
}

// ---- Pass-through ----------------------------------------------------------------------------------------

namespace {

bool EegPassthroughOn(CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  // The erase pairs come first, while the encoder still takes caption bytes: after ETX it would no
  // longer read them as captions, and the old caption would remain on screen. The other
  // pass-through routines that call AppendEdmEnm keep the same order.
  AppendEdmEnm(pBlock);
  Cmd c;
  c.Add(ETX);
  if (type == 22 || type == 23) c.Add(EegList('7', pBlock->Channel));
  AppendCmd(pBlock, c);
  return true;
}

bool NorpakPassthroughOn(CaptionDeviceBlock* pBlock) {
  const unsigned ch = pBlock->Channel;
  AppendEdmEnm(pBlock);
  Cmd c;
  c.Add(ETX);
  // The '7' list is sent only if some of the caption channels are not yet passed through. Because
  // NorpakPreamble takes the caption channel out of the mask, this is normally the case.
  if ((ch & pBlock->PassthroughMask) != ch) c.Add(NorpakList('7', ch));
  AppendCmd(pBlock, c);
  return true;
}

bool LinkPassthroughOn(CaptionDeviceBlock* pBlock) {
  const unsigned ch = pBlock->Channel;
  AppendEdmEnm(pBlock);
  const unsigned pass = pBlock->PassthroughMask;
  // The digit '0', which is also the reset command of this family, stays in place when the field
  // that is not captioned is already passed through.
  char digit = '0';
  if (CapDevHasField1(ch) && !CapDevHasField2(pass))
    digit = '4';
  else if (CapDevHasField2(ch) && !CapDevHasField1(pass))
    digit = '3';
  Cmd c;
  AppendCmd(pBlock, c.Add(SOH).Add(digit).Add(CR));
  return true;
}

bool EvertzPassthroughOn(CaptionDeviceBlock* pBlock) {
  AppendEdmEnm(pBlock);
  Cmd c;
  AppendCmd(pBlock, c.Add(ETX).Add(EvertzList('7', pBlock->Channel)));
  return true;
}

bool UltechPassthroughOn(CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  AppendEdmEnm(pBlock);
  Cmd c;
  // Type 2 gets the field commands without ETX, here and in UltechPassthroughOff. With field 0,
  // UltechField covers each field that the channel mask touches.
  if (type != 2) c.Add(ETX);
  c.Add(UltechField(type, '7', pBlock->Channel, 0));
  AppendIfAny(pBlock, c);
  return true;
}

// The generic 608 encoders and the decoders; the generic decoders (type 4) have no pass-through.
bool ModeCmdPassthroughOn(CaptionDeviceBlock* pBlock) {
  // Returning false makes CapDevPassthroughOn leave its flag at 0 although the call itself can
  // still succeed.
  if (pBlock->Profile.Type == 4) return false;
  AppendEdmEnm(pBlock);
  CapDevAppendByte(pBlock, ETX);
  // With the encoder reset suppressed only ETX and CR remain. Otherwise ACK ACK and SOH '7' go
  // between them as control pairs and not as plain text, so they are handled by
  // CapDevAppendControl like the caption codes.
  if (!pBlock->SupressEncoderReset) {
    CapDevAppendControl(pBlock, ACK, ACK);
    CapDevAppendControl(pBlock, SOH, '7');
  }
  CapDevAppendByte(pBlock, CR);
  return true;
}

bool HubcapPassthroughOn(CaptionDeviceBlock* pBlock) {
  CapDevHubcapStyle(pBlock);
  CapDevHubcapEnqFlag(pBlock);
  CapDevHubcapCommand(pBlock, pBlock->HubcapAddr, pBlock->HubcapMode & 0xEF);
  return true;
}

void EegPassthroughOff(CaptionDeviceBlock* pBlock) {
  Cmd c;
  // The '6' list takes the channel back before the mode text reopens captioning in it; this undoes
  // what the '7' list did.
  AppendCmd(pBlock, c.Add(EegList('6', pBlock->Channel)).Add(EtxModeText(EegModeText(pBlock))));
}

void NorpakPassthroughOff(CaptionDeviceBlock* pBlock) { AppendCmd(pBlock, EtxModeText(NorpakModeText(pBlock))); }

void LinkPassthroughOff(CaptionDeviceBlock* pBlock) { AppendIfAny(pBlock, LinkModeText(pBlock)); }

void EvertzPassthroughOff(CaptionDeviceBlock* pBlock) {
  Cmd c;
  AppendCmd(pBlock, c.Add(EvertzList('6', pBlock->Channel)).Add(EtxModeText(EvertzModeText(pBlock))));
}

void UltechPassthroughOff(CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  const unsigned ch = pBlock->Channel;
  Cmd c;
  if (type == 2)
    c.Add(UltechField(type, '6', ch, 0));
  else
    c.Add(ETX).Add(UltechField(type, '6', ch, 0)).Add(EtxModeText(UltechModeText(pBlock)));
  AppendIfAny(pBlock, c);
}

// The generic 608 encoders, the decoders and the Hubcap send their stored mode command again.
void StoredModePassthroughOff(CaptionDeviceBlock* pBlock) {
  if (pBlock->Profile.Type != 4) AppendStored(pBlock, pBlock->ModeCmd, pBlock->ModeLen);
}

}  // namespace

bool CapDevPassthroughOn(CaptionDeviceBlock* pBlock, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  const CapDevFamilyOps& ops = CapDevGetFamilyOps(pBlock->Profile.Type);
  // The flag follows what the family reports, and a family without the routine counts as not
  // supporting it. CapDevFinish runs in either case, so bytes already waiting in the output are
  // still handled.
  const bool has = ops.PassthroughOn != nullptr && ops.PassthroughOn(pBlock);
  pBlock->PassthroughOn = has ? 1 : 0;
  return CapDevFinish(pBlock, send);
}

bool CapDevPassthroughOff(CaptionDeviceBlock* pBlock, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  const CapDevFamilyOps& ops = CapDevGetFamilyOps(pBlock->Profile.Type);
  if (ops.PassthroughOff != nullptr) ops.PassthroughOff(pBlock);
  pBlock->PassthroughOn = 0;
  return CapDevFinish(pBlock, send);
}

// ---- Caption retrieval ---------------------------------------------------------------------------------

namespace {

// The Link retrieval letter of one field's channels given as field-1 bits (CC, CC, -, -, T, T): a letter per
// single channel, the last letter for any other combination.
char RetrievalLetter(unsigned m, const char* letters) {
  switch (m) {
    case kCapChanCC1: return letters[0];
    case kCapChanCC2: return letters[1];
    case kCapChanT1: return letters[2];
    case kCapChanT2: return letters[3];
    default: return letters[4];
  }
}

}  // namespace

bool CapDevStartRetrieval(CaptionDeviceBlock* pBlock, unsigned mask) {
  if (!CapDevValidate(pBlock)) return false;
  CapDevClearOutput(pBlock);
  const int type = pBlock->Profile.Type;
  const bool f1 = CapDevHasField1(mask);
  // Field 2 and XDS are treated alike when choosing the Hubcap and type 20 modes, since XDS
  // travels in field 2. The type 8 branch tests field 2 alone, so XDS by itself adds no command
  // there.
  const bool f2x = CapDevHasField2(mask) || (mask & kCapChanXds);
  Cmd c;
  switch (type) {
    case kCapDevHubcap:
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // The digit picks the fields: '2' for both, '1' for field 2 or XDS, '0' for everything else.
      // The pause before it separates the command from bytes sent earlier, and the address and
      // mode bytes for the chosen channel follow in CapDevHubcapCommand.
      c.Add(0x18).Add(0x18).Add(f1 && f2x ? '2' : (f2x ? '1' : '0')).Add(CR);
      AppendCmd(pBlock, c);
      CapDevHubcapCommand(pBlock, CapDevHasField2(mask) ? 0x81 : 0x01, (mask & kCapChanCC2) ? 0x42 : 0x02);
      break;
    case 8:
      c.Add(BEL).Add(CR);
      if (f1) c.Add(SOH).Add(pBlock->RetrieveFromOutputVideo ? "5 F1 O" : "5 F1").Add(CR);
      if (CapDevHasField2(mask)) c.Add(SOH).Add(pBlock->RetrieveFromOutputVideo ? "5 F2 O" : "5 F2").Add(CR);
      AppendCmd(pBlock, c);
      break;
    case 20:
      c.Add(SOH).Add(f1 && f2x ? 'M' : (f2x ? 'E' : 'O')).Add(CR);
      AppendCmd(pBlock, c);
      break;
    case 21:
    case 43: {
      c.Add(SOH).Add('@').Add(CR);
      // Each field gets its own letter command after the common '@'. The shift by two moves the
      // field 2 bits onto the field 1 positions so that one function serves both: CC3 becomes CC1
      // and gives 'E', and CC3 with T3 has no single letter and gives 'K'.
      const unsigned m1 = mask & kCapChanField1, m2 = mask & kCapChanField2;
      if (m1 != 0) {
        c.Add(SOH).Add(RetrievalLetter(m1, "ABCDJ")).Add(CR);
      }
      if (m2 != 0) {
        c.Add(SOH).Add(RetrievalLetter(m2 >> 2, "EFGHK")).Add(CR);
      }
      AppendCmd(pBlock, c);
      break;
    }
    default:
      return false;   // the device cannot retrieve captions
  }
  if (pBlock->Status != kCapDevStatusOk) return false;
  if (!CapDevFinish(pBlock, true)) return false;
  if (pBlock->Link != nullptr) pBlock->Link->Drain();
  return true;
}

// ---- XDS packets ----------------------------------------------------------------------------------------------

uint32_t CapDevXdsBit(uint16_t code) {
  // Each known code has a bit of its own in XdsActive, so packets can be marked and unmarked
  // independently. An unknown code gives 0, which changes nothing when it is set or cleared.
  switch (code) {
    case 0x0101: return 0x4;
    case 0x0102: return 0x10;
    case 0x0103: return 0x8;
    case 0x0104: return 0x20;
    case 0x0105: return 0x40;
    case 0x010C: return 0x20000;
    case 0x0501: return 0x1;
    case 0x0502: return 0x2;
    case 0x0D50: return 0x40000;
    default:
      // The eight codes take consecutive bits from 0x80 up: 0x0110 gives 0x80, 0x0113 gives 0x400
      // and 0x0117 gives 0x4000. The bits listed above lie outside this range.
      if (code >= 0x0110 && code <= 0x0117) return 0x80u << (code - 0x0110);
      return 0;
  }
}

namespace {

Cmd Printf(const char* format, int value) {
  // The format must consume exactly one int, as nothing checks it at run time. The results here
  // are short numbers, well within the 32 bytes.
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  Cmd c;
  return c.Add(text);
}

// The upper bound 65534 is shared by all families that use it, while lo decides where a format
// begins to apply.
bool InDuration(int d, int lo) { return d >= lo && d <= 65534; }

// Hours, minutes, seconds of a duration in seconds.
Cmd HmsText(int seconds) {
  char text[32];
  // 3725 seconds give "01.02.05". Hours are not limited to two digits; %02d only sets the minimum
  // width.
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  Cmd c;
  return c.Add(text);
}

Cmd EegDuration(int timingMode, int duration) {
  // Durations from 30 seconds up are written as a time in any timing mode, and mode 0 does so for
  // shorter ones too, with negative values taken as 0. In mode 1, 1 to 29 stay plain numbers, so
  // 10 gives "10" and 45 gives "00.00.45". All else becomes "-1".
  if (timingMode == 0 || InDuration(duration, 30)) return HmsText(duration < 0 ? 0 : duration);
  if (timingMode == 1 && InDuration(duration, 1)) return Printf("%d", duration);
  Cmd c;
  return c.Add("-1");
}

Cmd NorpakTime(int timingMode, int duration) {
  // Mode 1 writes the value in hexadecimal, so 255 becomes "FF". Mode 0 writes minutes and
  // seconds, so 125 becomes "002:05". Other modes, and values outside 1 to 65534 in mode 1, give
  // "-1".
  if (timingMode == 1 && InDuration(duration, 1)) return Printf("%X", duration);
  if (timingMode == 0) {
    const int s = duration < 0 ? 0 : duration;
    char text[32];
    std::snprintf(text, sizeof text, "%03d:%02d", s / 60, s % 60);
    Cmd c;
    return c.Add(text);
  }
  Cmd c;
  return c.Add("-1");
}

// The data of an EEG or Norpak insert: text packets in braces, other packets as hexadecimal bytes.
bool AppendXdsData(CaptionDeviceBlock* pBlock, uint16_t code, const uint8_t* data, int length) {
  // Text is copied unchanged between the braces. Other data doubles in length, two upper-case
  // digits per byte, so 0x41 0x0A becomes "410A"; this matters for the room left in the output.
  // Appending stops at the first failure.
  if (IsTextPacket(code)) {
    return CapDevAppendByte(pBlock, '{') && CapDevAppend(pBlock, data, static_cast<size_t>(length)) &&
           CapDevAppendByte(pBlock, '}');
  }
  for (int i = 0; i < length; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", data[i]);
    if (!CapDevAppend(pBlock, hex, 2)) return false;
  }
  return true;
}

// The XDS inserts and stops of each family. data holds length bytes; an insert without data has length 0.

void EegXds(CaptionDeviceBlock* pBlock, bool stop, uint16_t code, const uint8_t* data, int length, int timingMode,
            int duration, int extra) {
  // Within this family only type 23 takes packets; the others return without output.
  if (pBlock->Profile.Type != 23) return;
  Cmd c;
  c.Add(SOH).Add('P').Add(Printf("%04X", code));
  // A stop is the code alone: for 0x0103 it is SOH "P0103" CR. An insert goes on with a space and
  // the duration, then the data, and an optional second value before the closing CR.
  if (stop) {
    AppendCmd(pBlock, c.Add(CR));
    return;
  }
  c.Add(' ').Add(EegDuration(timingMode, duration)).Add(' ');
  AppendCmd(pBlock, c);
  if (length > 0) AppendXdsData(pBlock, code, data, length);
  if (extra != 0) {
    Cmd e;
    // Timing mode 1 is fixed here, so the extra value follows the rules for short numbers and
    // times whatever mode the packet itself uses.
    AppendCmd(pBlock, e.Add(' ').Add(EegDuration(1, extra)));
  }
  CapDevAppendByte(pBlock, CR);
}

void NorpakXds(CaptionDeviceBlock* pBlock, bool stop, uint16_t code, const uint8_t* data, int length,
               int timingMode, int duration, int extra) {
  Cmd c;
  c.Add(SOH).Add('P').Add(Printf("%04X", code));
  if (stop) {
    AppendCmd(pBlock, c.Add(CR));
    return;
  }
  c.Add(' ').Add(NorpakTime(timingMode, duration)).Add(' ');
  AppendCmd(pBlock, c);
  if (length > 0) AppendXdsData(pBlock, code, data, length);
  if (extra != 0) {
    Cmd e;
    // The extra value is always written in decimal, even when the duration before it is
    // hexadecimal.
    AppendCmd(pBlock, e.Add(' ').Add(Printf("%d", extra)));
  }
  Cmd end;
  AppendCmd(pBlock, end.Add(' ').Add(CR));
}

void LinkXds(CaptionDeviceBlock* pBlock, bool stop, uint16_t code, const uint8_t* data, int length, int timingMode,
             int duration, int extra) {
  // An insert without data is sent with '0', just like a stop, and ends after the type byte. The
  // command is made of raw bytes and not of text, so the class and type go out as values and not
  // as hexadecimal digits.
  const bool insert = !stop && length > 0;
  const uint8_t cls = static_cast<uint8_t>(code >> 8), typ = static_cast<uint8_t>(code & 0xFF);
  const uint8_t head[4] = {0x01, 'V', static_cast<uint8_t>(insert ? '1' : '0'), static_cast<uint8_t>(cls & 0x0F)};
  CapDevAppend(pBlock, head, 4);
  CapDevAppendByte(pBlock, typ & 0x0F);
  if (insert) {
    CapDevAppend(pBlock, data, static_cast<size_t>(length));
    CapDevAppendByte(pBlock, 0x0F);
    CapDevAppendByte(pBlock, CR);
  }
}

void EvertzXds(CaptionDeviceBlock* pBlock, bool stop, uint16_t code, const uint8_t* data, int length,
               int timingMode, int duration, int extra) {
  if (pBlock->Profile.Type == 49) return;
  Cmd c;
  c.Add(SOH).Add('P').Add(Printf("%04X", code));
  if (stop) {
    AppendCmd(pBlock, c.Add(CR));
    return;
  }
  c.Add(' ');
  // The timing mode plays no part here: a duration from 1 to 65534 is sent in decimal and anything
  // else as "9999".
  if (InDuration(duration, 1))
    c.Add(Printf("%d", duration));
  else
    c.Add("9999");
  c.Add(' ');
  // The device takes the packet's data from elsewhere; only the command is sent.
  if (length > 0) c.Add(CR);
  AppendCmd(pBlock, c);
}

void UltechXds(CaptionDeviceBlock* pBlock, bool stop, uint16_t code, const uint8_t* data, int length,
               int timingMode, int duration, int extra) {
  const int type = pBlock->Profile.Type;
  const uint8_t cls = static_cast<uint8_t>(code >> 8), typ = static_cast<uint8_t>(code & 0xFF);
  // A stop uses the same framing as an insert but without data bytes, so both syntaxes below need
  // no separate branch for it.
  const int n = stop ? 0 : length;
  if (type == 12 || type == 25) {
    const uint8_t head[4] = {0x01, '*', cls, typ};
    CapDevAppend(pBlock, head, 4);
    if (n > 0) CapDevAppend(pBlock, data, static_cast<size_t>(n));
    CapDevAppendByte(pBlock, CR);
  } else {
    // The literal is split in two because a hex escape takes all hex digits that follow: written
    // as one string, the '3' would become part of the escape and the SOH byte would be lost.
    CapDevAppendText(pBlock, "\x01" "3 5 F2\r");
    CapDevAppendByte(pBlock, cls);
    CapDevAppendByte(pBlock, typ);
    unsigned sum = cls + typ;
    for (int i = 0; i < n; ++i) sum += data[i];
    if (n > 0) CapDevAppend(pBlock, data, static_cast<size_t>(n));
    const uint8_t tail[4] = {static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0x7F), 0x0F, 0x0C, CR};
    CapDevAppend(pBlock, tail, 4);
  }
}

// Appends the family's XDS insert (data given) or stop (stop true) command.
void AppendXds(CaptionDeviceBlock* pBlock, bool stop, uint16_t code, const uint8_t* data, int length,
               int timingMode, int duration, int extra) {
  const CapDevFamilyOps& ops = CapDevGetFamilyOps(pBlock->Profile.Type);
  // Brings missing data and negative lengths to length 0, so the family routines may use data
  // whenever length is above 0 without testing the pointer again.
  if (data == nullptr || length <= 0) length = 0;
  if (ops.AppendXds != nullptr) ops.AppendXds(pBlock, stop, code, data, length, timingMode, duration, extra);
}

}  // namespace

bool CapDevSetXds(CaptionDeviceBlock* pBlock, uint16_t code, const uint8_t* data, int length, int timingMode,
                  int duration, int extra, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  if (CapDevSupportsXds(pBlock->Profile.Type))
    AppendXds(pBlock, false, code, data, length, timingMode, duration, extra);
  // Makes later calls of CapDevSetChannel compare with XDS, since the device may have left the
  // caption channel for the packet.
  pBlock->LastChannelSent = kCapChanXds;
  if (!CapDevFinish(pBlock, send)) return false;
  // Marked only after CapDevFinish has succeeded, so a failed transmission does not leave the
  // packet recorded as active. CapDevClearXds keeps the same order.
  pBlock->XdsActive |= CapDevXdsBit(code);
  return true;
}

bool CapDevClearXds(CaptionDeviceBlock* pBlock, uint16_t code, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  if (CapDevSupportsXds(pBlock->Profile.Type)) AppendXds(pBlock, true, code, nullptr, 0, 0, 0, 0);
  pBlock->LastChannelSent = kCapChanXds;
  if (!CapDevFinish(pBlock, send)) return false;
  pBlock->XdsActive &= ~CapDevXdsBit(code);
  return true;
}

bool CapDevSendWinkXds(CaptionDeviceBlock* pBlock, const uint8_t* data, int length, bool send) {
  // Wink packets use the fixed code 0x0D50 with timing mode 1 and both duration and extra at 1, so
  // an EEG or Norpak command carries "1" in both places.
  return CapDevSetXds(pBlock, 0x0D50, data, length, 1, 1, 1, send);
}

bool CapDevClearWinkXds(CaptionDeviceBlock* pBlock, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  const CapDevFamily family = CapDevGetFamily(pBlock->Profile.Type);
  // Only these two families are sent a stop for the wink packet. The others succeed here at once,
  // with XdsActive and LastChannelSent unchanged.
  if (family != CapDevFamily::Ultech && family != CapDevFamily::Link) return true;
  const bool ok = CapDevClearXds(pBlock, 0x0D50, send);
  // Repeated after CapDevClearXds, which leaves early when sending fails: for the wink packet the
  // bit is dropped even then, while the result still reports the failure.
  pBlock->XdsActive &= ~CapDevXdsBit(0x0D50);
  pBlock->LastChannelSent = kCapChanXds;
  return ok;
}

// ---- The family table ------------------------------------------------------------------------------------

namespace {

using F = CapDevFamily;

// One record per family, in the order of CapDevFamily.
constexpr CapDevFamilyOps kFamilyOps[] = {
    {.Family = F::None, .ResetsLiveState = false, .BuildPreamble = nullptr, .Reset = nullptr,
     .ChannelSelect = nullptr, .PassthroughOn = nullptr, .PassthroughOff = nullptr, .AppendXds = nullptr,
     .SetCaptionStyle = nullptr, .EncodeRows = nullptr, .EraseDisplay = CapDevQuietEraseDisplay,
     .EndOfCaption = CapDevQuietEndOfCaption},
    {.Family = F::ModeCmd608, .ResetsLiveState = true, .BuildPreamble = ModeCmdPreamble, .Reset = ModeCmdReset,
     .ChannelSelect = ModeCmdChannelSelect, .PassthroughOn = ModeCmdPassthroughOn,
     .PassthroughOff = StoredModePassthroughOff, .AppendXds = nullptr, .SetCaptionStyle = CapDev608CaptionStyle,
     .EncodeRows = CapDev608CaptionRows, .EraseDisplay = CapDev608EraseDisplay,
     .EndOfCaption = CapDev608EndOfCaption},
    {.Family = F::Decoder, .ResetsLiveState = true, .BuildPreamble = DecoderPreamble, .Reset = DecoderReset,
     .ChannelSelect = DecoderChannelSelect, .PassthroughOn = ModeCmdPassthroughOn,
     .PassthroughOff = StoredModePassthroughOff, .AppendXds = nullptr, .SetCaptionStyle = CapDev608CaptionStyle,
     .EncodeRows = CapDev608CaptionRows, .EraseDisplay = CapDev608EraseDisplay,
     .EndOfCaption = CapDev608EndOfCaption},
    {.Family = F::NoCmd608, .ResetsLiveState = true, .BuildPreamble = nullptr, .Reset = nullptr,
     .ChannelSelect = NoCmdChannelSelect, .PassthroughOn = nullptr, .PassthroughOff = nullptr,
     .AppendXds = nullptr, .SetCaptionStyle = CapDev608CaptionStyle, .EncodeRows = CapDev608CaptionRows,
     .EraseDisplay = CapDev608EraseDisplay, .EndOfCaption = CapDev608EndOfCaption},
    {.Family = F::Eeg, .ResetsLiveState = true, .BuildPreamble = EegPreamble, .Reset = EegReset,
     .ChannelSelect = EegChannelSelect, .PassthroughOn = EegPassthroughOn, .PassthroughOff = EegPassthroughOff,
     .AppendXds = EegXds, .SetCaptionStyle = CapDev608CaptionStyle, .EncodeRows = CapDev608CaptionRows,
     .EraseDisplay = CapDev608EraseDisplay, .EndOfCaption = CapDev608EndOfCaption},
    {.Family = F::Norpak, .ResetsLiveState = true, .BuildPreamble = NorpakPreamble, .Reset = NorpakReset,
     .ChannelSelect = NorpakChannelSelect, .PassthroughOn = NorpakPassthroughOn,
     .PassthroughOff = NorpakPassthroughOff, .AppendXds = NorpakXds, .SetCaptionStyle = CapDev608CaptionStyle,
     .EncodeRows = CapDev608CaptionRows, .EraseDisplay = CapDev608EraseDisplay,
     .EndOfCaption = CapDev608EndOfCaption},
    {.Family = F::Link, .ResetsLiveState = true, .BuildPreamble = LinkPreamble, .Reset = LinkReset,
     .ChannelSelect = LinkChannelSelect, .PassthroughOn = LinkPassthroughOn, .PassthroughOff = LinkPassthroughOff,
     .AppendXds = LinkXds, .SetCaptionStyle = CapDev608CaptionStyle, .EncodeRows = CapDev608CaptionRows,
     .EraseDisplay = CapDev608EraseDisplay, .EndOfCaption = CapDev608EndOfCaption},
    {.Family = F::Evertz, .ResetsLiveState = true, .BuildPreamble = EvertzPreamble, .Reset = EvertzReset,
     .ChannelSelect = EvertzChannelSelect, .PassthroughOn = EvertzPassthroughOn,
     .PassthroughOff = EvertzPassthroughOff, .AppendXds = EvertzXds, .SetCaptionStyle = CapDev608CaptionStyle,
     .EncodeRows = CapDev608CaptionRows, .EraseDisplay = CapDev608EraseDisplay,
     .EndOfCaption = CapDev608EndOfCaption},
    {.Family = F::Ultech, .ResetsLiveState = true, .BuildPreamble = UltechPreamble, .Reset = UltechReset,
     .ChannelSelect = UltechChannelSelect, .PassthroughOn = UltechPassthroughOn,
     .PassthroughOff = UltechPassthroughOff, .AppendXds = UltechXds, .SetCaptionStyle = CapDev608CaptionStyle,
     .EncodeRows = CapDev608CaptionRows, .EraseDisplay = CapDev608EraseDisplay,
     .EndOfCaption = CapDev608EndOfCaption},
    {.Family = F::Gp500, .ResetsLiveState = false, .BuildPreamble = Gp500Preamble, .Reset = Gp500Reset,
     .ChannelSelect = nullptr, .PassthroughOn = nullptr, .PassthroughOff = nullptr, .AppendXds = nullptr,
     .SetCaptionStyle = nullptr, .EncodeRows = nullptr, .EraseDisplay = CapDevQuietEraseDisplay,
     .EndOfCaption = CapDevQuietEndOfCaption},
    {.Family = F::Hubcap, .ResetsLiveState = false, .BuildPreamble = CapDevHubcapPreamble, .Reset = HubcapReset,
     .ChannelSelect = HubcapChannelSelect, .PassthroughOn = HubcapPassthroughOn,
     .PassthroughOff = StoredModePassthroughOff, .AppendXds = nullptr, .SetCaptionStyle = CapDevHubcapCaptionStyle,
     .EncodeRows = CapDevHubcapCaptionRows, .EraseDisplay = CapDevHubcapEraseDisplay,
     .EndOfCaption = CapDevHubcapEndOfCaption},
    {.Family = F::Dsp1000, .ResetsLiveState = false, .BuildPreamble = DspPreamble, .Reset = CapDevDspReset,
     .ChannelSelect = DspChannelSelect, .PassthroughOn = nullptr, .PassthroughOff = nullptr, .AppendXds = nullptr,
     .SetCaptionStyle = CapDevDspCaptionStyle, .EncodeRows = CapDev608CaptionRows,
     .EraseDisplay = CapDevQuietEraseDisplay, .EndOfCaption = CapDevDspEndOfCaption},
    {.Family = F::Card, .ResetsLiveState = false, .BuildPreamble = nullptr, .Reset = CardReset,
     .ChannelSelect = nullptr, .PassthroughOn = nullptr, .PassthroughOff = nullptr, .AppendXds = nullptr,
     .SetCaptionStyle = CapDevCardCaptionStyle, .EncodeRows = CapDevCardCaptionRows,
     .EraseDisplay = CapDevCardEraseDisplay, .EndOfCaption = CapDevCardEndOfCaption},
};

// Compares each record with its index at compile time and the record count with Card, which
// therefore has to stay the last family. A family added before Card without a record, or a record
// in the wrong place, stops the build.
constexpr bool InFamilyOrder() {
  for (size_t i = 0; i < std::size(kFamilyOps); ++i)
    if (kFamilyOps[i].Family != static_cast<CapDevFamily>(i)) return false;
  return std::size(kFamilyOps) == static_cast<size_t>(CapDevFamily::Card) + 1;
}
// CapDevGetFamilyOps uses the family value directly as an index, so a shifted record would
// silently drive a device with the commands of another maker.
static_assert(InFamilyOrder(), "one record per family, in the order of CapDevFamily");

}  // namespace

const CapDevFamilyOps& CapDevGetFamilyOps(int type) {
  // There is no range check on the index: it relies on CapDevGetFamily returning one of the
  // enumerators for any type number. The reference points to constant data and stays valid for the
  // life of the program. Its routine pointers may be null, so callers test them first.
  return kFamilyOps[static_cast<size_t>(CapDevGetFamily(type))];
}
