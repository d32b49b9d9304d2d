#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace orvello {

// What a tapped notice may do to the message centre that shows it. The
// screen's state implements it; tap actions hold it through a QPointer and
// stop once it is gone (the screen has closed).
class MessageCentreHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The screen's widget, the parent of dialogs and banners; null once the
    // screen has closed.
    virtual QWidget* view() const = 0;
    // As the "Archive" menu entry: the write, then the item leaves the inbox
    // and goes first in the archived list. Throws when the write fails.
    virtual QCoro::Task<> archiveItem(QString id) = 0;
    // The inbox copy with this id is shown as read; nothing else changes.
    virtual void showAsRead(const QString& id) = 0;
};

} // namespace orvello
