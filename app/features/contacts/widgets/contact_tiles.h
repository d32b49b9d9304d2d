#pragma once

#include "app/shared/models/contact.h"
#include "app/shared/models/contact_request.h"
#include "app/shared/models/relationship_request.h"
#include "app/shared/models/user.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QToolButton;

namespace orvello {

// What the rows of the contact book show, worked out without widgets so the
// rules can be checked on their own; the tiles below only draw it.
namespace contact_tiles {

// "5 Mar": the short date of the invitation badges.
QString shortDate(const QDateTime& when);

// A small coloured label with a filled dot, or a filled pill.
struct Badge {
    QString text;
    QColor color;
    QColor background; // invalid: a dot badge without a pill
    friend bool operator==(const Badge&, const Badge&) = default;
};

struct MenuEntry {
    QString value; // "archive", "restore" or "delete"
    QString title;
    QString subtitle;
    QString iconName;
    bool destructive = false;
};

// "+£12.50", "-£3.05"; empty when nothing is loaded or |balance| < 0.01.
QString balanceText(std::optional<double> balance, const QString& symbol);
QColor balanceColor(double balance);

struct ContactTileContent {
    QString name;
    bool nameBold = false;
    QString initials;
    std::optional<QString> photoUrl;
    std::vector<Badge> titleBadges; // "Guest", "Invited 5 Mar"
    std::optional<QString> relationshipLabel;
    bool familyChip = false;
    QString detailLine; // the company, else the e-mail; empty: no line
    bool doNotContact = false;
    std::vector<Badge> statusBadges; // declined / relationship pending / declined
    QString balance; // empty: no line
    QColor balanceColour;
    std::vector<MenuEntry> menu;

    // The lines under the title, for the row's height.
    int subtitleLines() const;
};

ContactTileContent contactTile(
    const Contact& contact, std::optional<double> balance, const QString& currencySymbol, bool archived);

struct RequestTileContent {
    QString title;
    QString initials;
    std::optional<QString> photoUrl;
    QString firstLine;
    QString secondLine;
};
RequestTileContent contactRequestTile(const ContactRequest& request);
RequestTileContent relationshipRequestTile(const RelationshipRequest& request);

struct GroupMemberTileContent {
    QString name;
    QString letter;
    std::vector<Badge> titleBadges;
    QString subtitle; // empty: none
};
GroupMemberTileContent groupMemberTile(const User& member);

// Row heights, so a list can lay out rows it has not built yet.
int contactTileHeight(const ContactTileContent& content);
constexpr int kRequestTileHeight = 84;
// Its first line may wrap: it names the relationship asked for.
constexpr int kRelationshipTileHeight = 100;
constexpr int kGroupMemberTileHeight = 64;
constexpr int kSectionHeaderHeight = 40;

} // namespace contact_tiles

// The coloured heading over a group of rows.
class SectionHeader : public QLabel {
    Q_OBJECT
public:
    explicit SectionHeader(const QString& text, QWidget* parent = nullptr);
};

// A dot and a label in one colour.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    StatusBadge(const QString& label, const QColor& color, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* label_ = nullptr;
};

// A round photo (http or https only, through the app's loader) or letters.
class TileAvatar : public QWidget {
    Q_OBJECT
public:
    TileAvatar(std::optional<QString> photoUrl, QString letters, QColor background, int diameter, QWidget* parent = nullptr);
    QString letters() const { return letters_; }
    bool hasPhoto() const { return !photo_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> loadPhoto(QString address);

    QString letters_;
    QColor background_;
    QImage photo_;
};

// One contact: avatar, name with its badges, the subtitle lines, and a menu
// with archive or restore and delete. The balance comes from the book
// loaded once by the directory; the tile never reads anything itself.
class ContactTile : public QFrame {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onTap;
        std::function<void()> onArchive; // optional
        std::function<void()> onRestore; // optional
        std::function<void()> onDelete;
    };
    ContactTile(contact_tiles::ContactTileContent content, Callbacks callbacks, QWidget* parent = nullptr);

    const contact_tiles::ContactTileContent& content() const { return content_; }
    QToolButton* menuButton() const { return menu_; }
    // Runs a menu entry as the menu would ("archive", "restore", "delete").
    void trigger(const QString& value);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    contact_tiles::ContactTileContent content_;
    Callbacks callbacks_;
    QToolButton* menu_ = nullptr;
};

// An incoming contact or relationship request with Decline and Accept.
class RequestTile : public QFrame {
    Q_OBJECT
public:
    enum class Kind { contact, relationship };
    RequestTile(Kind kind, contact_tiles::RequestTileContent content, std::function<void()> onAccept,
        std::function<void()> onDecline, QWidget* parent = nullptr);
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* declineButton() const { return decline_; }

private:
    QPushButton* accept_ = nullptr;
    QPushButton* decline_ = nullptr;
};

// A member of the user's groups who is not a contact yet.
class GroupMemberTile : public QFrame {
    Q_OBJECT
public:
    GroupMemberTile(contact_tiles::GroupMemberTileContent content, std::function<void()> onInvite, QWidget* parent = nullptr);
    QToolButton* inviteButton() const { return invite_; }

private:
    QToolButton* invite_ = nullptr;
};

} // namespace orvello
