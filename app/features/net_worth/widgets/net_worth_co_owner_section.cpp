/*
 * Shows the card for a net worth item's co-owner and carries out adding, changing and removing
 * one. The state object holds the item and derives the shown texts, and the view rebuilds its
 * content from it whenever changed() fires. A button starts one of two coroutines, which asks
 * through a prompt, writes through the repository, then replaces the held item and emits
 * itemChanged() before changed(). The section may be destroyed while a dialog or a write is
 * pending, so both coroutines watch the state through a QPointer and test it before using members
 * again. The prompts must be set first, because a coroutine without its prompt returns at once.
 */
#include "app/features/net_worth/widgets/net_worth_co_owner_section.h"

#include "app/features/net_worth/screens/net_worth_formats.h"

#include "app/features/net_worth/services/net_worth_update_proposals.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace orvello {

namespace {

using namespace Qt::StringLiterals;

// QRgb keeps alpha in its top byte, so FF with QColor::fromRgba() gives an opaque colour. The
// colours are fixed and don't follow the theme.
constexpr QRgb kNetWorthCoOwnerPendingChip = 0xFFFFA000;
constexpr QRgb kNetWorthCoOwnerDeclinedChip = 0xFFE53935;
constexpr QRgb kNetWorthCoOwnerFamilyText = 0xFF7B1FA2;
constexpr QRgb kNetWorthCoOwnerOtherText = 0xFF757575;
constexpr QRgb kNetWorthCoOwnerEditBlue = 0xFF1E88E5;
constexpr QRgb kNetWorthCoOwnerRemoveOrange = 0xFFFB8C00;

// Rounds to the nearest whole number, so 66.7 gives "67". The integer cast keeps a decimal point
// or an exponent out of the text; the caller adds the percent sign.
QString netWorthSectionPercent(double value)
{
    return QString::number(qint64(std::round(value)));
}

// A small filled dot and a short label, both in the chip's colour.
QWidget* netWorthCoOwnerStatusChip(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* chip = new QWidget(parent);
    chip->setObjectName(u"coOwnerStatusChip"_s);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    auto* dot = new QLabel(chip);
    // The radius of 4 is half of the fixed 8 by 8 size, which turns the square label into a
    // circle. Change both together.
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(cssColor(colour)));
    row->addWidget(dot);
    auto* label = new QLabel(text, chip);
    label->setObjectName(u"coOwnerStatusText"_s);
    setTextStyle(label, TextRole::labelSmall);
    label->setStyleSheet(u"color: %1;"_s.arg(cssColor(colour)));
    row->addWidget(label);
    row->addStretch(1);
    return chip;
}

QToolButton* netWorthCoOwnerIconButton(
    const QString& iconName, const QColor& colour, const QString& tip, const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon(iconName, colour));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    // The button has no text, so the tip doubles as the name that screen readers announce.
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Asks before the co-owner goes; true only for "Remove".
QCoro::Task<bool> netWorthAskRemoveCoOwner(QString question, QPointer<QWidget> parent)
{
    // The parent comes as a QPointer because the section can be gone by the time this runs; the
    // dialog then opens without a parent. Otherwise it belongs to the whole window, not just to
    // the card.
    auto* dialog = new AppDialog(u"Remove co-owner"_s, parent ? parent->window() : nullptr);
    dialog->setObjectName(u"removeCoOwnerDialog"_s);
    dialog->setMessage(question);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    QPushButton* remove = dialog->addResultButton(u"Remove"_s, ButtonVariant::filled, QVariant(true));
    remove->setObjectName(u"removeCoOwnerConfirm"_s);
    remove->setStyleSheet(u"QPushButton { background: %1; color: white; }"_s.arg(
        cssColor(QColor::fromRgba(kNetWorthCoOwnerRemoveOrange))));
    const std::optional<bool> answer = co_await showAppDialog<bool>(dialog);
    // "Cancel" carries no value, and an answer without a value counts as a no, so nothing is
    // removed unless "Remove" was pressed.
    co_return answer.value_or(false);
}

} // namespace

// Builds the contact to store for the chosen person. The whole book is searched by uid before
// email is tried, so a linked contact further down wins over an earlier one that only shares the
// address. In either search the first match counts, and the comparison is exact, including case.
Contact netWorthCoOwnerContact(const std::vector<Contact>& book, const NetWorthCoOwnerResult& chosen)
{
    const Contact* stored = nullptr;
    for (const Contact& contact : book) {
        if (contact.linkedUid && *contact.linkedUid == chosen.uid) {
            stored = &contact;
            break;
        }
    }
    // Without the test for an empty email, a chosen person with none would match any contact whose
    // stored email is an empty string.
    if (!stored && !chosen.email.isEmpty()) {
        for (const Contact& contact : book) {
            if (contact.email && *contact.email == chosen.email) {
                stored = &contact;
                break;
            }
        }
    }
    if (stored) {
        // Only the link and the relationship are overwritten. The stored name, email and other
        // details stay as the user has them, even where the chosen person's differ.
        Contact kept = *stored;
        kept.linkedUid = chosen.uid;
        kept.relationship = chosen.relationship;
        return kept;
    }
    // A name made only of spaces counts as missing and the email stands in for it: "  " with "a@b"
    // gives a contact named "a@b". Trimming is for the test alone; a real name is stored as
    // received.
    const bool named = chosen.name && !chosen.name->trimmed().isEmpty();
    Contact added(named ? *chosen.name : chosen.email, chosen.uid);
    if (!chosen.email.isEmpty())
        added.email = chosen.email;
    added.relationship = chosen.relationship;
    added.createdAt = Clock::now();
    return added;
}

// ---- State ---------------------------------------------------------------------

NetWorthCoOwnerSectionState::NetWorthCoOwnerSectionState(NetWorthItem item, NetWorthRepository repo, QObject* parent)
    : QObject(parent)
    , item_(std::move(item))
    , repo_(std::move(repo))
{
}

NetWorthCoOwnerSectionState::~NetWorthCoOwnerSectionState() = default;

// Emits changed() but not itemChanged(): the new item came from outside, so the view redraws
// without reporting it back through its callback.
void NetWorthCoOwnerSectionState::setItem(NetWorthItem item)
{
    item_ = std::move(item);
    emit changed();
}

QString NetWorthCoOwnerSectionState::signedInUid() const
{
    return signedInUserId();
}

bool NetWorthCoOwnerSectionState::isPrimaryOwner() const
{
    const QString me = signedInUid();
    // The empty test matters because an item with an empty userId would otherwise equal an empty
    // signed-in uid and count as owned.
    return !me.isEmpty() && item_.userId == me;
}

double NetWorthCoOwnerSectionState::myShare() const
{
    // ownerShare is stored from the primary owner's side. With 70 stored, the owner sees 70 and
    // anyone else sees 100 - 70 = 30.
    return isPrimaryOwner() ? item_.ownerShare : 100 - item_.ownerShare;
}

QString NetWorthCoOwnerSectionState::coOwnerLabel() const
{
    return item_.coOwnerEmail && !item_.coOwnerEmail->isEmpty() ? *item_.coOwnerEmail : u"Co-owner"_s;
}

QString NetWorthCoOwnerSectionState::relationshipLabel() const
{
    return label(item_.coOwnerRelationship);
}

QColor NetWorthCoOwnerSectionState::relationshipColour() const
{
    return QColor::fromRgba(isFamily(item_.coOwnerRelationship) ? kNetWorthCoOwnerFamilyText : kNetWorthCoOwnerOtherText);
}

QString NetWorthCoOwnerSectionState::shareLine() const
{
    const double mine = myShare();
    return u"Your share: "_s + netWorthSectionPercent(mine) + u"%  ·  Co-owner: "_s
        + netWorthSectionPercent(100 - mine) + u"%"_s;
}

QString NetWorthCoOwnerSectionState::portionLine() const
{
    return u"Your portion: "_s + netWorthCcyFull(u"£"_s, item_.effectiveValueFor(signedInUid()));
}

// Empty for a missing status and for any other than these two; refresh() takes the empty text as
// the sign to leave the chip out. statusChipColour() tests the same two values, so a new status
// has to be added to both.
QString NetWorthCoOwnerSectionState::statusChipText() const
{
    if (item_.coOwnerStatus == u"pending"_s)
        return u"Awaiting response"_s;
    if (item_.coOwnerStatus == u"rejected"_s)
        return u"Declined"_s;
    return {};
}

QColor NetWorthCoOwnerSectionState::statusChipColour() const
{
    if (item_.coOwnerStatus == u"pending"_s)
        return QColor::fromRgba(kNetWorthCoOwnerPendingChip);
    if (item_.coOwnerStatus == u"rejected"_s)
        return QColor::fromRgba(kNetWorthCoOwnerDeclinedChip);
    return {};
}

QString NetWorthCoOwnerSectionState::removeQuestion() const
{
    const QString who = item_.coOwnerEmail && !item_.coOwnerEmail->isEmpty() ? *item_.coOwnerEmail : u"co-owner"_s;
    return u"Remove "_s + who + u" as co-owner? The item will revert to sole ownership."_s;
}

// Asks for a person, saves the choice, then updates the held item. Cancelling changes nothing, and
// a failure is logged and shown in a banner while item_ keeps its value.
QCoro::Task<> NetWorthCoOwnerSectionState::openCoOwnerDialog(bool isEdit)
{
    QPointer<NetWorthCoOwnerSectionState> self(this);
    if (!prompts_.chooseCoOwner)
        co_return;
    NetWorthCoOwnerDialogInput input;
    input.signedInUid = signedInUid();
    // For an add, the input keeps its defaults, with an even split of 50. For an edit, ownerShare
    // goes in as the signed-in user's share, which holds because refresh() gives the edit button
    // to the primary owner only.
    if (isEdit) {
        input.coOwnerUid = item_.coOwnerUid;
        input.coOwnerEmail = item_.coOwnerEmail;
        input.relationship = item_.coOwnerRelationship;
        input.share = item_.ownerShare;
    }
    // A local copy keeps the callable and its captures alive while the coroutine is suspended,
    // even if the state that owns prompts_ is destroyed meanwhile.
    const auto choose = prompts_.chooseCoOwner;
    const std::optional<NetWorthCoOwnerResult> chosen = co_await choose(input);
    if (!self || !chosen)
        co_return;

    // Read after the dialog closes, so a setItem() made while it was open is taken into account.
    // Editing co-owner "a" and saving "a" is no new invite; saving "b" is, and so is every add.
    const NetWorthItem before = item_;
    // Saving the same person again only changes the split or the
    // relationship, and keeps the answer they gave.
    const bool newInvite = !isEdit || chosen->uid != before.coOwnerUid.value_or(QString());
    std::exception_ptr failure;
    try {
        // The steps run in order and a throw skips the rest, so the invitation goes out only after
        // the co-owner and the contact have been saved.
        co_await repo_.setCoOwner(chosen->email, chosen->uid, before.id, newInvite, chosen->relationship, chosen->share);
        const ContactRepository contacts;
        const std::vector<Contact> book = co_await contacts.getContacts();
        const Contact kept = netWorthCoOwnerContact(book, *chosen);
        static_cast<void>(co_await contacts.upsertContact(kept));
        if (newInvite) {
            const NetWorthUpdateProposals notices;
            co_await notices.sendInvitation(before, chosen->uid, chosen->share, chosen->relationship);
        }
    } catch (...) {
        // Kept for later rather than handled here, since showing the banner needs prompts_, and
        // self has to be tested before any member is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        log::logFailure(log::ui(), u"NetWorthCoOwnerSectionState.openCoOwnerDialog", failure);
        if (prompts_.showBanner) {
            BannerRequest request;
            request.text = u"Failed: "_s + log::shownText(failure);
            prompts_.showBanner(std::move(request));
        }
        co_return;
    }
    // Starts from item_ and not from the earlier copy, so that other fields changed by a setItem()
    // during the writes are not overwritten with old values.
    NetWorthItem after = item_;
    after.coOwnerUid = chosen->uid;
    after.coOwnerEmail = chosen->email;
    after.ownerShare = chosen->share;
    after.coOwnerRelationship = chosen->relationship;
    if (newInvite) {
        // A new invitee has no copy yet: the old link named someone else's.
        after.coOwnerStatus = u"pending"_s;
        after.coOwnerMirrored = false;
        after.linkedItemId.reset();
    }
    // Assigned before either signal, because the slots read the state: refresh() would otherwise
    // draw the old co-owner.
    item_ = std::move(after);
    emit itemChanged(item_);
    emit changed();
}

// Asks, removes the co-owner in the repository, and only after that succeeds clears the held item,
// so the card doesn't show a removal that failed.
QCoro::Task<> NetWorthCoOwnerSectionState::removeCoOwnerDialog()
{
    QPointer<NetWorthCoOwnerSectionState> self(this);
    if (!prompts_.confirmRemove)
        co_return;
    const auto confirm = prompts_.confirmRemove;
    const bool confirmed = co_await confirm(removeQuestion());
    if (!self || !confirmed)
        co_return;
    // Copied so that the id stays valid and unchanged if setItem() replaces item_ during the
    // write.
    const QString itemId = item_.id;
    bool failed = false;
    try {
        co_await repo_.removeCoOwner(itemId);
    } catch (...) {
        failed = true;
        // Logging touches no member, so it can come before the test of self below.
        log::logFailure(log::ui(), u"NetWorthCoOwnerSectionState.removeCoOwnerDialog", std::current_exception());
    }
    if (!self || failed)
        co_return;
    // Every co-owner field is reset together, the link and the mirrored flag included, so nothing
    // of the former co-owner carries over to the next one. With ownerShare at 100, myShare() gives
    // the owner the whole item again.
    NetWorthItem after = item_;
    after.coOwnerUid.reset();
    after.coOwnerEmail.reset();
    after.coOwnerRelationship = Relationship::other;
    after.coOwnerStatus.reset();
    after.linkedItemId.reset();
    after.coOwnerMirrored = false;
    after.ownerShare = 100;
    item_ = std::move(after);
    emit itemChanged(item_);
    emit changed();
}

// ---- View ----------------------------------------------------------------------

NetWorthCoOwnerSection::NetWorthCoOwnerSection(
    NetWorthItem item, NetWorthRepository repo, QColor itemColour, ItemChanged onChanged, QWidget* parent)
    : QWidget(parent)
    , state_(new NetWorthCoOwnerSectionState(std::move(item), std::move(repo), this))
    , itemColour_(itemColour)
    , onChanged_(std::move(onChanged))
{
    setObjectName(u"netWorthCoOwnerSection"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(this);
    outer->addWidget(card);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 12, 16, 12);
    cardLayout->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(iconLabel(u"people"_s, 20, QColor(), card));
    auto* title = new QLabel(u"Co-owner"_s, card);
    setTextStyle(title, TextRole::titleSmall);
    heading->addWidget(title);
    heading->addStretch(1);
    cardLayout->addLayout(heading);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(4);
    cardLayout->addLayout(body_);

    NetWorthCoOwnerPrompts prompts;
    // The prompts capture a QPointer instead of this, because the coroutines run copies of them
    // that can outlast the section. A dialog asked for after that simply gets no parent.
    QPointer<NetWorthCoOwnerSection> self(this);
    prompts.chooseCoOwner = [self](NetWorthCoOwnerDialogInput input) {
        return NetWorthCoOwnerDialog::ask(std::move(input), self ? self->window() : nullptr);
    };
    prompts.confirmRemove = [self](QString question) {
        return netWorthAskRemoveCoOwner(std::move(question), QPointer<QWidget>(self.data()));
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    state_->setPrompts(std::move(prompts));

    connect(state_, &NetWorthCoOwnerSectionState::changed, this, &NetWorthCoOwnerSection::refresh);
    connect(state_, &NetWorthCoOwnerSectionState::itemChanged, this, [this](const NetWorthItem& changed) {
        if (onChanged_)
            onChanged_(changed);
    });
    // No signal has fired yet, so the first content is built by hand.
    refresh();
}

NetWorthCoOwnerSection::~NetWorthCoOwnerSection() = default;

void NetWorthCoOwnerSection::setItem(const NetWorthItem& item)
{
    state_->setItem(item);
}

void NetWorthCoOwnerSection::setItemColour(const QColor& colour)
{
    itemColour_ = colour;
    // The colour belongs to the view and not to the state, so no changed() follows and the redraw
    // has to be called directly.
    refresh();
}

// Throws away the old content and builds it anew from the state. Everything sits in a single
// content widget, so removing that one widget clears the body.
void NetWorthCoOwnerSection::refresh()
{
    while (QLayoutItem* old = body_->takeAt(0)) {
        // Later: the click that led here may still be on its way out of a
        // button being replaced.
        if (QWidget* widget = old->widget()) {
            widget->hide();
            // Taken out of the card at once, although deletion comes later, so that a search by
            // object name under the section finds only the new widgets.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and the item doesn't own its widget,
        // so it is deleted separately and right away.
        delete old;
    }
    const NetWorthCoOwnerSectionState& s = *state_;
    // body_ is nested in the card's layout, so its parent widget is the card.
    QWidget* host = body_->parentWidget();
    auto* content = new QWidget(host);
    body_->addWidget(content);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    if (!s.hasCoOwner()) {
        auto* none = new QLabel(u"No co-owner assigned"_s, content);
        none->setObjectName(u"coOwnerNone"_s);
        setTextTone(none, TextTone::muted);
        row->addWidget(none, 1);
        // Only the primary owner gets a button here; a co-owner or a signed-out user just sees the
        // text.
        if (s.isPrimaryOwner()) {
            auto* add = new QPushButton(icon(u"person_add"_s), u"Add"_s, content);
            add->setObjectName(u"coOwnerAdd"_s);
            setButtonVariant(add, ButtonVariant::text);
            connect(add, &QPushButton::clicked, state_, [this] {
                runInBackground(state_->openCoOwnerDialog(false), u"NetWorthCoOwnerSection.add"_s);
            });
            row->addWidget(add);
        }
        return;
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* who = new QLabel(s.coOwnerLabel(), content);
    who->setObjectName(u"coOwnerEmail"_s);
    setTextStyle(who, TextRole::titleSmall);
    column->addWidget(who);
    auto* relation = new QLabel(s.relationshipLabel(), content);
    relation->setObjectName(u"coOwnerRelationshipLabel"_s);
    setTextStyle(relation, TextRole::labelMedium);
    relation->setStyleSheet(u"color: %1;"_s.arg(cssColor(s.relationshipColour())));
    column->addWidget(relation);
    if (!s.statusChipText().isEmpty())
        column->addWidget(netWorthCoOwnerStatusChip(s.statusChipText(), s.statusChipColour(), content));
    auto* share = new QLabel(s.shareLine(), content);
    share->setObjectName(u"coOwnerShareText"_s);
    setTextStyle(share, TextRole::bodySmall);
    setTextTone(share, TextTone::muted);
    column->addWidget(share);
    auto* portion = new QLabel(s.portionLine(), content);
    portion->setObjectName(u"coOwnerPortion"_s);
    setTextStyle(portion, TextRole::bodyMedium);
    // The only part of the card that uses the item's own colour.
    portion->setStyleSheet(u"color: %1;"_s.arg(cssColor(itemColour_)));
    column->addWidget(portion);
    row->addLayout(column, 1);

    // Editing and removing are offered to the primary owner alone, which openCoOwnerDialog()
    // relies on when it passes ownerShare as the user's own share.
    if (s.isPrimaryOwner()) {
        QToolButton* edit = netWorthCoOwnerIconButton(u"edit"_s, QColor::fromRgba(kNetWorthCoOwnerEditBlue),
            u"Edit co-owner"_s, u"coOwnerEdit"_s, content);
        connect(edit, &QToolButton::clicked, state_, [this] {
            runInBackground(state_->openCoOwnerDialog(true), u"NetWorthCoOwnerSection.edit"_s);
        });
        row->addWidget(edit, 0, Qt::AlignTop);
        QToolButton* remove = netWorthCoOwnerIconButton(u"person_remove"_s,
            QColor::fromRgba(kNetWorthCoOwnerRemoveOrange), u"Remove co-owner"_s, u"coOwnerRemove"_s, content);
        connect(remove, &QToolButton::clicked, state_, [this] {
            runInBackground(state_->removeCoOwnerDialog(), u"NetWorthCoOwnerSection.remove"_s);
        });
        row->addWidget(remove, 0, Qt::AlignTop);
    }
}

} // namespace orvello
