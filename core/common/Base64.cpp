/*
 * Base64 helpers on OpenSSL's block encoder and decoder, which work on whole strings with no line
 * breaks.
 */
#include "core/common/Base64.h"

#include <openssl/evp.h>

#include <vector>

std::string Base64Encode(std::string_view bytes) {
    // EVP_EncodeBlock also writes a terminating zero, hence the extra byte: 5 bytes need 8
    // characters plus 1.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool Base64Decode(std::string_view text, std::string* bytes) {
    if (text.size() % 4 != 0)
        return false;
    std::vector<unsigned char> buf(text.size() / 4 * 3 + 1);
    const int n = EVP_DecodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return false;
    std::size_t len = static_cast<std::size_t>(n);
    // DecodeBlock counts padding as zero bytes.
    if (!text.empty() && text.back() == '=')
        --len;
    // For "QQ==" the decoder returns 3 bytes; both '=' are counted off, leaving 1.
    if (text.size() >= 2 && text[text.size() - 2] == '=')
        --len;
    bytes->assign(reinterpret_cast<const char*>(buf.data()), len);
    return true;
}
