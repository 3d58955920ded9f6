#pragma once
// The driver service and the statistics service over HTTP, through the program's client object.
#include "drivers/HardwareUpload.h"
#include "drivers/TDriverUpdate.h"

namespace tessel::drivers {

/// GETs a query with a new client object (connect 40 s, send and receive 30 s). Only a reply with
/// status 200 counts: an error page is a failed request, not a reply saying "no driver".
/// `certificateAuthorities`, when not empty, is the PEM file https replies are checked against
/// instead of the system's authorities.
DriverQueryTransport HttpDriverQueryTransport(std::string certificateAuthorities = {});

/// POSTs a form body with a new client object; true for status 200.
ReportPoster HttpReportPoster();

}  // namespace tessel::drivers
