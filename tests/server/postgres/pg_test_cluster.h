#pragma once

#include <QByteArray>
#include <QString>

// A throwaway PostgreSQL cluster for this test process: made in a temporary
// folder at first use, reached over a unix socket there only (no TCP), and
// stopped when the process ends. Never a system cluster.
namespace testing_pg {

// The connection string of the cluster's database; throws
// std::runtime_error with the reason when the cluster cannot be started
// (for instance when PostgreSQL 15 is not installed).
QByteArray clusterConninfo();

// A fresh empty schema for one test, dropped with everything in it when this
// goes. Destroy the engines that use it first.
class TestSchema {
public:
    TestSchema();
    ~TestSchema();
    TestSchema(const TestSchema&) = delete;
    TestSchema& operator=(const TestSchema&) = delete;

    const QString& name() const { return name_; }
    // The connection string whose search_path is this schema.
    QByteArray conninfo() const;
    // Runs SQL on the cluster as its superuser, for tests that damage or
    // inspect the tables; throws on failure.
    void exec(const QByteArray& sql) const;

private:
    QString name_;
};

} // namespace testing_pg
