// A loopback SSH server for the SFTP tests: Debian's sshd started in the foreground on 127.0.0.1 and a free
// port with its own configuration, host key and authorized key, SFTP forced and chrooted. sshd refuses a
// chroot with any path component that is not root-owned or is writable by others, which a build tree under
// /tmp is, so the server's folder is a private one under /run when it can be made there (the build tree
// otherwise). It needs root; Unavailable() says why not when it cannot run. Stopped by its process id.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

class CTestSshd {
public:
  static constexpr const char* kSshd = "/usr/sbin/sshd";

  // Why the server cannot run here (empty when it can).
  static std::string Unavailable() {
    if (::geteuid() != 0) return "the SFTP tests start sshd and need root";
    if (::access(kSshd, X_OK) != 0) return "no sshd (the openssh-server package)";
    return {};
  }

  // `base` is a folder of the build tree, used for the chroot and the server's files when /run is not there.
  explicit CTestSshd(const std::filesystem::path& base) {
    namespace fs = std::filesystem;
    std::string pattern = "/run/quillo-test-sshd-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      pattern = (base / "sshd-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) return;
    }
    m_dir = pattern;
    ::chmod(m_dir.c_str(), 0755);
    m_chroot = m_dir / "root";
    for (const char* sub : {"", "/input", "/working", "/output"}) {
      fs::create_directories(m_chroot.string() + sub);
      ::chmod((m_chroot.string() + sub).c_str(), 0755);
    }
    // sshd's privilege-separation folder.
    if (!fs::exists("/run/sshd")) {
      fs::create_directories("/run/sshd");
      ::chmod("/run/sshd", 0755);
    }
    NewHostKey();
    const passwd* pw = ::getpwuid(::geteuid());
    m_strLogin = pw ? pw->pw_name : "root";
  }
  ~CTestSshd() {
    Stop();
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }

  // A new host key: a server restarted after this shows another key.
  void NewHostKey() {
    ssh_key key = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) return;
    const std::string path = (m_dir / "host_key").string();
    ::unlink(path.c_str());
    ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, path.c_str());
    ::chmod(path.c_str(), 0600);
    ssh_key_free(key);
  }

  void AuthorizeKey(const std::string& strPublicKey) {
    std::ofstream out(m_dir / "authorized_keys", std::ios::trunc);
    out << strPublicKey << "\n";
    out.close();
    ::chmod((m_dir / "authorized_keys").c_str(), 0600);
  }

  // Starts the server; a restart keeps its port (so a client sees the same host name and port).
  bool Start() {
    Stop();
    if (m_nPort == 0) m_nPort = FreePort();
    const std::string config = (m_dir / "sshd_config").string();
    {
      std::ofstream c(config, std::ios::trunc);
      c << "ListenAddress 127.0.0.1\nPort " << m_nPort << "\nHostKey " << (m_dir / "host_key").string()
        << "\nPidFile none\nAuthorizedKeysFile " << (m_dir / "authorized_keys").string()
        << "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes"
           "\nPermitRootLogin prohibit-password\nUsePAM no\nStrictModes no\nAllowUsers "
        << m_strLogin << "\nSubsystem sftp internal-sftp\nForceCommand internal-sftp\nChrootDirectory "
        << m_chroot.string() << "\nLogLevel ERROR\n";
    }
    const std::string log = (m_dir / "sshd.log").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::string a0 = kSshd, a1 = "-D", a2 = "-e", a3 = "-f";
    std::string a4 = config;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    const int rc = posix_spawn(&m_pid, kSshd, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      m_pid = 0;
      return false;
    }
    // Ready when the port takes a connection (at most five seconds).
    for (int i = 0; i < 100; ++i) {
      if (CanConnect()) return true;
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = 0;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Ends every session the server has started (the connections break as a crashed server's would).
  void KillSessions() {
    if (m_pid <= 0) return;
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) + "/children");
    for (long child; in >> child;) {
      std::ifstream grand("/proc/" + std::to_string(child) + "/task/" + std::to_string(child) + "/children");
      for (long g; grand >> g;) ::kill(static_cast<pid_t>(g), SIGKILL);
      ::kill(static_cast<pid_t>(child), SIGKILL);
    }
  }

  void Stop() {
    if (m_pid <= 0) return;
    KillSessions();
    ::kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = 0;
  }

  int Port() const { return m_nPort; }
  const std::string& Login() const { return m_strLogin; }
  // The server's view of "/" (its input, working and output folders).
  const std::filesystem::path& Root() const { return m_chroot; }
  std::string Log() const {
    std::ifstream in(m_dir / "sshd.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  static int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }
  bool CanConnect() const {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(m_nPort));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
  }

  std::filesystem::path m_dir;
  std::filesystem::path m_chroot;
  std::string m_strLogin;
  int m_nPort = 0;
  pid_t m_pid = 0;
};
