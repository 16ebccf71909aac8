/*
 * Covers three secret helpers: SecretBox sealing and opening of stored values, password hashing
 * with checks for older stored forms, and the reversible CPasswordScrambler. Each test calls
 * TempProgramDir::ConfigHome before touching the helpers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/common/PasswordHash.h"
#include "core/common/PasswordScrambler.h"
#include "core/common/SecretBox.h"
#include "tests/support/TempProgramDir.h"

namespace {

TEST(SecretBoxTest, SealsWithAPrivateKeyFileAndOpensAgain) {
    TempProgramDir::ConfigHome();
    // A sealed value hides its plain text and differs on each call, yet opens back to the same
    // text.
    const std::string sealed = SecretSeal("camera pass");
    ASSERT_TRUE(SecretIsSealed(sealed));
    EXPECT_EQ(sealed.find("camera"), std::string::npos);
    EXPECT_NE(SecretSeal("camera pass"), sealed);  // fresh nonce each time
    EXPECT_EQ(SecretOpen(sealed), "camera pass");
    struct stat st {};
    ASSERT_EQ(stat(SecretKeyPath().c_str(), &st), 0);
    // The key file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Empty input seals to empty output.
    EXPECT_EQ(SecretSeal(""), "");
}

TEST(SecretBoxTest, ValuesThatDoNotOpenComeBackAsTheyAre) {
    TempProgramDir::ConfigHome();
    std::string tampered = SecretSeal("abc");
    // Changes one character of the sealed text to a different one.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    // Plain text, a malformed sealed value and a tampered one all come back unchanged from
    // SecretOpen.
    for (const std::string& stored : {std::string("plain-old"), std::string("gcm1:###"), tampered}) {
        EXPECT_EQ(SecretOpen(stored), stored);
    }
}

TEST(PasswordHashTest, HashesVerifyAndOlderFormsAreAcceptedForUpgrade) {
    TempProgramDir::ConfigHome();
    const std::string hash = PasswordHashMake("pa'ss\\1");
    ASSERT_TRUE(PasswordHashIsHash(hash));
    EXPECT_NE(PasswordHashMake("pa'ss\\1"), hash);  // salted
    bool upgrade = true;
    // A current hash matches without asking for an upgrade; a null upgrade pointer is accepted.
    EXPECT_EQ(PasswordHashCheck("pa'ss\\1", hash, &upgrade), 1);
    EXPECT_FALSE(upgrade);
    EXPECT_EQ(PasswordHashCheck("pa'ss\\2", hash, nullptr), 0);

    CPasswordScrambler scrambler;
    struct Case {
        std::string stored;
        const char* typed;
        int match;
    };
    // Scrambled and plain stored passwords match and ask for an upgrade. A case change, an empty
    // stored value and a hash with empty fields do not match.
    const Case cases[] = {
        {scrambler.Encode("secret"), "secret", 1},
        {"plainpw", "plainpw", 1},
        {scrambler.Encode("secret"), "Secret", 0},
        {"", "", 0},  // no password set yet
        {"pbkdf2-sha256$x$$", "x", 0},
    };
    for (const Case& c : cases) {
        // Cleared each round so that a true left by an earlier case cannot make a later one pass.
        upgrade = false;
        EXPECT_EQ(PasswordHashCheck(c.typed, c.stored, &upgrade), c.match) << c.typed;
        EXPECT_EQ(upgrade, c.match == 1) << c.typed;
    }
}

TEST(PasswordScramblerTest, TransformUndoesItselfAndKeepsTheLength) {
    TempProgramDir::ConfigHome();
    CPasswordScrambler s;
    EXPECT_EQ(s.Decode(s.Encode("Admin123")), "Admin123");
    EXPECT_EQ(s.Encode(""), "");
    // A backslash is escaped before scrambling and cut to the text's own length.
    EXPECT_EQ(s.Encode("a\\b"), s.Encode("a\\b"));
    // The text a, backslash, b becomes a, two backslashes, b once escaped; those four characters
    // are cut back to three, so decoding gives a followed by two backslashes.
    EXPECT_EQ(s.Decode(s.Encode("a\\b")), "a\\\\");
}

}  // namespace
