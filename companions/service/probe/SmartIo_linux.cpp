#include "probe/SmartIo.h"

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <array>
#include <cstring>

#include "base/Log.h"
#include "platform/UniqueFd.h"
#include "probe/SmartData.h"

namespace tessel::probe {

namespace {

constexpr unsigned kTimeoutMilliseconds = 5000;

platform::UniqueFd OpenDevice(const std::string& devicePath) {
    // Non-blocking: an optical or removable device without a medium still opens.
    return platform::UniqueFd(::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

// One ATA command that reads one sector, through the SCSI ATA PASS-THROUGH (16) command.
bool AtaReadSector(int fd, std::uint8_t command, std::uint8_t feature, bool smart, std::vector<std::uint8_t>& page) {
    page.assign(kSmartPageSize, 0);
    std::array<std::uint8_t, 16> cdb{};
    cdb[0] = 0x85;    // ATA PASS-THROUGH (16)
    cdb[1] = 4 << 1;  // protocol: PIO data-in
    cdb[2] = 0x0E;    // transfer from the device, length in sectors, given in the sector count
    cdb[4] = feature;
    cdb[6] = 1;  // one sector
    if (smart) {
        cdb[10] = 0x4F;  // the SMART signature in LBA mid and high
        cdb[12] = 0xC2;
    }
    cdb[14] = command;
    std::array<std::uint8_t, 32> sense{};
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.dxfer_direction = SG_DXFER_FROM_DEV;
    header.cmd_len = static_cast<unsigned char>(cdb.size());
    header.mx_sb_len = static_cast<unsigned char>(sense.size());
    header.dxfer_len = static_cast<unsigned>(page.size());
    header.dxferp = page.data();
    header.cmdp = cdb.data();
    header.sbp = sense.data();
    header.timeout = kTimeoutMilliseconds;
    if (::ioctl(fd, SG_IO, &header) != 0) return false;
    if (header.status != 0 || header.host_status != 0) return false;
    if ((header.driver_status & 0x0F) != 0 && (header.driver_status & 0x0F) != 0x08) return false;
    if (header.sb_len_wr > 0) {
        // With sense data, only "no sense" and "recovered error" are a success.
        const std::uint8_t format = sense[0] & 0x7F;
        const std::uint8_t key = format >= 0x72 ? (sense[1] & 0x0F) : (sense[2] & 0x0F);
        if (key != 0 && key != 1) return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadAtaIdentify(const std::string& devicePath) {
    const auto fd = OpenDevice(devicePath);
    if (!fd) return std::nullopt;
    std::vector<std::uint8_t> page;
    if (!AtaReadSector(fd.Get(), 0xEC, 0, false, page)) {
        TESSEL_TRACE("probe", "IDENTIFY DEVICE failed on " << devicePath);
        return std::nullopt;
    }
    return page;
}

std::optional<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> ReadAtaSmartPages(
    const std::string& devicePath) {
    const auto fd = OpenDevice(devicePath);
    if (!fd) return std::nullopt;
    std::vector<std::uint8_t> data;
    if (!AtaReadSector(fd.Get(), 0xB0, 0xD0, true, data)) {
        TESSEL_TRACE("probe", "SMART READ DATA failed on " << devicePath);
        return std::nullopt;
    }
    std::vector<std::uint8_t> thresholds;
    if (!AtaReadSector(fd.Get(), 0xB0, 0xD1, true, thresholds)) thresholds.clear();
    return std::make_pair(std::move(data), std::move(thresholds));
}

std::optional<std::vector<std::uint8_t>> ReadNvmeHealthLog(const std::string& devicePath) {
    const auto fd = OpenDevice(devicePath);
    if (!fd) return std::nullopt;
    std::vector<std::uint8_t> log(kSmartPageSize, 0);
    nvme_admin_cmd command{};
    command.opcode = 0x02;  // Get Log Page
    command.nsid = 0xFFFFFFFF;
    command.addr = reinterpret_cast<std::uintptr_t>(log.data());
    command.data_len = static_cast<std::uint32_t>(log.size());
    const auto dwords = static_cast<std::uint32_t>(log.size() / 4 - 1);
    command.cdw10 = (dwords << 16) | 0x02;  // log page 2: SMART / health information
    command.timeout_ms = kTimeoutMilliseconds;
    if (::ioctl(fd.Get(), NVME_IOCTL_ADMIN_CMD, &command) != 0) {
        TESSEL_TRACE("probe", "NVMe health log failed on " << devicePath);
        return std::nullopt;
    }
    return log;
}

std::optional<std::int64_t> ReadBirthTime(const std::string& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &status) != 0) return std::nullopt;
    if ((status.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    // Images built with zeroed file times report 1970: that is no birth time.
    if (status.stx_btime.tv_sec <= 0) return std::nullopt;
    return static_cast<std::int64_t>(status.stx_btime.tv_sec);
}

}  // namespace tessel::probe
