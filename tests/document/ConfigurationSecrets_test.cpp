// Where secret settings go: sealed into the settings file, bound to their setting, when no secret service is
// available; only a mark in the file when the vault keeps them; and a vault secret that could not be read
// survives a save.
#include "document/CConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/CSettingsStore.h"
#include "platform/ProtectedText.h"
#include "platform/SecretVault.h"

namespace {

// A vault in memory that can be switched off.
class CMemoryVault : public ISecretVault {
public:
  bool bAvailable = true;
  bool bLocked = false;  // holds its secrets but does not give them
  std::map<std::string, std::string> secrets;
  bool Available() override { return bAvailable; }
  bool Store(std::string_view section, std::string_view name, std::string_view secret) override {
    if (!bAvailable) return false;
    secrets[Key(section, name)] = std::string(secret);
    return true;
  }
  bool Lookup(std::string_view section, std::string_view name, std::string& secret) override {
    auto it = secrets.find(Key(section, name));
    if (!bAvailable || bLocked || it == secrets.end()) return false;
    secret = it->second;
    return true;
  }
  void Remove(std::string_view section, std::string_view name) override { secrets.erase(Key(section, name)); }
  static std::string Key(std::string_view section, std::string_view name) {
    return std::string(section) + "|" + std::string(name);
  }
};

CSettingsStore Saved(const CConfiguration& c) {
  CSettingsStore store;
  c.SaveTo(store);
  return store;
}

std::string Value(const CSettingsStore& store, const char* name) {
  std::string v;
  store.GetString("Settings", name, v);
  return v;
}

TEST(ConfigurationSecrets, WithoutAVaultTheyAreSealedAndBoundToTheirSetting) {
  CMemoryVault vault;
  vault.bAvailable = false;
  for (ISecretVault* pVault : {static_cast<ISecretVault*>(nullptr), static_cast<ISecretVault*>(&vault)}) {
    CConfiguration a;
    a.SetSecretVault(pVault);
    a.m_UvaultPassword = "pa55word";
    a.m_SpeechToTextEngineSecretKey = "k3y";
    CSettingsStore store = Saved(a);
    EXPECT_EQ(Value(store, "UvaultPassword").rfind("sealed2:", 0), 0u);
    EXPECT_EQ(Value(store, "UvaultPassword").find("pa55word"), std::string::npos);
    CConfiguration b;
    b.LoadFrom(store);
    EXPECT_EQ(b.m_UvaultPassword, "pa55word");
    EXPECT_EQ(b.m_SpeechToTextEngineSecretKey, "k3y");
    // Swapped between two settings, neither value opens.
    const std::string password = Value(store, "UvaultPassword");
    store.SetString("Settings", "UvaultPassword", Value(store, "SpeechToTextEngineSecretKey"));
    store.SetString("Settings", "SpeechToTextEngineSecretKey", password);
    CConfiguration c;
    c.LoadFrom(store);
    EXPECT_EQ(c.m_UvaultPassword, "");
    EXPECT_EQ(c.m_SpeechToTextEngineSecretKey, "");
  }
  EXPECT_TRUE(vault.secrets.empty());
}

TEST(ConfigurationSecrets, ValuesSealedBeforeBindingStillOpen) {
  // The unbound form: the same sealing without authenticated data.
  std::string legacy = ProtectText("old-key", "");
  legacy.replace(0, 8, "sealed1:");
  CSettingsStore store;
  store.SetString("Settings", "SpeechToTextEngineSecretKey", legacy);
  CConfiguration c;
  c.LoadFrom(store);
  EXPECT_EQ(c.m_SpeechToTextEngineSecretKey, "old-key");
  // Saved again, it is bound.
  EXPECT_EQ(Value(Saved(c), "SpeechToTextEngineSecretKey").rfind("sealed2:", 0), 0u);
}

TEST(ConfigurationSecrets, AVaultKeepsThemAndTheFileHoldsOnlyAMark) {
  CMemoryVault vault;
  CConfiguration a;
  a.SetSecretVault(&vault);
  a.m_UvaultPassword = "pa55word";
  CSettingsStore store = Saved(a);
  EXPECT_EQ(Value(store, "UvaultPassword"), "secretservice:");
  EXPECT_EQ(Value(store, "SpeechToTextEngineSecretKey"), "");
  EXPECT_EQ(vault.secrets.at(CMemoryVault::Key("Settings", "UvaultPassword")), "pa55word");
  CConfiguration b;
  b.SetSecretVault(&vault);
  b.LoadFrom(store);
  EXPECT_EQ(b.m_UvaultPassword, "pa55word");
  // Cleared, it leaves the vault.
  b.m_UvaultPassword.clear();
  EXPECT_EQ(Value(Saved(b), "UvaultPassword"), "");
  EXPECT_TRUE(vault.secrets.empty());
}

TEST(ConfigurationSecrets, AVaultSecretThatCouldNotBeReadSurvivesASave) {
  CMemoryVault vault;
  vault.secrets[CMemoryVault::Key("Settings", "UvaultPassword")] = "pa55word";
  CSettingsStore store;
  store.SetString("Settings", "UvaultPassword", "secretservice:");
  // A locked keyring, and a session without the service.
  const struct {
    bool bAvailable, bLocked;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& k : cases) {
    vault.bAvailable = k.bAvailable;
    vault.bLocked = k.bLocked;
    CConfiguration c;
    c.SetSecretVault(&vault);
    c.LoadFrom(store);
    EXPECT_EQ(c.m_UvaultPassword, "");
    EXPECT_EQ(Value(Saved(c), "UvaultPassword"), "secretservice:");
    EXPECT_EQ(vault.secrets.size(), 1u);
  }
}

}  // namespace
