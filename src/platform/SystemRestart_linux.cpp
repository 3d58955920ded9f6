#include "platform/SystemRestart.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>

#include "base/Log.h"

namespace tessel::platform {
namespace {

// logind answers at once (a refusal as well, since nothing interactive is asked); a bus that
// does not answer within this time is reported rather than waited for.
constexpr std::uint64_t kReplyTimeoutMicroseconds = 5'000'000;

std::string ErrnoText(int error) {
    return std::strerror(error < 0 ? -error : error);
}

}  // namespace

RestartResult RestartComputer() {
    RestartResult result;
    sd_bus* bus = nullptr;
    if (const int opened = sd_bus_open_system(&bus); opened < 0) {
        result.message = "无法连接系统总线：" + ErrnoText(opened);
        TESSEL_TRACE("platform", "restart: system bus unavailable: " << result.message);
        return result;
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    int status = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                "org.freedesktop.login1.Manager", "Reboot");
    if (status >= 0) status = sd_bus_message_append(call, "b", 0);
    if (status >= 0) status = sd_bus_call(bus, call, kReplyTimeoutMicroseconds, &error, &reply);
    if (status >= 0) {
        result.ok = true;
    } else if (sd_bus_error_is_set(&error) && error.message != nullptr && *error.message != '\0') {
        result.message = error.message;
    } else if (sd_bus_error_is_set(&error)) {
        result.message = error.name;
    } else {
        result.message = "重新启动请求失败：" + ErrnoText(status);
    }
    TESSEL_TRACE("platform", "restart: " << (result.ok ? std::string("accepted") : result.message));
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return result;
}

}  // namespace tessel::platform
