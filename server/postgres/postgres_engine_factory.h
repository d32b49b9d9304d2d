#pragma once

namespace orvello::server {

// Lets --postgres CONNINFO open a PostgresEngine (server_options.h's
// postgresEngineFactory()). Called once by the program before it opens its
// engine; a static library's self-registration would be dropped by the
// linker.
void registerPostgresEngine();

} // namespace orvello::server
