/*
 * Reproduces the older scrambled password form. The constructor loads the 60-byte table from the
 * settings store, falling back to the built-in one, and Encode and Decode both apply the same
 * Transform.
 */
#include "core/common/PasswordScrambler.h"

#include <algorithm>

#include "sys/SettingsStore.h"

namespace {

constexpr unsigned char kDefaultTable[CPasswordScrambler::kTableSize] = {
    0x5A, 0x3C, 0x71, 0x0E, 0x2B, 0x66, 0x19, 0x47, 0x33, 0x6D, 0x28, 0x54, 0x0B, 0x7E, 0x12,
    0x39, 0x61, 0x1F, 0x4C, 0x25, 0x70, 0x08, 0x5D, 0x36, 0x6A, 0x13, 0x48, 0x2E, 0x77, 0x04,
    0x59, 0x31, 0x6E, 0x1A, 0x43, 0x27, 0x7C, 0x0F, 0x52, 0x3B, 0x65, 0x16, 0x4F, 0x22, 0x79,
    0x0D, 0x56, 0x3E, 0x69, 0x11, 0x4A, 0x2C, 0x73, 0x07, 0x5F, 0x34, 0x6B, 0x1C, 0x45, 0x29};

}  // namespace

CPasswordScrambler::CPasswordScrambler() {
    const QByteArray def(reinterpret_cast<const char*>(kDefaultTable), kTableSize);
    QByteArray table = CSettingsStore::ReadBytes("SOFTWARE/Ostrilane/ZTX", "PasswordScrambleTable", def);
    // A stored table of any other length is ignored.
    if (table.size() != kTableSize)
        table = def;
    m_table.assign(table.constData(), static_cast<std::size_t>(table.size()));
}

std::string CPasswordScrambler::Encode(std::string_view text) {
    return Transform(text);
}

std::string CPasswordScrambler::Decode(std::string_view text) {
    return Transform(text);
}

std::string CPasswordScrambler::Transform(std::string_view text) {
    // Escaping counts against the cap. For "a'b" the escaped text reaches three bytes (a,
    // backslash, apostrophe), so the b is dropped.
    const std::size_t n = std::min<std::size_t>(text.size(), kTableSize);
    std::string escaped;
    for (const char c : text) {
        if (escaped.size() >= n)
            break;
        if (c == '\\' || c == '\'')
            escaped += '\\';
        escaped += c;
    }
    escaped.resize(std::min(escaped.size(), n));
    m_nLength = static_cast<int>(escaped.size());
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char b = static_cast<char>(escaped[i] ^ m_table[i]);
        if (b == '\0')
            break;  // the stored form ended at the first zero byte
        out += b;
    }
    return out;
}
