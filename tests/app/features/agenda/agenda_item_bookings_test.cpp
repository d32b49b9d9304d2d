// The travel documents of an item: how a linked booking reads on its
// member's row, who may link or unlink on which row, and the booking
// picker's filter by the item's category.

#include "app/features/agenda/screens/agenda_booking_picker_sheet.h"
#include "app/features/agenda/screens/agenda_item_travel_documents.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLocale>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_item_bookings_test {

using namespace orvello;
using testing_support::await;

namespace {

// Decoding as UTF-8 matters because the expected texts hold characters such as "·" and "→", which
// a Latin-1 reading would turn into other characters.
QString s(const char* text) { return QString::fromUtf8(text); }

// Sets just the id, type and title, so a test adds the one part whose effect on the wording it
// wants to see.
TripBooking booking(const char* id, BookingType type, const char* title)
{
    TripBooking b;
    b.id = s(id);
    b.type = type;
    b.title = s(title);
    return b;
}

// Fills each part the summary can show: vehicle number, both ends of the route, and the time. The
// date shows up only in the picker's wording, and its time of day matches the departure text at
// 09:40.
TripBooking flight()
{
    TripBooking b = booking("f1", BookingType::transport, "Out");
    b.vehicleNumber = s("XY 123");
    b.from = s("London");
    b.to = s("Rome");
    b.departureTime = s("09:40");
    b.date = QDateTime(QDate(2025, 3, 3), QTime(9, 40));
    return b;
}

// An empty name leaves displayName as the constructor set it, which is how Amy becomes a member
// without a name of her own.
User member(const char* id, const char* name)
{
    User u(s(id), s(id) + s("@example.org"), s(id) + s("@example.org"));
    if (*name)
        u.displayName = s(name);
    return u;
}

// Keeps the order of the bookings, so comparing the result checks both which ones were picked and
// how they are sorted.
QStringList ids(const std::vector<TripBooking>& bookings)
{
    QStringList out;
    for (const TripBooking& b : bookings)
        out << b.id;
    return out;
}

} // namespace

TEST(AgendaBookingSummaryTest, ALinkedBookingReadsByItsPartsElseItsTitle)
{
    TripBooking hotel = booking("h1", BookingType::accommodation, "Stay");
    hotel.hotelName = s("Hotel Roma");
    TripBooking onlyFrom = booking("x", BookingType::transfer, "Taxi");
    onlyFrom.from = s("Airport");
    // Each row pairs a booking with the text expected for it. The order of preference shows in the
    // results: parts such as number, route or hotel name first, then the title, then "Booking". An
    // empty optional stands for a link whose booking was not found.
    const struct {
        std::optional<TripBooking> booking;
        const char* row;
    } cases[] = {
        {flight(), "XY 123  ·  London → Rome  ·  09:40"},
        {hotel, "Hotel Roma"},
        // A start without an end is no route.
        {onlyFrom, "Taxi"},
        {booking("o", BookingType::other, ""), "Booking"},
        {std::nullopt, "Booking not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agendaBookingSummary(c.booking), s(c.row));

    // The picker adds the date and leaves the naming to the row's title.
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    // The locale is passed in, so "3 Mar" does not depend on the machine that runs the test.
    EXPECT_EQ(agendaPickerBookingSummary(flight(), english), s("XY 123  ·  London → Rome  ·  09:40  ·  3 Mar"));
    // With no parts to show, the picker's summary stays empty instead of repeating the title,
    // which agendaPickerBookingTitle already gives.
    EXPECT_EQ(agendaPickerBookingSummary(booking("o", BookingType::other, "Tour"), english), QString());
    // An empty title falls back to the name of the booking's type.
    EXPECT_EQ(agendaPickerBookingTitle(booking("o", BookingType::transfer, "")), s("Transfer"));
    EXPECT_EQ(agendaPickerBookingTitle(booking("o", BookingType::transfer, "Shuttle")), s("Shuttle"));
}

TEST(AgendaBookingPickerTest, TheItemsCategoryChoosesTheBookingsOffered)
{
    const std::vector<TripBooking> all {flight(), booking("t1", BookingType::transfer, "Taxi"),
        booking("h1", BookingType::accommodation, "Hotel"), booking("o1", BookingType::other, "Tour")};
    // Transport takes in transfers as well, accommodation takes its own type alone, and an
    // activity may link to every type in the list.
    EXPECT_EQ(ids(agendaBookingsForCategory(all, AgendaCategory::transport)), (QStringList {s("f1"), s("t1")}));
    EXPECT_EQ(ids(agendaBookingsForCategory(all, AgendaCategory::accommodation)), QStringList {s("h1")});
    EXPECT_EQ(ids(agendaBookingsForCategory(all, AgendaCategory::activity)),
        (QStringList {s("f1"), s("t1"), s("h1"), s("o1")}));

    // The sheet waits for the first list, then offers what fits.
    AgendaBookingPickerSheet::BookingsHandler deliver;
    // The sheet gets a function that subscribes to the bookings. This one stores the handler, so
    // the test decides when each list arrives, and returns a default registration because there is
    // no real listener to stop.
    AgendaBookingPickerSheet sheet(AgendaCategory::accommodation, [&](AgendaBookingPickerSheet::BookingsHandler h) {
        deliver = std::move(h);
        return docstore::ListenerRegistration();
    });
    EXPECT_TRUE(sheet.isWaiting());
    EXPECT_FALSE(sheet.showsEmptyHint());
    // A flight does not fit an accommodation item. The list has arrived but nothing in it can be
    // offered, so the hint replaces the waiting state.
    deliver({flight()});
    EXPECT_TRUE(sheet.showsEmptyHint());
    EXPECT_EQ(sheet.emptyHintText(), s("No matching bookings found.\nAdd bookings in Trip Admin."));
    deliver(all);
    EXPECT_FALSE(sheet.showsEmptyHint());
    EXPECT_EQ(ids(sheet.offered()), QStringList {s("h1")});
    std::optional<TripBooking> chosen;
    QObject::connect(&sheet, &AgendaBookingPickerSheet::chosen, [&](const TripBooking& b) { chosen = b; });
    // The index counts within offered(), not within the delivered list: 0 is the hotel "h1",
    // although the first booking delivered was the flight "f1".
    sheet.choose(0);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, s("h1"));
}

// Group g1 has Amy as administrator, the signed-in Ada, and Bob, whose link points at a missing
// booking. The widget works on a hand-built context whose hooks only record: busy_ collects
// actions without running them and reloads_ counts reload requests.
class AgendaTravelDocumentsTest : public AppFixture {
protected:
    void SetUp() override
    {
        // Sign-up comes first because it yields the uid that the group's member list needs.
        AppFixture::SetUp();
        me_ = signUp(s("ada@example.org")).uid;
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("createdBy"), docstore::Value(s("amy"))}};
        group[s("members")] = docstore::Array {docstore::Value(s("amy")), docstore::Value(me_), docstore::Value(s("bob"))};
        group[s("admins")] = docstore::Array {docstore::Value(s("amy"))};
        put(s("groups/g1"), group);
        AgendaItem item;
        item.title = s("Flight out");
        item.category = AgendaCategory::transport;
        itemId_ = await(agenda_.addItem(item));
        // Bob's booking has gone since he linked it.
        docstore::Map links {{s("linkedBookings.bob"), docstore::Value(s("gone"))}};
        await(store().doc(s("groups/g1/agenda/") + itemId_).update(links));
    }

    // Reads the item from the store on each call, so a test must write its links before asking for
    // a context.
    AgendaItemSectionContext context(bool admin)
    {
        AgendaItemSectionContext c;
        c.groupId = s("g1");
        c.itemId = itemId_;
        c.item = *await(agenda_.getItem(itemId_));
        User ada = member("ada", "Ada");
        // The uid from sign-up replaces the fixed id, otherwise Ada's row would not match
        // currentUid.
        ada.id = me_;
        c.members = {member("amy", ""), ada, member("bob", "Bob")};
        // A key with an empty value means the link was followed and found nothing. Amy has no key
        // because she linked nothing.
        c.bookings[s("bob")] = std::nullopt;
        c.isAdmin = admin;
        c.currentUid = me_;
        c.repository = agenda_;
        // The action is queued and not started. A test that wants its effect must call it.
        c.runBusy = [this](AgendaItemSectionContext::BusyAction action) { busy_.push_back(std::move(action)); };
        c.reload = [this] { ++reloads_; };
        return c;
    }

    QString me_;
    QString itemId_;
    const AgendaRepository agenda_ {s("g1")};
    std::vector<AgendaItemSectionContext::BusyAction> busy_;
    int reloads_ = 0;
};

TEST_F(AgendaTravelDocumentsTest, AMemberLinksOnlyTheirOwnRowAndAGoneBookingCanStillBeUnlinked)
{
    AgendaItemTravelDocuments member(context(false));
    EXPECT_EQ(member.summaryText(s("amy")), s("No booking linked"));
    EXPECT_EQ(member.summaryText(s("bob")), s("Booking not found"));
    EXPECT_EQ(member.rowControl(s("amy")), nullptr);
    EXPECT_EQ(member.rowControl(s("bob")), nullptr);
    ASSERT_NE(member.rowControl(me_), nullptr);
    EXPECT_EQ(member.rowControl(me_)->text(), s("Link booking"));

    QStringList askedFor;
    // Answers at once with the flight and notes whose row asked, so the test can tell whether the
    // picker was opened.
    member.setBookingPicker([&](QString memberId) -> QCoro::Task<std::optional<TripBooking>> {
        askedFor << memberId;
        co_return flight();
    });
    // Someone else's row offers nothing, whatever is pressed.
    await(member.linkBooking(s("bob")));
    await(member.unlinkBooking(s("bob")));
    EXPECT_TRUE(askedFor.isEmpty());
    EXPECT_TRUE(busy_.empty());
    await(member.linkBooking(me_));
    EXPECT_EQ(askedFor, QStringList {me_});
    // Nobody ran a queued action here, so the link and its reload happened without waiting for
    // runBusy. Bob's entry must survive the write to Ada's.
    const AgendaItem linked = *await(agenda_.getItem(itemId_));
    EXPECT_EQ(linked.linkedBookings.at(me_), s("f1"));
    EXPECT_EQ(linked.linkedBookings.at(s("bob")), s("gone"));
    EXPECT_EQ(reloads_, 1);

    // An administrator's rows all carry a control; the gone booking's is
    // "Unlink".
    AgendaItemTravelDocuments admin(context(true));
    ASSERT_NE(admin.rowControl(s("amy")), nullptr);
    ASSERT_NE(admin.rowControl(s("bob")), nullptr);
    EXPECT_EQ(admin.rowControl(s("bob"))->toolTip(), s("Unlink"));
}

TEST_F(AgendaTravelDocumentsTest, UnlinkingRemovesOnlyThatMembersEntry)
{
    // Linked before the context is built, since the row reads the item that context() fetched.
    await(agenda_.updateLinkedBooking(itemId_, me_, s("f1")));
    AgendaItemTravelDocuments docs(context(false));
    EXPECT_EQ(docs.rowControl(me_)->toolTip(), s("Unlink"));
    await(docs.unlinkBooking(me_));
    // Unlinking merely hands its action to runBusy; the entry goes once the action runs.
    ASSERT_EQ(busy_.size(), 1u);
    // A local copy keeps the callable alive until the task it started has finished.
    const AgendaItemSectionContext::BusyAction action = busy_.front();
    await(action());
    const AgendaItem after = *await(agenda_.getItem(itemId_));
    EXPECT_FALSE(after.linkedBookings.count(me_));
    EXPECT_TRUE(after.linkedBookings.count(s("bob")));
    EXPECT_EQ(reloads_, 1);
}

} // namespace agenda_item_bookings_test
