// The agenda's stored forms and the repository's writes, on the embedded
// store: what is written, what is left, and how items are ordered.

#include "app/shared/models/agenda_item.h"
#include "app/shared/services/agenda_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_records_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Decodes UTF-8, so the é in "café.jpg" below is one character rather than two bytes. The file
// name test depends on that, since it expects a single underscore in "caf_.jpg".
QString s(const char* text) { return QString::fromUtf8(text); }

// With no zone given, Qt takes this as local time. The stored timestamp must therefore come back
// as local time too, or day() could land on the date before or after.
QDateTime midnight(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

} // namespace

TEST(AgendaRecordsTest, ATitleAloneReadsAsTheDefaultsAndWrongKindsReadAsTheirDefaults)
{
    const AgendaItem bare = AgendaItem::fromFirestore(s("i1"), {{s("title"), docstore::Value(s("Museum"))}});
    EXPECT_EQ(bare.id, s("i1"));
    EXPECT_EQ(bare.category, AgendaCategory::activity);
    EXPECT_EQ(bare.status, AgendaStatus::proposed);
    EXPECT_TRUE(bare.proposedBy.isEmpty());
    EXPECT_FALSE(bare.scheduledDate || bare.startTime || bare.estimatedCost || bare.createdAt);
    EXPECT_TRUE(bare.votes.empty() && bare.linkedBookings.empty() && bare.splitAmongUids.isEmpty());
    EXPECT_EQ(bare.commentCount, 0);

    // Two kinds of mismatch are mixed here. The title, comment count, date and split list hold the
    // wrong type, while "party" and "done" are strings that name no known category or status. The
    // whole number 120 is the exception: it is accepted as a cost and read as 120.0.
    docstore::Map odd {{s("title"), docstore::Value(qint64(7))}, {s("category"), docstore::Value(s("party"))},
        {s("status"), docstore::Value(s("done"))}, {s("estimatedCost"), docstore::Value(qint64(120))},
        {s("commentCount"), docstore::Value(s("three"))}, {s("scheduledDate"), docstore::Value(s("tomorrow"))},
        {s("splitAmongUids"), docstore::Value(s("u1"))}};
    // An unknown word and a wrong type are treated differently: "maybe" still counts as a vote and
    // reads as interested, while the number under u4 is dropped. Four entries go in and three come
    // out.
    docstore::Map votes {{s("u1"), docstore::Value(s("interested"))}, {s("u2"), docstore::Value(s("mustDo"))},
        {s("u3"), docstore::Value(s("maybe"))}, {s("u4"), docstore::Value(qint64(1))}};
    odd[s("votes")] = votes;
    odd[s("linkedBookings")] = docstore::Value(s("b1"));
    const AgendaItem item = AgendaItem::fromFirestore(s("i2"), odd);
    EXPECT_TRUE(item.title.isEmpty());
    EXPECT_EQ(item.category, AgendaCategory::activity);
    EXPECT_EQ(item.status, AgendaStatus::proposed);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(item.estimatedCost);
    EXPECT_DOUBLE_EQ(*item.estimatedCost, 120.0);
    EXPECT_EQ(item.commentCount, 0);
    EXPECT_FALSE(item.scheduledDate);
    EXPECT_TRUE(item.splitAmongUids.isEmpty());
    EXPECT_TRUE(item.linkedBookings.empty());
    const std::map<QString, AgendaVoteValue> expected {{s("u1"), AgendaVoteValue::interested},
        {s("u2"), AgendaVoteValue::mustDo}, {s("u3"), AgendaVoteValue::interested}};
    // Comparing the whole map also proves that u4 left no entry behind.
    EXPECT_EQ(item.votes, expected);
}

TEST(AgendaRecordsTest, WritingLeavesOutWhatIsAbsentAndGivesBackWhatWasRead)
{
    AgendaItem plain;
    plain.title = s("Walk");
    const docstore::Map written = plain.toFirestore();
    for (const char* key : {"description", "scheduledDate", "startTime", "endTime", "locationName", "estimatedCost",
             "costCurrency", "linkedTaskId", "linkedTaskListId", "createdAt"})
        EXPECT_FALSE(written.count(s(key))) << key;
    // The one timestamp that is written although nothing in the item set it.
    EXPECT_TRUE(written.count(s("updatedAt")));

    // The values use the same types the writer produces, such as a double for 80.5 and a 64-bit
    // integer for the count, because the maps are compared whole at the end.
    docstore::Map stored {{s("title"), docstore::Value(s("Dinner"))}, {s("description"), docstore::Value(s("Trastevere"))},
        {s("category"), docstore::Value(s("meal"))}, {s("status"), docstore::Value(s("confirmed"))},
        {s("proposedBy"), docstore::Value(s("u1"))},
        {s("scheduledDate"), docstore::Timestamp::fromDateTime(midnight(2026, 7, 14))},
        {s("startTime"), docstore::Value(s("19:30"))}, {s("endTime"), docstore::Value(s("21:00"))},
        {s("locationName"), docstore::Value(s("https://example.org/place"))},
        {s("estimatedCost"), docstore::Value(80.5)}, {s("costCurrency"), docstore::Value(s("EUR"))},
        {s("commentCount"), docstore::Value(qint64(2))}, {s("linkedTaskId"), docstore::Value(s("t1"))},
        {s("linkedTaskListId"), docstore::Value(s("l1"))},
        {s("createdAt"), docstore::Timestamp::fromDateTime(midnight(2026, 6, 1))}};
    stored[s("splitAmongUids")] = docstore::Array {docstore::Value(s("u1")), docstore::Value(s("u2"))};
    stored[s("votes")] = docstore::Map {{s("u2"), docstore::Value(s("declined"))}};
    stored[s("linkedBookings")] = docstore::Map {{s("u1"), docstore::Value(s("b1"))}};
    stored[s("attachmentUrls")] = docstore::Array {docstore::Value(s("https://example.org/menu"))};
    stored[s("attachmentPaths")] = docstore::Array {docstore::Value(s("agenda/g/i/menu.pdf"))};
    const AgendaItem item = AgendaItem::fromFirestore(s("i"), stored);
    // Nothing else in the stored map marks the place as a link, so this is decided from the text
    // of locationName.
    EXPECT_TRUE(item.locationIsUrl());
    EXPECT_EQ(item.day(), QDate(2026, 7, 14));
    // The two timestamps are handled on opposite sides. updatedAt is new in the output, so it is
    // removed there. createdAt is removed only from the expected map, so the comparison fails if
    // toFirestore ever writes back the creation time it read.
    docstore::Map again = item.toFirestore();
    again.erase(s("updatedAt"));
    docstore::Map expected = stored;
    expected.erase(s("createdAt"));
    EXPECT_EQ(again, expected);
}

TEST(AgendaRecordsTest, ItemsSortByDayThenStartTimeWithUndatedLast)
{
    auto at = [](const char* id, std::optional<QDateTime> day, std::optional<QString> start) {
        AgendaItem item;
        item.id = s(id);
        item.scheduledDate = day;
        item.startTime = start;
        return item;
    };
    // Each entry rules out a simpler ordering: 23:00 on the 13th must precede everything on the
    // 14th, an item without a time comes ahead of 09:00 on its day, and the undated 08:00 goes
    // last despite its early time.
    std::vector<AgendaItem> items {at("undated", std::nullopt, s("08:00")), at("late", midnight(2026, 7, 14), s("21:00")),
        at("untimed", midnight(2026, 7, 14), std::nullopt), at("nine", midnight(2026, 7, 14), s("09:00")),
        at("before", midnight(2026, 7, 13), s("23:00"))};
    std::stable_sort(items.begin(), items.end(), agendaItemBefore);
    QStringList order;
    for (const AgendaItem& i : items)
        order << i.id;
    EXPECT_EQ(order, (QStringList {s("before"), s("untimed"), s("nine"), s("late"), s("undated")}));
}

TEST(AgendaRecordsTest, ACommentNotYetStampedReadsAsNowAndNamesAreSafe)
{
    const QDateTime before = QDateTime::currentDateTime();
    const AgendaComment c = AgendaComment::fromFirestore(s("c"), {{s("text"), docstore::Value(s("Hi"))}});
    // A missing createdAt is filled in while reading, so it can't fall before the moment taken
    // above. The second of slack allows for small differences in precision.
    EXPECT_GE(c.createdAt, before.addSecs(-1));
    // Characters are replaced one for one: the space and "(" in "Ticket (1).pdf" give two
    // underscores, and ")" gives one. Dots survive, so "../up.txt" loses only its slash, but a
    // bare ".." or an empty name becomes "file".
    const struct {
        const char* given;
        const char* stored;
    } names[] = {{"Ticket (1).pdf", "Ticket__1_.pdf"}, {"../up.txt", ".._up.txt"}, {"..", "file"}, {"", "file"},
        {"café.jpg", "caf_.jpg"}, {"a-b_c.D", "a-b_c.D"}};
    for (const auto& n : names)
        EXPECT_EQ(AgendaRepository::safeFileName(s(n.given)), s(n.stored)) << n.given;
}

// Signs up a user and seeds group g1 with that user as member and admin, so each test starts with
// a group but no agenda items of its own making.
class AgendaRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ada@example.org")).uid;
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}};
        group[s("members")] = docstore::Array {docstore::Value(me_)};
        group[s("admins")] = docstore::Array {docstore::Value(me_)};
        put(s("groups/g1"), group);
    }
    QString me_;
    // Built with the fixture object, before SetUp signs anyone up. The repository must therefore
    // look up the current user when a call is made, which the proposedBy and vote checks rely on.
    const AgendaRepository agenda_ {s("g1")};
};

TEST_F(AgendaRepositoryTest, AnUpdateWritesTheEditableFieldsClearsWhatWentAndKeepsTheRest)
{
    AgendaItem item;
    item.title = s("Vatican");
    item.description = s("Museums");
    item.scheduledDate = midnight(2026, 7, 14);
    item.startTime = s("10:00");
    item.locationName = s("Vatican City");
    item.estimatedCost = 25;
    item.costCurrency = s("EUR");
    const QString id = await(agenda_.addItem(item));
    // The vote and the comment go through their own calls, giving the stored item state that the
    // later updateItem must not overwrite.
    await(agenda_.updateVote(id, AgendaVoteValue::mustDo));
    await(agenda_.addComment(id, s("Book")));

    AgendaItem edited = *await(agenda_.getItem(id));
    edited.title = s("Vatican Museums");
    edited.description.reset();
    edited.scheduledDate.reset();
    edited.locationName.reset();
    edited.estimatedCost.reset();
    edited.costCurrency.reset();
    edited.startTime.reset();
    await(agenda_.updateItem(edited));
    const docstore::Map doc = read(s("groups/g1/agenda/") + id);
    EXPECT_EQ(doc.at(s("title")).toString(), s("Vatican Museums"));
    // An absent optional is simply left out of toFirestore's map, and leaving a field out of an
    // update would keep its old value. These fields disappear only if updateItem deletes them
    // explicitly.
    for (const char* gone : {"description", "scheduledDate", "locationName", "estimatedCost", "costCurrency"})
        EXPECT_FALSE(doc.count(s(gone))) << gone;
    // An unset time keeps the stored one; what has its own operation stays.
    EXPECT_EQ(doc.at(s("startTime")).toString(), s("10:00"));
    EXPECT_EQ(doc.at(s("commentCount")).toDouble(), 1);
    EXPECT_EQ(doc.at(s("votes")).toMap().at(me_).toString(), s("mustDo"));
    // The item was added with no proposer set, so addItem filled in the signed-in user.
    EXPECT_EQ(doc.at(s("proposedBy")).toString(), me_);
    EXPECT_TRUE(doc.count(s("createdAt")));

    // A vote withdrawn goes; a comment added and deleted leaves the count.
    await(agenda_.updateVote(id, std::nullopt));
    // Only this user's entry goes; the votes field itself must remain, since at() looks it up.
    EXPECT_FALSE(read(s("groups/g1/agenda/") + id).at(s("votes")).toMap().count(me_));
    await(agenda_.addComment(id, s("Again")));
    QString added;
    const docstore::QuerySnapshot comments = await(store().collection(s("groups/g1/agenda/") + id + s("/comments")).get());
    // The new comment's id is found by its text. The count goes from 1 to 2 with the addition and
    // back to 1 with the deletion.
    for (const docstore::DocumentSnapshot& c : comments.docs())
        if (c.data().at(s("text")).toString() == s("Again"))
            added = c.id();
    await(agenda_.deleteComment(id, added));
    EXPECT_EQ(read(s("groups/g1/agenda/") + id).at(s("commentCount")).toDouble(), 1);

    // Gone meanwhile: refused, nothing made.
    edited.id = s("gone");
    EXPECT_EQ(errorCodeOf(agenda_.updateItem(edited)), s("not-found"));
    EXPECT_FALSE(exists(s("groups/g1/agenda/gone")));
}

TEST_F(AgendaRepositoryTest, DayLocationsAreTrimmedAndABlankOneRemovesTheDay)
{
    // The callback holds this by reference, so it is declared before the registration and
    // destroyed after it.
    std::vector<std::map<QString, QString>> seen;
    const docstore::ListenerRegistration listening
        = agenda_.streamDayLocations([&](std::map<QString, QString> days) { seen.push_back(std::move(days)); });
    await(agenda_.setDayLocation(QDate(2026, 7, 14), s("  Florence ")));
    // Whole-map equality shows that the document holds nothing but the trimmed location, under an
    // ISO date as its id.
    EXPECT_EQ(read(s("groups/g1/agenda_day_info/2026-07-14")), (docstore::Map {{s("location"), docstore::Value(s("Florence"))}}));
    // Snapshots arrive through the event loop, so the test waits up to three seconds instead of
    // checking at once. The empty check protects back() until the first one comes; the later wait
    // can omit it because this assertion has passed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty() && seen.back().count(s("2026-07-14")); }, 3000));
    await(agenda_.setDayLocation(QDate(2026, 7, 14), s("   ")));
    EXPECT_FALSE(exists(s("groups/g1/agenda_day_info/2026-07-14")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.back().empty(); }, 3000));
}

TEST_F(AgendaRepositoryTest, DeletingAnItemTakesItsFilesAndCommentsEvenWhenAFileIsAlreadyGone)
{
    AgendaItem item;
    item.title = s("Opera");
    const QString id = await(agenda_.addItem(item));
    const QString kept = await(agenda_.uploadAttachment(id, QByteArray("pdf"), s("Ticket (1).pdf"), s("application/pdf")));
    // The path is built from the group id, the item id and the cleaned file name, which is why a
    // second upload under the same name reaches the same file.
    EXPECT_EQ(kept, s("agenda/g1/") + id + s("/Ticket__1_.pdf"));
    // The same name again replaces the file and keeps one path.
    EXPECT_EQ(await(agenda_.uploadAttachment(id, QByteArray("pdf2"), s("Ticket (1).pdf"), s("application/pdf"))), kept);
    EXPECT_EQ(read(s("groups/g1/agenda/") + id).at(s("attachmentPaths")).toArray().size(), 1u);
    // Adds a path with no file behind it, directly in the store. arrayUnion keeps the real path
    // beside it, so deleteItem meets one file that exists and one that doesn't, and must carry on
    // past the latter.
    docstore::Map gone;
    gone[s("attachmentPaths")] = docstore::FieldValue::arrayUnion(docstore::Array {docstore::Value(s("agenda/g1/") + id + s("/missing.pdf"))});
    await(store().doc(s("groups/g1/agenda/") + id).update(gone));
    await(agenda_.addComment(id, s("Black tie")));

    await(agenda_.deleteItem(id));
    EXPECT_FALSE(exists(s("groups/g1/agenda/") + id));
    // Comments sit in a collection of their own beneath the item, so the item's absence alone
    // doesn't prove that they are gone.
    EXPECT_TRUE(await(store().collection(s("groups/g1/agenda/") + id + s("/comments")).get()).empty());
}

} // namespace agenda_records_test
