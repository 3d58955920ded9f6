#pragma once
// The driver tests against the web-service stand-in: the stand-in process, the fixture machine
// read through the real driver library (its installs remembered in a state file of the test's
// folder), the driver engine asking the stand-in, and where an install writes: a temporary root.
#include <filesystem>

#include "WebServiceProcess.h"
#include "drivers/DriverLibrary.h"
#include "drivers/DriverServiceHttp.h"
#include "drivers/TDriverInstallRun.h"
#include "drivers/TDriverUpdate.h"
#include "support/TestSupport.h"

namespace tessel::test {

struct DriverStandInMachine {
    DriverStandInMachine()
        : service(dir.Path() / "store.db"),
          sysroot("TESSEL_DRIVER_SYSROOT", Fixture("sysfs/driver-devices").string()),
          stateEnv("TESSEL_DRIVER_STATE", (dir.Path() / "state").string()),
          library(drivers::DriverLibrary::PlainOpener(TESSEL_PROGRAM_BUILD_DIR)),
          engine(library, drivers::HttpDriverQueryTransport(), service.Base()) {
        WriteFile(dir.Path() / "state", "");
        drivers::DriverScanFacts facts;
        facts.pciDevices = {{"10EC", "B822", "B02310EC", "Network / Other"}};
        engine.SetFacts(facts);
    }

    std::filesystem::path Root() const { return dir.Path() / "root"; }
    drivers::InfLocations Locations() const { return {Root(), "6.1.0-18-amd64", "var/lib/tessel/drivers/inf"}; }
    /// An install into the temporary root, without the right to write the real one.
    drivers::InstallRunContext RunContext() const {
        drivers::InstallRunContext context;
        context.install.locations = Locations();
        context.install.hasAdministratorRights = [] { return false; };
        context.install.stateFile = dir.Path() / "state";
        context.backup.locations = context.install.locations;
        context.backupDir = dir.Path() / "backups";
        context.date = "20240102";
        return context;
    }

    TempDir dir;
    WebServiceProcess service;
    ScopedEnv sysroot;
    ScopedEnv stateEnv;
    drivers::DriverLibrary library;
    drivers::TDriverUpdate engine;
};

}  // namespace tessel::test
