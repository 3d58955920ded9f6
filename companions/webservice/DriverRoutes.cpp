/*
 * Serves the driver side of the web service. A built-in tab-separated catalogue is parsed once
 * into entries keyed by upper-cased hardware ID. A query is answered by trying the ID's fallbacks,
 * checking that the entry's archive is among the compiled-in packages, and writing a one-item JSON
 * reply that is encoded before sending. RegisterDriverRoutes adds three kinds of route: the
 * checked query, one GET per served package with range support, and a POST that deciphers and
 * records hardware reports. The handlers capture the context and the package entries by reference.
 */
#include "webservice/DriverRoutes.h"

#include <json/json.h>

#include <algorithm>
#include <exception>
#include <string>

#include "base/Base64.h"
#include "base/Log.h"
#include "base/ReportCipher.h"
#include "drivers/DeviceTypes.h"
#include "drivers/DriverQuery.h"
#include "drivers/HardwareUpload.h"
#include "webservice/UpdateRoutes.h"

namespace tessel::webservice {

extern const char kDriverCatalogueText[];
extern const ServedDriverPackage kServedDriverPackages[];
extern const std::size_t kServedDriverPackageCount;

namespace {

std::vector<std::string> SplitTabs(std::string_view line) {
    std::vector<std::string> fields;
    while (true) {
        const auto tab = line.find('\t');
        // Empty fields are kept: "a\t\tb" yields three fields, and a line with no tab yields one.
        fields.emplace_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

// "20230210-5" → "20230210.5": the program compares dotted versions.
std::string DottedVersion(std::string version) {
    // An epoch up to the first colon is dropped: "1:2.3-4" becomes "2.3.4".
    if (const auto epoch = version.find(':'); epoch != std::string::npos) version.erase(0, epoch + 1);
    for (char& c : version) {
        if (c == '-' || c == '~' || c == '+') c = '.';
    }
    return version;
}

}  // namespace

DriverCatalogue DriverCatalogue::Parse(std::string_view text) {
    DriverCatalogue catalogue;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is taken whole; a trailing carriage return is trimmed
        // next.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        auto fields = SplitTabs(line);
        // Only lines of seven or eight fields with a non-empty ID become entries. Resizing to
        // eight gives seven-field lines an empty last field.
        if ((fields.size() != 7 && fields.size() != 8) || fields[0].empty()) continue;
        fields.resize(8);
        catalogue.m_entries.push_back(CatalogueEntry{drivers::UpperAscii(fields[0]), fields[1], fields[2], fields[3],
                                                     fields[4], fields[5], fields[6], fields[7]});
    }
    return catalogue;
}

const DriverCatalogue& DriverCatalogue::BuiltIn() {
    // A function-local static, so the text is parsed on the first call, initialised once even with
    // concurrent callers, and shared after that.
    static const DriverCatalogue catalogue = Parse(kDriverCatalogueText);
    return catalogue;
}

const CatalogueEntry* DriverCatalogue::FindExact(std::string_view hardwareId) const {
    // Catalogue IDs were upper-cased when parsed, so the query is upper-cased too before the exact
    // comparison.
    const std::string id = drivers::UpperAscii(hardwareId);
    for (const auto& entry : m_entries) {
        if (entry.hardwareId == id) return &entry;
    }
    return nullptr;
}

const CatalogueEntry* DriverCatalogue::Find(std::string_view hardwareId) const {
    // Tries the ID's fallbacks in the order HardwareIdFallbacks gives them and returns the first
    // catalogue hit.
    for (const auto& id : drivers::HardwareIdFallbacks(hardwareId)) {
        if (const auto* entry = FindExact(id)) return entry;
    }
    return nullptr;
}

std::span<const ServedDriverPackage> ServedDriverPackages() {
    return {kServedDriverPackages, kServedDriverPackageCount};
}

const ServedDriverPackage* FindServedDriverPackage(std::string_view name) {
    const auto packages = ServedDriverPackages();
    const auto found = std::find_if(packages.begin(), packages.end(),
                                    [name](const ServedDriverPackage& package) { return name == package.name; });
    return found == packages.end() ? nullptr : &*found;
}

std::string DriverQueryReplyJson(const DriverCatalogue& catalogue, std::string_view hardwareId,
                                 std::string_view downloadBase) {
    Json::Value root(Json::objectValue);
    const CatalogueEntry* entry = catalogue.Find(hardwareId);
    const ServedDriverPackage* served = nullptr;
    // An entry with no archive is offered under a name built from package and version. An entry
    // naming an archive that is not compiled in is dropped.
    if (entry != nullptr && !entry->archive.empty()) {
        served = FindServedDriverPackage(entry->archive);
        if (served == nullptr) {
            // Offering an address that answers 404 would only make the program's download fail.
            TESSEL_WARN("webservice", "driver package " << entry->archive << " is not served");
            entry = nullptr;
        }
    }
    // ret is 1 only when an entry survives; otherwise drvitem stays an empty array.
    root["ret"] = entry == nullptr ? 0 : 1;
    root["drvitem"] = Json::Value(Json::arrayValue);
    if (entry != nullptr) {
        const std::string packageName =
            served != nullptr ? std::string(served->name) : entry->package + "_" + entry->version + ".deb";
        Json::Value item(Json::objectValue);
        item["driverver"] = DottedVersion(entry->version);
        item["driverpubdate"] = entry->date;
        // The address joins the request's scheme and host with the package path, so the download
        // goes to the host that was asked.
        item["driverdownURL"] = std::string(downloadBase) + std::string(kDriverPackagePathPrefix) + packageName;
        item["driverprovider"] = "Debian";
        item["installtype"] = 1;
        item["setupcommand"] = "";
        item["innersetuppath"] = "";
        // An entry without a served package reports size 0.
        item["driversize"] = served != nullptr ? static_cast<Json::Int64>(served->size) : Json::Int64{0};
        item["isWHQL"] = 0;
        item["isAMR"] = 0;
        item["driverdispname"] = entry->displayName;
        item["packagename"] = packageName;
        item["devtype"] = entry->deviceKind;
        item["IsMd"] = 0;
        item["installfailed"] = "";
        item["infname"] = served != nullptr ? std::string(served->infName) : entry->module;
        root["drvitem"].append(item);
    }
    Json::StreamWriterBuilder writer;
    // No indentation, so the reply is a single line.
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, root);
}

std::optional<std::string> DecipherHardwareReport(std::string_view body, std::string_view key) {
    auto plain = ReportDecrypt(Base64DecodeLenient(body), key);
    if (!plain) return std::nullopt;
    while (!plain->empty() && plain->back() == '\0') plain->pop_back();
    return plain;
}

void RegisterDriverRoutes(RouteTable& routes, RouteContext& context) {
    routes.Get(std::string(drivers::kDriverQueryPath), [&context](const WebRequest& request, WebResponse& response) {
        // Each query is recorded before its check value is tested, so rejected queries are stored
        // too.
        const ReceivedRequest received = DescribeRequest(request);
        context.store.Record(received);
        const std::string check =
            drivers::QueryCheckValue(received.Parameter("os"), received.Parameter("pf"), received.Parameter("cn"),
                                     received.Parameter("hid"), received.Parameter("nw"));
        if (check != received.Parameter("c")) {
            // A query whose check value does not match was not sent by the program.
            response.status = 403;
            response.SetContent("bad check", "text/plain");
            return;
        }
        // Without a Host header the download address falls back to 127.0.0.1.
        const std::string host = request.Header("Host").value_or("127.0.0.1");
        const std::string json = DriverQueryReplyJson(DriverCatalogue::BuiltIn(), received.Parameter("hid"),
                                                      (request.secure ? "https://" : "http://") + host);
        TESSEL_TRACE("webservice", "driver query " << received.Parameter("hid") << " -> " << json);
        response.SetContent(drivers::EncodeQueryReply(json), "text/plain");
    });
    // Only the packages compiled in have a path, so no other name (nor "..", nor a '/') is served.
    for (const auto& package : ServedDriverPackages()) {
        // Each handler captures its package entry by reference; the entries live in a static
        // array, so the reference stays valid.
        routes.Get(std::string(kDriverPackagePathPrefix) + package.name,
                   [&package](const WebRequest& request, WebResponse& response) {
                       // Ranges are honoured: the download engine resumes a paused download.
                       AnswerWithRanges(
                           request, std::string(reinterpret_cast<const char*>(package.bytes), package.size), response);
                   });
    }
    routes.Add("POST", std::string(drivers::kHardwareReportPath),
               [&context](const WebRequest& request, WebResponse& response) {
                   // A body that fails Base64 decoding or decryption leaves report empty; the
                   // parse is then skipped and the answer is 400.
                   const auto report = DecipherHardwareReport(request.body, context.reportKey);
                   Json::Value root;
                   Json::CharReaderBuilder builder;
                   std::string errors;
                   const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
                   bool parsed = false;
                   try {
                       // The reader runs only when deciphering succeeded.
                       parsed =
                           report && reader->parse(report->data(), report->data() + report->size(), &root, &errors);
                   } catch (const std::exception&) {
                       // Nesting beyond the reader's limit.
                       parsed = false;
                   }
                   // Only a JSON array is accepted; its element count is stored together with the
                   // deciphered text.
                   if (!parsed || !root.isArray()) {
                       response.status = 400;
                       response.SetContent("not a report", "text/plain");
                       return;
                   }
                   // A store that refuses the report answers 500, as distinct from the 400 for an
                   // unreadable body.
                   if (!context.store.AddHardwareReport(static_cast<int>(root.size()), *report)) {
                       response.status = 500;
                       response.SetContent("not recorded", "text/plain");
                       return;
                   }
                   response.SetContent("OK", "text/plain");
               });
}

}  // namespace tessel::webservice
