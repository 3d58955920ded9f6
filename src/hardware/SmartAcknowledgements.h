#pragma once
// The raw values of a disk's warning counters the user has acknowledged ("知道了"), so that the
// disk health verdict warns again only when one of them grows. They live in a small text file of
// their own in the user's data folder ("smart-acknowledged.txt"), one line per disk:
//
//     <disk>\t<id>=<raw>,<id>=<raw>...
//
// where <disk> is the disk's model and capacity text as the selector shows them (the service
// sends no serial number). The file is rewritten under its lock; unreadable lines are skipped.
#include <filesystem>
#include <string>

#include "hardware/SmartHealth.h"

namespace tessel {

class SmartAcknowledgements {
public:
    /// The file's name in the data folder.
    static constexpr const char* kFileName = "smart-acknowledged.txt";

    /// `file` empty: nothing is kept beyond this object's life.
    explicit SmartAcknowledgements(std::filesystem::path file) : m_file(std::move(file)) {}

    /// What was acknowledged for `disk`; empty when nothing was.
    AcknowledgedValues For(const std::string& disk) const;
    /// Remembers `values` for `disk`, each counter at the larger of its old and new value. False
    /// when the file could not be written (the values are still remembered for this run).
    bool Acknowledge(const std::string& disk, const AcknowledgedValues& values);

    /// The file's lines, parsed; for tests and the reader above.
    static std::map<std::string, AcknowledgedValues> Parse(const std::string& text);
    static std::string Format(const std::map<std::string, AcknowledgedValues>& disks);

private:
    std::filesystem::path m_file;
    std::map<std::string, AcknowledgedValues> m_memory;  // this run's, and the fall-back without a file
};

}  // namespace tessel
