#pragma once
// Fixtures shared by the platform tests: environment variables set for one test and the
// helper program as a second process (scratch folders are support/TempFolder.h).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MachineRoot.h"
#include "support/TempFolder.h"

extern char** environ;

namespace plat_test {

// What a shell command prints, without the final line break; empty when it fails.
inline std::string CommandOutput(const std::string& command) {
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), &pclose);
    if (!pipe) return std::string();
    std::string text;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
    if (pclose(pipe.release()) != 0) return std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (mOld)
            setenv(mName.c_str(), mOld->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

// build/<preset>/tests/platform_tests -> build/<preset>/tests/platform/helper/platform_test_helper
inline std::string HelperPath() {
    std::string self = plat::ProgramPath();
    return self.substr(0, self.rfind('/')) + "/platform/helper/platform_test_helper";
}

// The helper running as a child; its stdin and stdout are pipes of ours.
class HelperProcess {
public:
    explicit HelperProcess(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = HelperPath();
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        mStdin = in[1];
        mStdout = out[0];
    }
    ~HelperProcess() {
        CloseStdin();
        Wait();
        if (mStdout >= 0) close(mStdout);
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Started() const { return mPid > 0; }
    // One line of the child's output, without the line feed ("" at its end).
    std::string ReadLine() {
        std::string line;
        char c;
        while (read(mStdout, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void CloseStdin() {
        if (mStdin >= 0) close(mStdin);
        mStdin = -1;
    }
    // The exit code, or -1 when the child did not exit normally.
    int Wait() {
        if (mPid > 0) {
            int status = 0;
            while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {}
            mExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            mPid = -1;
        }
        return mExit;
    }

private:
    pid_t mPid = -1;
    int mStdin = -1;
    int mStdout = -1;
    int mExit = -1;
};

// No file of the process may grow beyond ABytes while this lives: a write past
// that stops part way and then fails with EFBIG, as writes do on a disk that
// fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t ABytes) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FSavedSignal = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FSaved;
        limit.rlim_cur = ABytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        signal(SIGXFSZ, FSavedSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit FSaved{};
    sighandler_t FSavedSignal;
};

// The whole content of a file, empty when it does not open.
inline std::string ReadFile(const std::filesystem::path& APath) {
    std::ifstream file(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The permission bits of a file (not of a link's target); -1 when there is no such name.
inline int ModeOf(const std::filesystem::path& APath) {
    struct stat facts {};
    return lstat(APath.c_str(), &facts) == 0 ? static_cast<int>(facts.st_mode & 07777) : -1;
}

// Sets the process's umask until the end of the scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t AMask) : FSaved(umask(AMask)) {}
    ~ScopedUmask() { umask(FSaved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t FSaved;
};

}  // namespace plat_test
