/*
 * Builds and reads the rows of the new-device notice. Add turns each device into a row whose text
 * comes from RowText. The cell, image and colour queries then read rows by index, and at() throws
 * for an index past the end.
 */
#include "drivers/NewDeviceList.h"

#include <algorithm>

#include "drivers/DeviceTypes.h"
#include "drivers/TDrivers.h"

namespace tessel::drivers {

std::string NewDeviceList::RowText(const THardwareData& device) {
    // The version is trimmed before use, so name "Pad" with version " 1.2 " gives "Pad 1.2版", and
    // a blank version leaves the name alone.
    const std::string version = TrimText(device.ServerVersion);
    if (version.empty()) return device.DisplayName;
    return device.DisplayName + " " + version + "版";
}

void NewDeviceList::Add(std::vector<THardwareData> devices) {
    for (auto& device : devices) {
        TVTNewDeviceData row;
        row.text = RowText(device);
        row.deviceType = device.DeviceType;
        row.device = std::move(device);
        m_rows.push_back(std::move(row));
    }
}

bool NewDeviceList::RemoveByHardwareId(std::string_view hardwareId) {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const TVTNewDeviceData& row) {
        return EqualsNoCase(row.device.HardwareId, hardwareId);
    });
    if (found == m_rows.end()) return false;
    m_rows.erase(found);
    return true;
}

std::string NewDeviceList::CellText(std::size_t index, int column) const {
    const TVTNewDeviceData& row = m_rows.at(index);
    if (column == 0) return row.text;
    // Any column other than 0 is the kind column. The trim only tests for blankness, and the
    // untrimmed kind is what is shown.
    const std::string kind = TrimText(row.device.ServerDevType);
    if (!kind.empty()) return row.device.ServerDevType;
    return DeviceTypeName(row.device.DeviceType % 128);
}

int NewDeviceList::ImageIndex(std::size_t index) const {
    return EqualsNoCase(m_rows.at(index).device.ServerDevType, kPhoneDeviceKind) ? 1 : 0;
}

std::uint32_t NewDeviceList::RowColour(std::size_t index) {
    return index % 2 == 0 ? 16185078u : 16777215u;
}

}  // namespace tessel::drivers
