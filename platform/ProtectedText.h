// Protection of secrets kept in the settings (account keys, passwords): sealed with AES-256-GCM under a key
// bound to this machine and user, so the settings file never holds them in the clear and a copied file does
// not carry them elsewhere.
#pragma once

#include <string>
#include <string_view>

// The sealed form of a secret: "sealed1:" and hexadecimal (nonce, cipher text, tag). An empty secret stays
// empty.
std::string ProtectText(std::string_view plain);
// Opens a sealed secret; FALSE (and strPlain empty) when it was not sealed here or has been altered.
bool UnprotectText(std::string_view sealed, std::string& strPlain);
