#pragma once
/// Appending to a file that other processes may read meanwhile (the program's log).
///
/// Each call opens the file (creating it with mode 0666 less the umask, as files the program writes are), appends the
/// bytes in append mode, so writers of other processes never overwrite each other's lines, and closes it again, so the
/// file can be moved aside or read between appends. Descriptors are close-on-exec.
#include <filesystem>
#include <string_view>

namespace tessel::platform {

/// False when the file cannot be opened or not every byte was written.
bool AppendToFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tessel::platform
