#include "platform/ThreadName.h"

#include <pthread.h>

#include <string>

namespace tessel::platform {

void NameCurrentThread(std::string_view name) {
    // The kernel refuses names of 16 bytes or more instead of cutting them.
    const std::string cut(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace tessel::platform
