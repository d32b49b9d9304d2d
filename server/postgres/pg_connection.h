#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

// A thin owner of one libpq connection. Every statement has its values
// bound in binary form, never spliced into the SQL text, and answers in
// binary form too. A statement is prepared on the connection the first time
// its text comes and run by name afterwards: the database parses and plans
// the few statements a store runs once rather than at every run, which is
// most of what each of them otherwise costs it.
namespace orvello::server::pg {

// One bound parameter: a bigint, a text or a bytea.
struct Param {
    enum class Type { Int8, Text, Bytea };
    static Param int8(qint64 v);
    static Param text(QByteArrayView utf8);
    static Param text(const QByteArray& utf8) { return text(QByteArrayView(utf8)); }
    static Param text(const QString& s) { return text(QByteArrayView(s.toUtf8())); }
    static Param bytea(QByteArrayView bytes);
    // Text kept as its UTF-8 bytes in a bytea: it compares bytewise and may
    // hold a NUL character, which a PostgreSQL text cannot.
    static Param utf8(const QByteArray& utf8) { return bytea(utf8); }
    static Param utf8(const QString& s) { return bytea(s.toUtf8()); }

    Type type = Type::Text;
    QByteArray bytes;
};

// The rows a statement returned.
class Result {
public:
    explicit Result(pg_result* r);
    ~Result();
    Result(Result&& other) noexcept;
    Result& operator=(Result&&) = delete;

    int rows() const;
    bool isNull(int row, int column) const;
    qint64 int8(int row, int column) const;
    qint32 int4(int row, int column) const;
    QByteArrayView bytes(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }

private:
    pg_result* r_;
};

class Connection {
public:
    // Connects at once; throws StoreError("unavailable") when it cannot,
    // with libpq's reason (which never holds the password).
    explicit Connection(const QByteArray& conninfo);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement. Throws StoreError: "unavailable" when the
    // connection is lost (isBad() then tells), "aborted" for a
    // serialization failure or deadlock, "invalid-argument" for a value the
    // database cannot hold (SQLSTATE classes 22 and 54), "internal" otherwise; `what` words
    // the message. The SQLSTATE of the last failure is kept in lastState().
    Result exec(const char* sql, std::initializer_list<Param> params, const QString& what);
    Result exec(const char* sql, const std::vector<Param>& params, const QString& what);
    void exec(const char* sql, const QString& what) { exec(sql, {}, what); }
    // Runs constant SQL of several statements, taking no parameters.
    void script(const char* sql, const QString& what);

    bool isBad() const;
    QByteArray lastState() const { return lastState_; }
    pg_conn* raw() const { return conn_; }

private:
    // `r` when it succeeded; otherwise frees it and throws.
    Result checked(pg_result* r, const QString& what);

    pg_conn* conn_ = nullptr;
    QByteArray lastState_;
    // The name each statement was prepared under, by its text and its
    // parameters' types. Bounded: text built at run time beyond it is run
    // unprepared, so that it cannot fill the database's memory.
    std::unordered_map<std::string, std::string> prepared_;
};

} // namespace orvello::server::pg
