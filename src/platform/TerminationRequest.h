#pragma once
/// The user or the session asking a background process to end (SIGTERM, SIGINT, SIGHUP on Linux;
/// the console's close and the session's end on Windows).
///
/// After WatchTerminationRequests, such a request no longer kills the process: it sets a flag
/// that the process's own loop reads to end cleanly (releasing its named objects and sockets).
#include <functional>

namespace tessel::platform {

/// Starts watching; call once, early in main, before other threads start.
void WatchTerminationRequests();

/// True once termination was requested.
bool TerminationRequested();

/// Has `wake` called, on a thread of the platform's, when termination is requested (at once, on
/// the calling thread, when it already was), so a loop that sleeps long need not wake just to look
/// at TerminationRequested. `wake` must return quickly (post a message, notify). One callback at a
/// time: a later call replaces it, and an empty function removes it; once either call has returned,
/// the callback it replaced no longer runs. False when the platform cannot call back (the caller
/// then looks at TerminationRequested now and then).
bool OnTerminationRequest(std::function<void()> wake);

}  // namespace tessel::platform
