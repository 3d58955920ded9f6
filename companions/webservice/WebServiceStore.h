#pragma once
// The web-service stand-in's data: one SQLite file. Every request a route records is kept with
// its method, path, raw query, body and decoded parameters (in their order), so tests and later
// features can see exactly what the program sent. Safe to use from the server's handler threads.
// The file is readable and writable by its owner only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace tessel::webservice {

struct ReceivedRequest {
    std::int64_t id = 0;
    /// "yyyy-MM-dd HH:mm:ss", UTC.
    std::string receivedAt;
    std::string method;
    std::string path;
    /// The query as it arrived, without the "?".
    std::string query;
    std::string body;
    /// The query's pairs, form-decoded, in their order.
    std::vector<std::pair<std::string, std::string>> parameters;

    /// The value of the first parameter named `name`; empty when there is none.
    std::string Parameter(const std::string& name) const;
};

class WebServiceStore {
public:
    /// Opens (creating when needed) the file and its tables; nothing when that fails.
    static std::unique_ptr<WebServiceStore> Open(const std::filesystem::path& file);
    ~WebServiceStore();
    WebServiceStore(const WebServiceStore&) = delete;
    WebServiceStore& operator=(const WebServiceStore&) = delete;

    /// Keeps a request (id and time are set by the store); returns its id, 0 on failure.
    std::int64_t Record(const ReceivedRequest& request);
    /// The requests recorded for `path`, oldest first.
    std::vector<ReceivedRequest> RequestsFor(const std::string& path);

    /// For features with tables of their own: the connection, used while holding Lock().
    sqlite3* Database() { return m_database; }
    std::unique_lock<std::mutex> Lock() { return std::unique_lock(m_mutex); }

private:
    explicit WebServiceStore(sqlite3* database) : m_database(database) {}
    bool Execute(const char* statement);

    std::mutex m_mutex;
    sqlite3* m_database;
};

}  // namespace tessel::webservice
