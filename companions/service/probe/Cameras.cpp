/*
 * Lists the video4linux class folder to fill the fixed-size camera table with the names of first
 * nodes, each name once, and reports Bluetooth as present when any entry starting with hci is
 * listed under the bluetooth class folder.
 */
#include "probe/Cameras.h"

#include <algorithm>
#include <set>
#include <string>

#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

TCameraTable ReadCameras(const SysRoot& root) {
    TCameraTable table{};
    std::set<std::string> seen;
    std::size_t index = 0;
    for (const auto& entry : ListDirectory(root, "/sys/class/video4linux")) {
        if (index >= table.size()) break;
        if (!StartsWith(entry, "video")) continue;
        const std::string folder = JoinPath("/sys/class/video4linux", entry);
        // A node whose index cannot be read counts as 0 and is kept.
        if (ReadNumber(root, JoinPath(folder, "index")).value_or(0) != 0) continue;
        const std::string name = CollapseSpaces(ReadAttribute(root, JoinPath(folder, "name")));
        if (name.empty() || !seen.insert(name).second) continue;
        table[index++].name.Set(name);
    }
    return table;
}

bool HasBluetooth(const SysRoot& root) {
    return std::ranges::any_of(ListDirectory(root, "/sys/class/bluetooth"),
                               [](const std::string& entry) { return StartsWith(entry, "hci"); });
}

}  // namespace tessel::probe
