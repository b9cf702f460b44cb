#pragma once
#include <stdexcept>

namespace dunvik {

// The user stopped the command (Ctrl-C, or SIGTERM or SIGHUP from the session). It travels the
// ordinary error path, so the command undoes or finishes its work as for any other failure.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("Interrompu") {}
};

// From now on SIGINT, SIGTERM and SIGHUP only record that they came; the work stops at its next
// check. A second one of the same signal ends the process at once, which leaves the archive as a
// kill would: whole, old or new, once the next open has finished what was left.
void CatchInterruptions();

// Throws Interrupted once, at the first check after such a signal; later checks do not throw, so
// that undoing the work is never itself cut short.
void ThrowIfInterrupted();

}  // namespace dunvik
