/*
 * Checks how bookings, group details and three kinds of kit item are written to a map and read
 * back. The reading tests feed in missing or mistyped values and expect a default or an unset
 * field instead of a failure. The writing tests compare the exact set of keys for a nearly empty
 * record, then send a filled one through toMap and fromMap. Where a record has an id, it is passed
 * to fromMap separately, since it is not among the written keys. Everything runs in memory.
 */
#include "app/features/trip_admin/models/group_kit_item.h"
#include "app/features/trip_admin/models/personal_kit_item.h"
#include "app/features/trip_admin/models/suggested_kit_item.h"
#include "app/features/trip_admin/models/trip_booking.h"
#include "app/features/trip_admin/models/trip_group_info.h"
#include "platform/docstore/field_value.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_records_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;

namespace {

QString t(const char* text) { return QString::fromUtf8(text); }

// Gathers top-level keys into a sorted set, so the expectations do not depend on the map's order
// and failures print readably.
std::set<std::string> keysOf(const Map& map)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : map)
        keys.insert(key.toStdString());
    return keys;
}

TEST(TripBookingRecord, UnknownOrMissingKindsReadAsTheirDefaults)
{
    struct Case {
        const char* label;
        Map stored;
        BookingType type;
        TransportMode mode;
    };
    // Names are matched with their exact case, so "Ferry" reads as flight. The last row is the one
    // that expects something other than the defaults, which shows that the reader does use a name
    // it knows.
    const Case cases[] = {
        {"nothing stored", {}, BookingType::transport, TransportMode::flight},
        {"a kind no build knows", {{t("type"), t("cruise")}, {t("transportMode"), t("rocket")}}, BookingType::transport,
            TransportMode::flight},
        {"names in the wrong case", {{t("type"), t("Accommodation")}, {t("transportMode"), t("Ferry")}},
            BookingType::transport, TransportMode::flight},
        {"numbers where names belong", {{t("type"), 1}, {t("transportMode"), 2}}, BookingType::transport,
            TransportMode::flight},
        {"known names", {{t("type"), t("transfer")}, {t("transportMode"), t("coach")}}, BookingType::transfer,
            TransportMode::coach},
    };
    for (const Case& c : cases) {
        const TripBooking b = TripBooking::fromMap(t("b1"), c.stored);
        EXPECT_EQ(b.type, c.type) << c.label;
        EXPECT_EQ(b.transportMode, c.mode) << c.label;
        EXPECT_EQ(b.id, t("b1")) << c.label;
    }
}

TEST(TripBookingRecord, WrongShapesReadAsUnsetInsteadOfFailing)
{
    // The date is well-formed ISO text and still reads as unset, because texts are not parsed into
    // dates. In the same way, a lone text for memberUids does not become a list of one.
    const Map stored {
        {t("title"), 42},
        {t("date"), t("2026-05-01T10:00:00")},
        {t("endDate"), true},
        {t("reference"), Array{t("AB12")}},
        {t("memberUids"), t("alice")},
    };
    const TripBooking b = TripBooking::fromMap(t("b1"), stored);
    EXPECT_EQ(b.title, QString());
    EXPECT_FALSE(b.date);
    EXPECT_FALSE(b.endDate);
    EXPECT_FALSE(b.reference);
    EXPECT_TRUE(b.memberUids.isEmpty());
}

TEST(TripBookingRecord, WritesOnlyWhatIsSetAndReadsItBack)
{
    TripBooking own;
    own.id = t("b1");
    const Map ownMap = own.toMap();
    // Type and title are written even when nobody set them. The empty member list leaves no key,
    // and neither does the id, although it was set above.
    EXPECT_EQ(keysOf(ownMap), (std::set<std::string>{"type", "title", "createdAt"}));
    EXPECT_EQ(ownMap.at(t("title")).toString(), QString());
    const Value& createdAt = ownMap.at(t("createdAt"));
    // The kind is looked at only once the value is known to be a transform, since transform() is
    // dereferenced here.
    EXPECT_TRUE(createdAt.isTransform() && createdAt.transform()->kind == docstore::FieldTransform::Kind::ServerTimestamp);

    TripBooking group;
    group.type = BookingType::accommodation;
    group.title = t("Hôtel du Lac");
    group.reference = QString();
    // Without a time zone these are local times. The comparisons after reading are between
    // instants, so they hold in any zone.
    group.date = QDateTime(QDate(2026, 7, 1), QTime(15, 0));
    group.endDate = QDateTime(QDate(2026, 7, 4), QTime(11, 0));
    group.documentStoragePath = t("trip_documents/g1/group/lac.pdf");
    group.hotelName = t("Lac");
    group.address = t("1 Quai");
    group.bookingUrl = t("https://example.com/b");
    group.departureTime = t("09:05");
    group.memberUids = {t("bob"), t("alice")};
    const Map groupMap = group.toMap();
    EXPECT_FALSE(groupMap.count(t("id")));
    EXPECT_EQ(groupMap.at(t("type")).toString(), t("accommodation"));
    // A set empty text is stored as such, apart from an unset one.
    EXPECT_EQ(groupMap.at(t("reference")).toString(), QString());
    EXPECT_FALSE(groupMap.count(t("details")));
    EXPECT_FALSE(groupMap.count(t("transportMode")));
    // The order given is kept: bob stays before alice, with no sorting.
    EXPECT_EQ(groupMap.at(t("memberUids")).toArray(), (Array{t("bob"), t("alice")}));

    const TripBooking back = TripBooking::fromMap(t("gb1"), groupMap);
    EXPECT_EQ(back.memberUids, (QStringList{t("bob"), t("alice")}));
    EXPECT_EQ(back.date, group.date);
    EXPECT_EQ(back.endDate, group.endDate);
    EXPECT_EQ(back.hotelName, group.hotelName);
    EXPECT_EQ(back.reference, QString());
    EXPECT_EQ(back.departureTime, t("09:05"));
    // Read bookings always carry a mode, whatever their kind.
    EXPECT_EQ(back.transportMode, TransportMode::flight);
    EXPECT_TRUE(back.isGroupBooking());
    // The mode filled in by reading stays the same when the booking is written and read once more.
    EXPECT_EQ(TripBooking::fromMap(t("gb1"), back.toMap()).transportMode, TransportMode::flight);
}

TEST(TripBookingRecord, EnumerationsRoundTripByName)
{
    // The values are listed by hand, so a new enumerator has to be added here. A name the reader
    // does not know would show as a mismatch, because it falls back to transport or, for modes, to
    // flight.
    for (const BookingType type :
        {BookingType::transport, BookingType::accommodation, BookingType::transfer, BookingType::other})
        EXPECT_EQ(bookingTypeFromString(bookingTypeName(type)), type);
    for (const TransportMode mode : {TransportMode::flight, TransportMode::train, TransportMode::bus,
             TransportMode::coach, TransportMode::ferry, TransportMode::other})
        EXPECT_EQ(transportModeFromString(transportModeName(mode)), mode);
    EXPECT_EQ(transportModeFromString(std::nullopt), TransportMode::flight);
    // Pins the literal names. The round trip above would still pass if writer and reader changed a
    // name together, yet documents stored earlier would no longer match.
    EXPECT_EQ(bookingTypeName(BookingType::other), t("other"));
    EXPECT_EQ(transportModeName(TransportMode::ferry), t("ferry"));
}

TEST(TripGroupInfoRecord, MeetingPointsAreAlwaysWrittenAndUnsetFieldsNever)
{
    const Map empty = TripGroupInfo().toMap();
    // The list of meeting points has no unset state, so an empty one is written as an empty list
    // while the unset fields leave no key.
    EXPECT_EQ(keysOf(empty), (std::set<std::string>{"emergencyMeetingPoints"}));
    EXPECT_TRUE(empty.at(t("emergencyMeetingPoints")).toArray().empty());

    TripGroupInfo info;
    info.groupLeaderName = t("Ana");
    info.groupLeaderWhatsApp = t("+44 7700 900123");
    info.emergencyMeetingPoints = {t("Hotel lobby"), t("Main square")};
    info.headcount = 12;
    const Map map = info.toMap();
    EXPECT_EQ(map.at(t("headcount")).toInteger(), 12);
    EXPECT_EQ(TripGroupInfo::fromMap(map), info);

    const TripGroupInfo damaged = TripGroupInfo::fromMap(
        {{t("headcount"), t("twelve")}, {t("emergencyMeetingPoints"), t("lobby")}, {t("localEmbassy"), 3}});
    // An unusable headcount is unset, not 0, so it cannot be mistaken for a group of nobody.
    EXPECT_FALSE(damaged.headcount);
    EXPECT_TRUE(damaged.emergencyMeetingPoints.isEmpty());
    EXPECT_FALSE(damaged.localEmbassy);
    // A whole number some client stored as a double still counts.
    EXPECT_EQ(TripGroupInfo::fromMap({{t("headcount"), 8.0}}).headcount, 8);
}

TEST(TripKitRecords, MissingOrDamagedFieldsReadAsTheirDefaults)
{
    struct Case {
        const char* label;
        Map stored;
    };
    // One map carries the keys of all three kinds of item, and each reader takes its own. Both
    // rows share the same expectations because a value of the wrong kind must read just like a
    // missing one.
    const Case cases[] = {
        {"nothing stored", {}},
        {"wrong kinds",
            {{t("title"), 5}, {t("quantity"), t("two")}, {t("assignedTo"), t("bob")}, {t("isProvided"), t("yes")},
                {t("addedBy"), 7}, {t("sortOrder"), t("first")}, {t("isChecked"), 1}, {t("source"), false},
                {t("notes"), Array{}}, {t("category"), 3}}},
    };
    for (const Case& c : cases) {
        const GroupKitItem g = GroupKitItem::fromMap(t("k"), c.stored);
        EXPECT_EQ(g.title, QString()) << c.label;
        // The default quantity is one piece, not 0, and the text "two" is not interpreted.
        EXPECT_EQ(g.quantity, 1) << c.label;
        EXPECT_TRUE(g.assignedTo.isEmpty()) << c.label;
        EXPECT_FALSE(g.isProvided) << c.label;
        EXPECT_EQ(g.addedBy, QString()) << c.label;
        EXPECT_EQ(g.sortOrder, 0) << c.label;
        EXPECT_FALSE(g.notes) << c.label;

        const PersonalKitItem p = PersonalKitItem::fromMap(t("k"), c.stored);
        // Compared with the literal text, which fixes the name used for items that carry no usable
        // source.
        EXPECT_EQ(p.source, t("personal")) << c.label;
        EXPECT_FALSE(p.isChecked) << c.label;
        EXPECT_FALSE(p.category) << c.label;
        EXPECT_EQ(p.sortOrder, 0) << c.label;

        const SuggestedKitItem s = SuggestedKitItem::fromMap(t("k"), c.stored);
        EXPECT_EQ(s.title, QString()) << c.label;
        EXPECT_FALSE(s.category) << c.label;
        EXPECT_EQ(s.sortOrder, 0) << c.label;
    }
}

TEST(TripKitRecords, WritersLeaveOutOnlyTheOptionalTextsAndRoundTrip)
{
    GroupKitItem g;
    g.id = t("k1");
    g.title = t("Tent");
    // Of the fields set or left alone so far, notes is the one missing from the keys besides the
    // id; a quantity, flag or empty list is written even at its default.
    EXPECT_EQ(keysOf(g.toMap()),
        (std::set<std::string>{"title", "quantity", "assignedTo", "isProvided", "addedBy", "sortOrder"}));
    g.notes = t("4-person");
    g.quantity = 2;
    g.assignedTo = {t("bob"), t("alice")};
    g.isProvided = true;
    g.addedBy = t("alice");
    g.sortOrder = 3;
    EXPECT_EQ(GroupKitItem::fromMap(t("k1"), g.toMap()), g);

    PersonalKitItem p;
    p.title = t("Passport");
    EXPECT_EQ(keysOf(p.toMap()), (std::set<std::string>{"title", "isChecked", "source", "sortOrder"}));
    p.id = t("p1");
    p.category = t("Made-up category");
    // Set but empty: it has to come back equal to this, so the empty text may not get lost in
    // writing.
    p.notes = QString();
    p.isChecked = true;
    // Differs from the default "personal", so the comparison fails if the source is not stored or
    // not read.
    p.source = PersonalKitItem::kSourceSuggested;
    EXPECT_EQ(PersonalKitItem::fromMap(t("p1"), p.toMap()), p);

    SuggestedKitItem s;
    s.title = t("Sun cream");
    EXPECT_EQ(keysOf(s.toMap()), (std::set<std::string>{"title", "sortOrder"}));
    s.id = t("s1");
    s.category = t("Toiletries");
    // A value other than the default 0, so the round trip shows that the order is really stored.
    s.sortOrder = 4;
    EXPECT_EQ(SuggestedKitItem::fromMap(t("s1"), s.toMap()), s);
}

} // namespace

} // namespace trip_records_test
