#pragma once

#include "app/shared/models/social_handle.h"
#include "app/shared/models/user.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace orvello {

class AppHeader;

// The links a profile row opens. Everything here comes from another user's
// profile, so it is reduced to a form that can only do what the row says
// before it reaches the desktop; anything that does not reduce opens nothing.
namespace member_links {

// The click-to-chat address is a setting (settings.json), so that a test
// installation points it elsewhere.
inline constexpr const char* kWhatsappChatUrlKey = "whatsapp.chatUrl";
inline constexpr const char* kWhatsappChatUrlDefault = "https://wa.me";

// A telephone number as dialled: an optional leading "+" and ASCII digits,
// with the spaces, dashes, dots and brackets people write between them
// dropped. None for anything else (letters, dial modifiers such as ";ext=",
// "," or "#", a "+" after the start, other scripts' digits) and for fewer
// than 3 or more than 15 digits, the longest international number.
std::optional<QString> dialableNumber(const QString& text);

// "tel:" with the dialable number.
std::optional<QUrl> telLink(const QString& number);

// `chatBase` followed by "/" and the number's digits; none unless the
// number is dialable and the base is a web address.
std::optional<QUrl> whatsappLink(const QString& number, const QString& chatBase);

// The chat base now in force.
QString whatsappChatBase();

// The platform's public profile address, only for a handle made of the
// characters the platforms allow in a name (ASCII letters, digits, ".", "_",
// "-", after one leading "@"), at most 100 of them and not only dots, and
// only while the address stays on the platform's own site.
std::optional<QUrl> socialLink(const SocialHandle& handle);

} // namespace member_links

// One row of the details card.
struct MemberDetailRow {
    enum class Kind { phone, whatsapp, social };
    Kind kind = Kind::phone;
    QString title;    // the number or the handle, as the member wrote it
    QString subtitle; // "Phone", "WhatsApp" or the platform's label
    QString iconName;
    // None when the text does not reduce to a safe link: the row shows but
    // opens nothing.
    std::optional<QUrl> link;
};

// One member's profile as the signed-in viewer may see it. A registered
// member's document is followed live, so a sharing change shows at once; a
// guest's profile is shown as given and nothing is read.
class MemberProfileScreenState : public QObject {
    Q_OBJECT
public:
    explicit MemberProfileScreenState(User member, QObject* parent = nullptr);

    // Projects the given profile and, for a registered member, starts
    // following the member's document.
    void start();

    const User& member() const { return member_; }
    // What the screen shows: always a projection for the viewer.
    const User& projected() const { return projected_; }
    bool isGuest() const { return member_.isPending; }
    bool isFollowing() const { return listener_.isActive(); }

    QString label() const { return labelOf(projected_); }
    // The display name, else the e-mail.
    static QString labelOf(const User& user);

    // The rows of the details card, in order; empty means "No profile
    // details shared" (never shown for a guest).
    std::vector<MemberDetailRow> detailRows() const;
    static std::vector<MemberDetailRow> detailRowsOf(const User& projected, const QString& chatBase);

    // Opens a row's link with the desktop's handler; a row without one does
    // nothing.
    void open(const MemberDetailRow& row) const;

signals:
    void changed();

private:
    void take(const docstore::DocumentSnapshot& snapshot);

    User member_;
    User projected_;
    QString viewerId_;
    docstore::ListenerRegistration listener_;
    bool started_ = false;
};

class MemberProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit MemberProfileScreen(User member, QWidget* parent = nullptr);

    MemberProfileScreenState& state() { return *state_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildHeader();
    QWidget* makeProfileCard();
    QWidget* makeDetails();

    MemberProfileScreenState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QString headerTitle_;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
