// Values read back from the settings file: enciphered values are hexadecimal text that anyone
// may have edited, and the in-memory INI copy parses whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "settings/SettingCipher.h"
#include "settings/TStreamIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string plain = tessel::DecryptSettingValue(input, tessel::kDefaultSettingCipherKey);
    // Whatever deciphers to valid text must encipher and decipher back to itself.
    if (plain.find("\xEF\xBF\xBD") != std::string::npos) return 0;
    const std::string again = tessel::DecryptSettingValue(
        tessel::EncryptSettingValue(plain, tessel::kDefaultSettingCipherKey), tessel::kDefaultSettingCipherKey);
    if (again != plain) __builtin_trap();

    tessel::TStreamIniFile ini("fuzz.ini");
    std::istringstream stream{std::string(input)};
    if (ini.LoadFromStream(stream)) (void)ini.ReadString("Proxy", "Server", "");
    return 0;
}
