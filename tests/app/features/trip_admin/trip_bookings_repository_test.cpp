/*
 * Runs the trip repository against the fixture's store and file storage through two instances that
 * differ only in the uid they act for. Alice is listed among the administrators of group g1 and
 * Bob only among its members, so the same call made through each shows what a role allows. A test
 * usually writes through one instance, then reads the raw documents, the stored files or the other
 * instance to see what really changed. Refusals are compared by error code, and often followed by
 * a check that nothing was written.
 */
#include "app/features/trip_admin/repositories/trip_admin_repository.h"

#include "tests/support/app_fixture.h"

#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_bookings_repository_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

QString t(const char* text) { return QString::fromUtf8(text); }

// The tests also spell these ids out inside document and file paths, so changing one here means
// changing those paths too.
const QString kGroup = t("g1");
const QString kAdmin = t("alice");
const QString kMember = t("bob");

// The id stays empty, which is what makes a first save create a document.
TripBooking flight(const char* title, int day)
{
    TripBooking b;
    b.title = t(title);
    b.date = QDateTime(QDate(2026, 7, day), QTime(9, 30));
    b.transportMode = TransportMode::flight;
    return b;
}

QByteArray pngBytes()
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // The length has to be given: this literal starts with a zero byte, and without a length
    // QByteArray would stop there and append nothing. The result is 8 + 21 = 29 bytes, enough to
    // be known as a PNG but not a whole picture.
    bytes.append(QByteArray("\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 21));
    return bytes;
}

// Gives exactly the asked size by padding after the 9-byte header: 100 is 9 + 91. A size below 9
// cannot be met, as the header alone is longer.
QByteArray pdfBytes(qsizetype size)
{
    QByteArray bytes("%PDF-1.4\n");
    bytes.append(QByteArray(size - bytes.size(), 'x'));
    return bytes;
}

class TripBookingsRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because put() comes from it; the group must then exist
        // before a test acts as either account.
        AppFixture::SetUp();
        put(t("groups/g1"), {{t("name"), t("Alps")}, {t("admins"), Array{kAdmin}}, {t("members"), Array{kAdmin, kMember}}});
    }

    // Both instances work on the same store, so what one writes the other can read.
    TripAdminRepository admin{[] { return kAdmin; }};
    TripAdminRepository member{[] { return kMember; }};

    // Asks the store and not the repository, so a document that the repository's lists leave out
    // is counted as well.
    int documentsUnder(const QString& collection) { return await(store().collection(collection).get()).size(); }
    // Any storage error counts as "not there", so a false result does not tell a missing file from
    // a failed lookup.
    bool objectExists(const QString& path)
    {
        try {
            static_cast<void>(await(storage_->metadata(path)));
            return true;
        } catch (const platform::StorageError&) {
            return false;
        }
    }
};

TEST_F(TripBookingsRepositoryTest, SavingWithoutAnIdCreatesAndSavingAgainReplacesTheWholeBooking)
{
    TripBooking b = flight("Outbound", 1);
    b.reference = t("AB12CD");
    b.seatNumber = t("12A");
    b.id = await(member.saveBooking(kGroup, kMember, b));
    ASSERT_FALSE(b.id.isEmpty());
    const QString path = t("groups/g1/trip_profiles/bob/bookings/") + b.id;
    // Taken before the second save, to compare with the time found after it.
    const docstore::Timestamp first = *read(path).at(t("createdAt")).asTimestamp();

    // Clearing the seat shows that a save replaces the document: a merge would leave the old "12A"
    // behind.
    b.seatNumber.reset();
    b.title = t("Outbound, changed");
    EXPECT_EQ(await(member.saveBooking(kGroup, kMember, b)), b.id);
    EXPECT_EQ(documentsUnder(t("groups/g1/trip_profiles/bob/bookings")), 1);
    const Map stored = read(path);
    EXPECT_FALSE(stored.count(t("seatNumber")));
    EXPECT_EQ(stored.at(t("reference")).toString(), t("AB12CD"));
    // Not earlier is all that is asked, so both a kept and a renewed creation time pass.
    EXPECT_GE(stored.at(t("createdAt")).asTimestamp()->toDateTime(), first.toDateTime());

    EXPECT_EQ(await(admin.getBooking(kGroup, kMember, b.id))->title, t("Outbound, changed"));
    // An unknown id gives an empty result; an exception here would fail the test.
    EXPECT_FALSE(await(admin.getBooking(kGroup, kMember, t("nope"))));
}

TEST_F(TripBookingsRepositoryTest, StreamsComeByDateAndLeaveOutBookingsWithoutOne)
{
    std::vector<TripBooking> own;
    std::vector<TripBooking> shared;
    // The registrations are declared after the vectors their handlers fill, so they are destroyed
    // first and no handler is left pointing at a dead vector.
    const docstore::ListenerRegistration a
        = admin.streamBookings(kGroup, kMember, [&](const std::vector<TripBooking>& list) { own = list; });
    const docstore::ListenerRegistration b
        = member.streamGroupBookings(kGroup, [&](const std::vector<TripBooking>& list) { shared = list; });
    // Saved in the wrong order on purpose: day 9 goes in before day 1, so the expected order can
    // only come from the dates.
    await(member.saveBooking(kGroup, kMember, flight("Return", 9)));
    await(member.saveBooking(kGroup, kMember, flight("Outbound", 1)));
    // Written straight to the store to get a booking with no date field at all.
    put(t("groups/g1/trip_profiles/bob/bookings/undated"), {{t("title"), t("No date")}});
    TripBooking coach = flight("Coach", 2);
    coach.memberUids = {kAdmin, kMember};
    await(admin.saveGroupBooking(kGroup, coach));
    // The lists arrive through listeners, so the test waits for them. Three documents lie under
    // Bob by now, and two of them make the full list.
    ASSERT_TRUE(waitUntil([&] { return own.size() == 2 && shared.size() == 1; }));
    EXPECT_EQ(own[0].title, t("Outbound"));
    EXPECT_EQ(own[1].title, t("Return"));
    EXPECT_EQ(shared[0].memberUids, (QStringList{kAdmin, kMember}));
}

TEST_F(TripBookingsRepositoryTest, MovingABookingToTheGroupIsOneWriteThatKeepsItsDocumentAndLink)
{
    // The booking must carry the path the upload returns, not the name that was sent, because the
    // stored name may differ.
    const QString file = await(member.uploadTripDocument(pdfBytes(100), t("application/pdf"), t("ferry.pdf"), kGroup, kMember));
    TripBooking ferry = flight("Ferry", 3);
    ferry.transportMode = TransportMode::ferry;
    ferry.documentStoragePath = file;
    ferry.bookingUrl = t("https://example.com/ferry");
    ferry.id = await(member.saveBooking(kGroup, kMember, ferry));

    // Read right before the move so that only its own commits are counted. Going up by exactly one
    // means the group copy and the removal of the original happen together, with no moment when
    // the booking is in both places or in neither.
    const int commits = engine_->commits;
    const QString moved = await(member.promoteToGroupBooking(ferry, kGroup, kMember, {kMember, kAdmin}));
    EXPECT_EQ(engine_->commits, commits + 1);

    EXPECT_FALSE(exists(t("groups/g1/trip_profiles/bob/bookings/") + ferry.id));
    const TripBooking shared = TripBooking::fromMap(moved, read(t("groups/g1/group_bookings/") + moved));
    // The group copy gets a new id, so a caller must go on with the returned one.
    EXPECT_NE(moved, ferry.id);
    EXPECT_EQ(shared.documentStoragePath, file);
    EXPECT_EQ(shared.bookingUrl, ferry.bookingUrl);
    EXPECT_EQ(shared.transportMode, TransportMode::ferry);
    EXPECT_EQ(shared.date, ferry.date);
    EXPECT_EQ(shared.memberUids, (QStringList{kMember, kAdmin}));
    // The file stays where it was uploaded, in Bob's folder; only the link to it moves.
    EXPECT_TRUE(objectExists(file));

    // Another member's booking is not theirs to move: nothing changes.
    TripBooking hotel = flight("Hotel", 4);
    hotel.id = await(admin.saveBooking(kGroup, kAdmin, hotel));
    EXPECT_EQ(errorCodeOf(member.promoteToGroupBooking(hotel, kGroup, kAdmin, {kMember})), t("permission-denied"));
    EXPECT_TRUE(exists(t("groups/g1/trip_profiles/alice/bookings/") + hotel.id));
    // The one group booking is the ferry from before, so the refused move added nothing.
    EXPECT_EQ(documentsUnder(t("groups/g1/group_bookings")), 1);
    // Bob may move his own bookings, but this one has no id and so there is no document to move.
    // That is an invalid argument and not a refusal.
    TripBooking unsaved = flight("Unsaved", 5);
    EXPECT_EQ(errorCodeOf(member.promoteToGroupBooking(unsaved, kGroup, kMember, {kMember})), t("invalid-argument"));
}

TEST_F(TripBookingsRepositoryTest, DeletingABookingTakesItsOwnDocumentButNoOneElses)
{
    // The two dots inside the name are deliberate: they are part of a file name, not a step up a
    // path, and both upload and delete must accept them.
    const QString own = await(member.uploadTripDocument(pdfBytes(50), t("application/pdf"), t("own..v2.pdf"), kGroup, kMember));
    const QString admins = await(admin.uploadTripDocument(pdfBytes(50), t("application/pdf"), t("a.pdf"), kGroup, kAdmin));
    TripBooking withOwn = flight("Own", 1);
    withOwn.documentStoragePath = own;
    withOwn.id = await(member.saveBooking(kGroup, kMember, withOwn));
    // A copy made from Alice's booking still points at Alice's file.
    TripBooking copy = flight("Copy", 2);
    // Bob's booking with a path in Alice's folder: deleting the booking must succeed and still
    // leave her file alone.
    copy.documentStoragePath = admins;
    copy.id = await(admin.saveBooking(kGroup, kMember, copy));
    TripBooking missingFile = flight("Missing", 3);
    // No such file was uploaded. The booking must still be deletable, so a missing document may
    // not turn into an error.
    missingFile.documentStoragePath = t("trip_documents/g1/bob/gone.pdf");
    missingFile.id = await(member.saveBooking(kGroup, kMember, missingFile));

    await(member.deleteBooking(kGroup, kMember, withOwn.id));
    await(member.deleteBooking(kGroup, kMember, copy.id));
    await(member.deleteBooking(kGroup, kMember, missingFile.id));
    EXPECT_EQ(documentsUnder(t("groups/g1/trip_profiles/bob/bookings")), 0);
    EXPECT_FALSE(objectExists(own));
    EXPECT_TRUE(objectExists(admins));

    const QString group = await(admin.uploadTripDocument(pdfBytes(50), t("application/pdf"), t("coach.pdf"), kGroup, t("group")));
    TripBooking coach = flight("Coach", 4);
    coach.documentStoragePath = group;
    coach.memberUids = {kMember};
    coach.id = await(admin.saveGroupBooking(kGroup, coach));
    // The refusal has to come before the file is touched; otherwise the group booking would remain
    // with a link to nothing, which the next check would catch.
    EXPECT_EQ(errorCodeOf(member.deleteGroupBooking(kGroup, coach.id)), t("permission-denied"));
    EXPECT_TRUE(objectExists(group));
    await(admin.deleteGroupBooking(kGroup, coach.id));
    EXPECT_FALSE(exists(t("groups/g1/group_bookings/") + coach.id));
    EXPECT_FALSE(objectExists(group));
}

TEST_F(TripBookingsRepositoryTest, MembersChangeOnlyTheirOwnBookingsAndAdministratorsAnyone)
{
    TripBooking b = flight("Train", 6);
    // The new id is returned and not written into b, so b keeps its empty id and each later save
    // of it asks for a new document.
    const QString forBob = await(admin.saveBooking(kGroup, kMember, b));
    EXPECT_TRUE(exists(t("groups/g1/trip_profiles/bob/bookings/") + forBob));

    EXPECT_EQ(errorCodeOf(member.saveBooking(kGroup, kAdmin, b)), t("permission-denied"));
    EXPECT_EQ(errorCodeOf(member.saveGroupBooking(kGroup, b)), t("permission-denied"));
    const QString alices = await(admin.saveBooking(kGroup, kAdmin, b));
    EXPECT_EQ(errorCodeOf(member.deleteBooking(kGroup, kAdmin, alices)), t("permission-denied"));
    // Alice's list holds only the booking she saved herself and the group list is empty, so none
    // of the refused calls left a trace.
    EXPECT_EQ(documentsUnder(t("groups/g1/trip_profiles/alice/bookings")), 1);
    EXPECT_EQ(documentsUnder(t("groups/g1/group_bookings")), 0);
}

TEST_F(TripBookingsRepositoryTest, UploadsAreCheckedForTypeThenSizeThenStoredUnderACleanName)
{
    struct Case {
        const char* label;
        QByteArray bytes;
        const char* type;
        const char* name;
        const char* folder;
        const char* error; // "" when accepted
        const char* storedAs;
    };
    // The limit is 15 x 1024 x 1024 = 15728640 bytes and is itself accepted; one more byte is
    // refused. A file wrong in both type and size reports the type. In "Fähre/😀.PDF" the ä and the
    // slash become one underscore each and the emoji two, one for each of its UTF-16 units, which
    // gives "F_hre___.PDF".
    const Case cases[] = {
        {"exactly 15 MB", pdfBytes(15728640), "application/pdf", "Boarding pass (1).pdf", "bob", "",
            "trip_documents/g1/bob/Boarding_pass__1_.pdf"},
        {"one byte more", pdfBytes(15728641), "application/pdf", "big.pdf", "bob", "File exceeds the 15 MB size limit.", ""},
        {"a type not taken", QByteArray("not a picture"), "image/heic", "p.heic", "bob", "Unsupported file type: image/heic", ""},
        {"the type before the size", QByteArray(15728641, 'x'), "image/heic", "p.heic", "bob",
            "Unsupported file type: image/heic", ""},
        {"a PNG sent as a JPEG", pngBytes(), "image/jpeg", "scan.jpg", "bob", "", "trip_documents/g1/bob/scan.jpg"},
        {"letters outside ASCII", pdfBytes(20), "", "Fähre/😀.PDF", "bob", "", "trip_documents/g1/bob/F_hre___.PDF"},
        {"nothing left of the name", pdfBytes(20), "application/pdf", "..", "bob", "The file needs a name.", ""},
    };
    for (const Case& c : cases) {
        QString message;
        QString path;
        try {
            path = await(member.uploadTripDocument(c.bytes, t(c.type), t(c.name), kGroup, t(c.folder)));
        } catch (const docstore::StoreError& e) {
            message = QString::fromUtf8(e.what());
            EXPECT_EQ(e.code(), t("invalid-argument")) << c.label;
        }
        // The first character of an empty text is the terminator, so accepted cases skip this
        // block. Only the end of the message is compared, which leaves room for a prefix.
        if (*c.error) {
            EXPECT_TRUE(message.endsWith(t(c.error))) << c.label << ": " << message.toStdString();
            continue;
        }
        EXPECT_EQ(message, QString()) << c.label;
        EXPECT_EQ(path, t(c.storedAs)) << c.label;
        EXPECT_TRUE(objectExists(path)) << c.label;
    }
    // The stored type follows the bytes and not the caller: this file was sent as image/jpeg under
    // a .jpg name. The next one was sent with no type at all.
    EXPECT_EQ(await(storage_->metadata(t("trip_documents/g1/bob/scan.jpg"))).contentType, t("image/png"));
    EXPECT_EQ(await(storage_->metadata(t("trip_documents/g1/bob/F_hre___.PDF"))).contentType, t("application/pdf"));
    // Three of the seven cases are accepted, so the refused ones stored nothing in this folder.
    EXPECT_EQ(await(storage_->list(t("trip_documents/g1/bob"))).items.size(), 3);

    // The group's folder and other members' are the administrators' to fill.
    EXPECT_EQ(errorCodeOf(member.uploadTripDocument(pdfBytes(20), {}, t("a.pdf"), kGroup, t("group"))), t("permission-denied"));
    // A folder that steps upwards is malformed for anyone, so it fails as an invalid argument and
    // not as a missing permission.
    EXPECT_EQ(errorCodeOf(member.uploadTripDocument(pdfBytes(20), {}, t("a.pdf"), kGroup, t("../x"))), t("invalid-argument"));
    EXPECT_FALSE(objectExists(t("trip_documents/g1/group/a.pdf")));
}

TEST_F(TripBookingsRepositoryTest, AnUploadThatWasNeverSavedCanBeTakenBack)
{
    const QString path = await(member.uploadTripDocument(pngBytes(), {}, t("draft.png"), kGroup, kMember));
    await(member.deleteTripDocument(path));
    EXPECT_FALSE(objectExists(path));
    // Already gone is as good as deleted.
    await(member.deleteTripDocument(path));
    await(storage_->putData(t("receipts/g1/e1/receipt"), "bytes"));
    // Three ways to be wrong: another area of the storage, a path that begins correctly but climbs
    // out to that same receipt, and one that stops at the group and names no file.
    for (const char* bad : {"receipts/g1/e1/receipt", "trip_documents/g1/../../receipts/g1/e1/receipt", "trip_documents/g1"})
        EXPECT_EQ(errorCodeOf(member.deleteTripDocument(t(bad))), t("invalid-argument")) << bad;
    EXPECT_TRUE(objectExists(t("receipts/g1/e1/receipt")));
}

TEST_F(TripBookingsRepositoryTest, TripInformationReplacesTheStoredRecordAndOnlyAdministratorsWriteIt)
{
    // Holds each delivery in turn. The stream reports a missing record as an empty optional, so
    // "nothing stored" is a delivery of its own and differs from "nothing heard yet".
    std::vector<std::optional<TripGroupInfo>> seen;
    const docstore::ListenerRegistration registration
        = member.streamGroupInfo(kGroup, [&](const std::optional<TripGroupInfo>& info) { seen.push_back(info); });
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_FALSE(seen.back());
    EXPECT_FALSE(await(member.getGroupInfo(kGroup)));

    TripGroupInfo info;
    info.groupLeaderName = t("Ana");
    info.whatsappGroup = t("https://chat.example.com/alps");
    info.headcount = 14;
    await(admin.saveGroupInfo(kGroup, info));
    // The last delivery may still be the empty one, so it is tested for a value before its
    // headcount is read.
    ASSERT_TRUE(waitUntil([&] { return seen.back() && seen.back()->headcount == 14; }));

    // A cleared field must vanish from the stored record, which a merging write would not do.
    info.whatsappGroup.reset();
    await(admin.saveGroupInfo(kGroup, info));
    const Map stored = read(t("groups/g1/trip_info/data"));
    EXPECT_FALSE(stored.count(t("whatsappGroup")));
    EXPECT_EQ(await(member.getGroupInfo(kGroup)), info);

    TripGroupInfo wiped;
    // Had this blank record been written it would have replaced everything, so finding "Ana"
    // afterwards shows that the refusal came in time.
    EXPECT_EQ(errorCodeOf(member.saveGroupInfo(kGroup, wiped)), t("permission-denied"));
    EXPECT_EQ(read(t("groups/g1/trip_info/data")).at(t("groupLeaderName")).toString(), t("Ana"));
}

} // namespace

} // namespace trip_bookings_repository_test
