// Keeps the server library non-empty while its first files arrive.
namespace orvello::server {
const char* buildName() { return "orvello-server"; }
} // namespace orvello::server
