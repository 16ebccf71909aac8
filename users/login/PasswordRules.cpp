/*
 * Checks a new password against two rules and makes random hex tokens that stand for remembered
 * logins.
 */
#include "users/login/PasswordRules.h"

#include <openssl/rand.h>

#include <boost/regex.hpp>

#include "core/controls/Prompt.h"

bool HasQuoteCharacter(const QString& password) {
    static const boost::regex quotes("[\"']");
    const std::string s = password.toStdString();
    return boost::regex_search(s, quotes);
}

QString NewPasswordProblem(const QString& password) {
    if (HasQuoteCharacter(password)) {
        // The quote test runs before the length test, so a short password that holds a quote gets
        // the quote message.
        return PromptText(900153, "The password can't contain these characters \" '");
    }
    if (password.size() < 6) {
        return PromptText(900144, "Password should be at least 6 characters.");
    }
    return {};
}

std::string MakeRememberToken() {
    unsigned char b[24];
    // An empty string comes back when OpenSSL cannot supply random bytes, so callers must check
    // for it.
    if (RAND_bytes(b, sizeof b) != 1) {
        return {};
    }
    static const char* d = "0123456789abcdef";
    std::string s;
    // Each byte becomes two hex digits, high nibble first, so the 24 bytes give 48 characters.
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}
