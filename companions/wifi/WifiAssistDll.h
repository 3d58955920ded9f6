#pragma once
// WifiAssistDll.dll: the Wi-Fi hotspot of the hardware page — the wireless adapters, the network
// connections that can be shared, and starting and stopping a hotspot that shares one of them.
//
// Records are those of tools/WifiRecords.h; texts are UTF-16 (char16_t), zero-terminated.
// Everything but SelectSimulation needs InitializeLib first and does nothing (counts 0, results
// non-zero) before it or after UninitializeLib. Calls may come from any thread; they run one at a
// time. Starting and stopping may take up to half a minute.

#ifdef __cplusplus
extern "C" {
#endif

/// Before InitializeLib: the machine is the simulated one described by the JSON file at the
/// UTF-16 path `stateFile` instead of the real one (NetworkManager). NULL or empty: the real one.
__attribute__((visibility("default"))) void SelectSimulation(const char16_t* stateFile);

__attribute__((visibility("default"))) void InitializeLib(void);
__attribute__((visibility("default"))) void UninitializeLib(void);

/// Fills the 1044-byte hosted network block; all zero when there is no hosted network.
__attribute__((visibility("default"))) void GetHostedNetworkInterface(void* block);

/// The wireless adapters: an array of `count` 3664-byte records, to be released with
/// FreeWlanInterfaces (also when `count` is 0). Returns 0 on success.
__attribute__((visibility("default"))) int EnumWlanInterfaces(void** records, int* count);
__attribute__((visibility("default"))) void FreeWlanInterfaces(void* records);

/// The network connections: an array of `count` 1052-byte records, released with
/// FreeNetConInterfaces. Returns 0 on success.
__attribute__((visibility("default"))) int EnumNetConInterfaces(void** records, int* count);
__attribute__((visibility("default"))) void FreeNetConInterfaces(void* records);

/// Starts the hotspot `name` with key `key`, sharing the connection whose 16-byte GUID `connection`
/// points to. 0: the hotspot runs; non-zero: it does not.
__attribute__((visibility("default"))) int WlanStartAP(const char16_t* name, const char16_t* key,
                                                       const void* connection);
/// Stops the hotspot. 0: it no longer runs.
__attribute__((visibility("default"))) int WlanStopAP(void);

#ifdef __cplusplus
}
#endif
