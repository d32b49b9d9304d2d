#pragma once

#include "app/features/countdown/models/countdown_event.h"
#include "app/shared/services/store_access.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace orvello {

// The only writer of countdownEvents. Cheap: each screen makes its own.
// Writes pass every failure to the caller.
class CountdownRepository {
public:
    using EventsHandler = std::function<void(const std::vector<CountdownEvent>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    explicit CountdownRepository(CurrentUserId currentUserId = {});

    // Live: the signed-in user's events by targetDate, a whole list on every
    // change. A document that cannot be read is left out (and logged), so
    // one bad event never hides the others. Signed out: an inactive
    // registration and nothing delivered.
    docstore::ListenerRegistration streamEvents(EventsHandler onEvents, ErrorHandler onError = {}) const;
    // The events of a snapshot in its order, without the unreadable ones.
    static std::vector<CountdownEvent> eventsFromSnapshot(const docstore::QuerySnapshot& snapshot);

    // A new event of the signed-in user ("unauthenticated" without one,
    // writing nothing); createdAt is this device's time. Returns its id.
    QCoro::Task<QString> addEvent(QString name, QDateTime targetDate, QString emoji, qint64 colorValue) const;
    // The four shown keys only; fails with "not-found" when the event is
    // gone, creating nothing.
    QCoro::Task<> updateEvent(QString id, QString name, QDateTime targetDate, QString emoji, qint64 colorValue) const;
    QCoro::Task<> deleteEvent(QString id) const;

private:
    CurrentUserId currentUserId_;
};

} // namespace orvello
