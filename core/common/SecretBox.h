#pragma once

// At-rest protection of secrets that must be sent on (camera passwords): AES-256-GCM with a
// random per-user key in "$XDG_CONFIG_HOME/Ostrilane/ZTX/secret.key" (mode 0600, made on first
// use; ~/.config when XDG_CONFIG_HOME is not set).
//
//   std::string stored = SecretSeal("pass");   // "gcm1:<base64>"; empty stays empty
//   std::string plain  = SecretOpen(stored);   // a value that does not open is returned as is

#include <string>
#include <string_view>

// Empty on failure to protect (no key can be made): the caller must not store the plain text.
std::string SecretSeal(std::string_view plain);
// Plain text of a sealed value; a legacy (unsealed) value or one that does not open comes back
// unchanged.
std::string SecretOpen(std::string_view stored);
// True when stored carries the sealed form.
bool SecretIsSealed(std::string_view stored);
// Path of the key file.
std::string SecretKeyPath();
