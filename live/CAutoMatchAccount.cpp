// The caption-sync account, submissions and keys.
#include "live/CAutoMatchAccount.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "document/CConfiguration.h"
#include "platform/CSettingsStore.h"

namespace {

// Writes the bytes to a new file of mode 0600 through a temporary file beside it.
bool WritePrivateFile(const std::string& path, const std::string& bytes) {
  // The bytes go to a temporary name first and take the final name by rename, so a write that
  // stops halfway leaves a file already at the path as it was.
  const std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  // O_EXCL makes the open fail if the name exists, so the mode 0600 applies to a file created
  // here. The unlink above removes what an interrupted run may have left, which would otherwise
  // block every later save.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t at = 0;
  while (at < bytes.size()) {
    // A write may take fewer bytes than asked for, so the loop goes on from the count reached. A
    // signal repeats the call; another error leaves the loop with at short of the size, which
    // makes ok false.
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    at += static_cast<size_t>(n);
  }
  // The data is flushed to the disk before the rename, so the final name does not come to stand
  // for bytes that were never stored.
  const bool ok = at == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// The key texts of a loaded private key.
bool KeyTexts(ssh_key key, AutoMatchKeys& keys) {
  char* priv = nullptr;
  char* pub = nullptr;
  // The null pass phrase exports the private key unencrypted, the form AutoMatchKeys holds in
  // memory. The encrypted form is made separately in LoadKeys for the file.
  if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &priv) != SSH_OK) return false;
  const bool ok = ssh_pki_export_pubkey_base64(key, &pub) == SSH_OK;
  // Both texts are set together or not at all: when the public export fails, keys stays untouched
  // and LoadKeys reports the failure.
  if (ok) {
    keys.strPrivateKey = priv;
    keys.strPublicKey = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + pub + " quillora";
  }
  // The library's buffer holds the unencrypted private key, so it is overwritten before it is
  // freed. explicit_bzero is used because a plain memset before a free may be optimised away.
  explicit_bzero(priv, std::strlen(priv));
  ssh_string_free_char(priv);
  ssh_string_free_char(pub);
  return ok;
}

// A free backup name beside the file: ".bak", then ".bak2", ".bak3" ...
std::string BackupPath(const std::string& path) {
  std::string candidate = path + ".bak";
  // Counting starts at 2 because the first candidate has no number. With ".bak" and ".bak2"
  // present the loop stops at ".bak3".
  for (int n = 2; std::filesystem::exists(candidate) && n < 1000; ++n) candidate = path + ".bak" + std::to_string(n);
  return candidate;
}

}  // namespace

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string CAutoMatchAccount::FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The 64 values of six bits meet only 62 letters and digits, so 62 and 63 use "a" and "b" a second
// time and different numbers can give the same name.
char CAutoMatchAccount::SubAccountChar(unsigned nValue) {
  if (nValue < 26) return static_cast<char>('a' + nValue);
  if (nValue < 52) return static_cast<char>('A' + (nValue - 26));
  if (nValue < 62) return static_cast<char>('0' + (nValue - 52));
  return nValue == 62 ? 'a' : 'b';
}

// The lowest six bits come first. 0x12345678 splits into 56, 25, 5, 13, 18 and 0, which gives
// "4zfnsa". The last group has only two bits, so the sixth character lies between "a" and "d".
std::string CAutoMatchAccount::DeriveSubAccountName(uint32_t n) {
  std::string s;
  for (int shift = 0; shift < 32; shift += 6) s.push_back(SubAccountChar((n >> shift) & 0x3F));
  return s;
}

uint32_t CAutoMatchAccount::InstallationNumber() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    // A file that is missing, empty or shorter than eight characters is passed over and the next
    // path is tried.
    if (!(in >> id) || id.size() < 8) continue;
    uint32_t n = 0;
    bool hex = true;
    for (size_t i = 0; i < 8 && hex; ++i) {
      const char c = id[i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) hex = false;
      // The first digit ends up in the highest four bits: an id that begins with "0123abcd" gives
      // 0x0123ABCD. A character that is no hex digit clears the flag, and the partial number is
      // dropped.
      n = (n << 4) | static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    if (hex) return n;
  }
  // The random number differs from call to call, so the name derived from it lasts only because
  // SetUpAccount stores it in the settings.
  std::random_device rd;
  return static_cast<uint32_t>(rd());
}

// The sub-account name is settled first because an empty key name copies it. Values already set
// are left alone, so another installation number does not rename an existing account.
void CAutoMatchAccount::SetUpAccount(CConfiguration& cfg, uint32_t nInstallation) {
  if (cfg.m_SubAccountName.empty()) cfg.m_SubAccountName = DeriveSubAccountName(nInstallation);
  if (cfg.m_AuthorizationKeyName.empty()) cfg.m_AuthorizationKeyName = cfg.m_SubAccountName;
}

// The key file opens only with the phrase it was saved under. After a change of the setting,
// LoadKeys moves the old file aside and makes a new pair, whose public key the operator needs
// again.
std::string CAutoMatchAccount::PassPhrase(const CConfiguration& cfg) {
  return cfg.m_AutoMatchKeyPassPhrase.empty() ? kDefaultPassPhrase : cfg.m_AutoMatchKeyPassPhrase;
}

// Copies the values as they are now, so SetUpAccount has to run before it, and later changes of
// the settings do not reach the copy.
AutoMatchAccount CAutoMatchAccount::FromSettings(const CConfiguration& cfg) {
  AutoMatchAccount a;
  a.strHost = cfg.m_AutoMatchHost;
  a.nPort = cfg.m_AutoMatchPort;
  a.strLogin = cfg.m_AutoMatchLoginName;
  a.strAccountName = cfg.m_AutoMatchAccountName;
  a.strSubAccountName = cfg.m_SubAccountName;
  a.strAuthorizationKey = cfg.m_AuthorizationKeyName;
  a.strFallbackKey = cfg.m_AutoMatchFallbackKey;
  return a;
}

// ParseSubmission looks for these tags by their exact text, so a change of a tag or of the mode
// values has to be made in both methods.
std::string CAutoMatchAccount::BuildSubmission(const AutoMatchJob& job, const AutoMatchAccount& account) {
  std::string s = "<?XML version=\"1.0\"encoding=\"UTF-8\" ?>\n<submission>\n";
  if (!account.strAccountName.empty()) s += "<accountname>" + account.strAccountName + "</accountname>\n";
  if (!account.strSubAccountName.empty())
    s += "<subaccountname>" + account.strSubAccountName + "</subaccountname>\n";
  s += "<authorizationkey>" + (account.strAuthorizationKey.empty() ? account.strFallbackKey : account.strAuthorizationKey) +
       "</authorizationkey>\n";
  s += "<uppercase>Yes</uppercase>\n<offset>00:00:00:00</offset>\n";
  switch (job.nDisplayMode) {
    case 1: s += "<type>Rollup</type>\n<lines>2</lines>\n"; break;
    case 2: s += "<type>Rollup</type>\n<lines>3</lines>\n"; break;
    // Every mode other than 1 and 2 is written as pop-on with two lines, which reads back as mode
    // 0.
    default: s += "<type>Popon</type>\n<lines>2</lines>\n"; break;
  }
  s += job.nCaptionPosition == 1 ? "<captionposition>Top</captionposition>\n" : "<captionposition>Bottom</captionposition>\n";
  s += "<output>.asc</output>\n";
  if (!job.strTextFile.empty()) {
    s += "<textfilename>" + FileNamePart(job.strTextFile) + "</textfilename>\n";
    s += "<textfilepathname>" + job.strTextFile + "</textfilepathname>\n";
  }
  if (!job.strAudioFile.empty()) {
    s += "<audiofilename>" + FileNamePart(job.strAudioFile) + "</audiofilename>\n";
    s += "<audiofilepathname>" + job.strAudioFile + "</audiofilepathname>\n";
  }
  s += "</submission>\n";
  return s;
}

// Tags are found by plain text search wherever they stand; their order does not matter and a
// missing one leaves the default. The state is not set here: UpdateJobStatus sets it from the
// folder the file was found in.
AutoMatchJob CAutoMatchAccount::ParseSubmission(std::string_view text, const std::string& strListedName) {
  AutoMatchJob job;
  auto has = [&](std::string_view s) { return text.find(s) != std::string_view::npos; };
  if (has("<type>Rollup")) {
    if (has("<lines>2"))
      job.nDisplayMode = 1;
    else if (has("<lines>3"))
      job.nDisplayMode = 2;
  }
  if (has("<captionposition>Top")) job.nCaptionPosition = 1;
  auto between = [&](std::string_view open, std::string_view close) {
    const size_t a = text.find(open);
    const size_t b = text.find(close);
    // A missing tag, or an end tag that comes before the value, gives an empty string instead of a
    // bad range for substr.
    if (a == std::string_view::npos || b == std::string_view::npos) return std::string();
    const size_t from = a + open.size();
    return b > from ? std::string(text.substr(from, b - from)) : std::string();
  };
  job.strTextFile = between("<textfilepathname>", "</textfilepathname>");
  job.strAudioFile = between("<audiofilepathname>", "</audiofilepathname>");
  const size_t dot = strListedName.find_last_of('.');
  job.strBaseName = dot == std::string::npos ? strListedName : strListedName.substr(0, dot);
  // Thirteen is the length of the id made by JobIdNow: six digits, an underscore and six digits. A
  // shorter base name is taken whole.
  job.strJobId = job.strBaseName.substr(0, 13);
  job.bFromService = true;
  return job;
}

std::string CAutoMatchAccount::KeyFilePath() { return CSettingsStore::ConfigFolder() + "/" + kKeyFileName; }
std::string CAutoMatchAccount::PublicKeyFilePath() {
  return CSettingsStore::ConfigFolder() + "/" + kPublicKeyFileName;
}
std::string CAutoMatchAccount::KnownHostsFilePath() {
  return CSettingsStore::ConfigFolder() + "/" + kKnownHostsFileName;
}

bool CAutoMatchAccount::LoadKeys(AutoMatchKeys& keys, const std::string& strKeyFile, const std::string& strPassPhrase) {
  // Keys already loaded are kept, so the file is read at most once for each AutoMatchKeys object.
  if (keys.bLoaded) return true;
  if (strKeyFile.empty()) return false;
  ssh_key key = nullptr;
  std::error_code ec;
  if (std::filesystem::exists(strKeyFile, ec)) {
    if (ssh_pki_import_privkey_file(strKeyFile.c_str(), strPassPhrase.c_str(), nullptr, nullptr, &key) != SSH_OK) {
      key = nullptr;
      // A key file of another pass phrase or damaged: kept, in case it is still wanted.
      if (std::rename(strKeyFile.c_str(), BackupPath(strKeyFile).c_str()) != 0) return false;
    }
  }
  // Reached without a key when there was no file or when it has just been moved aside; both cases
  // make a new pair.
  if (!key) {
    if (ssh_pki_generate(SSH_KEYTYPE_RSA, kKeyBits, &key) != SSH_OK) return false;
    char* sealed = nullptr;
    if (ssh_pki_export_privkey_base64(key, strPassPhrase.c_str(), nullptr, nullptr, &sealed) != SSH_OK) {
      ssh_key_free(key);
      return false;
    }
    // An error here is not tested, since a folder that is still missing makes WritePrivateFile
    // fail.
    std::filesystem::create_directories(std::filesystem::path(strKeyFile).parent_path(), ec);
    const bool written = WritePrivateFile(strKeyFile, sealed);
    ssh_string_free_char(sealed);
    // A pair that could not be saved is discarded: the next run would make another one, and a
    // public key already sent to the operator would no longer match.
    if (!written) {
      ssh_key_free(key);
      return false;
    }
  }
  const bool ok = KeyTexts(key, keys);
  ssh_key_free(key);
  keys.bLoaded = ok;
  return ok;
}

bool CAutoMatchAccount::WritePublicKeyFile(const AutoMatchKeys& keys, const std::string& strPath) {
  if (!keys.bLoaded || strPath.empty()) return false;
  std::string text;
  for (char c : keys.strPublicKey) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << text;
  // Closing first flushes the buffer, so the stream state returned also covers an error in the
  // last write.
  out.close();
  return static_cast<bool>(out);
}

std::string CAutoMatchAccount::PublicKeyMessage(const std::string& strPath) {
  return "Quillora has successfully created a text file containing your Public Key.\r\n"
         "The name and location of the file is:  " + strPath + "\r\n\r\n"
         "Please e-mail this file to the operator of the caption synchronisation service\r\n"
         "with the subject \"Please set up my BWK network account\".\r\n"
         "The operator adds your key to the service\r\n"
         "and confirms by e-mail when it is done.\r\n"
         "From then on Quillora can send jobs to the service\r\n"
         "and fetch their results.\r\n";
}

// The text names "PublicKey.txt", the menu command and the ".asc" result literally, so it has to
// be changed along with them.
const char* CAutoMatchAccount::HelpText() {
  return "Match Text with Time Code Automatically Using the Quillora(r)\r\n"
         "Released May 2004\r\n\r\n"
         "The caption synchronisation service matches a plain-text transcript with the audio track of a video "
         "and returns a computer-synchronised caption file.\r\n\r\n"
         "The command is \"Auto Match Text with Audio\" in the \"Tools\" menu.\r\n\r\n"
         "One Time Configuration Procedure:\r\n"
         "Press \"Public Key\". Quillora writes the file \"PublicKey.txt\" into its configuration folder. Send "
         "that file to the operator of the service together with an account name of at most 8 characters "
         "without blanks, and wait for the confirmation.\r\n\r\n"
         "Text and Audio Files\r\n"
         "The transcript is a plain \".txt\" file that holds the whole spoken dialogue. It must not contain the "
         "characters * \\ ~ ` | and _. Put speaker names and sounds in square brackets, spell out the numbers "
         "from one to ten and write larger ones in digits, and avoid abbreviations that can be read in more "
         "than one way.\r\n"
         "The audio is a WAV or MP3 file sampled at 16, 22.05 or 44.1 kHz with 8 or 16 bits, mono or stereo. "
         "16-bit mono and 44.1 kHz at 32 kbps are recommended; an MP3 file takes about 1 MB a minute.\r\n\r\n"
         "Submit a Job\r\n"
         "Press Refresh to check the connection. Press New to create a job from a \".txt\" file and an "
         "\".mp3\" or \".wav\" file, with its caption attributes. Press Upload. Press Refresh again after a "
         "few minutes; when the job is ready, press Download: the \".asc\" file is saved in the transcript's "
         "folder under the transcript's name.\r\n\r\n"
         "Synchronized Time Stamped File\r\n"
         "Import the \".asc\" file as a Cheetah \".ASC\" caption file.\r\n";
}
