#pragma once
// The rows of the new-device notice: one per newly attached device with an offered driver, each
// owning its device copy. Rows are appended in the order the devices arrive and removed by
// hardware id when a device is unplugged again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/THardwareData.h"

namespace tessel::drivers {

/// The service's device kind of phones.
inline constexpr std::string_view kPhoneDeviceKind = "手机设备";

struct TVTNewDeviceData {
    std::string text;
    std::int32_t unused = -1;
    std::uint8_t deviceType = 0;
    THardwareData device;
};

class NewDeviceList {
public:
    /// Appends a row per device, in list order.
    void Add(std::vector<THardwareData> devices);
    /// Removes the first row whose device has that hardware id (any letter case); false when none.
    bool RemoveByHardwareId(std::string_view hardwareId);

    std::size_t Count() const { return m_rows.size(); }
    bool Empty() const { return m_rows.empty(); }
    const TVTNewDeviceData& Row(std::size_t index) const { return m_rows.at(index); }

    /// Column 0: the row text; column 1: the service's device kind, else the type's name.
    std::string CellText(std::size_t index, int column) const;
    /// 1 for phones, 0 for everything else.
    int ImageIndex(std::size_t index) const;
    /// The row background as a Windows colour: even rows light grey, odd rows white.
    static std::uint32_t RowColour(std::size_t index);

    /// "DisplayName ServerVersion版", or the name alone without a version.
    static std::string RowText(const THardwareData& device);

private:
    std::vector<TVTNewDeviceData> m_rows;
};

}  // namespace tessel::drivers
