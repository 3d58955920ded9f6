#pragma once
/// The user or the session asking a background process to end (SIGTERM, SIGINT, SIGHUP on Linux;
/// the console's close and the session's end on Windows).
///
/// After WatchTerminationRequests, such a request no longer kills the process: it sets a flag
/// that the process's own loop reads to end cleanly (releasing its named objects and sockets).

namespace tessel::platform {

/// Starts watching; call once, early in main.
void WatchTerminationRequests();

/// True once termination was requested.
bool TerminationRequested();

}  // namespace tessel::platform
