#pragma once

#include "app/features/household/household_screen.h"
#include "app/shared/models/contact.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/household_repository.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace orvello {

// The banner an invitation from the contact book gives for `name`.
QString contactInviteBanner(InviteResult result, const QString& name);

// Inviting the owner's contacts into the household, without widgets: the
// contacts grouped under their relationships, the filter, and who has been
// invited already.
class ContactInviteScreenState : public QObject {
    Q_OBJECT
public:
    enum class Trailing { nothing, invited, emailOnly, invite };
    using Group = std::pair<QString, std::vector<Contact>>;

    ContactInviteScreenState(QString householdId, QSet<QString> excluded, HouseholdRepository households,
        QObject* parent = nullptr);

    // Loads the contacts once.
    void start();
    QCoro::Task<> loadContacts();

    bool loading() const { return loading_; }
    // The last load's failure; the view offers "Retry".
    const std::optional<QString>& loadError() const { return loadError_; }
    const std::vector<Contact>& contacts() const { return contacts_; }
    QString filter() const { return filter_; }
    void setFilter(const QString& text);
    const QSet<QString>& invitedNow() const { return invitedNow_; }
    bool busy() const { return busy_; }

    // The groups that have a contact matching the filter, in the fixed
    // order of relationship labels, "No Relationship" last.
    std::vector<Group> grouped() const;
    Trailing trailing(const Contact& contact) const;
    bool isExpanded(const QString& label) const { return !collapsed_.contains(label); }
    void toggleExpanded(const QString& label);

    // Asks for the relationship, saves a changed one, then invites.
    QCoro::Task<> invite(Contact contact);
    // The invitation itself, after the dialog.
    QCoro::Task<> inviteWith(Contact contact, RelationshipChoice choice);

    static const QStringList& orderedLabels();

signals:
    void changed();

private:
    QString householdId_;
    QSet<QString> excluded_;
    HouseholdRepository households_;
    ContactRepository contactRepository_;

    bool loading_ = true;
    bool busy_ = false;
    bool started_ = false;
    std::optional<QString> loadError_;
    std::vector<Contact> contacts_;
    QString filter_;
    QSet<QString> invitedNow_;
    QSet<QString> collapsed_;
};

// "Invite from My Contacts": the view of the state above.
class ContactInviteScreen : public QWidget {
    Q_OBJECT
public:
    ContactInviteScreen(QString householdId, QSet<QString> excluded, HouseholdRepository households,
        QWidget* parent = nullptr);

    ContactInviteScreenState& state() { return *state_; }
    QLineEdit* filterField() const { return filter_; }
    QWidget* content() const { return content_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ContactInviteScreenState* state_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
