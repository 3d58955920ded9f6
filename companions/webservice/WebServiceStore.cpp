#include "webservice/WebServiceStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"

namespace tessel::webservice {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS requests (
    id INTEGER PRIMARY KEY,
    received_at TEXT NOT NULL,
    method TEXT NOT NULL,
    path TEXT NOT NULL,
    query TEXT NOT NULL,
    body BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS requests_by_path ON requests(path);
CREATE TABLE IF NOT EXISTS request_parameters (
    request_id INTEGER NOT NULL REFERENCES requests(id),
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (request_id, position)
);
)sql";

class Statement {
public:
    Statement(sqlite3* database, const char* text) {
        if (sqlite3_prepare_v2(database, text, -1, &m_statement, nullptr) != SQLITE_OK) m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_statement != nullptr; }
    sqlite3_stmt* Get() const { return m_statement; }
    bool BindText(int index, const std::string& text) {
        return sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    bool BindBlob(int index, const std::string& bytes) {
        return sqlite3_bind_blob(m_statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    std::string Column(int index) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, index));
        const int size = sqlite3_column_bytes(m_statement, index);
        return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// What arrives may hold the user's name, e-mail address and hardware identifiers: the file and
// its journal files are for their owner only. The file is created so before SQLite opens it, and
// a file left readable by an earlier run is tightened; SQLite gives its journal files the mode of
// the database file, and those an earlier run left are tightened too.
void KeepPrivate(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) return;  // SQLite reports why it cannot open the file
    (void)::fchmod(descriptor, S_IRUSR | S_IWUSR);
    ::close(descriptor);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        (void)::chmod((file.string() + suffix).c_str(), S_IRUSR | S_IWUSR);
    }
}

}  // namespace

std::string ReceivedRequest::Parameter(const std::string& name) const {
    for (const auto& [key, value] : parameters) {
        if (key == name) return value;
    }
    return {};
}

std::unique_ptr<WebServiceStore> WebServiceStore::Open(const std::filesystem::path& file) {
    KeepPrivate(file);
    sqlite3* database = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &database, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return nullptr;
    }
    std::unique_ptr<WebServiceStore> store(new WebServiceStore(database));
    sqlite3_busy_timeout(database, 5000);
    // Write-ahead logging lets a test read the file while the server writes it. Commits are not
    // flushed to the disk one by one (a power cut may lose the last ones, never the file): a flush
    // per recorded ping would limit the stand-in to the disk's flushes per second.
    if (!store->Execute("PRAGMA journal_mode=WAL;") || !store->Execute("PRAGMA synchronous=NORMAL;") ||
        !store->Execute(kSchema)) {
        return nullptr;
    }
    return store;
}

WebServiceStore::~WebServiceStore() {
    sqlite3_close(m_database);
}

bool WebServiceStore::Execute(const char* statement) {
    char* error = nullptr;
    if (sqlite3_exec(m_database, statement, nullptr, nullptr, &error) == SQLITE_OK) return true;
    TESSEL_TRACE("webservice", "SQLite: " << (error != nullptr ? error : "?"));
    sqlite3_free(error);
    return false;
}

std::int64_t WebServiceStore::Record(const ReceivedRequest& request) {
    std::lock_guard lock(m_mutex);
    if (!Execute("BEGIN;")) return 0;
    Statement insert(m_database,
                     "INSERT INTO requests (received_at, method, path, query, body) "
                     "VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now'), ?, ?, ?, ?);");
    bool ok = insert.Ok() && insert.BindText(1, request.method) && insert.BindText(2, request.path) &&
              insert.BindText(3, request.query) && insert.BindBlob(4, request.body) &&
              sqlite3_step(insert.Get()) == SQLITE_DONE;
    const std::int64_t id = ok ? sqlite3_last_insert_rowid(m_database) : 0;
    Statement parameter(m_database,
                        "INSERT INTO request_parameters (request_id, position, name, value) VALUES (?, ?, ?, ?);");
    ok = ok && parameter.Ok();
    for (std::size_t i = 0; ok && i < request.parameters.size(); ++i) {
        sqlite3_reset(parameter.Get());
        ok = sqlite3_bind_int64(parameter.Get(), 1, id) == SQLITE_OK &&
             sqlite3_bind_int64(parameter.Get(), 2, static_cast<sqlite3_int64>(i)) == SQLITE_OK &&
             parameter.BindText(3, request.parameters[i].first) &&
             parameter.BindText(4, request.parameters[i].second) && sqlite3_step(parameter.Get()) == SQLITE_DONE;
    }
    if (!ok) {
        Execute("ROLLBACK;");
        return 0;
    }
    return Execute("COMMIT;") ? id : 0;
}

std::vector<ReceivedRequest> WebServiceStore::RequestsFor(const std::string& path) {
    std::lock_guard lock(m_mutex);
    std::vector<ReceivedRequest> requests;
    Statement select(m_database,
                     "SELECT id, received_at, method, path, query, body FROM requests WHERE path = ? ORDER BY id;");
    if (!select.Ok() || !select.BindText(1, path)) return requests;
    while (sqlite3_step(select.Get()) == SQLITE_ROW) {
        ReceivedRequest request;
        request.id = sqlite3_column_int64(select.Get(), 0);
        request.receivedAt = select.Column(1);
        request.method = select.Column(2);
        request.path = select.Column(3);
        request.query = select.Column(4);
        request.body = select.Column(5);
        requests.push_back(std::move(request));
    }
    Statement parameters(m_database,
                         "SELECT name, value FROM request_parameters WHERE request_id = ? ORDER BY position;");
    if (!parameters.Ok()) return requests;
    for (auto& request : requests) {
        sqlite3_reset(parameters.Get());
        sqlite3_bind_int64(parameters.Get(), 1, request.id);
        while (sqlite3_step(parameters.Get()) == SQLITE_ROW) {
            request.parameters.emplace_back(parameters.Column(0), parameters.Column(1));
        }
    }
    return requests;
}

}  // namespace tessel::webservice
