/*
 * Stores a function that builds a new engine per call; registering alone connects to nothing.
 */
#include "server/postgres/postgres_engine_factory.h"

#include "server/postgres/postgres_engine.h"
#include "server/server_options.h"

namespace orvello::server {

void registerPostgresEngine()
{
    postgresEngineFactory() = [](const QString& connInfo) -> std::shared_ptr<docstore::StorageEngine> {
        // Only conninfo is set, so the other options keep their defaults.
        return std::make_shared<docstore::PostgresEngine>(docstore::PostgresEngine::Options {connInfo.toUtf8()});
    };
}

} // namespace orvello::server
