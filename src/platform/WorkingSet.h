#pragma once
/// The process's working set, the memory it keeps resident.
///
/// Trimming hands memory the process has freed but still holds back to the system (on Windows the
/// working set is emptied; on Linux the C library's heap releases its free pages). Nothing the
/// process still uses is lost; it may only page back in later.
namespace tessel::platform {

/// Trims this process's working set; harmless when there is nothing to give back.
void TrimWorkingSet();

}  // namespace tessel::platform
