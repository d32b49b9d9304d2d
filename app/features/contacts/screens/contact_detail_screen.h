#pragma once

#include "app/features/travel_tracker/models/travel_entry.h"
#include "app/features/travel_tracker/models/travel_profile.h"
#include "app/shared/models/contact.h"
#include "app/shared/models/user.h"
#include "app/shared/services/contact_repository.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace orvello {

class AppHeader;

// The addresses the screen's actions open. Every value comes from a contact
// or another user's profile, so each is reduced to a form that can only do
// what its button says; anything that does not reduce opens nothing.
namespace contact_links {

// "tel:" and the number as dialled: a leading "+" and digits only.
std::optional<QUrl> callLink(const QString& number);
// The click-to-chat address (a setting, `chatBase`) followed by the number's
// leading "+" and digits.
std::optional<QUrl> whatsappLink(const QString& number, const QString& chatBase);
// "mailto:" for one complete address, nothing else (no header fields).
std::optional<QUrl> emailLink(const QString& address);
// An http(s) address with a host.
std::optional<QUrl> websiteLink(const QString& text);

} // namespace contact_links

// One entry of the signed-in user's contact book in full, without widgets.
// A linked contact follows the other user's profile live, always as that
// user lets this viewer see it; what the profile hides falls back to the
// owner's own stored details.
class ContactDetailScreenState : public QObject {
    Q_OBJECT
public:
    ContactDetailScreenState(Contact contact, ContactRepository repository, QObject* parent = nullptr);

    // Follows the linked user's profile and reads their public travel list,
    // once per opening.
    void start();

    const Contact& contact() const { return contact_; }
    bool isFollowing() const { return listener_.isActive(); }

    // None until the linked user's profile first arrives; then whether the
    // viewer sees it in full.
    std::optional<bool> liveFlag() const { return live_; }
    QString shownName() const;
    std::optional<QString> shownPhoto() const;
    std::optional<QString> shownPhone() const;
    std::optional<QString> shownWhatsapp() const;
    std::vector<SocialHandle> shownSocialHandles() const;
    // The relationship's label, else "Contact".
    QString subtitle() const;

    bool travelLoaded() const { return travelLoaded_; }
    const std::optional<TravelProfile>& travelProfile() const { return travelProfile_; }
    const std::vector<TravelEntry>& travelEntries() const { return travelEntries_; }

    std::optional<QUrl> callLink() const;
    std::optional<QUrl> whatsappLink() const;
    std::optional<QUrl> emailLink() const;
    std::optional<QUrl> websiteLink() const;
    std::optional<QUrl> socialLink(const SocialHandle& handle) const;
    // Hands the address to the desktop; nothing for none.
    void open(const std::optional<QUrl>& link) const;
    // Puts `value` on the clipboard and says "<label> copied".
    void copy(const QString& label, const QString& value);

    // The contact form over `host`; afterwards the contact with the shown
    // e-mail address takes the old one's place.
    QCoro::Task<> edit(QWidget* host = nullptr);
    // Refuses while a balance is outstanding or cannot be read; otherwise
    // asks, deletes and closes the screen with true.
    QCoro::Task<> confirmDelete(QWidget* parent = nullptr);

    // The live profile's arrival, as the subscription delivers it.
    void applyProfile(const docstore::DocumentSnapshot& snapshot);

signals:
    void changed();
    void message(QString text);
    // The contact was deleted.
    void closeRequested(bool deleted);

private:
    QCoro::Task<> loadTravel();

    Contact contact_;
    ContactRepository repository_;
    QString viewerId_;
    docstore::ListenerRegistration listener_;
    std::optional<bool> live_;
    std::optional<User> liveProfile_;
    bool travelLoaded_ = false;
    std::optional<TravelProfile> travelProfile_;
    std::vector<TravelEntry> travelEntries_;
    bool started_ = false;
};

class ContactDetailScreen : public QWidget {
    Q_OBJECT
public:
    ContactDetailScreen(Contact contact, ContactRepository repository, QWidget* parent = nullptr);

    ContactDetailScreenState& state() { return *state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildHeader();
    QWidget* profileCard();
    QWidget* quickActions();
    QWidget* contactDetails();
    QWidget* addressCard(const QString& title, const std::optional<PostalAddress>& address, const char* name);
    QWidget* professionalCard();
    QWidget* notesCard();
    QWidget* messagingCard();
    QWidget* socialCard();
    QWidget* travelSection();

    ContactDetailScreenState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QString headerTitle_;
    QString headerSubtitle_;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
