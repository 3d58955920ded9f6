/*
 * Implements StoreBackend over a libpq connection, which the backend owns and closes when
 * destroyed. OpenPostgresBackend connects, routes server notices to the trace log, and sets the
 * session to warning-level messages and UTC before handing the backend out. Execute runs plain
 * statement text. Query sends its values through PQexecParams and turns every result cell back
 * into a string, decoding bytea columns from their hex text into raw bytes. Failures are traced
 * with the connection's error message and reported as false or nothing.
 */
#include <libpq-fe.h>

#include "base/Log.h"
#include "webservice/StoreBackend.h"

namespace tessel::webservice {
namespace {

// The column type id compared with PQftype to recognise bytea result columns.
constexpr Oid kByteaType = 17;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A bytea value in the text form the server sends ("\x4142").
std::string BytesOfHex(const char* text, int size) {
    std::string bytes;
    if (size < 2 || text[0] != '\\' || text[1] != 'x') return bytes;
    bytes.reserve(static_cast<std::size_t>(size - 2) / 2);
    for (int i = 2; i + 1 < size; i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

void TraceNotice(void*, const char* message) {
    TESSEL_TRACE("webservice", "PostgreSQL: " << message);
}

class PostgresBackend final : public StoreBackend {
public:
    explicit PostgresBackend(PGconn* connection) : m_connection(connection) {}
    ~PostgresBackend() override { PQfinish(m_connection); }
    PostgresBackend(const PostgresBackend&) = delete;
    PostgresBackend& operator=(const PostgresBackend&) = delete;

    const char* IdColumnType() const override { return "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"; }
    const char* BlobColumnType() const override { return "BYTEA"; }

    bool Execute(const std::string& statements) override {
        // The result is freed by PQclear through the unique_ptr on every path. Success is judged
        // on the one result PQexec returns.
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(m_connection, statements.c_str()), PQclear);
        return Succeeded(result.get());
    }

    std::optional<std::vector<SqlRow>> Query(const std::string& statement,
                                             const std::vector<SqlValue>& values) override {
        // `texts` owns each value's bytes so the pointers stay valid until PQexecParams returns.
        // All vectors are sized up front, so no element moves after its pointer is taken.
        std::vector<std::string> texts(values.size());
        std::vector<const char*> pointers(values.size());
        std::vector<int> lengths(values.size());
        // Formats start at 0, meaning text: numbers are sent as decimal text and strings as they
        // are. Only blobs are switched to binary.
        std::vector<int> formats(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
                texts[i] = std::to_string(*number);
            } else if (const auto* text = std::get_if<std::string>(&values[i])) {
                texts[i] = *text;
            } else {
                texts[i] = std::get<SqlBlob>(values[i]).bytes;
                formats[i] = 1;  // binary: the bytes as they are
            }
            pointers[i] = texts[i].c_str();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        // A null type array lets the server infer each parameter's type. The final 0 asks for text
        // results, which is why bytea arrives in hex.
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(
            PQexecParams(m_connection, statement.c_str(), static_cast<int>(values.size()), nullptr, pointers.data(),
                         lengths.data(), formats.data(), 0),
            PQclear);
        if (!Succeeded(result.get())) return std::nullopt;
        std::vector<SqlRow> rows;
        const int count = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                const char* value = PQgetvalue(result.get(), r, c);
                const int size = PQgetlength(result.get(), r, c);
                if (PQftype(result.get(), c) == kByteaType) {
                    row.push_back(BytesOfHex(value, size));
                } else {
                    // All non-bytea columns, numbers included, are returned as their text for the
                    // caller to parse.
                    row.emplace_back(value, static_cast<std::size_t>(size));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    bool Succeeded(PGresult* result) const {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
        TESSEL_TRACE("webservice", "PostgreSQL: " << PQerrorMessage(m_connection));
        return false;
    }

    PGconn* m_connection;
};

}  // namespace

// Returns null when the connection fails or the session setup fails. In the latter case, dropping
// the backend closes the connection through its destructor.
std::unique_ptr<StoreBackend> OpenPostgresBackend(const std::string& address) {
    PGconn* connection = PQconnectdb(address.c_str());
    if (connection == nullptr) return nullptr;
    if (PQstatus(connection) != CONNECTION_OK) {
        TESSEL_TRACE("webservice", "PostgreSQL: " << PQerrorMessage(connection));
        PQfinish(connection);
        return nullptr;
    }
    PQsetNoticeProcessor(connection, TraceNotice, nullptr);
    auto backend = std::make_unique<PostgresBackend>(connection);
    if (!backend->Execute("SET client_min_messages = warning; SET TIME ZONE 'UTC';")) return nullptr;
    return backend;
}

}  // namespace tessel::webservice
