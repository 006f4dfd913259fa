// Protection of secrets kept in the settings file (account keys, passwords) when the desktop has no secret
// service (SecretVault.h): sealed with AES-256-GCM under a key derived from this machine's id and the user id,
// so the file never holds them in the clear and a copied file does not open elsewhere. Any local user can
// derive that key: what keeps the secret from other users is the settings file's owner-only mode.
#pragma once

#include <string>
#include <string_view>

// The sealed form of a secret: "sealed2:" and hexadecimal (nonce, cipher text, tag). `binding` names what the
// secret belongs to (its setting) and is authenticated with it, so a sealed value copied to another setting
// does not open. An empty secret stays empty.
std::string ProtectText(std::string_view plain, std::string_view binding);
// Opens a sealed secret of `binding`; FALSE (and strPlain empty) when it was not sealed here, was sealed for
// another binding, or has been altered. The older unbound form "sealed1:" still opens, so settings files
// written before keep their secrets until they are saved again.
bool UnprotectText(std::string_view sealed, std::string_view binding, std::string& strPlain);
