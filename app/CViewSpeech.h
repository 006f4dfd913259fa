// The main view's speech services: the cloud account and its connection status, the speech-to-text job of
// the movie (started, polled by the view's timer 4370 and cancelled from the speech button or its command),
// the transcription edit mode settings, the caption-sync window and automatic time stamping of the rows.
// It owns their commands (33165, 33226, 2018, 33245, 33242, 33104), their update rules, the speech
// conditions of the view's shared rules and what it keeps of a job; the view creates it and routes to it.
#pragma once

#include "app/ViewCommands.h"

#include <memory>
#include <string>

class IViewHost;
class CConfiguration;
struct CViewSpeechState;

class CViewSpeech {
public:
  explicit CViewSpeech(IViewHost& host);
  ~CViewSpeech();

  // Registers the speech commands and their update rules on the view.
  void BuildCommands();
  // The commands as rows: id, update rule, action.
  ViewCommandTable Commands();

  bool IsSpeechJobRunning() const;
  bool HasCloudKeys() const;
  // The status field shows the user name when connected, else "Not Connected".
  void UpdateCloudConnectionStatus();
  void OnCloudAccount();
  // FALSE (the reason shown) when no job started.
  bool StartSpeechJob();
  void OnCancelSpeechJob();
  void OnAutoTranscribeMovie();
  // The poll timer's tick: the job's lines and its end.
  void PollSpeechJob();
  void RunAutoTimeStamp();
  // While a job runs the computer is kept from sleeping (where the login manager allows it).
  bool IsKeptAwake() const;
  // The speech conditions of the shared update rules (a running job, the movie of Auto Time Stamp).
  bool SpeechRuleAllows(int nID) const;

private:
  CViewSpeechState& Speech();
  void SetSpeechStatusText(const std::string& strText);
  void KeepAwakeDuringJob(bool bRunning);
  void UpdateSpeechButton();

  IViewHost& m_host;
  CConfiguration* m_pConfiguration = nullptr;
  std::unique_ptr<CViewSpeechState> m_pSpeech;
};
