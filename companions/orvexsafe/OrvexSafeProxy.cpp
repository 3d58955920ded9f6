// OrvexSafeProxy.dll: the bridge to the maker's security suite. The suite has no Linux edition, so
// this bridge says so: it is never installed, and no function of it can be started.
//
// IsOrvexSafeInstalledW()            non-zero when the suite is installed;
// LauchFunctionW(const char16_t*)    starts a suite function by name; non-zero on success.

extern "C" __attribute__((visibility("default"))) int IsOrvexSafeInstalledW() {
    return 0;
}

extern "C" __attribute__((visibility("default"))) int LauchFunctionW(const char16_t* name) {
    (void)name;
    return 0;
}
