/*
 * Prefixes absolute paths with a root whose trailing slashes are dropped; a root of "/" leaves
 * paths unchanged.
 */
#include "probe/HardwareProbe.h"

namespace tessel::probe {

SysRoot::SysRoot(std::string root) : m_root(std::move(root)) {
    while (m_root.size() > 1 && m_root.back() == '/') m_root.pop_back();
}

std::string SysRoot::Path(std::string_view absolute) const {
    if (m_root == "/") return std::string(absolute);
    return m_root + std::string(absolute);
}

}  // namespace tessel::probe
