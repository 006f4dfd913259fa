// What the caption-sync client needs besides its window: the account identity and its settings, the job
// record, the submission text (".sub") that describes a job to the service and is read back from it, the
// SSH key pair the client authenticates with, the public key file for the service's operator, and the
// client's help text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CConfiguration;

// One job of the client's list.
struct AutoMatchJob {
  std::string strJobId;      // "yymmdd_hhmmss" of its creation
  std::string strTextFile;   // the transcript
  std::string strAudioFile;  // the audio
  std::string strBaseName;   // name of its files on the service: job id, account and sub-account
  int nDisplayMode = 0;      // 0 pop-on 2 lines, 1 roll-up 2 lines, 2 roll-up 3 lines
  int nCaptionPosition = 0;  // 0 bottom, 1 top
  int nState = 0;
  // Recreated from a submission found on the service: its paths are the service's word, so the operator
  // confirms where its result is saved.
  bool bFromService = false;
};

// The account values a client copies when it opens.
struct AutoMatchAccount {
  std::string strHost;
  int nPort = 22;
  std::string strLogin;
  std::string strAccountName;
  std::string strSubAccountName;
  std::string strAuthorizationKey;
  std::string strFallbackKey;  // sent when the authorization key is empty
};

// The key pair of the run, loaded or made once and kept by the main view.
struct AutoMatchKeys {
  bool bLoaded = false;
  std::string strPrivateKey;  // OpenSSH text form, unencrypted, held in memory only
  std::string strPublicKey;   // "ssh-rsa AAAA... quillora"
};

class CAutoMatchAccount {
public:
  static constexpr int kKeyBits = 3072;
  static constexpr const char* kKeyFileName = "bwkpk.dat";
  static constexpr const char* kPublicKeyFileName = "PublicKey.txt";
  static constexpr const char* kKnownHostsFileName = "automatch_known_hosts";
  // The key file's pass phrase while the setting "AutoMatchKeyPassPhrase" is empty.
  static constexpr const char* kDefaultPassPhrase = "lanterns";
  static std::string PassPhrase(const CConfiguration& cfg);

  // The file name with its extension of a path.
  static std::string FileNamePart(const std::string& path);
  // 0-25 "a"-"z", 26-51 "A"-"Z", 52-61 "0"-"9", 62 "a", 63 "b".
  static char SubAccountChar(unsigned nValue);
  // Six characters from the number's bits 0-5, 6-11, 12-17, 18-23, 24-29 and 30-31.
  static std::string DeriveSubAccountName(uint32_t nInstallation);
  // The installation number: the machine id's first 32 bits (a random number when there is none).
  static uint32_t InstallationNumber();
  // Settles empty settings: a derived sub-account name, the authorization key from it.
  static void SetUpAccount(CConfiguration& cfg, uint32_t nInstallation);
  static AutoMatchAccount FromSettings(const CConfiguration& cfg);

  static std::string BuildSubmission(const AutoMatchJob& job, const AutoMatchAccount& account);
  // A submission read back: paths, display mode and position; the base name is the listed name without
  // its extension and the job id its first 13 characters. Never fails.
  static AutoMatchJob ParseSubmission(std::string_view text, const std::string& strListedName);

  // The files of the client, in the user's configuration folder.
  static std::string KeyFilePath();
  static std::string PublicKeyFilePath();
  static std::string KnownHostsFilePath();

  // Loads the key pair from the key file with the pass phrase, or makes a new one and saves it (mode 0600).
  // A key file that does not load is kept as a backup beside it, never overwritten. TRUE when loaded.
  static bool LoadKeys(AutoMatchKeys& keys, const std::string& strKeyFile, const std::string& strPassPhrase);
  // Writes the public key text (CR LF line ends) to the file; FALSE when no key is loaded or the file
  // cannot be written.
  static bool WritePublicKeyFile(const AutoMatchKeys& keys, const std::string& strPath);
  // What the operator is told after the public key file was written.
  static std::string PublicKeyMessage(const std::string& strPath);
  static const char* HelpText();
};
