// A private expense on three computers sharing one group through one
// orvello-server: the member it is kept from sees nothing of it but its
// effect on the balances, which stay those of the whole ledger.

#include "tests/platform/remote/child_process.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace private_expense_end_to_end_test {

using procs::ClientProcess;
using procs::ServerProcess;

namespace {

QJsonValue jsonOf(const std::optional<QByteArray>& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.value_or(QByteArray()));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

QByteArray errorOf(ClientProcess& client, const QByteArray& command)
{
    const auto answer = client.reply(client.post(command));
    if (!answer || !answer->startsWith("error "))
        return answer.value_or("no answer");
    return answer->mid(6).split(' ').value(0);
}

} // namespace

TEST(PrivateExpenseEndToEnd, TheMemberKeptOutSeesOnlyItsEffectOnTheBalances)
{
    QTemporaryDir dir;
    ServerProcess server(QStringLiteral("server"), dir.filePath(QStringLiteral("server")));
    ASSERT_TRUE(server.start());
    const QString program = QStringLiteral("sharing_client");
    ClientProcess ada(QStringLiteral("Ada's computer"), dir.filePath(QStringLiteral("ada")), QStringLiteral("ada@example.com"), program);
    ClientProcess bob(QStringLiteral("Bob's computer"), dir.filePath(QStringLiteral("bob")), QStringLiteral("bob@example.com"), program);
    ClientProcess cy(QStringLiteral("Cy's computer"), dir.filePath(QStringLiteral("cy")), QStringLiteral("cy@example.com"), program);
    ASSERT_TRUE(ada.start(server.url(), true));
    ASSERT_TRUE(bob.start(server.url(), true));
    ASSERT_TRUE(cy.start(server.url(), true));

    // Ada administers the group; Bob and Cy are members.
    const auto group = ada.run("create-group Flat");
    ASSERT_TRUE(group && !group->isEmpty());
    ASSERT_EQ(ada.run("add-member " + *group + " bob@example.com"), bob.uid().toUtf8());
    ASSERT_EQ(ada.run("add-member " + *group + " cy@example.com"), cy.uid().toUtf8());
    const QByteArray a = ada.uid().toUtf8();
    const QByteArray b = bob.uid().toUtf8();
    const QByteArray c = cy.uid().toUtf8();

    // Groceries (30 by Ada: 10 hers, 20 Cy's) for everyone; a gift (90 by
    // Bob: 30 his, 60 Ada's) private, with its receipt. Cy neither paid nor
    // shares in the gift.
    ASSERT_TRUE(ada.run("add-expense " + *group + " Groceries 30 " + a + ":10," + c + ":20"));
    const auto gift = bob.run("add-private-expense " + *group + " Gift 90 " + b + ":30," + a + ":60");
    ASSERT_TRUE(gift && !gift->isEmpty());
    const QByteArray receipt = QByteArray("%PDF-1.4\nthe gift's receipt");
    const auto path = bob.run("attach-receipt " + *group + ' ' + *gift + " application/pdf " + receipt.toBase64());
    ASSERT_TRUE(path && !path->isEmpty());

    // What Cy's app was given of the gift: the amounts, not what it was.
    QJsonObject given;
    for (const QJsonValue& e : jsonOf(cy.run("expenses " + *group)).toArray())
        if (e.toObject().value(QStringLiteral("id")).toString().toUtf8() == *gift)
            given = e.toObject();
    EXPECT_EQ(given.value(QStringLiteral("title")).toString(), QString());
    EXPECT_EQ(given.value(QStringLiteral("receipt")).toString(), QString());
    EXPECT_EQ(given.value(QStringLiteral("totalAmount")).toDouble(), 90);
    EXPECT_EQ(given.value(QStringLiteral("paidBy")).toString(), bob.uid());
    EXPECT_TRUE(given.value(QStringLiteral("withheld")).toBool());
    EXPECT_FALSE(jsonOf(cy.run("get groups/" + *group + "/expenses/" + *gift)).toObject().contains(QStringLiteral("title")));
    EXPECT_EQ(errorOf(cy, "download " + *path), "permission-denied");
    EXPECT_EQ(QByteArray::fromBase64(ada.run("download " + *path).value_or(QByteArray())), receipt);

    // Each screen shows what is its viewer's; the balances are the whole
    // ledger's on every computer.
    const QJsonObject adas = jsonOf(ada.run("ledger " + *group)).toObject();
    const QJsonObject bobs = jsonOf(bob.run("ledger " + *group)).toObject();
    const QJsonObject cys = jsonOf(cy.run("ledger " + *group)).toObject();
    const auto titles = [](const QJsonObject& view) {
        QStringList out;
        for (const QJsonValue& t : view.value(QStringLiteral("shown")).toArray())
            out << t.toString();
        out.sort();
        return out;
    };
    EXPECT_EQ(titles(adas), (QStringList {QStringLiteral("Gift"), QStringLiteral("Groceries")}));
    EXPECT_EQ(titles(bobs), (QStringList {QStringLiteral("Gift"), QStringLiteral("Groceries")}));
    EXPECT_EQ(titles(cys), QStringList {QStringLiteral("Groceries")});
    EXPECT_EQ(adas.value(QStringLiteral("activity")).toArray().size(), 1) << "the gift's entry";
    EXPECT_TRUE(cys.value(QStringLiteral("activity")).toArray().isEmpty());

    const QJsonObject whole = adas.value(QStringLiteral("balances")).toObject();
    EXPECT_EQ(whole.value(ada.uid()).toDouble(), 30 - 10 - 60);
    EXPECT_EQ(whole.value(bob.uid()).toDouble(), 90 - 30);
    EXPECT_EQ(whole.value(cy.uid()).toDouble(), -20);
    EXPECT_EQ(cys.value(QStringLiteral("balances")).toObject(), whole);
    EXPECT_EQ(bobs.value(QStringLiteral("balances")).toObject(), whole);
    EXPECT_EQ(jsonOf(cy.run("balances " + *group)).toObject(), whole);

    ada.quit();
    bob.quit();
    cy.quit();
    server.terminate();
}

} // namespace private_expense_end_to_end_test
