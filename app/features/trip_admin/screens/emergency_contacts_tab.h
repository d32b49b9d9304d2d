#pragma once

#include "app/features/trip_admin/models/emergency_contact.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace orvello {

// What the emergency contacts tab needs of the traveller profile screen,
// which keeps every value: the tab shows what it is given and hands each
// new list back.
struct EmergencyContactsTabHooks {
    // Runs the screen's unlock; true once unlocked.
    std::function<QCoro::Task<bool>()> unlock;
    // A new list after an add, an edit or a delete: the screen shows it and
    // stores it at once.
    std::function<void(std::vector<EmergencyContact>)> contactsChanged;
};

// The "Emergency Contacts" tab: a lock banner while locked, one card per
// contact (view, edit, delete), and "Add emergency contact" with
// suggestions from the contact book.
class EmergencyContactsTab : public QWidget {
    Q_OBJECT
public:
    explicit EmergencyContactsTab(EmergencyContactsTabHooks hooks, QWidget* parent = nullptr);

    // Shows `contacts`; `unreadable` is the profile read's (phone numbers
    // this computer could not decrypt read "Could not decrypt").
    void showContacts(std::vector<EmergencyContact> contacts, bool unlocked, UnreadableValues unreadable = {});

private:
    EmergencyContactsTabHooks hooks_;
    std::vector<EmergencyContact> contacts_;
    bool unlocked_ = false;
    UnreadableValues unreadable_;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace orvello
