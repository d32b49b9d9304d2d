#pragma once

#include "app/shared/models/contact.h"
#include "app/shared/services/contact_repository.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace orvello {

// Why a contact may not be deleted now: the dialog's title and text.
struct ContactDeleteRefusal {
    QString title;
    QString message;

    friend bool operator==(const ContactDeleteRefusal&, const ContactDeleteRefusal&) = default;
};

// Money still owed either way between the signed-in user and a linked
// contact must be settled before the contact goes, or the shared groups
// would lose sight of who the other side is. None: it may be deleted. A
// contact kept by hand never asks for a balance; a balance that cannot be
// read refuses too, since it may well be outstanding.
QCoro::Task<std::optional<ContactDeleteRefusal>> checkContactDeletable(ContactRepository repository, Contact contact);

// The refusal for a balance, or none when it is below a cent either way.
std::optional<ContactDeleteRefusal> refusalForBalance(const QString& name, double balance);

// "Delete contact": true when the person chose "Delete".
QCoro::Task<bool> confirmContactDelete(QString displayName, QWidget* parent = nullptr);
// The refusal's dialog with its one "OK".
QCoro::Task<> showContactDeleteRefusal(ContactDeleteRefusal refusal, QWidget* parent = nullptr);

} // namespace orvello
