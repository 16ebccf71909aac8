#include <gtest/gtest.h>

#include <string>

#include "url/PercentDecode.h"

// Discovery scopes and the simulator's UID query come from the network: a broken escape is kept
// as text, never read past the end.
TEST(PercentDecode, DecodesWholeEscapesOnly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"Front%20Door", "Front Door"},
        {"5A%3aE2%3A90", "5A:E2:90"},  // either case of hex digit
        {"%41", "A"},
        {"%", "%"},
        {"%4", "%4"},
        {"a%", "a%"},
        {"%zz%4g", "%zz%4g"},
        {"%%41", "%A"},
        {"%2541", "%41"},  // decoded once
        {std::string("%00x", 4), std::string("\0x", 2)},
        {"%ff", "\xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ztxurl::PercentDecode(c.in), c.out) << c.in;
    }
}
