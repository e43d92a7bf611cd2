#include "process/stale_temp_files.h"

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "process/temp_name.h"
#include "process/temp_registry.h"

bool process_exists(long pid) {
    if (pid <= 0) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno != ESRCH;
}

void remove_stale_temp_files(const std::string& folder, const std::string& target_name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    // Gathered first and removed after the listing, which is then never
    // read while it changes.
    std::vector<std::string> stale;
    const long self = static_cast<long>(::getpid());
    const TempFileNames names(target_name);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const std::optional<long> owner = names.owner(name);
        if (!owner) continue;
        if (*owner == self || !process_exists(*owner)) stale.push_back(folder + std::string(name));
    }
    ::closedir(dir);
    for (const std::string& path : stale) {
        // A file of this process id is this process's own while registered.
        remove_unless_registered(path);
    }
}
