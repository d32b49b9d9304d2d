/*
 * Runs the net-worth repository against the fixture's document store, then checks how the item and
 * loan records are read and written without a store. Repository cases seed raw documents with put,
 * call one operation as the signed-in user, and read the stored maps back, so the stored form
 * itself is under test. An accepted invitation is followed into two linked items, a declined one
 * into a status change, and an accepted proposal into new field values plus a history entry.
 * Refusals are compared by message and by the documents staying as seeded. The record cases feed
 * sparse and wrongly typed maps to fromJson and expect defaults.
 */
#include "app/features/net_worth/models/loan_details.h"
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/clock.h"
#include "platform/core/service_error.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;

namespace {

using testing_support::s;

// The message a failed task ends with; empty when it succeeds.
QString failureOf(QCoro::Task<>&& task)
{
    // Only platform::ServiceError becomes text; any other exception passes through to the calling
    // test. A ServiceError with an empty message would look like success here.
    try {
        await(std::move(task));
    } catch (const platform::ServiceError& e) {
        return e.message();
    }
    return {};
}

// Serves both as seed data and as expected value. Whole maps are compared, so the number types
// matter: the amount owed and the term are integers, while the rate is a double.
Map loanMap()
{
    Map overpayment;
    overpayment[s("id")] = s("1700000000000");
    overpayment[s("date")] = docstore::Timestamp::fromMillis(1700000000000);
    overpayment[s("amount")] = 500.0;
    Map loan;
    loan[s("principalAmount")] = qint64(150000);
    loan[s("annualPercentageRate")] = 4.25;
    loan[s("termMonths")] = qint64(300);
    loan[s("repaymentType")] = s("interestOnly");
    loan[s("paymentFrequency")] = s("monthly");
    loan[s("hasEarlyRepaymentCharge")] = true;
    // The single overpayment of 500 is what the loan reading test later expects to find at index
    // 0.
    loan[s("overpayments")] = Array{Value(overpayment)};
    return loan;
}

// Gives each repository test three accounts: the item's owner, an outsider, and the user who acts.
class NetWorthRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        owner_ = signUp(s("olive@example.com")).uid;
        other_ = signUp(s("mallory@example.com")).uid;
        // Must stay the last signUp: the tests call the repository as this account and expect it
        // to be the signed-in one.
        me_ = signUp(s("me@example.com")).uid;
    }

    // The owner's item with an open invitation for the signed-in user.
    Map invitedItem()
    {
        Map asset;
        asset[s("provider")] = s("Harbour Bank");
        asset[s("expectedGrowthPercent")] = qint64(3);
        Map item;
        item[s("userId")] = owner_;
        item[s("name")] = s("Cottage");
        item[s("type")] = s("secondProperty");
        item[s("currentValue")] = qint64(200000);
        item[s("notes")] = s("Deeds in the safe");
        // The owner holds 70, so the mirrored copy made on acceptance must carry the remaining 30.
        item[s("ownerShare")] = qint64(70);
        item[s("coOwnerUid")] = me_;
        item[s("coOwnerEmail")] = s("me@example.com");
        item[s("coOwnerRelationship")] = s("sibling");
        // Pending is the state from which the tests accept or decline; a seeded "accepted" is
        // refused instead.
        item[s("coOwnerStatus")] = s("pending");
        item[s("loanDetails")] = loanMap();
        item[s("assetDetails")] = asset;
        return item;
    }

    // Finds items by their userId field, because the id of a mirrored copy is not known to the
    // test in advance.
    std::vector<docstore::DocumentSnapshot> itemsOf(const QString& uid)
    {
        const docstore::Query query = store().collection(s("netWorthItems")).where(s("userId"), docstore::Op::Equal, uid);
        return await(query.get()).docs();
    }

    // History entries live in a subcollection under the item. The query asks for no order, so a
    // caller expecting several entries should search them rather than rely on an index.
    std::vector<docstore::DocumentSnapshot> historyOf(const QString& itemId)
    {
        return await(store().doc(s("netWorthItems/") + itemId).collection(s("history")).get()).docs();
    }

    NetWorthRepository repo;
    QString owner_, other_, me_;
};

} // namespace

TEST_F(NetWorthRepositoryTest, AcceptingWritesTheMirroredCopyAndLinksBothInOneCommit)
{
    put(s("netWorthItems/cottage"), invitedItem());

    // The second and third arguments describe the owner and end up as the copy's coOwnerEmail and
    // coOwnerUid; the accepting user comes from the session.
    await(repo.acceptCoOwnership(s("cottage"), s("olive@example.com"), owner_));

    const std::vector<docstore::DocumentSnapshot> mine = itemsOf(me_);
    ASSERT_EQ(mine.size(), 1u);
    const Map copy = mine[0].data();
    EXPECT_EQ(copy.at(s("name")).toString(), s("Cottage"));
    EXPECT_EQ(copy.at(s("type")).toString(), s("secondProperty"));
    EXPECT_DOUBLE_EQ(copy.at(s("currentValue")).toDouble(), 200000);
    EXPECT_EQ(copy.at(s("notes")).toString(), s("Deeds in the safe"));
    // The share is seen from the copy's side: 100 - 70 = 30. The owner's document keeps its 70, as
    // checked below.
    EXPECT_DOUBLE_EQ(copy.at(s("ownerShare")).toDouble(), 30);
    EXPECT_EQ(copy.at(s("coOwnerUid")).toString(), owner_);
    EXPECT_EQ(copy.at(s("coOwnerEmail")).toString(), s("olive@example.com"));
    EXPECT_EQ(copy.at(s("coOwnerRelationship")).toString(), s("sibling"));
    EXPECT_EQ(copy.at(s("coOwnerStatus")).toString(), s("accepted"));
    // The fallback of true makes this strict: a value that is not a bool would read as true and
    // fail, so false must really be stored.
    EXPECT_FALSE(copy.at(s("coOwnerMirrored")).toBool(true));
    EXPECT_EQ(copy.at(s("linkedItemId")).toString(), s("cottage"));
    EXPECT_EQ(copy.at(s("loanDetails")), Value(loanMap())); // the stored maps, not re-encoded
    EXPECT_EQ(copy.at(s("assetDetails")).toMap().at(s("provider")).toString(), s("Harbour Bank"));
    EXPECT_TRUE(copy.at(s("createdAt")).isTimestamp());
    // Accepting starts the copy without any history entry.
    EXPECT_TRUE(historyOf(mine[0].id()).empty());

    const docstore::DocumentSnapshot owner = await(store().doc(s("netWorthItems/cottage")).get());
    EXPECT_EQ(owner.get("coOwnerStatus").toString(), s("accepted"));
    EXPECT_TRUE(owner.get("coOwnerMirrored").toBool());
    // The link runs both ways: the copy names "cottage", and the owner's item names the id the
    // copy was given.
    EXPECT_EQ(owner.get("linkedItemId").toString(), mine[0].id());
    EXPECT_DOUBLE_EQ(owner.get("ownerShare").toDouble(), 70);
    // Written by the same commit: neither half can exist without the other.
    EXPECT_EQ(owner.version(), mine[0].version());

    // Reading back through the repository shows that the maps copied in raw form still decode into
    // the typed model.
    const std::optional<NetWorthItem> read = await(repo.getItem(mine[0].id()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userId, me_);
    ASSERT_TRUE(read->loanDetails);
    EXPECT_EQ(read->loanDetails->repaymentType, LoanRepaymentType::interestOnly);
    EXPECT_EQ(read->coOwnerRelationship, Relationship::sibling);
}

TEST_F(NetWorthRepositoryTest, AcceptingAnItemWithoutShareOrOptionalFieldsGivesTheCopyNoneOfThem)
{
    Map item;
    item[s("userId")] = owner_;
    // No coOwnerStatus is set, and acceptance still goes through: naming the user in coOwnerUid is
    // enough when the item is not already accepted.
    item[s("coOwnerUid")] = me_;
    item[s("notes")] = Value(); // null is no notes
    put(s("netWorthItems/bare"), item);

    await(repo.acceptCoOwnership(s("bare"), s("Olive"), owner_));

    const std::vector<docstore::DocumentSnapshot> mine = itemsOf(me_);
    ASSERT_EQ(mine.size(), 1u);
    const Map copy = mine[0].data();
    // A missing ownerShare reads as 100 in the model, which leaves 100 - 100 = 0 for the co-owner.
    EXPECT_DOUBLE_EQ(copy.at(s("ownerShare")).toDouble(), 0);
    EXPECT_EQ(copy.at(s("name")).toString(), QString());
    EXPECT_EQ(copy.at(s("type")).toString(), s("otherAsset"));
    // With -1 as the fallback, a value that is not a number would show up as -1, so this proves a
    // stored 0.
    EXPECT_DOUBLE_EQ(copy.at(s("currentValue")).toDouble(-1), 0);
    EXPECT_EQ(copy.at(s("coOwnerEmail")).toString(), s("Olive"));
    // These keys must be left out altogether; a key holding null would still be counted and fail.
    for (const char* absent : {"notes", "coOwnerRelationship", "loanDetails", "assetDetails"})
        EXPECT_EQ(copy.count(s(absent)), 0u) << absent;
}

TEST_F(NetWorthRepositoryTest, AnswersNotMeantForTheUserAreRefusedAndWriteNothing)
{
    Map forSomeoneElse = invitedItem();
    forSomeoneElse[s("coOwnerUid")] = other_;
    put(s("netWorthItems/theirs"), forSomeoneElse);
    // This item does name the signed-in user, so it gets past the authorisation check and is
    // stopped by its status alone.
    Map accepted = invitedItem();
    accepted[s("coOwnerStatus")] = s("accepted");
    accepted[s("coOwnerMirrored")] = true;
    put(s("netWorthItems/done"), accepted);
    Map damaged = invitedItem();
    damaged[s("coOwnerUid")] = qint64(7); // names nobody
    put(s("netWorthItems/damaged"), damaged);

    // One row is one answer to one item; accept selects between acceptCoOwnership and
    // rejectCoOwnership.
    struct Case {
        const char* item;
        bool accept;
        const char* message;
    };
    const Case cases[] = {
        {"missing", true, "Item not found"},
        {"theirs", true, "Not authorised to accept this co-ownership invitation"},
        {"damaged", true, "Not authorised to accept this co-ownership invitation"},
        {"done", true, "This co-ownership invitation has already been accepted"},
        {"missing", false, "Item not found"},
        {"theirs", false, "Not authorised to decline this co-ownership invitation"},
    };
    for (const Case& c : cases) {
        const QString id = s(c.item);
        // Every row must fail: a call that succeeded would give an empty message and miss the
        // expected text.
        const QString message = c.accept ? failureOf(repo.acceptCoOwnership(id, s("olive@example.com"), owner_))
                                         : failureOf(repo.rejectCoOwnership(id));
        EXPECT_EQ(message, s(c.message)) << c.item << (c.accept ? " accept" : " decline");
    }
    EXPECT_TRUE(itemsOf(me_).empty());
    // Comparing whole maps catches any stray write, even a lone changed timestamp.
    EXPECT_EQ(read(s("netWorthItems/theirs")), forSomeoneElse);
    EXPECT_EQ(read(s("netWorthItems/done")), accepted);
    // The slash would split the id into two path segments. Only a non-empty failure message is
    // required, not a particular wording.
    EXPECT_EQ(failureOf(repo.acceptCoOwnership(s("a/b"), s("x"), owner_)).isEmpty(), false);
}

TEST_F(NetWorthRepositoryTest, DecliningMarksTheOwnersItemRejected)
{
    put(s("netWorthItems/cottage"), invitedItem());
    await(repo.rejectCoOwnership(s("cottage")));
    const Map owner = read(s("netWorthItems/cottage"));
    EXPECT_EQ(owner.at(s("coOwnerStatus")).toString(), s("rejected"));
    EXPECT_TRUE(owner.at(s("updatedAt")).isTimestamp());
    // Declining changes the status but keeps the co-owner's uid on the item, and no copy is
    // created for the user who declined.
    EXPECT_EQ(owner.at(s("coOwnerUid")).toString(), me_);
    EXPECT_TRUE(itemsOf(me_).empty());
}

TEST_F(NetWorthRepositoryTest, AnAcceptedProposalUpdatesTheItemWithAHistoryNoteAndItsLoan)
{
    Map mine;
    mine[s("userId")] = me_;
    mine[s("name")] = s("Cottage");
    mine[s("type")] = s("secondProperty");
    mine[s("currentValue")] = qint64(60000);
    mine[s("notes")] = s("old notes");
    mine[s("coOwnerUid")] = owner_;
    Map oldLoan;
    oldLoan[s("principalAmount")] = qint64(1000);
    // A key that loanMap does not have, planted to tell replacing the loan apart from merging into
    // it.
    oldLoan[s("collateral")] = s("the barn");
    mine[s("loanDetails")] = oldLoan;
    put(s("netWorthItems/copy"), mine);

    // After the id and the loan come the new name, the item's notes, the type name, the value and
    // last the note for the history entry.
    await(repo.applyUpdateProposal(s("copy"), loanMap(), s("Sea cottage"), std::nullopt, s("mortgageSecondary"),
        61000.5, s("Revalued")));
    Map item = read(s("netWorthItems/copy"));
    EXPECT_EQ(item.at(s("name")).toString(), s("Sea cottage"));
    EXPECT_EQ(item.at(s("type")).toString(), s("mortgageSecondary"));
    EXPECT_DOUBLE_EQ(item.at(s("currentValue")).toDouble(), 61000.5);
    EXPECT_TRUE(item.at(s("notes")).isNull()); // no notes clears them
    // The whole loan map is replaced, in its stored form.
    EXPECT_EQ(LoanDetails::fromJson(item.at(s("loanDetails")).toMap()), LoanDetails::fromJson(loanMap()));
    // A merge would have left "the barn" in place, so zero here proves the old map is gone.
    EXPECT_EQ(item.at(s("loanDetails")).toMap().count(s("collateral")), 0u);
    std::vector<docstore::DocumentSnapshot> history = historyOf(s("copy"));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].get("notes").toString(), s("Revalued"));
    EXPECT_DOUBLE_EQ(history[0].get("value").toDouble(), 61000.5);
    EXPECT_TRUE(history[0].get("recordedAt").isTimestamp());

    // Without a note or a loan: the co-owner's default note, the loan kept;
    // an unknown type name becomes otherAsset.
    await(repo.applyUpdateProposal(s("copy"), std::nullopt, s("Sea cottage"), s("new notes"), s("Car"), 62000,
        std::nullopt));
    // The earlier map is a copy of the document at that time and has to be read again after the
    // second update.
    item = read(s("netWorthItems/copy"));
    // Type names are matched with their case: "Car" is unknown, whereas "car" would be a valid
    // type.
    EXPECT_EQ(item.at(s("type")).toString(), s("otherAsset"));
    EXPECT_EQ(item.at(s("notes")).toString(), s("new notes"));
    EXPECT_EQ(LoanDetails::fromJson(item.at(s("loanDetails")).toMap()), LoanDetails::fromJson(loanMap()));
    history = historyOf(s("copy"));
    ASSERT_EQ(history.size(), 2u);
    // Gathers the notes of both entries and searches them, since the query does not fix which one
    // comes first.
    QStringList notes;
    for (const docstore::DocumentSnapshot& entry : history)
        notes << entry.get("notes").toString();
    EXPECT_TRUE(notes.contains(s("Accepted update from co-owner")));
}

TEST_F(NetWorthRepositoryTest, AProposalForAnItemThatIsNotTheUsersOwnIsRefused)
{
    put(s("netWorthItems/cottage"), invitedItem()); // the owner's, only shared with me
    // Being named as co-owner is not enough: a proposal may be applied only by the user in the
    // item's userId.
    EXPECT_EQ(failureOf(repo.applyUpdateProposal(s("cottage"), std::nullopt, s("Mine now"), std::nullopt,
                  s("cash"), 1, std::nullopt)),
        s("Not authorised to apply this update"));
    EXPECT_EQ(failureOf(repo.applyUpdateProposal(s("missing"), std::nullopt, s("x"), std::nullopt, s("cash"), 1,
                  std::nullopt)),
        s("Item not found"));
    // Neither refusal may leave a trace, so the item is compared in full and its history must be
    // empty.
    EXPECT_EQ(read(s("netWorthItems/cottage")), invitedItem());
    EXPECT_TRUE(historyOf(s("cottage")).empty());

    // Signing out comes last because the refusals above depend on a signed-in user. From here the
    // error type is checked instead of a message.
    signOut();
    EXPECT_THROW(await(repo.acceptCoOwnership(s("cottage"), s("x"), owner_)), NoUserLoggedInError);
    EXPECT_THROW(await(repo.rejectCoOwnership(s("cottage"))), NoUserLoggedInError);
}

TEST(NetWorthRecords, DocumentsReadWithTheirDefaultsAndNeverFailOnAWrongShape)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    // Missing dates default to the current time, so the clock is fixed to let them be compared
    // exactly with now.
    Clock::setFixed(now);

    Map onlyName;
    onlyName[s("name")] = s("Watch");
    const NetWorthItem plain = NetWorthItem::fromJson(s("w"), onlyName);
    EXPECT_EQ(plain.id, s("w"));
    EXPECT_EQ(plain.type, NetWorthItemType::otherAsset);
    EXPECT_DOUBLE_EQ(plain.currentValue, 0);
    // An item without ownerShare counts as wholly owned by its owner.
    EXPECT_DOUBLE_EQ(plain.ownerShare, 100);
    EXPECT_EQ(plain.coOwnerRelationship, Relationship::other);
    EXPECT_FALSE(plain.coOwnerUid || plain.loanDetails || plain.assetDetails);
    EXPECT_EQ(plain.createdAt, now);
    EXPECT_EQ(plain.updatedAt, now);

    EXPECT_EQ(netWorthItemTypeFromFirestore(s("Car")), NetWorthItemType::otherAsset);
    EXPECT_EQ(netWorthItemTypeFromFirestore(s("car")), NetWorthItemType::car);
    EXPECT_EQ(netWorthItemTypeName(NetWorthItemType::otherPotential), s("otherPotential"));

    // Each field holds the wrong type for its key; reading must fall back field by field rather
    // than throw.
    Map damaged;
    damaged[s("userId")] = qint64(4);
    damaged[s("currentValue")] = s("lots");
    damaged[s("ownerShare")] = s("half");
    damaged[s("loanDetails")] = s("not a map");
    // A plain integer is not a timestamp, so createdAt falls back to the fixed clock instead of a
    // moment in 1970.
    damaged[s("createdAt")] = qint64(12);
    const NetWorthItem odd = NetWorthItem::fromJson(s("d"), damaged);
    EXPECT_EQ(odd.userId, QString());
    EXPECT_DOUBLE_EQ(odd.currentValue, 0);
    EXPECT_DOUBLE_EQ(odd.ownerShare, 100);
    EXPECT_FALSE(odd.loanDetails);
    EXPECT_EQ(odd.createdAt, now);
    // The fixed time is shared through static calls and would leak into later tests. The checks
    // above are EXPECT, not ASSERT, so a failed one still lets this line run.
    Clock::reset();
}

TEST(NetWorthRecords, LoanDetailsKeepTheirStoredFormAndReadMissingKeysAsDefaults)
{
    const LoanDetails full = LoanDetails::fromJson(loanMap());
    EXPECT_DOUBLE_EQ(full.principalAmount, 150000);
    EXPECT_EQ(full.termMonths, 300);
    EXPECT_EQ(full.repaymentType, LoanRepaymentType::interestOnly);
    ASSERT_EQ(full.overpayments.size(), 1u);
    EXPECT_DOUBLE_EQ(full.overpayments[0].amount, 500);
    // Writing and reading again must lose nothing, the overpayment included.
    EXPECT_EQ(LoanDetails::fromJson(full.toJson()), full);
    const Map written = full.toJson();
    // Optional fields that were never set are omitted from the written map, not stored as null or
    // 0.
    for (const char* absent : {"arrangementFee", "otherFees", "startDate", "regularPaymentAmount", "collateral"})
        EXPECT_EQ(written.count(s(absent)), 0u) << absent;
    // The term has to stay an integer in storage; writing 300.0 would change the stored type
    // though the number is equal.
    EXPECT_TRUE(written.at(s("termMonths")).isInteger());

    // "InterestOnly" differs from the stored name only in its first letter, and "daily" is not a
    // known frequency; both fall back to defaults.
    Map odd;
    odd[s("repaymentType")] = s("InterestOnly");
    odd[s("paymentFrequency")] = s("daily");
    // A list entry that is not a map is dropped, not turned into an overpayment of 0.
    odd[s("overpayments")] = Array{Value(s("junk"))};
    const LoanDetails defaults = LoanDetails::fromJson(odd);
    EXPECT_DOUBLE_EQ(defaults.principalAmount, 0);
    EXPECT_EQ(defaults.repaymentType, LoanRepaymentType::capitalAndInterest);
    EXPECT_EQ(defaults.paymentFrequency, PaymentFrequency::monthly);
    EXPECT_TRUE(defaults.overpayments.empty());
    // An empty list is left out on writing, so reading and saving such a loan adds no overpayments
    // key.
    EXPECT_EQ(defaults.toJson().count(s("overpayments")), 0u);
}
