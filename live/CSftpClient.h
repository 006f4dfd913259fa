// One SFTP connection of the caption-sync client: an SSH session authenticated with the client's key pair,
// the server's host key checked against the client's own known-hosts file, and the few remote file
// operations the client needs. Every call blocks until its operation has finished; errors are kept with a
// source and a description.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

struct SftpConnectOptions {
  std::string strHost;
  int nPort = 22;
  std::string strLogin;
  std::string strKnownHostsFile;  // our own file; the system's and the user's are never read or written
  int nTimeoutSeconds = 20;       // connecting and every wait for the server
};

struct SftpError {
  std::string strSource;
  std::string strDescription;
  // "source - description"; the source part left out when empty, "unknown error" for an empty description.
  std::string Text() const;
};

// The connection's state, as the caption-sync window's status line shows it while a command runs.
enum class SftpState : int {
  kDisconnected, kConnecting, kCheckingHostKey, kAuthenticating, kConnected, kListing, kSending, kReceiving,
  kRenaming, kDeleting
};

class CSftpClient {
public:
  // Told of each change of state.
  using StateChanged = std::function<void(SftpState)>;
  static const char* StateText(SftpState state);
  void SetStateHandler(StateChanged onState) { m_onState = std::move(onState); }
  SftpState GetState() const { return m_state; }

  // Asked for a host key the known-hosts file does not hold yet: TRUE accepts it and records it.
  using AcceptHostKey = std::function<bool(const std::string& strHost, const std::string& strFingerprint)>;
  // Transfer progress: bytes done and the total.
  using Progress = std::function<void(uint64_t nDone, uint64_t nTotal)>;

  CSftpClient();
  ~CSftpClient();
  CSftpClient(const CSftpClient&) = delete;
  CSftpClient& operator=(const CSftpClient&) = delete;

  // Connects, checks the host key (a key that differs from the recorded one is refused before anything is
  // sent), authenticates with the private key (OpenSSH text form) and starts SFTP.
  bool Connect(const SftpConnectOptions& options, const std::string& strPrivateKey, const AcceptHostKey& accept);
  void Disconnect();
  bool IsConnected() const;

  // The names of a remote folder, one call each ("." and ".." left out).
  bool ListFolder(const std::string& strPath, const std::function<void(const std::string&)>& onName);
  bool PutFile(const std::string& strLocalPath, const std::string& strRemotePath, const Progress& progress = {});
  bool PutText(const std::string& strText, const std::string& strRemotePath);
  bool Rename(const std::string& strOldPath, const std::string& strNewPath);
  bool Delete(const std::string& strRemotePath);
  // Reads a remote file of at most nMaxBytes; a larger one fails.
  bool GetText(const std::string& strRemotePath, std::string& strText, size_t nMaxBytes = kMaxTextBytes);

  const SftpError& LastError() const { return m_error; }

  static constexpr size_t kMaxTextBytes = 64u << 20;

private:
  bool Fail(const std::string& strDescription);
  bool SftpFail(const std::string& strWhat, const std::string& strPath);
  void SetState(SftpState state);
  // An operation's state for its length, Connected (or Disconnected) afterwards.
  class CBusy;

  struct Session;
  std::unique_ptr<Session> m_p;
  SftpError m_error;
  SftpState m_state = SftpState::kDisconnected;
  StateChanged m_onState;
};
