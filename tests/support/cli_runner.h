// sumpleks-cli run as its users run it: the real executable, through the shell,
// each test in a folder of its own. SUMPLEKS_CLI is the executable's path; the
// environment's SUMPLEKS_CLI_COMMAND, where set, is the command to run instead
// (the Windows build's sumpleks-cli.exe under Wine: "wine path/sumpleks-cli.exe").
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace support {

// The command that runs sumpleks-cli, as shell words.
inline std::string cliCommand() {
    const char* other = std::getenv("SUMPLEKS_CLI_COMMAND");
    return other && *other ? other : "'" SUMPLEKS_CLI "'";
}

// The program under test is the Windows build's, under Wine: a case that cannot
// apply there says why and is skipped.
inline bool underWine() {
    const char* other = std::getenv("SUMPLEKS_CLI_COMMAND");
    return other && std::string(other).find("wine") != std::string::npos;
}
#define SKIP_UNDER_WINE(why)                                          \
    do {                                                              \
        if (underWine()) GTEST_SKIP() << "not under Wine: " << (why); \
    } while (false)

struct Result {
    int status;
    std::string out, err;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class Cli : public testing::Test {
protected:
    void SetUp() override {
        // One folder per test; a parameterised test's name ("Name/0") is made one path component.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / ("sumpleks-cli-test-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs sumpleks-cli with args (shell words) and input on standard input.
    Result run(const std::string& args, const std::string& input = "", const std::string& redirect = "") {
        writeFile(dir_ / "stdin", input);
        return shell(cliCommand() + " " + args + " < stdin " + redirect);
    }
    // Runs a shell command in the test's folder; its output and messages.
    Result shell(const std::string& command) {
        Result r = shellOnce(command);
        // sumpleks-cli never fails without saying why: under Wine, a failure with
        // no message of its own is Wine's. Seen here: Wine failing to start the
        // process ("err:virtual:virtual_alloc_first_teb wine: failed to map the
        // shared user data: c0000018", 1 run in 1600; silent where WINEDEBUG is
        // -all) and losing its server ("wine client error: recvmsg"). That is
        // said, with what Wine said, and only then the command is run once more;
        // a second such failure fails the test.
        if (wineFailed(command, r)) {
            std::cerr << "[  WINE    ] Wine did not run sumpleks-cli.exe (exit status " << r.status << ", Wine said: '"
                      << r.err << "'), running it again: " << command << std::endl;
            r = shellOnce(command);
            if (wineFailed(command, r))
                ADD_FAILURE() << "Wine did not run sumpleks-cli.exe twice (exit status " << r.status << ", Wine said: '"
                              << r.err << "'): " << command;
        }
        return r;
    }

private:
    Result shellOnce(const std::string& command) {
        // (A redirection inside command goes before the group's own.)
        const std::string line = "cd '" + dir_.string() + "' && { " + command + "; } > stdout 2> stderr";
        const int raw = std::system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir_ / "stdout"), readFile(dir_ / "stderr")};
    }
    static bool wineFailed(const std::string& command, const Result& r) {
        if (!underWine() || r.status == 0 || command.rfind(cliCommand(), 0) != 0) return false;
        if (command.find("2>") != std::string::npos) return false;  // (its messages go elsewhere)
        const bool wines = r.err.rfind("wine", 0) == 0 || r.err.rfind("err:", 0) == 0 ||
                           r.err.find("\nwine") != std::string::npos || r.err.find("\nerr:") != std::string::npos;
        return r.err.empty() || (wines && r.err.find("sumpleks-cli") == std::string::npos);
    }

protected:
    fs::path dir_;
};

}  // namespace support
