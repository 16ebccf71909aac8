/*
 * Seals secrets with AES-256-GCM under a per-user key file, giving "gcm1:" plus the base64 of the
 * 12-byte nonce, the ciphertext and the 16-byte tag. SecretSeal makes the key on first use, but
 * SecretOpen only loads it. SecretOpen hands back its input unchanged when the text is unsealed,
 * malformed, has no key or fails authentication, so older plain values still work. A mutex
 * serialises key loading within the process, and exclusive creation makes two processes end up
 * with one key.
 */
#include "core/common/SecretBox.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/common/Base64.h"
#include "core/log/Trace.h"

namespace {

constexpr std::string_view kPrefix = "gcm1:";
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

// Guards the read-or-create step on the key file between threads of this process.
std::mutex g_keyLock;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool ReadKey(const std::string& path, unsigned char* key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A short file counts as no key.
    const ssize_t n = ::read(fd, key, kKeyLen);
    ::close(fd);
    return n == kKeyLen;
}

// Loads the key, making it on first use. create false: only load.
bool LoadKey(unsigned char* key, bool create) {
    std::lock_guard lock(g_keyLock);
    const std::string path = SecretKeyPath();
    if (ReadKey(path, key))
        return true;
    if (!create)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (RAND_bytes(key, kKeyLen) != 1)
        return false;
    // O_EXCL makes creation fail if the file appeared after the read; 0600 gives access to the
    // owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another process made it meanwhile.
        return ReadKey(path, key);
    }
    const bool ok = ::write(fd, key, kKeyLen) == kKeyLen;
    ::close(fd);
    if (!ok) {
        // A partial file would read as no key yet block O_EXCL creation on every later attempt, so
        // it is removed.
        std::filesystem::remove(path, ec);
        TraceA(1, "cannot write the key file %s", path.c_str());
    }
    return ok;
}

}  // namespace

std::string SecretKeyPath() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
    }
    return base + "/Ostrilane/ZTX/secret.key";
}

bool SecretIsSealed(std::string_view stored) {
    return stored.substr(0, kPrefix.size()) == kPrefix;
}

std::string SecretSeal(std::string_view plain) {
    // An empty secret stays empty rather than being sealed.
    if (plain.empty())
        return {};
    unsigned char key[kKeyLen];
    if (!LoadKey(key, true))
        return {};
    unsigned char nonce[kNonceLen];
    if (RAND_bytes(nonce, kNonceLen) != 1)
        return {};
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // GCM output is as long as the input, so the buffer holds nonce, ciphertext and tag back to
    // back; Final adds no bytes here.
    std::string out(kNonceLen + plain.size() + kTagLen, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::copy(nonce, nonce + kNonceLen, o);
    int len = 0;
    int fin = 0;
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
        EVP_EncryptUpdate(ctx.get(), o + kNonceLen, &len,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), o + kNonceLen + len, &fin) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, o + kNonceLen + plain.size()) == 1;
    // The key copy is wiped whether sealing succeeded or not.
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok)
        return {};
    return std::string(kPrefix) + Base64Encode(out);
}

std::string SecretOpen(std::string_view stored) {
    if (!SecretIsSealed(stored))
        return std::string(stored);
    std::string raw;
    if (!Base64Decode(stored.substr(kPrefix.size()), &raw) ||
        raw.size() < static_cast<std::size_t>(kNonceLen + kTagLen)) {
        return std::string(stored);
    }
    unsigned char key[kKeyLen];
    // Opening never creates a key, since a new key could not open values sealed under another.
    if (!LoadKey(key, false)) {
        TraceA(1, "a sealed camera password cannot be opened: no key file");
        return std::string(stored);
    }
    const auto* r = reinterpret_cast<const unsigned char*>(raw.data());
    // The size check above keeps this from underflowing.
    const std::size_t textLen = raw.size() - kNonceLen - kTagLen;
    std::string plain(textLen, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    int fin = 0;
    unsigned char tag[kTagLen];
    std::copy(r + kNonceLen + textLen, r + raw.size(), tag);
    // The tag must be set before DecryptFinal, which fails when the data or tag was altered or the
    // key differs.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, r) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, r + kNonceLen,
                          static_cast<int>(textLen)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) == 1;
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok) {
        TraceA(1, "a sealed camera password does not open with this user's key");
        return std::string(stored);
    }
    return plain;
}
