#pragma once

#include "platform/functions/functions.h"

#include <memory>

namespace wire {
class ServerConnection;
}

namespace platform {

// The server functions of an orvello-server ("functions.call" of
// platform/wire/protocol.h), run there as the connection's account. The
// server registers its own handlers: one registered here is not run (the
// app registers its handlers on whichever functions service it is given),
// and is only noted in the debug log.
class RemoteFunctions final : public Functions {
public:
    explicit RemoteFunctions(std::shared_ptr<wire::ServerConnection> connection);

    // Refusals keep the server's codes; a server that cannot be reached
    // answers "unavailable".
    QCoro::Task<QVariantMap> call(const QString& name, const QVariantMap& data = {}) override;
    void registerHandler(const QString& name, FunctionHandler handler, QStringList requiredSettings = {}) override;

private:
    std::shared_ptr<wire::ServerConnection> connection_;
};

} // namespace platform
