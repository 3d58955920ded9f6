#pragma once
// Kestrix2.dll: which vendor a product text names, and that vendor's web address.
//
// Texts are UTF-8 and NUL-terminated. Both functions are safe to call from any thread: they read
// constant tables only.
//
// Buffers: a function that returns a length n copies the text and its terminating NUL only when
// the capacity is at least n + 1. With a smaller buffer (or none) it writes nothing at all and still
// returns n, so a result of n >= capacity means "call again with n + 1 bytes".

#ifdef __cplusplus
extern "C" {
#endif

/// Writes the vendor key ("intel", "wd", "kingston", ...) of a product or vendor text such as
/// "Intel(R) Core(TM) i7-1165G7", "WD_BLACK SN850X" or the display maker code "DEL", and returns
/// its length. When the text names no known vendor (or is NULL) it returns 0 and, when there is
/// room for it, sets `key` to "". Words are matched without regard to letter case; where a text
/// names several vendors, the one named first wins.
__attribute__((visibility("default"))) int GetVendorPic_Cn(const char* text, char* key, int keyCapacity);

/// Writes the home page address of the vendor with this key ("https://www.intel.com/") and returns
/// its length; letter case of the key is ignored. Returns 0 (writing "" when there is room) for an
/// unknown key and for any `kind` other than 1, the only kind there is.
__attribute__((visibility("default"))) int GetVendorURL(const char* key, int kind, char* url, int urlCapacity);

#ifdef __cplusplus
}
#endif
