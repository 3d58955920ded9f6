#pragma once
/// Restarting the computer when the user agreed to it (after a driver install that needs one).
///
/// On Windows the program enabled the shutdown privilege of its process and asked the system to
/// reboot at once, forcing the other programs to close (ExitWindowsEx with EWX_REBOOT | EWX_FORCE,
/// reason 0xFFFF); a user without that privilege got a refusal.
///
/// On Linux the login manager (systemd-logind, "org.freedesktop.login1" on the system bus) owns the
/// restart: the program calls its Manager's Reboot without asking it to be interactive, so no
/// password prompt is opened behind the question the user already answered. logind and its policy
/// decide whether this user may restart the machine (normally the user of an active local
/// session may); a refusal comes back as a D-Bus error, whose message is handed on.
///
/// The call waits for logind's answer on the calling thread, at most a few seconds. The system bus
/// is found as every D-Bus client finds it: $DBUS_SYSTEM_BUS_ADDRESS, else its standard socket.
#include <string>

namespace tessel::platform {

/// The outcome of a restart request: `ok` when logind accepted it (the machine is going down),
/// otherwise `message` says why not in words.
struct RestartResult {
    bool ok = false;
    std::string message;
};

/// Asks logind to restart the computer now (Reboot with interactive = false).
RestartResult RestartComputer();

}  // namespace tessel::platform
