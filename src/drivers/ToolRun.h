#pragma once
// The system tools driver management reads (dpkg, dpkg-query, modinfo): run from an argument array,
// never through a shell, in the C locale so their words can be read, with both outputs captured.
#include <string>
#include <string_view>
#include <vector>

namespace tessel::drivers {

struct ToolRun {
    bool started = false;
    bool succeeded = false;
    std::string output;
    std::string error;
};

/// Runs `arguments` (the tool first, found on PATH) and waits for it.
ToolRun RunTool(const std::vector<std::string>& arguments);

/// The last non-empty line of a tool's output, trimmed.
std::string LastLine(std::string_view text);

}  // namespace tessel::drivers
