// A member's trip record screen on a real server on 127.0.0.1 with its own
// rules. Amy administers the trip "Lisbon"; Ben and Cy are its members; Eve
// is in nothing. Each runs the record screen's state on their own computer.

#include "app/features/trip_admin/screens/trip_member_detail_state.h"

#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/trip_encryption_service.h"
#include "platform/docstore/field_value.h"
#include "tests/support/test_support.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_member_detail_server_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kGroup = QStringLiteral("g1");
const QString kBase = QStringLiteral("groups/g1");

class TripMemberDetailServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone; without this check
        // the lines below would still run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        amy_ = withDevice(anotherComputer(s("amy@example.com")));
        ben_ = withDevice(anotherComputer(s("ben@example.com")));
        cy_ = withDevice(anotherComputer(s("cy@example.com")));
        eve_ = withDevice(anotherComputer(s("eve@example.com")));
        Map group {{s("name"), Value(s("Lisbon"))}, {s("type"), Value(s("trip"))}, {s("createdBy"), Value(amy_->uid)}};
        group[s("members")] = Array {Value(amy_->uid)};
        group[s("admins")] = Array {Value(amy_->uid)};
        await(amy_->store->doc(kBase).set(group));
        Map joined;
        // Amy creates the group alone and adds the other two in a second write. The union appends
        // to the stored array, so her own uid stays in it, and update leaves the name, type and
        // admins as they were.
        joined[s("members")] = docstore::FieldValue::arrayUnion(Array {Value(ben_->uid), Value(cy_->uid)});
        await(amy_->store->doc(kBase).update(joined));
    }
    void TearDown() override
    {
        // The loop holds pointers to the owning pointers so that it can skip empty ones, which
        // remain when SetUp returned early. Keys are cleared on each computer while it still
        // exists, hence before the resets.
        for (std::unique_ptr<Computer>* c : {&amy_, &ben_, &cy_, &eve_}) {
            if (*c)
                on(**c, [] { await(EncryptionKeyService::instance().clear()); });
        }
        amy_.reset();
        ben_.reset();
        cy_.reset();
        eve_.reset();
        TwoPeopleOnAServer::TearDown();
    }

    std::unique_ptr<Computer> withDevice(std::unique_ptr<Computer> c)
    {
        // Each call makes a fresh storage, so a key kept on one computer cannot be found on
        // another.
        c->registry.add<platform::SecureStorage>(
            QString::fromLatin1(platform::plugins::kSecureStorage), std::make_shared<MemorySecureStorage>());
        return c;
    }

    TripMemberDetailArgs bensRecord(bool admin, bool member) const
    {
        // The two flags are what the viewer claims and are not looked up in the group, which lets
        // a test pass false claims. The record is Ben's whoever opens it.
        TripMemberDetailArgs args;
        args.groupId = kGroup;
        args.groupName = s("Lisbon");
        args.memberUid = ben_->uid;
        args.memberName = s("Ben Okafor");
        args.viewerIsAdmin = admin;
        args.viewerIsMember = member;
        return args;
    }
    static TripMemberDetailBackend unlocked()
    {
        // Starts from the real backend and replaces just the unlock check and the authentication
        // prompt, so loading and saving still go to the server.
        TripMemberDetailBackend backend = defaultTripMemberDetailBackend();
        backend.isUnlocked = [] { return true; };
        backend.authenticate = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
        return backend;
    }
    static TripProfile withVisa(TripProfile record, const char* number)
    {
        // The visa is replaced whole, while the record's other sections pass through unchanged.
        TripVisa visa;
        visa.type = s("Tourist");
        visa.number = s(number);
        record.visa = visa;
        return record;
    }
    QString profile() const { return kBase + s("/trip_profiles/") + ben_->uid; }

    std::unique_ptr<Computer> amy_;
    std::unique_ptr<Computer> ben_;
    std::unique_ptr<Computer> cy_;
    std::unique_ptr<Computer> eve_;
};

QCoro::Task<> tripMemberServerWriting(std::shared_ptr<docstore::DocumentStore> store, QString path, Map data)
{
    // The arguments are taken by value and the reference is a named local because the coroutine
    // suspends below; its frame then keeps them alive until the write has finished.
    const docstore::DocumentReference doc = store->doc(path);
    co_await doc.set(std::move(data), docstore::SetOptions::merge());
}

QCoro::Task<> tripMemberServerGetting(std::shared_ptr<docstore::DocumentStore> store, QString path)
{
    const docstore::DocumentReference doc = store->doc(path);
    // The document is dropped since callers look at nothing but the error code.
    static_cast<void>(co_await doc.get());
}

} // namespace

TEST_F(TripMemberDetailServerTest, OnlyTheMemberAndTheAdministratorsReachTheRecordAndTheMemberConfirmsWhatWasEnteredForThem)
{
    // Ben fills in his visa.
    on(*ben_, [&] {
        // Each block builds its own state and loads it, so what one person sees of another's work
        // has come through the server.
        TripMemberDetailState state(bensRecord(false, true), unlocked());
        await(state.load());
        ASSERT_TRUE(state.mayEdit());
        // An empty string means the save succeeded; a failure comes back as a non-empty message.
        EXPECT_EQ(await(state.saveSection(withVisa(state.baseRecord(), "V-1"), s("visa"))), QString());
    });

    // Amy reads it, decrypted under the group's key, and enters his
    // communication on his behalf.
    on(*amy_, [&] {
        TripMemberDetailState state(bensRecord(true, false), unlocked());
        await(state.load());
        ASSERT_TRUE(state.record());
        EXPECT_EQ(state.record()->visa->number, s("V-1"));
        // Starting from the loaded record carries Ben's visa along, and the section key passed to
        // saveSection says which part is being saved.
        TripProfile record = state.baseRecord();
        TripCommunication c;
        c.localSimDetails = s("Vodafone PT");
        record.communication = c;
        EXPECT_EQ(await(state.saveSection(record, s("communication"))), QString());
    });

    // Cy and Eve, even claiming to administer the trip, are refused by the
    // server as by the screen.
    for (Computer* who : {cy_.get(), eve_.get()}) {
        on(*who, [&] {
            // Both claim the administrator flag here, yet neither is in the group's admins array,
            // so the load must end with no record.
            TripMemberDetailState state(bensRecord(true, false), unlocked());
            await(state.load());
            EXPECT_FALSE(state.mayView());
            EXPECT_FALSE(state.record());
            EXPECT_FALSE(await(state.saveSection(withVisa(state.baseRecord(), "FORGED"), s("visa"))).isEmpty());
            const Map forged {{s("visa"), Value(Map {{s("type"), Value(s("Forged"))}})}};
            // These two calls go straight to the store, past the screen's state, so the refusal
            // they check can only be the server's.
            EXPECT_EQ(errorCodeOf(tripMemberServerWriting(who->store, profile(), forged)), s("permission-denied"));
            EXPECT_EQ(errorCodeOf(tripMemberServerGetting(who->store, profile())), s("permission-denied"));
        });
    }

    // Ben is told, sees the pending banner and validates; his notice is
    // archived once nothing waits.
    on(*ben_, [&] {
        TripMemberDetailState state(bensRecord(false, true), unlocked());
        await(state.load());
        ASSERT_TRUE(state.record());
        // The type is still "Tourist" and not "Forged", which shows that neither refused write
        // reached the document.
        EXPECT_EQ(state.record()->visa->type, s("Tourist"));
        EXPECT_EQ(state.record()->communication->localSimDetails, s("Vodafone PT"));
        EXPECT_TRUE(state.showsPendingBanner());
        EXPECT_EQ(state.status(s("communication")), ValidationStatus::adminEntered);
        const AppNotificationRepository inbox;
        std::vector<AppNotification> notices = await(inbox.getAll());
        // Exactly one notice: Amy's entry raised it, while Ben's save of his own visa raised none.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices.front().type, s("trip_admin_entered"));
        EXPECT_EQ(notices.front().senderUid, amy_->uid);

        // Communication is the one section waiting, so validating it clears the banner and
        // archives the single notice in the same step.
        EXPECT_EQ(await(state.validate(s("communication"))), QString());
        EXPECT_FALSE(state.showsPendingBanner());
        EXPECT_EQ(state.status(s("communication")), ValidationStatus::memberValidated);
        EXPECT_TRUE(await(inbox.getArchived()).size() == 1u);
    });
    // Amy cannot validate for him.
    on(*amy_, [&] {
        TripMemberDetailState state(bensRecord(true, false), unlocked());
        await(state.load());
        EXPECT_FALSE(await(state.validate(s("visa"))).isEmpty());
    });
}

TEST_F(TripMemberDetailServerTest, AnAdministratorsOpenRecordShowsTheirEntryAwaitingReviewAndFollowsTheMembersValidation)
{
    on(*ben_, [&] {
        TripMemberDetailState state(bensRecord(false, true), unlocked());
        await(state.load());
        EXPECT_EQ(await(state.saveSection(withVisa(state.baseRecord(), "V-1"), s("visa"))), QString());
    });

    // Amy's screen stays open from her entry to Ben's validation.
    std::unique_ptr<TripMemberDetailState> amys;
    on(*amy_, [&] {
        // The state lives outside the block because it has to stay open while Ben works on his
        // computer.
        amys = std::make_unique<TripMemberDetailState>(bensRecord(true, false), unlocked());
        await(amys->load());
        TripProfile record = amys->baseRecord();
        TripCommunication c;
        c.localSimDetails = s("Vodafone PT");
        record.communication = c;
        EXPECT_EQ(await(amys->saveSection(record, s("communication"))), QString());
        // Shown at once, without a refresh.
        EXPECT_TRUE(amys->showsPendingBanner());
        EXPECT_EQ(amys->status(s("communication")), ValidationStatus::adminEntered);
    });
    on(*ben_, [&] {
        TripMemberDetailState state(bensRecord(false, true), unlocked());
        await(state.load());
        EXPECT_EQ(await(state.validate(s("communication"))), QString());
    });
    on(*amy_, [&] {
        // Ben's change arrives on its own time, so the test waits for it, with a limit of 10000,
        // and does not call load() again. Once the banner is gone, the status and the text are
        // checked on that same state.
        EXPECT_TRUE(waitUntil([&] { return !amys->showsPendingBanner(); }, 10000));
        EXPECT_EQ(amys->status(s("communication")), ValidationStatus::memberValidated);
        EXPECT_EQ(amys->record()->communication->localSimDetails, s("Vodafone PT"));
        // Destroyed here so that the state ends on Amy's computer, not after the block has left
        // it.
        amys.reset();
    });
}

} // namespace trip_member_detail_server_test

