// Three people share a household through one orvello-server, each on a
// computer of their own running the app's household repository: every write
// it makes must pass the server's rules as the person making it.

#include "tests/platform/remote/child_process.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace household_end_to_end_test {

using procs::ClientProcess;
using procs::ServerProcess;

namespace {

QByteArray refusalOf(ClientProcess& client, const QByteArray& command)
{
    const auto answer = client.reply(client.post(command));
    if (!answer || !answer->startsWith("error ")) {
        ADD_FAILURE() << client.name().toStdString() << ": " << command.toStdString() << " answered "
                      << answer.value_or("nothing").toStdString();
        return {};
    }
    return answer->mid(6).split(' ').value(0);
}

QJsonObject documentOf(ClientProcess& client, const QByteArray& path)
{
    return QJsonDocument::fromJson(client.run("get " + path).value_or(QByteArray())).object();
}

QStringList listOf(const QJsonObject& doc, const char* field)
{
    QStringList out;
    for (const QJsonValue& v : doc.value(QLatin1String(field)).toArray())
        out << v.toString();
    return out;
}

} // namespace

TEST(HouseholdEndToEnd, InvitingJoiningRefusingLeavingRemovingAndDeletingPassTheServersRules)
{
    QTemporaryDir dir;
    ServerProcess server(QStringLiteral("server"), dir.filePath(QStringLiteral("server")));
    ASSERT_TRUE(server.start());
    const QString program = QStringLiteral("sharing_client");
    ClientProcess olga(QStringLiteral("Olga's computer"), dir.filePath(QStringLiteral("olga")), QStringLiteral("olga@example.com"), program);
    ClientProcess mia(QStringLiteral("Mia's computer"), dir.filePath(QStringLiteral("mia")), QStringLiteral("mia@example.com"), program);
    ClientProcess nora(QStringLiteral("Nora's computer"), dir.filePath(QStringLiteral("nora")), QStringLiteral("nora@example.com"), program);
    ASSERT_TRUE(olga.start(server.url(), true));
    ASSERT_TRUE(mia.start(server.url(), true));
    ASSERT_TRUE(nora.start(server.url(), true));
    const QByteArray m = mia.uid().toUtf8();
    const QByteArray n = nora.uid().toUtf8();
    const QByteArray o = olga.uid().toUtf8();

    const auto created = olga.run("household create Home");
    ASSERT_TRUE(created && !created->isEmpty());
    const QByteArray h = *created;
    const auto group = olga.run("create-group Location");
    ASSERT_TRUE(group && !group->isEmpty());
    EXPECT_EQ(olga.run("household link-location " + h + ' ' + *group), QByteArray());

    // By address: the invitee's standing comes from the server's function,
    // the invitation, Mia's link and her notice from one batch of Olga's.
    EXPECT_EQ(olga.run("household invite-email " + h + " Mia@Example.com"), QByteArray("pending"));
    EXPECT_EQ(documentOf(mia, "users/" + m).value(QStringLiteral("pendingHouseholdInviteId")).toString().toUtf8(), h);
    EXPECT_EQ(mia.run("list users/" + m + "/notifications"), QByteArray("1"));
    EXPECT_EQ(mia.run("household accept " + h), QByteArray());
    EXPECT_EQ(listOf(documentOf(mia, "households/" + h), "members"), (QStringList{olga.uid(), mia.uid()}));
    // Joined after the household, as the server lets only a new member in.
    EXPECT_EQ(listOf(documentOf(mia, "groups/" + *group), "members"), (QStringList{olga.uid(), mia.uid()}));

    // Nora keeps a household of her own: she is reported, and nothing of
    // hers is read by Olga's app.
    const auto flat = nora.run("household create Flat");
    ASSERT_TRUE(flat && !flat->isEmpty());
    EXPECT_EQ(refusalOf(olga, "get households/" + *flat), "permission-denied");
    EXPECT_EQ(olga.run("household invite-uid " + h + ' ' + n), QByteArray("inAnotherHousehold"));
    EXPECT_EQ(olga.run("household invite-email " + h + " nora@example.com"), QByteArray("inAnotherHousehold"));
    // Her leaving, the last member, ends her household.
    EXPECT_EQ(nora.run("household leave " + *flat), QByteArray());
    EXPECT_EQ(olga.run("get households/" + *flat), QByteArray("{}"));
    EXPECT_EQ(olga.run("household invite-uid " + h + ' ' + n), QByteArray("pending"));
    EXPECT_EQ(nora.run("household reject " + h), QByteArray());
    EXPECT_FALSE(documentOf(nora, "users/" + n).contains(QStringLiteral("pendingHouseholdInviteId")));
    // Her notice is still there; declining it again is no failure.
    EXPECT_EQ(nora.run("household reject " + h), QByteArray());

    // Only the owner runs the household, and she cannot walk out on it.
    EXPECT_EQ(refusalOf(mia, "household remove " + h + ' ' + o), "permission-denied");
    EXPECT_EQ(refusalOf(mia, "household delete " + h), "permission-denied");
    EXPECT_EQ(refusalOf(olga, "household leave " + h), "failed-precondition");
    EXPECT_EQ(olga.run("household remove " + h + ' ' + m), QByteArray());
    EXPECT_FALSE(documentOf(mia, "users/" + m).contains(QStringLiteral("householdId")));
    EXPECT_EQ(listOf(documentOf(olga, "groups/" + *group), "members"), QStringList{olga.uid()});
    EXPECT_EQ(olga.run("household invite-uid " + h + ' ' + m), QByteArray("pending"));
    EXPECT_EQ(olga.run("household invite-email " + h + " someone.new@example.com"), QByteArray("pendingEmailSent"));
    // The invitation the app rendered is one the server sends: it reaches
    // the server's outbox.
    const QDir outbox(dir.filePath(QStringLiteral("server/outbox")));
    const auto invited = [&] {
        for (const QString& name : outbox.entryList(QDir::Files)) {
            QFile file(outbox.filePath(name));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("To: someone.new@example.com"))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(testing_support::waitUntil(invited, 15000));

    // Deleting clears Olga's link and Mia's open invitation with it.
    EXPECT_EQ(olga.run("household delete " + h), QByteArray());
    EXPECT_EQ(olga.run("get households/" + h), QByteArray("{}"));
    EXPECT_FALSE(documentOf(olga, "users/" + o).contains(QStringLiteral("householdId")));
    EXPECT_FALSE(documentOf(mia, "users/" + m).contains(QStringLiteral("pendingHouseholdInviteId")));

    olga.quit();
    mia.quit();
    nora.quit();
}

} // namespace household_end_to_end_test
