// The booking form's rules without its widgets: which fields each kind
// shows, what an existing booking fills in, what a save stores and refuses,
// and which uploaded files are removed when.

#include "app/features/trip_admin/screens/booking_edit_state.h"
#include "app/shared/utils/clock.h"
#include "tests/app/features/trip_admin/trip_bookings_fake.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace booking_edit_state_test {

using namespace orvello;
using namespace trip_bookings_fake;
using testing_support::await;
using F = BookingTextField;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QByteArray kPdf = QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
// Given as hex because the data contains zero bytes, at which a plain string literal would be cut
// off. The padding is sized explicitly for the same reason.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(32, '\0');

// Drives one form at a time against a fake backend. open replaces state_, which destroys the
// previous form, and a form that still holds an unsaved upload removes it at that point. The
// banners and the backend's records are not reset by open, so a test clears them itself where it
// counts.
class BookingEditStateTest : public ::testing::Test {
protected:
    // Frozen because upload names contain the clock's milliseconds, and tests compare them
    // exactly.
    void SetUp() override { Clock::setFixed(QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC)); }
    void TearDown() override { Clock::reset(); }

    // Puts each request in group g1 and wires the prompts to the fixture. The prompts must be set
    // on each new form, since they belong to the form and not to the backend.
    void open(BookingEditRequest request)
    {
        request.groupId = s("g1");
        state_ = std::make_unique<BookingEditState>(std::move(request), world_.backend());
        BookingEditPrompts prompts;
        // Reads picked_ when the form asks, not when the form is opened, so a test can change the
        // file between two uploads. It is copied, so the same file is offered again until pick or
        // reset changes it.
        prompts.pickDocument = [this]() -> QCoro::Task<std::optional<PickedFile>> {
            std::optional<PickedFile> picked = picked_;
            co_return picked;
        };
        prompts.showBanner = [this](QString text) { banners_.push_back(text); };
        state_->setPrompts(std::move(prompts));
    }
    // The memberUid makes this one person's booking: saves go under ann and carry no member list.
    void openIndividual(std::optional<TripBooking> existing = std::nullopt)
    {
        BookingEditRequest request;
        request.memberUid = s("ann");
        request.existing = std::move(existing);
        open(std::move(request));
    }
    // Giving allMembers and no memberUid makes this a group booking. Only Ann and Ben are known to
    // the form, which matters for bookings that name somebody else.
    void openGroup(std::optional<TripBooking> existing = std::nullopt)
    {
        BookingEditRequest request;
        request.allMembers = TripMemberNames {{s("ann"), s("Ann")}, {s("ben"), s("Ben")}};
        request.existing = std::move(existing);
        open(std::move(request));
    }
    void pick(const char* name, QByteArray bytes) { picked_ = PickedFile {s(name), QString(), std::move(bytes)}; }
    // Title and date are all that an individual booking needs to be saved; a group booking also
    // needs a member.
    void fillRequired()
    {
        state_->setText(F::title, s("Flight out"));
        state_->setDate(QDate(2026, 7, 1));
    }

    FakeBookingsWorld world_;
    // Declared after world_ and so destroyed before it. The form's destructor may still remove an
    // upload through the backend, which must exist at that moment.
    std::unique_ptr<BookingEditState> state_;
    std::optional<PickedFile> picked_;
    std::vector<QString> banners_;
};

TEST_F(BookingEditStateTest, EachKindShowsItsOwnFieldsAndLabels)
{
    openIndividual();
    EXPECT_EQ(state_->type(), BookingType::transport);
    EXPECT_EQ(state_->mode(), TransportMode::flight);
    EXPECT_EQ(state_->dialogTitle(), s("Add Booking"));
    EXPECT_EQ(state_->saveText(), s("Add Booking"));

    struct Case {
        BookingType type;
        TransportMode mode;
        const char* vehicle; // nullptr: not shown
        bool iata;
        bool hotel;
        const char* date;
        const char* endDate;
    };
    // The last three rows keep the flight mode on purpose: the airport codes and the vehicle
    // number must stay hidden there, because the type is considered before the mode.
    const Case cases[] = {
        {BookingType::transport, TransportMode::flight, "Flight number", true, false, "Date *", "End / return date"},
        {BookingType::transport, TransportMode::train, "Train number / service", false, false, "Date *", "End / return date"},
        {BookingType::transport, TransportMode::bus, "Service / route number", false, false, "Date *", "End / return date"},
        {BookingType::transport, TransportMode::coach, "Service / route number", false, false, "Date *", "End / return date"},
        {BookingType::transport, TransportMode::ferry, "Crossing / service name", false, false, "Date *", "End / return date"},
        {BookingType::transport, TransportMode::other, "Vehicle / service number", false, false, "Date *", "End / return date"},
        {BookingType::accommodation, TransportMode::flight, nullptr, false, true, "Check-in date *", "Check-out date"},
        {BookingType::transfer, TransportMode::flight, nullptr, false, false, "Date *", "End / return date"},
        {BookingType::other, TransportMode::flight, nullptr, false, false, "Date *", "End / return date"},
    };
    // All rows run on the same form, so each also checks that nothing shown for the previous kind
    // is left over.
    for (const Case& c : cases) {
        state_->setType(c.type);
        state_->setMode(c.mode);
        SCOPED_TRACE(state_->label(F::vehicleNumber).toStdString() + " / " + state_->dateLabel().toStdString());
        EXPECT_EQ(state_->isShown(F::vehicleNumber), c.vehicle != nullptr);
        if (c.vehicle) {
            EXPECT_EQ(state_->label(F::vehicleNumber), s(c.vehicle));
        }
        for (F transportField : {F::from, F::to, F::seatNumber})
            EXPECT_EQ(state_->isShown(transportField), c.type == BookingType::transport);
        EXPECT_EQ(state_->showsTransportFields(), c.type == BookingType::transport);
        EXPECT_EQ(state_->isShown(F::iataFrom), c.iata);
        EXPECT_EQ(state_->isShown(F::iataTo), c.iata);
        EXPECT_EQ(state_->isShown(F::hotelName), c.hotel);
        EXPECT_EQ(state_->isShown(F::address), c.hotel);
        for (F always : {F::title, F::reference, F::bookingUrl, F::details})
            EXPECT_TRUE(state_->isShown(always));
        EXPECT_EQ(state_->dateLabel(), s(c.date));
        EXPECT_EQ(state_->endDateLabel(), s(c.endDate));
    }
}

// Reading is lenient about padding but not about form: 7:5 is accepted, while a lone hour, a third
// part for seconds or an hour of 24 gives no time. Writing pads both parts, so 7:5 would come back
// as 07:05.
TEST_F(BookingEditStateTest, TimesReadAndWriteAsTwoDigitHoursAndMinutes)
{
    const std::pair<const char*, std::optional<QTime>> reads[] = {
        {"07:05", QTime(7, 5)},
        {"7:5", QTime(7, 5)},
        {"23:00", QTime(23, 0)},
        {"24:00", std::nullopt},
        {"7", std::nullopt},
        {"seven:five", std::nullopt},
        {"07:05:30", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, time] : reads)
        EXPECT_EQ(BookingEditState::parseTime(s(text)), time) << text;
    EXPECT_EQ(BookingEditState::formatTime(QTime(7, 5)), s("07:05"));
    EXPECT_EQ(BookingEditState::formatTime(QTime(23, 0)), s("23:00"));
}

TEST_F(BookingEditStateTest, AnExistingBookingFillsTheFormAndSavesUnderItsId)
{
    TripBooking existing = booking(s("b7"), s("Train home"), 9);
    existing.type = BookingType::transport;
    // A transport booking may lack a mode; the form must then show one, and flight is the
    // fallback.
    existing.transportMode.reset();
    existing.vehicleNumber = s("ICE 12");
    existing.departureTime = s("07:05");
    // Text that cannot be read as a time leaves the arrival unset in the form, but the stored text
    // must not be lost by merely opening and saving.
    existing.arrivalTime = s("not a time");
    existing.seatNumber = s("12A");
    existing.documentStoragePath = s("trip_documents/g1/ann/bookings_b7.pdf");
    openIndividual(existing);
    EXPECT_EQ(state_->dialogTitle(), s("Edit Booking"));
    EXPECT_EQ(state_->saveText(), s("Save"));
    EXPECT_EQ(state_->mode(), TransportMode::flight) << "a booking without a mode opens as a flight";
    EXPECT_EQ(state_->text(F::vehicleNumber), s("ICE 12"));
    EXPECT_EQ(state_->date(), QDate(2026, 7, 9));
    EXPECT_EQ(state_->departure(), QTime(7, 5));
    EXPECT_FALSE(state_->arrival());
    EXPECT_EQ(state_->documentPath(), s("trip_documents/g1/ann/bookings_b7.pdf"));

    // Saved untouched, a time it could not read goes back as stored.
    ASSERT_TRUE(await(state_->save()));
    EXPECT_EQ(world_.saves.at(0).booking.arrivalTime, s("not a time"));
    // Cleared so that the count and index below refer only to the second form's save.
    world_.saves.clear();
    openIndividual(existing);

    // Switched to a transfer: the mode goes, what was typed stays.
    state_->setType(BookingType::transfer);
    // The seconds are there to be dropped: 23:00:59 must be stored as 23:00, not rounded up.
    state_->setArrival(QTime(23, 0, 59));
    // save returns an unset optional when it refuses or fails. On success it holds the id, which
    // is the existing one here and an empty string for a new booking, so callers must test the
    // optional and not the text.
    const std::optional<QString> id = await(state_->save());
    ASSERT_EQ(id, s("b7"));
    ASSERT_EQ(world_.saves.size(), 1u);
    const TripBooking& saved = world_.saves[0].booking;
    EXPECT_EQ(world_.saves[0].uid, s("ann"));
    EXPECT_EQ(saved.id, s("b7"));
    EXPECT_EQ(saved.type, BookingType::transfer);
    EXPECT_FALSE(saved.transportMode);
    // A transfer does not show this field, yet its value is still saved, so switching the type
    // does not destroy what was entered.
    EXPECT_EQ(saved.vehicleNumber, s("ICE 12"));
    EXPECT_EQ(saved.departureTime, s("07:05"));
    EXPECT_EQ(saved.arrivalTime, s("23:00"));
    EXPECT_TRUE(saved.memberUids.isEmpty());
    EXPECT_TRUE(world_.removedDocuments.empty()) << "the document was kept";
}

// Text is trimmed first and then judged, so a reference of three spaces is stored as unset rather
// than as an empty string, and the seat loses its outer spaces.
TEST_F(BookingEditStateTest, SaveTrimsFieldsAndLeavesEmptyOnesUnset)
{
    openIndividual();
    state_->setText(F::title, s("  Flight out  "));
    state_->setText(F::reference, s("   "));
    state_->setText(F::seatNumber, s(" 12A "));
    state_->setDate(QDate(2099, 12, 31));
    // The empty string is the success value for a new booking. A refusal would be an unset
    // optional and would not compare equal.
    ASSERT_EQ(await(state_->save()), QString());
    const TripBooking& saved = world_.saves.at(0).booking;
    EXPECT_TRUE(saved.id.isEmpty());
    EXPECT_EQ(saved.title, s("Flight out"));
    EXPECT_FALSE(saved.reference);
    EXPECT_EQ(saved.seatNumber, s("12A"));
    EXPECT_EQ(saved.transportMode, TransportMode::flight);
    // The chosen day is stored as midnight in local time, without regard to the fixed UTC clock.
    EXPECT_EQ(saved.date, QDateTime(QDate(2099, 12, 31), QTime(0, 0)));
    EXPECT_FALSE(saved.endDate);
    EXPECT_GE(BookingEditState::lastPickableDate(), QDate(2100, 1, 1));
}

TEST_F(BookingEditStateTest, SaveRefusesWhatIsIncompleteAndKeepsTheFormOnFailure)
{
    openIndividual();
    state_->setText(F::title, s("   "));
    state_->setDate(QDate(2026, 7, 1));
    // The title is trimmed before it is checked, so spaces alone count as missing even though a
    // date is set.
    EXPECT_FALSE(await(state_->save())) << "a title of spaces";
    state_->setText(F::title, s("Flight"));
    openIndividual();
    state_->setText(F::title, s("Flight"));
    EXPECT_FALSE(await(state_->save())) << "no date";
    EXPECT_TRUE(world_.saves.empty());
    EXPECT_TRUE(banners_.empty()) << "these say nothing";

    openGroup();
    fillRequired();
    // Title and date are filled in, so the missing member is the only reason left. Unlike the two
    // refusals above, this one shows a banner.
    EXPECT_FALSE(await(state_->save()));
    EXPECT_EQ(banners_, std::vector<QString> {s("Select at least one member for this group booking.")});

    openIndividual();
    fillRequired();
    // The backend refuses this save with a message, which the form must pass on behind its own
    // prefix. Afterwards the form must be idle with its values kept, or the retry further down
    // could not succeed.
    world_.failSave = s("Only the group's administrators can do that.");
    EXPECT_FALSE(await(state_->save()));
    EXPECT_EQ(banners_.back(), s("Error saving: Only the group's administrators can do that."));
    EXPECT_FALSE(state_->isBusy());
    EXPECT_EQ(state_->text(F::title), s("Flight out")) << "the values stay";
    world_.failSave.reset();
    EXPECT_TRUE(await(state_->save())) << "and can be saved once it works";
}

TEST_F(BookingEditStateTest, GroupMembersAreChosenAndSavedWithTheBooking)
{
    // The booking names ann and gone, while the form knows Ann and Ben. Ben is missing, so not all
    // members count as selected, although two are.
    TripBooking existing = booking(s("g1"), s("Coach"), 2, {s("ann"), s("gone")});
    openGroup(existing);
    EXPECT_FALSE(state_->allMembersSelected());
    // Selecting all only adds who is missing, at the end: ann, gone becomes ann, gone, ben. The
    // next toggle clears the whole selection, gone included.
    state_->toggleAllMembers();
    EXPECT_TRUE(state_->allMembersSelected());
    EXPECT_EQ(state_->selectedMembers(), (QStringList {s("ann"), s("gone"), s("ben")}))
        << "a member the list does not show stays selected";
    state_->toggleAllMembers();
    EXPECT_TRUE(state_->selectedMembers().isEmpty());
    state_->toggleMember(s("ben"));
    ASSERT_TRUE(await(state_->save()));
    // A group booking is saved without a uid; the people it concerns are in its memberUids
    // instead.
    EXPECT_TRUE(world_.saves.at(0).uid.isEmpty());
    EXPECT_EQ(world_.saves.at(0).booking.memberUids, QStringList {s("ben")});

    openGroup();
    EXPECT_TRUE(state_->selectedMembers().isEmpty()) << "a new group booking starts with nobody";
}

TEST_F(BookingEditStateTest, UploadsAreTypedFromTheirBytesUnderNamesNeverReused)
{
    openIndividual();
    // The extension is taken over as typed, so the stored name ends in .PDF in capitals, while the
    // content type comes from the bytes.
    pick("SCAN.PDF", kPdf);
    await(state_->uploadDocument());
    pick("ticket.pdf", kPng); // a picture with the wrong extension
    await(state_->uploadDocument());
    ASSERT_EQ(world_.uploads.size(), 2u);
    EXPECT_EQ(world_.uploads[0].contentType, s("application/pdf"));
    EXPECT_EQ(world_.uploads[1].contentType, s("image/png"));
    EXPECT_EQ(world_.uploads[0].folder, s("ann"));
    EXPECT_EQ(world_.uploads[0].groupId, s("g1"));
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    EXPECT_EQ(world_.uploads[0].fileName, QStringLiteral("bookings/%1.PDF").arg(now));
    // The frozen clock gives both uploads the same time, so the form must tell the names apart by
    // more than the milliseconds. A reused name would overwrite the earlier file.
    EXPECT_NE(world_.uploads[1].fileName, world_.uploads[0].fileName) << "the same millisecond twice";

    // Here the folder is group instead of a member's uid, and the name starts with the booking's
    // id because the booking already exists. A new booking has no id yet and starts with the time.
    openGroup(booking(s("g9"), s("Hotel"), 2, {s("ann")}));
    pick("conf.png", kPng);
    await(state_->uploadDocument());
    EXPECT_EQ(world_.uploads.back().folder, s("group"));
    EXPECT_TRUE(world_.uploads.back().fileName.startsWith(s("bookings/g9_")));

    // Nothing picked, an empty file or another kind: nothing goes up.
    const std::size_t before = world_.uploads.size();
    // Three ways to end without an upload: the picker was cancelled, the file has no bytes, or its
    // bytes match no accepted kind. The upload count is compared with the one taken before.
    picked_.reset();
    await(state_->uploadDocument());
    pick("empty.pdf", QByteArray());
    await(state_->uploadDocument());
    pick("notes.txt", QByteArray("hello"));
    await(state_->uploadDocument());
    EXPECT_EQ(world_.uploads.size(), before);
}

// Follows who still refers to a file. An upload made in this form and not yet saved belongs to the
// form alone and can go as soon as it is replaced or abandoned; the booking's own file must stay
// until a save has stored another path.
TEST_F(BookingEditStateTest, AReplacedFileGoesOnlyWhenNothingRefersToItAnyMore)
{
    const QString original = s("trip_documents/g1/ann/bookings_b1.pdf");
    TripBooking existing = booking(s("b1"), s("Flight"), 1);
    existing.documentStoragePath = original;

    // Replaced twice, then saved: the first replacement goes at once, the
    // booking's own file only with the save.
    openIndividual(existing);
    pick("a.pdf", kPdf);
    await(state_->uploadDocument());
    const QString first = state_->documentPath();
    pick("b.pdf", kPdf);
    await(state_->uploadDocument());
    const QString second = state_->documentPath();
    EXPECT_NE(first, original);
    EXPECT_NE(second, first);
    // Only the first replacement is gone so far. The original must not be in the list, since the
    // stored booking still points to it until the save succeeds.
    EXPECT_EQ(world_.removedDocuments, std::vector<QString> {first});
    ASSERT_TRUE(await(state_->save()));
    EXPECT_EQ(world_.saves.back().booking.documentStoragePath, second);
    // The old file may be removed after save has returned, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(testing_support::waitUntil([this] { return world_.removedDocuments.size() == 2; }));
    EXPECT_EQ(world_.removedDocuments[1], original);

    // Replaced, then cancelled: the upload goes, the booking's file stays.
    world_.removedDocuments.clear();
    // This also destroys the saved form. The exact comparison below shows that its destructor does
    // not remove the file it has just saved.
    openIndividual(existing);
    pick("c.pdf", kPdf);
    await(state_->uploadDocument());
    const QString cancelled = state_->documentPath();
    // Discarding drops only the upload of this form; the original path is not in the list because
    // the booking was never changed.
    state_->discard();
    EXPECT_EQ(world_.removedDocuments, std::vector<QString> {cancelled});

    // A new booking's upload, the form closed without a word: gone too.
    world_.removedDocuments.clear();
    // The discarded form is destroyed here, after the list was cleared, and must not report its
    // upload a second time.
    openIndividual();
    pick("d.png", kPng);
    await(state_->uploadDocument());
    const QString orphan = state_->documentPath();
    // Destroying the form without save or discard has to clean up as discard does, or the upload
    // would remain with no booking pointing to it.
    state_.reset();
    EXPECT_EQ(world_.removedDocuments, std::vector<QString> {orphan});

    // A failed upload says why and keeps the file as it was.
    openIndividual(existing);
    // The failure comes from the backend, after the file was picked and its kind accepted. The
    // path must not change before the upload has succeeded, so the form still shows the original.
    world_.failUpload = s("File exceeds the 15 MB size limit.");
    pick("big.pdf", kPdf);
    await(state_->uploadDocument());
    EXPECT_EQ(state_->documentPath(), original);
    EXPECT_FALSE(state_->isBusy());
    ASSERT_FALSE(banners_.empty());
    // Only the end is compared, as the form may put words of its own before the backend's reason.
    EXPECT_TRUE(banners_.back().endsWith(s("File exceeds the 15 MB size limit.")));
}

} // namespace

} // namespace booking_edit_state_test
