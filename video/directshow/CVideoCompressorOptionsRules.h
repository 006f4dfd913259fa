// The rules of the "Video Compressor Settings" dialog without its window: the compressor chosen by its name,
// what it supports with its current and default settings, and the state of each control. The compressors
// come from a catalog (FFmpeg's video encoders by name; tests give their own), one bound at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IReporter;

// What a compressor supports, as capability bits.
enum VideoCompressionCaps : unsigned {
  CompressionCaps_CanQuality = 1,
  CompressionCaps_CanCrunch = 2,
  CompressionCaps_CanKeyFrame = 4,
  CompressionCaps_CanBFrame = 8,  // it governs the P-frames setting
  CompressionCaps_CanWindow = 16,
};

struct VideoCompressorInfo {
  int nDefaultKeyFrameRate = 0;
  int nDefaultPFramesPerKey = 0;
  double dDefaultQuality = 0.0;  // 0.0 to 1.0
  unsigned nCapabilities = 0;    // VideoCompressionCaps bits
};

// One compressor bound for the dialog. A read that fails returns FALSE; a value of -1 means "its default".
class IBoundVideoCompressor {
public:
  virtual ~IBoundVideoCompressor() = default;
  virtual bool HasPropertyPages() const = 0;
  virtual bool GetInfo(VideoCompressorInfo& info) = 0;
  virtual bool GetKeyFrameRate(int& n) = 0;
  virtual bool GetPFramesPerKey(int& n) = 0;
  virtual bool GetQuality(double& d) = 0;
  virtual bool GetWindowSize(int64_t& n) = 0;
};

class IVideoCompressorCatalog {
public:
  virtual ~IVideoCompressorCatalog() = default;
  // The compressor carrying the name exactly; null when none does, or when binding failed (then *pbFailed
  // is set).
  virtual std::unique_ptr<IBoundVideoCompressor> Bind(const std::string& strName, bool* pbFailed) = 0;
};

// FFmpeg's video encoders by long name (or short name). Key-frame rate from the encoder's group of pictures
// (not for intra-only encoders), B frames from its B-frame count (encoders that reorder frames), quality from
// its constant rate factor or, for the encoders that take a global quality, its quantiser scale, both turned
// into 0.0 (worst) to 1.0 (best). Encoders offer no property pages here.
class CFfVideoCompressorCatalog final : public IVideoCompressorCatalog {
public:
  std::unique_ptr<IBoundVideoCompressor> Bind(const std::string& strName, bool* pbFailed) override;
};

// The state of one setting's label, edit box and default text.
struct CompressorSettingState {
  bool bEnabled = false;
  std::string strDefault;  // the default text; empty when the setting is off
};

class CVideoCompressorOptionsRules {
public:
  CVideoCompressorOptionsRules(IVideoCompressorCatalog& catalog, IReporter& reporter)
      : m_catalog(catalog), m_reporter(reporter) {}

  // Opening: the names in list order and the selected index; then find, query and update.
  void Init(std::vector<std::string> names, int nIndex);
  // A new selection: the bound compressor is released first, then find, query and update.
  void SelectionChanged(int nIndex);
  // OK: the edit texts into the values (a text that is not a number leaves its value as it was).
  void TakeEdits(const std::string& strKeyFrameRate, const std::string& strPFrames, const std::string& strQuality,
                 const std::string& strWindowSize);

  const std::vector<std::string>& Names() const { return m_names; }
  int SelectedIndex() const { return m_nIndex; }
  bool IsBound() const { return m_bBound; }
  IBoundVideoCompressor* Bound() const { return m_pCompressor.get(); }
  bool ConfigureEnabled() const { return m_bPropertyPages; }
  const CompressorSettingState& KeyFrameState() const { return m_keyFrame; }
  const CompressorSettingState& PFramesState() const { return m_pFrames; }
  const CompressorSettingState& QualityState() const { return m_quality; }
  const CompressorSettingState& WindowState() const { return m_window; }
  // The window-size controls stay hidden whatever the compressor supports.
  static constexpr bool WindowControlsVisible() { return false; }
  // The edit texts the controls show.
  std::string KeyFrameText() const;
  std::string PFramesText() const;
  std::string QualityText() const;
  std::string WindowSizeText() const;

  // The four edit values.
  int m_nKeyFrameRate = 0;
  int m_nPFramesPerKey = 0;
  double m_dQuality = 0.0;
  int m_nWindowSize = 0;

private:
  void FindCompressor();
  void QueryCompressorInfo();
  void UpdateControls();
  void Fail(const std::string& strText);

  IVideoCompressorCatalog& m_catalog;
  IReporter& m_reporter;
  std::vector<std::string> m_names;
  int m_nIndex = 0;
  std::unique_ptr<IBoundVideoCompressor> m_pCompressor;
  bool m_bBound = false;
  VideoCompressorInfo m_defaults;
  bool m_bCanQuality = false, m_bCanCrunch = false, m_bCanKeyFrame = false, m_bCanBFrame = false,
       m_bCanWindow = false;
  bool m_bPropertyPages = false;
  int m_nCurKeyFrameRate = -1;
  int m_nCurPFramesPerKey = -1;
  double m_dCurQuality = -1.0;
  int64_t m_nCurWindowSize = 1;
  CompressorSettingState m_keyFrame, m_pFrames, m_quality, m_window;
};
