#pragma once

#include "platform/wire/remote/server_connection.h"

#include <QString>
#include <QVariant>

namespace host {

// The "server" entry of settings.json, which makes the program a client of
// an orvello-server instead of keeping everything on this computer:
//     "server": {"url": "wss://host:8787", "caCertificate": "/path/ca.pem"}
// and, optionally, "reconnectMaxSeconds": the longest wait between two
// attempts to reach a lost server while the computer has a network
// (1.5 by default).
struct ServerSetting {
    // False when the settings have no "server" entry: the embedded start.
    bool present = false;
    // Why the entry cannot be used; empty when it can.
    QString error;
    wire::ServerConnection::Options connection;

    bool usable() const { return present && error.isEmpty(); }
};

// Reads the entry as settings.json holds it (the value of the "server" key,
// null when absent). A plain ws:// address is accepted only for a server on
// this computer: anywhere else the password and the session token would
// cross the network in the clear.
ServerSetting readServerSetting(const QVariant& value);

} // namespace host
