/*
 * Builds a booking backend out of lambdas over one in-memory object, so a test can drive a screen
 * or form without a store. A stream call only keeps its handlers and counts itself; the screen
 * sees nothing until the test delivers a list or an error, so the subscription has to come first.
 * Saves, deletes, promotions and uploads land in plain vectors, unless the matching failure
 * message is set, and then they throw a store error. Nothing written is fed back into the lists: a
 * test that wants a saved booking to show must deliver it.
 */
#pragma once

// A recording stand-in for what the bookings screen and the booking form
// read and write: the lists' handlers are kept for the test to deliver or
// fail, and every write and upload is recorded (or fails when told to).

#include "app/features/trip_admin/screens/trip_bookings_backend.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace trip_bookings_fake {

using namespace orvello;

struct SavedBooking {
    QString groupId;
    QString uid; // empty for a group booking
    TripBooking booking;
};

struct Upload {
    QByteArray bytes;
    QString contentType;
    QString fileName;
    QString groupId;
    QString folder;
};

struct Promotion {
    TripBooking booking;
    QString groupId;
    QString uid;
    QStringList memberUids;
};

// The lambdas made by backend() keep this object's address, so it must stay in place and outlive
// whatever holds that backend.
class FakeBookingsWorld {
public:
    // One listener's latest handlers. Subscribing again replaces them and raises the count, so a
    // retry after a failed list shows as 2.
    struct Handlers {
        TripBookingsBackend::BookingsHandler onBookings;
        TripBookingsBackend::ErrorHandler onError;
        int subscriptions = 0;
    };
    std::map<QString, Handlers> members;
    Handlers group;

    std::vector<SavedBooking> saves;
    std::vector<std::pair<QString, QString>> deletes; // (uid or "", booking id)
    std::vector<Promotion> promotions;
    std::vector<Upload> uploads;
    std::vector<QString> removedDocuments;
    // Each message stays in force until the test clears it. This one covers member and group saves
    // alike, while failWrite covers both deletes and the promotion; removing a document cannot be
    // made to fail.
    std::optional<QString> failSave;
    std::optional<QString> failUpload;
    std::optional<QString> failWrite;

    // Looking up an unknown uid adds an empty entry, so a missing subscription ends in the
    // assertion and not in a call to an empty handler. The assertion leaves only this function;
    // the calling test carries on.
    void deliver(const QString& uid, std::vector<TripBooking> bookings)
    {
        ASSERT_TRUE(members[uid].onBookings) << "no subscription for " << uid.toStdString();
        members[uid].onBookings(bookings);
    }
    void deliverGroup(std::vector<TripBooking> bookings)
    {
        ASSERT_TRUE(group.onBookings) << "no group subscription";
        group.onBookings(bookings);
    }
    void fail(const QString& uid, const QString& message)
    {
        ASSERT_TRUE(members[uid].onError);
        members[uid].onError(docstore::StoreError(QStringLiteral("permission-denied"), message));
    }
    void failGroupList(const QString& message)
    {
        ASSERT_TRUE(group.onError);
        group.onError(docstore::StoreError(QStringLiteral("unavailable"), message));
    }

    TripBookingsBackend backend()
    {
        TripBookingsBackend b;
        b.streamBookings = [this](QString, QString uid, TripBookingsBackend::BookingsHandler on,
                               TripBookingsBackend::ErrorHandler err) {
            Handlers& h = members[uid];
            h.onBookings = std::move(on);
            h.onError = std::move(err);
            ++h.subscriptions;
            // This registration is not tied to the stored handlers: dropping it does not remove
            // them, and deliver() would still call them.
            return docstore::ListenerRegistration();
        };
        b.streamGroupBookings
            = [this](QString, TripBookingsBackend::BookingsHandler on, TripBookingsBackend::ErrorHandler err) {
                  group.onBookings = std::move(on);
                  group.onError = std::move(err);
                  ++group.subscriptions;
                  return docstore::ListenerRegistration();
              };
        // QCoro tasks start at once, so the booking is recorded before the caller awaits. A throw
        // is held in the task and comes out at the await.
        b.saveBooking = [this](QString groupId, QString uid, TripBooking booking) -> QCoro::Task<QString> {
            if (failSave)
                throw docstore::StoreError(QStringLiteral("permission-denied"), *failSave);
            saves.push_back({groupId, uid, booking});
            // The number is the count after the push, and member and group saves share it: a first
            // new member booking gets "new1", a new group booking after it "group2". The recorded
            // booking keeps its empty id.
            QString id = booking.id.isEmpty() ? QStringLiteral("new%1").arg(saves.size()) : booking.id;
            co_return id;
        };
        b.saveGroupBooking = [this](QString groupId, TripBooking booking) -> QCoro::Task<QString> {
            if (failSave)
                throw docstore::StoreError(QStringLiteral("permission-denied"), *failSave);
            saves.push_back({groupId, QString(), booking});
            QString id = booking.id.isEmpty() ? QStringLiteral("group%1").arg(saves.size()) : booking.id;
            co_return id;
        };
        b.deleteBooking = [this](QString, QString uid, QString id) -> QCoro::Task<> {
            if (failWrite)
                throw docstore::StoreError(QStringLiteral("permission-denied"), *failWrite);
            deletes.emplace_back(uid, id);
            co_return;
        };
        b.deleteGroupBooking = [this](QString, QString id) -> QCoro::Task<> {
            if (failWrite)
                throw docstore::StoreError(QStringLiteral("permission-denied"), *failWrite);
            deletes.emplace_back(QString(), id);
            co_return;
        };
        b.promoteToGroupBooking
            = [this](TripBooking booking, QString groupId, QString uid, QStringList uids) -> QCoro::Task<> {
            if (failWrite)
                throw docstore::StoreError(QStringLiteral("permission-denied"), *failWrite);
            promotions.push_back({booking, groupId, uid, uids});
            co_return;
        };
        b.uploadTripDocument = [this](QByteArray bytes, QString type, QString name, QString groupId,
                                   QString folder) -> QCoro::Task<QString> {
            if (failUpload)
                throw docstore::StoreError(QStringLiteral("invalid-argument"), *failUpload);
            uploads.push_back({bytes, type, name, groupId, folder});
            QString stored = name;
            // Only slashes are replaced: "a/b.pdf" for g1 and bob gives
            // trip_documents/g1/bob/a_b.pdf. The recorded upload keeps the name as it was sent.
            stored.replace(u'/', u'_');
            QString path = QStringLiteral("trip_documents/") + groupId + u'/' + folder + u'/' + stored;
            co_return path;
        };
        b.deleteTripDocument = [this](QString path) -> QCoro::Task<> {
            removedDocuments.push_back(path);
            co_return;
        };
        b.getDownloadUrl = [](QString path) -> QCoro::Task<QString> {
            QString address = QStringLiteral("https://files.example/") + path;
            co_return address;
        };
        return b;
    }
};

// Only the day varies, within July 2026 at midnight, so it alone decides the order by date. Day 3
// is the row that reads "3 Jul 2026".
inline TripBooking booking(const QString& id, const QString& title, int day, QStringList memberUids = {})
{
    TripBooking b;
    b.id = id;
    b.title = title;
    b.date = QDateTime(QDate(2026, 7, day), QTime(0, 0));
    b.transportMode = TransportMode::flight;
    b.memberUids = std::move(memberUids);
    return b;
}

} // namespace trip_bookings_fake
