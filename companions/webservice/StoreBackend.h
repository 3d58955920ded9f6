#pragma once
// Where the web-service stand-in's store keeps its data: one SQL database behind a small seam, so
// the store's statements are written once and run on SQLite (a file) and on PostgreSQL (libpq).
//
// Statements name their parameters $1, $2, … in the order they first appear; every value is
// bound, never written into the statement. Rows come back as text (an integer as its decimal
// digits, a blob as its bytes, NULL as empty text).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessel::webservice {

/// Bytes bound as a blob (BLOB, BYTEA) rather than as text.
struct SqlBlob {
    std::string bytes;
};

using SqlValue = std::variant<std::int64_t, std::string, SqlBlob>;
using SqlRow = std::vector<std::string>;

class StoreBackend {
public:
    virtual ~StoreBackend() = default;

    /// The column type of a row id that the database numbers itself.
    virtual const char* IdColumnType() const = 0;
    /// The column type of raw bytes.
    virtual const char* BlobColumnType() const = 0;

    /// Runs statements without parameters (the schema, BEGIN, COMMIT); false on failure.
    virtual bool Execute(const std::string& statements) = 0;
    /// Runs one statement with its parameters; its rows, nothing on failure.
    virtual std::optional<std::vector<SqlRow>> Query(const std::string& statement,
                                                     const std::vector<SqlValue>& values) = 0;
};

/// The SQLite file (created when needed, for its owner only); nothing when it cannot be opened.
std::unique_ptr<StoreBackend> OpenSqliteBackend(const std::filesystem::path& file);
/// The PostgreSQL database at a libpq connection address ("postgresql://…"); nothing when it
/// cannot be reached.
std::unique_ptr<StoreBackend> OpenPostgresBackend(const std::string& address);

}  // namespace tessel::webservice
