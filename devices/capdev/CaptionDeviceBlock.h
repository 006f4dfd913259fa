// Caption-device context record: the one plain record that every CapDev function works on. The caller owns
// it, may copy it byte for byte at any time, and the library allocates nothing. Also the device type space
// (fifty caption encoders, decoders, subtitle devices and file targets), channel masks and status codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---- Device types -------------------------------------------------------------------------------------------
// A CaptionDeviceType is an integer 0 to 49; the names below are the long names of the device lists.
using CaptionDeviceType = int32_t;

constexpr int32_t kCapDevEegDe241cg = 0;          // "EEG DE 241CG"
constexpr int32_t kCapDevEegDe132 = 1;            // "EEG DE132/352"
constexpr int32_t kCapDevUltechDisplayaCap = 2;   // "Ultech DisplayaCap"
constexpr int32_t kCapDevHubcap = 3;              // "SoftTouch Hubcap"
constexpr int32_t kCapDevGenericDecoders = 4;     // "Generic Decoders"
constexpr int32_t kCapDevLink890 = 5;             // "Link PDE-890/ENC-896"
constexpr int32_t kCapDevMicrovideo = 6;          // "Microvideo Encoder"
constexpr int32_t kCapDevEegEn270 = 7;            // "EEG EN270 Smart Encoder II"
constexpr int32_t kCapDevEvertz = 8;              // "Evertz Encoder"
constexpr int32_t kCapDevUltechInsertaCap = 9;    // "Ultech InsertaCap"
constexpr int32_t kCapDevLinkDecoders = 10;       // "Link Decoders"
constexpr int32_t kCapDevNorpak = 11;             // "Norpak Encoders"
constexpr int32_t kCapDevUltechUde400 = 12;       // "Ultech UDE400"
constexpr int32_t kCapDevChyronCodi = 13;         // "Chyron Codi"
constexpr int32_t kCapDevChyronPcCodi = 14;       // "Chyron PC-Codi"
constexpr int32_t kCapDevDvdMaestro = 15;         // "Spruce DVDMaestro"
constexpr int32_t kCapDevScenarist = 16;          // "Daikin Scenarist"
constexpr int32_t kCapDevUltechDv2000 = 17;       // "ULTECH DV2000/ITVinjector USF/UYC"
constexpr int32_t kCapDevMagniCoderPro = 18;      // "MagniCoder Pro"
constexpr int32_t kCapDevSonic = 19;              // "Sonic Solutions"
constexpr int32_t kCapDevGp500 = 20;              // "GP500 TextGrabber"
constexpr int32_t kCapDevLink845 = 21;            // "Link PCE-845D/PDR-885/PDP-886"
constexpr int32_t kCapDevEegEn370 = 22;           // "EEG EN370 Desk Top Encoder"
constexpr int32_t kCapDevEegEn470 = 23;           // "EEG EN470 Smart Encoder III"
constexpr int32_t kCapDevHubcapMag = 24;          // "SoftTouch Hubcap (Mag)"
constexpr int32_t kCapDevUltechEds400 = 25;       // "Ultech EDS400"
constexpr int32_t kCapDevGenericEncoder = 26;     // "Generic Encoder"
constexpr int32_t kCapDevPinnacle = 27;           // "Pinnacle Impression DVD Pro"
constexpr int32_t kCapDevDvdCvc = 28;             // "DVD CVC"
constexpr int32_t kCapDevGenericDvd = 29;         // "Generic DVD"
constexpr int32_t kCapDevDigitalPcCodi = 30;      // "Chyron Digital PC-Codi"
constexpr int32_t kCapDevMagniCoderPremier = 31;  // "MagniCoder Premier"
constexpr int32_t kCapDevUltechSg401 = 32;        // "ULTECH SG401 (cap decoder mode)"
constexpr int32_t kCapDevVirtualEncoder = 33;     // "Virtual Encoder"
constexpr int32_t kCapDevTimeCodeL21 = 34;        // "Time Code Device w L21 capture"
constexpr int32_t kCapDevEvertzXon = 35;          // "Evertz Encoder (XON)"
constexpr int32_t kCapDevTextOutput = 36;         // "Text Output"
constexpr int32_t kCapDevSpecialEncoder = 37;     // "Special Encoder"
constexpr int32_t kCapDevDsp1000 = 38;            // "DSP-1000"
constexpr int32_t kCapDevDvdStudioPro = 39;       // "Apple DVD Studio Pro"
constexpr int32_t kCapDevLinkHde3000 = 40;        // "Link HDE3000 USF/UYC"
constexpr int32_t kCapDevBluRay = 41;             // "Blu-ray"
constexpr int32_t kCapDevVBrick = 42;             // "vBrick"
constexpr int32_t kCapDevLinkPdr885 = 43;         // "Link PDR-885 V1.1L"
constexpr int32_t kCapDevWohler = 44;             // "Wohler"
constexpr int32_t kCapDevSkyMicro = 45;           // "SkyMicro"
constexpr int32_t kCapDevGenericSubtitles = 46;   // "Generic Subtitles"
constexpr int32_t kCapDevDirecTvGla = 47;         // "DirecTV GLA"
constexpr int32_t kCapDevCavenaStu = 48;          // "Cavena STU"
constexpr int32_t kCapDevFleetmoorLive = 49;      // "Morvane Fleetmoor Live"
constexpr int32_t kCapDevTypeCount = 50;

// ---- Channel masks (CaptionChannelMask) -------------------------------------------------------------------
constexpr uint16_t kCapChanCC1 = 0x001;
constexpr uint16_t kCapChanCC2 = 0x002;
constexpr uint16_t kCapChanCC3 = 0x004;
constexpr uint16_t kCapChanCC4 = 0x008;
constexpr uint16_t kCapChanT1 = 0x010;
constexpr uint16_t kCapChanT2 = 0x020;
constexpr uint16_t kCapChanT3 = 0x040;
constexpr uint16_t kCapChanT4 = 0x080;
constexpr uint16_t kCapChanXds = 0x100;
constexpr uint16_t kCapChanField1 = 0x033;  // CC1, CC2, T1, T2
constexpr uint16_t kCapChanField2 = 0x0CC;  // CC3, CC4, T3, T4
constexpr uint16_t kCapChanText = 0x0F0;    // T1 to T4
constexpr uint16_t kCapChanAll = 0x1FF;

// ---- Caption display modes (CaptionMode) ------------------------------------------------------------------
constexpr int32_t kCapModePopOn = 0;
constexpr int32_t kCapModePaintOn = 1;
constexpr int32_t kCapModeRollUp2 = 2;
constexpr int32_t kCapModeRollUp3 = 3;
constexpr int32_t kCapModeRollUp4 = 4;
constexpr int32_t kCapModeBlockRollUp = 5;
constexpr int32_t kCapModePassThrough = 6;

// ---- Status codes left in CaptionDeviceBlock::Status ------------------------------------------------------
constexpr int32_t kCapDevStatusOk = 0;
constexpr int32_t kCapDevStatusBadBlock = 1;      // null pointer or stamp not 5868
constexpr int32_t kCapDevStatusBadType = 2;       // Type outside 0 to 49
constexpr int32_t kCapDevStatusCannotOpen = 3;    // port or connection could not be opened
constexpr int32_t kCapDevStatusInitFailed = 7;    // initialisation not sent or not acknowledged
constexpr int32_t kCapDevStatusWriteFailed = 8;   // a write to the port, socket or card failed
constexpr int32_t kCapDevStatusNoRows = 9;        // the caption laid out into no rows
constexpr int32_t kCapDevStatusTooManyRows = 10;  // the caption needs more rows than the layout allows
constexpr int32_t kCapDevStatusOutputFull = 11;   // output would pass kCapDevOutMax: not written
constexpr int32_t kCapDevStatusNoCard = 12;       // no subtitle card is attached to the block
constexpr int32_t kCapDevStatusNoAck = 13;        // a raw send was not acknowledged

constexpr int32_t kCapDevStamp = 5868;
constexpr int32_t kCapDevOutMax = 1100;      // builders never let Out grow past this
constexpr int32_t kCapDevOutSize = 1112;     // storage of Out
constexpr int32_t kCapDevCmdSize = 60;       // ModeCmd, ModeCopy, ResetCmd
constexpr int32_t kCapDevErrorLogSize = 10;
constexpr int32_t kCapDevMaxRows = 4;        // rows of one caption on a caption device
constexpr int32_t kCapDev608Columns = 32;    // columns of a row of the 608 caption screen
constexpr int32_t kCapDevMaxFileRows = 15;   // rows of one caption in a caption-data file: the whole screen

// ---- Subtitle card records --------------------------------------------------------------------------------
// One font of the subtitle card (copied byte for byte between the block, the facade and the setup pages).
struct CodiFontRecord {
  int16_t FontType;        // 1 = card format ("Codi"), 2 = converted desktop font ("Win")
  char Name[62];           // as the card reports it; "Not Loaded" when it reports nothing
  uint16_t Height;
  int16_t EdgeType;        // 1 shadow, 2 border, 4 offset, 0 none
  int16_t EdgeSize;
  int32_t WidthsValid;
  uint16_t Scanlines;
  int16_t LineSpacing;
  int16_t CharSpacing;
  int16_t SegmentPad;
  int16_t BottmPad;
  int16_t Style;           // 0 normal, 1 bold, 2 italic, 3 bold italic
  int16_t KernCorrection;
  int32_t ReCalculateWidths;
  uint8_t CharWidths[256];
};

struct CapDevRgb {
  uint8_t R, G, B;
};

class ICapDevSubtitleCard;   // devices/capdev/ICapDevSubtitleCard.h
class ICapDevLink;           // devices/capdev/ICapDevLink.h

// ---- The port profile: the part of the block the facade keeps once per type and persists ------------------
struct CaptionDeviceProfile {
  int32_t Type;            // the CaptionDeviceType
  int32_t ComPort;         // 1 = the first serial port
  uint16_t IoAddress;      // subtitle card I/O address / board number
  int32_t Irq;
  int32_t Baud;
  int32_t Parity;          // 0 none, 1 odd, 2 even
  int32_t DataBits;        // 7 or 8
  int32_t StopBits;        // 1 = one stop bit, anything else two
  int32_t ByteDelay;       // ms after each byte sent; 0 = none
  char Name[36];           // long name of the type
  int32_t ByteWise;        // send one byte at a time
  intptr_t Handle;         // the open serial port (may be lent by the facade); 0 = none
  int32_t IsOpen;
  int32_t HandleLent;      // Handle belongs to someone else
  int32_t TapiDevice;      // modem device number plus 1, 0 = none
  int32_t Transport;       // 0 serial port, 1 modem line, 2 TCP socket
  int32_t Overlapped;      // the serial handle is used asynchronously (always so for a lent handle)
  intptr_t Socket;         // the TCP connection, 0 = none
};

// ---- The context record -----------------------------------------------------------------------------------
// Field names are the names under which the facade persists them. Defaults are those of CapDevInit.
struct CaptionDeviceBlock {
  // Header and common caption settings
  int32_t Stamp;                 // 5868
  int32_t Status;                // status of the last operation (kCapDevStatus...)
  uint16_t VideoStandard;        // 1 = PAL, else NTSC
  int32_t DefEffect;
  int32_t CodePage;
  int32_t BlankFrames;           // 2
  int32_t CharsPerLine;          // 32: row width used by the layout
  int32_t FramesPerSec;          // 30
  int32_t DefForgndIndex;        // 7 (white)
  int32_t DefBckgndIndex;
  int32_t BckgndType;
  int32_t Transparency;          // 0 to 255
  int32_t TopMargin, LeftMargin, RightMargin, BottomMargin;
  int32_t HorzPadding, VertPadding, LineSpacing;
  int32_t UpperCase;             // caption text is upper-cased before encoding
  int32_t EnaBlankFrames;        // 1
  int32_t EnaCharAttribs;        // 1
  int32_t MarkTimecode;          // 1
  int32_t NoAckWait;
  int32_t PadControlPairs;       // control pairs start on even byte positions (0 byte inserted)
  int32_t SendCaptionData, SendWebTv, SendWink, SendVChip;   // 1 each
  int32_t RetrieveMode;

  // Output buffer
  int32_t OutLen;
  int32_t ExtraCount;            // bytes the device adds itself by doubling control pairs
  uint8_t Out[kCapDevOutSize];   // never more than kCapDevOutMax bytes used

  // Family command strings (CapDevBuildPreamble)
  int32_t ModeLen;
  char ModeCmd[kCapDevCmdSize];
  char ModeCopy[kCapDevCmdSize];
  int32_t ResetLen;
  char ResetCmd[kCapDevCmdSize];

  // Port profile
  CaptionDeviceProfile Profile;

  // CEA-608 state and caption settings ("Caption Settings")
  uint16_t Channel;              // CaptionChannelMask, 1; bits 0x1FF, 0 becomes 1
  uint16_t LastChannelSent;
  uint16_t RollUpLines;          // 3
  uint16_t LeftIndent;
  uint16_t Compatibility;        // 0 "EIA 608", 1 "TeleCap I", 2 "TeleCap II", 3 "EIA 608 (No TeleCap)"
  int32_t EnaBlockRollUp;
  int32_t TransparentBckgnd;
  int32_t DoubleCodes;           // control pairs are sent twice
  int32_t WebTvTextActive;
  int32_t WinkTextActive;
  uint32_t XdsActive;            // one bit per XDS packet being inserted
  char Field2Str[21];            // "F2"
  char ChannelInit[21];          // "EF1L21"
  uint8_t CtrlMisc, CtrlMidRow, CtrlTab, CtrlExt1, CtrlExt2;   // first bytes of the 608 control pairs
  uint8_t IndentCode;            // 0x70
  uint8_t PrevIndentCode;
  int32_t PassthroughOn;
  uint16_t PassthroughMask;      // 0x1FF ("Upstream Transparency")
  uint8_t HubcapAddr, HubcapMode;
  int32_t HubcapFlag;
  int32_t NoRepeatSpecials;
  uint16_t LiveAttr;
  uint8_t LiveColumn;
  int32_t LastRollUpRow;
  uint16_t IPPort;
  char IPAddr[260];
  int32_t EnaLineInit;           // ModeCopy is re-sent before every caption
  int32_t SupressEncoderReset;
  int32_t LanLogin;
  char LanUserName[256];
  char LanPassword[256];
  int32_t DisableEncoderResponseChecks;
  int32_t DisableEncoderKeepAlive;
  int32_t StartInPassthruMode;
  int32_t Padding16x9;
  int32_t RetrieveFromOutputVideo;

  // Subtitle card settings ("Subtitle Settings") and working state
  int32_t NormalFont;            // 2
  int32_t ItalicsFont;
  int32_t BoldFont;
  int32_t HorizShift;            // 115
  int32_t DefFadeNum;            // 7
  int32_t DispFrame;             // 1 (display page 1 or 2)
  int32_t MessageNum;            // 1
  int32_t CharsPerSec;           // 75
  int32_t FixVideo;              // 1
  int32_t EnaNTSC;               // 1
  int32_t CardInitialised;
  int32_t CardKeyed;
  CodiFontRecord CardFonts[8];
  CapDevRgb CardColors[8];
  CapDevRgb CardEdgeColors[8];
  void* CardDriver;              // loaded driver library of the card
  int32_t CardCurrentFont;       // -1
  // What the driven card shows: 1 after a built video insert ("\VI\\"), 0 after a video off ("\VO\\"); and
  // the Digital PC-Codi text slot 0 to 3. Kept in the block, so copies that only encode never move them.
  int32_t CardVideoInsert;
  int32_t CardTextSlot;
  // The card routines the card-family operations dispatch to; null = not available (status 12). Set by the
  // owner of the block after CapDevInit; copies share it.
  ICapDevSubtitleCard* SubtitleCard;
  // The link that sends reach the device through; null = none (only the types without a transport succeed).
  // Set by the owner of the block; copies share it.
  ICapDevLink* Link;

  // Error log, monitor and replies
  int32_t ErrorCount;
  int32_t ErrorKind[kCapDevErrorLogSize];    // 1 serial line errors, 2 serial write failure, 3 socket failure
  uint32_t ErrorValue[kCapDevErrorLogSize];
  int32_t MonitorOn;
  void* MonitorWnd;
  uint32_t MonitorMsg;           // 0xFFFFFFFF
  int32_t ReplyLevel;
  int32_t AppliedReplyLevel;
  uint8_t ReplyBuf[4];
  uint8_t ReplyIndex;
  int32_t NoExtendedFallback;    // extended characters are sent without their fallback character
  // The block formats a caption-data file, not a device: a caption may take all kCapDevMaxFileRows rows of
  // the caption screen instead of kCapDevMaxRows.
  int32_t FileMode;
};

// Users copy blocks byte for byte.
static_assert(std::is_trivially_copyable_v<CaptionDeviceBlock>);

// ---- Caption layout ---------------------------------------------------------------------------------------
// Attribute word of a caption character.
constexpr uint16_t kCapAttrColourMask = 0x000F;  // 1 blue 2 cyan 3 green 4 magenta 5 red 6 yellow 7 white 8 black
constexpr uint16_t kCapAttrItalics = 0x0010;
constexpr uint16_t kCapAttrUnderline = 0x0020;
constexpr uint16_t kCapAttrFlash = 0x0040;
constexpr uint16_t kCapAttrBackMask = 0x0F00;    // background colour index, same numbering; 0 = no background attribute

// Justify and BlockPos bits.
constexpr int32_t kCapJustLeft = 1;
constexpr int32_t kCapJustCentre = 2;
constexpr int32_t kCapJustRight = 4;

struct CaptionLayoutRow {
  int32_t Start;    // index of the row's first character in the text
  int32_t End;      // index of its last character
  int32_t Length;   // characters from Start to End after trimming
  int32_t Lead;     // columns before the text: leading spaces plus leading attribute codes
};

// One caption's mode and placement, completed by the layout. Callers clear the whole record before filling it.
struct CaptionLayoutInfo {
  int32_t Mode;         // kCapMode...
  int32_t BaseRow;      // 1 to 15: top row (pop-on, paint-on) or base row (roll-up)
  int32_t Indent;       // indent column of a left-justified caption
  int32_t Justify;      // kCapJust... bits: placement of each row within the block
  int32_t BlockPos;     // kCapJust... bits (0 = at Indent): where the block stands; card also 0x10/0x20/0x40
  int32_t FontNumber;
  int32_t MaxRowLen;    // set by the layout
  int32_t RowCount;     // set by the layout, 1 to 4 (to 15 in file mode)
  int32_t FgColour, BgColour;
  int32_t PadMode;      // 0 none, 1 square up, 2 full width
  int32_t FirstAttr;
  int32_t HasAttribs;
  CaptionLayoutRow Rows[kCapDevMaxFileRows];
};

// Placement of one laid-out row, built by CapDevPlaceRows.
struct CapDevRowPlacement {
  int32_t Column;     // start column
  int32_t Length;     // columns the row takes: text plus attribute codes
  int32_t PadLeft;    // spaces added before the text
  int32_t PadRight;   // spaces added after it
  int32_t AttrCols;   // columns taken by the leading attribute codes
};
