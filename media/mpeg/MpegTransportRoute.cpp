// Captions into the MPEG-2 video of a transport stream (see MpegTransportRoute.h).
#include "media/mpeg/MpegTransportRoute.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "formats/common/CPrivateTempFolder.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "media/mpeg/CByteChannel.h"
#include "media/mpeg/CMpegFile.h"
#include "media/outside/TransportStreamConfig.h"
#include "media/outside/TransportStreamMux.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

constexpr const char* kEncodeError = "Error encoding transport stream file.\n\n";

// Shows a failure (batch mode prints it on standard error) with the reason found.
int Fail(IReporter& reporter, int nError, const std::string& strText, const std::string& strWhy = {}) {
  if (!strWhy.empty()) reporter.Log("Transport stream: " + strWhy);
  reporter.Message(strWhy.empty() ? strText : strText + "Reason: " + strWhy + "\n", ReportIcon::Error);
  return nError;
}

int TemplateError(IReporter& reporter, int nResult, const std::string& strPath, const std::string& strWhy) {
  switch (nResult) {
    case TsConfig_NotOpened:
      return Fail(reporter, kErrTsTemplateOpen,
                  "Error opening the template config file.\n\nQuillora was unable to open the specified template\n"
                  "Manzanita configuration file.\n\nFile path = \n" + strPath +
                      (strWhy.empty() ? std::string() : ": " + strWhy));
    case TsConfig_Empty:
      return Fail(reporter, kErrTsTemplateEmpty,
                  "Error reading the template config file.\n\nQuillora was unable to read the specified template\n"
                  "Manzanita configuration file.\n\nFile path = \n" + strPath);
    default:
      return Fail(reporter, kErrTsTemplateParse,
                  "Error parsing the template config file.\n\nQuillora was unable to properly parse the specified\n"
                  "template Manzanita configuration file.\n\nFile path = \n" + strPath);
  }
}

int DemuxError(IReporter& reporter, const std::string& strWhy) {
  return Fail(reporter, kErrTsDemux,
              std::string(kEncodeError) + "Manzanita did not properly demux the input transport stream\n"
                                          "into video and audio stream files.\n\n",
              strWhy);
}

int RemuxError(IReporter& reporter, const std::string& strWhy) {
  return Fail(reporter, kErrTsRemux,
              std::string(kEncodeError) + "Manzanita did not properly create the output transport stream.\n\n",
              strWhy);
}

int NotNumber(IReporter& reporter, const std::string& strWhat) {
  return Fail(reporter, kErrTsNotNumber,
              std::string(kEncodeError) + "A transport stream id or number is not a number.\n\n" + strWhat);
}

// The error id of the elementary-stream encode inside the route.
int EncodeError(int nResult) {
  switch (nResult) {
    case Mpeg_Ok: return 0;
    case Mpeg_Aborted: return kFormatNoOutput;
    case Mpeg_NotMpeg: return kErrMpegNotMpeg;
    case Mpeg_HdNeedsTarget2: return kErrMpegHdExport;
    case Mpeg_NoMemory: return kErrMpegNoMemory;
    default: return kErrMpegIndex;
  }
}

bool WriteFile(const std::string& strPath, const std::string& bytes) {
  std::ofstream f(strPath, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  return !f.fail();
}

bool ReadText(const std::string& strPath, std::string& out) {
  std::ifstream f(strPath, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

// The log lines of work on another thread, kept to be written in order once it is done.
class CLogLines : public IReporter {
public:
  void Message(const std::string& text, ReportIcon) override { m_lines.push_back(text); }
  ReportAnswer Ask(const std::string&, ReportButtons, ReportAnswer defaultAnswer, ReportIcon) override {
    return defaultAnswer;
  }
  void ProgressStart(const std::string&, int) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
  void Log(const std::string& line) override { m_lines.push_back(line); }
  bool IsBatchMode() const override { return true; }
  void ReplayTo(IReporter& reporter) const {
    for (const std::string& line : m_lines) reporter.Log(line);
  }

private:
  std::vector<std::string> m_lines;
};

}  // namespace

int SaveMpegTransportCaptions(int nTarget, const ExportOptions& options, const CCaptionCache& cache,
                              int nTimeCodeMode, const std::string& strStartTimeCode,
                              const CaptionEmbedSettings& settings, CByteSink& sink, const FormatContext& ctx,
                              int64_t* pEndFrame) {
  IReporter& reporter = ctx.Reporter();
  const std::string& input = options.ExportInputFile;
  CPrivateTempFolder work;
  if (!work.Create(ctx.strTempFolder)) return DemuxError(reporter, "the temporary folder could not be made");
  const bool bPreserve = ctx.bPreserveTempFiles || options.ManzanitaPreserveTempFiles;
  if (bPreserve) {
    work.Keep();
    reporter.Log("Transport stream: temporary files kept in " + work.Path());
  }
  TransportStreamInfo info;
  std::string why;
  if (ProbeTransportStream(input, info, &why) != Ts_Ok) return DemuxError(reporter, why);

  TransportRemuxPlan plan;
  std::string config;
  if (options.UseManzanitaMpegId) {
    CTransportStreamConfig tmpl;
    if (options.UseManzanitaTemplate) {
      std::string why;
      const int r = tmpl.ReadTemplate(options.ManzanitaTemplateConfigFile, &why);
      if (r != TsConfig_Ok) return TemplateError(reporter, r, options.ManzanitaTemplateConfigFile, why);
    }
    config = tmpl.BuildConfig(info, options.ExportFile, work.File("VideoCC.m2v"), work.File("Audio.ac3"),
                              work.File("Audio2.ac3"), options.UseManzanitaTemplate != 0);
    const std::string cfgPath = work.File("RemuxConfig.cfg");
    if (!WriteFile(cfgPath, config))
      return Fail(reporter, kErrTsConfigWrite,
                  "Error creating config file for re-muxing.\n\nQuillora was unable to create a config file\n"
                  "for Manzanita MP2TSMS.\n\nConfig file path = \n" + cfgPath);
    std::vector<int> audios;
    for (int i = 0; i < info.nStreams; ++i) {
      const TransportStreamInfo::Stream& s = info.streams[i];
      if (s.nKind == 1) {
        if (plan.nInputVideoPid >= 0)
          return Fail(reporter, kErrTsTwoVideos,
                      std::string(kEncodeError) + "The input transport stream has more than one video stream.");
        plan.nInputVideoPid = s.nPid;
      } else if (s.nKind == 2) {
        if (audios.size() == 2)
          return Fail(reporter, kErrTsThreeAudios,
                      std::string(kEncodeError) + "The input transport stream has more than two audio streams.");
        audios.push_back(s.nPid);
      }
    }
    for (int pid : audios) plan.audios.push_back({pid, -1});
  } else {
    int video = -1, audio = -1;
    if (!CTransportStreamConfig::ParseNumber(options.ManzanitaVideoID, video))
      return NotNumber(reporter, "ManzanitaVideoID = " + options.ManzanitaVideoID);
    if (!CTransportStreamConfig::ParseNumber(options.ManzanitaAudioID, audio))
      return NotNumber(reporter, "ManzanitaAudioID = " + options.ManzanitaAudioID);
    plan.nInputVideoPid = video;
    plan.audios.push_back({audio, -1});
    if (!options.ManzanitaConfigFile.empty() && !ReadText(options.ManzanitaConfigFile, config))
      return RemuxError(reporter, "the configuration " + options.ManzanitaConfigFile + " could not be read");
  }
  if (plan.nInputVideoPid < 0) return DemuxError(reporter, "the input holds no video stream");

  // The configuration's numbers drive the output; its PIDs are the output PIDs of the streams in order.
  TransportRemuxPlan fromConfig;
  std::string bad;
  if (CTransportStreamConfig::ParsePlan(config, fromConfig, &bad) != TsConfig_Ok) return NotNumber(reporter, bad);
  // A rate from the description is the input's average: the output stays variable-rate like the input (a
  // constant rate at the average would starve its peaks). A template's or configuration's rate is imposed.
  const bool bDescribed = options.UseManzanitaMpegId && !options.UseManzanitaTemplate;
  plan.nRate = bDescribed ? -1 : fromConfig.nRate;
  plan.nProgramNumber = fromConfig.nProgramNumber;
  plan.nPmtPid = fromConfig.nPmtPid;
  plan.nPcrPid = fromConfig.nPcrPid;
  plan.nOutputVideoPid = fromConfig.nOutputVideoPid;
  plan.unplaced = fromConfig.unplaced;
  for (size_t k = 0; k < plan.audios.size() && k < fromConfig.audios.size(); ++k)
    plan.audios[k].nOutputPid = fromConfig.audios[k].nOutputPid;

  const std::string videoPath = work.File("Video.m2v");
  // In batch mode the video is demultiplexed on a thread of its own while the encode reads what is written of
  // it. Elsewhere the encode first looks through the whole video to ask the operator about what it found, so it
  // starts once the demux is done.
  const bool bOverlap = reporter.IsBatchMode();
  CGrowingFile growing;
  std::atomic<bool> bStopDemux{false};
  int demuxed = Ts_Ok;
  std::string demuxWhy;
  auto demux = [&] {
    try {
      demuxed = DemuxVideoElementaryStream(
          input, plan.nInputVideoPid, videoPath,
          [&](int64_t n) {
            growing.Grew(n);
            return !bStopDemux.load();
          },
          &demuxWhy);
    } catch (const std::bad_alloc&) {
      demuxed = Ts_NoMemory;
      demuxWhy = "out of memory";
    }
    growing.End();
  };
  std::thread demuxThread;
  if (bOverlap) {
    demuxThread = std::thread(demux);
  } else {
    demux();
    if (demuxed != Ts_Ok) return DemuxError(reporter, demuxWhy);
  }
  // The captioned stream goes straight into the remux as each GOP is made: the remux reads it on a thread of
  // its own while the encode runs here (where it may ask the operator).
  CByteChannel channel;
  CLogLines logs;
  int remuxed = Ts_Ok;
  std::thread remux([&] {
    const TransportWriteFn write = [&sink](const uint8_t* p, size_t n) {
      sink.Write(p, n);
      return true;
    };
    try {
      remuxed = RemuxTransportStream(
          input, [&channel](uint8_t* p, size_t n) { return channel.Read(p, n); }, plan, write, &logs, &why);
    } catch (const std::bad_alloc&) {
      remuxed = Ts_NoMemory;
      why = "out of memory";
    }
    channel.EndReading();
  });
  // Temporary files that are kept hold the captioned stream too.
  CMpegWorkFile kept;
  std::string failure;
  const bool bKeep = bPreserve && kept.Open(work.File("VideoCC.m2v"), &failure);
  CByteSink es;
  int encoded = Mpeg_NoMemory;
  try {
    // The video is an elementary stream whatever start codes it holds: the demux made it so.
    encoded = CMpegFile::EncodeCC(videoPath, es, cache, nTimeCodeMode, nTarget, strStartTimeCode, settings, reporter,
                                  pEndFrame,
                                  [&](CByteSink& s) {
                                    if (bKeep) {
                                      std::string bytes = s.Bytes();
                                      kept.Drain(s);
                                      channel.Write(bytes);
                                    } else {
                                      channel.Write(s.Bytes());
                                    }
                                  },
                                  bOverlap ? &growing : nullptr, true);
  } catch (const std::bad_alloc&) {
    encoded = Mpeg_NoMemory;
  }
  // A failed encode stops the demux: its file is not needed any more.
  if (encoded != Mpeg_Ok) bStopDemux = true;
  channel.EndWriting(encoded == Mpeg_Ok);
  remux.join();
  if (demuxThread.joinable()) demuxThread.join();
  if (demuxed != Ts_Ok && demuxed != Ts_Stopped) {
    sink.Bytes().clear();
    return DemuxError(reporter, demuxWhy);
  }
  if (encoded != Mpeg_Ok) {
    sink.Bytes().clear();
    return EncodeError(encoded);
  }
  logs.ReplayTo(reporter);
  if ((bPreserve && !bKeep) || (bKeep && !kept.Close(&failure))) {
    sink.Bytes().clear();
    return RemuxError(reporter, failure);
  }
  if (remuxed != Ts_Ok) {
    sink.Bytes().clear();
    return RemuxError(reporter, why);
  }
  return 0;
}
