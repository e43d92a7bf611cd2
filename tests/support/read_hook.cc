#include "read_hook.h"

#include <utility>

namespace testing_support {

ReadHook::ReadHook(InputReadHook hook) { set_input_read_hook(std::move(hook)); }

ReadHook::~ReadHook() { set_input_read_hook({}); }

}  // namespace testing_support
