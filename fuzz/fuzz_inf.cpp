// The INF reader and the copy list: nothing may crash, and every pair lies inside its folders
// whatever names, sub-folders and disk paths the INF holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/InfFile.h"
#include "drivers/TWinInfParser.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool Inside(const std::string& path, std::string_view folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path.find("/../") == std::string::npos && path.find("/./") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto inf = tessel::drivers::InfFile::Parse(bytes);
    for (const auto& name : inf.SectionNames()) Check(inf.Section(name) != nullptr);

    tessel::drivers::TWinInfParser parser("/media/drv.inf", bytes, "/backup/dev/",
                                          {"/root", "6.1.0", "var/lib/tessel/drivers/inf"});
    parser.Parse();
    for (const auto& pair : parser.CopyFiles()) {
        Check(Inside(pair.Source, "/root/lib/") || Inside(pair.Source, "/root/var/lib/tessel/drivers/inf/"));
        Check(Inside(pair.Dest, "/backup/dev/"));
    }
    return 0;
}
