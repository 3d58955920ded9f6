#pragma once
// The real machine as the service's source: every record read from a tree laid out like "/".
#include "engine/HardwareSource.h"
#include "probe/HardwareProbe.h"

namespace tessel::service {

class ProbeSource final : public HardwareSource {
public:
    explicit ProbeSource(probe::SysRoot root);
    std::vector<DetectionRecord> Detect() override;
    SensorSample Sample() override;
    LoadUpdate Loads() override;
    TSmartReply Smart(std::int32_t diskIndex) override;

private:
    probe::SysRoot m_root;
    probe::SensorSampler m_sampler;
};

}  // namespace tessel::service
