// The login manager's inhibitor lock over the system D-Bus.
#include "live/ui/CKeepAwake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

namespace {
// These three strings address one object of the login manager: the bus name, the object path and
// the interface must agree with each other or the Inhibit call fails.
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
// Acquire blocks its caller for up to this long, since it waits for the reply.
constexpr int kCallTimeoutMs = 5000;
}  // namespace

// The lock is the file descriptor the login manager handed out; closing it ends the lock.
struct CKeepAwake::Lock {
  QDBusUnixFileDescriptor fd;
};

CKeepAwake::CKeepAwake(std::function<void(const std::string&)> log) : m_log(std::move(log)) {}

CKeepAwake::~CKeepAwake() { Release(); }

bool CKeepAwake::IsHeld() const { return m_pLock != nullptr; }

// A held lock and an earlier failure are both settled before the bus is touched, so repeated calls
// are cheap and the log gets one line per failure. With a lock already held strWhy is ignored: the
// first reason stands.
bool CKeepAwake::Acquire(const std::string& strWhy) {
  if (m_pLock) return true;
  if (m_bFailed) return false;
  // m_log is empty by default, and calling an empty std::function would throw.
  auto fail = [this](const std::string& strReason) {
    m_bFailed = true;
    if (m_log) m_log("The computer may go to sleep during the job: " + strReason);
    return false;
  };
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return fail("no system bus (" + bus.lastError().message().toStdString() + ")");
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
  call << QString(kWhat) << QString(kWho) << QString::fromStdString(strWhy) << QString("block");
  const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) return fail("the login manager did not take the lock (" + reply.error().message().toStdString() + ")");
  // A valid reply can still carry an invalid descriptor. m_pLock must stay null then, because
  // IsHeld tests nothing but the pointer.
  if (!reply.value().isValid()) return fail("the login manager gave no lock");
  m_pLock = std::make_unique<Lock>();
  // The copy shares the reply's descriptor, which therefore stays open when the reply goes out of
  // scope.
  m_pLock->fd = reply.value();
  return true;
}

void CKeepAwake::Release() {
  m_pLock.reset();
  // Lets the next Acquire ask the login manager again after a failure.
  m_bFailed = false;
}
