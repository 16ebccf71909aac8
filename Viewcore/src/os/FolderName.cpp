/*
 * Turns arbitrary text into one path component that fits a byte budget, and cuts UTF-8 text
 * without splitting a character. The code walks the input one character at a time, using
 * Utf8Length to decide how long each character is. Invalid bytes, control characters, slashes and
 * a second dot in a row become '_'. Whole characters are either kept or dropped, and an empty or
 * "." result becomes "_".
 */
#include "os/FolderName.h"

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
        n = 2;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
        n = 4;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid.
    if (i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}

}  // namespace

std::string OsFolderName(std::string_view text, std::size_t maxBytes) {
    // A budget of 0 is raised to 1, so at least the "_" fallback can be returned.
    if (maxBytes < 1) {
        maxBytes = 1;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8Length(text, i);
        if (n == 0) {
            // Only the one bad byte is skipped, so each invalid byte becomes its own '_'.
            out += '_';
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        std::string piece;
        if (n == 1 && (c < 0x20 || c == 0x7F || c == '/' || c == '\\')) {
            piece = "_";
        } else if (n == 1 && c == '.' && !out.empty() && out.back() == '.') {
            piece = "_";  // never two dots in a row
        } else {
            piece.assign(text.substr(i, n));
        }
        // Copying stops at the first piece that does not fit. For example, with maxBytes 4 and the
        // text "abcé", 3 + 2 > 4 stops before the two-byte "é", giving "abc".
        if (out.size() + piece.size() > maxBytes) {
            break;
        }
        out += piece;
        i += n;
    }
    if (out.empty() || out == ".") {
        out = "_";
    }
    return out;
}

std::string OsUtf8Cut(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    std::size_t n = maxBytes;
    // Step back over continuation bytes to the start of the character that would be split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return std::string(text.substr(0, n));
}
