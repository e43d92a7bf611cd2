// Helpers shared by the tests: temporary folders, files, and running the
// built executables as the host would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "file_changes.h"
#include "temp_dir.h"
#include "text_files.h"

namespace testing_support {

struct ExeResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `exe`, a program built with the tests (in a cross build, under the
// same emulator as the tests), with `args` and no standard input. `env`
// entries (NAME, VALUE) are set for the child; a VALUE of "\x01unset" removes
// NAME.
ExeResult run_exe(const std::string& exe, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env = {});

// Runs a program of the machine itself (a shell, a browser), never through the
// emulator of a cross build; otherwise as run_exe.
ExeResult run_host_program(const std::string& exe, const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& env = {});

// The command that starts `exe`, a program built with the tests: the program
// itself, or in a cross build the emulator followed by it.
std::vector<std::string> built_program_command(const std::string& exe);

// The classifier as built with the tests.
ExeResult run_classifier_exe(const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env = {});

// How a background run is started.
struct StartOptions {
    // Connect the run's test-only hold (process/test_hold.h), so that it
    // stops after creating each temporary result file.
    bool hold = false;
    // Standard output into a pipe that the test reads, instead of a file.
    bool stdout_pipe = false;
    // With `stdout_pipe`: the test's end closed before the run starts, so
    // that the run meets a pipe without a reader from its first write on.
    bool stdout_reader_gone = false;
    // Signals the run starts ignoring, as under nohup.
    std::vector<int> ignored_signals;
};

// An executable running in the background, for tests that act on a run while
// it runs. No standard input. A run still going when the object goes away is
// killed (SIGKILL) and reaped.
class BackgroundRun {
  public:
    BackgroundRun(const std::string& exe, const std::vector<std::string>& args,
                  const StartOptions& options,
                  const std::vector<std::pair<std::string, std::string>>& env = {});
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until the run holds after creating a temporary file and returns
    // that file's path; "" when the run ended first. Throws after two minutes
    // without either, so that a broken run fails the test instead of hanging.
    std::string wait_for_hold();
    // Lets the held run go on to its next temporary file.
    void release_hold();
    // Lets the run go on without holding again.
    void end_holds();
    // One line of the piped standard output, without its line feed.
    std::string read_stdout_line();
    // Closes the test's end of the standard-output pipe, as a reader that
    // has had enough does.
    void close_stdout();
    void send_signal(int sig);
    // Waits for the end. With a piped standard output, `out` holds what the
    // pipe still held after the lines already read (nothing once closed).
    ExeResult wait();

  private:
    TempDir capture_;
    pid_t pid_ = -1;
    int hold_fd_ = -1;
    int stdout_fd_ = -1;
    bool reaped_ = false;
    int wstatus_ = 0;
    std::string pending_out_;
};

// The classifier as built with the tests, in the background.
std::unique_ptr<BackgroundRun> start_classifier(
    const std::vector<std::string>& args, const StartOptions& options,
    const std::vector<std::pair<std::string, std::string>>& env = {});

// The id of a process that has ended and been reaped: no process has it now
// (unless the system has since given it to a new one, which it does only after
// running through all other ids).
pid_t ended_process_id();

// Doubles as their bit patterns, so that comparisons tell -0.0 from 0.0 and
// every NaN compares equal to every other.
std::vector<std::uint64_t> bits_of(const std::vector<double>& values);

}  // namespace testing_support
