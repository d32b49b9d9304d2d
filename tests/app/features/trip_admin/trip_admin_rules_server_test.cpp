// Who may reach a trip group's own records, on a real server on 127.0.0.1
// with its own rules. Amy administers the trip "Lisbon"; Ben and Cy are its
// members; Eve is in nothing. Each member's profile and bookings are theirs
// and Amy's (the others get a booking by id, never list them); kit lists and
// medical records are the member's; the group's information, bookings and
// suggested kit are everyone's to read and Amy's to write, while members add
// to the group kit list and tick it off.

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/shared/services/trip_encryption_service.h"
#include "platform/docstore/field_value.h"
#include "platform/storage/remote/remote_object_storage.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_admin_rules_server_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Reads the literal as UTF-8, which the accented meeting point further down needs; Latin-1 would
// garble it.
QString s(const char* text) { return QString::fromUtf8(text); }

// The code expected for refusals by the document rules and the storage rules alike.
const QString kDenied = QStringLiteral("permission-denied");
const QString kGroup = QStringLiteral("g1");
// Has to name the same group as kGroup: the repository is given the id, while direct reads and
// writes use this path.
const QString kBase = QStringLiteral("groups/g1");

// A booking as a raw map, for writing past the repository. Two calls with the same title give the
// same fields, which the move test relies on when it rebuilds a stored booking.
Map bookingFields(const char* title)
{
    Map b {{s("type"), Value(s("transport"))}, {s("title"), Value(s(title))}, {s("transportMode"), Value(s("ferry"))},
        {s("date"), Value(docstore::Timestamp::fromMillis(1780000000000))}};
    // Only text here: the folder is "ben", not his uid, and no file is uploaded for it. The move
    // test checks that it arrives unchanged.
    b[s("documentStoragePath")] = s("trip_documents/g1/ben/ferry.pdf");
    // The server fills this in at each write, so a moved booking gets its own time rather than
    // that of the one it replaces.
    b[s("createdAt")] = docstore::FieldValue::serverTimestamp();
    return b;
}

// Takes the booking by value, so adding memberUids leaves the caller's map as it was.
Map asGroupBooking(Map booking, const QStringList& members)
{
    Array uids;
    for (const QString& uid : members)
        uids.emplace_back(uid);
    booking[s("memberUids")] = std::move(uids);
    return booking;
}

// One definition serves for saving and for comparing, so the emergency read is checked against
// exactly what was stored.
MedicalInfo bensMedical()
{
    MedicalInfo m;
    m.allergies = {s("Latex")};
    m.bloodType = s("AB+");
    return m;
}

// Gives four people a computer each, with their own account, services and storage, against one
// server. Code run through on() acts as that person; a test that uses a computer's store directly
// acts as its owner without on().
class TripAdminRulesServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        // A fatal assertion in the base only leaves the base's SetUp, not this one. Without this
        // check the computers would be made against a server that may not have started.
        if (HasFatalFailure())
            return;
        amy_ = withDevice(anotherComputer(s("amy@example.com")));
        ben_ = withDevice(anotherComputer(s("ben@example.com")));
        cy_ = withDevice(anotherComputer(s("cy@example.com")));
        eve_ = withDevice(anotherComputer(s("eve@example.com")));
        // The group starts with Amy as its only member and administrator; the others join in a
        // separate update below.
        Map group {{s("name"), Value(s("Lisbon"))}, {s("type"), Value(s("trip"))}, {s("createdBy"), Value(amy_->uid)}};
        group[s("members")] = Array {Value(amy_->uid)};
        group[s("admins")] = Array {Value(amy_->uid)};
        await(amy_->store->doc(kBase).set(group));
        Map joined;
        // arrayUnion adds to the stored array, so Amy stays a member: the result is Amy, Ben and
        // Cy. Eve has an account but is left out on purpose.
        joined[s("members")] = docstore::FieldValue::arrayUnion(Array {Value(ben_->uid), Value(cy_->uid)});
        await(amy_->store->doc(kBase).update(joined));
    }
    // GoogleTest calls this even when SetUp failed, so some of the computers may never have been
    // made; hence the null check.
    void TearDown() override
    {
        // The key service is a single instance in the process, so it is cleared under each
        // computer before the next test starts.
        for (std::unique_ptr<Computer>* c : {&amy_, &ben_, &cy_, &eve_}) {
            if (*c)
                on(**c, [] { await(EncryptionKeyService::instance().clear()); });
        }
        // The computers hold connections to the server, so they are released before the base takes
        // its part down.
        amy_.reset();
        ben_.reset();
        cy_.reset();
        eve_.reset();
        TwoPeopleOnAServer::TearDown();
    }

    // Takes the computer over, adds the two services the repository needs for keys and files, and
    // hands it back.
    std::unique_ptr<Computer> withDevice(std::unique_ptr<Computer> c)
    {
        // Each computer gets a store of its own, so what one person keeps in it is not found by
        // another.
        c->registry.add<platform::SecureStorage>(
            QString::fromLatin1(platform::plugins::kSecureStorage), std::make_shared<MemorySecureStorage>());
        // Built on this computer's own connection, so uploads and downloads reach the server under
        // its account.
        c->registry.add<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage),
            std::make_shared<platform::RemoteObjectStorage>(c->connection, c->cache.path()));
        return c;
    }
    // Looks the storage up when called, so it has to be called inside on(); that decides whose
    // account the request carries.
    static std::shared_ptr<platform::ObjectStorage> objects()
    {
        return PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    }
    static std::shared_ptr<platform::Functions> functions()
    {
        return PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
    }

    // Paths are built from the uid the server gave the account, since the rules compare the folder
    // with the signed-in user.
    QString profile(const Computer& c) const { return kBase + s("/trip_profiles/") + c.uid; }
    QString bookings(const Computer& c) const { return profile(c) + s("/bookings"); }
    QString kit(const Computer& c) const { return profile(c) + s("/personal_kit"); }
    QString medical(const Computer& c) const { return profile(c) + s("/medical_data/data"); }
    QString log() const { return kBase + s("/medical_access_log"); }
    // Counted as Amy, because a member's listing of the whole log is refused.
    int logEntries() { return await(amy_->store->collection(log()).get()).size(); }

    // Ben's own records, as the app makes them: his profile, a booking, a
    // kit item and his medical record.
    void bensRecords()
    {
        // The profile and medical record go through the repository, under Ben's computer. The
        // booking and kit item are written as plain maps afterwards, so that their ids, b1 and k1,
        // are known to the tests.
        on(*ben_, [&] {
            const TripAdminRepository repo;
            TripProfile p;
            p.uid = ben_->uid;
            PassportDetails passport;
            passport.number = s("B1234567");
            p.passport = passport;
            await(repo.saveProfile(kGroup, p));
            await(repo.saveMedicalToGroup(kGroup, ben_->uid, bensMedical()));
        });
        await(ben_->store->doc(bookings(*ben_) + s("/b1")).set(bookingFields("Ferry to Madeira")));
        await(ben_->store->doc(kit(*ben_) + s("/k1")).set(Map {{s("title"), Value(s("Sunhat"))}}));
    }

    // One forbidden action with the person who tries it. The computer is only pointed to; the
    // fixture owns it.
    struct Refusal {
        const char* what;
        Computer* who;
        // A function and not a ready task, because a QCoro task starts running as soon as it is
        // created. Calling it inside on() makes the request start as the right person.
        std::function<QCoro::Task<>()> attempt;
    };
    // Success fails a case just as another error code does. The checks are not fatal, so one run
    // reports every case that went wrong.
    void expectRefused(const std::vector<Refusal>& cases)
    {
        for (const Refusal& k : cases)
            on(*k.who, [&] { EXPECT_EQ(errorCodeOf(k.attempt()), kDenied) << k.what; });
    }

    std::unique_ptr<Computer> amy_;
    std::unique_ptr<Computer> ben_;
    std::unique_ptr<Computer> cy_;
    std::unique_ptr<Computer> eve_;
};

// Parameters are taken by value because a coroutine may resume after the caller's arguments are
// gone. The same holds for the three helpers below.
QCoro::Task<> getting(std::shared_ptr<docstore::DocumentStore> store, QString path)
{
    const docstore::DocumentReference doc = store->doc(path);
    static_cast<void>(co_await doc.get());
}
QCoro::Task<> listing(std::shared_ptr<docstore::DocumentStore> store, QString path)
{
    const docstore::CollectionReference collection = store->collection(path);
    static_cast<void>(co_await collection.get());
}
// Merging makes this one helper serve for two kinds of write: on a missing path it creates the
// document, on an existing one it changes only the fields given and keeps the rest.
QCoro::Task<> writing(std::shared_ptr<docstore::DocumentStore> store, QString path, Map data)
{
    const docstore::DocumentReference doc = store->doc(path);
    co_await doc.set(std::move(data), docstore::SetOptions::merge());
}
QCoro::Task<> removing(std::shared_ptr<docstore::DocumentStore> store, QString path)
{
    const docstore::DocumentReference doc = store->doc(path);
    co_await doc.remove();
}

} // namespace

TEST_F(TripAdminRulesServerTest, AMembersRecordsAreTheirsAndTheAdministratorsAndOthersGetABookingOnlyById)
{
    bensRecords();
    const std::shared_ptr<docstore::DocumentStore> amy = amy_->store;
    const std::shared_ptr<docstore::DocumentStore> cy = cy_->store;
    const std::shared_ptr<docstore::DocumentStore> eve = eve_->store;

    // Amy sees his profile and bookings, and copies his booking to Cy.
    on(*amy_, [&] {
        const TripAdminRepository repo;
        // Amy gets the number Ben saved, so an administrator can read a profile's contents and not
        // just find that it exists.
        EXPECT_EQ(await(repo.getProfile(kGroup, ben_->uid))->record.passport->number, s("B1234567"));
    });
    // Only Ben has saved a profile, so the listing gives 1 although the group has three members.
    EXPECT_EQ(await(amy->collection(kBase + s("/trip_profiles")).get()).size(), 1);
    EXPECT_EQ(await(amy->collection(bookings(*ben_)).get()).size(), 1);
    await(amy->doc(bookings(*cy_) + s("/copy")).set(bookingFields("Ferry to Madeira")));
    // Cy gets Ben's booking by its id, as an agenda item links it.
    EXPECT_TRUE(await(cy->doc(bookings(*ben_) + s("/b1")).get()).exists());

    const Map forged {{s("title"), Value(s("Forged"))}};
    const QString bensBooking = bookings(*ben_) + s("/b1");
    // Amy's own attempts stand among these: being administrator opens the profile and the
    // bookings, but not the kit or a direct read of the medical record.
    expectRefused({
        {"Cy lists the trip profiles", cy_.get(), [&] { return listing(cy, kBase + s("/trip_profiles")); }},
        {"Cy reads Ben's profile", cy_.get(), [&] { return getting(cy, profile(*ben_)); }},
        {"Cy writes Ben's profile", cy_.get(), [&] { return writing(cy, profile(*ben_), forged); }},
        {"Cy marks Ben's sections", cy_.get(),
            [&] {
                // The task outlives this local repository, which is destroyed as the lambda
                // returns.
                const TripAdminRepository repo;
                return repo.setAdminEnteredSections(kGroup, ben_->uid, {s("passport")});
            }},
        {"Cy lists Ben's bookings", cy_.get(), [&] { return listing(cy, bookings(*ben_)); }},
        {"Cy changes Ben's booking", cy_.get(), [&] { return writing(cy, bensBooking, forged); }},
        {"Cy copies a booking to Ben", cy_.get(), [&] { return writing(cy, bookings(*ben_) + s("/b2"), forged); }},
        {"Cy lists Ben's kit", cy_.get(), [&] { return listing(cy, kit(*ben_)); }},
        {"Cy reads Ben's medical record", cy_.get(), [&] { return getting(cy, medical(*ben_)); }},
        {"Amy reads Ben's kit", amy_.get(), [&] { return getting(amy, kit(*ben_) + s("/k1")); }},
        {"Amy lists Ben's kit", amy_.get(), [&] { return listing(amy, kit(*ben_)); }},
        {"Amy adds to Ben's kit", amy_.get(), [&] { return writing(amy, kit(*ben_) + s("/k2"), forged); }},
        {"Amy reads Ben's medical record", amy_.get(), [&] { return getting(amy, medical(*ben_)); }},
        {"Amy overwrites Ben's medical record", amy_.get(), [&] { return writing(amy, medical(*ben_), forged); }},
        {"Eve gets Ben's booking by id", eve_.get(), [&] { return getting(eve, bensBooking); }},
        {"Eve reads Ben's profile", eve_.get(), [&] { return getting(eve, profile(*ben_)); }},
        {"Eve writes herself a profile", eve_.get(), [&] { return writing(eve, profile(*eve_), forged); }},
    });
    // The forged writes would have merged a new title into this booking, so the old title shows
    // that none of them got through.
    EXPECT_EQ(await(ben_->store->doc(bensBooking).get()).data().at(s("title")).toString(), s("Ferry to Madeira"));
}

TEST_F(TripAdminRulesServerTest, TheGroupsRecordsAreReadByMembersWrittenByAdministratorsAndTheKitListTickedByAll)
{
    const std::shared_ptr<docstore::DocumentStore> amy = amy_->store;
    const std::shared_ptr<docstore::DocumentStore> cy = cy_->store;
    const std::shared_ptr<docstore::DocumentStore> eve = eve_->store;
    await(amy->doc(kBase + s("/trip_info/data")).set(Map {{s("headcount"), Value(qint64(3))}}));
    await(amy->doc(kBase + s("/suggestedKitList/s1")).set(Map {{s("title"), Value(s("Passport"))}}));
    // Only Ben is named in memberUids, yet Cy finds this booking in the listing below: the field
    // does not limit who may read it.
    await(amy->doc(kBase + s("/group_bookings/gb1")).set(asGroupBooking(bookingFields("Flight"), {ben_->uid})));
    Map tent {{s("title"), Value(s("Tent"))}, {s("addedBy"), Value(amy_->uid)}, {s("isProvided"), Value(false)},
        {s("sortOrder"), Value(qint64(0))}};
    await(amy->doc(kBase + s("/groupKitList/t1")).set(tent));

    // Read as Cy, a plain member. Each collection holds exactly the one document Amy wrote.
    for (const char* collection : {"/trip_info", "/suggestedKitList", "/group_bookings", "/groupKitList"})
        EXPECT_EQ(await(cy->collection(kBase + s(collection)).get()).size(), 1) << collection;

    // Cy adds in her own name and ticks what was provided.
    Map stove {{s("title"), Value(s("Stove"))}, {s("addedBy"), Value(cy_->uid)}, {s("isProvided"), Value(false)},
        {s("sortOrder"), Value(qint64(1))}};
    await(cy->doc(kBase + s("/groupKitList/t2")).set(stove));
    // The update carries isProvided alone. The refused cases below touch the title or sortOrder of
    // the same item, so the permission goes by field and not by document.
    await(cy->doc(kBase + s("/groupKitList/t1")).update(Map {{s("isProvided"), Value(true)}}));

    const Map forged {{s("title"), Value(s("Forged"))}};
    // The stove that was just accepted, with only addedBy changed, so a refusal can come from
    // nothing but the name.
    Map inAmysName = stove;
    inAmysName[s("addedBy")] = amy_->uid;
    expectRefused({
        {"Cy writes the trip information", cy_.get(), [&] { return writing(cy, kBase + s("/trip_info/data"), forged); }},
        {"Cy adds a suggested item", cy_.get(), [&] { return writing(cy, kBase + s("/suggestedKitList/s2"), forged); }},
        {"Cy removes a suggested item", cy_.get(), [&] { return removing(cy, kBase + s("/suggestedKitList/s1")); }},
        {"Cy adds a group booking", cy_.get(),
            [&] { return writing(cy, kBase + s("/group_bookings/gb2"), asGroupBooking(bookingFields("Bus"), {cy_->uid})); }},
        {"Cy edits the group flight", cy_.get(), [&] { return writing(cy, kBase + s("/group_bookings/gb1"), forged); }},
        {"Cy deletes the group flight", cy_.get(), [&] { return removing(cy, kBase + s("/group_bookings/gb1")); }},
        {"Cy adds kit in Amy's name", cy_.get(), [&] { return writing(cy, kBase + s("/groupKitList/t3"), inAmysName); }},
        {"Cy renames kit", cy_.get(), [&] { return writing(cy, kBase + s("/groupKitList/t1"), forged); }},
        {"Cy reorders kit", cy_.get(),
            [&] { return writing(cy, kBase + s("/groupKitList/t1"), Map {{s("sortOrder"), Value(qint64(5))}}); }},
        {"Cy deletes kit", cy_.get(), [&] { return removing(cy, kBase + s("/groupKitList/t2")); }},
        {"Eve reads the trip information", eve_.get(), [&] { return getting(eve, kBase + s("/trip_info/data")); }},
        {"Eve lists the group bookings", eve_.get(), [&] { return listing(eve, kBase + s("/group_bookings")); }},
        {"Eve adds kit", eve_.get(), [&] {
             // Eve gives her own uid, so the name is in order and the refusal comes from her not
             // being a member.
             Map hers = stove;
             hers[s("addedBy")] = eve_->uid;
             return writing(eve, kBase + s("/groupKitList/t4"), hers);
         }},
    });
    // Amy edits, reorders and deletes whatever is there.
    await(amy->doc(kBase + s("/groupKitList/t2")).update(Map {{s("sortOrder"), Value(qint64(0))}, {s("title"), Value(s("Gas stove"))}}));
    // This is the item Cy added; an administrator may change its title and order, which a member
    // may not.
    await(amy->doc(kBase + s("/groupKitList/t1")).remove());
    // t1 is deleted and t2 remains. The refused t3 and t4 would have shown up here as extra items.
    EXPECT_EQ(await(amy->collection(kBase + s("/groupKitList")).get()).size(), 1);
}

TEST_F(TripAdminRulesServerTest, AMemberMovesTheirOwnBookingToTheGroupOnlyInTheBatchThatRemovesIt)
{
    bensRecords();
    const std::shared_ptr<docstore::DocumentStore> ben = ben_->store;
    const QString own = bookings(*ben_) + s("/b1");
    // Rebuilt from the same title as b1, so it matches the stored booking apart from memberUids
    // and its creation time.
    const Map moved = asGroupBooking(bookingFields("Ferry to Madeira"), {ben_->uid, cy_->uid});

    // removeFirst only matters when removesOwn is true: it chooses whether the removal goes into
    // the batch before or after the new group booking.
    struct Attempt {
        const char* what;
        bool removeFirst;
        Map groupBooking;
        bool removesOwn;
    };
    Map changed = moved;
    changed[s("title")] = s("Business class to Tokyo");
    // Each case breaks one half of the rule: the first leaves the member's booking in place, the
    // other two remove it but put something else in the group. The order within the batch must not
    // open a way round the comparison.
    const std::vector<Attempt> refused {
        {"a group booking alone", false, moved, false},
        {"a different booking in its place", false, changed, true},
        {"a different booking, the removal first", true, changed, true},
    };
    for (const Attempt& a : refused) {
        docstore::WriteBatch batch = ben->batch();
        if (a.removeFirst && a.removesOwn)
            batch.remove(ben->doc(own));
        batch.set(ben->doc(kBase + s("/group_bookings/moved")), a.groupBooking);
        if (!a.removeFirst && a.removesOwn)
            batch.remove(ben->doc(own));
        EXPECT_EQ(errorCodeOf(batch.commit()), kDenied) << a.what;
    }
    // Two of the refused batches held the removal of this booking. It still exists, so a refused
    // batch applies none of its writes. The check is fatal because the moves below start from it.
    ASSERT_TRUE(await(ben->doc(own).get()).exists());

    // The removal first or last, the move is one step.
    for (const bool removeFirst : {true, false}) {
        // The first round moved the booking away, so the second has to put it back before it can
        // move it again.
        if (!removeFirst)
            await(ben->doc(own).set(bookingFields("Ferry to Madeira")));
        docstore::WriteBatch batch = ben->batch();
        if (removeFirst)
            batch.remove(ben->doc(own));
        // A target for each round, so that both moves create a document and the second does not
        // overwrite the first.
        const QString target = kBase + (removeFirst ? s("/group_bookings/m1") : s("/group_bookings/m2"));
        batch.set(ben->doc(target), moved);
        if (!removeFirst)
            batch.remove(ben->doc(own));
        await(batch.commit());
        EXPECT_FALSE(await(ben->doc(own).get()).exists());
        // Read as Cy, which also shows that the moved booking is open to the other members.
        const Map stored = await(cy_->store->doc(target).get()).data();
        EXPECT_EQ(stored.at(s("documentStoragePath")).toString(), s("trip_documents/g1/ben/ferry.pdf"));
    }
    // Moving Cy's booking is not his to do.
    await(amy_->store->doc(bookings(*cy_) + s("/c1")).set(bookingFields("Train")));
    docstore::WriteBatch batch = ben->batch();
    // The batch has the same shape as the move accepted above; the difference is that the booking
    // being removed lies under Cy's profile.
    batch.set(ben->doc(kBase + s("/group_bookings/m3")), asGroupBooking(bookingFields("Train"), {cy_->uid}));
    batch.remove(ben->doc(bookings(*cy_) + s("/c1")));
    EXPECT_EQ(errorCodeOf(batch.commit()), kDenied);
}

TEST_F(TripAdminRulesServerTest, OnlyAnAdministratorReadsAMedicalRecordAndEveryReadIsLoggedWithIt)
{
    bensRecords();
    // Returns the task unawaited, so that callers can check either its error or its result. It has
    // to be called inside on() to run as the intended person.
    const auto emergencyRead = [&](const QString& member) {
        const TripAdminRepository repo;
        return repo.accessMedicalEmergency(kGroup, member);
    };
    // Ben is refused as well, although the record is his own: the emergency way in is for
    // administrators only.
    for (Computer* who : {cy_.get(), ben_.get(), eve_.get()})
        on(*who, [&] { EXPECT_EQ(errorCodeOf(emergencyRead(ben_->uid)), kDenied); });
    // A refused read leaves no entry behind, so the log starts empty for the count below.
    EXPECT_EQ(logEntries(), 0);

    const docstore::Timestamp before = docstore::Timestamp::now();
    on(*amy_, [&] {
        EXPECT_EQ(await(emergencyRead(ben_->uid)), bensMedical());
        // Cy has no record: nothing read, nothing logged.
        EXPECT_EQ(await(emergencyRead(cy_->uid)), std::nullopt);
    });
    const docstore::Timestamp after = docstore::Timestamp::now();
    const docstore::QuerySnapshot entries = await(amy_->store->collection(log()).get());
    // Two reads by Amy but one entry, because Cy had no record. Fatal, since front() below needs
    // an entry.
    ASSERT_EQ(entries.size(), 1);
    const Map entry = entries.docs().front().data();
    EXPECT_EQ(entry.at(s("memberUid")).toString(), ben_->uid);
    EXPECT_EQ(entry.at(s("accessedByUid")).toString(), amy_->uid);
    EXPECT_TRUE(entry.at(s("emergency")).toBool());
    const std::optional<docstore::Timestamp> at = entry.at(s("accessedAt")).asTimestamp();
    ASSERT_TRUE(at);
    // One second of slack on either side allows for the entry's time and this process's clock
    // differing slightly. With before at 5000 ms, an entry at 4000 still passes and one at 3999
    // does not.
    EXPECT_LE(before.toMillis() - 1000, at->toMillis());
    EXPECT_LE(at->toMillis(), after.toMillis() + 1000);

    // Ben reads the entries about him; nobody writes the log.
    const docstore::Query bensEntries = ben_->store->collection(log()).where(s("memberUid"), docstore::Op::Equal, Value(ben_->uid));
    // Ben's query asks only for entries where he is the member, and that is allowed; Cy's listing
    // without such a filter is refused below.
    EXPECT_EQ(await(bensEntries.get()).size(), 1);
    const std::shared_ptr<docstore::DocumentStore> amy = amy_->store;
    const std::shared_ptr<docstore::DocumentStore> ben = ben_->store;
    const std::shared_ptr<docstore::DocumentStore> cy = cy_->store;
    // A genuine entry with one field changed, so its shape gives no other reason for the refusal.
    Map forgedEntry = entry;
    forgedEntry[s("accessedByUid")] = cy_->uid;
    // Taken from the snapshot, because the test does not choose the id of the entry.
    const QString entryPath = entries.docs().front().reference().path();
    expectRefused({
        {"Cy lists the whole log", cy_.get(), [&] { return listing(cy, log()); }},
        {"Amy adds an entry", amy_.get(), [&] { return writing(amy, log() + s("/forged"), forgedEntry); }},
        {"Amy rewrites an entry", amy_.get(), [&] { return writing(amy, entryPath, forgedEntry); }},
        {"Ben removes the entry about him", ben_.get(), [&] { return removing(ben, entryPath); }},
    });
    // Neither the forged entry nor the removal took effect: two entries would betray the first,
    // none the second.
    EXPECT_EQ(logEntries(), 1);
}

TEST_F(TripAdminRulesServerTest, TripDocumentsAreWrittenByTheirFoldersOwnerAndTheAdministratorsAndReadByMembers)
{
    // The folder is named by Ben's uid; that name is what makes the file his. The "group" folder
    // stands for no member.
    const QString bensFile = s("trip_documents/g1/") + ben_->uid + s("/ferry.pdf");
    const QString groupFile = s("trip_documents/g1/group/flight.pdf");
    on(*ben_, [&] { await(objects()->putData(bensFile, "%PDF-1.4 ben", s("application/pdf"))); });
    on(*amy_, [&] {
        await(objects()->putData(groupFile, "%PDF-1.4 group", s("application/pdf")));
        // Amy writes into Cy's folder, which an administrator may do and another member may not.
        await(objects()->putData(s("trip_documents/g1/") + cy_->uid + s("/visa.png"), "png", s("image/png")));
    });
    on(*cy_, [&] {
        EXPECT_EQ(await(objects()->getData(bensFile)), QByteArray("%PDF-1.4 ben"));
        EXPECT_EQ(await(objects()->getData(groupFile)), QByteArray("%PDF-1.4 group"));
    });
    struct Case {
        const char* what;
        Computer* who;
        std::function<QCoro::Task<>()> attempt;
    };
    // Captures nothing and takes the path by value, so the running coroutine depends on neither
    // the lambda nor the caller's string. The local pointer keeps the storage alive across the
    // wait.
    const auto putting = [](QString path) -> QCoro::Task<> {
        const std::shared_ptr<platform::ObjectStorage> files = objects();
        co_await files->putData(path, "%PDF-1.4 forged", QStringLiteral("application/pdf"));
    };
    const auto deleting = [](QString path) -> QCoro::Task<> {
        const std::shared_ptr<platform::ObjectStorage> files = objects();
        co_await files->remove(path);
    };
    const auto fetching = [](QString path) -> QCoro::Task<> {
        const std::shared_ptr<platform::ObjectStorage> files = objects();
        static_cast<void>(co_await files->getData(path));
    };
    // Eve's last case uses a folder with her own uid, so owning the folder is not enough without
    // membership. Ben's file directly under g1 lies in no folder, and nothing there gives him the
    // right to write it.
    const std::vector<Case> cases {
        {"Cy writes into Ben's folder", cy_.get(), [&] { return putting(bensFile); }},
        {"Cy deletes Ben's file", cy_.get(), [&] { return deleting(bensFile); }},
        {"Ben writes into the group's folder", ben_.get(), [&] { return putting(s("trip_documents/g1/group/x.pdf")); }},
        {"Ben deletes the group's file", ben_.get(), [&] { return deleting(groupFile); }},
        {"Ben leaves a file beside the folders", ben_.get(), [&] { return putting(s("trip_documents/g1/x.pdf")); }},
        {"Eve reads Ben's file", eve_.get(), [&] { return fetching(bensFile); }},
        {"Eve writes into her own folder of the trip", eve_.get(),
            [&] { return putting(s("trip_documents/g1/") + eve_->uid + s("/x.pdf")); }},
    };
    for (const Case& k : cases)
        on(*k.who, [&] { EXPECT_EQ(errorCodeOf(k.attempt()), kDenied) << k.what; });
    // Amy replaces and removes a member's file.
    on(*amy_, [&] { await(deleting(bensFile)); });
}

TEST_F(TripAdminRulesServerTest, TheCleanUpOfAGroupInTheBinRemovesEveryTripRecordUnderTheRules)
{
    bensRecords();
    const std::shared_ptr<docstore::DocumentStore> amy = amy_->store;
    // More bookings than a page of the clean-up, and one of every record.
    docstore::WriteBatch many = amy->batch();
    // With b1 from bensRecords this makes 251 bookings, so the clean-up needs several pages, now
    // with the rules checked on each.
    for (int i = 0; i < 250; ++i)
        many.set(amy->doc(bookings(*ben_) + s("/m%1").arg(i)), bookingFields("Leg"));
    await(many.commit());
    await(amy->doc(kBase + s("/trip_info/data")).set(Map {{s("headcount"), Value(qint64(3))}}));
    await(amy->doc(kBase + s("/suggestedKitList/s1")).set(Map {{s("title"), Value(s("Passport"))}}));
    await(amy->doc(kBase + s("/groupKitList/k1")).set(Map {{s("title"), Value(s("Tent"))}, {s("addedBy"), Value(amy_->uid)}}));
    await(amy->doc(kBase + s("/group_bookings/gb1")).set(asGroupBooking(bookingFields("Flight"), {ben_->uid})));
    on(*amy_, [&] {
        const TripAdminRepository repo;
        // The record itself is of no interest; the read is made for the log entry it leaves, so
        // that the clean-up has one to remove.
        static_cast<void>(await(repo.accessMedicalEmergency(kGroup, ben_->uid)));
        await(objects()->putData(s("trip_documents/g1/group/flight.pdf"), "%PDF-1.4", s("application/pdf")));
    });
    on(*ben_, [&] { await(objects()->putData(s("trip_documents/g1/") + ben_->uid + s("/a.pdf"), "%PDF-1.4", s("application/pdf"))); });

    // Only a group in the bin is cleaned up: the members' kit lists are
    // read for nothing else.
    await(amy->doc(kBase).update(Map {{s("deleted"), Value(true)}, {s("deletedAt"), docstore::FieldValue::serverTimestamp()}}));
    // The clean-up runs as Amy, through the ordinary repository and under the same rules, not with
    // special rights on the server.
    on(*amy_, [&] {
        const TripAdminRepository repo;
        await(repo.cleanupGroupTripData(kGroup));
        // The uploaded files lie one folder below this path, so items alone would be empty even
        // before the clean-up. The prefixes, which stand for the subfolders, have to be empty as
        // well.
        EXPECT_TRUE(await(objects()->list(s("trip_documents/g1/"))).items.isEmpty());
        EXPECT_TRUE(await(objects()->list(s("trip_documents/g1/"))).prefixes.isEmpty());
    });
    for (const QString& collection : {kBase + s("/trip_profiles"), bookings(*ben_), log(), kBase + s("/groupKitList"),
             kBase + s("/suggestedKitList"), kBase + s("/group_bookings")})
        EXPECT_EQ(await(amy->collection(collection).get()).size(), 0) << collection.toStdString();
    // Read as Ben, who may see his own kit and medical record, so that an empty result means they
    // are gone.
    EXPECT_EQ(await(ben_->store->collection(kit(*ben_)).get()).size(), 0);
    EXPECT_FALSE(await(ben_->store->doc(medical(*ben_)).get()).exists());
    EXPECT_FALSE(await(amy->doc(kBase + s("/trip_info/data")).get()).exists());
}

TEST_F(TripAdminRulesServerTest, ATripIsRunThroughTheAppsRepositoryAsTheRulesAllow)
{
    const QDateTime departure = QDateTime::fromMSecsSinceEpoch(1780000000000, Qt::UTC);
    // The ids are kept outside the lambdas because Amy creates these bookings and Ben looks them
    // up later.
    QString flightId;
    QString hotelId;
    on(*amy_, [&] {
        const TripAdminRepository repo;
        TripBooking flight;
        flight.title = s("Flight to Lisbon");
        flight.date = departure;
        flight.transportMode = TransportMode::flight;
        // The upload returns the path under which the file was stored, and the booking keeps that
        // path.
        flight.documentStoragePath
            = await(repo.uploadTripDocument("%PDF-1.4 flight", s("application/pdf"), s("flight.pdf"), kGroup, s("group")));
        flight.memberUids = {ben_->uid, cy_->uid};
        flightId = await(repo.saveGroupBooking(kGroup, flight));
        TripBooking hotel;
        hotel.type = BookingType::accommodation;
        hotel.title = s("Hotel Alfama");
        hotel.date = departure;
        // Saved under Ben's uid by Amy: an administrator may book for a member, and Ben moves this
        // one to the group below.
        hotelId = await(repo.saveBooking(kGroup, ben_->uid, hotel));
        TripGroupInfo info;
        info.headcount = 3;
        info.emergencyMeetingPoints = {s("Praça do Comércio")};
        await(repo.saveGroupInfo(kGroup, info));
        SuggestedKitItem passport;
        passport.title = s("PASSPORT");
        SuggestedKitItem hat;
        hat.title = s("Hat");
        // The hat is given twice on purpose. Both are kept as separate items, so Ben accepts 3
        // below, not 2.
        await(repo.addSuggestedKitItemsBatch(kGroup, {passport, hat, hat}));
        GroupKitItem tent;
        tent.title = s("Tent");
        static_cast<void>(await(repo.addGroupKitItem(kGroup, tent)));
    });

    on(*ben_, [&] {
        const TripAdminRepository repo;
        // Accepts all, packs, and brings something for everyone.
        std::vector<SuggestedKitItem> suggested;
        // Read straight from the store so that each suggestion keeps its document id when it is
        // turned back into an item.
        const docstore::QuerySnapshot offered = await(ben_->store->collection(kBase + s("/suggestedKitList")).get());
        for (const docstore::DocumentSnapshot& doc : offered.docs())
            suggested.push_back(SuggestedKitItem::fromMap(doc.id(), doc.data()));
        EXPECT_EQ(await(repo.acceptSuggestedKitList(kGroup, ben_->uid, suggested)), 3);
        const docstore::QuerySnapshot packed = await(ben_->store->collection(kit(*ben_)).get());
        // Whichever item comes first will do; the point is that Ben may tick his own kit.
        await(repo.togglePersonalKitItemChecked(kGroup, ben_->uid, packed.docs().front().id(), true));
        GroupKitItem stove;
        stove.title = s("Stove");
        static_cast<void>(await(repo.addGroupKitItem(kGroup, stove)));
        const docstore::QuerySnapshot groupKit = await(ben_->store->collection(kBase + s("/groupKitList")).get());
        // The list holds Amy's tent and Ben's stove, so this ticks an item someone else added as
        // well as his own.
        for (const docstore::DocumentSnapshot& doc : groupKit.docs())
            await(repo.setGroupKitItemProvided(kGroup, doc.id(), true));

        // Moves the hotel Amy booked for him to the group.
        const std::optional<TripBooking> hotel = await(repo.getBooking(kGroup, ben_->uid, hotelId));
        // Fatal because the value is dereferenced next. It leaves only this lambda; the checks
        // after on() still run.
        ASSERT_TRUE(hotel);
        static_cast<void>(await(repo.promoteToGroupBooking(*hotel, kGroup, ben_->uid, {ben_->uid})));
        EXPECT_EQ(await(repo.getBooking(kGroup, ben_->uid, hotelId)), std::nullopt);

        // The flight is not his to change, nor is a member's booking to copy.
        TripBooking flight = TripBooking::fromMap(flightId, await(ben_->store->doc(kBase + s("/group_bookings/") + flightId).get()).data());
        // Any change will do here. The flight names Ben in memberUids, and that still gives him no
        // right to edit it.
        flight.seatNumber = s("1A");
        EXPECT_EQ(errorCodeOf(repo.saveGroupBooking(kGroup, flight)), kDenied);
        EXPECT_EQ(errorCodeOf(repo.saveBooking(kGroup, cy_->uid, flight)), kDenied);
        // Even an empty order is refused, so the call reaches the server instead of ending early
        // for want of items.
        EXPECT_EQ(errorCodeOf(repo.reorderGroupKitList(kGroup, {})), kDenied);
    });

    const docstore::QuerySnapshot groupBookings = await(cy_->store->collection(kBase + s("/group_bookings")).get());
    // Amy's flight and the hotel Ben moved. His refused attempts added nothing.
    EXPECT_EQ(groupBookings.size(), 2);
    const docstore::QuerySnapshot groupKit = await(cy_->store->collection(kBase + s("/groupKitList")).get());
    for (const docstore::DocumentSnapshot& doc : groupKit.docs())
        EXPECT_TRUE(doc.data().at(s("isProvided")).toBool()) << doc.id().toStdString();
    const docstore::QuerySnapshot bensKit = await(ben_->store->collection(kit(*ben_)).get());
    // The passport and the two hats. Ticking one of them changed it in place and added no item.
    EXPECT_EQ(bensKit.size(), 3);
}

} // namespace trip_admin_rules_server_test
