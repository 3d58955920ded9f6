#pragma once
// The program's command line: the splash argument, the page to open, the report switch.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

/// Page indexes of the "/page=" argument (the main window's tabs).
enum class StartPage { Hardware = 0, Temperature, Benchmark, PowerSave, Optimizer, ComputerBuy, Drivers };

struct StartupArguments {
    /// The first argument verbatim ("-splash" starts hidden in the notification area).
    std::string splash;
    /// The first argument containing "/page=", whatever its case; empty when none.
    std::string pageArgument;
    /// "--report": print the hardware report instead of opening a window.
    bool reportOnly = false;
    /// "--drivers": print the devices, their drivers and the driver service's offers.
    bool driversReport = false;
    /// "--help" or "-h": print the options and end.
    bool help = false;

    bool IsSplash() const { return splash == "-splash"; }
};

/// `arguments` without the program name.
StartupArguments ParseStartupArguments(const std::vector<std::string>& arguments);

/// What "Tessel --help" prints: the program's options, one per line.
std::string StartupUsage();

/// The page an argument names: its whole text compared without regard to case with
/// "/page=p_main" … "/page=p_qdgl". Nothing for an unknown page.
std::optional<StartPage> PageFromArgument(std::string_view argument);

/// The message of a missing companion file the program cannot run without, checked in order:
/// "Kestrix.sys", "Kestrix_x64.sys", then "Orvexverify.dll". Nothing when all are there.
std::optional<std::string> MissingCompanionMessage(const std::vector<std::string>& presentFiles);

/// The main window's caption: "Tessel", one blank, the product site's host.
std::string MainWindowCaption();

/// True when the kernel's file version ("6.1.7601.17514") names another version than the OS
/// information reports; false when the version cannot be read (as on Linux, which has no kernel
/// file to ask).
bool IsCompatibilityMode(std::string_view kernelFileVersion, int osMajor, int osMinor);

/// The captions a second instance looks for, in order of attempts.
std::vector<std::string> RunningInstanceCaptions();

}  // namespace tessel
