// The built quorvel-update on the real clock, as a user runs it: in a child
// process of its own, with its streams, signals and limits.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/updater/UpdaterTestSupport.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

struct ChildEnd {
    int status = -1;     // the exit status; -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
    long maxRssKiB = 0;  // the child's peak resident memory
};

struct Launch {
    std::vector<std::string> arguments;
    std::string stdoutPath;      // instead of a pipe, e.g. /dev/full
    rlim_t addressSpace = 0;     // RLIMIT_AS for the child; 0: none
    bool stdoutReaderGone = false;  // stdout a pipe whose reading end is closed
    // Stdout or stderr on a terminal of the child's own: a pty whose slave is
    // the controlling terminal of the child's session, as a login's is. The
    // master is read as that stream; closing it hangs the terminal up.
    bool stdoutTerminal = false;
    bool stderrTerminal = false;
    unsigned short columns = 0;  // the terminal's width; 0: the system's default
};

// A pty's master, and its slave's name; -1 when the system has none.
int OpenTerminal(std::string* slave)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return -1;
    }
    *slave = ptsname(master);
    return master;
}

Child Start(const Launch& launch)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    std::string slave;
    const int master = launch.stdoutTerminal || launch.stderrTerminal ? OpenTerminal(&slave) : -1;
    if (master >= 0 && launch.columns) {
        const winsize size{24, launch.columns, 0, 0};
        ioctl(master, TIOCSWINSZ, &size);
    }
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        if (launch.stdoutReaderGone) {
            int gone[2];
            if (pipe(gone) == 0) {
                close(gone[0]);
                dup2(gone[1], STDOUT_FILENO);
            }
        } else if (launch.stdoutPath.empty()) {
            dup2(out[1], STDOUT_FILENO);
        } else {
            const int fd = open(launch.stdoutPath.c_str(), O_WRONLY);
            dup2(fd, STDOUT_FILENO);
        }
        dup2(err[1], STDERR_FILENO);
        if (master >= 0) {
            close(master);
            setsid();
            const int terminal = open(slave.c_str(), O_RDWR);  // the session's first: its controlling terminal
            dup2(terminal, launch.stdoutTerminal ? STDOUT_FILENO : STDERR_FILENO);
        }
        close(out[0]);
        close(err[0]);
        if (launch.addressSpace) {
            const rlimit limit{launch.addressSpace, launch.addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        // On Linux the tool reaches USB unless told to simulate; --sim belongs
        // to the commands that reach the mouse.
        std::vector<char*> argv{const_cast<char*>(QV_UPDATER_BINARY)};
        const std::string command = launch.arguments.empty() ? "" : launch.arguments[0];
        if (command == "info" || command == "flash") {
            argv.push_back(const_cast<char*>("--sim"));
        }
        for (const std::string& argument : launch.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(QV_UPDATER_BINARY, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    child.out = out[0];
    child.err = err[0];
    if (master >= 0) {
        int& read = launch.stdoutTerminal ? child.out : child.err;
        close(read);
        read = master;
    }
    return child;
}

// Reads both streams until the child closes them; `watch` sees stderr as it
// grows and may act on the child: true closes the reading end of stderr
// (for a terminal: hangs it up).
ChildEnd Finish(const Child& child, const std::function<bool(const std::string&)>& watch = {})
{
    ChildEnd end;
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, 20000) <= 0) {
            kill(child.pid, SIGKILL);
            ADD_FAILURE() << "the child hangs";
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? end.out : end.err).append(buffer, static_cast<size_t>(n));
            if (i == 1 && watch && watch(end.err)) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int wait = 0;
    rusage usage{};
    wait4(child.pid, &wait, 0, &usage);
    end.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    end.signal = WIFSIGNALED(wait) ? WTERMSIG(wait) : 0;
    end.maxRssKiB = usage.ru_maxrss;
    return end;
}

ChildEnd RunBinary(const Launch& launch)
{
    return Finish(Start(launch));
}

JsonObject OnlyJson(const ChildEnd& end)
{
    JsonObject json;
    EXPECT_EQ(std::count(end.out.begin(), end.out.end(), '\n'), 1) << end.out;
    EXPECT_TRUE(ParseFlatJson(end.out.substr(0, end.out.find('\n')), &json)) << end.out;
    return json;
}

std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + name + "-" + std::to_string(getpid());
}

TEST(EndToEnd, FlashUpdatesTheSimulatedMouse)
{
    const ChildEnd end = RunBinary({{"flash", "--json"}});
    EXPECT_EQ(end.status, 0) << end.err;
    JsonObject json = OnlyJson(end);
    EXPECT_EQ(json["ok"].text, "true");
    EXPECT_EQ(json["verified"].text, "true");
    EXPECT_EQ(json["newVersion"].text, "1.06");
}

TEST(EndToEnd, AFaultEndsInFailureAndStatus1)
{
    const ChildEnd end = RunBinary({{"flash", "--json", "--sim-fault", "corrupt-ack"}});
    EXPECT_EQ(end.status, 1);
    JsonObject json = OnlyJson(end);
    EXPECT_EQ(json["ok"].text, "false");
    EXPECT_EQ(json["error"].text, "transfer-failed");
    EXPECT_EQ(json["step"].text, "read-chunk-ack");
    EXPECT_EQ(json["library"].text, "ReadPipe failed with error 23: Data error (cyclic redundancy check).");
}

// What once ended in an uncaught exception (status 134); a file that cannot
// be read is an input/output error, not a refused image.
TEST(EndToEnd, ADirectoryIsAnInputOutputErrorWithStatus1)
{
    const ChildEnd end = RunBinary({{"flash", fs::temp_directory_path().string()}});
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.status, 1);
    EXPECT_NE(end.err.find(": cannot read the file: Is a directory"), std::string::npos) << end.err;
}

TEST(EndToEnd, AResultThatCannotBeWrittenIsAFailure)
{
    for (const char* command : {"info", "flash"}) {
        SCOPED_TRACE(command);
        Launch launch{{command, "--json"}, "/dev/full"};
        const ChildEnd end = RunBinary(launch);
        EXPECT_EQ(end.status, 1);
        EXPECT_NE(end.err.find("cannot write the result to standard output: No space left on device"),
                  std::string::npos)
            << end.err;
    }
}

// The simulated mouse keeps what it was given between runs.
TEST(EndToEnd, TheSimulatedMousesStateOutlivesTheRun)
{
    const std::string state = TempPath("mouse.state");
    fs::remove(state);
    EXPECT_EQ(OnlyJson(RunBinary({{"info", "--json", "--sim-state", state}}))["version"].text, "1.05");
    EXPECT_EQ(RunBinary({{"flash", "-q", "--sim-state", state}}).status, 0);
    EXPECT_EQ(OnlyJson(RunBinary({{"info", "--json", "--sim-state", state}}))["version"].text, "1.06");
    const ChildEnd again = RunBinary({{"flash", "--json", "--sim-state", state}});
    EXPECT_EQ(again.status, 3);
    EXPECT_EQ(OnlyJson(again)["error"].text, "same-version");

    std::ofstream(state) << "something else";
    const ChildEnd damaged = RunBinary({{"flash", "--json", "--sim-state", state}});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("is damaged; remove it to start afresh"), std::string::npos) << damaged.err;
    JsonObject json = OnlyJson(damaged);
    EXPECT_EQ(json["error"].text, "io-error");
    EXPECT_EQ(json["verified"].text, "false");  // the command's own document, keys and all
    fs::remove(state);
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A stop signal during the chunks is the first Ctrl-C: the chunk on its way
// finishes, the run says where it stopped, gives its one document and exits
// 128 + the signal, and the mouse keeps its firmware. Closing the terminal
// sends SIGHUP itself and leaves the tool a stderr whose writes fail (EIO).
struct StopCase {
    const char* name;
    int signal;  // sent with kill(); 0: the terminal on stderr is closed
    int status;
    const char* said;  // on stderr, where there is one to read
};

const StopCase kStops[] = {
    {"Interrupt", SIGINT, 130, "stopping before the next chunk; Ctrl-C again ends at once"},
    {"Terminate", SIGTERM, 143,
     "asked to end (SIGTERM): stopping before the next chunk; a second SIGTERM or Ctrl-C ends at once"},
    {"HangUp", SIGHUP, 129, "the terminal closed: stopping before the next chunk"},
    {"TerminalClosed", 0, 129, nullptr},
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.name;
}

class StopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, StopsBeforeTheNextChunkWithItsStatusAndItsDocument)
{
    const StopCase& c = GetParam();
    const std::string state = TempPath("stopped.state");
    const std::string firmware = "quorvel-sim-state 1\nversion 1.05\nimage 0\n";
    std::ofstream(state, std::ios::binary) << firmware;
    Launch launch{{"flash", "--json", "--sim-fault", "slow-chunks", "--sim-state", state}};
    launch.stderrTerminal = c.signal == 0;
    const Child child = Start(launch);
    bool sent = false;
    const ChildEnd end = Finish(child, [&](const std::string& err) {
        if (sent || err.find("step 6:") == std::string::npos) {
            return false;
        }
        sent = true;
        if (c.signal) {
            kill(child.pid, c.signal);
        }
        return c.signal == 0;
    });
    ASSERT_TRUE(sent) << end.err;
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.status, c.status) << end.err;
    JsonObject json = OnlyJson(end);
    EXPECT_EQ(json["error"].text, "interrupted");
    EXPECT_EQ(json["step"].text, "write-chunk");
    EXPECT_NE(json["state"].text.find("keeps its old firmware (version 1.05)"), std::string::npos)
        << json["state"].text;
    if (c.said) {
        EXPECT_NE(end.err.find(c.said), std::string::npos) << end.err;
        EXPECT_NE(end.err.find("interrupted during step 6, before chunk "), std::string::npos) << end.err;
    }
    EXPECT_EQ(FileText(state), firmware);
    EXPECT_EQ(OnlyJson(RunBinary({{"info", "--json", "--sim-state", state}}))["version"].text, "1.05");
    fs::remove(state);
}

INSTANTIATE_TEST_SUITE_P(, StopSignal, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen of a terminal `columns` wide after `bytes`: its rows as the
// text, "\r" and "\n" put them (a character in the last column wraps only
// as the next one comes, as terminals do).
std::vector<std::string> ScreenOf(const std::string& bytes, size_t columns)
{
    std::vector<std::string> rows(1);
    size_t column = 0;
    bool wrapDue = false;
    for (const char byte : bytes) {
        if (byte == '\r') {
            column = 0;
            wrapDue = false;
        } else if (byte == '\n') {
            rows.emplace_back();
            wrapDue = false;
        } else if (static_cast<unsigned char>(byte) >= ' ') {
            if (wrapDue) {
                rows.emplace_back();
                column = 0;
                wrapDue = false;
            }
            std::string& row = rows.back();
            row.resize(std::max(row.size(), column + 1), ' ');
            row[column] = byte;
            wrapDue = column + 1 == columns;
            column += wrapDue ? 0 : 1;
        }
    }
    return rows;
}

// A Ctrl-C typed on a terminal 40 columns wide during the chunks: its echo,
// "^C", stands after the bar on the bar's line, and the notice below it is
// a message wrapped between words like every other.
TEST(EndToEnd, ACtrlCTypedOnATerminalEchoesAfterTheBarAndItsNoticeFitsTheWidth)
{
    Launch launch{{"flash", "--sim-fault", "slow-chunks"}};
    launch.stderrTerminal = true;
    launch.columns = 40;
    const Child child = Start(launch);
    bool typed = false;
    const ChildEnd end = Finish(child, [&](const std::string& err) {
        // Typed once the bar is drawn: the terminal echoes it and sends SIGINT.
        if (!typed && err.find("\r[") != std::string::npos) {
            typed = write(child.err, "\x03", 1) == 1;
        }
        return false;
    });
    ASSERT_TRUE(typed);
    EXPECT_EQ(end.status, 130) << end.err;
    const std::vector<std::string> rows = ScreenOf(end.err, 40);
    const auto echo = std::find_if(rows.begin(), rows.end(),
                                   [](const std::string& row) { return row.find('^') != std::string::npos; });
    ASSERT_NE(echo, rows.end()) << end.err;
    EXPECT_EQ(echo->rfind("[", 0), 0u) << *echo;
    EXPECT_EQ(echo->size(), 39u) << *echo;
    EXPECT_TRUE(echo->ends_with("^C")) << *echo;
    ASSERT_NE(echo + 3, rows.end()) << end.err;
    EXPECT_EQ(*(echo + 1), "quorvel-update: stopping before the next");
    EXPECT_EQ(*(echo + 2), "  chunk; Ctrl-C again ends at once");
    EXPECT_EQ((echo + 3)->rfind("quorvel-update: interrupted during step", 0), 0u) << *(echo + 3);
    for (const std::string& row : rows) {
        EXPECT_LE(row.size(), 40u) << row;
    }
}

// Closing the terminal of an interactive shell whose job the tool is: the
// system hangs the shell up, the shell passes SIGHUP on to its job, and the
// system sends the job another as the shell, the session's leader, ends.
// One stop all the same: the document in the file is whole, the status
// that of SIGHUP, and the mouse keeps its firmware.
TEST(EndToEnd, AClosedTerminalLeavesTheDocumentOfItsShellsJobWhole)
{
    const std::string state = TempPath("hung-up.state");
    const std::string document = TempPath("hung-up.json");
    const std::string firmware = "quorvel-sim-state 1\nversion 1.05\nimage 0\n";
    std::ofstream(state, std::ios::binary) << firmware;
    std::string slave;
    const int master = OpenTerminal(&slave);
    ASSERT_GE(master, 0);
    // The tool outlives its shell: this process then takes it as its child,
    // and learns its status.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t shell = fork();
    if (shell == 0) {
        close(master);
        setsid();
        const int terminal = open(slave.c_str(), O_RDWR);  // the session's controlling terminal
        for (int stream = 0; stream < 3; ++stream) {
            dup2(terminal, stream);
        }
        execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string command = std::string(QV_UPDATER_BINARY) + " flash --sim --json --sim-fault slow-chunks " +
                                "--sim-state '" + state + "' > '" + document + "'\n";
    ASSERT_EQ(write(master, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    std::string seen;  // the shell's echo of the command has no step in it
    pollfd terminal = {master, POLLIN, 0};
    while (seen.find("step 6:") == std::string::npos && poll(&terminal, 1, 20000) > 0) {
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        seen.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    EXPECT_NE(seen.find("step 6:"), std::string::npos) << seen;

    int toolWait = -1;
    bool shellEnded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!shellEnded || toolWait == -1) && std::chrono::steady_clock::now() < deadline) {
        int wait = 0;
        const pid_t ended = waitpid(-1, &wait, WNOHANG);
        if (ended == shell) {
            shellEnded = true;
        } else if (ended > 0) {
            toolWait = wait;
        } else if (ended < 0) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(shellEnded);
    ASSERT_NE(toolWait, -1) << "the tool did not end";
    EXPECT_TRUE(WIFEXITED(toolWait)) << toolWait;
    EXPECT_EQ(WEXITSTATUS(toolWait), 129);
    const std::string text = FileText(document);
    JsonObject json;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    ASSERT_TRUE(ParseFlatJson(text.substr(0, text.find('\n')), &json)) << text;
    EXPECT_EQ(json["error"].text, "interrupted");
    EXPECT_EQ(json["step"].text, "write-chunk");
    EXPECT_EQ(FileText(state), firmware);
    EXPECT_EQ(OnlyJson(RunBinary({{"info", "--json", "--sim-state", state}}))["version"].text, "1.05");
    fs::remove(state);
    fs::remove(document);
}

// A mouse stopped while writing answers no query until it is plugged in
// again. Each run of the tool starts from the simulated mouse plugged in
// afresh, holding the firmware of --sim-state: the run the stop asks for
// finds the old version and writes the new one.
TEST(EndToEnd, AMouseStoppedWhileWritingIsReachedAgainByTheNextRun)
{
    const std::string state = TempPath("stopped.state");
    fs::remove(state);
    const Child child = Start({{"flash", "--json", "--sim-fault", "slow-chunks", "--sim-state", state}});
    bool sent = false;
    const ChildEnd stopped = Finish(child, [&](const std::string& err) {
        if (!sent && err.find("step 6:") != std::string::npos) {
            kill(child.pid, SIGINT);
            sent = true;
        }
        return false;
    });
    ASSERT_EQ(stopped.status, 130) << stopped.err;
    EXPECT_NE(OnlyJson(stopped)["state"].text.find("unplug it, plug it in again in update mode, then run the update "
                                                   "again"),
              std::string::npos)
        << stopped.out;

    EXPECT_EQ(OnlyJson(RunBinary({{"info", "--json", "--sim-state", state}}))["version"].text, "1.05");
    const ChildEnd again = RunBinary({{"flash", "--json", "--sim-state", state}});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(OnlyJson(again)["newVersion"].text, "1.06");
    fs::remove(state);
}

// A second Ctrl-C or SIGTERM while writing ends the run at once, with one
// line of what the mouse then needs and no document; a hang-up after a stop
// is no second stop (a closing terminal sends two), nor is a stop after one.
TEST(EndToEnd, ASecondCtrlCOrTerminateEndsAtOnceAndAHangUpNever)
{
    const struct {
        int first;
        int second;
        bool atOnce;
        int status;
    } cases[] = {
        {SIGINT, SIGINT, true, 130},   {SIGHUP, SIGTERM, true, 143}, {SIGTERM, SIGINT, true, 130},
        {SIGTERM, SIGHUP, false, 143}, {SIGHUP, SIGHUP, false, 129}, {SIGINT, SIGHUP, false, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.first)) + ", then " + strsignal(c.second));
        const Child child = Start({{"flash", "--json", "--sim-fault", "slow-chunks"}});
        bool sent = false;
        const auto start = std::chrono::steady_clock::now();
        const ChildEnd end = Finish(child, [&](const std::string& err) {
            if (!sent && err.find("step 6:") != std::string::npos) {
                // Two at once would merge into one pending signal; a chunk takes 100 ms.
                kill(child.pid, c.first);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                kill(child.pid, c.second);
                sent = true;
            }
            return false;
        });
        ASSERT_TRUE(sent);
        EXPECT_EQ(end.signal, 0);
        EXPECT_EQ(end.status, c.status) << end.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        const std::string ended = "quorvel-update: ended at once while writing: the mouse keeps its old firmware, "
                                  "but takes everything sent to it as image data and answers no query until it is "
                                  "unplugged: unplug it, plug it in again in update mode, then run the update again\n";
        if (c.atOnce) {
            EXPECT_EQ(end.out, "");  // gone before any document
            EXPECT_TRUE(end.err.ends_with(ended)) << end.err;
        } else {
            EXPECT_EQ(OnlyJson(end)["error"].text, "interrupted");
            EXPECT_EQ(end.err.find("ended at once"), std::string::npos) << end.err;
        }
    }
}

// Once the update command is out, no stop ends the run: the mouse's check
// does, within its waits, and a second Ctrl-C is told so, not obeyed. A
// small image, each of whose writes takes 100 ms, leaves time to press it.
TEST(EndToEnd, NoStopEndsTheCommitBeforeItsCheck)
{
    const std::string image = TempPath("small.s19");
    const std::vector<uint8_t> bytes = SampleImageBytes(2 * 3072, "1.06");
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const int second : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(second));
        const Child child = Start({{"flash", image, "--json", "--sim-fault", "slow-chunks"}});
        bool sent = false;
        const ChildEnd end = Finish(child, [&](const std::string& err) {
            if (!sent && err.find("step 7:") != std::string::npos) {
                kill(child.pid, SIGINT);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                kill(child.pid, second);
                sent = true;
            }
            return false;
        });
        ASSERT_TRUE(sent);
        EXPECT_EQ(end.signal, 0);
        EXPECT_EQ(end.status, 0) << end.err;
        JsonObject json = OnlyJson(end);
        EXPECT_EQ(json["verified"].text, "true");
        EXPECT_EQ(json["newVersion"].text, "1.06");
        EXPECT_NE(end.err.find("quorvel-update: the mouse is taking the new firmware: its check ends the update, and "
                               "Ctrl-C again does not end it sooner\n"),
                  std::string::npos)
            << end.err;
        EXPECT_EQ(end.err.find("ended at once"), std::string::npos) << end.err;
    }
    fs::remove(image);
}

// A reader that went away (a pipe into head) is a write error that the run
// reports, not SIGPIPE ending it without a word.
TEST(EndToEnd, AStandardOutputWithoutAReaderIsAFailureNotASignal)
{
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"export", "-"}, "cannot write standard output: Broken pipe"},
        {{"info"}, "cannot write the result to standard output: Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        Launch launch{c.arguments};
        launch.stdoutReaderGone = true;
        const ChildEnd end = RunBinary(launch);
        EXPECT_EQ(end.signal, 0);
        EXPECT_EQ(end.status, 1);
        EXPECT_NE(end.err.find(c.said), std::string::npos) << end.err;
    }
}

TEST(EndToEnd, ExportToAStandardOutputThatIsATerminalIsRefused)
{
    Launch launch{{"export", "-"}};
    launch.stdoutTerminal = true;
    const ChildEnd end = RunBinary(launch);
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.out, "") << "the terminal shows nothing";
    EXPECT_NE(end.err.find("standard output is a terminal: export - is for a pipe or a file"), std::string::npos)
        << end.err;
}

long StatusKiB(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

// However large or endless the input, flash reads 1 MiB + 1 byte of it and
// refuses: its peak memory stays within 16 MiB of what it had before it
// read, and under a limit of that much address space it still ends cleanly.
TEST(EndToEnd, AnInputOfAnySizeCostsAtMost16MiB)
{
    // A child's peak memory counts its parent's at the fork; under valgrind
    // the test process is too large for the bound to mean anything.
    if (RUNNING_ON_VALGRIND) {
        GTEST_SKIP() << "the peak memory of a child of a process under valgrind";
    }
    constexpr long kAllowanceKiB = 16 * 1024;
    signal(SIGPIPE, SIG_IGN);
    const std::string fifo = TempPath("endless.fifo");
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // The baseline: the tool blocked on opening the FIFO, with everything
    // but the image in place.
    const Child child = Start({{"flash", fifo, "--json"}});
    // Without a reader a non-blocking open fails: it succeeds once the tool
    // has opened the FIFO, and never hangs the test if the tool never does.
    int writer = -1;
    for (int attempt = 0; attempt < 2000 && writer < 0; ++attempt) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_GE(writer, 0) << std::strerror(errno);
    fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) & ~O_NONBLOCK);
    const long baseRss = StatusKiB(child.pid, "VmRSS");
    const long baseVm = StatusKiB(child.pid, "VmSize");
    ASSERT_GT(baseRss, 0);
    std::thread feed([writer] {
        const std::vector<char> zeros(64 * 1024, 'S');
        while (write(writer, zeros.data(), zeros.size()) > 0) {
        }
        close(writer);
    });
    const ChildEnd endless = Finish(child);
    feed.join();
    EXPECT_EQ(endless.status, 3) << endless.err;
    EXPECT_LT(endless.maxRssKiB - baseRss, kAllowanceKiB);
    fs::remove(fifo);

    const std::string huge = TempPath("huge.s19");
    std::ofstream(huge, std::ios::binary);
    fs::resize_file(huge, 200u * 1024 * 1024);
    for (const std::string& input : {std::string("/dev/zero"), huge}) {
        SCOPED_TRACE(input);
        Launch launch{{"flash", input, "--json"}};
        // The sanitizers reserve terabytes of address space up front.
        if (!kSanitized) {
            launch.addressSpace = static_cast<rlim_t>(baseVm + kAllowanceKiB) * 1024;
        }
        const ChildEnd end = RunBinary(launch);
        EXPECT_EQ(end.signal, 0);
        EXPECT_EQ(end.status, 3) << end.err;
        EXPECT_EQ(OnlyJson(end)["error"].text, "image-refused");
        EXPECT_NE(end.err.find("larger than 1 MiB"), std::string::npos) << end.err;
        EXPECT_LT(end.maxRssKiB - baseRss, kAllowanceKiB);
    }
    fs::remove(huge);
}

}  // namespace
