#pragma once

#include "app/features/trip_admin/models/emergency_contact.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/features/trip_admin/screens/emergency_contact_suggestions.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace orvello {

class Card;
class LockBanner;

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

    // Where the add dialog's suggestions come from: the signed-in user's
    // contact book unless a test gives others.
    void setSources(EmergencyContactSources sources);

    // What the cards and the add button run, by the contact's id.
    QCoro::Task<> viewContact(QString contactId);
    // Asks for the unlock first while locked; no dialog when it fails.
    QCoro::Task<> editContact(QString contactId);
    void deleteContact(const QString& contactId);
    QCoro::Task<> addContact();

    // What is shown, for tests.
    QList<Card*> contactCards() const { return cards_; }
    LockBanner* lockBanner() const { return banner_; }
    QPushButton* addButton() const { return add_; }

private:
    void rebuild();
    // Shows the new list and hands it to the screen.
    void handBack(std::vector<EmergencyContact> contacts);
    Card* buildCard(const EmergencyContact& contact, int position, QWidget* parent);
    QCoro::Task<> runUnlock();

    EmergencyContactsTabHooks hooks_;
    std::vector<EmergencyContact> contacts_;
    bool unlocked_ = false;
    UnreadableValues unreadable_;
    QVBoxLayout* layout_ = nullptr;
    EmergencyContactSources sources_;
    QWidget* content_ = nullptr;
    QList<Card*> cards_;
    LockBanner* banner_ = nullptr;
    QPushButton* add_ = nullptr;
    // A dialog is open or about to open: a second click opens no second.
    bool dialogBusy_ = false;
};

} // namespace orvello
