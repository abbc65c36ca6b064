/*
 * Carries one SQLite statement from binding through stepping to reading the current row, and
 * releases it at the end. A failed bind clears bound_, which makes later steps fail, so a caller
 * can bind several values and check the outcome once. A statement borrowed from the connection
 * reuses text buffers and column names stored there, and Finalize hands it back instead of
 * destroying it.
 */
#include "platform/sqlite/sqlite_statement.h"

#include <utility>

#include "platform/sqlite/sqlite_database.h"
#include "platform/text/codepage.h"

namespace p2q {

SqliteStatement::SqliteStatement(const SqliteDatabase& database, sqlite3_stmt* statement, int prepareResult,
                                 SqliteKeptStatement* kept)
    : database_(&database), statement_(statement), kept_(kept), prepareResult_(prepareResult) {}

// Both pointers are taken out of the source, so its destructor finds nothing to release. Otherwise
// the statement would be released twice, or given back while still in use here.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : database_(other.database_),
      statement_(std::exchange(other.statement_, nullptr)),
      kept_(std::exchange(other.kept_, nullptr)),
      prepareResult_(other.prepareResult_),
      lastStep_(other.lastStep_),
      bound_(other.bound_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this check, assigning to itself would release the very statement it is to hold.
    if (this != &other) {
        Finalize();
        database_ = other.database_;
        statement_ = std::exchange(other.statement_, nullptr);
        kept_ = std::exchange(other.kept_, nullptr);
        prepareResult_ = other.prepareResult_;
        lastStep_ = other.lastStep_;
        bound_ = other.bound_;
    }
    return *this;
}

std::string* SqliteStatement::KeptBuffer(int position) {
    // A position out of range gets no buffer, so the bind falls through to SQLite, which refuses
    // it. With two placeholders, binding position 3 clears bound_ this way.
    if (!kept_ || position < 1 || position > ParameterCount()) return nullptr;
    // Made for every place at once: growing the list later would move texts bound already.
    std::vector<std::string>& texts = kept_->boundTexts;
    if (texts.size() < static_cast<std::size_t>(ParameterCount()))
        texts.resize(static_cast<std::size_t>(ParameterCount()));
    return &texts[static_cast<std::size_t>(position - 1)];
}

void SqliteStatement::BindText(int position, std::string_view systemText) {
    if (std::string* utf8 = KeptBuffer(position)) {
        Utf8FromCp936(systemText, *utf8);
        // Nothing is copied here: the buffer belongs to the connection's kept entry and outlives
        // this object's use of the statement.
        BindBytesInPlace(position, *utf8);
        return;
    }
    BindBytes(position, Utf8FromCp936(systemText));
}

void SqliteStatement::BindBytes(int position, std::string_view bytes) {
    if (std::string* kept = KeptBuffer(position)) {
        kept->assign(bytes);
        BindBytesInPlace(position, *kept);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning. BindText relies on this, as
    // its converted text is a temporary that is gone after the call.
    if (statement_ && sqlite3_bind_text(statement_, position, bytes.data(), static_cast<int>(bytes.size()),
                                        SQLITE_TRANSIENT) != SQLITE_OK) {
        bound_ = false;
    }
}

void SqliteStatement::BindBytesInPlace(int position, std::string_view bytes) {
    if (statement_ &&
        sqlite3_bind_text(statement_, position, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC) != SQLITE_OK) {
        bound_ = false;
    }
}

void SqliteStatement::BindInt64(int position, std::int64_t value) {
    if (statement_ && sqlite3_bind_int64(statement_, position, value) != SQLITE_OK) bound_ = false;
}

void SqliteStatement::BindDouble(int position, double value) {
    if (statement_ && sqlite3_bind_double(statement_, position, value) != SQLITE_OK) bound_ = false;
}

void SqliteStatement::BindNull(int position) {
    if (statement_ && sqlite3_bind_null(statement_, position) != SQLITE_OK) bound_ = false;
}

bool SqliteStatement::Step() {
    if (!statement_ || !bound_) return false;
    lastStep_ = sqlite3_step(statement_);
    // Throws only if the pump caused the interruption; after Interrupt() from another thread there
    // is nothing to rethrow, and the step just returns false.
    if (lastStep_ == SQLITE_INTERRUPT) database_->RethrowPumpFailure();
    return lastStep_ == SQLITE_ROW;
}

bool SqliteStatement::Execute() {
    Step();
    // Step leaves lastStep_ untouched when it refuses to run, so Done() alone could report an
    // earlier run's end. A returned row also gives false here.
    return statement_ && bound_ && Done();
}

// Needed before binding again once a row has been returned, because SQLite refuses binds on a
// running statement. It does not restore bound_: after a failed bind, the statement stays
// unusable.
void SqliteStatement::Reset() {
    if (statement_) sqlite3_reset(statement_);
    lastStep_ = SQLITE_OK;
}

void SqliteStatement::Finalize() {
    if (!statement_) return;
    if (kept_) {
        // Giving back also clears the bindings, so SQLite no longer points into the kept text
        // buffers when the next user overwrites them.
        SqliteDatabase::GiveBack(*kept_);
    } else {
        sqlite3_finalize(statement_);
    }
    statement_ = nullptr;
    kept_ = nullptr;
}

int SqliteStatement::ColumnCount() const { return statement_ ? sqlite3_column_count(statement_) : 0; }

bool SqliteStatement::HasColumn(int index) const { return index >= 0 && index < ColumnCount(); }

const std::string& SqliteStatement::ColumnName(int index) const {
    // The reference points into the connection's name table, not into this statement, which is why
    // kept column names can be stored as pointers.
    return database_->SystemName(sqlite3_column_name(statement_, index));
}

int SqliteStatement::IndexOf(std::string_view name) const {
    const int count = ColumnCount();
    if (kept_) {
        // A kept statement's names are converted once, and again should its table gain a column.
        std::vector<const std::string*>& names = kept_->columnNames;
        if (names.size() != static_cast<std::size_t>(count)) {
            names.clear();
            for (int i = 0; i < count; ++i) names.push_back(&ColumnName(i));
        }
        for (int i = 0; i < count; ++i) {
            if (*names[static_cast<std::size_t>(i)] == name) return i;
        }
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (ColumnName(i) == name) return i;
    }
    return -1;
}

const char* SqliteStatement::DeclaredType(int index) const {
    return HasColumn(index) ? sqlite3_column_decltype(statement_, index) : nullptr;
}

int SqliteStatement::ColumnType(int index) const {
    return HasColumn(index) ? sqlite3_column_type(statement_, index) : SQLITE_NULL;
}

// An index the statement lacks reads as NULL without asking SQLite: asking would also overwrite the
// connection's last error text, which the failure reports show.
std::string SqliteStatement::Text(int index) const {
    if (!HasColumn(index)) return {};
    const unsigned char* utf8 = sqlite3_column_text(statement_, index);
    return utf8 ? Cp936FromUtf8(reinterpret_cast<const char*>(utf8)) : std::string();
}

std::string_view SqliteStatement::Bytes(int index) const {
    if (!HasColumn(index)) return {};
    // The pointer is fetched before the size, since fetching may convert the value: an integer 12
    // is read as the two bytes "12". An empty blob comes back as null and gives an empty view.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, index));
    const int size = sqlite3_column_bytes(statement_, index);
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(size)) : std::string_view();
}

int SqliteStatement::Int(int index) const { return HasColumn(index) ? sqlite3_column_int(statement_, index) : 0; }

std::int64_t SqliteStatement::Int64(int index) const {
    return HasColumn(index) ? sqlite3_column_int64(statement_, index) : 0;
}

double SqliteStatement::Double(int index) const { return HasColumn(index) ? sqlite3_column_double(statement_, index) : 0; }

SqliteStatement::ColumnValue SqliteStatement::ValueAt(int index) const {
    ColumnValue value;
    if (!HasColumn(index)) return value;
    sqlite3_value* stored = sqlite3_column_value(statement_, index);
    // The class is read before any value, as SQLite's conversions can make it unreliable
    // afterwards. Numbers leave bytes empty, unlike in Bytes.
    value.type = sqlite3_value_type(stored);
    switch (value.type) {
        case SQLITE_INTEGER: value.integer = sqlite3_value_int64(stored); break;
        case SQLITE_FLOAT: value.real = sqlite3_value_double(stored); break;
        case SQLITE_NULL: break;
        default:
            if (const auto* bytes = static_cast<const char*>(sqlite3_value_blob(stored))) {
                value.bytes = std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(stored)));
            }
            break;
    }
    return value;
}

}  // namespace p2q
