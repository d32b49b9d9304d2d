/*
 * Builds the rows of the contact book in two stages. Plain functions first turn a contact, request
 * or group member into a content struct of texts, badges, colours and menu entries. The tile
 * widgets then draw that struct and hand clicks to the callbacks they were given. Row heights are
 * fixed from the content or from constants, so the line count and the widgets a tile builds have
 * to agree. Photos load in the background while letters stand in, and callbacks, open menus and
 * loads are handled so that a tile may disappear while one of them is running.
 */
#include "app/features/contacts/widgets/contact_tiles.h"

#include "app/shared/services/address_loader.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/cover_fit.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>

namespace orvello {

using namespace Qt::StringLiterals;

namespace contact_tiles {

namespace {

// Guest and invited come as a text colour with a background, because they are drawn as pills
// beside the name. Declined and pending have no background colour, because they are drawn as a dot
// with a label.
const QColor kGuestText(0xFF, 0x98, 0x00);
const QColor kGuestBackground(0xFF, 0xE0, 0xB2);
const QColor kInvitedText(0x19, 0x76, 0xD2);
const QColor kInvitedBackground(0xE3, 0xF2, 0xFD);
const QColor kDeclined(0xE5, 0x39, 0x35);
const QColor kPending(0x1E, 0x88, 0xE5);

Badge guestBadge() { return Badge{u"Guest"_s, kGuestText, kGuestBackground}; }
Badge invitedBadge(const QDateTime& when) { return Badge{u"Invited "_s + shortDate(when), kInvitedText, kInvitedBackground}; }

// The relationship is tested first, since a contact may have none; such a contact does not count
// as family.
bool isFamilyContact(const Contact& c) { return c.relationship && isFamily(*c.relationship); }

// An empty name gives "?", so the avatar still has something to draw.
QString firstLetter(const QString& name) { return name.isEmpty() ? u"?"_s : name.left(1).toUpper(); }

} // namespace

// Converts to local time before taking the date, so the day is the one the user had. An invitation
// sent at 23:30 UTC on 4 March reads "5 Mar" for someone one hour ahead of UTC.
QString shortDate(const QDateTime& when) { return QLocale().toString(when.toLocalTime().date(), u"d MMM"_s); }

QString balanceText(std::optional<double> balance, const QString& symbol)
{
    // Leaves the text empty for a balance that is not loaded, is NaN or infinite, or is under a
    // hundredth either way: 0.004 and -0.004 show nothing, while 0.01 is shown. Callers treat the
    // empty text as "no balance line".
    if (!balance || !std::isfinite(*balance) || std::abs(*balance) < 0.01)
        return {};
    // The tile keeps its amounts ungrouped, whatever the user's format.
    return formatMoney(symbol, *balance, MoneyStyle{MoneySign::plusFromZero, false});
}

// Zero counts as positive here, but contactTile asks for a colour only once balanceText has
// returned some text, so a zero balance never gets that far.
QColor balanceColor(double balance) { return balance >= 0 ? QColor(0x38, 0x8E, 0x3C) : QColor(0xD3, 0x2F, 0x2F); }

int ContactTileContent::subtitleLines() const
{
    // Has to count the same lines that the ContactTile constructor adds below the title, since the
    // fixed row height is derived from it. A contact with a relationship, an e-mail and a balance
    // gives 3. A new line in the tile needs its own term here.
    return (relationshipLabel ? 1 : 0) + (detailLine.isEmpty() ? 0 : 1) + (doNotContact ? 1 : 0)
        + static_cast<int>(statusBadges.size()) + (balance.isEmpty() ? 0 : 1);
}

ContactTileContent contactTile(
    const Contact& contact, std::optional<double> balance, const QString& currencySymbol, bool archived)
{
    ContactTileContent t;
    t.name = contact.displayName;
    t.nameBold = isFamilyContact(contact);
    t.initials = contact.initials();
    // An empty address is treated like a missing one, so the avatar keeps its initials.
    if (contact.photoUrl && !contact.photoUrl->isEmpty())
        t.photoUrl = contact.photoUrl;
    // This badge and the next are independent: a pending contact that also has an invitation date
    // shows both, "Guest" first.
    if (contact.contactStatus == ContactRequestStatus::pending)
        t.titleBadges.push_back(guestBadge());
    if (contact.invitedAt)
        t.titleBadges.push_back(invitedBadge(*contact.invitedAt));
    // The chip's colour and the bold name both follow from isFamily, so they agree for every
    // contact.
    if (contact.relationship) {
        t.relationshipLabel = label(*contact.relationship);
        t.familyChip = isFamily(*contact.relationship);
    }
    // An empty company falls through to the e-mail. If that is missing or empty too, detailLine
    // stays empty and the tile leaves the line out.
    if (contact.company && !contact.company->isEmpty())
        t.detailLine = *contact.company;
    else if (contact.email)
        t.detailLine = *contact.email;
    t.doNotContact = contact.doNotContact.any();
    // The contact request and the relationship request have separate states, so a tile can carry
    // two of these badges: one for the declined contact request and one for the relationship,
    // which is either pending or declined.
    if (contact.contactStatus == ContactRequestStatus::rejected)
        t.statusBadges.push_back(Badge{u"Request declined"_s, kDeclined, QColor()});
    if (contact.relationshipRequestStatus == u"pending"_s)
        t.statusBadges.push_back(Badge{u"Relationship pending"_s, kPending, QColor()});
    if (contact.relationshipRequestStatus == u"rejected"_s)
        t.statusBadges.push_back(Badge{u"Relationship declined"_s, kDeclined, QColor()});
    // Only a contact linked to another account shows a balance; for the others the passed value is
    // ignored.
    if (contact.linkedUid) {
        t.balance = balanceText(balance, currencySymbol);
        // Non-empty text proves that the optional holds a value, because balanceText returns
        // nothing without one. That is what makes the dereference below valid.
        if (!t.balance.isEmpty())
            t.balanceColour = balanceColor(*balance);
    }
    // The first entry depends on whether the contact is archived; delete follows in both cases.
    // The value strings are the ones ContactTile::trigger compares, so both places must change
    // together.
    if (!archived)
        t.menu.push_back(MenuEntry{u"archive"_s, u"Archive"_s, u"Hide but keep history"_s, u"archive"_s, false});
    else
        t.menu.push_back(MenuEntry{u"restore"_s, u"Restore"_s, QString(), u"unarchive"_s, false});
    // The entry is added whatever the balance is; the condition is only shown as text here.
    t.menu.push_back(MenuEntry{u"delete"_s, u"Delete"_s, u"Requires zero balance"_s, u"delete"_s, true});
    return t;
}

RequestTileContent contactRequestTile(const ContactRequest& request)
{
    RequestTileContent t;
    t.title = request.requesterName;
    // Makes a temporary Contact just to reuse its rule for initials, so a requester gets the same
    // letters here as under that name in a contact tile.
    t.initials = Contact(request.requesterName).initials();
    if (request.requesterPhotoUrl && !request.requesterPhotoUrl->isEmpty())
        t.photoUrl = request.requesterPhotoUrl;
    t.firstLine = request.requesterEmail;
    t.secondLine = u"Wants to add you as a contact"_s;
    return t;
}

RequestTileContent relationshipRequestTile(const RelationshipRequest& request)
{
    RequestTileContent t;
    t.title = request.requesterName;
    t.initials = Contact(request.requesterName).initials();
    if (request.requesterPhotoUrl && !request.requesterPhotoUrl->isEmpty())
        t.photoUrl = request.requesterPhotoUrl;
    t.firstLine = u"Set their relationship with you as "_s + label(request.relationship);
    t.secondLine = u"Accept this relationship?"_s;
    return t;
}

GroupMemberTileContent groupMemberTile(const User& member)
{
    GroupMemberTileContent t;
    // A missing or empty display name falls back to the e-mail, and the avatar letter is then
    // taken from whichever was chosen.
    t.name = member.displayName && !member.displayName->isEmpty() ? *member.displayName : member.email;
    t.letter = firstLetter(t.name);
    if (member.isPending)
        t.titleBadges.push_back(guestBadge());
    if (member.inviteSentAt)
        t.titleBadges.push_back(invitedBadge(*member.inviteSentAt));
    if (member.displayName && !member.email.isEmpty())
        t.subtitle = member.email;
    return t;
}

// Reserves 40 px for the title and padding and 20 px for each further line, but never less than
// 64. One line needs 60 and gets 64, two lines get 80, and four get 120.
int contactTileHeight(const ContactTileContent& content) { return std::max(64, 40 + 20 * content.subtitleLines()); }

} // namespace contact_tiles

namespace {

using contact_tiles::Badge;

// An invalid colour or a weight of zero or less leaves that property out of the style sheet, so
// the label keeps its inherited look. Calling setStyleSheet on the result later replaces all of
// this, including the font size.
QLabel* textLabel(const QString& text, int pixelSize, QWidget* parent, const QColor& color = QColor(), int weight = -1)
{
    auto* label = new QLabel(text, parent);
    QString css = u"font-size: %1px;"_s.arg(pixelSize);
    if (color.isValid())
        css += u" color: %1;"_s.arg(cssColor(color));
    if (weight > 0)
        css += u" font-weight: %1;"_s.arg(weight);
    label->setStyleSheet(u"QLabel { %1 }"_s.arg(css));
    return label;
}

// One line cut with an ellipsis at the label's width.
class ElidedLabel : public QLabel {
public:
    // Takes the whole text, which also becomes the tooltip, so a reader can still see what the
    // ellipsis hides.
    ElidedLabel(QString text, int pixelSize, QWidget* parent)
        : QLabel(parent)
        , full_(std::move(text))
    {
        setStyleSheet(u"QLabel { font-size: %1px; }"_s.arg(pixelSize));
        // The ignored width keeps a long text from forcing the row wider. It also means that the
        // text set during a resize cannot change the width the layout gives the label.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(full_);
        setText(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from the kept full text and not from what is displayed, so a label that grows again
        // gets its hidden part back.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// The background decides the form: an invalid colour gives a dot with a label, a valid one a
// filled pill.
QWidget* badgeWidget(const Badge& badge, QWidget* parent)
{
    if (!badge.background.isValid())
        return new StatusBadge(badge.text, badge.color, parent);
    auto* label = textLabel(badge.text, 10, parent);
    label->setObjectName(u"tileBadge"_s);
    // Replaces the style that textLabel set, which is why the font size is stated again.
    label->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 6px; padding: 1px 6px; font-size: 10px; "
                         "font-weight: 600; }"_s.arg(cssColor(badge.color), cssColor(badge.background)));
    return label;
}

// Returns a layout without a parent, so the caller must add it to its own layout. The labels
// belong to `parent` from the start, and the stretch at the end keeps name and badges to the left.
QHBoxLayout* titleRow(const QString& name, bool bold, const std::vector<Badge>& badges, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* title = textLabel(name, 15, parent, QColor(), bold ? 700 : 400);
    title->setObjectName(u"tileTitle"_s);
    row->addWidget(title);
    for (const Badge& b : badges)
        row->addWidget(badgeWidget(b, parent));
    row->addStretch(1);
    return row;
}

QPushButton* smallButton(const QString& text, ButtonVariant variant, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    setButtonVariant(button, variant);
    button->setCursor(Qt::PointingHandCursor);
    QFont f = button->font();
    f.setPixelSize(12);
    button->setFont(f);
    return button;
}

} // namespace

// The theme's colour is written into the style sheet once, so an existing header keeps it until it
// is built again.
SectionHeader::SectionHeader(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setObjectName(u"sectionHeader"_s);
    setStyleSheet(u"QLabel { color: %1; font-size: 12px; font-weight: 700; padding: 14px 16px 4px 16px; }"_s.arg(
        cssColor(AppThemes::current().colors.primary)));
}

StatusBadge::StatusBadge(const QString& label, const QColor& color, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"statusBadge"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* dot = new QLabel(this);
    dot->setFixedSize(8, 8);
    // A radius of 4 px on an 8 by 8 px label turns the square into a round dot.
    dot->setStyleSheet(u"QLabel { background: %1; border-radius: 4px; }"_s.arg(cssColor(color)));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    label_ = textLabel(label, 11, this, color);
    row->addWidget(label_);
    row->addStretch(1);
}

QString StatusBadge::text() const { return label_->text(); }

TileAvatar::TileAvatar(std::optional<QString> photoUrl, QString letters, QColor background, int diameter, QWidget* parent)
    : QWidget(parent)
    , letters_(std::move(letters))
    , background_(std::move(background))
{
    setObjectName(u"tileAvatar"_s);
    setFixedSize(diameter, diameter);
    // The letters show from the first paint, and loading begins only for a non-empty address. The
    // constructor does not wait for the photo.
    if (photoUrl && !photoUrl->isEmpty())
        runInBackground(loadPhoto(*photoUrl), QString());
}

// Takes the address by value because the coroutine can outlive the constructor's argument; the
// copy lives in the coroutine's frame.
QCoro::Task<> TileAvatar::loadPhoto(QString address)
{
    // The tile may be deleted while the bytes are on their way. After the wait no member may be
    // touched until this pointer has been checked.
    QPointer<TileAvatar> self(this);
    QImage image;
    try {
        // The loader opens only http and https addresses (and the app's own
        // stored files); anything else fails here and the letters stay.
        const QByteArray bytes = co_await loadAddressBytes(address, 5 * 1024 * 1024);
        image = QImage::fromData(bytes);
    } catch (...) {
    }
    // Covers a deleted tile, a failed load and bytes that are not a readable image, for which
    // fromData returns a null image. In the last two cases the letters simply remain.
    if (!self || image.isNull())
        co_return;
    photo_ = image;
    update();
}

void TileAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, width(), height());
    if (!photo_.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        // The clip cuts the photo to the circle, whatever the shape of the rectangle it is drawn
        // into.
        p.setClipPath(clip);
        p.drawImage(coverFitRect(photo_.size(), circle), photo_);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    p.drawEllipse(circle);
    QFont f = font();
    f.setBold(true);
    // Letters take two fifths of the height, so a 40 px avatar uses 16 px. Diameters below 25 px
    // stay at 10 px.
    f.setPixelSize(std::max(10, height() * 2 / 5));
    p.setFont(f);
    p.setPen(AppThemes::current().colors.onPrimaryContainer);
    p.drawText(circle, Qt::AlignCenter, letters_);
}

// Reads from content_ and not from the parameter, which has already been moved from. Every line
// added to the column below the title must also be counted by subtitleLines, or the fixed height
// set at the end will not fit it.
ContactTile::ContactTile(contact_tiles::ContactTileContent content, Callbacks callbacks, QWidget* parent)
    : QFrame(parent)
    , content_(std::move(content))
    , callbacks_(std::move(callbacks))
{
    setObjectName(u"contactTile"_s);
    setCursor(Qt::PointingHandCursor);
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(new TileAvatar(content_.photoUrl, content_.initials, colors.primaryContainer, 40, this), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addLayout(titleRow(content_.name, content_.nameBold, content_.titleBadges, this));
    if (content_.relationshipLabel) {
        auto* chip = textLabel(*content_.relationshipLabel, 11, this);
        chip->setObjectName(u"relationshipChip"_s);
        // Purple marks family, grey any other relationship.
        const QColor back = content_.familyChip ? QColor(0x8E, 0x24, 0xAA) : QColor(0x75, 0x75, 0x75);
        chip->setStyleSheet(u"QLabel { color: white; background: %1; border-radius: 8px; padding: 1px 8px; font-size: 11px; }"_s.arg(
            cssColor(back)));
        auto* chipRow = new QHBoxLayout;
        chipRow->addWidget(chip);
        chipRow->addStretch(1);
        column->addLayout(chipRow);
    }
    if (!content_.detailLine.isEmpty()) {
        auto* detail = new ElidedLabel(content_.detailLine, 12, this);
        detail->setObjectName(u"detailLine"_s);
        setTextTone(detail, TextTone::muted);
        column->addWidget(detail);
    }
    if (content_.doNotContact) {
        const QColor red(0xEF, 0x53, 0x50);
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(iconLabel(u"do_not_disturb_on"_s, 13, red, this));
        line->addWidget(textLabel(u"Do not contact"_s, 11, this, red));
        line->addStretch(1);
        column->addLayout(line);
    }
    for (const Badge& b : content_.statusBadges)
        column->addWidget(new StatusBadge(b.text, b.color, this));
    if (!content_.balance.isEmpty()) {
        auto* balance = textLabel(content_.balance, 12, this, content_.balanceColour, 600);
        balance->setObjectName(u"balanceLine"_s);
        column->addWidget(balance);
    }
    row->addLayout(column, 1);

    menu_ = new QToolButton(this);
    menu_->setObjectName(u"contactMenu"_s);
    menu_->setIcon(icon(u"more_vert"_s));
    menu_->setAutoRaise(true);
    menu_->setToolTip(u"More"_s);
    // The menu runs its own event loop, in which the list may delete this tile. The guarded
    // pointer lets the handler notice that afterwards.
    QPointer<ContactTile> self(this);
    connect(menu_, &QToolButton::clicked, this, [self] {
        if (!self)
            return;
        // Not a child of the tile: the list may replace the tile while the
        // menu is open, and a child on this stack would then be deleted twice.
        QMenu menu;
        for (const contact_tiles::MenuEntry& e : self->content_.menu) {
            TwoLineMenuEntry row;
            row.objectName = u"contactMenu_"_s + e.value;
            row.iconName = e.iconName;
            row.title = e.title;
            row.secondLine = e.subtitle;
            row.destructive = e.destructive;
            // Stores the entry's value in the action, so the choice is recognised by its value and
            // not by its title or position.
            addTwoLineMenuRow(&menu, row)->setData(e.value);
        }
        const QPoint at = self->menu_->mapToGlobal(QPoint(0, self->menu_->height()));
        QAction* chosen = menu.exec(at);
        // The action is null when the menu is dismissed, and the tile may be gone by now; in both
        // cases nothing runs.
        if (chosen && self)
            self->trigger(chosen->data().toString());
    });
    row->addWidget(menu_, 0, Qt::AlignTop);
    setFixedHeight(contact_tiles::contactTileHeight(content_));
}

// A value that is unknown, or whose callback was not supplied, does nothing, so the optional
// archive and restore callbacks may be left empty.
void ContactTile::trigger(const QString& value)
{
    // Copied first: a callback may remove this tile.
    const Callbacks callbacks = callbacks_;
    if (value == u"archive"_s && callbacks.onArchive)
        callbacks.onArchive();
    else if (value == u"restore"_s && callbacks.onRestore)
        callbacks.onRestore();
    else if (value == u"delete"_s && callbacks.onDelete)
        callbacks.onDelete();
}

void ContactTile::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // Counts as a tap only if the left button is released inside the tile, so dragging out before
    // letting go cancels it. Clicks on the menu button do not arrive here, because the button
    // accepts them itself.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && callbacks_.onTap) {
        // The callback is copied to the stack and called last, since it may remove the tile and
        // with it callbacks_.
        const std::function<void()> tap = callbacks_.onTap;
        tap();
    }
}

RequestTile::RequestTile(Kind kind, contact_tiles::RequestTileContent content, std::function<void()> onAccept,
    std::function<void()> onDecline, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(u"requestTile"_s);
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(new TileAvatar(content.photoUrl, content.initials, colors.primaryContainer, 40, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = textLabel(content.title, 15, this, QColor(), 600);
    title->setObjectName(u"tileTitle"_s);
    column->addWidget(title);
    QLabel* first = nullptr;
    // The e-mail of a contact request stays on one line and is cut at the edge. The sentence of a
    // relationship request wraps instead, so that the relationship asked for can be read before
    // accepting.
    if (kind == Kind::contact) {
        first = new ElidedLabel(content.firstLine, 12, this);
    } else {
        first = textLabel(content.firstLine, 12, this);
        first->setWordWrap(true);
    }
    first->setObjectName(u"requestFirstLine"_s);
    column->addWidget(first);
    auto* second = textLabel(content.secondLine, 11, this, QColor(0x75, 0x75, 0x75));
    second->setObjectName(u"requestSecondLine"_s);
    column->addWidget(second);
    row->addLayout(column, 1);
    decline_ = smallButton(u"Decline"_s, ButtonVariant::outlined, this);
    decline_->setObjectName(u"declineButton"_s);
    // One arg call fills both places, because it replaces every occurrence of %1; text and border
    // therefore share the colour.
    decline_->setStyleSheet(u"QPushButton { color: %1; border: 1px solid %1; }"_s.arg(cssColor(QColor(0xE5, 0x39, 0x35))));
    accept_ = smallButton(u"Accept"_s, ButtonVariant::filled, this);
    accept_->setObjectName(u"acceptButton"_s);
    // The callbacks are moved into the button handlers and not kept as members, so the handlers
    // are their only owners here. An empty one makes the button do nothing.
    connect(decline_, &QPushButton::clicked, this, [onDecline = std::move(onDecline)] {
        if (onDecline)
            onDecline();
    });
    connect(accept_, &QPushButton::clicked, this, [onAccept = std::move(onAccept)] {
        if (onAccept)
            onAccept();
    });
    row->addWidget(decline_, 0, Qt::AlignVCenter);
    row->addWidget(accept_, 0, Qt::AlignVCenter);
    // The relationship kind gets 16 px more, 100 against 84, as room for its wrapping first line.
    setFixedHeight(kind == Kind::contact ? contact_tiles::kRequestTileHeight : contact_tiles::kRelationshipTileHeight);
}

GroupMemberTile::GroupMemberTile(contact_tiles::GroupMemberTileContent content, std::function<void()> onInvite, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(u"groupMemberTile"_s);
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    // Passes no photo, as the content struct carries none; the avatar therefore shows the letter
    // and loads nothing.
    row->addWidget(new TileAvatar(std::nullopt, content.letter, colors.secondaryContainer, 40, this), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addLayout(titleRow(content.name, false, content.titleBadges, this));
    if (!content.subtitle.isEmpty()) {
        auto* sub = new ElidedLabel(content.subtitle, 12, this);
        sub->setObjectName(u"memberSubtitle"_s);
        setTextTone(sub, TextTone::muted);
        column->addWidget(sub);
    }
    row->addLayout(column, 1);
    invite_ = new QToolButton(this);
    invite_->setObjectName(u"inviteMemberButton"_s);
    invite_->setIcon(icon(u"person_add"_s));
    invite_->setAutoRaise(true);
    invite_->setToolTip(u"Invite to be a contact"_s);
    connect(invite_, &QToolButton::clicked, this, [onInvite = std::move(onInvite)] {
        if (onInvite)
            onInvite();
    });
    row->addWidget(invite_, 0, Qt::AlignVCenter);
    // The height is the same with or without a subtitle, so a list can place the row without
    // looking at its content.
    setFixedHeight(contact_tiles::kGroupMemberTileHeight);
}

} // namespace orvello
