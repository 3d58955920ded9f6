#pragma once
// Sound devices: the ALSA cards of /proc/asound and their codecs, else the PCI audio functions.
#include <string>
#include <string_view>
#include <vector>

#include "probe/HardwareProbe.h"
#include "probe/NameTable.h"
#include "probe/PciDevices.h"

namespace tessel::probe {

struct SoundCard {
    int index = -1;
    std::string id;      // "PCH"
    std::string driver;  // "HDA-Intel"
    std::string name;    // "HDA Intel PCH"
};

/// The cards of /proc/asound/cards (" 0 [PCH            ]: HDA-Intel - HDA Intel PCH").
std::vector<SoundCard> ParseAsoundCards(std::string_view text);

/// The chip of an HD-audio codec file ("Codec: Realtek ALC892" → "Realtek ALC892"); "" when none.
std::string CodecName(std::string_view codecText);

/// Up to four sound devices: the cards with an analog codec, named after it ("Realtek ALC892"),
/// then the others under the card's name; without ALSA, the PCI audio functions.
TSoundCardTable ReadSoundDevices(const SysRoot& root, const std::vector<PciDevice>& pciDevices,
                                 const NameTable& pciNames);

}  // namespace tessel::probe
