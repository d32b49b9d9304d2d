#include "app/features/trip_admin/screens/emergency_contacts_tab.h"

#include <QVBoxLayout>

#include <utility>

namespace orvello {

EmergencyContactsTab::EmergencyContactsTab(EmergencyContactsTabHooks hooks, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
{
    layout_ = new QVBoxLayout(this);
}

void EmergencyContactsTab::showContacts(std::vector<EmergencyContact> contacts, bool unlocked, UnreadableValues unreadable)
{
    contacts_ = std::move(contacts);
    unlocked_ = unlocked;
    unreadable_ = std::move(unreadable);
}

} // namespace orvello
