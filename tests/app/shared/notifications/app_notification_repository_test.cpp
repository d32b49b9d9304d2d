/*
 * Checks the notification record and its repository against one store shared by two accounts.
 * Notices get into an inbox either through the repository, as whoever is signed in, or straight
 * into the store with hand-picked fields. Results are read from the raw documents as well as from
 * the repository's lists, so a wrong write can't hide behind a matching wrong read. Tests that
 * depend on age pin the shared Clock, which the fixture resets afterwards.
 */
#include "app/shared/models/app_notification.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"
#include "tests/support/app_fixture.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace app_notification_repository_test {

using orvello::AppNotification;
using orvello::AppNotificationRepository;
using orvello::Clock;
using orvello::fieldsOf;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

QString k(const char* name) { return QString::fromLatin1(name); }

// The id is empty by default, and sending such a notice makes a new document each time; with an
// id, the document takes that name. createdAt stays unset, so the server's time is used. A title
// of "A" gives the body "A body".
AppNotification notice(const QString& title, const QString& type = QStringLiteral("contact_request"),
                       const QString& id = {})
{
    AppNotification n;
    n.id = id;
    n.type = type;
    n.title = title;
    n.body = title + QStringLiteral(" body");
    n.data[k("requesterUid")] = QStringLiteral("someone");
    return n;
}

QStringList titles(const std::vector<AppNotification>& list)
{
    QStringList out;
    for (const AppNotification& n : list)
        out << n.title;
    return out;
}

docstore::Timestamp at(const QDateTime& t) { return docstore::Timestamp::fromDateTime(t); }

// Alice and Bob on one store; each test signs in whoever acts.
class AppNotificationRepositoryTest : public AppFixture {
protected:
    // The order matters: signing up also signs in, so Alice, who comes last, is the current user
    // when a test body starts. Tests that need Bob to act, or nobody at all, must switch first.
    void SetUp() override
    {
        AppFixture::SetUp();
        bob_ = signUp(QStringLiteral("bob@example.com")).uid;
        signOut();
        alice_ = signUp(QStringLiteral("alice@example.com")).uid;
    }
    void TearDown() override
    {
        // The Clock is shared by the whole process. A time fixed by one test would otherwise carry
        // over into the next.
        Clock::reset();
        AppFixture::TearDown();
    }

    QString inbox(const QString& uid) const { return QStringLiteral("users/%1/notifications").arg(uid); }
    // Reads the whole inbox from the store without the repository's filters or limit, so archived,
    // deleted and damaged notices count too.
    std::vector<docstore::DocumentSnapshot> docsOf(const QString& uid)
    {
        return await(store().collection(inbox(uid)).get()).docs();
    }
    // A notification written straight into `uid`'s inbox, as any client could.
    QString putNotice(const QString& uid, const QString& id, docstore::Map data)
    {
        put(inbox(uid) + QLatin1Char('/') + id, std::move(data));
        return id;
    }
    docstore::Map stored(const QString& uid, const QString& id) { return read(inbox(uid) + QLatin1Char('/') + id); }

    // Sent by Bob into Alice's inbox, then Alice signed in again.
    QString sendToAlice(const AppNotification& n)
    {
        signOut();
        signIn(QStringLiteral("bob@example.com"));
        await(repo_.sendTo(alice_, n));
        signOut();
        signIn(QStringLiteral("alice@example.com"));
        // The document is found again by its title, so each title sent through here must be unique
        // in the inbox: with two alike, the last one listed wins, whatever its age. No match gives
        // an empty id.
        QString newest;
        for (const docstore::DocumentSnapshot& d : docsOf(alice_)) {
            if (d.get("title").toString() == n.title)
                newest = d.id();
        }
        return newest;
    }

    AppNotificationRepository repo_;
    QString alice_;
    QString bob_;
};

} // namespace

TEST(AppNotificationRecordTest, MissingKeysReadAsDefaultsAndTheIdIsNeverWritten)
{
    const AppNotification n = AppNotification::fromJson(QStringLiteral("n1"), fieldsOf(k("type"), QStringLiteral("x")));
    EXPECT_EQ(n.id, QStringLiteral("n1"));
    EXPECT_EQ(n.type, QStringLiteral("x"));
    EXPECT_EQ(n.title, QString());
    EXPECT_FALSE(n.isRead || n.isArchived || n.isDeleted);
    EXPECT_TRUE(n.data.empty());
    EXPECT_FALSE(n.createdAt || n.archivedAt || n.deletedAt);

    // The id travels beside the fields and not among them. Unset archiving and deletion times are
    // left out altogether, whereas an unset createdAt is filled in by the server.
    const docstore::Map json = n.toJson();
    EXPECT_EQ(json.count(k("id")), 0u);
    EXPECT_EQ(json.count(k("archivedAt")), 0u);
    EXPECT_EQ(json.count(k("deletedAt")), 0u);
    // No creation time yet: the server's.
    EXPECT_TRUE(json.at(k("createdAt")).isTransform());

    AppNotification timed = n;
    timed.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    timed.archivedAt = QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC);
    const AppNotification back = AppNotification::fromJson(QStringLiteral("n1"), timed.toJson());
    EXPECT_EQ(back.createdAt->toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(back.archivedAt->toSecsSinceEpoch(), 1700000100);
    EXPECT_FALSE(back.deletedAt);

    const AppNotification read = n.copyWith(true);
    EXPECT_TRUE(read.isRead);
    EXPECT_FALSE(read.isArchived);
    EXPECT_EQ(read.type, n.type);
}

// Two ways of reading give two answers to bad data: fromJson puts the default in place of the bad
// value, while tryFromJson gives up the whole notice. With the number 3 as title, fromJson equals
// a notice read from no fields at all, and tryFromJson returns nothing.
TEST(AppNotificationRecordTest, AValueOfTheWrongTypeReadsAsItsDefaultAndListsSkipTheNotice)
{
    const std::vector<std::pair<const char*, docstore::Value>> cases = {
        {"title", docstore::Value(qint64(3))},
        {"isRead", docstore::Value(QStringLiteral("yes"))},
        {"createdAt", docstore::Value(QStringLiteral("2024-01-01"))},
        {"data", docstore::Value(docstore::Array{})},
    };
    for (const auto& [name, value] : cases) {
        docstore::Map m;
        m[k(name)] = value;
        AppNotification n;
        EXPECT_NO_THROW(n = AppNotification::fromJson(QStringLiteral("n"), m)) << name;
        EXPECT_EQ(n, AppNotification::fromJson(QStringLiteral("n"), {})) << name;
        EXPECT_FALSE(AppNotification::tryFromJson(QStringLiteral("n"), m, u"Test"));
    }
}

TEST_F(AppNotificationRepositoryTest, SendingRecordsTheSignedInSenderAndAFixedIdReplacesTheOlderNotice)
{
    signOut();
    signIn(QStringLiteral("bob@example.com"));
    // isRead is set to show that the caller's value is not taken over: the stored notices must
    // still be unread, with Bob as their sender.
    AppNotification spoofed = notice(QStringLiteral("Hello"));
    spoofed.isRead = true;
    await(repo_.sendTo(alice_, spoofed));
    await(repo_.sendTo(alice_, spoofed));
    ASSERT_EQ(docsOf(alice_).size(), 2u);
    for (const docstore::DocumentSnapshot& d : docsOf(alice_)) {
        EXPECT_EQ(d.get("senderUid").toString(), bob_);
        EXPECT_FALSE(d.get("isRead").toBool());
        EXPECT_TRUE(d.get("createdAt").isTimestamp());
    }

    const QString fixed = QStringLiteral("battleships_invite_g1");
    AppNotification invite = notice(QStringLiteral("Old"), QStringLiteral("battleships_invite"), fixed);
    await(repo_.sendTo(alice_, invite));
    const docstore::Timestamp first = *stored(alice_, fixed).at(k("createdAt")).asTimestamp();
    // Alice archived it; the newer notice starts again as new.
    put(inbox(alice_) + QLatin1Char('/') + fixed,
        fieldsOf(k("title"), QStringLiteral("Old"), k("isRead"), true, k("isArchived"), true));
    invite.title = QStringLiteral("New");
    await(repo_.sendTo(alice_, invite));
    ASSERT_EQ(docsOf(alice_).size(), 3u);
    const docstore::Map newer = stored(alice_, fixed);
    EXPECT_EQ(newer.at(k("title")).toString(), QStringLiteral("New"));
    EXPECT_FALSE(newer.at(k("isRead")).toBool());
    EXPECT_FALSE(newer.at(k("isArchived")).toBool());
    EXPECT_GT(*newer.at(k("createdAt")).asTimestamp(), first);

    // Nobody signed in: there is no sender to record, and nothing is written.
    signOut();
    EXPECT_EQ(errorCodeOf(repo_.sendTo(alice_, notice(QStringLiteral("Anon")))), QStringLiteral("unauthenticated"));
    // The recipient holds a slash, which would alter the inbox path, yet the error is still about
    // the sign-in: that check comes first.
    EXPECT_EQ(errorCodeOf(repo_.sendTo(QStringLiteral("a/b"), notice(QStringLiteral("Bad")))),
              QStringLiteral("unauthenticated"));
    EXPECT_EQ(docsOf(alice_).size(), 3u);
}

// Alice is the sender throughout. With her as sole recipient the call must finish without writing
// anything; in a longer list she is left out and the others are still reached.
TEST_F(AppNotificationRepositoryTest, SendingToManySkipsTheSender)
{
    // No account has this uid. A send needs only the inbox path, so the notice is stored all the
    // same.
    const QString carol = QStringLiteral("carolUid");
    await(repo_.sendToAll({alice_}, notice(QStringLiteral("Self"))));
    EXPECT_TRUE(docsOf(alice_).empty());

    await(repo_.sendToAll({alice_, bob_, carol}, notice(QStringLiteral("Arrived"), QStringLiteral("location_arrival"))));
    EXPECT_TRUE(docsOf(alice_).empty());
    ASSERT_EQ(docsOf(bob_).size(), 1u);
    ASSERT_EQ(docsOf(carol).size(), 1u);
    EXPECT_EQ(docsOf(carol).front().get("senderUid").toString(), alice_);
    EXPECT_EQ(docsOf(carol).front().get("title").toString(), QStringLiteral("Arrived"));
}

// Follows three notices through their flags. The lists are views on these: deleted outranks
// archived, and archived outranks open, so a notice shows up in one list only.
TEST_F(AppNotificationRepositoryTest, ReadArchiveDeleteAndRestoreMoveItemsBetweenTheLists)
{
    const QString a = sendToAlice(notice(QStringLiteral("A")));
    const QString b = sendToAlice(notice(QStringLiteral("B")));
    const QString c = sendToAlice(notice(QStringLiteral("C")));

    await(repo_.markRead(a));
    EXPECT_TRUE(stored(alice_, a).at(k("isRead")).toBool());
    await(repo_.markUnread(a));
    EXPECT_FALSE(stored(alice_, a).at(k("isRead")).toBool());

    await(repo_.archive(b));
    await(repo_.softDelete(c));
    EXPECT_EQ(titles(await(repo_.getAll())), QStringList{QStringLiteral("A")});
    EXPECT_EQ(titles(await(repo_.getArchived())), QStringList{QStringLiteral("B")});
    EXPECT_EQ(titles(await(repo_.getDeleted())), QStringList{QStringLiteral("C")});
    EXPECT_TRUE(stored(alice_, b).at(k("isRead")).toBool());
    EXPECT_TRUE(stored(alice_, c).at(k("deletedAt")).isTimestamp());

    // An archived item that is deleted shows in the bin only.
    await(repo_.softDelete(b));
    EXPECT_TRUE(await(repo_.getArchived()).empty());
    // The order is by creation, not by deletion: B was deleted after C but sent before it, so C
    // comes first.
    EXPECT_EQ(titles(await(repo_.getDeleted())), (QStringList{QStringLiteral("C"), QStringLiteral("B")}));

    await(repo_.undelete(b));
    await(repo_.unarchive(b));
    await(repo_.undelete(c));
    const docstore::Map restored = stored(alice_, b);
    EXPECT_TRUE(restored.at(k("isRead")).toBool());
    EXPECT_TRUE(restored.at(k("archivedAt")).isTimestamp()); // kept
    EXPECT_TRUE(restored.at(k("deletedAt")).isNull());
    EXPECT_EQ(titles(await(repo_.getAll())), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));

    // A field update of a notice that is gone reaches the caller.
    EXPECT_EQ(errorCodeOf(repo_.markRead(QStringLiteral("gone"))), QStringLiteral("not-found"));
    EXPECT_EQ(errorCodeOf(repo_.archive(QStringLiteral("x/y"))), QStringLiteral("invalid-argument"));
    signOut();
    EXPECT_EQ(errorCodeOf(repo_.getAll()), QStringLiteral("unauthenticated"));
    EXPECT_EQ(errorCodeOf(repo_.markAllRead()), QStringLiteral("unauthenticated"));
}

// One set of notices goes through three bulk calls. markAllRead takes what is neither archived nor
// deleted, markReadByType goes by type whatever the flags, and archiveByType takes those of the
// type not archived yet, deleted ones included. The calls build on each other, so reordering them
// changes what to expect.
TEST_F(AppNotificationRepositoryTest, BulkUpdatesFollowTheirOwnFilters)
{
    const auto unread = [](const char* type, bool archived, bool deleted) {
        return fieldsOf(k("type"), QString::fromLatin1(type), k("isRead"), false, k("isArchived"), archived,
                        k("isDeleted"), deleted, k("createdAt"), docstore::FieldValue::serverTimestamp());
    };
    putNotice(alice_, QStringLiteral("plain"), unread("todo_task_added", false, false));
    putNotice(alice_, QStringLiteral("archived"), unread("todo_task_added", true, false));
    putNotice(alice_, QStringLiteral("deleted"), unread("todo_task_added", false, true));
    putNotice(alice_, QStringLiteral("other"), unread("contact_request", true, false));
    // Written by an older client: no flags at all.
    putNotice(alice_, QStringLiteral("bare"), fieldsOf(k("type"), QStringLiteral("contact_request"), k("isRead"), false));

    await(repo_.markAllRead());
    const auto isRead = [this](const char* id) { return stored(alice_, QString::fromLatin1(id)).at(k("isRead")).toBool(); };
    EXPECT_TRUE(isRead("plain"));
    // A missing flag counts as false: bare has neither isArchived nor isDeleted and is still
    // treated as open. A filter that insisted on stored false values would pass it over.
    EXPECT_TRUE(isRead("bare"));
    EXPECT_FALSE(isRead("archived"));
    EXPECT_FALSE(isRead("deleted"));
    EXPECT_FALSE(isRead("other"));

    await(repo_.markReadByType(QStringLiteral("todo_task_added")));
    EXPECT_TRUE(isRead("archived"));
    EXPECT_TRUE(isRead("deleted"));
    EXPECT_FALSE(isRead("other"));

    await(repo_.archiveByType(QStringLiteral("todo_task_added")));
    EXPECT_TRUE(stored(alice_, QStringLiteral("plain")).at(k("isArchived")).toBool());
    EXPECT_TRUE(stored(alice_, QStringLiteral("deleted")).at(k("archivedAt")).isTimestamp());
    // Already archived: left with no archiving time of its own.
    EXPECT_EQ(stored(alice_, QStringLiteral("archived")).count(k("archivedAt")), 0u);
}

// Alice stays signed in while Bob's inbox is changed: the uid argument names the inbox, not the
// current user. Only g1 matches; the others differ from it in one respect each, being deleted,
// belonging to g2 or having no data.
TEST_F(AppNotificationRepositoryTest, ArchivingByGroupTouchesOnlyThatGroupsOpenItemsInTheNamedInbox)
{
    const auto trip = [](const char* group, bool deleted) {
        docstore::Map data;
        data[k("groupId")] = QString::fromLatin1(group);
        return fieldsOf(k("type"), QStringLiteral("trip_admin_entered"), k("isArchived"), false, k("isDeleted"),
                        deleted, k("data"), data);
    };
    putNotice(bob_, QStringLiteral("g1"), trip("g1", false));
    putNotice(bob_, QStringLiteral("g1deleted"), trip("g1", true));
    putNotice(bob_, QStringLiteral("g2"), trip("g2", false));
    // There is no data map to hold a groupId, which must count as no match and not make the whole
    // call fail.
    putNotice(bob_, QStringLiteral("noData"), fieldsOf(k("type"), QStringLiteral("trip_admin_entered"),
                                                       k("isArchived"), false, k("isDeleted"), false));

    await(repo_.archiveByTypeAndGroupId(bob_, QStringLiteral("trip_admin_entered"), QStringLiteral("g1")));
    const auto archived = [this](const char* id) {
        return stored(bob_, QString::fromLatin1(id)).at(k("isArchived")).toBool();
    };
    EXPECT_TRUE(archived("g1"));
    EXPECT_FALSE(archived("g1deleted"));
    EXPECT_FALSE(archived("g2"));
    EXPECT_FALSE(archived("noData"));
}

// The limit itself is still kept: at week + 1 seconds a notice goes, at exactly week it stays. The
// archive purge leaves oldDeleted alone although it is past the limit; the purge of deleted
// notices then takes just that one.
TEST_F(AppNotificationRepositoryTest, PurgesRemoveItemsStrictlyOlderThanSevenDays)
{
    const QDateTime cutOffNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    // Fixing the Clock makes ages exact to the second; with a running one, exactlyAWeek could slip
    // over the limit during the test.
    Clock::setFixed(cutOffNow);
    const qint64 week = AppNotificationRepository::kPurgeAfterSeconds;
    const auto archivedAt = [&](qint64 secondsAgo) {
        return fieldsOf(k("isArchived"), true, k("archivedAt"), at(cutOffNow.addSecs(-secondsAgo)));
    };
    putNotice(alice_, QStringLiteral("old"), archivedAt(week + 1));
    putNotice(alice_, QStringLiteral("exactlyAWeek"), archivedAt(week));
    putNotice(alice_, QStringLiteral("recent"), archivedAt(60));
    // Archived, but with no time to measure from: its age is unknown, so it stays.
    putNotice(alice_, QStringLiteral("noTime"), fieldsOf(k("isArchived"), true));
    putNotice(alice_, QStringLiteral("oldDeleted"),
              fieldsOf(k("isDeleted"), true, k("deletedAt"), at(cutOffNow.addSecs(-week - 1))));

    await(repo_.purgeExpiredArchived());
    QSet<QString> left;
    for (const docstore::DocumentSnapshot& d : docsOf(alice_))
        left.insert(d.id());
    EXPECT_EQ(left, (QSet<QString>{QStringLiteral("exactlyAWeek"), QStringLiteral("recent"), QStringLiteral("noTime"),
                                   QStringLiteral("oldDeleted")}));

    await(repo_.purgeExpiredDeleted());
    EXPECT_FALSE(exists(inbox(alice_) + QStringLiteral("/oldDeleted")));
    EXPECT_EQ(docsOf(alice_).size(), 3u);
}

// Archiving must write a new archivedAt each time. Were the old one kept, the first purge would
// already remove the notice, for that time lies far more than a week back.
TEST_F(AppNotificationRepositoryTest, ArchivingAgainRestartsTheSevenDays)
{
    const QString id = sendToAlice(notice(QStringLiteral("Twice")));
    // First archived long ago, then restored and archived again now.
    put(inbox(alice_) + QLatin1Char('/') + id,
        fieldsOf(k("title"), QStringLiteral("Twice"), k("isArchived"), true, k("archivedAt"),
                 at(QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC))));
    await(repo_.unarchive(id));
    await(repo_.archive(id));
    const QDateTime second = stored(alice_, id).at(k("archivedAt")).asTimestamp()->toDateTime();

    Clock::setFixed(second.addSecs(AppNotificationRepository::kPurgeAfterSeconds - 60));
    await(repo_.purgeExpiredArchived());
    EXPECT_TRUE(exists(inbox(alice_) + QLatin1Char('/') + id));

    Clock::setFixed(second.addSecs(AppNotificationRepository::kPurgeAfterSeconds + 60));
    await(repo_.purgeExpiredArchived());
    EXPECT_FALSE(exists(inbox(alice_) + QLatin1Char('/') + id));
}

// The limit of 200 applies to the inbox as a whole, before it is divided by flag. That leaves n100
// to n299, so the archived list has 50 entries, n150 to n199, and does not reach back to n0 to n49
// to fill up, though they are archived as well.
TEST_F(AppNotificationRepositoryTest, ListsSortTheNewest200AndNothingOlder)
{
    // 300 notices written as the app writes them, every flag present, n0
    // the oldest. Older than the newest 200: n0-n49 archived, n50-n99 open.
    // Among them: n100-n149 deleted (n100-n109 archived too), n150-n199
    // archived, n200-n299 open.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (int from = 0; from < 300; from += 100) {
        docstore::WriteBatch batch = store().batch();
        for (int i = from; i < from + 100; ++i) {
            AppNotification n = notice(QStringLiteral("n%1").arg(i));
            n.isArchived = i < 50 || (i >= 100 && i < 110) || (i >= 150 && i < 200);
            n.isDeleted = i >= 100 && i < 150;
            // Set by hand, one second apart, so that the order is unambiguous; left unset, it
            // would be the server's time at the commit.
            n.createdAt = base.addSecs(i);
            batch.set(store().doc(inbox(alice_) + QStringLiteral("/n%1").arg(i)), n.toJson());
        }
        await(batch.commit());
    }
    const auto range = [](int first, int last) {
        QStringList out;
        for (int i = last; i >= first; --i)
            out << QStringLiteral("n%1").arg(i);
        return out;
    };
    struct Case {
        const char* list;
        std::function<QCoro::Task<std::vector<AppNotification>>()> get;
        QStringList titles;
    };
    const std::vector<Case> cases = {
        {"all", [this] { return repo_.getAll(); }, range(200, 299)},
        {"archived", [this] { return repo_.getArchived(); }, range(150, 199)},
        {"deleted", [this] { return repo_.getDeleted(); }, range(100, 149)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(titles(await(c.get())), c.titles);
    }
}

// Each delivery is the complete current list, not just the change, so the test compares whole
// lists and waits until the expected one arrives.
TEST_F(AppNotificationRepositoryTest, TheUnreadStreamFollowsEveryChangeAndSkipsWhatItCannotRead)
{
    const QString a = sendToAlice(notice(QStringLiteral("A")));
    const QString b = sendToAlice(notice(QStringLiteral("B")));
    const QString c = sendToAlice(notice(QStringLiteral("C")));
    const QString d = sendToAlice(notice(QStringLiteral("D")));
    // Damaged by hand: one bad document must not hide the others.
    putNotice(alice_, QStringLiteral("broken"),
              fieldsOf(k("isRead"), false, k("title"), qint64(7), k("createdAt"), docstore::FieldValue::serverTimestamp()));

    QStringList latest;
    int deliveries = 0;
    const docstore::ListenerRegistration registration = repo_.streamUnread([&](const std::vector<AppNotification>& list) {
        latest = titles(list);
        ++deliveries;
    });
    ASSERT_TRUE(waitUntil([&] { return deliveries > 0; }));
    // The broken notice is unread too, and the last one written, yet it is missing: its title is a
    // number, so it is skipped and the rest still come.
    EXPECT_EQ(latest, (QStringList{QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));

    // Three ways out of the unread list: being read, archived or deleted. How many deliveries they
    // cause is left open, hence the wait for the final state alone.
    await(repo_.markRead(a));
    await(repo_.archive(b));
    await(repo_.softDelete(c));
    ASSERT_TRUE(waitUntil([&] { return latest == QStringList{QStringLiteral("D")}; })) << latest.join(u',').toStdString();
    (void)d;

    // Nobody signed in: one error, nothing delivered.
    signOut();
    QStringList errors;
    bool delivered = false;
    docstore::ListenerRegistration none = repo_.streamUnread([&](const std::vector<AppNotification>&) { delivered = true; },
                                                             [&](const QString& e) { errors << e; });
    EXPECT_FALSE(none.isActive());
    // Checked without waiting: the error must have been reported by the time streamUnread
    // returned.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("signed in"))) << errors.front().toStdString();
    // The condition is never true, so this waits out the full time and gives a stray delivery the
    // chance to show itself.
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(delivered);
}

} // namespace app_notification_repository_test
