#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

// The command in front of every program the tests start: empty, or the
// emulator of a cross build (binfmt_misc, which would let the kernel start a
// foreign program itself, is rarely there in a container).
std::vector<std::string> exe_launcher() {
#ifdef CELLCYCLE_EXE_LAUNCHER
    return {CELLCYCLE_EXE_LAUNCHER};
#else
    return {};
#endif
}

// The test's environment with `env` applied (see run_exe).
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : env) {
            if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        }
        if (!replaced) env_strings.push_back(entry);
    }
    for (const auto& [name, value] : env) {
        if (value != "\x01unset") env_strings.push_back(name + "=" + value);
    }
    return env_strings;
}

// Pointers into `strings`, ended by a null pointer, as exec wants them.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

int exit_status_of(int wstatus) {
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

void set_close_on_exec(int fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) {
        throw std::runtime_error("fcntl failed");
    }
}

// Waits until `fd` can be read. A guard against a run that went wrong, not a
// means of synchronisation: in a working run the data comes at once.
void wait_readable(int fd) {
    constexpr int limit_ms = 120000;
    struct pollfd p = {fd, POLLIN, 0};
    for (;;) {
        int ready = ::poll(&p, 1, limit_ms);
        if (ready > 0) return;
        if (ready == 0) throw std::runtime_error("the background run sent nothing for two minutes");
        if (errno != EINTR) throw std::runtime_error("poll failed");
    }
}

// Reads one byte; false at the end of the data.
bool read_byte(int fd, char& c) {
    for (;;) {
        wait_readable(fd);
        ssize_t got = ::read(fd, &c, 1);
        if (got == 1) return true;
        if (got == 0 || errno != EINTR) return false;
    }
}

}  // namespace

std::vector<std::string> built_program_command(const std::string& exe) {
    std::vector<std::string> command = exe_launcher();
    command.push_back(exe);
    return command;
}

ExeResult run_exe(const std::string& exe, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> command = built_program_command(exe);
    const std::string program = command.front();
    command.erase(command.begin());
    command.insert(command.end(), args.begin(), args.end());
    return run_host_program(program, command, env);
}

ExeResult run_host_program(const std::string& exe, const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& env) {
    TempDir capture;
    std::string out_path = capture.file("stdout"), err_path = capture.file("stderr");

    std::vector<std::string> env_strings = child_environment(env);
    std::vector<char*> envp = pointers_to(env_strings);
    std::vector<std::string> argv_strings{exe};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers_to(argv_strings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + exe + ": " + std::strerror(rc));
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ExeResult result;
    result.status = exit_status_of(wstatus);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

BackgroundRun::BackgroundRun(const std::string& exe, const std::vector<std::string>& args,
                             const StartOptions& options,
                             const std::vector<std::pair<std::string, std::string>>& env) {
    // The descriptor the run finds its hold on.
    constexpr int child_hold_fd = 3;
    std::vector<std::pair<std::string, std::string>> full_env = env;
    if (options.hold)
        full_env.emplace_back("CELLCYCLE_TEST_HOLD_FD", std::to_string(child_hold_fd));
    std::vector<std::string> env_strings = child_environment(full_env);
    std::vector<char*> envp = pointers_to(env_strings);
    std::vector<std::string> argv_strings = exe_launcher();
    argv_strings.push_back(exe);
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers_to(argv_strings);

    // The test's ends never reach the run: a run holding the reading end of
    // its own output pipe would never meet a closed pipe.
    int out_pipe[2] = {-1, -1};
    int hold_pair[2] = {-1, -1};
    if (options.stdout_pipe) {
        if (::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
        set_close_on_exec(out_pipe[0]);
        stdout_fd_ = out_pipe[0];
        if (options.stdout_reader_gone) close_stdout();
    }
    if (options.hold) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, hold_pair) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        set_close_on_exec(hold_pair[0]);
        hold_fd_ = hold_pair[0];
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.stdout_pipe) {
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, capture_.file("stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, capture_.file("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.hold && hold_pair[1] != child_hold_fd) {
        posix_spawn_file_actions_adddup2(&actions, hold_pair[1], child_hold_fd);
        posix_spawn_file_actions_addclose(&actions, hold_pair[1]);
    }

    // Ignored dispositions carry over into the run.
    std::vector<std::pair<int, struct sigaction>> saved;
    for (int sig : options.ignored_signals) {
        struct sigaction ignore = {}, old = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        if (::sigaction(sig, &ignore, &old) == 0) saved.emplace_back(sig, old);
    }
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    for (const auto& [sig, old] : saved) ::sigaction(sig, &old, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    if (hold_pair[1] >= 0) ::close(hold_pair[1]);
    if (rc != 0) {
        reaped_ = true;
        throw std::runtime_error("cannot start " + exe + ": " + std::strerror(rc));
    }
}

BackgroundRun::~BackgroundRun() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        while (waitpid(pid_, &wstatus_, 0) < 0 && errno == EINTR) {
        }
    }
    if (hold_fd_ >= 0) ::close(hold_fd_);
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

std::string BackgroundRun::wait_for_hold() {
    if (hold_fd_ < 0) throw std::runtime_error("the run was not started with a hold");
    std::string path;
    char c;
    while (read_byte(hold_fd_, c)) {
        if (c == '\n') return path;
        path.push_back(c);
    }
    return "";
}

void BackgroundRun::release_hold() {
    if (hold_fd_ < 0 || ::write(hold_fd_, "g", 1) != 1) {
        throw std::runtime_error("cannot release the hold");
    }
}

void BackgroundRun::end_holds() {
    if (hold_fd_ >= 0) ::close(hold_fd_);
    hold_fd_ = -1;
}

std::string BackgroundRun::read_stdout_line() {
    if (stdout_fd_ < 0) throw std::runtime_error("standard output is not piped");
    std::string line;
    char c;
    while (read_byte(stdout_fd_, c) && c != '\n') line.push_back(c);
    return line;
}

void BackgroundRun::close_stdout() {
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    stdout_fd_ = -1;
}

void BackgroundRun::send_signal(int sig) {
    if (::kill(pid_, sig) != 0) throw std::runtime_error("kill failed");
}

ExeResult BackgroundRun::wait() {
    ExeResult result;
    if (stdout_fd_ >= 0) {
        char c;
        while (read_byte(stdout_fd_, c)) result.out.push_back(c);
    }
    if (!reaped_) {
        while (waitpid(pid_, &wstatus_, 0) < 0) {
            if (errno != EINTR) throw std::runtime_error("waitpid failed");
        }
        reaped_ = true;
    }
    result.status = exit_status_of(wstatus_);
    if (stdout_fd_ < 0 && std::filesystem::exists(capture_.file("stdout"))) {
        result.out = read_file(capture_.file("stdout"));
    }
    result.err = read_file(capture_.file("stderr"));
    return result;
}

std::unique_ptr<BackgroundRun> start_classifier(
    const std::vector<std::string>& args, const StartOptions& options,
    const std::vector<std::pair<std::string, std::string>>& env) {
    return std::make_unique<BackgroundRun>(CELLCYCLE_EXE, args, options, env);
}

pid_t ended_process_id() {
    char name[] = "true";
    char* argv[] = {name, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error("cannot start true");
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return pid;
}

ExeResult run_classifier_exe(const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env) {
    return run_exe(CELLCYCLE_EXE, args, env);
}

std::vector<std::uint64_t> bits_of(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    for (double v : values) {
        if (std::isnan(v)) v = std::numeric_limits<double>::quiet_NaN();
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        bits.push_back(b);
    }
    return bits;
}

}  // namespace testing_support
