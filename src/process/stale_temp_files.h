// Removing the temporary files that killed processes left behind.
#pragma once

#include <string>

// Removes, from `folder` (empty for the current folder, else ending in '/'),
// the temporary files of `target_name` that this program made on this host
// and whose process no longer exists: left by a run that was killed (SIGKILL,
// a crash) before it could remove them. A file of a live process is left
// alone, and so is one of this process that is still registered; a file of
// this process id that is not registered was left by an earlier process with
// the same id. Best effort: a folder that cannot be read or a file that cannot
// be removed is passed over.
void remove_stale_temp_files(const std::string& folder, const std::string& target_name);

// Whether process `pid` exists. A process that exists but belongs to another
// user counts as existing.
bool process_exists(long pid);
