/*
 * Runs a hardware detection without a visible window. A message window feeds the service's record
 * envelopes into HardwareStores until a finish record, a failure status or the deadline arrives; a
 * second window then gathers each disk's SMART reply. Once the controller is destroyed, the stores
 * are rendered into report lines, followed by the power estimate and the disk health lines. The
 * loop is pumped in 50 ms slices on this thread, so the callbacks run only inside those pumps,
 * while the locals they capture are still alive.
 */
#include "app/HardwareReportRun.h"

#include "app/RecordDispatch.h"
#include "app/ServiceLinkFacilities.h"
#include "hardware/ReportText.h"
#include "hardware/SmartHealth.h"
#include "hardware/TPowerEstimate.h"
#include "hardware/TSmartInfoHelper.h"
#include "platform/WindowDirectory.h"
#include "service/HardwareStores.h"
#include "service/TCoreControlThread.h"

namespace tessel {

namespace {

// Each disk's overall health, from its SMART table read through the service like the window does.
// A disk whose table does not come within the worker's time limit is reported as unread.
std::vector<std::string> DiskHealthLines(platform::MessageLoop& loop, HardwareStores& stores,
                                         TCoreControlThread& controller) {
    // Disks come from both hard-disk parameter stores; with none, the report has no health section
    // at all.
    const std::vector<SmartDisk> disks = SmartDisksOf(stores.HarddiskParams(), stores.HarddiskParams2());
    if (disks.empty()) return {};
    std::vector<std::unique_ptr<SmartTableResult>> results;
    const platform::WindowHandle window =
        loop.CreateWindow([&results](platform::WindowMessage& message) -> std::int64_t {
            if (message.message == kSmartReplyMessage && message.Parameter<SmartTableResult>()) {
                results.emplace_back(static_cast<SmartTableResult*>(message.parameter.release()));
            }
            return 0;
        });
    {
        // Requests go out through the controller, and replies arrive at the window created above.
        TSmartInfoHelper::Context context;
        context.loop = &loop;
        context.slot = &stores.SmartReply();
        context.send = [&controller](std::int32_t driveNumber) { controller.RequestDiskHealth(driveNumber); };
        TSmartInfoHelper helper(std::move(context));
        for (const SmartDisk& disk : disks) helper.Request(disk.driveNumber, window);
        // Each request ends by its reply or the worker's time limit, so this loop ends too.
        while (results.size() < disks.size()) loop.PumpFor(std::chrono::milliseconds(50));
    }
    // The window is destroyed only after the helper's scope has closed, and before the results are
    // read.
    loop.DestroyWindow(window);

    std::vector<std::string> lines{ReportHeader("硬盘健康状况"), ""};
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const SmartTableResult& result = *results[i];
        std::string value;
        // No answer means the worker's time limit ran out for this disk.
        if (!result.answered) {
            value = "未能读取SMART信息（服务没有应答）";
        } else if (const auto attributes = SmartAttributesOf(*result.reply); attributes.empty()) {
            value = "该硬盘没有提供SMART信息";
        } else {
            const DiskHealth health = AssessDiskHealth(attributes, disks[i].kind);
            value = DiskHealthText(health.level);
            // The reasons follow the level inside full-width brackets.
            if (!health.reasons.empty()) value += "（" + health.ReasonText() + "）";
        }
        // Models are longer than the label column: the label numbers the disk instead.
        lines.push_back(ReportRow("硬盘" + std::to_string(i + 1), disks[i].SelectorLine() + "  " + value));
    }
    // A blank line closes the section.
    lines.emplace_back();
    return lines;
}

}  // namespace

HardwareReportResult RunHardwareReport(const std::filesystem::path& programFolder, const ReportHeaderFacts& facts,
                                       std::chrono::seconds timeout) {
    platform::MessageLoop loop;
    platform::WindowDirectory directory(loop);
    HardwareStores stores(loop);
    HardwareReportResult result;
    bool finished = false;
    // Any status other than Record or DriverNotLoaded ends the run with its failure text;
    // DriverNotLoaded envelopes are stored like records.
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
    // Records whether this run launched the service, so that only such a service is asked to exit.
    context.startService = [&startedHere](const std::filesystem::path& path) {
        startedHere = StartServiceProcess(path);
        return startedHere;
    };
    std::vector<std::string> healthLines;
    {
        // The controller lives only in this block. The disk health read needs it and so runs
        // inside; the report rendering below runs after it is destroyed.
        TCoreControlThread controller(std::move(context));
        controller.SetOwnerWindow(owner);
        controller.Resume();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!finished && std::chrono::steady_clock::now() < deadline) loop.PumpFor(std::chrono::milliseconds(50));
        // Disk health is read only after a successful finish.
        if (finished && result.failure.empty()) healthLines = DiskHealthLines(loop, stores, controller);
        if (startedHere) controller.RequestServiceExit();
    }
    // A failure is set only together with `finished`, so an unfinished run reaches here with no
    // text and takes the timeout message.
    if (!finished) result.failure = FailureMessage(EnvelopeStatus::DetectionTimedOut);
    // Lines are rendered only without a failure, so a failed run returns empty lines.
    if (result.failure.empty()) {
        result.lines = DetailReportLines(stores, facts, {platform::ReadMachineNetworkInterfaces()});
        // The power estimate as the page first shows it, with the table of "Kestrix5.dll".
        TPowerCaculator powerTable = TPowerCaculator::FromLibrary(programFolder);
        TPowerEstimate estimate(powerTable);
        estimate.ShowPowerEstimate(PowerEstimateInputOf(stores));
        // The power lines follow the detail report, and the health lines come last.
        for (std::string& line : estimate.ReportLines()) result.lines.push_back(std::move(line));
        for (std::string& line : healthLines) result.lines.push_back(std::move(line));
    }
    return result;
}

}  // namespace tessel
