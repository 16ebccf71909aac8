/*
 * Converts text between UTF-8 and wchar_t and cuts UTF-8 to a byte limit without splitting a
 * character. Utf8CutLength is the one cut rule that Utf8Cut and Utf8CopyCut share. Utf8ToWide and
 * WideToUtf8 replace whatever they cannot encode with U+FFFD instead of failing, so every input
 * gives a result.
 */
#include "core/text/Utf8.h"

#include <cstring>

namespace {

// Length of the sequence that starts with lead byte c, 0 for a continuation or invalid byte.
int SequenceLength(unsigned char c) {
    // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
    // 4; 10xxxxxx continuation bytes and 0xF8-0xFF give 0.
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 0;
}

}  // namespace

std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text.size();
    // text[cut] is the first byte left out; while it continues a character, that character
    // would be split, so leave it out whole (at most three steps back for valid input).
    std::size_t cut = maxBytes;
    // For "aé" (61 C3 A9) and maxBytes 2, text[2] is A9, a continuation, so cut steps back to 1
    // and only "a" is kept.
    int steps = 0;
    while (cut > 0 && steps < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
        ++steps;
    }
    return cut;
}

std::string Utf8Cut(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, Utf8CutLength(text, maxBytes)));
}

void Utf8CopyCut(char* buffer, int size, std::string_view text) {
    if (buffer == nullptr || size <= 0)
        return;
    // size-1 leaves room for the terminator written after the kept bytes.
    const std::size_t n = Utf8CutLength(text, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int len = SequenceLength(c);
        // An invalid lead byte, or one whose sequence runs past the end, becomes one U+FFFD and
        // only that byte is skipped, so the next byte is read as a new lead.
        if (len == 0 || i + static_cast<std::size_t>(len) > text.size()) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        // 0x7F >> len keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four; each continuation then adds six bits.
        char32_t cp = len == 1 ? c : (c & (0x7F >> len));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Values above U+10FFFF and UTF-16 surrogate values are no characters, so they are
        // replaced too.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<std::size_t>(len);
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        auto cp = static_cast<char32_t>(wc);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
