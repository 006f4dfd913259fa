// The desktop secret service through a private session bus and keyring daemon that the test starts in a
// scratch folder and stops; and the vault's refusal when no bus is named, which sends secrets to the sealed
// settings file.
#include "platform/SecretVault.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A child process with an argument vector and an environment; stopped with SIGTERM and reaped.
class CChild {
public:
  bool Start(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& stdinText = {}) {
    std::vector<char*> a;
    for (std::string& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> ep;
    for (std::string& s : e) ep.push_back(s.data());
    ep.push_back(nullptr);
    int in[2];
    if (::pipe(in) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const bool ok = posix_spawn(&m_pid, a[0], &fa, nullptr, a.data(), ep.data()) == 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    if (ok && !stdinText.empty()) (void)!::write(in[1], stdinText.data(), stdinText.size());
    ::close(in[1]);
    if (!ok) m_pid = -1;
    return ok;
  }
  ~CChild() { Stop(); }
  void Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
  }

private:
  pid_t m_pid = -1;
};

class SecretServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A short folder: the bus socket path must fit a socket address.
    std::string tmpl = "/tmp/quillo-vault-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir / "data");
    fs::create_directories(m_dir / "run");
    fs::permissions(m_dir / "run", fs::perms::owner_all);
  }
  void TearDown() override {
    m_keyring.Stop();
    m_bus.Stop();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // Starts the bus (no service activation: only what the test starts is on it) and names it to this process.
  void StartBus() {
    const std::string socket = (m_dir / "bus").string();
    std::ofstream(m_dir / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path=" << socket << "</listen>\n"
           "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    ASSERT_TRUE(fs::exists("/usr/bin/dbus-daemon")) << "scripts/install-deps installs dbus-daemon";
    ASSERT_TRUE(m_bus.Start({"/usr/bin/dbus-daemon", "--config-file=" + (m_dir / "bus.conf").string(), "--nofork",
                             "--nopidfile"},
                            {"PATH=/usr/bin:/bin"}));
    for (int i = 0; i < 500 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(socket));
    m_address = "unix:path=" + socket;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
  }
  // Starts a keyring daemon on the bus with a new login keyring, unlocked by the password on its input.
  void StartKeyring() {
    ASSERT_TRUE(fs::exists("/usr/bin/gnome-keyring-daemon")) << "scripts/install-deps installs gnome-keyring";
    ASSERT_TRUE(m_keyring.Start({"/usr/bin/gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"},
                                {"PATH=/usr/bin:/bin", "HOME=" + m_dir.string(),
                                 "XDG_DATA_HOME=" + (m_dir / "data").string(),
                                 "XDG_RUNTIME_DIR=" + (m_dir / "run").string(), "DBUS_SESSION_BUS_ADDRESS=" + m_address},
                                "test-password"));
  }
  fs::path m_dir;
  std::string m_address;
  CChild m_bus, m_keyring;
};

TEST_F(SecretServiceTest, SecretsGoToTheServiceAndBack) {
  StartBus();
  {
    // A bus without a secret service is no vault.
    CSecretServiceVault vault;
    EXPECT_FALSE(vault.Available());
  }
  StartKeyring();
  bool up = false;
  for (int i = 0; i < 500 && !up; ++i) {
    CSecretServiceVault probe;
    up = probe.Available();
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(up) << "the keyring daemon did not appear on the bus";

  CSecretServiceVault vault;
  std::string secret;
  EXPECT_FALSE(vault.Lookup("Settings", "UvaultPassword", secret));
  ASSERT_TRUE(vault.Store("Settings", "UvaultPassword", "pa55word"));
  ASSERT_TRUE(vault.Store("Settings", "SpeechToTextEngineSecretKey", "k3y"));
  ASSERT_TRUE(vault.Lookup("Settings", "UvaultPassword", secret));
  EXPECT_EQ(secret, "pa55word");
  ASSERT_TRUE(vault.Store("Settings", "UvaultPassword", "changed"));
  ASSERT_TRUE(vault.Lookup("Settings", "UvaultPassword", secret));
  EXPECT_EQ(secret, "changed");
  vault.Remove("Settings", "UvaultPassword");
  EXPECT_FALSE(vault.Lookup("Settings", "UvaultPassword", secret));
  ASSERT_TRUE(vault.Lookup("Settings", "SpeechToTextEngineSecretKey", secret));
  EXPECT_EQ(secret, "k3y");
  // The keyring file on disk does not hold the secret in the clear.
  for (auto& e : fs::recursive_directory_iterator(m_dir / "data")) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(bytes.find("k3y"), std::string::npos) << e.path();
  }
}

TEST(SecretServiceFallback, NoNamedBusIsNoVault) {
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-quillo-runtime", 1);
  CSecretServiceVault vault;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(vault.Available());
  std::string secret;
  EXPECT_FALSE(vault.Store("Settings", "UvaultPassword", "x"));
  EXPECT_FALSE(vault.Lookup("Settings", "UvaultPassword", secret));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // A named bus that does not answer is no vault either.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-quillo-bus", 1);
  CSecretServiceVault unanswered;
  EXPECT_FALSE(unanswered.Available());
}

}  // namespace
