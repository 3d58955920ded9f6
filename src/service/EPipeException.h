#pragma once
// The refusal a pipe component raises when it is misused (a property changed while connected, a
// bad pipe name, a connection made from the wrong thread). I/O failures are never raised: they
// arrive as OnPipeError and OnPipeDisconnect.
#include <stdexcept>
#include <string>

namespace tessel {

class EPipeException : public std::runtime_error {
public:
    explicit EPipeException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tessel
