#include "app/HardwareReportRun.h"

#include "app/RecordDispatch.h"
#include "app/ServiceLinkFacilities.h"
#include "hardware/TPowerEstimate.h"
#include "platform/WindowDirectory.h"
#include "service/HardwareStores.h"
#include "service/TCoreControlThread.h"

namespace tessel {

HardwareReportResult RunHardwareReport(const std::filesystem::path& programFolder, const ReportHeaderFacts& facts,
                                       std::chrono::seconds timeout) {
    platform::MessageLoop loop;
    platform::WindowDirectory directory(loop);
    HardwareStores stores(loop);
    HardwareReportResult result;
    bool finished = false;
    const platform::WindowHandle owner = loop.CreateWindow([&](platform::WindowMessage& message) -> std::int64_t {
        const auto* envelope = message.Parameter<THardwareEnvelope>();
        if (message.message != kHardwareRecordMessage || envelope == nullptr) return 0;
        if (envelope->status != EnvelopeStatus::Record && envelope->status != EnvelopeStatus::DriverNotLoaded) {
            result.failure = FailureMessage(envelope->status);
            finished = true;
        } else if (envelope->Is(RecordType::DetectionFinished)) {
            finished = true;
        } else {
            stores.StoreHardwareRecord(*envelope);
        }
        return 0;
    });

    TCoreControlThread::Context context;
    context.loop = &loop;
    context.directory = &directory;
    context.programFolder = programFolder;
    context.setupPath = InstalledSetupPath;
    // A service started for the report alone is asked to end with it.
    bool startedHere = false;
    context.startService = [&startedHere](const std::filesystem::path& path) {
        startedHere = StartServiceProcess(path);
        return startedHere;
    };
    {
        TCoreControlThread controller(std::move(context));
        controller.SetOwnerWindow(owner);
        controller.Resume();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!finished && std::chrono::steady_clock::now() < deadline) loop.PumpFor(std::chrono::milliseconds(50));
        if (startedHere) controller.RequestServiceExit();
    }
    if (!finished) result.failure = FailureMessage(EnvelopeStatus::DetectionTimedOut);
    if (result.failure.empty()) {
        result.lines = DetailReportLines(stores, facts, {platform::ReadMachineNetworkInterfaces()});
        // The power estimate as the page first shows it, with the table of "Kestrix5.dll".
        TPowerCaculator powerTable = TPowerCaculator::FromLibrary(programFolder);
        TPowerEstimate estimate(powerTable);
        estimate.ShowPowerEstimate(PowerEstimateInputOf(stores));
        for (std::string& line : estimate.ReportLines()) result.lines.push_back(std::move(line));
    }
    return result;
}

}  // namespace tessel
