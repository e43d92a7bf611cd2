// measure: runs one command and prints, on one line, the wall time, the CPU
// time (user + system) and the peak resident memory of that command.
//
//   measure [--stdout PATH] -- COMMAND [ARGS...]
//
// The command's standard output goes to PATH when given (so that the line of
// figures stands alone on measure's own standard output); its standard error
// is left as it is. The exit status of the command is printed with the figures
// and returned. Portable POSIX: fork, exec, waitpid and getrusage.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr, "measure: %s\nusage: measure [--stdout PATH] -- COMMAND [ARGS...]\n",
                 problem);
    std::exit(2);
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// ru_maxrss counts kibibytes on Linux and the BSDs, bytes on macOS.
double max_rss_kib(const rusage& usage) {
#if defined(__APPLE__)
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
#else
    return static_cast<double>(usage.ru_maxrss);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const char* stdout_path = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "--stdout") == 0 && i + 1 < argc) {
            stdout_path = argv[++i];
        } else {
            usage("unknown argument before --");
        }
    }
    if (i >= argc) usage("no command given");
    std::vector<char*> command(argv + i, argv + argc);
    command.push_back(nullptr);

    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("measure: fork");
        return 2;
    }
    if (child == 0) {
        if (stdout_path) {
            int fd = open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
                std::perror("measure: opening the command's output file");
                _exit(127);
            }
            close(fd);
        }
        execvp(command[0], command.data());
        std::fprintf(stderr, "measure: cannot run %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("measure: waitpid");
            return 2;
        }
    }
    const auto end = std::chrono::steady_clock::now();

    // The only child there has been, so the children's usage is this command's.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const double wall = std::chrono::duration<double>(end - start).count();
    const double user = seconds(usage.ru_utime);
    const double sys = seconds(usage.ru_stime);
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("wall_s=%.4f cpu_s=%.4f user_s=%.4f sys_s=%.4f max_rss_kib=%.0f status=%d\n", wall,
                user + sys, user, sys, max_rss_kib(usage), exit_code);
    return exit_code;
}
