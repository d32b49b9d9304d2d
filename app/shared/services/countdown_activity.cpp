/*
 * Holds the latest countdown snapshot for the whole process and signals observers when a published
 * one differs.
 */
#include "app/shared/services/countdown_activity.h"

namespace orvello {

CountdownActivity& CountdownActivity::instance()
{
    static CountdownActivity* const activity = new CountdownActivity();
    return *activity;
}

CountdownActivity::CountdownActivity(QObject* parent)
    : QObject(parent)
{
}

void CountdownActivity::publish(const CountdownActivitySnapshot& snapshot)
{
    if (snapshot == snapshot_)
        return;
    // Stored before the signal, so a slot reading snapshot() sees the new value.
    snapshot_ = snapshot;
    emit changed();
}

} // namespace orvello
