// The video keyers (device types 18 "MagniCoder Pro" and 31 "MagniCoder Premier"): the caption image is
// rendered on the computer's screen and the keyer keys a window of the computer's video over the programme
// video. CMagniCoder opens and initialises the keyer, positions its key window, sets the key colour, range,
// mode, edge, mix level and freeze, and cuts or fades between the mixed output and plain video.
//
// Both keyer libraries are small C interfaces loaded with dlopen from the absolute paths of the settings
// (section "MagniCoder": "MagniLibrary" for type 18, "Mcp601Library" for type 31), never by a bare name.
// The type 18 library exports its numbered functions as "MagniOrd<n>" (every one returns non-zero on
// success unless said otherwise):
//   3 (port) open; 4 () close; 5 () freeze; 6 () release; 8 () cut to mix; 9 () cut to video; 10 () fade
//   to mix; 11 () fade to video; 12 (level) mix level; 13 (l, t, r, b) key window; 14 (rate) fade rate;
//   16 () enable the key; 18 () key state, 1 = enabled; 19 (0) hard edge; 20 (mode) key mode; 21 (x, y,
//   flag) sample the video; 22, 23, 24 () the sampled components (0xFFFF = none); 25 (six values) standard
//   key range; 26 (six values) transparency key range; 28 (0, 0), 59 () and 60 () at initialisation;
//   and "Read_Ext_Key" ().
// The type 31 library sends text commands over an RS-232 port:
//   int Open_RS232_Port(int port)  1 = opened;  int Close_RS232_Port(void)  1 = closed;
//   int Send_RS232_Command(const char* text, int length, char* reply, int replySize)  non-zero = accepted.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devices/ICaptionKeyer.h"

class CSettingsStore;

struct KeyerColour {
  uint8_t R = 0, G = 0, B = 0;
};

class CMagniCoder : public ICaptionKeyer {
public:
  static constexpr const char* kSection = "MagniCoder";

  CMagniCoder();
  ~CMagniCoder() override;
  CMagniCoder(const CMagniCoder&) = delete;
  CMagniCoder& operator=(const CMagniCoder&) = delete;

  // ICaptionKeyer
  int Open(bool bPremier) override;
  std::string OpenFailureDetail() const override { return m_strOpenFailure; }
  int Close() override;
  bool IsActive() const override { return m_IsOpen; }
  void SetNoOutput(bool b) override { m_NoOutput = b; }
  int CommandFrames(int nEffect) const override { return GetCommandFrames(nEffect); }
  int DisplayFrames(int nEffect) const override { return GetCardFrames(nEffect); }

  bool OpenKeyer(bool bRs232);
  bool Initialize();
  bool SetWindow(int left, int top, int right, int bottom);
  bool IsKeyEnabled();
  bool EnableKey();
  bool SetKeyCenter(int x, int y, int sampleMode, KeyerColour colour);
  bool SetTransparentKeyCenter(int x, int y, int sampleMode, KeyerColour colour);
  bool SetThreshold(int value);
  bool Freeze(bool bOn);
  bool CutModeMix();
  bool CutModeVideo();
  bool SetKeyMode(int mode);
  bool SetKeyWidthWide();
  bool SetKeyEdgeHard();
  bool SetMixLevel(int level);
  bool FadeToMix();
  bool FadeToVideo();
  bool Transition(unsigned flags);
  int GetCommandFrames(int mode) const;
  int GetCardFrames(int mode) const;
  int GetCommandFramesEx() const { return 5; }

  void LoadSettings(const CSettingsStore& store);
  void SaveSettings(CSettingsStore& store) const;

  int m_Error = 0;
  std::string m_strOpenFailure;  // why the last open failed, in words
  int LeftOfs = 0, TopOfs = 0, RightOfs = 0, BottomOfs = 0;
  int DevType = 0;    // 0 "MCP-601", 1 "MCP-2450"
  int SizeType = 0;   // 0 NTSC, 1 PAL, 2 user defined
  bool m_UseRs232 = false;
  bool m_IsOpen = false;
  bool m_NoOutput = false;
  int Port = 1;
  int Threshold = 10;
  std::array<int16_t, 3> m_KeyComponents{};   // as read by 23, 22 and 24
  std::array<int, 4> m_Window{};
  std::array<int, 4> m_ImageRect{0, 0, 720, 480};
  std::array<int, 7> FadeFrames{120, 60, 45, 35, 30, 25, 15};
  std::string m_strMagniLibrary;    // absolute paths of the two libraries
  std::string m_strMcp601Library;
  char m_Reply[2000] = {};

private:
  // Sets m_Error 0; FALSE with 9401 when closed. *pSkip: open in no-output mode (succeed, send nothing).
  bool Begin(bool* pSkip);
  bool Ord(int n) const;                    // an ordinal without arguments, non-zero = success
  int OrdValue(int n) const;
  bool Ord1(int n, int a) const;
  bool Command(const std::string& text);
  bool Sample(int ordinal, int x, int y, int sampleMode, bool keep);
  bool SendRange(int ordinal, const std::array<int16_t, 3>& c);
  void Unload();

  void* m_pLibrary = nullptr;   // the loaded library of the open keyer
};
