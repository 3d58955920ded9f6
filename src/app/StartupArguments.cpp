/*
 * Parses the command line into StartupArguments and maps a "/page=" argument to a StartPage
 * through a table whose positions are the enum's values. The same file holds the start-up checks:
 * the companion files that must be present, the main window's caption, the captions a second
 * instance searches for, and a comparison of the kernel's file version with the reported OS
 * version.
 */
#include "app/StartupArguments.h"

#include <algorithm>
#include <array>

#include "app/ProductInfo.h"

namespace tessel {
namespace {

// Lowers only A to Z, byte by byte, so multibyte UTF-8 sequences pass through unchanged.
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// Indexed by page: the position in this table is the page index a second instance posts.
constexpr std::array<std::string_view, 7> kPageArguments = {
    "/page=p_main", "/page=p_wdjc", "/page=p_xncs", "/page=p_jnjw", "/page=p_yjyh", "/page=p_gjgj", "/page=p_qdgl",
};

}  // namespace

StartupArguments ParseStartupArguments(const std::vector<std::string>& arguments) {
    StartupArguments parsed;
    // The first argument is kept whatever it is, and IsSplash later compares it with "-splash", so
    // a splash switch in any other position is ignored.
    if (!arguments.empty()) parsed.splash = arguments.front();
    for (const auto& argument : arguments) {
        if (argument == "--report") parsed.reportOnly = true;
        if (argument == "--drivers") parsed.driversReport = true;
        if (argument == "--help" || argument == "-h") parsed.help = true;
        // Only the first match is kept, and the test is a case-insensitive substring search, so
        // "x/PAGE=p_main" is taken too; PageFromArgument later demands an exact match.
        if (parsed.pageArgument.empty() && AsciiLower(argument).find("/page=") != std::string::npos) {
            parsed.pageArgument = argument;
        }
    }
    return parsed;
}

std::string StartupUsage() {
    return "usage: Tessel [-splash] [/page=PAGE] [--report] [--drivers] [--help]\n"
           "  -splash        start hidden in the notification area (as the first argument)\n"
           "  /page=PAGE     open a page once the hardware is detected: p_main (硬件检测), p_wdjc (温度监测),\n"
           "                 p_xncs (性能测试), p_jnjw (节能降温), p_yjyh (电脑优化), p_qdgl (驱动管理)\n"
           "  --report       print the detailed hardware report instead of opening a window\n"
           "                 (also what a start without a display does)\n"
           "  --drivers      print the devices, their drivers and the driver service's offers\n"
           "  --help, -h     print these options and end\n";
}

std::optional<StartPage> PageFromArgument(std::string_view argument) {
    const std::string lower = AsciiLower(argument);
    // The index in kPageArguments is cast straight to StartPage, so the table's order must follow
    // the enum's: "/page=p_qdgl" at index 6 gives Drivers.
    for (std::size_t i = 0; i < kPageArguments.size(); ++i) {
        if (lower == kPageArguments[i]) return static_cast<StartPage>(i);
    }
    return std::nullopt;
}

std::optional<std::string> MissingCompanionMessage(const std::vector<std::string>& presentFiles) {
    const auto present = [&](std::string_view name) {
        return std::find(presentFiles.begin(), presentFiles.end(), name) != presentFiles.end();
    };
    // If either of the two driver files is missing, the result is one message that names both.
    if (!present("Kestrix.sys") || !present("Kestrix_x64.sys")) {
        return "Tessel运行所需的Kestrix.sys、Kestrix_x64.sys文件不存在，请重新下载安装。";
    }
    if (!present("Orvexverify.dll")) return "Tessel运行所需的Orvexverify.dll文件不存在，请重新下载安装。";
    return std::nullopt;
}

std::string MainWindowCaption() {
    return std::string(kProductName) + " " + std::string(kSiteHost);
}

bool IsCompatibilityMode(std::string_view kernelFileVersion, int osMajor, int osMinor) {
    // The kernel's own version against the one reported to the program: they differ only when the
    // program runs in a compatibility mode.
    const auto dot = kernelFileVersion.find('.');
    // A version without a dot, or an empty one, cannot give a minor number and counts as no
    // compatibility mode.
    if (kernelFileVersion.empty() || dot == std::string_view::npos) return false;
    const auto number = [](std::string_view part) -> std::optional<int> {
        const auto end = part.find('.');
        part = part.substr(0, end);
        // Parts longer than six digits are refused, which keeps value * 10 inside int.
        if (part.empty() || part.size() > 6) return std::nullopt;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto major = number(kernelFileVersion);
    const auto minor = number(kernelFileVersion.substr(dot + 1));
    if (!major || !minor) return false;
    // Major and minor fold into one number: "6.1.7601.17514" gives 61, and a reported 6.1 also
    // gives 61, so the result is false; a 10.0 kernel reporting 6.2 compares 100 with 62 and gives
    // true.
    const int kernel = *major * 10 + *minor;
    const int reported = osMajor * 10 + osMinor;
    // 6.3 reports 6.2 to programs without a matching manifest: that is not compatibility mode.
    if (kernel == 63 && reported == 62) return false;
    return kernel != reported;
}

std::vector<std::string> RunningInstanceCaptions() {
    return {MainWindowCaption(), "Tessel beta", "Veltor"};
}

}  // namespace tessel
