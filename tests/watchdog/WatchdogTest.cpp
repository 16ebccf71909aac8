// The watchdog program against a stand-in main program: a killed or frozen program comes back
// with "-auto", a normal exit leaves nothing running, and a program that dies at once is
// restarted only as often as the back-off allows.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <sstream>

#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "fixtures/Process.h"
#include "fixtures/RtspServer.h"
#include "fixtures/Wait.h"
#include "fixtures/XServer.h"
#include "live/housekeeping/WatchdogLink.h"
#include "shell/SingleInstance.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"
#include "watchdog/ProcessWatch.h"
#include "watchdog/RestartBackoff.h"
#include "watchdog/SessionToken.h"
#include "watchdog/WatchdogOptions.h"

using ztx::fixtures::kDeadlineMs;

namespace {
// How long a ping waits for its answer: a program that is starting up on a busy machine may take
// seconds to get to it, and a socket nobody listens on fails at once anyway.
constexpr int kAnswerMs = 5000;
}  // namespace

namespace fs = std::filesystem;
using namespace ztx::watchdog;
using ztx::fixtures::SpawnProgram;
using ztx::fixtures::StopProcess;
using ztx::fixtures::WaitFor;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The "start" lines of the stand-in's log.
std::vector<std::string> Starts(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(ReadAll(log));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("start ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

pid_t PidOf(const std::string& startLine) {
    return static_cast<pid_t>(std::atoi(startLine.c_str() + 6));
}

// The answers that the stand-in of pid sent out.
int AnswersOf(const std::string& log, pid_t pid) {
    const std::string line = "answer " + std::to_string(pid) + "\n";
    const std::string text = ReadAll(log);
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++n;
    }
    return n;
}

// Waits for a child to end and reaps it; true with its exit status when it ended in time.
bool WaitEnded(pid_t pid, int* status, int timeoutMs = kDeadlineMs) {
    bool ended = false;
    return WaitFor(
        [&] {
            ended = ended || ::waitpid(pid, status, WNOHANG) == pid;
            return ended;
        },
        timeoutMs);
}

// Processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> out;
    DIR* d = ::opendir("/proc");
    while (d != nullptr) {
        const dirent* e = ::readdir(d);
        if (e == nullptr) {
            break;
        }
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        const std::string stat = pid > 0 ? ReadAll("/proc/" + std::to_string(pid) + "/stat") : "";
        const std::size_t close = stat.rfind(')');
        int ppid = 0;
        char state = 0;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            state != 'Z') {
            out.push_back(pid);
        }
    }
    if (d != nullptr) {
        ::closedir(d);
    }
    return out;
}

// Established TCP connections that process pid holds to 127.0.0.1:port.
int ConnectionsTo(pid_t pid, int port) {
    std::set<std::string> sockets;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (auto it = fs::directory_iterator(fds, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code linkError;
        const std::string target = fs::read_symlink(it->path(), linkError).string();
        if (!linkError && target.rfind("socket:[", 0) == 0) {
            sockets.insert(target.substr(8, target.size() - 9));
        }
    }
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
    int n = 0;
    std::istringstream table(ReadAll("/proc/" + std::to_string(pid) + "/net/tcp"));
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream f(line);
        std::string slot, local, rem, state, skip, inode;
        f >> slot >> local >> rem >> state;
        for (int i = 0; i < 5; ++i) {
            f >> skip;
        }
        f >> inode;
        n += rem == remote && state == "01" && sockets.count(inode) != 0 ? 1 : 0;
    }
    return n;
}

class Watchdog : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ztx_wd_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        log = dir + "/standin.log";
        socket = dir + "/s.sock";
        wdLog = dir + "/watchdog.log";
        ::setenv("STANDIN_LOG", log.c_str(), 1);
        ::setenv("STANDIN_SOCKET", socket.c_str(), 1);
        ::unsetenv("STANDIN_MODE");
        ::unsetenv("ZTX_WATCHDOG_PID");
    }
    void TearDown() override {
        for (const std::string& s : Starts(log)) {
            if (::kill(PidOf(s), 0) == 0) {
                ::kill(PidOf(s), SIGKILL);
            }
        }
        fs::remove_all(dir);
    }
    pid_t StartWatchdog(pid_t watched, std::vector<std::string> extra) {
        std::vector<std::string> argv = {WATCHDOG_PATH,
                                         "--pid",
                                         std::to_string(watched),
                                         "--program",
                                         STANDIN_PATH,
                                         "--socket",
                                         socket,
                                         "--log",
                                         wdLog,
                                         "--poll-ms",
                                         "50",
                                         "--first-delay-ms",
                                         "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return SpawnProgram(argv);
    }

    std::string dir, log, socket, wdLog;
};

TEST(WatchdogPolicy, BackOffDoublesThenGivesUpAndAHealthyRunResetsIt) {
    CRestartBackoff b({100, 300, 10, 3});
    EXPECT_EQ(b.OnDeath(50), 100);
    EXPECT_EQ(b.OnDeath(50), 200);
    EXPECT_EQ(b.OnDeath(50), 300);  // capped
    EXPECT_EQ(b.OnDeath(50), std::nullopt);
    CRestartBackoff c({100, 300, 10, 3});
    c.OnDeath(50);
    c.OnDeath(50);
    EXPECT_EQ(c.OnDeath(10000), 100);
    EXPECT_EQ(c.QuickDeaths(), 0);
    EXPECT_EQ(c.OnDeath(50), 100);

    WatchdogOptions o;
    std::string error;
    EXPECT_TRUE(ParseWatchdogOptions({"--pid", "42", "--program", "/bin/x", "--hang-s", "5"}, &o, &error));
    EXPECT_EQ(o.hangSeconds, 5);
    EXPECT_EQ(o.pidStart, 0u);
    EXPECT_TRUE(
        ParseWatchdogOptions({"--pid", "42", "--pid-start", "123456", "--program", "/bin/x"}, &o, &error));
    EXPECT_EQ(o.pidStart, 123456u);
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--pid", "42"},
                                               {"--pid", "42", "--program", "relative"},
                                               {"--pid", "x", "--program", "/bin/x"},
                                               {"--pid", "42", "--program", "/bin/x", "--hang-s", "0"},
                                               {"--pid", "42", "--program", "/bin/x", "--poll-ms"},
                                               {"--pid", "42", "--program", "/bin/x", "--pid-start", "0"},
                                               {"--pid", "42", "--program", "/bin/x", "--pid-start", "-5"},
                                               {"--pid", "42", "--program", "/bin/x", "--pid-start", "12x"},
                                               {"--pid", "42", "--program", "/bin/x", "--name", "DEREVOZ"}}) {
        EXPECT_FALSE(ParseWatchdogOptions(bad, &o, &error)) << bad.back();
    }
}

// Makes this process the reaper of orphans while a test runs; whatever the test started and is
// still running at its end is killed by its pid and reaped.
struct ReapedChildren {
    std::vector<pid_t> pids;
    const bool reaping = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    ~ReapedChildren() {
        for (pid_t p : pids) {
            if (p > 0 && ::kill(p, 0) == 0) {
                ::kill(p, SIGKILL);
                ::waitpid(p, nullptr, 0);
            }
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

// The session file is taken only as this user's own private regular file, well formed; a link,
// a file others can read, or hostile content is refused.
TEST_F(Watchdog, SessionFileIsReadOnlyWhenItIsOursPrivateAndWellFormed) {
    const std::string path = dir + "/s.session";
    const std::string token = NewSessionToken();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_NE(NewSessionToken(), token);
    ASSERT_TRUE(WriteSessionFile(path, {token, "viewer", true}));
    const auto back = ReadSessionFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->token, token);
    EXPECT_EQ(back->user, "viewer");
    EXPECT_TRUE(back->locked);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(SameToken(token, back->token));
    EXPECT_FALSE(SameToken(token, std::string(64, '0')));
    EXPECT_FALSE(SameToken("", ""));
    // Nothing that could break the file's lines is written.
    for (const char* user : {"", "ad min", "admin\nlocked=0", "../x", "viewer\r"}) {
        EXPECT_FALSE(WriteSessionFile(path + ".bad", {token, user, false})) << user;
    }
    EXPECT_FALSE(WriteSessionFile(path + ".bad", {"abc", "admin", false}));

    const std::string good = "ZTX-SESSION 1\ntoken=" + token + "\nuser=admin\nlocked=0\n";
    struct Case {
        const char* name;
        std::string text;
        fs::perms mode;
    } cases[] = {
        {"well formed", good, fs::perms::owner_read | fs::perms::owner_write},
        {"others may read it", good, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read},
        {"the group may write it", good,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write},
        {"another header", "ZTX-SESSION 2" + good.substr(13), fs::perms::owner_read | fs::perms::owner_write},
        {"a short token", "ZTX-SESSION 1\ntoken=abc\nuser=admin\nlocked=0\n", fs::perms::owner_read},
        {"a token in capitals", "ZTX-SESSION 1\ntoken=" + std::string(64, 'A') + "\nuser=admin\nlocked=0\n",
         fs::perms::owner_read},
        {"a second user line", good + "user=viewer\n", fs::perms::owner_read},
        {"an unknown line", good + "password=secret1\n", fs::perms::owner_read},
        {"no last newline", good.substr(0, good.size() - 1), fs::perms::owner_read},
        {"a locked flag of 2", "ZTX-SESSION 1\ntoken=" + token + "\nuser=admin\nlocked=2\n",
         fs::perms::owner_read},
        {"a user with a space", "ZTX-SESSION 1\ntoken=" + token + "\nuser=ad min\nlocked=0\n",
         fs::perms::owner_read},
        {"too long", good + std::string(600, '#') + "\n", fs::perms::owner_read},
        {"a nul byte", std::string("ZTX-SESSION 1\0\n", 15) + good.substr(14), fs::perms::owner_read},
        {"empty", "", fs::perms::owner_read},
    };
    for (const Case& c : cases) {
        const std::string file = dir + "/case.session";
        fs::remove(file);
        { std::ofstream(file, std::ios::binary) << c.text; }
        fs::permissions(file, c.mode, fs::perm_options::replace);
        EXPECT_EQ(ReadSessionFile(file).has_value(), std::string(c.name) == "well formed") << c.name;
    }
    // A link to a good file, a folder and a missing file are refused too.
    fs::create_symlink(path, dir + "/link.session");
    EXPECT_FALSE(ReadSessionFile(dir + "/link.session").has_value());
    fs::create_directory(dir + "/folder.session");
    EXPECT_FALSE(ReadSessionFile(dir + "/folder.session").has_value());
    EXPECT_FALSE(ReadSessionFile(dir + "/none.session").has_value());
    // A new write replaces a link rather than writing through it.
    ASSERT_TRUE(WriteSessionFile(dir + "/link.session", {token, "admin", false}));
    EXPECT_FALSE(fs::is_symlink(dir + "/link.session"));
    EXPECT_EQ(ReadSessionFile(path)->user, "viewer");
    RemoveSessionFile(path);
    EXPECT_FALSE(fs::exists(path));
}

// A restart hands the program the token of the session it left, and only that; with no session
// file it hands none.
TEST_F(Watchdog, RestartHandsOverTheTokenOfTheSessionTheProgramLeft) {
    const std::string session = dir + "/Ostrilane_ZTX.session";
    const std::string token = NewSessionToken();
    ASSERT_TRUE(WriteSessionFile(session, {token, "admin", false}));
    const pid_t first = SpawnProgram({STANDIN_PATH});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor([&] { return PingInstance(socket, 200); }));
    const pid_t wd = StartWatchdog(first, {"--session", session});
    ASSERT_TRUE(WaitFor([&] { return ReadAll(wdLog).find("watching") != std::string::npos; }));

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return Starts(log).size() == 2; }));
    EXPECT_NE(Starts(log)[1].find(" -auto token=" + token), std::string::npos) << Starts(log)[1];
    EXPECT_NE(ReadAll(wdLog).find("resumes the session of admin"), std::string::npos);
    EXPECT_EQ(ReadAll(wdLog).find(token), std::string::npos) << "the token is never logged";

    // The restarted program took the file (as the real one does) and dies too: no token.
    RemoveSessionFile(session);
    ASSERT_TRUE(WaitFor([&] { return PingInstance(socket, 200); }));
    ::kill(PidOf(Starts(log)[1]), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return Starts(log).size() == 3; }));
    EXPECT_EQ(Starts(log)[2].find("token="), std::string::npos) << Starts(log)[2];
    EXPECT_NE(ReadAll(wdLog).find("no session to resume"), std::string::npos);
    StopProcess(wd);
}

// The program's own single-instance server answers the watchdog from its event loop and does
// not bring the window to the front for it.
TEST(WatchdogPing, TheProgramAnswersThePingWithoutComingToTheFront) {
    EnsureApp("watchdog_test");
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    CSingleInstance instance;
    ASSERT_TRUE(instance.TryLock());
    int fronts = 0;
    ASSERT_TRUE(instance.Listen([&] { ++fronts; }));
    const std::string path = CSingleInstance::SocketPath().toStdString();
    auto ping = std::async(std::launch::async, [&] { return PingInstance(path, kAnswerMs); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ping.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kDeadlineMs));
    EXPECT_TRUE(ping.get());
    EXPECT_EQ(fronts, 0);
    // Nothing listens once the program is gone.
    EXPECT_FALSE(PingInstance(runtime.path().toStdString() + "/none.sock", 200));
}

TEST_F(Watchdog, KilledProgramComesBackAndItsNormalExitLeavesNothingRunning) {
    const pid_t first = SpawnProgram({STANDIN_PATH});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor([&] { return PingInstance(socket, kAnswerMs); }));
    const pid_t wd = StartWatchdog(first, {});
    ASSERT_GT(wd, 0);
    ASSERT_TRUE(WaitFor([&] { return ReadAll(wdLog).find("watching") != std::string::npos; }));

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return Starts(log).size() >= 2; })) << ReadAll(wdLog);
    ASSERT_EQ(Starts(log).size(), 2u) << "one death, one restart\n" << ReadAll(wdLog);
    const std::string again = Starts(log)[1];
    EXPECT_NE(again.find(" -auto"), std::string::npos) << again;
    const pid_t second = PidOf(again);
    ASSERT_TRUE(WaitFor([&] { return PingInstance(socket, kAnswerMs); }));

    // The restarted program ends normally: the watchdog ends with it.
    ::kill(second, SIGTERM);
    int status = -1;
    ASSERT_TRUE(WaitEnded(wd, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(::kill(second, 0), 0);
    EXPECT_EQ(Starts(log).size(), 2u);
    EXPECT_NE(ReadAll(wdLog).find("ended normally"), std::string::npos);
}

TEST_F(Watchdog, ProgramThatDiesAtOnceIsRestartedOnlyAsTheBackOffAllows) {
    const pid_t first = SpawnProgram({STANDIN_PATH});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor([&] { return Starts(log).size() == 1; }));
    ::setenv("STANDIN_MODE", "die", 1);
    const pid_t wd = StartWatchdog(first, {"--max-quick-restarts", "3", "--first-delay-ms", "1",
                                           "--max-delay-ms", "4", "--stable-s", "600"});
    ASSERT_TRUE(WaitFor([&] { return ReadAll(wdLog).find("watching") != std::string::npos; }));
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);

    int status = -1;
    ASSERT_TRUE(WaitEnded(wd, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(Starts(log).size(), 4u);  // the first and three restarts
    EXPECT_NE(ReadAll(wdLog).find("not restarting it again"), std::string::npos);
}

TEST_F(Watchdog, ProgramThatStopsAnsweringIsEndedAndRestarted) {
    ::setenv("STANDIN_MODE", "hang", 1);
    const pid_t first = SpawnProgram({STANDIN_PATH});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); }));
    const pid_t wd = StartWatchdog(first, {"--hang-s", "1"});
    ASSERT_TRUE(WaitFor([&] { return Starts(log).size() == 2; }));
    int status = -1;
    EXPECT_TRUE(WaitEnded(first, &status));  // ended by the watchdog
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_NE(ReadAll(wdLog).find("has not answered"), std::string::npos);
    StopProcess(wd);
}

// On a busy machine the program answers later than the watchdog's next look is due: a late answer
// is an answer. The program is neither ended as hung nor taken for dead (the asker gone before the
// answer), for longer than the hang time.
TEST_F(Watchdog, ProgramThatAnswersLateIsNeitherEndedNorRestarted) {
    ::setenv("STANDIN_ANSWER_MS", "300", 1);
    const pid_t first = SpawnProgram({STANDIN_PATH});
    ::unsetenv("STANDIN_ANSWER_MS");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor([&] { return PingInstance(socket, kAnswerMs); }));
    const int before = AnswersOf(log, first);
    const pid_t wd = StartWatchdog(first, {"--hang-s", "2"});  // looks every 50 ms
    ASSERT_GT(wd, 0);
    const auto troubled = [&] {
        const std::string text = ReadAll(wdLog);
        return text.find("has not answered") != std::string::npos ||
               text.find("is gone") != std::string::npos;
    };
    // Ten late answers to the watchdog span more than the hang time.
    WaitFor([&] { return AnswersOf(log, first) >= before + 10 || troubled(); });
    EXPECT_GE(AnswersOf(log, first), before + 10);
    EXPECT_FALSE(troubled()) << ReadAll(wdLog);
    EXPECT_EQ(Starts(log).size(), 1u);
    EXPECT_EQ(::kill(first, 0), 0);
    StopProcess(wd);
    StopProcess(first);
}

// The program's start time comes with its pid, so a program that is gone by the time the watchdog
// first looks (it died, or its pid already runs another process) is restarted, and the other
// process is left alone.
TEST_F(Watchdog, ProgramGoneBeforeTheWatchdogLooksIsRestarted) {
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "its pid runs another process" : "it died");
        fs::remove(log);
        fs::remove(wdLog);
        const pid_t first = SpawnProgram({STANDIN_PATH});
        ASSERT_GT(first, 0);
        ASSERT_TRUE(WaitFor([&] { return PingInstance(socket, kAnswerMs); }));
        const unsigned long long start = ProcessStartTime(first);
        ASSERT_NE(start, 0u);
        ::kill(first, SIGKILL);
        ::waitpid(first, nullptr, 0);
        // The pid named: the dead program's, or one that runs another process by now.
        const pid_t other = reused ? SpawnProgram({"sleep", "600"}) : 0;
        const pid_t named = reused ? other : first;
        ASSERT_GT(named, 0);
        const pid_t wd = StartWatchdog(named, {"--pid-start", std::to_string(start)});
        ASSERT_TRUE(WaitFor([&] { return Starts(log).size() >= 2; })) << ReadAll(wdLog);
        EXPECT_EQ(Starts(log).size(), 2u) << ReadAll(wdLog);
        EXPECT_NE(Starts(log)[1].find(" -auto"), std::string::npos);
        EXPECT_NE(ReadAll(wdLog).find("is gone"), std::string::npos);
        if (reused) {
            EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "the other process was touched";
            StopProcess(other);
        }
        StopProcess(wd);
        ::kill(PidOf(Starts(log).back()), SIGKILL);
    }
}

// The real program, killed with SIGKILL while it waits at its login, comes back with "-auto"
// and answers on its single-instance socket again.
TEST_F(Watchdog, RealProgramKilledComesBackAndAnswersAgain) {
    const std::string program = std::string(ZTX_PROGRAM_DIR) + "/OstrilaneZTXFenn";
    if (!fs::exists(program)) {
        GTEST_SKIP() << "program not built";
    }
    const std::string home = dir + "/home", runtime = dir + "/run";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(std::string(ZTX_PROGRAM_DIR) + "/camera.sqlite", home + "/camera.sqlite");
    ::setenv("ZTX_HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string sock = runtime + "/Ostrilane_UNIQUEAPP.sock";

    const pid_t first = SpawnProgram({program});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor([&] { return PingInstance(sock, kAnswerMs); }));
    const pid_t wd =
        SpawnProgram({WATCHDOG_PATH, "--pid", std::to_string(first), "--program", program, "--socket", sock,
                      "--log", wdLog, "--poll-ms", "100", "--first-delay-ms", "0"});
    ASSERT_TRUE(WaitFor([&] { return ReadAll(wdLog).find("watching") != std::string::npos; }));
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);

    pid_t again = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = ReadAll(wdLog);
        const std::size_t at = text.find(" -auto, pid ");
        again = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 12);
        return again > 0;
    }));
    EXPECT_EQ(ProcessExe(again), fs::canonical(program).string());
    EXPECT_TRUE(WaitFor([&] { return PingInstance(sock, kAnswerMs); }));
    StopProcess(wd);
    ::kill(again, SIGKILL);  // the restarted program, by the pid the watchdog logged
}

// The real program logs in by itself and shows its camera; it starts its own watchdog, which
// brings it back with "-auto" and its camera after a SIGKILL, and ends with it when the restarted
// program ends normally (SIGTERM, as at the end of a session).
TEST_F(Watchdog, RealProgramComesBackWithItsCameraAndItsNormalEndLeavesNothingRunning) {
    const std::string program = std::string(ZTX_PROGRAM_DIR) + "/OstrilaneZTXFenn";
    if (!fs::exists(program)) {
        GTEST_SKIP() << "program not built";
    }
    ztx::fixtures::RtspServer server;
    ASSERT_TRUE(server.Start());
    TempProgramDir home(true, "ztx_wd_home");
    const std::string runtime = dir + "/run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // "admin" signs in by itself; one camera sits in the first cell.
    UserRecord admin{};
    std::strcpy(admin.userid, "admin");
    ASSERT_EQ(DbGetUserById(&admin), 0);
    admin.autologin = 1;
    ASSERT_EQ(DbUpdateUserPassword(&admin), 0);
    ASSERT_EQ(DbSetParamString("saveusername", "admin"), 0);
    ztx::test::AddTestCamera({.name = "Gate", .viewindex = 1, .url = server.Url("/h264"), .webPorts = true});

    // Orphans come to us, so the watchdog can be reaped and its exit status read.
    ReapedChildren children;
    ASSERT_TRUE(children.reaping);
    std::vector<pid_t>& started = children.pids;

    const std::string log = home.Path() + "/Logs/DEREVOZ.txt";
    const pid_t first = SpawnProgram({program});
    ASSERT_GT(first, 0);
    started.push_back(first);
    ASSERT_TRUE(WaitFor([&] { return ConnectionsTo(first, server.Port()) > 0; }));
    ASSERT_TRUE(WaitFor([&] {
        return ReadAll(log).find("watching " + program + ", pid " + std::to_string(first)) !=
               std::string::npos;
    }));
    std::vector<pid_t> watchdogs;
    for (pid_t p : ChildrenOf(first)) {
        if (ProcessExe(p) == fs::canonical(std::string(ZTX_PROGRAM_DIR) + "/DEREVOZ").string()) {
            watchdogs.push_back(p);
        }
    }
    ASSERT_EQ(watchdogs.size(), 1u);
    const pid_t wd = watchdogs[0];
    started.push_back(wd);

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    pid_t again = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = ReadAll(log);
        const std::size_t at = text.find(" -auto, pid ");
        again = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 12);
        return again > 0;
    }));
    started.insert(started.begin(), again);
    EXPECT_EQ(ProcessExe(again), fs::canonical(program).string());
    // Read while the new process may still be taking its program image: what it ends up with.
    std::string args;
    WaitFor([&] {
        args = ReadAll("/proc/" + std::to_string(again) + "/cmdline");
        std::replace(args.begin(), args.end(), '\0', ' ');
        return args == program + " -auto ";
    });
    EXPECT_EQ(args, program + " -auto ");
    // Signed in again by itself, it shows its camera again.
    EXPECT_TRUE(WaitFor([&] { return ConnectionsTo(again, server.Port()) > 0; }));

    ::kill(again, SIGTERM);
    int status = -1;
    ASSERT_TRUE(WaitEnded(wd, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(ReadAll(log).find("watchdog ends"), std::string::npos);
    // Ended: reaped by the watchdog, or by us when the watchdog went first.
    EXPECT_TRUE(WaitFor([&] { return ::waitpid(again, nullptr, WNOHANG) == again || ::kill(again, 0) != 0; }))
        << ReadAll(log);
    for (pid_t p : ChildrenOf(::getpid())) {
        EXPECT_NE(ProcessExe(p), fs::canonical(program).string()) << p;
        EXPECT_NE(ProcessExe(p), fs::canonical(WATCHDOG_PATH).string()) << p;
    }
    EXPECT_EQ(ReadAll(log).find("restarted", ReadAll(log).find(" -auto, pid ") + 1), std::string::npos);
}

namespace {

// Recordings below root that process pid has open.
std::set<std::string> OpenRecordings(pid_t pid, const std::string& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code linkError;
        const std::string target = fs::read_symlink(it->path(), linkError).string();
        if (!linkError && target.rfind(root + "/", 0) == 0 && fs::path(target).extension() == ".avi") {
            out.insert(target);
        }
    }
    return out;
}

// Sets environment values for the programs a test starts, and puts the old ones back.
class ScopedEnv {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_old.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        for (auto it = m_old.rbegin(); it != m_old.rend(); ++it) {
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
};

}  // namespace

// Unattended recovery: the real program, signed in by hand at its login dialog (keys typed into
// a real X server), records by schedule and starts its watchdog. Killed with SIGKILL, it is
// restarted by the watchdog, takes up the session without a prompt and records again, with no
// input at all. After a normal end, a start with "-auto" shows the login dialog.
TEST_F(Watchdog, RealProgramKilledResumesItsSessionAndRecordsWithoutInput) {
    const std::string program = std::string(ZTX_PROGRAM_DIR) + "/OstrilaneZTXFenn";
    if (!fs::exists(program)) {
        GTEST_SKIP() << "program not built";
    }
    ztx::fixtures::XServer x;
    if (!x.Start()) {
        GTEST_SKIP() << "no X server for real input: " << x.Error();
    }
    ztx::fixtures::RtspServer server({.width = 320, .height = 180});
    ASSERT_TRUE(server.Start());
    TempProgramDir home(true, "ztx_wd_home");
    const std::string runtime = dir + "/run", root = dir + "/recordings";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(root);
    ScopedEnv env;
    env.Set("XDG_RUNTIME_DIR", runtime);
    env.Set("DISPLAY", x.Display());
    env.Set("QT_QPA_PLATFORM", "xcb");
    // One camera in the first cell, recorded all day by schedule; nobody logs in by themselves.
    ASSERT_EQ(DbSetParamString("recorddir", root.c_str()), 0);
    ASSERT_EQ(DbSetParamInt("free", 1), 0);
    const int id = ztx::test::AddTestCamera(
        {.name = "Gate", .viewindex = 1, .url = server.Url("/h264"), .webPorts = true});
    const int fullDay[7] = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(SaveWeekSchedule(id, kTemplateRecord, fullDay), 0);
    ASSERT_EQ(DbSetCameraRecordEnable(id, 1), 0);

    // Orphans come to us, so the watchdog can be reaped and its exit status read.
    ReapedChildren children;
    ASSERT_TRUE(children.reaping);
    std::vector<pid_t>& started = children.pids;

    // Started by hand: the login dialog; the administrator's first password is typed in.
    const std::string log = home.Path() + "/Logs/DEREVOZ.txt";
    const pid_t first = SpawnProgram({program}, dir + "/first.out");
    ASSERT_GT(first, 0);
    started.push_back(first);
    unsigned long login = 0;
    ASSERT_TRUE(WaitFor([&] { return (login = x.FindWindow("Login")) != 0; }, 60000))
        << ReadAll(dir + "/first.out");
    ASSERT_TRUE(x.Focus(login));
    ASSERT_TRUE(x.Type("secret1\n"));
    ASSERT_TRUE(WaitFor([&] { return !OpenRecordings(first, root).empty(); }, 90000))
        << "no recording after the login by hand";
    ASSERT_TRUE(WaitFor(
        [&] {
            return ReadAll(log).find("watching " + program + ", pid " + std::to_string(first)) !=
                   std::string::npos;
        },
        60000));
    for (pid_t p : ChildrenOf(first)) {
        started.push_back(p);  // the watchdog
    }
    const std::set<std::string> before = OpenRecordings(first, root);

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    pid_t again = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string text = ReadAll(log);
            const std::size_t at = text.find(" -auto, pid ");
            again = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 12);
            return again > 0;
        },
        30000));
    started.insert(started.begin(), again);
    EXPECT_NE(ReadAll(log).find("resumes the session of admin"), std::string::npos) << ReadAll(log);
    // No input from here on: a new recording starts in the restarted program.
    std::set<std::string> now;
    ASSERT_TRUE(WaitFor(
        [&] {
            now = OpenRecordings(again, root);
            return std::any_of(now.begin(), now.end(),
                               [&](const std::string& f) { return before.count(f) == 0; });
        },
        90000))
        << "the restarted program records nothing\n"
        << ReadAll(log);
    EXPECT_EQ(x.FindWindow("Login"), 0u) << "the restart asked for a login";

    // A normal end: the watchdog ends with it and no session is left to take up.
    pid_t wd = 0;
    for (pid_t p : ChildrenOf(::getpid())) {
        if (ProcessExe(p) == fs::canonical(WATCHDOG_PATH).string()) {
            wd = p;
        }
    }
    ::kill(again, SIGTERM);
    int status = -1;
    if (wd > 0) {
        EXPECT_TRUE(WaitEnded(wd, &status, 30000));
    }
    EXPECT_TRUE(
        WaitFor([&] { return ::waitpid(again, nullptr, WNOHANG) == again || ::kill(again, 0) != 0; }, 30000));
    EXPECT_FALSE(fs::exists(runtime + "/Ostrilane_ZTX.session"));

    // "-auto" by hand after that: the login dialog, as without a restart.
    const pid_t byHand = SpawnProgram({program, "-auto"}, dir + "/byhand.out");
    ASSERT_GT(byHand, 0);
    started.push_back(byHand);
    EXPECT_TRUE(WaitFor([&] { return x.FindWindow("Login") != 0; }, 60000)) << ReadAll(dir + "/byhand.out");
    ::kill(byHand, SIGKILL);
    ::waitpid(byHand, nullptr, 0);
}

TEST_F(Watchdog, TheProgramStartsOneWatchdogByPathAndEndsItByPid) {
    const std::string session = dir + "/Ostrilane_ZTX.session";
    live::hk::CWatchdogLink link({WATCHDOG_PATH, STANDIN_PATH, socket, wdLog, {"--poll-ms", "50"}, session});
    ASSERT_TRUE(link.WatchdogCheck());
    const pid_t wd = link.Pid();
    ASSERT_GT(wd, 0);
    EXPECT_TRUE(link.WatchdogCheck());
    EXPECT_EQ(link.Pid(), wd);
    EXPECT_EQ(ProcessExe(wd), fs::canonical(WATCHDOG_PATH).string());
    ASSERT_TRUE(WaitFor([&] { return ReadAll(wdLog).find("watching") != std::string::npos; }));
    std::string args = ReadAll("/proc/" + std::to_string(wd) + "/cmdline");
    std::replace(args.begin(), args.end(), '\0', ' ');
    EXPECT_NE(args.find(" --session " + session + " "), std::string::npos) << args;
    EXPECT_NE(args.find(" --pid-start " + std::to_string(ProcessStartTime(::getpid())) + " "),
              std::string::npos)
        << args;

    link.Stop();
    EXPECT_NE(::kill(wd, 0), 0);  // ended and reaped
    EXPECT_EQ(link.Pid(), -1);
    EXPECT_TRUE(Starts(log).empty());  // this test process was never "restarted"

    live::hk::CWatchdogLink missing({dir + "/DEREVOZ", STANDIN_PATH, socket, wdLog, {}, session});
    EXPECT_FALSE(missing.WatchdogCheck());
}

}  // namespace
