#pragma once
// Kestrix0.dll: copies a named resource out of another companion library.
//
// Where a caller of the Windows world would hand over a stream object to be filled, a C caller
// hands over a buffer: an object cannot cross this boundary, plain bytes can. A caller that does not
// know the size asks with a NULL buffer (or any buffer too small) and gets the size back negated.

#ifdef __cplusplus
extern "C" {
#endif

/// Looks up the resource `key` of type `type` (10, raw data) in `module`, a handle that dlopen gave
/// for a library exporting `KestrixResource` (Kestrix1.dll), and copies it into `buffer`.
/// Returns the size copied when it fits in `capacity` bytes; minus the size, copying nothing, when it
/// does not; 0 when the module is NULL, has no `KestrixResource` export, or holds no such resource.
__attribute__((visibility("default"))) int GetDllResource(void* module, const char* key, int type,
                                                          unsigned char* buffer, int capacity);

/// Reads the tips data file "Log.dat" at `path` and hands its INI text (code page 936) to the
/// caller: `*text` receives a buffer of `*length` bytes plus a terminating zero, to be given back
/// with FreeMemIniFile. Returns non-zero on success; 0, leaving both outputs untouched, when the
/// file is missing, unreadable, larger than 16 MiB plus its header, or damaged.
__attribute__((visibility("default"))) int GetMemIniFile(const char* path, char** text, int* length);

/// Frees a buffer GetMemIniFile gave out (NULL is ignored).
__attribute__((visibility("default"))) void FreeMemIniFile(char* text);

#ifdef __cplusplus
}
#endif
