// Where the settings keep their secrets (account keys, passwords): the desktop's secret service over D-Bus
// when the login session provides one, so the secret is protected by the user's login keyring; otherwise
// the caller seals the secret into the settings file (ProtectedText.h), where the file's owner-only mode is
// what protects it.
#pragma once

#include <string>
#include <string_view>

// A store of secrets by setting: the section and the value name of the setting a secret belongs to.
class ISecretVault {
public:
  virtual ~ISecretVault() = default;
  // TRUE when the vault can be used now.
  virtual bool Available() = 0;
  // FALSE when the secret could not be stored.
  virtual bool Store(std::string_view section, std::string_view name, std::string_view secret) = 0;
  // FALSE when the vault holds no readable secret for the setting (none, or locked).
  virtual bool Lookup(std::string_view section, std::string_view name, std::string& secret) = 0;
  virtual void Remove(std::string_view section, std::string_view name) = 0;
};

// The desktop secret service (libsecret). Available only when the session bus is named by the environment
// (DBUS_SESSION_BUS_ADDRESS, or the bus socket in XDG_RUNTIME_DIR) and a secret service owns its name or can
// be started on it; the vault never launches a bus itself, and never unlocks a locked keyring (that would
// ask the user), so a batch run neither waits nor shows anything.
class CSecretServiceVault : public ISecretVault {
public:
  bool Available() override;
  bool Store(std::string_view section, std::string_view name, std::string_view secret) override;
  bool Lookup(std::string_view section, std::string_view name, std::string& secret) override;
  void Remove(std::string_view section, std::string_view name) override;

private:
  int m_nAvailable = -1;  // not asked yet
};

// The one vault of the desktop session.
ISecretVault& DesktopSecretVault();
