// Runs a check as an unprivileged user, where permission bits deny access
// (root passes them all).
#pragma once

#include <functional>
#include <string>

namespace orvane::testing {

// Runs `fn` in a child process that has dropped to the user and group
// "nobody" (65534) when the tests run as root, in-process otherwise, and
// returns what `fn` returned, or "exception: <what>" if it threw.
std::string as_unprivileged(const std::function<std::string()>& fn);

}  // namespace orvane::testing
