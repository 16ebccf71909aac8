/*
 * Checks and changes login passwords of table user by reading the user's row, hashing or verifying
 * through PasswordHash, and writing the row back. ReadUser zeroes the record and copies the id
 * into it, cut to the field's size, before the database lookup.
 */
#include "core/common/UserPasswords.h"

#include <cstring>
#include <string>

#include "core/common/PasswordHash.h"
#include "core/db/Db.h"
#include "core/text/Utf8.h"

namespace {

int ReadUser(const char* userid, UserRecord* rec) {
    if (userid == nullptr)
        return -1;
    std::memset(rec, 0, sizeof(*rec));
    Utf8CopyCut(rec->userid, sizeof(rec->userid), userid);
    return DbGetUserById(rec);
}

}  // namespace

int UserCheckPassword(const char* userid, const char* password, bool* notSet) {
    if (notSet != nullptr)
        *notSet = false;
    if (password == nullptr)
        return 0;
    UserRecord rec;
    const int rc = ReadUser(userid, &rec);
    // A positive lookup result counts as an unknown user (0), and a negative one as a database
    // failure (-1).
    if (rc != 0)
        return rc < 0 ? -1 : 0;
    if (rec.password[0] == '\0') {
        if (notSet != nullptr)
            *notSet = true;
        return 0;
    }
    bool upgrade = false;
    if (PasswordHashCheck(password, rec.password, &upgrade) != 1)
        return 0;
    // Rewrites the stored value in the current hash form and keeps autologin. Its result is
    // ignored, so the login still succeeds when the rewrite fails.
    if (upgrade)
        UserSetPassword(userid, password, rec.autologin);
    return 1;
}

int UserSetPassword(const char* userid, const char* password, int autologin) {
    if (password == nullptr)
        return -1;
    UserRecord rec;
    if (ReadUser(userid, &rec) != 0)
        return -1;
    const std::string hash = PasswordHashMake(password);
    // A hash that does not fit the field together with its terminator is refused, not cut.
    if (hash.empty() || hash.size() >= sizeof(rec.password))
        return -1;
    std::strcpy(rec.password, hash.c_str());
    rec.autologin = autologin;
    return DbUpdateUserPassword(&rec);
}

int UserSetAutoLogin(const char* userid, int autologin) {
    UserRecord rec;
    if (ReadUser(userid, &rec) != 0)
        return -1;
    rec.autologin = autologin;
    return DbUpdateUserPassword(&rec);
}
