// SFTP through libssh.
#include "live/CSftpClient.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char* kSource = "SFTP";
constexpr size_t kChunk = 32 * 1024;  // what an SFTP write or read carries at most

// Words for the codes of the SFTP protocol; an unlisted code keeps its number, so it can still be
// looked up.
std::string SftpErrorText(int code) {
  switch (code) {
    case SSH_FX_EOF: return "end of file";
    case SSH_FX_NO_SUCH_FILE: return "no such file";
    case SSH_FX_PERMISSION_DENIED: return "permission denied";
    case SSH_FX_FAILURE: return "the server refused the operation";
    case SSH_FX_BAD_MESSAGE: return "bad message";
    case SSH_FX_NO_CONNECTION: return "no connection";
    case SSH_FX_CONNECTION_LOST: return "connection lost";
    case SSH_FX_OP_UNSUPPORTED: return "operation not supported";
    case SSH_FX_FILE_ALREADY_EXISTS: return "the file already exists";
    default: return "error " + std::to_string(code);
  }
}

}  // namespace

std::string SftpError::Text() const {
  const std::string description = strDescription.empty() ? "unknown error" : strDescription;
  return strSource.empty() ? description : strSource + " - " + description;
}

// Owns both handles, so dropping the object closes the connection at any stage, even half set up.
struct CSftpClient::Session {
  ssh_session ssh = nullptr;
  sftp_session sftp = nullptr;
  ~Session() {
    // The SFTP part runs over the SSH session and must go before it.
    if (sftp) sftp_free(sftp);
    if (ssh) {
      if (ssh_is_connected(ssh)) ssh_disconnect(ssh);
      ssh_free(ssh);
    }
  }
};

CSftpClient::CSftpClient() = default;
CSftpClient::~CSftpClient() {
  // Cleared first, so that Disconnect does not call back into an owner that may itself be going
  // away.
  m_onState = nullptr;
  Disconnect();
}

const char* CSftpClient::StateText(SftpState state) {
  switch (state) {
    case SftpState::kDisconnected: return "Disconnected";
    case SftpState::kConnecting: return "Connecting to Remote Host...";
    case SftpState::kCheckingHostKey: return "Checking Remote Host Key...";
    case SftpState::kAuthenticating: return "Authenticating...";
    case SftpState::kConnected: return "Connected";
    case SftpState::kListing: return "Reading Folder...";
    case SftpState::kSending: return "Sending File...";
    case SftpState::kReceiving: return "Receiving File...";
    case SftpState::kRenaming: return "Renaming File...";
    case SftpState::kDeleting: return "Deleting File...";
  }
  return "";
}

// Reports changes only. The new state is stored before the callback runs.
void CSftpClient::SetState(SftpState state) {
  if (state == m_state) return;
  m_state = state;
  if (m_onState) m_onState(state);
}

// Shows an operation's state for as long as its scope lasts and sets the resting state again on
// every way out, early returns included.
class CSftpClient::CBusy {
public:
  CBusy(CSftpClient& c, SftpState state) : m_c(c) {
    // Without a connection no busy state is shown.
    if (m_c.IsConnected()) m_c.SetState(state);
  }
  ~CBusy() { m_c.SetState(m_c.IsConnected() ? SftpState::kConnected : SftpState::kDisconnected); }

private:
  CSftpClient& m_c;
};

// Always returns false, so that a failing step can record its error and leave in one statement.
bool CSftpClient::Fail(const std::string& strDescription) {
  m_error.strSource = kSource;
  m_error.strDescription = strDescription;
  return false;
}

// Must be called before another SFTP call on the session, which could replace the stored code.
// When SFTP itself reports no error the cause lies in the connection, so the SSH text is used.
bool CSftpClient::SftpFail(const std::string& strWhat, const std::string& strPath) {
  if (!m_p || !m_p->sftp) return Fail(strWhat + " " + strPath + ": not connected");
  const int code = sftp_get_error(m_p->sftp);
  std::string why = code != SSH_FX_OK ? SftpErrorText(code) : std::string(ssh_get_error(m_p->ssh));
  return Fail(strWhat + " " + strPath + ": " + why);
}

// Tells that a session is held, not that the line is still up; a failed operation does not clear
// it.
bool CSftpClient::IsConnected() const { return m_p && m_p->sftp; }

void CSftpClient::Disconnect() {
  // Released before the state changes, so a callback that asks IsConnected already gets false.
  m_p.reset();
  SetState(SftpState::kDisconnected);
}

// Sets up options, connection, host key check, login and SFTP in that order. Everything is built
// in the local p and moves to m_p only at the very end, so an early return closes what was opened
// and IsConnected stays false. An earlier connection is dropped first.
bool CSftpClient::Connect(const SftpConnectOptions& options, const std::string& strPrivateKey,
                          const AcceptHostKey& accept) {
  Disconnect();
  m_error = {};
  // Whatever fails below leaves the state Disconnected.
  struct CEnd {
    CSftpClient& c;
    // Declared before p and so destroyed after it: a failed session is already closed when
    // Disconnected is announced.
    ~CEnd() { c.SetState(c.IsConnected() ? SftpState::kConnected : SftpState::kDisconnected); }
  } end{*this};
  if (options.strHost.empty()) return Fail("no host is set");
  if (options.strKnownHostsFile.empty()) return Fail("no known-hosts file");
  auto p = std::make_unique<Session>();
  p->ssh = ssh_new();
  if (!p->ssh) return Fail("out of memory");
  const int process = 0;
  const int nodelay = 1;  // each SFTP write waits for its answer: no small-packet delays on top
  const long timeout = options.nTimeoutSeconds;
  const unsigned port = static_cast<unsigned>(options.nPort);
  // All options have to be in place before ssh_connect. Switching off the config processing keeps
  // the machine's SSH settings out, and "/dev/null" as the global list leaves the client's own
  // known-hosts file as the only one that counts.
  if (ssh_options_set(p->ssh, SSH_OPTIONS_PROCESS_CONFIG, &process) != SSH_OK ||
      ssh_options_set(p->ssh, SSH_OPTIONS_HOST, options.strHost.c_str()) != SSH_OK ||
      ssh_options_set(p->ssh, SSH_OPTIONS_PORT, &port) != SSH_OK ||
      ssh_options_set(p->ssh, SSH_OPTIONS_USER, options.strLogin.c_str()) != SSH_OK ||
      ssh_options_set(p->ssh, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK ||
      ssh_options_set(p->ssh, SSH_OPTIONS_NODELAY, &nodelay) != SSH_OK ||
      ssh_options_set(p->ssh, SSH_OPTIONS_KNOWNHOSTS, options.strKnownHostsFile.c_str()) != SSH_OK ||
      ssh_options_set(p->ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") != SSH_OK)
    return Fail(ssh_get_error(p->ssh));
  SetState(SftpState::kConnecting);
  if (ssh_connect(p->ssh) != SSH_OK) return Fail(std::string("connecting: ") + ssh_get_error(p->ssh));
  SetState(SftpState::kCheckingHostKey);

  // The host key, before anything of ours is sent.
  ssh_key server = nullptr;
  if (ssh_get_server_publickey(p->ssh, &server) != SSH_OK) return Fail("the server gave no host key");
  unsigned char* hash = nullptr;
  size_t hashLen = 0;
  std::string fingerprint;
  // If no hash can be made the fingerprint stays empty, and the later messages and the accept
  // question show it so.
  if (ssh_get_publickey_hash(server, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLen) == SSH_OK) {
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLen);
    if (text) fingerprint = text;
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(server);
  // The key is compared with the known-hosts file before the login, so a wrong server never gets
  // as far as the authentication.
  switch (ssh_session_is_known_server(p->ssh)) {
    case SSH_KNOWN_HOSTS_OK:
      break;
    case SSH_KNOWN_HOSTS_CHANGED:
    // The host is on record with another key or another type of key. This is refused without
    // asking, and the old entry has to be dealt with outside this code.
    case SSH_KNOWN_HOSTS_OTHER:
      return Fail("the host key of " + options.strHost + " has changed (" + fingerprint +
                  "); the connection is refused");
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND: {
      // With no callback to ask, an unknown host is refused.
      if (!accept || !accept(options.strHost, fingerprint))
        return Fail("the host key of " + options.strHost + " (" + fingerprint + ") was not accepted");
      // The file is the client's alone: owner-only.
      const int fd = ::open(options.strKnownHostsFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      // Opened only so that the file exists with mode 0600 before libssh adds to it. A failure
      // here is not reported itself; the next step reports whether the key could be recorded.
      if (fd >= 0) ::close(fd);
      if (ssh_session_update_known_hosts(p->ssh) != SSH_OK)
        return Fail(std::string("recording the host key: ") + ssh_get_error(p->ssh));
      break;
    }
    default:
      return Fail(std::string("checking the host key: ") + ssh_get_error(p->ssh));
  }

  SetState(SftpState::kAuthenticating);
  ssh_key key = nullptr;
  // Neither a passphrase nor a callback for one is passed, so the key is expected unencrypted.
  if (ssh_pki_import_privkey_base64(strPrivateKey.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK)
    return Fail("the private key could not be read");
  const int auth = ssh_userauth_publickey(p->ssh, nullptr, key);
  // Freed before the result is looked at, so no path keeps the private key in memory through this
  // handle.
  ssh_key_free(key);
  // A partial success, where the server wants a further method, counts as a refusal too.
  if (auth != SSH_AUTH_SUCCESS) return Fail(std::string("the server refused the key: ") + ssh_get_error(p->ssh));
  p->sftp = sftp_new(p->ssh);
  if (!p->sftp) return Fail(std::string("starting SFTP: ") + ssh_get_error(p->ssh));
  if (sftp_init(p->sftp) != SSH_OK) {
    // Copied into a string while the session still exists.
    const std::string why = SftpErrorText(sftp_get_error(p->sftp));
    return Fail("starting SFTP: " + why);
  }
  m_p = std::move(p);
  return true;
}

// Calls onName for each entry while the folder is still open; names already passed on stay with
// the caller if a later read fails. Subfolders are not told apart from files.
bool CSftpClient::ListFolder(const std::string& strPath, const std::function<void(const std::string&)>& onName) {
  if (!IsConnected()) return Fail("not connected");
  const CBusy busy(*this, SftpState::kListing);
  sftp_dir dir = sftp_opendir(m_p->sftp, strPath.c_str());
  if (!dir) return SftpFail("listing", strPath);
  bool ok = true;
  while (sftp_attributes a = sftp_readdir(m_p->sftp, dir)) {
    const std::string name = a->name ? a->name : "";
    sftp_attributes_free(a);
    if (name != "." && name != ".." && !name.empty()) onName(name);
  }
  // sftp_readdir returns null both at the end and on an error, and only the end-of-folder mark
  // tells them apart. The error is read before the folder is closed.
  if (!sftp_dir_eof(dir)) ok = SftpFail("listing", strPath);
  sftp_closedir(dir);
  return ok;
}

// Copies in chunks without holding the whole file in memory. The remote file is emptied on
// opening, so a failure part way leaves an incomplete one behind.
bool CSftpClient::PutFile(const std::string& strLocalPath, const std::string& strRemotePath, const Progress& progress) {
  if (!IsConnected()) return Fail("not connected");
  const CBusy busy(*this, SftpState::kSending);
  const int fd = ::open(strLocalPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("reading " + strLocalPath + ": " + std::strerror(errno));
  struct stat st {};
  // Only for the progress display: if the size cannot be read, total is 0 and the copy goes on.
  const uint64_t total = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  sftp_file file = sftp_open(m_p->sftp, strRemotePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!file) {
    ::close(fd);
    return SftpFail("writing", strRemotePath);
  }
  std::vector<char> buf(kChunk);
  uint64_t done = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = Fail("reading " + strLocalPath + ": " + std::strerror(errno));
      break;
    }
    if (n == 0) break;
    // A short write counts as a failure; the rest is not tried again.
    if (sftp_write(file, buf.data(), static_cast<size_t>(n)) != n) {
      ok = SftpFail("writing", strRemotePath);
      break;
    }
    done += static_cast<uint64_t>(n);
    // A local file of 102400 bytes reports 32768, 65536, 98304 and 102400 when the reads fill the
    // buffer. An empty file reports nothing.
    if (progress) progress(done, total);
  }
  ::close(fd);
  // The close is always made, and a server can still refuse there. Its error is recorded only if
  // there was none before, so the first cause is kept.
  if (sftp_close(file) != SSH_OK && ok) ok = SftpFail("writing", strRemotePath);
  return ok;
}

bool CSftpClient::PutText(const std::string& strText, const std::string& strRemotePath) {
  if (!IsConnected()) return Fail("not connected");
  const CBusy busy(*this, SftpState::kSending);
  sftp_file file = sftp_open(m_p->sftp, strRemotePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!file) return SftpFail("writing", strRemotePath);
  bool ok = true;
  // 70000 bytes go out as 32768, 32768 and 4464. Empty text skips the loop and leaves an empty
  // remote file.
  for (size_t at = 0; at < strText.size() && ok; at += kChunk) {
    const size_t n = std::min(kChunk, strText.size() - at);
    if (sftp_write(file, strText.data() + at, n) != static_cast<ssize_t>(n)) ok = SftpFail("writing", strRemotePath);
  }
  if (sftp_close(file) != SSH_OK && ok) ok = SftpFail("writing", strRemotePath);
  return ok;
}

bool CSftpClient::Rename(const std::string& strOldPath, const std::string& strNewPath) {
  if (!IsConnected()) return Fail("not connected");
  const CBusy busy(*this, SftpState::kRenaming);
  // The error names only the old path.
  if (sftp_rename(m_p->sftp, strOldPath.c_str(), strNewPath.c_str()) != SSH_OK)
    return SftpFail("renaming", strOldPath);
  return true;
}

bool CSftpClient::Delete(const std::string& strRemotePath) {
  if (!IsConnected()) return Fail("not connected");
  const CBusy busy(*this, SftpState::kDeleting);
  if (sftp_unlink(m_p->sftp, strRemotePath.c_str()) != SSH_OK) return SftpFail("deleting", strRemotePath);
  return true;
}

// Reads a whole remote file into strText, up to nMaxBytes. The text is cleared at the start and
// again on failure, so the caller gets all of the file or nothing.
bool CSftpClient::GetText(const std::string& strRemotePath, std::string& strText, size_t nMaxBytes) {
  strText.clear();
  if (!IsConnected()) return Fail("not connected");
  const CBusy busy(*this, SftpState::kReceiving);
  sftp_file file = sftp_open(m_p->sftp, strRemotePath.c_str(), O_RDONLY, 0);
  if (!file) return SftpFail("reading", strRemotePath);
  std::vector<char> buf(kChunk);
  bool ok = true;
  for (;;) {
    const ssize_t n = sftp_read(file, buf.data(), buf.size());
    if (n < 0) {
      ok = SftpFail("reading", strRemotePath);
      break;
    }
    if (n == 0) break;
    // Tested before appending, so the text never grows past the limit; a file of exactly nMaxBytes
    // is accepted.
    if (strText.size() + static_cast<size_t>(n) > nMaxBytes) {
      ok = Fail("reading " + strRemotePath + ": the file is larger than " + std::to_string(nMaxBytes) + " bytes");
      break;
    }
    strText.append(buf.data(), static_cast<size_t>(n));
  }
  // The result is not needed, since the data has already been read.
  sftp_close(file);
  if (!ok) strText.clear();
  return ok;
}
