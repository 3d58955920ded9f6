#include "app/ShutdownStages.h"

#include <algorithm>

#include "base/Log.h"

namespace tessel {

void ShutdownLog::ReleaseAll() {
    // A stage's release may not register new ones; a copy keeps the walk safe all the same.
    const std::vector<ShutdownStageBase*> stages = m_stages;
    for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage) (*stage)->Release();
}

void ShutdownLog::Unregister(ShutdownStageBase* stage) {
    std::erase(m_stages, stage);
}

void ShutdownLog::Record(std::string_view step) {
    TESSEL_TRACE("shutdown", step);
    m_steps.emplace_back(step);
    if (m_hook) m_hook(step);
}

ShutdownStageBase::ShutdownStageBase(std::string_view name, ShutdownLog& log) : m_name(name), m_log(log) {
    m_log.Register(this);
}

ShutdownStageBase::~ShutdownStageBase() {
    m_log.Unregister(this);
}

void ShutdownStageBase::Release() {
    if (m_released) return;
    m_released = true;
    m_log.Record(m_name);
    Free();
}

}  // namespace tessel
