/*
 * Lists contacts grouped by relationship and lets one be invited into a household. The state
 * object holds the contacts, the filter, the collapsed groups and the uids invited so far, and the
 * view rebuilds its scrolled content from it on every changed(). The first show starts the load;
 * an Invite button runs invite(), which asks for the relationship and hands over to inviteWith().
 * After a wait the coroutines test a QPointer to the state before touching members, since the
 * screen that owns the state may have closed meanwhile.
 */
#include "app/features/household/contact_invite_screen.h"

#include "app/features/household/household_widgets.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/user_avatar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;
using household_widgets::failureText;

namespace {

constexpr std::chrono::milliseconds kBannerTime(4000);
const QString kNoRelationship = u"No Relationship"_s;

void banner(const QString& text) { BannerQueue::instance().show(text, kBannerTime); }

// `lowered` must already be in lower case, as only the contact's side is lowered here. With "ann",
// a contact named "Joanna" matches, and so does one whose address contains "ann".
bool matches(const Contact& contact, const QString& lowered)
{
    if (lowered.isEmpty())
        return true;
    return contact.displayName.toLower().contains(lowered) || (contact.email && contact.email->toLower().contains(lowered));
}

// An empty `relationship` also sets clearRelationship, so removing the label is stated outright
// and does not rest on the empty optional alone.
Contact withRelationship(const Contact& contact, std::optional<Relationship> relationship)
{
    Contact::Changes changes;
    changes.relationship = relationship;
    changes.clearRelationship = !relationship.has_value();
    return contact.copyWith(changes);
}

} // namespace

// Both pending results read the same, so whether an e-mail went out is not told to the user.
QString contactInviteBanner(InviteResult result, const QString& name)
{
    switch (result) {
    case InviteResult::added:
        return name + u" added."_s;
    case InviteResult::pending:
    case InviteResult::pendingEmailSent:
        return u"Invitation sent to "_s + name + u"."_s;
    case InviteResult::alreadyMember:
        return name + u" is already a member."_s;
    case InviteResult::inAnotherHousehold:
        return name + u" is already in another household."_s;
    }
    // Reached only by a value that none of the cases names.
    return {};
}

ContactInviteScreenState::ContactInviteScreenState(
    QString householdId, QSet<QString> excluded, HouseholdRepository households, QObject* parent)
    : QObject(parent)
    , householdId_(std::move(householdId))
    , excluded_(std::move(excluded))
    , households_(std::move(households))
{
}

// Later calls do nothing, even after a failed load; a retry therefore goes to loadContacts()
// directly.
void ContactInviteScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(loadContacts(), u"ContactInviteScreenState.loadContacts"_s);
}

// Can be run again for a retry: it clears the old error and shows the spinner first. When a load
// fails, contacts_ keeps what it held before, and the view shows the error in place of the list.
QCoro::Task<> ContactInviteScreenState::loadContacts()
{
    QPointer<ContactInviteScreenState> self(this);
    loading_ = true;
    loadError_.reset();
    emit changed();
    std::vector<Contact> loaded;
    // The exception is carried out of the handler so that the check of `self` comes first on both
    // paths, before loadError_ or contacts_ is written.
    std::exception_ptr failure;
    try {
        loaded = co_await contactRepository_.getContacts();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    loading_ = false;
    if (failure) {
        loadError_ = failureText(failure);
        log::logFailure(log::ui(), u"ContactInviteScreenState.loadContacts", failure);
    } else {
        contacts_ = std::move(loaded);
    }
    emit changed();
}

// Unchanged text returns early, which spares the view a full rebuild of its rows.
void ContactInviteScreenState::setFilter(const QString& text)
{
    if (text == filter_)
        return;
    filter_ = text;
    emit changed();
}

// Built once, on the first call. The loop relies on the Relationship values running from 0 without
// gaps and on `other` being the last; a value added after it would get no label here, and
// grouped() would drop its contacts.
const QStringList& ContactInviteScreenState::orderedLabels()
{
    static const QStringList labels = [] {
        QStringList out;
        for (int i = 0; i <= static_cast<int>(Relationship::other); ++i)
            out << label(static_cast<Relationship>(i));
        out << kNoRelationship;
        return out;
    }();
    return labels;
}

// Contacts are first collected by label, then read out in the order of orderedLabels(), because
// the map itself sorts by text. Within a group they keep their loaded order, and a label without a
// match yields no group.
std::vector<ContactInviteScreenState::Group> ContactInviteScreenState::grouped() const
{
    const QString lowered = filter_.toLower();
    QMap<QString, std::vector<Contact>> byLabel;
    for (const Contact& contact : contacts_) {
        if (!matches(contact, lowered))
            continue;
        byLabel[contact.relationship ? label(*contact.relationship) : kNoRelationship].push_back(contact);
    }
    std::vector<Group> groups;
    for (const QString& name : orderedLabels()) {
        auto found = byLabel.find(name);
        if (found != byLabel.end())
            groups.emplace_back(name, std::move(found.value()));
    }
    return groups;
}

// A non-empty linkedUid decides first: the contact is `invited` when that uid was excluded at
// construction or invited since, otherwise `invite`. Without a uid, an address gives `emailOnly`
// and a missing or empty one gives `nothing`. So a contact with both a uid and an address is never
// `emailOnly`.
ContactInviteScreenState::Trailing ContactInviteScreenState::trailing(const Contact& contact) const
{
    if (contact.linkedUid && !contact.linkedUid->isEmpty()) {
        if (excluded_.contains(*contact.linkedUid) || invitedNow_.contains(*contact.linkedUid))
            return Trailing::invited;
        return Trailing::invite;
    }
    return contact.email && !contact.email->isEmpty() ? Trailing::emailOnly : Trailing::nothing;
}

// The set holds the collapsed labels, not the open ones, so a group is open when it first appears.
// Being keyed by label, the choice outlasts filtering and reloading.
void ContactInviteScreenState::toggleExpanded(const QString& label)
{
    if (collapsed_.contains(label))
        collapsed_.remove(label);
    else
        collapsed_.insert(label);
    emit changed();
}

// The contact is taken by value because the coroutine goes on using it after the dialog's wait,
// when the row that started it may have been rebuilt.
QCoro::Task<> ContactInviteScreenState::invite(Contact contact)
{
    // Asked again here because the caller's button reflects the state at the last rebuild.
    if (trailing(contact) != Trailing::invite || busy_)
        co_return;
    QPointer<ContactInviteScreenState> self(this);
    auto* dialog = new AppDialog(u"Invite "_s + contact.displayName, defaultDialogParent(nullptr));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(u"Relationship"_s, body);
    setTextTone(caption, TextTone::muted);
    column->addWidget(caption);
    QComboBox* box = household_widgets::relationshipBox(contact.relationship, body);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(box);
    dialog->setBody(body);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, QVariant(false));
    QPointer<AppDialog> dialogGuard(dialog);
    QPointer<QComboBox> boxGuard(box);
    dialog->addButton(u"Invite"_s, ButtonVariant::filled, [dialogGuard, boxGuard] {
        if (!dialogGuard || !boxGuard)
            return;
        QVariantMap answer;
        answer[u"relationship"_s] = boxGuard->currentData();
        dialogGuard->finishWith(answer);
    });
    // Only the Invite button answers with a map. Cancel answers with a plain `false`, so the type
    // check below ends the routine for it just as for no answer.
    const std::optional<QVariant> answer = co_await dialog->showAndWait();
    if (!self || !answer || answer->typeId() != QMetaType::QVariantMap)
        co_return;
    const RelationshipChoice choice = household_widgets::relationshipChoiceOf(answer->toMap().value(u"relationship"_s));
    co_await inviteWith(contact, choice);
}

// busy_ is tested again because invite() does not set it while its dialog is open. From here until
// the result is in, the flag disables the Invite buttons and turns further calls away.
QCoro::Task<> ContactInviteScreenState::inviteWith(Contact contact, RelationshipChoice choice)
{
    if (!contact.linkedUid || busy_)
        co_return;
    QPointer<ContactInviteScreenState> self(this);
    const QString uid = *contact.linkedUid;
    const QString name = contact.displayName;
    busy_ = true;
    emit changed();
    // Saves only a real change: a contact without a relationship for whom "none" is chosen
    // compares equal and skips the save. Choosing "none" for one labelled `other` differs, and
    // `clear` becomes true.
    if (choice.chosen && choice.relationship != contact.relationship) {
        // The invitation matters more than the label: a failed save is only
        // logged.
        try {
            const Contact changed = withRelationship(contact, choice.relationship);
            const bool clear = !choice.relationship.has_value();
            co_await contactRepository_.updateLinkedContactContext(changed, clear);
            if (!self)
                co_return;
            // Reloaded so that the contact moves to its new group; the view shows it with the
            // changed() at the end. If this reload throws, the old list stays and the invitation
            // still goes ahead.
            std::vector<Contact> reloaded = co_await contactRepository_.getContacts();
            if (!self)
                co_return;
            contacts_ = std::move(reloaded);
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"ContactInviteScreenState.invite", e);
        }
        if (!self)
            co_return;
    }
    std::exception_ptr failure;
    InviteResult result = InviteResult::pending;
    try {
        result = co_await households_.inviteContactByUid(householdId_, uid);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before changed() is emitted, so the rebuild that follows enables the buttons again,
    // after a failure too.
    busy_ = false;
    if (failure) {
        banner(u"Error: "_s + failureText(failure));
    } else {
        banner(contactInviteBanner(result, name));
        // Only these results turn the row to "Invited". After alreadyMember or inAnotherHousehold
        // the banner explains and the button stays. The uid is stored, so two contacts linked to
        // the same account change together.
        if (result == InviteResult::added || result == InviteResult::pending || result == InviteResult::pendingEmailSent)
            invitedNow_.insert(uid);
    }
    emit changed();
}

// ---- The view -------------------------------------------------------------

ContactInviteScreen::ContactInviteScreen(
    QString householdId, QSet<QString> excluded, HouseholdRepository households, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"contactInviteScreen"_s);
    state_ = new ContactInviteScreenState(std::move(householdId), std::move(excluded), std::move(households), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = u"Invite from My Contacts"_s;
    layout->addWidget(new AppHeader(std::move(options), this));

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 12, 0, 0);
    bodyLayout->setSpacing(8);
    // The filter and the contacts share one bounded column; the contacts
    // scroll under it with the scroll bar at the window's edge.
    auto* top = new QWidget(body);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(16, 0, 16, 0);
    // The field sits outside the scroll area, so the rebuild that each keystroke causes leaves its
    // focus and cursor alone.
    filter_ = new QLineEdit(top);
    filter_->setObjectName(u"contactFilter"_s);
    filter_->setPlaceholderText(u"Filter contacts…"_s);
    filter_->addAction(icon(u"search"_s), QLineEdit::LeadingPosition);
    topLayout->addWidget(filter_);
    bodyLayout->addWidget(boundedColumn(top, PageWidth::List, body));
    scroll_ = new QScrollArea(body);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyLayout->addWidget(scroll_, 1);
    layout->addWidget(body, 1);

    const QPointer<ContactInviteScreenState> state(state_);
    connect(filter_, &QLineEdit::textChanged, this, [state](const QString& text) {
        if (state)
            state->setFilter(text);
    });
    connect(state_, &ContactInviteScreenState::changed, this, &ContactInviteScreen::refresh);
    // Draws the first content before any load has begun; loading_ starts as true, so this is the
    // spinner and not "No contacts found."
    refresh();
}

void ContactInviteScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Loading waits for the first show; a later show neither reloads nor takes the focus back to
    // the filter.
    if (!started_) {
        started_ = true;
        filter_->setFocus();
        state_->start();
    }
}

namespace {

QWidget* centred(QWidget* widget, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 32, 0, 0);
    widget->setParent(box);
    column->addWidget(widget, 0, Qt::AlignHCenter);
    return box;
}

// A compact chip-like label for a contact who cannot be invited from here.
QLabel* compactChip(const QString& text, const QColor& background, const QColor& foreground, const char* name,
    QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(QString::fromLatin1(name));
    chip->setStyleSheet(u"QLabel { background-color: %1; color: %2; border-radius: 8px; padding: 2px 10px; font-size: 12px; }"_s
                            .arg(cssColor(background), cssColor(foreground)));
    return chip;
}

} // namespace

// Builds a whole new content widget and swaps it in. Loading takes precedence over an error, and
// an error over an empty list, so a retry shows the spinner at once.
void ContactInviteScreen::refresh()
{
    const ContactInviteScreenState& s = *state_;
    const QPointer<ContactInviteScreenState> state(state_);
    const ColorScheme& colors = AppThemes::current().colors;
    auto* content = new QWidget;
    content->setObjectName(u"contactInviteContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(2);

    const std::vector<ContactInviteScreenState::Group> groups = s.grouped();
    if (s.loading()) {
        auto* spinner = new Spinner(content);
        spinner->setObjectName(u"contactInviteSpinner"_s);
        column->addWidget(centred(spinner, content));
    } else if (s.loadError()) {
        auto* box = new QWidget(content);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(0, 32, 0, 0);
        auto* text = new QLabel(u"Could not load contacts: "_s + *s.loadError(), box);
        text->setObjectName(u"loadError"_s);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        setTextTone(text, TextTone::error);
        inner->addWidget(text);
        QPushButton* retry = household_widgets::actionButton(u"Retry"_s, "retryButton", ButtonVariant::outlined, box);
        connect(retry, &QPushButton::clicked, this, [state] {
            if (state)
                runInBackground(state->loadContacts(), u"ContactInviteScreenState.loadContacts"_s);
        });
        inner->addWidget(retry, 0, Qt::AlignHCenter);
        column->addWidget(box);
    } else if (groups.empty()) {
        auto* none = new QLabel(u"No contacts found."_s, content);
        none->setObjectName(u"noContacts"_s);
        setTextTone(none, TextTone::muted);
        column->addWidget(centred(none, content));
    } else {
        for (const ContactInviteScreenState::Group& group : groups) {
            const QString title = group.first;
            const bool expanded = s.isExpanded(title);
            auto* section = new QToolButton(content);
            section->setObjectName(u"sectionHeader"_s);
            section->setText(title);
            section->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            section->setIcon(icon(expanded ? u"expand_more"_s : u"chevron_right"_s));
            section->setAutoRaise(true);
            section->setStyleSheet(u"QToolButton { font-weight: 700; font-size: 14px; padding: 8px 0; }"_s);
            // `title` is captured by value, as the groups it comes from last only for this call.
            connect(section, &QToolButton::clicked, this, [state, title] {
                if (state)
                    state->toggleExpanded(title);
            });
            column->addWidget(section, 0, Qt::AlignLeft);
            // A collapsed group keeps its header, which is needed to open it again.
            if (!expanded)
                continue;
            for (const Contact& contact : group.second) {
                auto* row = new QWidget(content);
                row->setObjectName(u"contactRow"_s);
                row->setProperty("contactId", contact.id);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(4, 6, 4, 6);
                line->setSpacing(12);
                if (contact.photoUrl && !contact.photoUrl->isEmpty())
                    line->addWidget(new UserAvatar(contact.photoUrl, contact.displayName, 20, row));
                else
                    line->addWidget(household_widgets::letterAvatar(
                        contact.initials(), colors.primaryContainer, colors.onPrimaryContainer, row));
                auto* lines = new QVBoxLayout;
                lines->setSpacing(2);
                QLabel* name = household_widgets::styledLabel(contact.displayName, TextRole::bodyLarge, row);
                name->setObjectName(u"contactName"_s);
                lines->addWidget(name);
                if (contact.email && !contact.email->isEmpty()) {
                    QLabel* email = household_widgets::styledLabel(*contact.email, TextRole::bodySmall, row);
                    email->setObjectName(u"contactEmail"_s);
                    setTextTone(email, TextTone::muted);
                    lines->addWidget(email);
                }
                line->addLayout(lines, 1);
                switch (s.trailing(contact)) {
                case ContactInviteScreenState::Trailing::nothing:
                    break;
                case ContactInviteScreenState::Trailing::invited:
                    line->addWidget(compactChip(u"Invited"_s, colors.primaryContainer, colors.onPrimaryContainer,
                        "invitedChip", row));
                    break;
                case ContactInviteScreenState::Trailing::emailOnly: {
                    QLabel* chip = compactChip(u"Email only"_s, colors.surfaceContainerHighest, colors.onSurfaceVariant,
                        "emailOnlyChip", row);
                    chip->setToolTip(u"Use \"By email\" to invite this contact"_s);
                    line->addWidget(chip);
                    break;
                }
                case ContactInviteScreenState::Trailing::invite: {
                    QPushButton* invite
                        = household_widgets::actionButton(u"Invite"_s, "inviteButton", ButtonVariant::outlined, row);
                    invite->setEnabled(!s.busy());
                    connect(invite, &QPushButton::clicked, this, [state, contact] {
                        if (state)
                            runInBackground(state->invite(contact), u"ContactInviteScreenState.invite"_s);
                    });
                    line->addWidget(invite);
                    break;
                }
                }
                column->addWidget(row);
            }
        }
    }
    column->addStretch(1);
    // Taken out first because setWidget() deletes the widget it replaces. This may be running
    // inside a click on a header or button in the old content, so that must live until control
    // returns to the event loop.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(boundedColumn(content, PageWidth::List));
    if (old) {
        old->hide();
        old->deleteLater();
    }
    content_ = content;
}

} // namespace orvello
