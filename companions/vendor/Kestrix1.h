#pragma once
// Kestrix1.dll: the vendor marks, one PNG picture (96 x 40 pixels) per vendor key of Kestrix2.dll.
//
// The marks are this program's own: a rounded rectangle in a colour picked from the key, with the
// vendor's name set in plain block capitals. They are generated at build time and stored in the
// library's constant data.

#ifdef __cplusplus
extern "C" {
#endif

/// The resource type of raw data, the only type this library holds.
#define KESTRIX_RESOURCE_RCDATA 10

/// Finds the picture of the vendor `key` (letter case ignored, so a memory module's brand text
/// "Kingston" finds "kingston") with resource type `type`. Returns 1 and points `*data` at the PNG
/// bytes in the library's constant storage (valid while the library stays loaded) and sets `*size`;
/// returns 0 and leaves both untouched when there is no such picture or an argument is NULL.
__attribute__((visibility("default"))) int KestrixResource(const char* key, int type, const unsigned char** data,
                                                           int* size);

#ifdef __cplusplus
}
#endif
