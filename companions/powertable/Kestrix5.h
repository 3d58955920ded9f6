#pragma once
// Kestrix5.dll: the power table of the hardware page's power estimate — per hardware category,
// vendors and their models with the model's peak power in watts.
//
// Texts are UTF-8 and NUL-terminated. Keys: a category name ("Video", "CPU", "Chipset", "Memory",
// "HardDisk", "Monitor") lists that category's vendors; the category, "_" and a vendor name
// ("CPU_AMD") list that vendor's models. Names keep the table's order. Keys and names are
// compared exactly, letter case included.
//
// The table is read between InitPowerData and FinitPowerData: outside of them every count is 0
// and every text NULL. A returned text belongs to the library and stays valid until the library
// is unloaded. The calls are meant for one thread at a time, as the program reads the table once.

#ifdef __cplusplus
extern "C" {
#endif

/// Makes the table readable. Calls nest: each needs its FinitPowerData.
__attribute__((visibility("default"))) void InitPowerData(void);

/// How many names the key lists; 0 for an unknown key (or NULL).
__attribute__((visibility("default"))) int GetPowerItemNameCount(const char* key);

/// The name at `index` (0-based) under the key; NULL for an unknown key or an index out of range.
__attribute__((visibility("default"))) const char* GetPowerItemName(const char* key, int index);

/// The watts of model `name` under a vendor key ("CPU_AMD"), as a decimal number in text ("142",
/// "2.5"); NULL when the key or the name is unknown.
__attribute__((visibility("default"))) const char* GetPowerItemValue(const char* key, const char* name);

/// Ends a reading that InitPowerData began. An unmatched call does nothing.
__attribute__((visibility("default"))) void FinitPowerData(void);

#ifdef __cplusplus
}
#endif
