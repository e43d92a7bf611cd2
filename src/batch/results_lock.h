// The results folder held by one batch at a time. Two batches writing into
// one folder at once would leave a mixture of both runs' files under one
// summary; the second is refused at once instead.
//
// The hold is an exclusive flock() on a hidden lock file in the folder, made
// when absent and removed when the batch ends (also on SIGINT, SIGTERM and
// SIGHUP, through the temporary-file registry). The system lets go of the
// lock when its process ends in any way, so the file that a killed batch
// leaves holds nothing: the next batch takes it over. flock() works alike on
// Linux and macOS, on local and network folders.
#pragma once

#include <string>

inline constexpr const char* results_lock_file = ".cellcycle-batch.lock";

class ResultsLock {
  public:
    // Holds `folder` (which exists) for this batch. Throws RunFailure naming
    // the folder when another batch holds it, and when the lock file cannot
    // be made or locked.
    explicit ResultsLock(const std::string& folder);
    // Removes the lock file, then lets go of the lock.
    ~ResultsLock();
    ResultsLock(const ResultsLock&) = delete;
    ResultsLock& operator=(const ResultsLock&) = delete;

  private:
    std::string path_;
    int fd_ = -1;
};
