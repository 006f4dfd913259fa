// Secret sealing for the settings store (AES-256-GCM, OpenSSL).
#include "platform/ProtectedText.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Turns a secret into a printable string and back. ProtectText derives the key, draws a nonce,
// encrypts, and writes prefix, nonce, cipher text and tag; UnprotectText cuts the same layout
// apart and hands out the text only after the tag has matched. Both reach OpenSSL through the
// table that Crypto fills once, and without it neither handles a non-empty secret. The binding is
// authenticated but not stored, so the caller must pass the same one again to open a value.
constexpr std::string_view kPrefix = "sealed2:";
// Must stay as long as kPrefix (8 characters): UnprotectText skips either prefix by
// kPrefix.size().
constexpr std::string_view kUnboundPrefix = "sealed1:";
// The default nonce length of GCM in OpenSSL, which is why no call sets it.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// OpenSSL's crypto library is loaded when the first secret is sealed or opened: most runs of the program
// (every text conversion of settings without a sealed secret) need none. Only the calls made here are looked
// up; nullptr when the library or one of them is missing, and then nothing is sealed or opened.
#define QUILLO_CRYPTO_CALLS(X)                                                                              \
  X(EVP_Digest) X(EVP_sha256) X(RAND_bytes) X(EVP_aes_256_gcm) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free)  \
  X(EVP_CIPHER_CTX_ctrl) X(EVP_EncryptInit_ex) X(EVP_EncryptUpdate) X(EVP_EncryptFinal_ex)                   \
  X(EVP_DecryptInit_ex) X(EVP_DecryptUpdate) X(EVP_DecryptFinal_ex)

// Each member takes its type from the OpenSSL header, so calls through the table are still checked
// by the compiler.
struct CryptoCalls {
#define QUILLO_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
  QUILLO_CRYPTO_CALLS(QUILLO_CRYPTO_MEMBER)
#undef QUILLO_CRYPTO_MEMBER
};

const CryptoCalls* Crypto() {
  // Runs once per process and its result stands: a failed load is not tried again.
  static const CryptoCalls* const calls = []() -> const CryptoCalls* {
    // The handle is not closed, because the pointers kept in c are valid only while the library
    // stays loaded.
    void* lib = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static CryptoCalls c;
#define QUILLO_CRYPTO_LOOKUP(name) \
  if (!(c.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)))) return nullptr;
    QUILLO_CRYPTO_CALLS(QUILLO_CRYPTO_LOOKUP)
#undef QUILLO_CRYPTO_LOOKUP
    return &c;
  }();
  return calls;
}

// The key: SHA-256 of a purpose label, the machine id and the user id.
std::array<unsigned char, 32> MachineUserKey(const CryptoCalls& crypto) {
  // The material must come out the same when sealing and opening; after a change of machine id,
  // earlier values fail their tag check.
  std::string material = "Quillora settings secret key v1\n";
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    if (in && std::getline(in, id) && !id.empty()) {
      material += id;
      break;
    }
  }
  char host[256] = {};
  // The label ends in the only newline so far, so finding it at the last position means no machine
  // id was added, and the host name stands in.
  if (material.find('\n') == material.size() - 1 && ::gethostname(host, sizeof host - 1) == 0) material += host;
  material += "\n" + std::to_string(::getuid());
  std::array<unsigned char, 32> key{};
  unsigned int n = 0;
  crypto.EVP_Digest(material.data(), material.size(), key.data(), &n, crypto.EVP_sha256(), nullptr);
  return key;
}

std::string ToHex(const unsigned char* p, size_t n) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s.push_back(hex[p[i] >> 4]);
    s.push_back(hex[p[i] & 15]);
  }
  return s;
}

bool FromHex(std::string_view s, std::vector<unsigned char>& out) {
  if (s.size() % 2) return false;
  const auto d = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int a = d(s[i]), b = d(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(static_cast<unsigned char>(a * 16 + b));
  }
  return true;
}

}  // namespace

std::string ProtectText(std::string_view plain, std::string_view binding) {
  // An empty result therefore means either an empty secret or a failed sealing; the caller tells
  // them apart by what it passed.
  if (plain.empty()) return {};
  const CryptoCalls* crypto = Crypto();
  if (!crypto) return {};
  auto key = MachineUserKey(*crypto);
  unsigned char nonce[kNonceSize];
  // GCM must not repeat a nonce under one key, and the key here is the same for all secrets of
  // this user and machine.
  if (crypto->RAND_bytes(nonce, kNonceSize) != 1) return {};
  // GCM does not pad, so only the tag adds length: 5 bytes of text need 21 here and give 8 + 24 +
  // 42 = 74 characters.
  std::vector<unsigned char> out(plain.size() + kTagSize);
  EVP_CIPHER_CTX* ctx = crypto->EVP_CIPHER_CTX_new();
  int len = 0, total = 0;
  // The update without an output buffer feeds the binding as additional data and has to come
  // before the text.
  bool ok = ctx && crypto->EVP_EncryptInit_ex(ctx, crypto->EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            crypto->EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(binding.data()),
                              static_cast<int>(binding.size())) == 1 &&
            crypto->EVP_EncryptUpdate(ctx, out.data(), &len, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1;
  total = len;
  // The tag can be fetched only after this call has finished the computation.
  ok = ok && crypto->EVP_EncryptFinal_ex(ctx, out.data() + total, &len) == 1;
  total += len;
  ok = ok && crypto->EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + total) == 1;
  crypto->EVP_CIPHER_CTX_free(ctx);
  if (!ok) return {};
  return std::string(kPrefix) + ToHex(nonce, kNonceSize) + ToHex(out.data(), static_cast<size_t>(total) + kTagSize);
}

bool UnprotectText(std::string_view sealed, std::string_view binding, std::string& strPlain) {
  strPlain.clear();
  if (sealed.empty()) return true;
  const bool bound = sealed.substr(0, kPrefix.size()) == kPrefix;
  if (!bound && sealed.substr(0, kUnboundPrefix.size()) != kUnboundPrefix) return false;
  // The old form was sealed without additional data, so passing a binding would make its tag check
  // fail.
  if (!bound) binding = {};
  std::vector<unsigned char> bytes;
  // At least 28 bytes are needed, which keeps nCipher below from going negative.
  if (!FromHex(sealed.substr(kPrefix.size()), bytes) || bytes.size() < size_t(kNonceSize + kTagSize)) return false;
  const CryptoCalls* crypto = Crypto();
  if (!crypto) return false;
  auto key = MachineUserKey(*crypto);
  const unsigned char* nonce = bytes.data();
  const unsigned char* cipher = bytes.data() + kNonceSize;
  int nCipher = static_cast<int>(bytes.size()) - kNonceSize - kTagSize;
  std::vector<unsigned char> tag(bytes.end() - kTagSize, bytes.end());
  std::string plain(static_cast<size_t>(nCipher) + 16, '\0');
  EVP_CIPHER_CTX* ctx = crypto->EVP_CIPHER_CTX_new();
  int len = 0, total = 0;
  bool ok = ctx && crypto->EVP_DecryptInit_ex(ctx, crypto->EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            (binding.empty() ||
             crypto->EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(binding.data()),
                               static_cast<int>(binding.size())) == 1) &&
            crypto->EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, cipher, nCipher) == 1;
  total = len;
  // The tag must be set before the final call, which compares it. Until that returns 1 the
  // decrypted text is unverified, so strPlain stays empty.
  ok = ok && crypto->EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
       crypto->EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + total, &len) == 1;
  crypto->EVP_CIPHER_CTX_free(ctx);
  if (!ok) return false;
  total += len;
  plain.resize(static_cast<size_t>(total));
  strPlain = std::move(plain);
  return true;
}
