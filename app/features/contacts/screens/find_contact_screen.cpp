/*
 * Finds a person by name or e-mail and offers three outcomes: a contact request to a registered
 * colleague, a guest contact, or a mailed invitation. Typing goes from the field to the state
 * object, which filters the contacts it was given at once and queries the user repository after a
 * pause. The state reports back through its changed signal, and the widget then rebuilds its whole
 * result list from it. Colleague hits pass only once start() has loaded the user's own mail
 * domain. The operations are coroutines, so they hold a guarded pointer to the state and test it
 * after waiting.
 */
#include "app/features/contacts/screens/find_contact_screen.h"

#include "app/features/contacts/widgets/contact_tiles.h"
#include "app/shared/models/app_notification.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/store_access.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/validators.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kBannerTime(4000);

void banner(const QString& text) { BannerQueue::instance().show(text, kBannerTime); }

// Turns a stored exception into banner text by rethrowing it, since an exception_ptr gives no
// direct access to what it holds. The pointer must not be null; the callers test failure before
// they come here.
QString errorText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

// The payload of the contact request notification: the sender's user id under a single key.
docstore::Map requesterData(const QString& uid)
{
    docstore::Map map;
    map[u"requesterUid"_s] = docstore::Value(uid);
    return map;
}

} // namespace

// The timer is single-shot, so a burst of typing ends in one search, kDebounceMs after the last
// keystroke restarted it.
FindContactScreenState::FindContactScreenState(std::vector<Contact> contacts, ContactRepository repository, QObject* parent)
    : QObject(parent)
    , contacts_(std::move(contacts))
    , repository_(std::move(repository))
{
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    QPointer<FindContactScreenState> self(this);
    connect(&debounce_, &QTimer::timeout, this, [self] {
        if (self)
            runInBackground(self->runSearch(), u"FindContactScreenState.search"_s, log::contacts());
    });
}

void FindContactScreenState::start()
{
    runInBackground(loadCurrentUserDomain(), u"FindContactScreenState.loadCurrentUserDomain"_s, log::contacts());
}

// Empty until loadCurrentUserDomain() has found a domain; the view hides the label for the same
// condition. With "example.com" it reads "Connections with @example.com users will appear below."
QString FindContactScreenState::domainHint() const
{
    if (!ownDomain_)
        return {};
    return u"Connections with @"_s + *ownDomain_ + u" users will appear below."_s;
}

// Uses the same two-character floor as the colleague search, so a single typed letter never brings
// up the invite and guest buttons. One matching contact or one colleague is enough to keep them
// hidden.
bool FindContactScreenState::showsNotFound() const
{
    return text_.trimmed().size() >= 2 && !searching_ && results_.empty() && matching_.empty();
}

QCoro::Task<> FindContactScreenState::loadCurrentUserDomain()
{
    QPointer<FindContactScreenState> self(this);
    const std::optional<User> me = co_await users_.getCurrentUser();
    if (!self || !me)
        co_return;
    const QString email = me->email.trimmed().toLower();
    const qsizetype at = email.indexOf(u'@');
    if (at < 0)
        co_return;
    ownDomain_ = email.mid(at + 1);
    emit changed();
}

void FindContactScreenState::onSearchChanged(const QString& text)
{
    // A search still waiting from the previous keystroke is cancelled first. Otherwise cutting
    // "an" down to "a" would still let the timer fire for text that is now too short.
    debounce_.stop();
    text_ = text;
    const QString q = text.trimmed().toLower();
    matching_.clear();
    // An empty needle is contained in every string, so without this test a blank field would list
    // the whole contact book.
    if (!q.isEmpty()) {
        for (const Contact& c : contacts_) {
            if (c.displayName.toLower().contains(q) || (c.email && c.email->toLower().contains(q)))
                matching_.push_back(c);
        }
    }
    // Contacts match from one character, colleagues need two after trimming: "a " counts as one,
    // clears the old hits and starts no timer. With two or more, the earlier hits stay on show
    // until the next search replaces them.
    if (q.size() < 2)
        results_.clear();
    emit changed();
    if (q.size() >= 2)
        debounce_.start();
}

// Resets the search without going through onSearchChanged(). The view empties its field on
// fieldCleared with the field's signals blocked, and the one changed at the end redraws the list.
void FindContactScreenState::clear()
{
    debounce_.stop();
    text_.clear();
    results_.clear();
    matching_.clear();
    emit fieldCleared();
    emit changed();
}

QCoro::Task<> FindContactScreenState::runSearch()
{
    QPointer<FindContactScreenState> self(this);
    if (closed_)
        co_return;
    searching_ = true;
    ++searchesRun_;
    emit changed();
    const QString own = signedInUserId();
    // The ids and addresses already in the contact book, gathered once so that the loop over the
    // hits needs no nested search. Addresses are lowered here and again for the hits, which makes
    // the comparison ignore case.
    QSet<QString> knownIds;
    QSet<QString> knownAddresses;
    for (const Contact& c : contacts_) {
        if (c.linkedUid)
            knownIds.insert(*c.linkedUid);
        if (c.email)
            knownAddresses.insert(c.email->toLower());
    }
    // The colleague search keeps to the user's own domain and to registered
    // accounts; the checks below repeat only what this screen knows.
    const std::vector<User> hits = co_await users_.searchColleagues(text_.trimmed());
    // The state may have been destroyed or closed during the wait, so this must come before any
    // member is touched.
    if (!self || closed_)
        co_return;
    std::vector<User> kept;
    for (const User& u : hits) {
        const QString email = u.email.toLower();
        // Leaves out the user themselves and anyone already a contact, whether known by linked id
        // or only by address.
        if (u.id == own || knownIds.contains(u.id) || knownAddresses.contains(email))
            continue;
        if (!ownDomain_ || ownDomain_->isEmpty() || !email.endsWith(u'@' + *ownDomain_))
            continue;
        kept.push_back(u);
    }
    results_ = std::move(kept);
    searching_ = false;
    emit changed();
}

// The changed signal makes the view rebuild its buttons, and those that start an operation take
// their enabled state from busy_.
void FindContactScreenState::setBusy(bool busy)
{
    busy_ = busy;
    emit changed();
}

// Sets closed_ before calling out, so a search that resumes later stops at its check instead of
// publishing results. The closer is copied first, which keeps the callable alive even if the call
// destroys this object.
void FindContactScreenState::close()
{
    closed_ = true;
    debounce_.stop();
    if (close_) {
        const std::function<void()> closer = close_;
        closer();
    }
}

// Sends a request in a fixed order: check for a pending one, save the contact, send the request,
// tie the two together, then mail and notify. The user is taken by value because the coroutine
// outlives the click that started it, and the result list it came from may be replaced meanwhile.
QCoro::Task<> FindContactScreenState::sendContactRequest(User user)
{
    QPointer<FindContactScreenState> self(this);
    const QString label = user.displayLabel();
    setBusy(true);
    // The exception is kept and handled after the try block, so one test of self comes before both
    // the error and the success path.
    std::exception_ptr failure;
    try {
        const std::optional<User> me = co_await users_.getCurrentUser();
        if (!me)
            throw NoUserLoggedInError(u"Not signed in"_s);
        const bool pending = co_await requests_.hasPendingRequestTo(user.id);
        // A second request to the same person ends here, before a contact is written, and the
        // buttons are released again.
        if (pending) {
            if (self) {
                banner(u"You already have a pending request to "_s + label + u"."_s);
                setBusy(false);
            }
            co_return;
        }
        Contact contact(label, user.id);
        if (!user.email.isEmpty())
            contact.email = user.email;
        // The contact is stored as pending straight away, which is what makes the list show
        // "Awaiting response" for it.
        contact.contactStatus = ContactRequestStatus::pending;
        contact.createdAt = Clock::now();
        const QString contactId = co_await repository_.addContact(contact);
        const QString ownLabel = me->displayLabel();
        // An empty photo URL counts as no photo, so the request carries either a usable value or
        // none.
        const std::optional<QString> photo
            = me->photoUrl && !me->photoUrl->isEmpty() ? me->photoUrl : std::optional<QString>();
        // The contact has to exist first because the request carries its id. The request's id is
        // then handed back for that contact, so each side can find the other.
        const QString requestId = co_await requests_.sendRequest(user.id, ownLabel, me->email, photo, contactId);
        co_await repository_.updateContactStatus(contactId, requestId);
        if (!user.email.isEmpty()) {
            const EmailService mail;
            co_await mail.sendContactRequestEmail(ownLabel, user.email);
        }
        AppNotification n;
        n.type = u"contact_request"_s;
        n.title = u"New contact request"_s;
        n.body = ownLabel + u" wants to connect with you."_s;
        n.data = requesterData(me->id);
        const AppNotificationRepository notifications;
        co_await notifications.sendTo(user.id, n);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        banner(u"Error sending request: "_s + errorText(failure));
        setBusy(false);
        co_return;
    }
    // After closing, the coroutine uses only label, a local in its own frame, so the banner still
    // works if the state went away with the screen. For the same reason busy_ is not reset here.
    close();
    banner(u"Request sent to "_s + label + u"."_s);
}

// Asks for a name and an optional address in a dialog, then creates a guest user and a contact
// linked to it. The busy flag goes up only after the dialog is answered, so cancelling has nothing
// to undo.
QCoro::Task<> FindContactScreenState::createGuestContact()
{
    QPointer<FindContactScreenState> self(this);
    const QString t = text_.trimmed();
    const bool isAddress = t.contains(u'@');

    auto* dialog = new AppDialog(u"Add guest contact"_s, defaultDialogParent(nullptr));
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(new QLabel(u"Name *"_s, body));
    auto* name = new QLineEdit(isAddress ? QString() : t, body);
    name->setObjectName(u"guestName"_s);
    bodyLayout->addWidget(name);
    bodyLayout->addWidget(new QLabel(u"Email (optional)"_s, body));
    auto* email = new QLineEdit(isAddress ? t : QString(), body);
    email->setObjectName(u"guestEmail"_s);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    bodyLayout->addWidget(email);
    dialog->setBody(body);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    QPointer<AppDialog> dialogGuard(dialog);
    QPointer<QLineEdit> nameGuard(name);
    QPointer<QLineEdit> emailGuard(email);
    dialog->addButton(u"Add"_s, ButtonVariant::filled, [dialogGuard, nameGuard, emailGuard] {
        // A blank name makes Add do nothing, so the dialog stays open. The pointers are guarded
        // because the button's callback holds them apart from the widgets' own lifetime.
        if (!dialogGuard || !nameGuard || !emailGuard || nameGuard->text().trimmed().isEmpty())
            return;
        dialogGuard->finishWith(QStringList{nameGuard->text().trimmed(), emailGuard->text().trimmed()});
    });
    const std::optional<QVariant> answer = co_await dialog->showAndWait();
    if (!answer || !self || closed_)
        co_return;
    // The answer is the two-item list built by the Add button, name first and address second. An
    // address left blank arrives as an empty string and becomes nullopt below.
    const QStringList values = answer->toStringList();
    if (values.size() != 2)
        co_return;
    const QString guestName = values[0];
    const std::optional<QString> guestEmail = values[1].isEmpty() ? std::nullopt : std::optional<QString>(values[1]);

    setBusy(true);
    std::exception_ptr failure;
    try {
        // The guest user comes first because the contact is built with the id this returns.
        const QString guest = co_await users_.createGuestUser(guestEmail, std::nullopt, guestName);
        Contact contact(guestName, guest, guestEmail);
        contact.createdAt = Clock::now();
        static_cast<void>(co_await repository_.addContact(contact));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        banner(u"Error: "_s + errorText(failure));
        setBusy(false);
        co_return;
    }
    close();
    banner(guestName + u" added as a guest contact."_s);
}

// Mails an invitation to the typed text, which must be a full address; a plain name only brings up
// a hint. Unlike a contact request it goes ahead without a loaded user, signing as "A colleague".
QCoro::Task<> FindContactScreenState::inviteNonAppUser()
{
    QPointer<FindContactScreenState> self(this);
    // Copied into a local because clear() empties text_ before the final banner names the address.
    const QString address = text_.trimmed();
    if (!isValidEmail(address)) {
        banner(u"Enter a full email address to send an invitation."_s);
        co_return;
    }
    setBusy(true);
    std::exception_ptr failure;
    try {
        const std::optional<User> me = co_await users_.getCurrentUser();
        if (!self || closed_)
            co_return;
        const QString inviter = me ? me->displayLabel() : u"A colleague"_s;
        const EmailService mail;
        co_await mail.sendInvitation(u"Orvello"_s, inviter, address);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        banner(u"Error: "_s + errorText(failure));
        setBusy(false);
        co_return;
    }
    // Set directly rather than through setBusy(), since clear() emits changed itself and one
    // redraw is enough. The screen stays open for another search.
    busy_ = false;
    clear();
    banner(u"Invitation sent to "_s + address + u"."_s);
}

// ---- The view -------------------------------------------------------------

namespace {

// The declarations are wrapped in a QLabel selector, so callers pass bare properties such as
// "font-size: 12px;".
QLabel* styled(const QString& text, const QString& css, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(u"QLabel { %1 }"_s.arg(css));
    return label;
}

QWidget* heading(const QString& text, QWidget* parent)
{
    auto* label = styled(text,
        u"color: %1; font-size: 12px; font-weight: 700; padding-top: 12px;"_s.arg(
            cssColor(AppThemes::current().colors.primary)),
        parent);
    label->setObjectName(u"findHeading"_s);
    return label;
}

QWidget* statusLine(const QString& text, const QColor& color, QWidget* parent) { return new StatusBadge(text, color, parent); }

// Lays out avatar, text column and button from left to right. The avatar and action must not be
// null; status may be, and an empty second line is left out. The widgets passed in are reparented
// to the row, so they are deleted with it.
QWidget* personRow(TileAvatar* avatar, const QString& title, const QString& second, QWidget* status, QWidget* action, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(u"findRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    avatar->setParent(row);
    layout->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* name = styled(title, u"font-size: 15px;"_s, row);
    name->setObjectName(u"findRowTitle"_s);
    column->addWidget(name);
    if (!second.isEmpty()) {
        auto* line = styled(second, u"font-size: 12px;"_s, row);
        line->setObjectName(u"findRowEmail"_s);
        // Ignoring the label's width hint keeps a long address from forcing the row wider than the
        // list.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextTone(line, TextTone::muted);
        column->addWidget(line);
    }
    if (status) {
        status->setParent(row);
        column->addWidget(status);
    }
    // The stretch gives the text column the spare width, which holds the action button at the
    // right edge.
    layout->addLayout(column, 1);
    action->setParent(row);
    layout->addWidget(action, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// Builds the state as a child, the fixed header and search field, and an empty scroll area that
// refresh() fills. Loading waits for the first showEvent().
FindContactScreen::FindContactScreen(std::vector<Contact> contacts, ContactRepository repository, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"findContactScreen"_s);
    state_ = new FindContactScreenState(std::move(contacts), std::move(repository), this);
    QPointer<FindContactScreen> self(this);
    state_->setCloser([self] {
        if (self)
            Navigator::instance().close(self);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = u"Find a Contact"_s;
    layout->addWidget(new AppHeader(std::move(options), this));

    // The search and its results share one bounded column; the results
    // scroll under a field that stays put, with the scroll bar at the
    // window's edge.
    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 12, 0, 0);
    bodyLayout->setSpacing(8);
    auto* search = new QWidget(body);
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->setContentsMargins(16, 0, 16, 0);
    searchLayout->setSpacing(8);
    hint_ = styled(QString(), u"font-size: 12px;"_s, search);
    hint_->setObjectName(u"domainHint"_s);
    setTextTone(hint_, TextTone::muted);
    searchLayout->addWidget(hint_);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    field_ = new QLineEdit(search);
    field_->setObjectName(u"findField"_s);
    field_->setPlaceholderText(u"Search by name or email…"_s);
    field_->addAction(icon(u"search"_s), QLineEdit::LeadingPosition);
    field_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    fieldRow->addWidget(field_, 1);
    spinner_ = new Spinner(search, 18);
    spinner_->setObjectName(u"findSpinner"_s);
    fieldRow->addWidget(spinner_);
    clear_ = new QToolButton(search);
    clear_->setObjectName(u"findClear"_s);
    clear_->setIcon(icon(u"clear"_s));
    clear_->setAutoRaise(true);
    clear_->setToolTip(u"Clear"_s);
    fieldRow->addWidget(clear_);
    searchLayout->addLayout(fieldRow);
    bodyLayout->addWidget(boundedColumn(search, PageWidth::List, body));

    scroll_ = new QScrollArea(body);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    bodyLayout->addWidget(scroll_, 1);
    layout->addWidget(body, 1);

    QPointer<FindContactScreenState> state(state_);
    connect(field_, &QLineEdit::textChanged, this, [state](const QString& text) {
        if (state)
            state->onSearchChanged(text);
    });
    connect(clear_, &QToolButton::clicked, this, [state] {
        if (state)
            state->clear();
    });
    connect(state_, &FindContactScreenState::fieldCleared, this, [self] {
        if (!self)
            return;
        // Without the blocker, emptying the field would emit textChanged and run onSearchChanged()
        // in the middle of the state's clear().
        const QSignalBlocker quiet(self->field_);
        self->field_->clear();
    });
    connect(state_, &FindContactScreenState::changed, this, &FindContactScreen::refresh);
    // No changed signal has been emitted yet, so the first call is made by hand to set what is
    // visible and fill the scroll area.
    refresh();
}

// A widget can be shown many times, for instance after being hidden, so the flag limits the focus
// and the domain load to the first.
void FindContactScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        field_->setFocus();
        state_->start();
    }
}

// Redraws everything from the state and keeps nothing between calls except the search row. The
// order is fixed: matching contacts, colleagues, then the not-found block, whose condition rules
// out the other two.
void FindContactScreen::refresh()
{
    const FindContactScreenState& s = *state_;
    hint_->setText(s.domainHint());
    hint_->setVisible(s.ownDomain().has_value());
    spinner_->setVisible(s.searching());
    // The spinner and the clear button take turns: the button is hidden while a search runs and
    // when the field holds only blanks.
    clear_->setVisible(!s.searching() && !s.text().trimmed().isEmpty());

    // The lists are short (at most 20 hits and the matching contacts), so
    // they are laid out anew at every change.
    auto* content = new QWidget;
    content->setObjectName(u"findContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    QPointer<FindContactScreenState> state(state_);
    QPointer<FindContactScreen> self(this);
    const ColorScheme& colors = AppThemes::current().colors;

    if (!s.matchingContacts().empty()) {
        column->addWidget(heading(u"In your contacts"_s, content));
        for (const Contact& c : s.matchingContacts()) {
            // Only pending and rejected contacts get a badge; for other statuses this stays null
            // and personRow() leaves the line out.
            QWidget* status = nullptr;
            if (c.contactStatus == ContactRequestStatus::pending)
                status = statusLine(u"Awaiting response"_s, QColor(0xFF, 0xA0, 0x00), content);
            else if (c.contactStatus == ContactRequestStatus::rejected)
                status = statusLine(u"Declined"_s, QColor(0xE5, 0x39, 0x35), content);
            auto* view = new QPushButton(u"View"_s, content);
            view->setObjectName(u"viewContact"_s);
            setButtonVariant(view, ButtonVariant::outlined);
            connect(view, &QPushButton::clicked, this, [self] {
                if (self)
                    Navigator::instance().close(self);
            });
            column->addWidget(personRow(new TileAvatar(c.photoUrl, c.initials(), colors.primaryContainer, 40, content),
                c.displayName, c.email.value_or(QString()), status, view, content));
        }
    }
    if (!s.results().empty()) {
        column->addWidget(heading(u"Connect with a colleague"_s, content));
        for (const User& u : s.results()) {
            const QString label = u.displayLabel();
            // The avatar's fallback letter: "ann" gives "A", and an empty label gives "?".
            const QString letter = label.isEmpty() ? u"?"_s : label.left(1).toUpper();
            const std::optional<QString> photo = u.photoUrl && !u.photoUrl->isEmpty() ? u.photoUrl : std::nullopt;
            auto* request = new QPushButton(u"Request"_s, content);
            request->setObjectName(u"requestButton"_s);
            request->setEnabled(!s.busy());
            // The user is captured by value, because the reference points into the state's
            // results, which the next search replaces.
            connect(request, &QPushButton::clicked, this, [state, u] {
                if (state)
                    runInBackground(state->sendContactRequest(u), u"FindContactScreenState.sendContactRequest"_s);
            });
            column->addWidget(personRow(new TileAvatar(photo, letter, colors.primaryContainer, 40, content), label,
                u.email, nullptr, request, content));
        }
    }
    if (s.showsNotFound()) {
        auto* notFound = styled(u"This person doesn't appear to be an app user."_s, u"color: #616161; font-size: 13px; padding-top: 16px;"_s, content);
        notFound->setObjectName(u"notFound"_s);
        notFound->setWordWrap(true);
        column->addWidget(notFound);
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 8, 0, 0);
        buttons->setSpacing(8);
        auto* invite = new QPushButton(icon(u"mail"_s), u"Invite them"_s, content);
        invite->setObjectName(u"inviteThem"_s);
        setButtonVariant(invite, ButtonVariant::outlined);
        invite->setEnabled(!s.busy());
        auto* guest = new QPushButton(icon(u"person"_s), u"Guest contact"_s, content);
        guest->setObjectName(u"guestContact"_s);
        setButtonVariant(guest, ButtonVariant::outlined);
        guest->setEnabled(!s.busy());
        connect(invite, &QPushButton::clicked, this, [state] {
            if (state)
                runInBackground(state->inviteNonAppUser(), u"FindContactScreenState.inviteNonAppUser"_s);
        });
        connect(guest, &QPushButton::clicked, this, [state] {
            if (state)
                runInBackground(state->createGuestContact(), u"FindContactScreenState.createGuestContact"_s);
        });
        buttons->addWidget(invite);
        buttons->addWidget(guest);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    column->addStretch(1);
    // The old list is taken out before the new one goes in, because setWidget() deletes the widget
    // it replaces at once. A click on one of the old buttons can lead here through setBusy(),
    // while that button is still delivering its signal, so its deletion has to wait for the event
    // loop.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(boundedColumn(content, PageWidth::List));
    if (old)
        old->deleteLater();
    content_ = content;
}

} // namespace orvello
