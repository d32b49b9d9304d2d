/*
 * Shows one group member's profile and turns the phone numbers and social handles in it into links
 * that open outside the app. The profile comes from the caller and, for a registered member, also
 * from a listener on the member's document; ProfileProjectionService reduces each copy to what the
 * viewer may see before its details are displayed. A new projection emits changed(), on which the
 * screen rebuilds its body and, if the title differs, its header. A click on a row goes back to
 * the state, which chooses how to launch the link by the row's kind. Following begins with
 * start(), which the screen calls at its first show.
 */
#include "app/features/groups/screens/member_profile_screen.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/profile_projection.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/safe_launch_url.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/user_avatar.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

namespace member_links {

namespace {

// Both bounds are inclusive and count digits only, without the plus sign or separators.
constexpr int kMinDigits = 3;
constexpr int kMaxDigits = 15;
// Measured after trimming and after one leading "@" has been removed.
constexpr int kMaxHandleLength = 100;

// QChar::isDigit() would also accept the digits of other scripts, which must not end up in a
// dialled number or an address.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isNumberSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('(')
        || c == QLatin1Char(')');
}

} // namespace

// Copies digits, skips separators and gives up at the first other character. " +1 (555) 010-2030"
// becomes "+15550102030" with 11 digits, "12+34" fails at the plus sign, and "+12" fails for
// having only two digits.
std::optional<QString> dialableNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    QString out;
    int digits = 0;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (isAsciiDigit(c)) {
            out += c;
            // Counted apart from the output, whose length would include the plus sign.
            ++digits;
        } else if (c == QLatin1Char('+') && i == 0) {
            // The index refers to the trimmed text, so blanks before the plus sign do no harm.
            // "(+1) 555" is refused, because there the plus sign stands at index 1.
            out += c;
        } else if (!isNumberSeparator(c)) {
            return std::nullopt;
        }
    }
    // This also turns away empty text and text made only of separators, both of which arrive with
    // a count of 0.
    if (digits < kMinDigits || digits > kMaxDigits)
        return std::nullopt;
    return out;
}

std::optional<QUrl> telLink(const QString& number)
{
    const std::optional<QString> dialable = dialableNumber(number);
    if (!dialable)
        return std::nullopt;
    return QUrl(QStringLiteral("tel:") + *dialable, QUrl::StrictMode);
}

std::optional<QUrl> whatsappLink(const QString& number, const QString& chatBase)
{
    std::optional<QString> dialable = dialableNumber(number);
    if (!dialable)
        return std::nullopt;
    dialable->remove(QLatin1Char('+'));
    QString base = chatBase.trimmed();
    // A configured base may end in one or more slashes; they are removed so that exactly one
    // stands before the number.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QLatin1Char('/') + *dialable, QUrl::StrictMode);
    // The base comes from a setting and can hold any text, so the finished address is checked, not
    // just the number.
    if (!isOpenableWebLink(url))
        return std::nullopt;
    return url;
}

// Reads the setting on each call. The built-in address is used when the core service is absent and
// when the setting is missing or blank.
QString whatsappChatBase()
{
    const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    const QString fallback = QString::fromLatin1(kWhatsappChatUrlDefault);
    if (!core)
        return fallback;
    const QString value = core->setting(QString::fromLatin1(kWhatsappChatUrlKey)).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}

std::optional<QUrl> socialLink(const SocialHandle& handle)
{
    const QString text = handle.handle.trimmed();
    // Only one "@" is removed: "@jane.doe" gives "jane.doe", while "@@jane" keeps an "@" and is
    // refused in the loop below.
    const QString bare = text.startsWith(QLatin1Char('@')) ? text.mid(1) : text;
    if (bare.isEmpty() || bare.size() > kMaxHandleLength)
        return std::nullopt;
    // "." and ".." consist of allowed characters but have a special meaning as path segments: a
    // browser resolves them, so the address would lead somewhere other than a profile.
    bool onlyDots = true;
    for (const QChar c : bare) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != QLatin1Char('.') && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return std::nullopt;
        onlyDots = onlyDots && c == QLatin1Char('.');
    }
    if (onlyDots)
        return std::nullopt;
    const QUrl url(profileUrl(handle.platform, bare), QUrl::StrictMode);
    // A fixed handle shows which host the platform's address has. Comparing hosts catches an
    // address that the member's handle has moved elsewhere, without a second list of sites to
    // maintain.
    const QUrl site(profileUrl(handle.platform, QStringLiteral("x")));
    if (!isOpenableWebLink(url) || url.host() != site.host())
        return std::nullopt;
    return url;
}

} // namespace member_links

namespace {

QString iconForPlatform(SocialPlatform platform)
{
    // Without a default label, compilers can warn when a new platform is not handled. The
    // platforms that break out share the generic icon below.
    switch (platform) {
    case SocialPlatform::youtube:
        return QStringLiteral("smart_display");
    case SocialPlatform::linkedin:
        return QStringLiteral("work");
    case SocialPlatform::instagram:
    case SocialPlatform::snapchat:
    case SocialPlatform::tiktok:
        return QStringLiteral("photo_camera");
    case SocialPlatform::facebook:
    case SocialPlatform::twitterX:
        break;
    }
    return QStringLiteral("public");
}

// Text from another user's profile, shown as it is: never as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // QLabel's own default guesses the format and would render text that looks like HTML, so the
    // format is fixed before the text is set.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// One row of the details card: icon, the value over its kind, and a link
// mark when it opens something.
class DetailRowWidget : public QFrame {
public:
    DetailRowWidget(const MemberDetailRow& row, std::function<void()> onOpen, QWidget* parent)
        : QFrame(parent)
        , onOpen_(std::move(onOpen))
        , opens_(row.link.has_value())
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(16);
        const ColorScheme& colors = AppThemes::current().colors;
        layout->addWidget(iconLabel(row.iconName, 22, colors.primary, this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = plainLabel(row.title, this);
        title->setObjectName(QStringLiteral("detailTitle"));
        setTextStyle(title, TextRole::bodyLarge);
        texts->addWidget(title);
        auto* subtitle = plainLabel(row.subtitle, this);
        subtitle->setObjectName(QStringLiteral("detailSubtitle"));
        setTextStyle(subtitle, TextRole::bodySmall);
        setTextTone(subtitle, TextTone::muted);
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        // Only a row with a link gets the hand cursor and keyboard focus, so Tab passes over rows
        // that open nothing.
        if (opens_) {
            layout->addWidget(iconLabel(QStringLiteral("open_in_new"), 18, colors.onSurfaceVariant, this), 0, Qt::AlignVCenter);
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
            setToolTip(row.link->toString());
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // Qt sends the release to the widget that was pressed, even if the pointer has left it.
        // Checking the position lets the user cancel by dragging away, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // These keys do what a click does; other keys go to the base class so that they can travel
        // on to the parent.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            open();
        else
            QFrame::keyPressEvent(event);
    }

private:
    void open()
    {
        // Calling an empty std::function throws, so the callback is tested as well as the link
        // flag.
        if (opens_ && onOpen_)
            onOpen_();
    }

    std::function<void()> onOpen_;
    bool opens_;
};

std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("person"), QStringLiteral("Profile Details"),
            QStringLiteral("Shows the member's name, avatar, and any contact details they have chosen to share — phone, "
                           "email, social media, and payment information such as their PayPal email.")},
        {QStringLiteral("lock"), QStringLiteral("Privacy"),
            QStringLiteral("Each person controls which of their details are visible to group members. Fields they have "
                           "marked private show a padlock icon and are not revealed here.")},
        {QStringLiteral("hourglass_empty"), QStringLiteral("Guest Members"),
            QStringLiteral("Guest accounts show a \"Pending\" badge until the person signs up. Their shared details are "
                           "limited until they complete registration.")},
    };
}

} // namespace

MemberProfileScreenState::MemberProfileScreenState(User member, QObject* parent)
    : QObject(parent)
    , member_(std::move(member))
{
    // Until start() the screen shows what the projection allows, never the
    // profile as it was handed over.
    projected_ = ProfileProjectionService::project(member_, signedInUserId());
}

void MemberProfileScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    // The viewer is looked up again here and then kept, so that all later snapshots are projected
    // for the same person.
    viewerId_ = signedInUserId();
    projected_ = ProfileProjectionService::project(member_, viewerId_);
    emit changed();
    // A guest's profile has been projected and announced by now, and no listener is started for
    // it.
    if (member_.isPending)
        return;
    try {
        // Checked before the id is used to address the document. An exception from this or from
        // starting the listener is logged below, and the profile already projected stays on
        // screen.
        checkId(member_.id);
        // The callback holds a guarded pointer, so a snapshot delivered after this object is gone
        // is dropped.
        const QPointer<MemberProfileScreenState> self(this);
        listener_ = users::doc(member_.id).listen(
            [self](const docstore::DocumentSnapshot& snapshot) {
                if (self)
                    self->take(snapshot);
            },
            [](const docstore::StoreError& e) {
                // The last profile shown stays.
                log::logFailure(log::ui(), u"MemberProfileScreenState.subscribeToProfile", e);
            });
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"MemberProfileScreenState.subscribeToProfile", e);
    }
}

void MemberProfileScreenState::take(const docstore::DocumentSnapshot& snapshot)
{
    // A deleted document leaves the last profile on screen.
    if (!snapshot.exists())
        return;
    // Only the projection is replaced. member_ stays as it was handed over, so isGuest() does not
    // change while the screen is open.
    projected_ = ProfileProjectionService::project(User::fromJson(snapshot.data(), member_.id), viewerId_);
    emit changed();
}

QString MemberProfileScreenState::labelOf(const User& user)
{
    // Trimming serves only the test: a name of blanks gives way to the e-mail, but a real name is
    // returned with its own spacing. The result is empty when the e-mail is empty too.
    if (user.displayName && !user.displayName->trimmed().isEmpty())
        return *user.displayName;
    return user.email;
}

std::vector<MemberDetailRow> MemberProfileScreenState::detailRows() const
{
    return detailRowsOf(projected_, member_links::whatsappChatBase());
}

// Builds rows in the fixed order phone, WhatsApp, social handles. It hides nothing itself, so the
// caller must pass a projected user. A number or handle that yields no link still gets its row.
std::vector<MemberDetailRow> MemberProfileScreenState::detailRowsOf(const User& projected, const QString& chatBase)
{
    std::vector<MemberDetailRow> rows;
    if (projected.phoneNumber && !projected.phoneNumber->isEmpty()) {
        rows.push_back({MemberDetailRow::Kind::phone, *projected.phoneNumber, QStringLiteral("Phone"),
            QStringLiteral("phone"), member_links::telLink(*projected.phoneNumber)});
    }
    if (projected.whatsappNumber && !projected.whatsappNumber->isEmpty()) {
        rows.push_back({MemberDetailRow::Kind::whatsapp, *projected.whatsappNumber, QStringLiteral("WhatsApp"),
            QStringLiteral("chat"), member_links::whatsappLink(*projected.whatsappNumber, chatBase)});
    }
    for (const SocialHandle& handle : projected.socialHandles) {
        rows.push_back({MemberDetailRow::Kind::social, handle.handle, orvello::label(handle.platform),
            iconForPlatform(handle.platform), member_links::socialLink(handle)});
    }
    return rows;
}

void MemberProfileScreenState::open(const MemberDetailRow& row) const
{
    if (!row.link)
        return;
    // Telephone links go straight to the desktop, the web links of the other kinds through
    // safeLaunchUrl(). A missing telephone handler is only logged, and the user sees no message.
    if (row.kind == MemberDetailRow::Kind::phone) {
        if (!openExternally(*row.link))
            qCDebug(log::ui) << "MemberProfileScreenState.open: no handler for telephone links";
        return;
    }
    // The link is passed on as text, and the fully encoded form keeps its special characters
    // percent-encoded.
    runInBackground(safeLaunchUrl(row.link->toString(QUrl::FullyEncoded)), QStringLiteral("MemberProfileScreenState.open"));
}

MemberProfileScreen::MemberProfileScreen(User member, QWidget* parent)
    : QWidget(parent)
    , state_(new MemberProfileScreenState(std::move(member), this))
{
    setObjectName(QStringLiteral("memberProfileScreen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Runs while the layout is still empty, so the header comes before the scroll area added
    // below.
    rebuildHeader();

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body_ = new QWidget(scroll);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(16, 16, 16, 16);
    bodyLayout_->setSpacing(16);
    scroll->setWidget(boundedColumn(body_, PageWidth::List));
    layout_->addWidget(scroll, 1);

    // Connected before the first show calls start(), so the signal start() emits already reaches
    // rebuild().
    connect(state_, &MemberProfileScreenState::changed, this, &MemberProfileScreen::rebuild);
    rebuild();
}

void MemberProfileScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void MemberProfileScreen::rebuildHeader()
{
    const QString title = state_->label();
    // A snapshot that leaves the title alone keeps the existing header. The null test is needed
    // for the first call, when an empty label would equal the empty initial title and no header
    // would be built.
    if (header_ && title == headerTitle_)
        return;
    headerTitle_ = title;
    AppHeaderOptions options;
    options.title = title;
    options.subtitle = QStringLiteral("Group member");
    options.helpSections = helpSections();
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(QStringLiteral("memberProfileHeader"));
    header_ = swapAppHeader(layout_, header_, header, -1);
}

void MemberProfileScreen::rebuild()
{
    rebuildHeader();
    // At once: only the profile's snapshots rebuild, never a row's own click.
    while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
        // takeAt() only detaches the item, so both the widget and the item must be deleted here.
        // The stretch has no widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    bodyLayout_->addWidget(makeProfileCard());
    // A guest gets the profile card alone, without even the notice that nothing is shared.
    if (!state_->isGuest())
        bodyLayout_->addWidget(makeDetails());
    // Takes up the spare height so that the cards stay at the top.
    bodyLayout_->addStretch(1);
}

QWidget* MemberProfileScreen::makeProfileCard()
{
    const User& shown = state_->projected();
    const QString label = state_->label();
    auto* card = new Card(body_);
    card->setObjectName(QStringLiteral("memberProfileCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);

    auto* avatar = new UserAvatar(shown.photoUrl, AppHeaderState::avatarLetter(label), 48, card);
    avatar->setObjectName(QStringLiteral("memberAvatar"));
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto* name = plainLabel(label, card);
    name->setObjectName(QStringLiteral("memberName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    setTextStyle(name, TextRole::titleLarge);
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    column->addWidget(name);

    auto* email = plainLabel(shown.email, card);
    email->setObjectName(QStringLiteral("memberEmail"));
    email->setAlignment(Qt::AlignCenter);
    email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextStyle(email, TextRole::bodySmall);
    setTextTone(email, TextTone::muted);
    // For a member without a display name the e-mail also serves as the label, so the address then
    // appears both as the name and here.
    email->setVisible(!shown.email.isEmpty());
    column->addWidget(email);

    if (state_->isGuest()) {
        auto* chip = new QFrame(card);
        chip->setObjectName(QStringLiteral("guestChip"));
        const QColor orange(0xEF, 0x6C, 0x00);
        // QLabel derives from QFrame, so a plain QFrame selector would also paint the labels
        // inside the chip; the object name limits the style to the chip itself.
        chip->setStyleSheet(QStringLiteral("QFrame#guestChip { background: %1; border-radius: 14px; }").arg(cssColor(orange)));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 4, 14, 4);
        row->setSpacing(6);
        row->addWidget(iconLabel(QStringLiteral("hourglass_empty"), 16, Qt::white, chip));
        auto* text = new QLabel(QStringLiteral("Guest — not yet registered"), chip);
        text->setObjectName(QStringLiteral("guestChipText"));
        setTextStyle(text, TextRole::labelLarge);
        text->setStyleSheet(QStringLiteral("color: white;"));
        row->addWidget(text);
        column->addSpacing(4);
        column->addWidget(chip, 0, Qt::AlignHCenter);
    }
    return card;
}

QWidget* MemberProfileScreen::makeDetails()
{
    const std::vector<MemberDetailRow> rows = state_->detailRows();
    if (rows.empty()) {
        auto* notice = new QWidget(body_);
        notice->setObjectName(QStringLiteral("noDetailsNotice"));
        auto* row = new QHBoxLayout(notice);
        row->setContentsMargins(0, 16, 0, 16);
        row->setSpacing(8);
        row->addStretch(1);
        row->addWidget(iconLabel(QStringLiteral("lock"), 18, AppThemes::current().colors.onSurfaceVariant, notice));
        auto* text = new QLabel(QStringLiteral("No profile details shared"), notice);
        text->setObjectName(QStringLiteral("noDetailsText"));
        setTextStyle(text, TextRole::bodyMedium);
        setTextTone(text, TextTone::muted);
        row->addWidget(text);
        row->addStretch(1);
        return notice;
    }
    auto* card = new Card(body_);
    card->setObjectName(QStringLiteral("memberDetailsCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    // The state and the rows are separate children of the screen, so the callback checks that the
    // state still exists.
    const QPointer<MemberProfileScreenState> state(state_);
    bool first = true;
    for (const MemberDetailRow& row : rows) {
        // Placing the divider before each row but the first puts two dividers between three rows
        // and none at the ends.
        if (!first)
            column->addWidget(new Divider(card));
        first = false;
        // The row is captured by copy, because the vector it comes from ends with this function.
        auto* widget = new DetailRowWidget(row, [state, row] {
            if (state)
                state->open(row);
        }, card);
        // Indexed by the Kind value, so the names must follow the enum's order and a new kind
        // needs an entry here, or the read runs past the array. Kind::social is 2 and gives
        // "detailRow_social", a name that several social rows share.
        static const char* const kinds[] = {"phone", "whatsapp", "social"};
        widget->setObjectName(QStringLiteral("detailRow_") + QString::fromLatin1(kinds[int(row.kind)]));
        column->addWidget(widget);
    }
    return card;
}

} // namespace orvello
