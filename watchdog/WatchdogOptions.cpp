/*
 * Parses the watchdog's arguments as key and value pairs into a WatchdogOptions that starts from
 * its defaults. It refuses unknown keys, values that are malformed or out of range, and a missing
 * pid or program.
 */
#include "watchdog/WatchdogOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ztx::watchdog {
namespace {

// strtol accepts leading spaces and a sign. The end check refuses trailing text, and the bounds
// refuse the rest: with min 2, both "5x" and "0" fail.
bool ToInt(const std::string& text, int min, int* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > INT_MAX) {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

bool ParseWatchdogOptions(const std::vector<std::string>& args, WatchdogOptions* out, std::string* error) {
    WatchdogOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& key = args[i];
        // Every key takes a value, so a last key with nothing after it fails here.
        if (i + 1 >= args.size()) {
            *error = "no value for " + key;
            return false;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (key == "--pid") {
            // A minimum of 2 refuses pids 0 and 1.
            ok = ToInt(value, 2, &o.pid);
        } else if (key == "--pid-start") {
            char* end = nullptr;
            errno = 0;
            o.pidStart = std::strtoull(value.c_str(), &end, 10);
            // strtoull accepts a leading '-' and negates the value, so the dash is refused
            // explicitly; 0 is refused because 0 in pidStart means the start time is looked up.
            ok = !value.empty() && value.front() != '-' && errno == 0 && *end == '\0' && o.pidStart > 0;
        } else if (key == "--program") {
            o.program = value;
            // program and session must be absolute paths, while socket and log take any value,
            // including an empty one.
            ok = !value.empty() && value.front() == '/';
        } else if (key == "--socket") {
            o.socket = value;
        } else if (key == "--session") {
            o.session = value;
            ok = !value.empty() && value.front() == '/';
        } else if (key == "--log") {
            o.log = value;
        } else if (key == "--hang-s") {
            ok = ToInt(value, 1, &o.hangSeconds);
        } else if (key == "--poll-ms") {
            ok = ToInt(value, 10, &o.pollMs);
        } else if (key == "--first-delay-ms") {
            ok = ToInt(value, 0, &o.backoff.firstDelayMs);
        } else if (key == "--max-delay-ms") {
            ok = ToInt(value, 0, &o.backoff.maxDelayMs);
        } else if (key == "--stable-s") {
            ok = ToInt(value, 0, &o.backoff.stableSeconds);
        } else if (key == "--max-quick-restarts") {
            ok = ToInt(value, 0, &o.backoff.maxQuickRestarts);
        } else {
            *error = "unknown option " + key;
            return false;
        }
        if (!ok) {
            *error = "bad value for " + key;
            return false;
        }
    }
    // Only pid and program are required; a pid still at 0 means --pid was not given.
    if (o.pid == 0 || o.program.empty()) {
        *error = "--pid and an absolute --program are needed";
        return false;
    }
    *out = o;
    return true;
}

}  // namespace ztx::watchdog
