/*
 * Shows one contact on a scrolling page and lets the person call, write to, edit or delete them.
 * ContactDetailScreenState holds the stored contact, the live profile of a linked user and their
 * travel list, and ContactDetailScreen draws from it. When the state emits changed, the view
 * discards its cards and builds new ones, so no card has to update itself. Clicks go the other
 * way: a row or button calls the state, which opens links, copies text or runs the edit and delete
 * coroutines and reports back by signal. Loading waits for the first show.
 */
#include "app/features/contacts/screens/contact_detail_screen.h"

#include "app/features/contacts/contact_delete_guard.h"
#include "app/features/contacts/sheets/contact_form_sheet.h"
#include "app/features/groups/screens/member_profile_screen.h"
#include "app/features/travel_tracker/repositories/travel_repository.h"
#include "app/shared/services/profile_projection.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/safe_launch_url.h"
#include "app/shared/utils/validators.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/user_avatar.h"
#include "app/shared/widgets/wrap_row.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace orvello {

namespace contact_links {

std::optional<QUrl> callLink(const QString& number) { return member_links::telLink(number); }

// Joins the chat base and the dialable form of the number into one link. None comes back when the
// number has no dialable form or when the joined text is not a web link that may be opened, so a
// badly configured base gives no link rather than a broken one.
std::optional<QUrl> whatsappLink(const QString& number, const QString& chatBase)
{
    const std::optional<QString> dialable = member_links::dialableNumber(number);
    if (!dialable)
        return std::nullopt;
    QString base = chatBase.trimmed();
    // All trailing slashes go, so that exactly one stands before the number whether the base ends
    // in none, one or two.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Strict parsing leaves the URL invalid when the text is malformed; the default tolerant mode
    // would try to repair it.
    const QUrl url(base + QLatin1Char('/') + *dialable, QUrl::StrictMode);
    if (!isOpenableWebLink(url))
        return std::nullopt;
    return url;
}

// Accepts the address only after trimming and validation, so stray spaces around it do not cost
// the person the link.
std::optional<QUrl> emailLink(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (!isValidEmail(trimmed))
        return std::nullopt;
    // The link is built from parts rather than parsed from text. setPath takes the address as
    // decoded text, so a character such as '?' or '%' stays part of the address and cannot start a
    // query or an escape.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed);
    return url;
}

// The text must already carry its scheme: nothing is put in front of it here, and strict parsing
// repairs nothing. Text that does not pass as an openable web link gives none.
std::optional<QUrl> websiteLink(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!isOpenableWebLink(url))
        return std::nullopt;
    return url;
}

} // namespace contact_links

namespace {

// Folds a value that is set but empty into "none", so that callers need one test for both. Nothing
// is trimmed: a value of one space still counts as present.
std::optional<QString> present(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

// ---- the state ----

ContactDetailScreenState::ContactDetailScreenState(Contact contact, ContactRepository repository, QObject* parent)
    : QObject(parent)
    , contact_(std::move(contact))
    , repository_(repository)
{
}

// Runs once; later calls return at the flag, so there is one listener and one travel load per
// state. A contact without a linked user stops after the viewer is noted, since there is no
// profile or travel list to fetch for it.
void ContactDetailScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    // Set before the listener is attached, because applyProfile needs the viewer to decide what
    // may be shown.
    viewerId_ = signedInUserId();
    if (!contact_.linkedUid || contact_.linkedUid->isEmpty())
        return;
    const QString linkedUid = *contact_.linkedUid;
    // An exception from the id check or from attaching the listener is logged and goes no further.
    // The page then keeps the stored details, and the travel list is still loaded below.
    try {
        checkId(linkedUid);
        // The listener may call back after the state is gone, so it holds a guarded pointer and
        // tests it before each use.
        const QPointer<ContactDetailScreenState> self(this);
        listener_ = users::doc(linkedUid).listen(
            [self](const docstore::DocumentSnapshot& snapshot) {
                if (self)
                    self->applyProfile(snapshot);
            },
            [](const docstore::StoreError& e) {
                // The last profile shown stays.
                log::logFailure(log::contacts(), u"ContactDetailScreenState.subscribeToLinkedUser", e);
            });
    } catch (const std::exception& e) {
        log::logFailure(log::contacts(), u"ContactDetailScreenState.subscribeToLinkedUser", e);
    }
    runInBackground(loadTravel(), QStringLiteral("ContactDetailScreenState.loadTravel"), log::contacts());
}

// Turns each snapshot of the linked user's document into the projected profile and redraws the
// page. A snapshot of a document that does not exist is skipped, so the profile from an earlier
// snapshot, if there was one, stays on show.
void ContactDetailScreenState::applyProfile(const docstore::DocumentSnapshot& snapshot)
{
    if (!snapshot.exists())
        return;
    const User user = User::fromJson(snapshot.data(), snapshot.id());
    // Nothing of the raw profile is kept: only what this viewer may see.
    liveProfile_ = ProfileProjectionService::project(user, viewerId_);
    // Worked out from the full user, which is still at hand here, because only the projection
    // outlives this method. The flag tells the viewer's full view from a limited one.
    live_ = ContactFormState::canViewFullProfile(user, viewerId_);
    emit changed();
}

// The live profile's label wins, but an empty one falls back to the stored name, so a projection
// that hides the name does not leave the title blank.
QString ContactDetailScreenState::shownName() const
{
    if (liveProfile_) {
        const QString label = liveProfile_->displayLabel();
        if (!label.isEmpty())
            return label;
    }
    return contact_.displayName;
}

// The photo, phone and WhatsApp getters share one rule: the live value if it is there and not
// empty, else the stored one, else none. The choice is made for each field by itself, so a profile
// that shows a photo but no phone number still leaves the stored number in use.
std::optional<QString> ContactDetailScreenState::shownPhoto() const
{
    if (liveProfile_ && present(liveProfile_->photoUrl))
        return liveProfile_->photoUrl;
    return present(contact_.photoUrl);
}

std::optional<QString> ContactDetailScreenState::shownPhone() const
{
    if (liveProfile_ && present(liveProfile_->phoneNumber))
        return liveProfile_->phoneNumber;
    return present(contact_.phoneNumber);
}

std::optional<QString> ContactDetailScreenState::shownWhatsapp() const
{
    if (liveProfile_ && present(liveProfile_->whatsappNumber))
        return liveProfile_->whatsappNumber;
    return present(contact_.whatsappNumber);
}

// The two lists are not merged. One handle in the live profile replaces the whole stored list,
// even if that holds three; the stored list is used when the profile is missing or has no handles.
std::vector<SocialHandle> ContactDetailScreenState::shownSocialHandles() const
{
    if (liveProfile_ && !liveProfile_->socialHandles.empty())
        return liveProfile_->socialHandles;
    return contact_.socialHandles;
}

QString ContactDetailScreenState::subtitle() const
{
    return contact_.relationship ? label(*contact_.relationship) : QStringLiteral("Contact");
}

// Fetches the public travel profile and, only if there is one, its entries. The results wait in
// locals until both reads are done, then go into the members together, so the view cannot see a
// new profile beside old entries. If a read throws, travelLoaded_ is left unset and the page shows
// no travel section.
QCoro::Task<> ContactDetailScreenState::loadTravel()
{
    QPointer<ContactDetailScreenState> self(this);
    // Copied before the first await, since contact_ can be replaced by edit while this coroutine
    // is suspended.
    const QString uid = contact_.linkedUid.value_or(QString());
    const TravelRepository travel;
    const std::optional<TravelProfile> profile = co_await travel.getPublicProfile(uid);
    // The state may have been destroyed during the await, so this test has to come before any
    // member is touched. The same holds after the second read.
    if (!self)
        co_return;
    std::vector<TravelEntry> entries;
    if (profile) {
        entries = co_await travel.getPublicEntries(uid);
        if (!self)
            co_return;
    }
    travelProfile_ = profile;
    travelEntries_ = std::move(entries);
    travelLoaded_ = true;
    emit changed();
}

// The link getters work from the values current at the moment of the call. A click therefore uses
// a number that came in with the latest profile, and a value that yields no link gives none, which
// open ignores.
std::optional<QUrl> ContactDetailScreenState::callLink() const
{
    const std::optional<QString> phone = shownPhone();
    return phone ? contact_links::callLink(*phone) : std::nullopt;
}

std::optional<QUrl> ContactDetailScreenState::whatsappLink() const
{
    const std::optional<QString> number = shownWhatsapp();
    return number ? contact_links::whatsappLink(*number, member_links::whatsappChatBase()) : std::nullopt;
}

std::optional<QUrl> ContactDetailScreenState::emailLink() const
{
    return contact_.email ? contact_links::emailLink(*contact_.email) : std::nullopt;
}

std::optional<QUrl> ContactDetailScreenState::websiteLink() const
{
    return contact_.website ? contact_links::websiteLink(*contact_.website) : std::nullopt;
}

std::optional<QUrl> ContactDetailScreenState::socialLink(const SocialHandle& handle) const
{
    return member_links::socialLink(handle);
}

// Sends a link on by its kind. An empty link is a normal case, for instance a number that cannot
// be dialled, and does nothing.
void ContactDetailScreenState::open(const std::optional<QUrl>& link) const
{
    if (!link)
        return;
    // Web links go through safeLaunchUrl, fully encoded so that spaces and non-ASCII characters
    // survive as text. It is a coroutine, so it runs in the background and the click returns at
    // once.
    if (isOpenableWebLink(*link)) {
        runInBackground(safeLaunchUrl(link->toString(QUrl::FullyEncoded)), QStringLiteral("ContactDetailScreenState.open"));
        return;
    }
    // What is left is a link such as the mailto one from emailLink, which needs an application
    // that handles its scheme. The log names only the scheme, so the address or number stays out
    // of it.
    if (!openExternally(*link))
        qCDebug(log::ui) << "ContactDetailScreenState.open: no handler for" << link->scheme() << "links";
}

// The label is the start of the message the person sees: "Phone number" gives "Phone number
// copied". The value itself goes only to the clipboard.
void ContactDetailScreenState::copy(const QString& label, const QString& value)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(value);
    emit message(label + QStringLiteral(" copied"));
}

// Opens the form on the shown contact, then reads the contact back from the repository and
// redraws, since the sheet returns nothing that is used here. The reading back is by e-mail
// address, so it is skipped for a contact without one.
QCoro::Task<> ContactDetailScreenState::edit(QWidget* host)
{
    QPointer<ContactDetailScreenState> self(this);
    // The repository and the contact are copied into the coroutine frame, because the state behind
    // the members may be gone once the sheet has closed.
    const ContactRepository repository = repository_;
    const Contact shown = contact_;
    co_await showContactFormSheet(repository, shown, host);
    if (!self || !shown.email || shown.email->isEmpty())
        co_return;
    std::optional<Contact> found;
    try {
        found = co_await repository.findByEmail(*shown.email);
    } catch (...) {
        // The contact stays as it was shown.
        log::logFailure(log::contacts(), u"ContactDetailScreenState.edit", std::current_exception());
    }
    // Both a failed lookup, which leaves this empty, and a lookup without a match end here with
    // the contact unchanged.
    if (!self || !found)
        co_return;
    contact_ = *found;
    emit changed();
}

// Goes through three steps in a fixed order: the balance check, the question, the deletion. The
// check comes first so that nobody is asked to confirm a deletion that would then be refused. Each
// step that does not succeed ends the coroutine with the screen still open.
QCoro::Task<> ContactDetailScreenState::confirmDelete(QWidget* parent)
{
    QPointer<ContactDetailScreenState> self(this);
    const ContactRepository repository = repository_;
    // One copy serves all the steps, so the contact that is checked, named in the question and
    // deleted is the same one even if contact_ changes in between.
    const Contact contact = contact_;
    const std::optional<ContactDeleteRefusal> refusal = co_await checkContactDeletable(repository, contact);
    if (!self)
        co_return;
    if (refusal) {
        co_await showContactDeleteRefusal(*refusal, parent);
        co_return;
    }
    const bool confirmed = co_await confirmContactDelete(contact.displayName, parent);
    // A closed screen counts as a no: the deletion does not start once the state is gone, even if
    // the answer was yes.
    if (!self || !confirmed)
        co_return;
    // The result is carried out of the try block, so the signal is sent only after a completed
    // deletion, and an exception raised while the screen closes is not logged as a failed
    // deletion.
    bool deleted = false;
    try {
        co_await repository.deleteContact(contact.id);
        deleted = true;
    } catch (...) {
        // Not reported on the screen, which stays open on the contact.
        log::logFailure(log::contacts(), u"ContactDetailScreenState.confirmDelete", std::current_exception());
    }
    // The state is tested again because the deletion, which uses only local copies, can finish
    // after the screen has gone. There is then nobody left to tell.
    if (self && deleted)
        emit closeRequested(true);
}

// ---- the view ----

namespace {

// Names, notes and handles come from people. With QLabel's automatic format, text that looks like
// markup would be rendered as rich text; the plain format shows it as typed. The format is set
// before the text so that it holds from the start.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// An icon, a small grey label and the value; with a tap action it ends in an
// "open" mark, and with a copy action a right click offers "Copy".
class DetailRow : public QFrame {
public:
    // Either action may be an empty function, which callers write as {}. It then tests false, and
    // the row gets no mark, cursor or focus for tapping, or no menu for copying.
    DetailRow(const QString& iconName, const QString& label, const QString& value, std::function<void()> onTap,
        std::function<void()> onCopy, QWidget* parent)
        : QFrame(parent)
        , onTap_(std::move(onTap))
        , onCopy_(std::move(onCopy))
    {
        setObjectName(QStringLiteral("detailRow"));
        setProperty("rowLabel", label);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(14);
        const ColorScheme& colors = AppThemes::current().colors;
        row->addWidget(iconLabel(iconName, 20, colors.primary, this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* caption = plainLabel(label, this);
        caption->setObjectName(QStringLiteral("detailLabel"));
        setTextStyle(caption, TextRole::labelSmall);
        setTextTone(caption, TextTone::muted);
        texts->addWidget(caption);
        auto* text = plainLabel(value, this);
        // Long values wrap, since the page has no horizontal scroll bar to reach the rest of them.
        text->setObjectName(QStringLiteral("detailValue"));
        text->setWordWrap(true);
        setTextStyle(text, TextRole::bodyLarge);
        texts->addWidget(text);
        row->addLayout(texts, 1);
        if (onTap_) {
            row->addWidget(iconLabel(QStringLiteral("open_in_new"), 16, colors.onSurfaceVariant, this), 0, Qt::AlignVCenter);
            setCursor(Qt::PointingHandCursor);
            // Only a row that can be tapped takes the keyboard focus, so tabbing passes over rows
            // that merely show a value.
            setFocusPolicy(Qt::StrongFocus);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // The tap counts on release and only inside the row, so pressing and then dragging off the
        // row cancels it, as with a button.
        if (event->button() == Qt::LeftButton && onTap_ && rect().contains(event->position().toPoint()))
            onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Return, the keypad's Enter and Space act like a tap. Other keys, and all keys on a row
        // without a tap action, go to the base class so that they can travel on to the parent, for
        // scrolling for example.
        if (onTap_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space))
            onTap_();
        else
            QFrame::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!onCopy_)
            return;
        QMenu menu(this);
        QAction* copy = menu.addAction(icon(QStringLiteral("content_copy")), QStringLiteral("Copy"));
        // exec waits until the menu closes and returns null when it was dismissed, which never
        // equals the action, so only choosing "Copy" copies.
        if (menu.exec(event->globalPos()) == copy)
            onCopy_();
    }

private:
    std::function<void()> onTap_;
    std::function<void()> onCopy_;
};

// Makes an empty card and hands its column back through rows for the caller to fill; rows must not
// be null. The column has no side margins because each DetailRow brings its own 16 pixels, and the
// heading is indented by the same 16 to line up with them. An empty title leaves the heading out.
Card* titledCard(const QString& title, const char* name, QWidget* parent, QVBoxLayout** rows)
{
    auto* card = new Card(parent);
    card->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(0);
    if (!title.isEmpty()) {
        auto* heading = plainLabel(title, card);
        heading->setObjectName(QStringLiteral("cardTitle"));
        heading->setContentsMargins(16, 0, 16, 4);
        setTextStyle(heading, TextRole::titleSmall);
        column->addWidget(heading);
    }
    *rows = column;
    return card;
}

// A small rounded label with white text and, if iconName is not empty, a white icon before it. The
// left margin is 10 without an icon and 8 with one.
QFrame* statusChip(const QString& text, const QColor& background, const QString& iconName, const char* name, QWidget* parent)
{
    auto* chip = new QFrame(parent);
    chip->setObjectName(QString::fromLatin1(name));
    // The selector names this one frame. QLabel is itself a QFrame, so a bare QFrame rule would
    // paint the same rounded background behind the icon and the text too. The name therefore has
    // to work both as object name and as style sheet id.
    chip->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 11px; }")
                            .arg(QString::fromLatin1(name), cssColor(background)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(iconName.isEmpty() ? 10 : 8, 3, 10, 3);
    row->setSpacing(4);
    if (!iconName.isEmpty())
        row->addWidget(iconLabel(iconName, 14, Qt::white, chip));
    auto* label = plainLabel(text, chip);
    label->setObjectName(QStringLiteral("chipText"));
    setTextStyle(label, TextRole::labelMedium);
    label->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(label);
    return chip;
}

// A full-width box tinted with its own colour: 12 percent of it as background, the full colour for
// border and icon. As with the chips, the rule is tied to the object name, or the labels inside
// would each get a border as well.
QFrame* notice(const QString& text, const QColor& colour, const QString& iconName, const char* name, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                           .arg(QString::fromLatin1(name), cssColor(withAlpha(colour, 0.12)), cssColor(colour)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(iconLabel(iconName, 18, colour, box));
    auto* label = plainLabel(text, box);
    label->setObjectName(QStringLiteral("noticeText"));
    label->setWordWrap(true);
    setTextStyle(label, TextRole::bodyMedium);
    row->addWidget(label, 1);
    return box;
}

struct SocialStyle {
    QColor badge;
    QColor text;
};

// Gives the badge and text colours for a platform. The hex values are read as alpha, red, green,
// blue, so 0xFFE1306C is opaque with red E1, green 30 and blue 6C.
SocialStyle styleOf(SocialPlatform platform)
{
    switch (platform) {
    case SocialPlatform::twitterX:
        return {QColor(Qt::black), QColor(Qt::white)};
    case SocialPlatform::instagram:
        return {QColor::fromRgba(0xFFE1306C), QColor(Qt::white)};
    case SocialPlatform::linkedin:
        return {QColor::fromRgba(0xFF0077B5), QColor(Qt::white)};
    case SocialPlatform::facebook:
        return {QColor::fromRgba(0xFF1877F2), QColor(Qt::white)};
    case SocialPlatform::tiktok:
        return {QColor::fromRgba(0xFF010101), QColor(Qt::white)};
    case SocialPlatform::youtube:
        return {QColor::fromRgba(0xFFFF0000), QColor(Qt::white)};
    // Snapchat leaves the switch for the return below it, which also covers a value outside the
    // enum. With no default label, compilers that check switches over enums can point out a
    // platform added without a colour.
    case SocialPlatform::snapchat:
        break;
    }
    return {QColor::fromRgba(0xFFFFFC00), QColor(Qt::black)};
}

std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("person"), QStringLiteral("Contact Profile"),
            QStringLiteral("Shows the full contact profile — name, avatar, job, address, social media links, and contact "
                           "details. Linked contacts display live data from their app profile.")},
        {QStringLiteral("touch_app"), QStringLiteral("Quick Actions"),
            QStringLiteral("Tap the phone, email, or WhatsApp button to contact this person directly. The buttons appear "
                           "only for details that have been provided.")},
        {QStringLiteral("content_copy"), QStringLiteral("Copying Details"),
            QStringLiteral("Long-press any detail (phone number, email, address) to copy it to your clipboard.")},
        {QStringLiteral("flight"), QStringLiteral("Travel List"),
            QStringLiteral("If the contact has logged their travel history, a section at the bottom shows the countries "
                           "they have visited and their bucket list.")},
        {QStringLiteral("edit"), QStringLiteral("Editing"),
            QStringLiteral("Tap the edit icon in the header to update this contact's details. For linked contacts, some "
                           "fields are read-only as they are controlled by the other person's profile.")},
    };
}

// The parent may be null, as it is for the header's buttons, which are handed over through the
// header options instead.
QToolButton* headerAction(const QString& iconName, const QString& tip, const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // The header's strip sits on the brand gradient in every theme.
    button->setIcon(icon(iconName, Qt::white));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    return button;
}

} // namespace

// The state is made first, as a child of the screen, because the header and the cards read from it
// while they are being built. The signals are connected before anything is loaded, so no change is
// missed.
ContactDetailScreen::ContactDetailScreen(Contact contact, ContactRepository repository, QWidget* parent)
    : QWidget(parent)
    , state_(new ContactDetailScreenState(std::move(contact), repository, this))
{
    setObjectName(QStringLiteral("contactDetailScreen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuildHeader();

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget(scroll);
    body_->setObjectName(QStringLiteral("contactDetailBody"));
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(16, 16, 16, 24);
    bodyLayout_->setSpacing(14);
    // The body sits in a bounded column, which keeps the cards from stretching across a wide
    // window.
    scroll->setWidget(boundedColumn(body_, PageWidth::List));
    layout_->addWidget(scroll, 1);

    connect(state_, &ContactDetailScreenState::changed, this, &ContactDetailScreen::rebuild);
    connect(state_, &ContactDetailScreenState::message, this, [](const QString& text) { BannerQueue::instance().show(text); });
    // The screen closes with the deletion flag as its result, so that whoever opened it can learn
    // that the contact is gone.
    connect(state_, &ContactDetailScreenState::closeRequested, this,
        [this](bool deleted) { Navigator::instance().close(this, QVariant(deleted)); });
    // The first drawing uses the stored contact alone, as start has not run yet.
    rebuild();
}

// Loading starts with the first show, so a screen that is built but never shown opens no listener.
// Later shows, such as coming back from another screen, find the flag set.
void ContactDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Replaces the header only when its title or subtitle differs from what was last drawn. rebuild
// calls this on each change, and most of the time a change to a card leaves the header and its two
// buttons as they are.
void ContactDetailScreen::rebuildHeader()
{
    const QString title = state_->shownName();
    const QString subtitle = state_->subtitle();
    if (header_ && title == headerTitle_ && subtitle == headerSubtitle_)
        return;
    headerTitle_ = title;
    headerSubtitle_ = subtitle;
    AppHeaderOptions options;
    options.title = title;
    options.subtitle = subtitle;
    options.helpSections = helpSections();
    QToolButton* edit = headerAction(QStringLiteral("edit"), QStringLiteral("Edit"), "editContactButton", nullptr);
    QToolButton* remove = headerAction(QStringLiteral("delete"), QStringLiteral("Delete"), "deleteContactButton", nullptr);
    // The click handlers hold a guarded pointer to the state and start its coroutines in the
    // background, so a click returns while the sheet or dialog is still open.
    const QPointer<ContactDetailScreenState> state(state_);
    connect(edit, &QToolButton::clicked, this, [this, state] {
        if (state)
            runInBackground(state->edit(window()), QString());
    });
    connect(remove, &QToolButton::clicked, this, [this, state] {
        if (state)
            runInBackground(state->confirmDelete(this), QString());
    });
    options.actions = {edit, remove};
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(QStringLiteral("contactDetailHeader"));
    // The old header, null the first time, is exchanged for the new one in the layout, and the
    // result is kept for the next exchange.
    header_ = swapAppHeader(layout_, header_, header, -1);
}

// Clears the page and builds it again from the state. It runs once from the constructor and then
// on each changed signal.
void ContactDetailScreen::rebuild()
{
    rebuildHeader();
    // Later: a row's own click may be what led here.
    while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, because until the event loop deletes it the old card is still a
            // child of body_ and would be painted among the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller, so it is deleted here; this also disposes of
        // the stretch at the end, which has no widget.
        delete item;
    }
    const Contact& c = state_->contact();
    bodyLayout_->addWidget(profileCard());
    if (c.invitedAt) {
        bodyLayout_->addWidget(notice(QStringLiteral("Pending — invited but hasn't joined yet"), QColor(0xFF, 0xA0, 0x00),
            QStringLiteral("hourglass_empty"), "invitedNotice", body_));
    }
    if (c.retention && c.retention->isExpired()) {
        bodyLayout_->addWidget(notice(QStringLiteral("Retention period has expired — consider deleting this contact."),
            QColor(0xD3, 0x2F, 0x2F), QStringLiteral("warning"), "retentionNotice", body_));
    }
    // A builder returns null when it has nothing to show. The elements of a braced list are
    // evaluated from left to right, so this order is both the order of building and the order on
    // the page.
    for (QWidget* part : {quickActions(), contactDetails(), addressCard(QStringLiteral("Home Address"), c.homeAddress, "homeAddressCard"),
             addressCard(QStringLiteral("Work Address"), c.workAddress, "workAddressCard"), professionalCard(), notesCard(),
             messagingCard(), socialCard(), travelSection()}) {
        if (part)
            bodyLayout_->addWidget(part);
    }
    // Takes up the spare height, so that a few short cards stay at the top instead of spreading
    // over the page.
    bodyLayout_->addStretch(1);
}

// The heading card: avatar, name, work line, e-mail address and status chips. Name and photo
// follow the live profile where there is one, while the initials, work line and address come from
// the stored contact.
QWidget* ContactDetailScreen::profileCard()
{
    const Contact& c = state_->contact();
    auto* card = new Card(body_);
    card->setObjectName(QStringLiteral("contactProfileCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);

    // The avatar draws the initials of the name it is given: the contact's
    // own initials, spaced so that it takes both.
    const QString initials = c.initials();
    // Initials "AB" become "A B".
    QStringList letters;
    for (const QChar ch : initials)
        letters << QString(ch);
    auto* avatar = new UserAvatar(state_->shownPhoto(), letters.join(QLatin1Char(' ')), 44, card);
    avatar->setObjectName(QStringLiteral("contactAvatar"));
    column->addWidget(avatar, 0, Qt::AlignHCenter);

    auto* name = plainLabel(state_->shownName(), card);
    name->setObjectName(QStringLiteral("contactName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    setTextStyle(name, TextRole::titleLarge);
    column->addWidget(name);

    // Only the parts that are there are joined, so a job title without a company has no dangling
    // separator.
    QStringList work;
    if (present(c.jobTitle))
        work << *c.jobTitle;
    if (present(c.company))
        work << *c.company;
    if (!work.isEmpty()) {
        auto* line = plainLabel(work.join(QStringLiteral(" · ")), card);
        line->setObjectName(QStringLiteral("contactWork"));
        line->setAlignment(Qt::AlignCenter);
        setTextStyle(line, TextRole::bodyMedium);
        setTextTone(line, TextTone::muted);
        column->addWidget(line);
    }
    if (present(c.email)) {
        auto* email = plainLabel(*c.email, card);
        email->setObjectName(QStringLiteral("contactEmail"));
        email->setAlignment(Qt::AlignCenter);
        setTextStyle(email, TextRole::bodySmall);
        setTextTone(email, TextTone::muted);
        column->addWidget(email);
    }

    auto* chips = new WrapRow(6, card);
    chips->setCentred(true);
    chips->setObjectName(QStringLiteral("statusChips"));
    if (c.relationship) {
        const QColor colour = isFamily(*c.relationship) ? QColor(0x7B, 0x1F, 0xA2) : QColor(0x75, 0x75, 0x75);
        chips->add(statusChip(label(*c.relationship), colour, QString(), "relationshipChip", chips));
    }
    // The flag has three states: no value draws no chip, true draws "Live profile" and false
    // "Limited view". The outer test asks whether there is a value, the inner one what it is.
    if (const std::optional<bool> live = state_->liveFlag()) {
        if (*live)
            chips->add(statusChip(QStringLiteral("Live profile"), QColor(0x2E, 0x7D, 0x32), QStringLiteral("sync"), "liveChip", chips));
        else
            chips->add(statusChip(QStringLiteral("Limited view"), QColor(0xF5, 0x7C, 0x00), QStringLiteral("lock"), "limitedChip", chips));
    }
    if (c.doNotContact.any())
        chips->add(statusChip(QStringLiteral("Do not contact"), QColor(0xC6, 0x28, 0x28), QString(), "doNotContactChip", chips));
    column->addSpacing(4);
    column->addWidget(chips);
    return card;
}

// Builds a row of up to three equally wide buttons, or returns null when there is neither a phone
// number, a WhatsApp number nor an e-mail address.
QWidget* ContactDetailScreen::quickActions()
{
    const QPointer<ContactDetailScreenState> state(state_);
    const Contact& c = state_->contact();
    struct Action {
        bool shown;
        const char* iconName;
        const char* text;
        const char* name;
        // A function rather than a finished link: it runs at the click, so the button opens what
        // the state holds then. Whether the button appears is decided by the value being there,
        // not by whether a link can be made from it.
        std::function<std::optional<QUrl>()> link;
    };
    const Action actions[] = {
        {state_->shownPhone().has_value(), "call", "Call", "callButton", [state] { return state ? state->callLink() : std::nullopt; }},
        {state_->shownWhatsapp().has_value(), "chat", "WhatsApp", "whatsappButton",
            [state] { return state ? state->whatsappLink() : std::nullopt; }},
        {present(c.email).has_value(), "email", "Email", "emailButton", [state] { return state ? state->emailLink() : std::nullopt; }},
    };
    auto* box = new QWidget(body_);
    box->setObjectName(QStringLiteral("quickActions"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    int shown = 0;
    for (const Action& a : actions) {
        if (!a.shown)
            continue;
        auto* button = new QPushButton(icon(QString::fromLatin1(a.iconName)), QString::fromLatin1(a.text), box);
        button->setObjectName(QString::fromLatin1(a.name));
        setButtonVariant(button, ButtonVariant::tonal);
        const std::function<std::optional<QUrl>()> link = a.link;
        // The handler captures its own copy of the function, since the table it came from ends
        // with this method.
        connect(button, &QPushButton::clicked, this, [state, link] {
            if (state)
                state->open(link());
        });
        row->addWidget(button, 1);
        ++shown;
    }
    if (!shown) {
        // Deleted directly and not later, as the box is still empty, is in no layout and has no
        // events under way.
        delete box;
        return nullptr;
    }
    return box;
}

// Lists the ways to reach the contact and a few personal facts, one row for each that is known.
// The count tells whether any row was added; without one the card is dropped and null returned.
QWidget* ContactDetailScreen::contactDetails()
{
    const QPointer<ContactDetailScreenState> state(state_);
    const Contact& c = state_->contact();
    QVBoxLayout* rows = nullptr;
    Card* card = titledCard(QStringLiteral("Contact Details"), "contactDetailsCard", body_, &rows);
    int count = 0;
    // Captures by reference, which works because it is called only inside this method. The
    // handlers passed to it outlive the method, so those capture by value.
    const auto add = [&](const QString& iconName, const QString& label, const QString& value, std::function<void()> tap,
                         std::function<void()> copy) {
        rows->addWidget(new DetailRow(iconName, label, value, std::move(tap), std::move(copy), card));
        ++count;
    };
    if (const std::optional<QString> phone = state_->shownPhone()) {
        const QString number = *phone;
        // Tapping asks the state for the link again, while copying uses the number captured here,
        // so what lands on the clipboard is exactly what the row shows.
        add(QStringLiteral("phone"), QStringLiteral("Phone"), number,
            [state] { if (state) state->open(state->callLink()); },
            [state, number] { if (state) state->copy(QStringLiteral("Phone number"), number); });
    }
    if (const std::optional<QString> whatsapp = state_->shownWhatsapp()) {
        add(QStringLiteral("chat"), QStringLiteral("WhatsApp"), *whatsapp,
            [state] { if (state) state->open(state->whatsappLink()); }, {});
    }
    if (const std::optional<QString> email = present(c.email)) {
        const QString address = *email;
        add(QStringLiteral("email"), QStringLiteral("Email"), address,
            [state] { if (state) state->open(state->emailLink()); },
            [state, address] { if (state) state->copy(QStringLiteral("Email address"), address); });
    }
    if (c.relationship)
        add(QStringLiteral("people"), QStringLiteral("Relationship"), label(*c.relationship), {}, {});
    if (const std::optional<QString> birthday = c.birthdayDisplay())
        add(QStringLiteral("cake"), QStringLiteral("Birthday"), *birthday, {}, {});
    if (c.preferredContactMethod)
        add(QStringLiteral("star"), QStringLiteral("Preferred contact"), label(*c.preferredContactMethod), {}, {});
    if (const std::optional<QString> zone = present(c.timeZone))
        add(QStringLiteral("schedule"), QStringLiteral("Time zone"), *zone, {}, {});
    if (!count) {
        delete card;
        return nullptr;
    }
    return card;
}

// Serves the home and the work address alike; name keeps their object names apart. An address that
// is set but has no content counts as missing. The row has no tap action, only "Copy", which
// yields the same single line that is displayed.
QWidget* ContactDetailScreen::addressCard(const QString& title, const std::optional<PostalAddress>& address, const char* name)
{
    if (!address || address->isEmpty())
        return nullptr;
    const QPointer<ContactDetailScreenState> state(state_);
    QVBoxLayout* rows = nullptr;
    Card* card = titledCard(title, name, body_, &rows);
    const QString line = address->singleLine();
    rows->addWidget(new DetailRow(QStringLiteral("home"), QStringLiteral("Address"), line, {},
        [state, line] { if (state) state->copy(QStringLiteral("Address"), line); }, card));
    return card;
}

// Here the company, job title or website brings up the card, and then each row is added only if
// its value is not empty.
QWidget* ContactDetailScreen::professionalCard()
{
    const Contact& c = state_->contact();
    if (!present(c.company) && !present(c.jobTitle) && !present(c.website))
        return nullptr;
    const QPointer<ContactDetailScreenState> state(state_);
    QVBoxLayout* rows = nullptr;
    Card* card = titledCard(QStringLiteral("Professional"), "professionalCard", body_, &rows);
    const auto add = [&](const char* iconName, const char* label, const std::optional<QString>& value, std::function<void()> tap) {
        if (present(value))
            rows->addWidget(new DetailRow(QString::fromLatin1(iconName), QString::fromLatin1(label), *value, std::move(tap), {}, card));
    };
    add("business", "Company", c.company, {});
    add("badge", "Job title", c.jobTitle, {});
    add("account_tree", "Department", c.department, {});
    add("language", "Website", c.website, [state] { if (state) state->open(state->websiteLink()); });
    return card;
}

// Tags and notes share one card without a title of its own; each part gets its heading only when
// it has content.
QWidget* ContactDetailScreen::notesCard()
{
    const Contact& c = state_->contact();
    const bool notes = present(c.notes).has_value();
    if (!notes && c.tags.isEmpty())
        return nullptr;
    QVBoxLayout* rows = nullptr;
    Card* card = titledCard(QString(), "notesCard", body_, &rows);
    // titledCard leaves the sides at 0 for rows that indent themselves. The plain labels used here
    // do not, so the card supplies the 16 pixels.
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(6);
    if (!c.tags.isEmpty()) {
        auto* heading = plainLabel(QStringLiteral("Tags"), card);
        setTextStyle(heading, TextRole::titleSmall);
        rows->addWidget(heading);
        auto* chips = new WrapRow(6, card);
        chips->setObjectName(QStringLiteral("tagChips"));
        for (const QString& tag : c.tags) {
            auto* chip = plainLabel(tag, chips);
            chip->setObjectName(QStringLiteral("tagChip"));
            const ColorScheme& colors = AppThemes::current().colors;
            chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
                                    .arg(cssColor(colors.secondaryContainer), cssColor(colors.onSecondaryContainer)));
            setTextStyle(chip, TextRole::labelSmall);
            chips->add(chip);
        }
        rows->addWidget(chips);
    }
    if (notes) {
        auto* heading = plainLabel(QStringLiteral("Notes"), card);
        setTextStyle(heading, TextRole::titleSmall);
        rows->addWidget(heading);
        auto* text = plainLabel(*c.notes, card);
        text->setObjectName(QStringLiteral("notesText"));
        text->setWordWrap(true);
        setTextStyle(text, TextRole::bodyMedium);
        rows->addWidget(text);
    }
    return card;
}

// The handles can only be copied, not opened. The platform's name serves as row label and as the
// start of the "copied" message.
QWidget* ContactDetailScreen::messagingCard()
{
    const Contact& c = state_->contact();
    if (c.messagingHandles.empty())
        return nullptr;
    const QPointer<ContactDetailScreenState> state(state_);
    QVBoxLayout* rows = nullptr;
    Card* card = titledCard(QStringLiteral("Messaging"), "messagingCard", body_, &rows);
    for (const MessagingHandle& handle : c.messagingHandles) {
        const QString platform = label(handle.platform);
        const QString text = handle.handle;
        rows->addWidget(new DetailRow(QStringLiteral("forum"), platform, text, {},
            [state, platform, text] { if (state) state->copy(platform, text); }, card));
    }
    return card;
}

// One tile for each handle, with a round badge in the platform's colours and a row that opens the
// profile or copies the handle.
QWidget* ContactDetailScreen::socialCard()
{
    const std::vector<SocialHandle> handles = state_->shownSocialHandles();
    if (handles.empty())
        return nullptr;
    const QPointer<ContactDetailScreenState> state(state_);
    QVBoxLayout* rows = nullptr;
    Card* card = titledCard(QStringLiteral("Social Media"), "socialCard", body_, &rows);
    for (const SocialHandle& handle : handles) {
        auto* tile = new QWidget(card);
        tile->setObjectName(QStringLiteral("socialTile"));
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(12);
        const QString platform = label(handle.platform);
        const SocialStyle style = styleOf(handle.platform);
        // The badge carries the first two characters of the platform's label. Its radius of 18 is
        // half of the fixed 36 pixels, which makes the square a circle.
        auto* badge = plainLabel(platform.left(2), tile);
        badge->setObjectName(QStringLiteral("socialBadge"));
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 18px; font-weight: 700; }")
                                 .arg(cssColor(style.badge), cssColor(style.text)));
        row->addWidget(badge);
        const QString text = handle.handle;
        // The handler needs a copy of its own: the list is local to this method, and the click
        // comes long after it has returned.
        const SocialHandle copyOf = handle;
        // The icon name is empty because the badge already stands in that place. The handle is
        // passed to copy both as label and as value, so the message names the handle itself.
        row->addWidget(new DetailRow(QString(), platform, text,
                           [state, copyOf] { if (state) state->open(state->socialLink(copyOf)); },
                           [state, text] { if (state) state->copy(text, text); }, tile),
            1);
        rows->addWidget(tile);
    }
    return card;
}

// Builds the folding travel card. It needs a linked user, a finished load, a travel profile and at
// least one entry; until all four are there it returns null, and the change signalled by
// loadTravel brings it in.
QWidget* ContactDetailScreen::travelSection()
{
    if (!state_->contact().linkedUid || !state_->travelLoaded() || !state_->travelProfile()
        || state_->travelEntries().empty())
        return nullptr;
    const TravelProfile& profile = *state_->travelProfile();
    std::vector<const TravelEntry*> visited;
    std::vector<const TravelEntry*> bucket;
    // The two tests are independent, so an entry with both statuses is in both lists. Three
    // entries of which one is both can thus read "2 visited · 2 bucket list". The pointers serve
    // only to fill the labels below; no widget keeps them.
    for (const TravelEntry& entry : state_->travelEntries()) {
        if (entry.has(TravelStatus::visited))
            visited.push_back(&entry);
        if (entry.has(TravelStatus::bucketList))
            bucket.push_back(&entry);
    }
    auto* card = new Card(body_);
    card->setObjectName(QStringLiteral("travelSection"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QToolButton(card);
    header->setObjectName(QStringLiteral("travelHeader"));
    // A checkable button serves as the fold: its checked state is the open state, so no separate
    // flag is needed.
    header->setCheckable(true);
    header->setChecked(false);
    header->setAutoRaise(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setIcon(icon(QStringLiteral("flight"), AppThemes::current().colors.primary));
    header->setIconSize(QSize(22, 22));
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setMinimumHeight(52);
    header->setText(QStringLiteral("Travel List\n%1 visited · %2 bucket list").arg(visited.size()).arg(bucket.size()));
    column->addWidget(header);
    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("travelBody"));
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(16, 0, 16, 12);
    list->setSpacing(4);
    const auto heading = [&](const QString& text, quint32 argb) {
        auto* label = plainLabel(text, body);
        setTextStyle(label, TextRole::titleSmall);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(QColor::fromRgba(argb))));
        list->addWidget(label);
    };
    // Adds a line with flag, name and, for visited countries that have one, the year. The row
    // layout is made without a parent and gets its owner when it is added to the list.
    const auto country = [&](const TravelEntry& entry, bool year) {
        auto* row = new QHBoxLayout;
        row->addWidget(plainLabel(travelFlagEmoji(entry.id), body));
        row->addWidget(plainLabel(entry.countryName, body), 1);
        if (year && entry.visitedYear)
            row->addWidget(plainLabel(QString::number(*entry.visitedYear), body));
        list->addLayout(row);
    };
    if (!visited.empty()) {
        heading(QStringLiteral("Visited (%1)").arg(visited.size()), profile.visitedColor);
        for (const TravelEntry* entry : visited)
            country(*entry, true);
    }
    if (!bucket.empty()) {
        heading(QStringLiteral("Bucket List (%1)").arg(bucket.size()), profile.bucketListColor);
        for (const TravelEntry* entry : bucket)
            country(*entry, false);
    }
    // Starts folded to match the unchecked header; the two have to agree, because from here on
    // only the toggled signal changes the visibility. As the card is made afresh on each rebuild,
    // it is folded again after one.
    body->setVisible(false);
    column->addWidget(body);
    connect(header, &QToolButton::toggled, body, &QWidget::setVisible);
    return card;
}

} // namespace orvello
