/*
 * Builds the two network callbacks the driver code takes. Each call creates its own client object,
 * so nothing is shared between calls, and a request counts as a success only when it returns
 * status 200.
 */
#include "drivers/DriverServiceHttp.h"

#include "base/Log.h"
#include "net/TWinHTTPLib.h"

namespace tessel::drivers {

DriverQueryTransport HttpDriverQueryTransport(std::string certificateAuthorities) {
    // The authorities text is moved into the closure, so the transport owns its own copy for its
    // whole life.
    return [authorities = std::move(certificateAuthorities)](const std::string& url) -> std::optional<std::string> {
        TWinHTTPLib http;
        http.SetConnectTimeout(40000);
        http.SetSendTimeout(30000);
        http.SetReceiveTimeout(30000);
        if (!authorities.empty()) http.SetCertificateAuthorities(authorities);
        if (!http.Request(url)) return std::nullopt;
        if (http.StatusCode() != "200") {
            TESSEL_TRACE("drivers", "driver query answered " << http.StatusCode());
            return std::nullopt;
        }
        return http.Response();
    };
}

ReportPoster HttpReportPoster() {
    return [](const std::string& url, const std::string& body) {
        TWinHTTPLib http;
        // Unlike the query transport, no timeouts are set on this client.
        return http.Request(url, body) && http.StatusCode() == "200";
    };
}

}  // namespace tessel::drivers
