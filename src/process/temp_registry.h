// The temporary files of this process that are still to be renamed into place
// or removed, so that a process ending on a signal can remove them first.
//
// Each file is created, renamed or removed under one lock together with its
// entry, so at every moment the lock is free the registry names exactly the
// temporary files of this process that exist. Several files may be in flight
// at once, from any threads.
#pragma once

#include <string>

// Creates a new file from the mkstemp() template `path` (which then holds the
// file's name) and registers it. Returns the open descriptor, or -1 with errno
// set; nothing is registered or left behind then.
int create_registered_file(std::string& path);

// Registers the existing file `path` (made by the caller, such as a lock
// file), so that it is removed like a temporary file should the process end
// on a signal. Returns false, registering nothing, when memory runs out.
bool register_existing_file(const std::string& path);

// Renames the registered file `path` to `target` and forgets it. Returns 0, or
// the system error; the file then stays where it is and stays registered.
int rename_registered_file(const std::string& path, const std::string& target);

// Removes the registered file `path` and forgets it.
void remove_registered_file(const std::string& path);

// Removes the file at `path` unless it is registered here. Returns whether it
// was removed.
bool remove_unless_registered(const std::string& path);

// How many files are registered now.
std::size_t registered_file_count();

// For a process about to end: removes every registered file and holds the
// lock for good, so that no thread creates, renames or removes one after.
// Returns; the caller ends the process.
void remove_registered_files_for_exit();
