/*
 * Reads and writes the countdown events in the store. Reading is a live query: each snapshot is
 * turned into a list of events, one document at a time, and handed to the caller's handler. Adding
 * stamps the owner and the creation time on top of the fields an edit also writes, which is why
 * both writes share shownFields().
 */
#include "app/features/countdown/repositories/countdown_repository.h"

#include "app/features/countdown/repositories/countdown_paths.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <utility>

namespace orvello {

namespace {

// The keys an edit may change; createdAt and uid stay as the add wrote them.
docstore::Map shownFields(const QString& name, const QDateTime& targetDate, const QString& emoji, qint64 colorValue)
{
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("targetDate"), fields::timestamp(targetDate)},
        {QStringLiteral("emoji"), emoji},
        {QStringLiteral("colorValue"), colorValue},
    };
}

} // namespace

CountdownRepository::CountdownRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

docstore::ListenerRegistration CountdownRepository::streamEvents(EventsHandler onEvents, ErrorHandler onError) const
{
    // The user is looked up once, when the stream starts; the query stays bound to that id if
    // another user signs in later.
    const QString uid = signedInUserId(currentUserId_);
    if (uid.isEmpty())
        return {};
    return countdown::eventsOf(uid).listen(
        [onEvents = std::move(onEvents)](const docstore::QuerySnapshot& snapshot) {
            if (onEvents)
                onEvents(eventsFromSnapshot(snapshot));
        },
        std::move(onError));
}

std::vector<CountdownEvent> CountdownRepository::eventsFromSnapshot(const docstore::QuerySnapshot& snapshot)
{
    std::vector<CountdownEvent> events;
    events.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        QString why;
        // The event is moved out of the optional; a document that fails leaves its reason in `why`
        // for the log line below.
        if (std::optional<CountdownEvent> event = CountdownEvent::fromFirestore(doc.id(), doc.data(), &why))
            events.push_back(std::move(*event));
        else
            log::logFailure(platform::log::store(), u"CountdownRepository.streamEvents",
                QStringLiteral("skipped countdownEvents/%1: %2").arg(doc.id(), why));
    }
    return events;
}

QCoro::Task<QString> CountdownRepository::addEvent(
    QString name, QDateTime targetDate, QString emoji, qint64 colorValue) const
{
    // An event with no owner would be nobody's to list or delete.
    const QString uid = requireSignedInUser(u"CountdownRepository.addEvent", currentUserId_);
    docstore::Map data = shownFields(name, targetDate, emoji, colorValue);
    data[QStringLiteral("createdAt")] = fields::timestamp(Clock::now());
    data[QStringLiteral("uid")] = uid;
    // The reference is made before the write, so the id returned is that of the document just
    // written.
    const docstore::DocumentReference doc = countdown::events().doc();
    co_await doc.set(std::move(data));
    co_return doc.id();
}

// The arguments are taken by value because a coroutine can outlive the caller's own variables; its
// frame keeps these copies while the write is on its way.
QCoro::Task<> CountdownRepository::updateEvent(
    QString id, QString name, QDateTime targetDate, QString emoji, qint64 colorValue) const
{
    checkId(id);
    const docstore::DocumentReference doc = countdown::event(id);
    docstore::Map changes = shownFields(name, targetDate, emoji, colorValue);
    co_await doc.update(std::move(changes));
}

QCoro::Task<> CountdownRepository::deleteEvent(QString id) const
{
    // The id becomes part of the path, so it is checked before the path is built.
    checkId(id);
    const docstore::DocumentReference doc = countdown::event(id);
    co_await doc.remove();
}

} // namespace orvello
