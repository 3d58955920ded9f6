#pragma once
/// Whether a system service of another program is at work: the service manager's view of its
/// unit, and the processes of the machine.
///
/// A unit counts as active while systemd keeps its state file R/systemd/units/invocation:UNIT
/// (R = /run): the manager writes it when the unit starts and removes it as soon as the unit is
/// inactive or failed, so a one-shot service that stays active after its program ended (TLP) is
/// seen too. Without systemd nothing is active.
///
/// A program counts as running when some process's executable, or one of its first two
/// arguments, has that file name: a program written in a scripting language runs as
/// "python3 /usr/bin/NAME", so its executable alone does not name it.
#include <filesystem>
#include <string_view>

namespace tessel::platform {

/// True when the unit `unit` ("tlp.service") is active. A name with a '/' is never active.
bool SystemUnitActive(std::string_view unit, const std::filesystem::path& runRoot = "/run");

/// True when a process of `procRoot` other than this one runs the program `name`.
bool ProgramRunning(std::string_view name, const std::filesystem::path& procRoot = "/proc");

}  // namespace tessel::platform
