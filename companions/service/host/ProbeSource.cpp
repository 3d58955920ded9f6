/*
 * Feeds the service from the machine. Each call rereads detection and disk health from the root
 * tree, while samples and loads come from one sampler.
 */
#include "host/ProbeSource.h"

namespace tessel::service {

// m_root is declared first, so it copies root before root moves into the sampler.
ProbeSource::ProbeSource(probe::SysRoot root) : m_root(root), m_sampler(std::move(root)) {}

std::vector<DetectionRecord> ProbeSource::Detect() {
    std::vector<DetectionRecord> records;
    for (probe::EncodedRecord& record : probe::EncodeDetection(probe::DetectHardware(m_root))) {
        records.push_back({static_cast<std::int32_t>(record.type), std::move(record.bytes)});
    }
    return records;
}

SensorSample ProbeSource::Sample() {
    return m_sampler.Sample();
}

LoadUpdate ProbeSource::Loads() {
    return m_sampler.Loads();
}

TSmartReply ProbeSource::Smart(std::int32_t diskIndex) {
    return probe::ReadSmart(m_root, diskIndex);
}

}  // namespace tessel::service
