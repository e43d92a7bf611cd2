#include "process/temp_registry.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::string> paths;
};

// Never destroyed: a signal may end the process while static objects are
// being destroyed at exit, and the registry must still be usable then.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

void forget(Registry& r, const std::string& path) {
    auto found = std::find(r.paths.begin(), r.paths.end(), path);
    if (found != r.paths.end()) r.paths.erase(found);
}

}  // namespace

int create_registered_file(std::string& path) {
    Registry& r = registry();
    std::string name = path;
    std::lock_guard<std::mutex> hold(r.lock);
    try {
        // Room for the entry first, so that registering it cannot fail once
        // the file exists.
        r.paths.reserve(r.paths.size() + 1);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    path = name;
    r.paths.push_back(std::move(name));
    return fd;
}

bool register_existing_file(const std::string& path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    try {
        r.paths.push_back(path);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int rename_registered_file(const std::string& path, const std::string& target) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (std::rename(path.c_str(), target.c_str()) != 0) return errno;
    forget(r, path);
    return 0;
}

void remove_registered_file(const std::string& path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    ::unlink(path.c_str());
    forget(r, path);
}

bool remove_unless_registered(const std::string& path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (std::find(r.paths.begin(), r.paths.end(), path) != r.paths.end()) return false;
    return ::unlink(path.c_str()) == 0;
}

std::size_t registered_file_count() {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.paths.size();
}

void remove_registered_files_for_exit() {
    Registry& r = registry();
    r.lock.lock();  // never unlocked: the process ends next
    for (const std::string& path : r.paths) ::unlink(path.c_str());
    r.paths.clear();
}
