#include "server/postgres/pg_connection.h"

#include "platform/docstore/errors.h"

#include <QtEndian>

#include <libpq-fe.h>

namespace orvello::server::pg {

namespace {

// The type oids of the built-in types the engine binds.
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;
constexpr Oid kByteaOid = 17;
// Statements a connection keeps prepared: more than a store's own, fewer
// than text built at run time could come to.
constexpr std::size_t kMaxPrepared = 512;

QString errorText(const char* m)
{
    return QString::fromUtf8(m ? m : "").trimmed();
}

} // namespace

Param Param::int8(qint64 v)
{
    Param p;
    p.type = Type::Int8;
    p.bytes.resize(8);
    qToBigEndian(v, p.bytes.data());
    return p;
}

Param Param::text(QByteArrayView utf8)
{
    Param p;
    p.type = Type::Text;
    p.bytes = utf8.toByteArray();
    return p;
}

Param Param::bytea(QByteArrayView bytes)
{
    Param p;
    p.type = Type::Bytea;
    p.bytes = bytes.toByteArray();
    return p;
}

Result::Result(pg_result* r)
    : r_(r)
{
}

Result::~Result()
{
    if (r_)
        PQclear(r_);
}

Result::Result(Result&& other) noexcept
    : r_(other.r_)
{
    other.r_ = nullptr;
}

int Result::rows() const { return r_ ? PQntuples(r_) : 0; }

bool Result::isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }

qint64 Result::int8(int row, int column) const
{
    if (PQgetlength(r_, row, column) != 8)
        throw docstore::StoreError::internal(QStringLiteral("The database answered a number of an unexpected size"));
    return qFromBigEndian<qint64>(PQgetvalue(r_, row, column));
}

qint32 Result::int4(int row, int column) const
{
    if (PQgetlength(r_, row, column) != 4)
        throw docstore::StoreError::internal(QStringLiteral("The database answered a number of an unexpected size"));
    return qFromBigEndian<qint32>(PQgetvalue(r_, row, column));
}

QByteArrayView Result::bytes(int row, int column) const
{
    return QByteArrayView(PQgetvalue(r_, row, column), PQgetlength(r_, row, column));
}

Connection::Connection(const QByteArray& conninfo)
    : conn_(PQconnectdb(conninfo.constData()))
{
    if (!conn_)
        throw docstore::StoreError::unavailable(QStringLiteral("Could not reach the database: out of memory"));
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString reason = errorText(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw docstore::StoreError::unavailable(QStringLiteral("Could not reach the database: %1").arg(reason));
    }
    // Notices (a cascade's list of dropped tables, ...) are not failures and
    // would otherwise go to stderr.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    // Text goes both ways as UTF-8, whatever the client's locale says.
    if (PQsetClientEncoding(conn_, "UTF8") != 0) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw docstore::StoreError::unavailable(QStringLiteral("Could not reach the database: it does not take UTF-8"));
    }
}

Connection::~Connection()
{
    if (conn_)
        PQfinish(conn_);
}

bool Connection::isBad() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }

Result Connection::exec(const char* sql, std::initializer_list<Param> params, const QString& what)
{
    return exec(sql, std::vector<Param>(params), what);
}

Result Connection::exec(const char* sql, const std::vector<Param>& params, const QString& what)
{
    lastState_.clear();
    if (isBad())
        throw docstore::StoreError::unavailable(QStringLiteral("%1: the database connection is lost").arg(what));
    std::vector<Oid> types;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    types.reserve(params.size());
    for (const Param& p : params) {
        types.push_back(p.type == Param::Type::Int8 ? kInt8Oid : p.type == Param::Type::Text ? kTextOid : kByteaOid);
        // libpq wants a non-null pointer even for an empty value.
        values.push_back(p.bytes.isNull() ? "" : p.bytes.constData());
        lengths.push_back(int(p.bytes.size()));
        formats.push_back(1);
    }
    std::string key(sql);
    key.push_back('\0');
    for (const Oid t : types)
        key += std::to_string(t) + ',';
    auto it = prepared_.find(key);
    if (it == prepared_.end() && prepared_.size() < kMaxPrepared) {
        const std::string name = "orvello_" + std::to_string(prepared_.size() + 1);
        pg_result* made = PQprepare(conn_, name.c_str(), sql, int(types.size()), types.data());
        if (!made || PQresultStatus(made) != PGRES_COMMAND_OK)
            // What the database found wrong with it, as running it would
            // have said; nothing is kept.
            (void)checked(made, what);
        PQclear(made);
        it = prepared_.emplace(std::move(key), name).first;
    }
    if (it != prepared_.end())
        return checked(PQexecPrepared(conn_, it->second.c_str(), int(params.size()), values.data(), lengths.data(), formats.data(), 1), what);
    return checked(PQexecParams(conn_, sql, int(params.size()), types.data(), values.data(), lengths.data(), formats.data(), 1), what);
}

void Connection::script(const char* sql, const QString& what)
{
    lastState_.clear();
    if (isBad())
        throw docstore::StoreError::unavailable(QStringLiteral("%1: the database connection is lost").arg(what));
    (void)checked(PQexec(conn_, sql), what);
}

Result Connection::checked(pg_result* r, const QString& what)
{
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return Result(r);
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    lastState_ = state ? QByteArray(state) : QByteArray();
    const QString reason = errorText(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (r)
        PQclear(r);
    if (isBad())
        throw docstore::StoreError::unavailable(QStringLiteral("%1: the database connection is lost (%2)").arg(what, reason));
    // 40001 serialization_failure, 40P01 deadlock_detected: the whole
    // transaction was undone and may be tried again.
    if (lastState_ == "40001" || lastState_ == "40P01")
        throw docstore::StoreError::aborted(QStringLiteral("%1: %2").arg(what, reason));
    // Class 22, data exceptions, and 54, limits (a key too long for an
    // index): a value the database cannot hold, which is the caller's to fix.
    if (lastState_.startsWith("22") || lastState_.startsWith("54"))
        throw docstore::StoreError::invalidArgument(QStringLiteral("%1: %2").arg(what, reason));
    throw docstore::StoreError::internal(QStringLiteral("%1: %2").arg(what, reason));
}

} // namespace orvello::server::pg
