// A machine described by a JSON file, for tests and demonstrations:
//
//   {"interfaces": [{"guid": "…", "description": "…", "connected": false, "radioOn": true,
//                    "canHost": true}],
//    "connections": [{"guid": "…", "name": "有线连接 1", "device": "…", "status": 2, "media": 3}],
//    "hosted": {"guid": "…", "running": false, "name": "", "key": ""},
//    "startFails": false}
//
// The file is read at every call, so a test may change the machine between calls. Starting
// checks what a real adapter would: an adapter that can host with its radio on, and a connected
// connection to share; "startFails" makes a start fail anyway, as a driver may.
#include <fstream>
#include <sstream>

#include <json/json.h>

#include "WifiBackend.h"
#include "platform/AtomicFile.h"

namespace tessel::wifi {
namespace {

Guid GuidOf(const Json::Value& value) {
    return ParseGuid(value.isString() ? value.asString() : std::string()).value_or(Guid{});
}

std::string TextOf(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    return value.isString() ? value.asString() : std::string();
}

bool FlagOf(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    return value.isBool() && value.asBool();
}

std::int32_t NumberOf(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    return value.isInt() ? value.asInt() : 0;
}

class SimulatedWifi final : public WifiBackend {
public:
    explicit SimulatedWifi(std::filesystem::path stateFile) : m_stateFile(std::move(stateFile)) {}

    WifiSnapshot Read() override {
        const Json::Value state = Load();
        WifiSnapshot snapshot;
        const Json::Value& hosted = state["hosted"];
        if (hosted.isObject()) {
            snapshot.hosted = {GuidOf(hosted["guid"]), FlagOf(hosted, "running"), TextOf(hosted, "name"),
                               TextOf(hosted, "key")};
        }
        for (const Json::Value& item : Array(state, "interfaces")) {
            snapshot.interfaces.push_back({GuidOf(item["guid"]), TextOf(item, "description"), FlagOf(item, "connected"),
                                           FlagOf(item, "radioOn"), FlagOf(item, "canHost")});
        }
        for (const Json::Value& item : Array(state, "connections")) {
            snapshot.connections.push_back({GuidOf(item["guid"]), TextOf(item, "name"), TextOf(item, "device"),
                                            NumberOf(item, "status"), NumberOf(item, "media")});
        }
        return snapshot;
    }

    bool Start(const std::string& name, const std::string& key, const Guid& connection) override {
        return Apply([&](Json::Value& state) {
            if (FlagOf(state, "startFails")) return false;
            bool adapter = false;
            for (const Json::Value& item : Array(state, "interfaces")) {
                adapter = adapter || (FlagOf(item, "canHost") && FlagOf(item, "radioOn"));
            }
            bool shared = false;
            for (const Json::Value& item : Array(state, "connections")) {
                shared = shared || (GuidOf(item["guid"]) == connection && NumberOf(item, "status") == kNetConConnected);
            }
            if (!adapter || !shared) return false;
            Json::Value& hosted = state["hosted"];
            if (!hosted.isObject()) hosted = Json::Value(Json::objectValue);
            hosted["running"] = true;
            hosted["name"] = name;
            hosted["key"] = key;
            return true;
        });
    }

    bool Stop() override {
        return Apply([](Json::Value& state) {
            Json::Value& hosted = state["hosted"];
            if (hosted.isObject()) hosted["running"] = false;
            return true;
        });
    }

private:
    static Json::Value Array(const Json::Value& state, const char* key) {
        const Json::Value& value = state[key];
        return value.isArray() ? value : Json::Value(Json::arrayValue);
    }

    static Json::Value Parse(const std::string& text) {
        Json::Value state;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream stream(text);
        if (!Json::parseFromStream(builder, stream, &state, &errors) || !state.isObject()) return {Json::objectValue};
        return state;
    }

    Json::Value Load() const {
        const auto text = platform::ReadWholeFile(m_stateFile);
        return text ? Parse(*text) : Json::Value(Json::objectValue);
    }

    // Applies `change` to the state under the file's lock; true when it succeeded and was written.
    template <typename Edit>
    bool Apply(Edit change) {
        bool succeeded = false;
        const bool written = platform::UpdateFileLocked(
            m_stateFile, [&](const std::optional<std::string>& old) -> std::optional<std::string> {
                if (!old) return std::nullopt;
                Json::Value state = Parse(*old);
                succeeded = change(state);
                if (!succeeded) return std::nullopt;
                Json::StreamWriterBuilder writer;
                writer["indentation"] = "  ";
                writer["emitUTF8"] = true;
                return Json::writeString(writer, state) + "\n";
            });
        return written && succeeded;
    }

    std::filesystem::path m_stateFile;
};

}  // namespace

std::unique_ptr<WifiBackend> MakeSimulatedWifi(std::filesystem::path stateFile) {
    return std::make_unique<SimulatedWifi>(std::move(stateFile));
}

}  // namespace tessel::wifi
