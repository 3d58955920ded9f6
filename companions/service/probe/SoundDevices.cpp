/*
 * Builds the sound-device table from procfs text under a SysRoot. ParseAsoundCards turns
 * /proc/asound/cards into cards, CodecName reads the chip from each card's codec# files, and
 * ReadSoundDevices names and orders them. Cards with an analog codec come first under the codec's
 * name. The PCI audio functions are used only when no card was found, and a missing file reads as
 * empty text, so it yields no entries.
 */
#include "probe/SoundDevices.h"

#include "probe/ProbeFiles.h"
#include "probe/TextFormat.h"

namespace tessel::probe {

std::vector<SoundCard> ParseAsoundCards(std::string_view text) {
    std::vector<SoundCard> cards;
    for (const auto line : SplitLines(text)) {
        // The first line of a card starts with its number; the second (long name) with blanks only.
        const std::string_view trimmed = TrimView(line);
        const auto open = trimmed.find('[');
        const auto close = trimmed.find("]:");
        // Lines without a "[" followed later by "]:" are skipped, so the indented long-name line
        // of each card adds nothing.
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) continue;
        // The number is the text before "[". ParseInteger trims it, so " 0 [PCH" gives index 0.
        const auto number = ParseInteger(trimmed.substr(0, open));
        if (!number || *number < 0) continue;
        SoundCard card;
        card.index = static_cast<int>(*number);
        card.id = Trim(trimmed.substr(open + 1, close - open - 1));
        const std::string_view rest = TrimView(trimmed.substr(close + 2));
        // For "HDA-Intel - HDA Intel PCH" the driver is "HDA-Intel" and the name is "HDA Intel
        // PCH". Without " - ", the whole rest is the name and the driver stays empty.
        const auto dash = rest.find(" - ");
        if (dash == std::string_view::npos) {
            card.name = CollapseSpaces(rest);
        } else {
            card.driver = Trim(rest.substr(0, dash));
            card.name = CollapseSpaces(rest.substr(dash + 3));
        }
        if (card.name.empty()) card.name = card.id;
        cards.push_back(std::move(card));
    }
    return cards;
}

std::string CodecName(std::string_view codecText) {
    for (const auto line : SplitLines(codecText)) {
        if (StartsWith(line, "Codec:")) return CollapseSpaces(line.substr(6));
    }
    return {};
}

TSoundCardTable ReadSoundDevices(const SysRoot& root, const std::vector<PciDevice>& pciDevices,
                                 const NameTable& pciNames) {
    TSoundCardTable table{};
    std::size_t count = 0;
    // Cards with an analog codec first: the one the speakers are on is "the" sound device; cards
    // that only carry a monitor's sound follow.
    std::vector<std::string> analog;
    std::vector<std::string> others;
    for (const auto& card : ParseAsoundCards(ReadFile(root, "/proc/asound/cards").value_or(""))) {
        std::string name;
        const std::string folder = "/proc/asound/card" + std::to_string(card.index);
        for (const auto& file : ListDirectory(root, folder)) {
            if (!StartsWith(file, "codec#")) continue;
            const std::string codec = CodecName(ReadFile(root, JoinPath(folder, file)).value_or(""));
            // HDMI and DisplayPort codecs carry a monitor's sound; the analog codec is the card.
            if (!codec.empty() && !ContainsNoCase(codec, "HDMI") && !ContainsNoCase(codec, "DisplayPort")) {
                name = codec;
                break;
            }
        }
        (name.empty() ? others : analog).push_back(name.empty() ? card.name : name);
    }
    analog.insert(analog.end(), others.begin(), others.end());
    for (const auto& name : analog) {
        if (count >= table.size()) break;
        table[count++].name.Set(name);
    }
    // Any ALSA card ends the search, so the PCI list is used only when the cards file is missing
    // or lists nothing.
    if (count > 0) return table;
    for (const auto& device : pciDevices) {
        if (count >= table.size()) break;
        // classCode >> 8 keeps the PCI class and subclass bytes: 0x0401 is a multimedia audio
        // controller and 0x0403 an audio device.
        const std::uint32_t subclass = device.classCode >> 8;
        if (subclass != 0x0401 && subclass != 0x0403) continue;
        table[count++].name.Set(DeviceTitle(PciVendorName(device.vendor, pciNames), PciDeviceName(device, pciNames)));
    }
    return table;
}

}  // namespace tessel::probe
