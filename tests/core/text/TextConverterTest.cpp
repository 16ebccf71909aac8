/*
 * Checks the CTextConverter singleton's conversions between UTF-8 narrow text and wide text, along
 * with the Utf8 helpers. Each conversion returns the number of characters written, counting the
 * terminator. Narrowing can also escape backslashes and quotes, and it cuts text at whole
 * characters so that nothing lands past the destination size. The record tests convert whole
 * camera and discovery records between their narrow and wide forms.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "core/text/TextConverter.h"
#include "core/text/Utf8.h"

namespace {

TEST(TextConverterTest, EmptySourceLeavesDestinationAndReturnsZero) {
    CTextConverter* conv = CTextConverter::GetInstance();
    wchar_t wide[8] = L"keep";
    char narrow[8] = "keep";
    // An empty string and a null source both return 0 and write nothing, which is what the
    // unchanged "keep" buffers below confirm.
    EXPECT_EQ(conv->ToWide(kCodePageUtf8, "", wide, 8), 0);
    EXPECT_EQ(conv->ToNarrow(kCodePageUtf8, L"", narrow, 8, 0), 0);
    EXPECT_EQ(conv->ToWide(kCodePageUtf8, nullptr, wide, 8), 0);
    EXPECT_STREQ(wide, L"keep");
    EXPECT_STREQ(narrow, "keep");
}

TEST(TextConverterTest, NarrowingCutsEscapesAndNeverSplitsACharacter) {
    struct Case {
        const wchar_t* source;
        int size;
        int escape;
        const char* expected;
    };
    // Size is the destination in bytes, terminator included. With escape on, "a\b's" becomes 7
    // bytes. At size 5 only 4 bytes of text fit: a, two backslashes, b. The escaped quote that
    // comes next is dropped whole rather than split.
    const Case cases[] = {
        {L"a\\b's", 64, 1, "a\\\\b\\'s"},
        {L"a\\b's", 5, 1, "a\\\\b"},
        {L"a\\b's", 64, 0, "a\\b's"},
        {L"abcdef", 4, 0, "abc"},
        {L"\u00e9\u00e9\u00e9", 6, 0, "\xC3\xA9\xC3\xA9"},  // 5 bytes room: two whole characters
        {L"x\u20ac", 4, 0, "x"},                            // the euro sign needs 3 bytes
    };
    for (const Case& c : cases) {
        char buf[80];
        // The 'Z' filler makes any write at buf[c.size] visible to the last check.
        std::memset(buf, 'Z', sizeof(buf));
        const int n = CTextConverter::GetInstance()->ToNarrow(kCodePageUtf8, c.source, buf, c.size, c.escape);
        EXPECT_STREQ(buf, c.expected) << c.size;
        // The count includes the terminator, so "abc" returns 4.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)) + 1);
        EXPECT_EQ(buf[c.size], 'Z');  // nothing written past the destination
    }
}

TEST(TextConverterTest, WideningCutsAndTerminates) {
    wchar_t buf[4];
    // The literal is split so that the hex escape does not swallow 'e'. Four wide slots hold "Str"
    // plus the terminator, and the return of 4 counts that terminator.
    EXPECT_EQ(CTextConverter::GetInstance()->ToWide(kCodePageUtf8,
                                                    "Stra\xC3\x9F"
                                                    "e",
                                                    buf, 4),
              4);
    EXPECT_STREQ(buf, L"Str");
}

TEST(TextConverterTest, CameraRecordRoundTripsThroughTheWideForm) {
    CameraRecord n{};
    n.id = 7;
    n.viewindex = 3;
    std::strcpy(n.ip, "192.0.2.10");
    std::strcpy(n.username, "J\xC3\xBCrgen");
    std::strcpy(n.password, "p'w\\d");
    std::strcpy(n.comment, "255.255.255.0");
    std::strcpy(n.streammode, "main");
    n.alarmenable = 1;
    n.forcedecode = 1;
    CameraRecordW w{};
    CTextConverter::GetInstance()->ToWideRecord(kRecordCamera, &n, &w);
    EXPECT_STREQ(w.username, L"J\u00fcrgen");
    CameraRecord back{};
    CTextConverter::GetInstance()->ToNarrowCameraRecord(kRecordCamera, &w, &back);
    // Comparing the whole struct byte for byte means the non-ASCII username and the quote and
    // backslash in the password must come back unescaped, with no other byte changed.
    EXPECT_EQ(std::memcmp(&n, &back, sizeof(n)), 0);
}

TEST(TextConverterTest, DiscoveryRecordFieldsComeFromTheirOffsets) {
    // The raw discovery record holds the address at offset 0, the port as a 4-byte int at 64, the
    // MAC at 260 and the model at 452.
    unsigned char raw[kDiscoveredRecordSize] = {};
    std::strcpy(reinterpret_cast<char*>(raw), "192.0.2.20");
    const int port = 8080;
    std::memcpy(raw + 64, &port, 4);
    std::strcpy(reinterpret_cast<char*>(raw + 260), "00:11:22:33:44:55");
    std::memset(raw + 452, 'M', 64);  // unterminated model: at most 31 characters
    DiscoveredDeviceW w{};
    CTextConverter::GetInstance()->ToWideRecord(kRecordDiscovered, raw, &w);
    EXPECT_STREQ(w.address, L"192.0.2.20");
    EXPECT_EQ(w.port, 8080);
    EXPECT_STREQ(w.mac, L"00:11:22:33:44:55");
    EXPECT_EQ(std::wcslen(w.model), 31u);
}

TEST(Utf8Test, InvalidBytesBecomeReplacementCharacters) {
    // The literal is split so that 'b' stays outside the \xFF escape. The invalid byte becomes
    // U+FFFD and does not end the conversion.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              L"a\uFFFDb");
    EXPECT_EQ(WideToUtf8(L"\u20ac"), "\xE2\x82\xAC");
}

}  // namespace
