/*
 * Turns a stop signal into an exception thrown from ordinary code: the handler merely sets a flag,
 * which ThrowIfInterrupted polls.
 */
#include "interruption.h"

#include <csignal>

namespace dunvik {
namespace {

volatile std::sig_atomic_t signalled = 0;
bool thrown = false;

extern "C" void RecordSignal(int) { signalled = 1; }

}  // namespace

void CatchInterruptions()
{
    struct sigaction action {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many blocking system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void ThrowIfInterrupted()
{
    if (signalled && !thrown) {
        thrown = true;
        throw Interrupted();
    }
}

}  // namespace dunvik
