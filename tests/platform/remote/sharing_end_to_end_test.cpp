// Three people on three computers share through one orvello-server: each
// computer a process of its own running the app's repositories over the
// services the host registers for a server, each with its own data folder.

#include "tests/platform/remote/child_process.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace sharing_end_to_end_test {

using procs::ClientProcess;
using procs::ServerProcess;
using procs::Snapshot;

namespace {

// The error code of a command that must fail ("" when it succeeded or did
// not answer, which fails the test as well).
QByteArray refusalOf(ClientProcess& client, const QByteArray& command)
{
    const auto answer = client.reply(client.post(command));
    if (!answer) {
        ADD_FAILURE() << client.name().toStdString() << ": no answer to " << command.toStdString();
        return {};
    }
    if (!answer->startsWith("error ")) {
        ADD_FAILURE() << client.name().toStdString() << ": " << command.toStdString() << " answered " << answer->toStdString();
        return {};
    }
    return answer->mid(6).split(' ').value(0);
}

QJsonValue jsonOf(const std::optional<QByteArray>& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.value_or(QByteArray()));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

} // namespace

TEST(SharingEndToEnd, AGroupWithItsExpenseAndReceiptIsSharedWithItsMemberAloneAndAPushReachesTheOtherDesktop)
{
    QTemporaryDir dir;
    ServerProcess server(QStringLiteral("server"), dir.filePath(QStringLiteral("server")));
    ASSERT_TRUE(server.start());
    const QString program = QStringLiteral("sharing_client");
    ClientProcess ada(QStringLiteral("Ada's computer"), dir.filePath(QStringLiteral("ada")), QStringLiteral("ada@example.com"), program);
    ClientProcess bob(QStringLiteral("Bob's computer"), dir.filePath(QStringLiteral("bob")), QStringLiteral("Bob@Example.com"), program);
    ClientProcess cy(QStringLiteral("Cy's computer"), dir.filePath(QStringLiteral("cy")), QStringLiteral("cy@example.com"), program);
    ASSERT_TRUE(ada.start(server.url(), true));
    ASSERT_TRUE(bob.start(server.url(), true));
    ASSERT_TRUE(cy.start(server.url(), true));

    // Bob's group list is open before Ada adds him.
    ASSERT_TRUE(bob.run("listen-groups"));
    ASSERT_TRUE(bob.waitForSnapshot("groups", [](const Snapshot& s) { return s.docs.isEmpty(); }));

    const auto group = ada.run("create-group Flat");
    ASSERT_TRUE(group && !group->isEmpty());
    // Found by the address as typed, in another case than it was signed up with.
    EXPECT_EQ(ada.run("add-member " + *group + " bob@example.com"), bob.uid().toUtf8());
    const QString groupId = QString::fromUtf8(*group);
    EXPECT_TRUE(bob.waitForSnapshot("groups", [&](const Snapshot& s) {
        return s.docs.value(groupId).toObject().value(QStringLiteral("name")).toString() == u"Flat";
    })) << QJsonDocument(bob.latest("groups").value_or(Snapshot {}).docs).toJson().toStdString();

    // 30 paid by Ada, shared 10 hers and 20 Bob's; with a receipt whose
    // bytes include every value a byte can have.
    const QByteArray a = ada.uid().toUtf8();
    const QByteArray b = bob.uid().toUtf8();
    const auto expense = ada.run("add-expense " + *group + " Groceries 30 " + a + ":10," + b + ":20");
    ASSERT_TRUE(expense && !expense->isEmpty());
    QByteArray receipt("%PDF-1.4\n");
    for (int i = 0; i < 3000; ++i)
        receipt.append(char(i % 256));
    const auto path = ada.run("attach-receipt " + *group + ' ' + *expense + " application/pdf " + receipt.toBase64());
    ASSERT_TRUE(path && !path->isEmpty());

    const QJsonArray seen = jsonOf(bob.run("expenses " + *group)).toArray();
    ASSERT_EQ(seen.size(), 1);
    const QJsonObject e = seen.first().toObject();
    EXPECT_EQ(e.value(QStringLiteral("id")).toString().toUtf8(), *expense);
    EXPECT_EQ(e.value(QStringLiteral("title")).toString(), u"Groceries");
    EXPECT_EQ(e.value(QStringLiteral("totalAmount")).toDouble(), 30);
    EXPECT_EQ(e.value(QStringLiteral("paidBy")).toString(), ada.uid());
    EXPECT_EQ(e.value(QStringLiteral("receipt")).toString().toUtf8(), *path);
    EXPECT_EQ(QByteArray::fromBase64(bob.run("download " + *path).value_or(QByteArray())), receipt);
    const QJsonObject balances = jsonOf(bob.run("balances " + *group)).toObject();
    EXPECT_EQ(balances.value(ada.uid()).toDouble(), 20) << "Ada is owed Bob's share";
    EXPECT_EQ(balances.value(bob.uid()).toDouble(), -20);

    // Cy is in no group: none of it is hers to read.
    EXPECT_EQ(refusalOf(cy, "get groups/" + *group), "permission-denied");
    EXPECT_EQ(refusalOf(cy, "expenses " + *group), "permission-denied");
    EXPECT_EQ(refusalOf(cy, "get groups/" + *group + "/expenses/" + *expense), "permission-denied");
    EXPECT_EQ(refusalOf(cy, "download " + *path), "permission-denied");
    EXPECT_EQ(refusalOf(cy, "balances " + *group), "permission-denied");

    // Ada's app keeps her device's token on her user document, which the
    // server shows her alone: Bob's profile of her has no token, and he
    // sends to the one he is handed.
    ASSERT_TRUE(ada.run("watch-notifications"));
    QString token;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            const auto user = ada.run("get users/" + a);
            token = user ? jsonOf(user).toObject().value(QStringLiteral("fcmToken")).toString() : QString();
            return !token.isEmpty();
        },
        procs::kReplyTimeoutMs));
    const auto seenByBob = bob.run("get users/" + a);
    ASSERT_TRUE(seenByBob);
    EXPECT_FALSE(jsonOf(seenByBob).toObject().contains(QStringLiteral("fcmToken")));
    ASSERT_TRUE(bob.run("push " + token.toUtf8() + " Flat Bob paid you back"));
    const auto shown = [](const Snapshot& s) { return !s.docs.isEmpty(); };
    ASSERT_TRUE(ada.waitForSnapshot("notifications", shown));
    const QJsonObject n = ada.latest("notifications")->docs.value(QStringLiteral("0")).toObject();
    EXPECT_EQ(n.value(QStringLiteral("title")).toString(), u"Flat");
    EXPECT_EQ(n.value(QStringLiteral("body")).toString(), u"Bob paid you back");
    EXPECT_EQ(n.value(QStringLiteral("channel")).toString(), u"Expense Notifications");

    ada.quit();
    bob.quit();
    cy.quit();
    server.terminate();
}

} // namespace sharing_end_to_end_test
