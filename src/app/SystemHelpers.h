#pragma once
// Processes, power, memory and disk space as the pages ask for them. Every routine swallows
// failures and answers false, zero or empty.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PowerStatus.h"
#include "platform/ProcessList.h"
#include "platform/Volumes.h"

namespace tessel {

/// True when the executable file name of some process contains `name`, ASCII case ignored.
bool IsProcessRunning(std::string_view name);
bool IsProcessRunning(std::string_view name, const std::vector<platform::ProcessEntry>& processes);

/// The processes KillProcessesByName ends: those whose executable file name equals `name` (ASCII
/// case ignored) and that belong to `userId`, never `selfPid`.
std::vector<int> SelectProcessesToEnd(const std::vector<platform::ProcessEntry>& processes, std::string_view name,
                                      std::uint32_t userId, int selfPid);

/// Ends this user's processes whose executable is named `name` (ASCII case ignored; this process is
/// never among them). False only when the processes cannot be listed.
bool KillProcessesByName(std::string_view name);

/// True when the machine runs off its battery: the AC line is reported offline. A machine without
/// power supplies (a desktop, a virtual machine) is on mains power.
bool IsOnBattery(const platform::PowerStatus& status);
bool IsOnBattery();

/// Available physical memory in KiB; 0 when it cannot be read.
std::uint64_t GetAvailablePhysicalMemoryKB();

/// Over the fixed volumes: adds their free (available to this user) and total bytes into
/// `totalFree` and `totalSize` and returns the largest free space of one volume.
std::uint64_t GetLargestFreeSpace(const std::vector<platform::Volume>& volumes, std::uint64_t& totalFree,
                                  std::uint64_t& totalSize);
std::uint64_t GetLargestFreeSpace(std::uint64_t& totalFree, std::uint64_t& totalSize);

/// The registry access mask with the 64-bit view flag (KEY_WOW64_64KEY) added when that view is
/// wanted and the OS is 64-bit.
inline constexpr std::uint32_t kKeyWow64_64Key = 0x100;
std::uint32_t Wow64Access(std::uint32_t access, bool want64BitView, bool os64Bit);

/// The executable of a process; empty for pids up to 4 (the system's own) and unreadable ones.
std::string GetProcessImagePath(int pid);

/// Opens `file`: an executable file runs with `arguments`; any other file (a picture, a document)
/// opens in the desktop's program for it. False when nothing could be started.
bool RunProgram(const std::filesystem::path& file, const std::vector<std::string>& arguments = {});

/// Starts `arguments` (argv[0] first) and, when `wait`, waits for the end without a limit. True when
/// the program was started.
bool CreateProcessAndWait(const std::vector<std::string>& arguments, bool wait);

}  // namespace tessel
