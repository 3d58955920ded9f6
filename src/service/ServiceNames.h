#pragma once
// The names by which the program and the hardware service find each other.
#include <cstdint>

#include "platform/MessageLoop.h"

namespace tessel {

inline constexpr char kServiceExecutableName[] = "KestrixService.exe";
/// Held by the service while it runs.
inline constexpr char kServiceReadyMutex[] = "Global\\9F682656-2107-4196-B6C1-5412D789E589";
/// The class of the service's window (the window channel).
inline constexpr char kServiceWindowClass[] = "KestrixService";
inline constexpr char kServicePipeName[] = "kestrixservice";
/// Window channel: a program asks to be registered (wParam: its window).
inline constexpr std::uint32_t kServiceRegisterMessage = platform::WM_USER + 0x1000;

}  // namespace tessel
