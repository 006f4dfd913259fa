// Keeping the computer awake during a job, against a private D-Bus daemon that stands in for the system
// bus, first without a login manager and then with a fake one that hands out a pipe as the lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "live/ui/CKeepAwake.h"
#include "platform/CChildProcess.h"

namespace fs = std::filesystem;

namespace {

// The login manager's Inhibit: records its arguments and answers with the write end of a pipe, whose
// read end the test watches for the lock's release.
class CFakeLogin1 : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "Inhibit") return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (const QVariant& v : message.arguments()) m_args.push_back(v.toString().toStdString());
      m_nReadEnd = fds[0];
    }
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
    ::close(fds[1]);  // the reply holds its own copy; the client's copy is then the only one
    return true;
  }
  std::vector<std::string> Args() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_args;
  }
  int ReadEnd() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nReadEnd;
  }

private:
  std::mutex m_mutex;
  std::vector<std::string> m_args;
  int m_nReadEnd = -1;
};

// TRUE when every write end of the pipe is closed (the read end sees its end), within the time.
bool PipeClosed(int fd, int nTimeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, nTimeoutMs) <= 0) return false;
  char c;
  return ::read(fd, &c, 1) == 0;
}

TEST(KeepAwake, InhibitorLockOfTheLoginManager) {
  const std::string daemon = CChildProcess::FindProgram("dbus-daemon");
  if (daemon.empty()) GTEST_SKIP() << "dbus-daemon is missing";
  const fs::path dir = fs::path(QUILLO_BINARY_DIR) / ("test-dbus-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string address = "unix:path=" + (dir / "bus").string();
  CRunningChild bus = CChildProcess::Spawn({daemon, "--session", "--nofork", "--address=" + address},
                                           CChildProcess::EnvironmentWith({}), (dir / "daemon.log").string());
  ASSERT_TRUE(bus.IsStarted()) << bus.Error();
  for (int i = 0; i < 250 && !fs::exists(dir / "bus"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(dir / "bus"));
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  // The live windows' tests keep one application for the test program; without one, this test makes its own.
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);

  // No login manager on the bus: nothing held, one log line, not asked again until released.
  std::vector<std::string> log;
  CKeepAwake awake([&](const std::string& s) { log.push_back(s); });
  EXPECT_FALSE(awake.Acquire("A speech-to-text job is running"));
  EXPECT_FALSE(awake.IsHeld());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].find("The computer may go to sleep during the job: "), 0u) << log[0];
  EXPECT_FALSE(awake.Acquire("A speech-to-text job is running"));
  EXPECT_EQ(log.size(), 1u);

  // The fake login manager, answering on a thread of its own while the call waits.
  QThread thread;
  thread.start();
  auto* login1 = new CFakeLogin1;
  login1->moveToThread(&thread);
  {
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(address), "fake-login1");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/login1", login1));
    awake.Release();
    ASSERT_TRUE(awake.Acquire("A speech-to-text job is running")) << (log.size() > 1 ? log.back() : "");
    EXPECT_TRUE(awake.IsHeld());
    EXPECT_TRUE(awake.Acquire("again")) << "held: no second lock";
    EXPECT_EQ(login1->Args(),
              (std::vector<std::string>{"sleep:idle", "Quillora", "A speech-to-text job is running", "block"}));
    const int readEnd = login1->ReadEnd();
    ASSERT_GE(readEnd, 0);
    EXPECT_FALSE(PipeClosed(readEnd, 100)) << "the lock is held";
    awake.Release();
    EXPECT_FALSE(awake.IsHeld());
    EXPECT_TRUE(PipeClosed(readEnd, 2000)) << "releasing closes the lock";
    ::close(readEnd);
    service.unregisterObject("/org/freedesktop/login1");
  }
  QDBusConnection::disconnectFromBus("fake-login1");
  // The system bus connection goes with the application, not at the process's end.
  QDBusConnection::disconnectFromBus(QDBusConnection::systemBus().name());
  thread.quit();
  thread.wait();
  delete login1;
  bus.Terminate();
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  fs::remove_all(dir);
}

}  // namespace
