#include "host/server_setting.h"

#include <QVariantMap>

#include <optional>

#include <gtest/gtest.h>

namespace {

QVariant serverEntry(const QVariant& reconnect)
{
    QVariantMap entry {{QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:8787")}};
    if (reconnect.isValid())
        entry.insert(QStringLiteral("reconnectMaxSeconds"), reconnect);
    return entry;
}

// The longest wait between attempts on a lost server: short by default, so
// that a server back from a restart is found within a couple of seconds,
// and refused clearly when it is no number of seconds.
TEST(ServerSetting, TheWaitBetweenReconnectAttemptsIsShortByDefaultAndSetInSeconds)
{
    const struct {
        const char* name;
        QVariant value;
        std::optional<qint64> maxBackoffMs; // nothing: refused
    } cases[] = {
        {"absent", QVariant(), 1500},
        {"null", QVariant::fromValue(nullptr), 1500},
        {"whole seconds", QVariant(3), 3000},
        {"a fraction", QVariant(0.25), 250},
        {"zero", QVariant(0), std::nullopt},
        {"negative", QVariant(-2), std::nullopt},
        {"too long", QVariant(100000), std::nullopt},
        {"text", QVariant(QStringLiteral("2")), std::nullopt},
        {"a flag", QVariant(true), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const host::ServerSetting s = host::readServerSetting(serverEntry(c.value));
        EXPECT_TRUE(s.present);
        if (c.maxBackoffMs) {
            ASSERT_TRUE(s.usable()) << s.error.toStdString();
            EXPECT_EQ(s.connection.maxBackoff.count(), *c.maxBackoffMs);
            // Without a network attempts are still spaced out.
            EXPECT_GE(s.connection.maxBackoffWithoutNetwork.count(), 30000);
        } else {
            EXPECT_FALSE(s.usable());
            EXPECT_TRUE(s.error.contains(QStringLiteral("reconnectMaxSeconds"))) << s.error.toStdString();
        }
    }
}

} // namespace
