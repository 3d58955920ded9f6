#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "webservice/StoreBackend.h"

namespace tessel::webservice {
namespace {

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

class SqliteBackend final : public StoreBackend {
public:
    explicit SqliteBackend(sqlite3* database) : m_database(database) {}
    ~SqliteBackend() override { sqlite3_close(m_database); }
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;

    const char* IdColumnType() const override { return "INTEGER PRIMARY KEY"; }
    const char* BlobColumnType() const override { return "BLOB"; }

    bool Execute(const std::string& statements) override {
        char* error = nullptr;
        if (sqlite3_exec(m_database, statements.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
        TESSEL_TRACE("webservice", "SQLite: " << (error != nullptr ? error : "?"));
        sqlite3_free(error);
        return false;
    }

    std::optional<std::vector<SqlRow>> Query(const std::string& statement,
                                             const std::vector<SqlValue>& values) override {
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2(m_database, statement.c_str(), static_cast<int>(statement.size()), &prepared, nullptr) !=
            SQLITE_OK) {
            TESSEL_TRACE("webservice", "SQLite: " << sqlite3_errmsg(m_database));
            return std::nullopt;
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(prepared, sqlite3_finalize);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(prepared, name.c_str());
            if (index == 0 || !Bind(prepared, index, values[i])) return std::nullopt;
        }
        std::vector<SqlRow> rows;
        const int columns = sqlite3_column_count(prepared);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(prepared)) == SQLITE_ROW) {
            SqlRow row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column) {
                const void* data = sqlite3_column_type(prepared, column) == SQLITE_BLOB
                                       ? sqlite3_column_blob(prepared, column)
                                       : static_cast<const void*>(sqlite3_column_text(prepared, column));
                const int size = sqlite3_column_bytes(prepared, column);
                row.emplace_back(data == nullptr
                                     ? std::string()
                                     : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
            }
            rows.push_back(std::move(row));
        }
        if (step != SQLITE_DONE) {
            TESSEL_TRACE("webservice", "SQLite: " << sqlite3_errmsg(m_database));
            return std::nullopt;
        }
        return rows;
    }

private:
    static bool Bind(sqlite3_stmt* statement, int index, const SqlValue& value) {
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            return sqlite3_bind_int64(statement, index, *number) == SQLITE_OK;
        }
        if (const auto* text = std::get_if<std::string>(&value)) {
            return sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
                   SQLITE_OK;
        }
        const auto& blob = std::get<SqlBlob>(value).bytes;
        return sqlite3_bind_blob64(statement, index, blob.data(), blob.size(), SQLITE_TRANSIENT) == SQLITE_OK;
    }

    sqlite3* m_database;
};

}  // namespace

std::unique_ptr<StoreBackend> OpenSqliteBackend(const std::filesystem::path& file) {
    KeepPrivate(file);
    sqlite3* database = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &database, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return nullptr;
    }
    auto backend = std::make_unique<SqliteBackend>(database);
    sqlite3_busy_timeout(database, 5000);
    // Write-ahead logging lets a test read the file while the server writes it. Commits are not
    // flushed to the disk one by one (a power cut may lose the last ones, never the file): a flush
    // per recorded ping would limit the stand-in to the disk's flushes per second.
    if (!backend->Execute("PRAGMA journal_mode=WAL;") || !backend->Execute("PRAGMA synchronous=NORMAL;")) {
        return nullptr;
    }
    return backend;
}

}  // namespace tessel::webservice
