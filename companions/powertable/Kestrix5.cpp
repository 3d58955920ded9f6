// Kestrix5.dll: the power table of the hardware page (see Kestrix5.h).
#include "Kestrix5.h"

#include <climits>

#include "PowerTable.h"
#include "PowerTableText.h"

namespace {

using tessel::powertable::PowerTable;

// The table is read once, on the first InitPowerData, and kept while the library is loaded, so
// the texts handed out stay valid after FinitPowerData as well.
const PowerTable* g_table = nullptr;
int g_readers = 0;

const PowerTable* ReadTable() {
    try {
        static const PowerTable table(tessel::powertable::kPowerTableText);
        return &table;
    } catch (...) {
        // Out of memory: no exception may cross into a C caller, and the next call tries again.
        return nullptr;
    }
}

const PowerTable* Table() {
    return g_readers > 0 ? g_table : nullptr;
}

}  // namespace

extern "C" void InitPowerData(void) {
    // Without its table (out of memory) the library answers as for an empty one.
    if (g_table == nullptr) g_table = ReadTable();
    if (g_readers < INT_MAX) ++g_readers;
}

extern "C" int GetPowerItemNameCount(const char* key) {
    const PowerTable* table = Table();
    const auto* names = table != nullptr && key != nullptr ? table->Names(key) : nullptr;
    return names == nullptr ? 0 : static_cast<int>(names->size());
}

extern "C" const char* GetPowerItemName(const char* key, int index) {
    const PowerTable* table = Table();
    const auto* names = table != nullptr && key != nullptr ? table->Names(key) : nullptr;
    if (names == nullptr || index < 0 || static_cast<std::size_t>(index) >= names->size()) return nullptr;
    return (*names)[static_cast<std::size_t>(index)].c_str();
}

extern "C" const char* GetPowerItemValue(const char* key, const char* name) {
    const PowerTable* table = Table();
    const auto* value = table != nullptr && key != nullptr && name != nullptr ? table->Value(key, name) : nullptr;
    return value == nullptr ? nullptr : value->c_str();
}

extern "C" void FinitPowerData(void) {
    if (g_readers > 0) --g_readers;
}
