/*
 * Makes and checks stored login passwords. PasswordHashMake salts with 16 random bytes and runs
 * PBKDF2-HMAC-SHA256 for 100000 iterations. PasswordHashCheck re-derives with the salt and count
 * read back from the stored text. Values without the scheme prefix get the older comparison,
 * against the scrambled form or the plain text, and a match there flags an upgrade.
 */
#include "core/common/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>

#include "core/common/Base64.h"
#include "core/common/PasswordScrambler.h"

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256$";
constexpr int kIterations = 100000;
constexpr int kSaltLen = 16;
constexpr int kHashLen = 32;

bool Derive(std::string_view password, const std::string& salt, int iterations, unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashLen, out) == 1;
}

// Different lengths return at once; equal lengths are compared without stopping at the first
// differing byte.
bool EqualConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool PasswordHashIsHash(std::string_view stored) {
    return stored.substr(0, kScheme.size()) == kScheme;
}

std::string PasswordHashMake(std::string_view password) {
    unsigned char salt[kSaltLen];
    // An empty result marks failure; PasswordHashCheck rejects an empty stored value, so such a
    // row never matches.
    if (RAND_bytes(salt, kSaltLen) != 1)
        return {};
    const std::string saltText(reinterpret_cast<const char*>(salt), kSaltLen);
    unsigned char hash[kHashLen];
    if (!Derive(password, saltText, kIterations, hash))
        return {};
    return std::string(kScheme) + std::to_string(kIterations) + "$" + Base64Encode(saltText) + "$" +
           Base64Encode(std::string_view(reinterpret_cast<const char*>(hash), kHashLen));
}

int PasswordHashCheck(std::string_view password, std::string_view stored, bool* upgrade) {
    if (upgrade != nullptr)
        *upgrade = false;
    if (stored.empty())
        return 0;
    if (PasswordHashIsHash(stored)) {
        const std::string_view rest = stored.substr(kScheme.size());
        const std::size_t d1 = rest.find('$');
        // d2 stays npos when the first '$' is missing, so one test covers both separators of
        // "<count>$<salt>$<hash>".
        const std::size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('$', d1 + 1);
        if (d2 == std::string_view::npos)
            return 0;
        const int iterations = std::atoi(std::string(rest.substr(0, d1)).c_str());
        std::string salt;
        std::string expected;
        // Counts outside 1000 to 10000000, bad base64 or a hash that is not 32 bytes fail without
        // deriving.
        if (iterations < 1000 || iterations > 10000000 ||
            !Base64Decode(rest.substr(d1 + 1, d2 - d1 - 1), &salt) ||
            !Base64Decode(rest.substr(d2 + 1), &expected) || expected.size() != kHashLen) {
            return 0;
        }
        unsigned char hash[kHashLen];
        if (!Derive(password, salt, iterations, hash))
            return 0;
        return EqualConstantTime(std::string_view(reinterpret_cast<const char*>(hash), kHashLen), expected)
                   ? 1
                   : 0;
    }
    // Older rows: the scrambled form, or the password itself.
    CPasswordScrambler scrambler;
    const bool match =
        EqualConstantTime(scrambler.Encode(password), stored) || EqualConstantTime(password, stored);
    if (match && upgrade != nullptr)
        *upgrade = true;
    return match ? 1 : 0;
}
