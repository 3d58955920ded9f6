#pragma once
// The optimizer as the program runs it: the registry store, the machine's Linux settings and the
// model over them, with the journal beside the registry files.
#include <filesystem>
#include <memory>

#include "optimizer/LinuxOptiSystem.h"
#include "optimizer/OptimizerModel.h"
#include "platform/RegistryStore.h"

namespace tessel {

class OptimizerParts {
public:
    OptimizerParts(OptiFacts facts, const std::filesystem::path& registryFolder, OptiSystemRoots roots)
        : m_store(registryFolder),
          m_registry(m_store),
          m_system(std::move(roots)),
          m_model(std::move(facts), m_registry, m_system,
                  OptiJournalFile(registryFolder / std::string(kOptiJournalFileName))) {}

    OptimizerModel& Model() { return m_model; }
    LinuxOptiSystem& System() { return m_system; }

private:
    platform::RegistryStore m_store;
    StoreOptiRegistry m_registry;
    LinuxOptiSystem m_system;
    OptimizerModel m_model;
};

}  // namespace tessel
