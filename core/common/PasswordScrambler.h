#pragma once

// The scrambled form that older databases kept for login passwords (a byte-wise XOR with a
// 60-byte table). Only read to accept an older stored value once; new values are salted hashes
// (core/common/PasswordHash.h). The table is the setting "PasswordScrambleTable" of the
// settings store (group "SOFTWARE/Ostrilane/ZTX"), 60 bytes, with the built-in default.

#include <string>
#include <string_view>

class CPasswordScrambler {
public:
    static constexpr int kTableSize = 60;

    CPasswordScrambler();
    virtual ~CPasswordScrambler() = default;

    std::string Encode(std::string_view text);
    std::string Decode(std::string_view text);
    // Escapes backslashes and apostrophes, keeps the text's length in bytes, XORs with the table.
    std::string Transform(std::string_view text);

private:
    int m_nLength = 0;
    std::string m_table;
};
