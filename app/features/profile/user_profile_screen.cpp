/*
 * Draws the user's profile as one scrolling form: an avatar, collapsible groups of fields, cards
 * that open other screens, a save button and the account actions. A UserProfileState holds the
 * data. Edits go into it as they are typed, and its signals lead back here, first to build() once
 * the data is loaded, then to refresh() on later changes. Dialog flows are coroutines that wait
 * for an answer, check that the screen still exists and then hand the result to the state.
 * ProfileAvatar paints itself from picture bytes, a fetched address or an initial, whichever is
 * there first in that order.
 */
#include "app/features/profile/user_profile_screen.h"

#include "app/features/profile/account_actions.h"
#include "app/features/profile/two_factor_setup_screen.h"
#include "app/features/profile/user_profile_state.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/address_loader.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/cover_fit.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/collapsible_card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/image_crop_dialog.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace orvello {

namespace {

// The avatar's disc and the initial's colour.
const QColor kAvatarDisc(0x90, 0xCA, 0xF9);
const QColor kBadgeBlue(0x1E, 0x88, 0xE5);
const QColor kWhatsappGreen(0x25, 0xD3, 0x66);
// Also acts as a signal: actionCard() compares its tint with this colour and gives the title the
// error tone on a match.
const QColor kSignOutRed(0xD3, 0x2F, 0x2F);

// The order counts. askForHandle() fills its box from this list and carries the choice back as an
// index into it, and the first entry is the one preselected.
constexpr std::array<SocialPlatform, 7> kSocialPlatforms {SocialPlatform::twitterX, SocialPlatform::instagram,
    SocialPlatform::linkedin, SocialPlatform::facebook, SocialPlatform::tiktok, SocialPlatform::youtube,
    SocialPlatform::snapchat};

// sharingBox_ is filled in this order and its index is looked up here again, so the box must not
// be sorted or given extra rows on its own.
constexpr std::array<ProfileSharing, 3> kSharingLevels {ProfileSharing::public_, ProfileSharing::minimal, ProfileSharing::custom};

// The placeholder for the handle field, chosen by how a platform's profiles are addressed: a bare
// name for some, a leading @ for the rest.
QString handleHint(SocialPlatform platform)
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added platform. The platforms that break share the return below.
    switch (platform) {
    case SocialPlatform::linkedin:
    case SocialPlatform::youtube:
        return QStringLiteral("profile-name");
    case SocialPlatform::facebook:
        return QStringLiteral("username");
    case SocialPlatform::twitterX:
    case SocialPlatform::instagram:
    case SocialPlatform::tiktok:
    case SocialPlatform::snapchat:
        break;
    }
    return QStringLiteral("@username");
}

std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("person"), QStringLiteral("Your Details"),
            QStringLiteral("Update your display name, contact information, social media links, and payment details such as "
                           "your PayPal email address. What others can see depends on your privacy settings.")},
        {QStringLiteral("visibility"), QStringLiteral("Privacy Controls"),
            QStringLiteral("Each field has a visibility toggle. Set it to show only to yourself, your contacts, or everyone "
                           "to control who can see that information.")},
        {QStringLiteral("camera_alt"), QStringLiteral("Profile Photo"),
            QStringLiteral("Tap your avatar to upload a new photo. The image is shown to your contacts and group members.")},
        {QStringLiteral("lock"), QStringLiteral("Security"),
            QStringLiteral("Change your password or set up two-factor authentication from the Security section.")},
        {QStringLiteral("currency_pound"), QStringLiteral("Preferences"),
            QStringLiteral("Set your default currency and choose whether to share your profile with others in the app.")},
        {QStringLiteral("delete_forever"), QStringLiteral("Delete Account"),
            QStringLiteral("The delete account button at the bottom permanently removes all your personal data. This "
                           "action cannot be undone.")},
    };
}

// The format is set to plain text because a QLabel otherwise guesses, and would render markup
// found in a handle or an e-mail address instead of showing it as typed.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// The parent may be null, as it is for the two privacy subtitles; settingRow() then adopts the
// label.
QLabel* smallGrey(const QString& text, QWidget* parent)
{
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, TextTone::muted);
    return label;
}

// A labelled, outlined field with an optional help text of up to two lines.
QLineEdit* addField(QVBoxLayout* column, QWidget* parent, const QString& labelText, const char* name,
    const QString& help = QString())
{
    auto* label = plainLabel(labelText, parent);
    setTextStyle(label, TextRole::labelMedium);
    setTextTone(label, TextTone::muted);
    column->addWidget(label);
    auto* field = new QLineEdit(parent);
    // The name is how the field can be found from outside, for instance with findChild(). It is
    // read as Latin-1, so it should stay plain ASCII.
    field->setObjectName(QString::fromLatin1(name));
    field->setMinimumHeight(36);
    column->addWidget(field);
    if (!help.isEmpty()) {
        QLabel* helpLabel = smallGrey(help, parent);
        // Two line heights plus 2 pixels: with a line spacing of 16 the label gets at most 34
        // pixels. The text wraps, so a longer help text is cut off rather than pushing the form
        // down.
        helpLabel->setMaximumHeight(helpLabel->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(helpLabel);
    }
    return field;
}

// A card holding a group that opens and closes under its header (icon and
// bold title).
class ProfileSection : public CollapsibleCard {
public:
    ProfileSection(const QString& title, const QString& iconName, bool expanded, QWidget* parent)
        : CollapsibleCard(title, iconName, expanded, CollapsibleCardStyle{Card::Variant::elevated, 22, 48, QFont::Bold, true, 8}, parent)
    {
        // The sections all carry this same object name, so a lookup by name alone returns several
        // and must tell them apart by something else, such as the title.
        setObjectName(QStringLiteral("profileSection"));
    }
};

// A clickable card: an icon, a title over an optional subtitle, and an
// optional chevron.
Card* actionCard(const QString& iconName, const QColor& tint, const QString& title, const QString& subtitle, bool chevron,
    bool boldTitle, const char* name, QWidget* parent)
{
    // The card is returned without any click handling; the caller connects Card::clicked. The icon
    // and labels are its children and go with it.
    auto* card = new Card(Card::Variant::elevated, parent);
    card->setObjectName(QString::fromLatin1(name));
    card->setClickable(true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    row->addWidget(iconLabel(iconName, 24, tint, card));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* titleLabel = plainLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    setTextStyle(titleLabel, TextRole::titleSmall);
    // Chosen by exact colour, so Sign Out and Delete Account get a red title while a card tinted
    // with the theme's primary colour keeps the normal tone.
    if (tint == kSignOutRed)
        setTextTone(titleLabel, TextTone::error);
    if (boldTitle) {
        // Starts from the font the label has after setTextStyle() and changes only the weight.
        // Done before the style is set, the bold could be overwritten.
        QFont f = titleLabel->font();
        f.setBold(true);
        titleLabel->setFont(f);
    }
    lines->addWidget(titleLabel);
    if (!subtitle.isEmpty())
        lines->addWidget(smallGrey(subtitle, card));
    row->addLayout(lines, 1);
    if (chevron)
        row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, QColor(), card));
    return card;
}

// A row of a section: a title over a subtitle, and a trailing control.
QWidget* settingRow(const QString& title, QLabel* subtitle, QWidget* trailing, QWidget* parent)
{
    // Subtitle and trailing control may each be null and are then left out. Those given may arrive
    // without a parent; the row takes them over, so they are deleted with it.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* titleLabel = plainLabel(title, row);
    setTextStyle(titleLabel, TextRole::bodyLarge);
    lines->addWidget(titleLabel);
    if (subtitle) {
        subtitle->setParent(row);
        lines->addWidget(subtitle);
    }
    layout->addLayout(lines, 1);
    if (trailing) {
        trailing->setParent(row);
        layout->addWidget(trailing);
    }
    return row;
}

// A switch dialog over a copy of a record: one switch per row, "Cancel"
// drops the copy, "Save" returns it.
template <typename Record>
struct SwitchRow {
    // One switch, described without naming the record's fields: get reads the flag, set returns a
    // new record with the flag changed. That lets askSwitches() serve any record type. The name is
    // kept as a bare pointer, so it must outlive the row; string literals do.
    QString text;
    const char* name;
    std::function<bool(const Record&)> get;
    std::function<Record(const Record&, bool)> set;
};

// Shows the rows as checkboxes and waits. The parameters that hold data are taken by value,
// because a coroutine keeps its parameters across the wait while a reference could dangle. Returns
// nothing when the dialog ends without an answer, otherwise the edited record, even if no switch
// was touched.
template <typename Record>
QCoro::Task<std::optional<Record>> askSwitches(QString title, QString intro, Record record, std::vector<SwitchRow<Record>> rows,
    const char* dialogName, QWidget* parent)
{
    auto* dialog = new AppDialog(title, defaultDialogParent(parent));
    dialog->setObjectName(QString::fromLatin1(dialogName));
    // Shared between this coroutine and the checkbox handlers, so the record stays alive whichever
    // of them goes last. The caller's own record is untouched until it uses the result.
    auto copy = std::make_shared<Record>(std::move(record));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!intro.isEmpty())
        column->addWidget(smallGrey(intro, body));
    for (const SwitchRow<Record>& row : rows) {
        auto* box = new QCheckBox(row.text, body);
        box->setObjectName(QString::fromLatin1(row.name));
        // Set before the connection below, so showing the starting value does not count as a
        // toggle.
        box->setChecked(row.get(*copy));
        // Each toggle replaces the working record with one built from its current content, so
        // changes add up: phone off and then company on leaves both in the copy. The setter is
        // copied into the handler, as the row it comes from lives only as long as this coroutine.
        QObject::connect(box, &QCheckBox::toggled, box, [copy, set = row.set](bool on) { *copy = set(*copy, on); });
        column->addWidget(box);
    }
    dialog->setBody(body);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    // The value true carries no meaning beyond being there: below, any answer counts as Save and
    // an empty one as Cancel. The switches themselves travel in the shared copy.
    dialog->addButton(QStringLiteral("Save"), ButtonVariant::filled, [dialog] { dialog->finishWith(true); })
        ->setObjectName(QStringLiteral("saveButton"));
    const std::optional<QVariant> answer = co_await dialog->showAndWait();
    if (!answer)
        co_return std::nullopt;
    Record result = *copy;
    co_return result;
}

using Visibility = ContactFieldVisibility;
using VisibilityChanges = ContactFieldVisibility::Changes;

// Joins two member pointers, one into the record for reading and one into its Changes for writing.
// Both must name the same field; a mismatched pair compiles, but the box would show one field and
// change another.
SwitchRow<Visibility> visibilityRow(const char* text, const char* name, bool Visibility::*flag,
    std::optional<bool> VisibilityChanges::*change)
{
    return {QString::fromUtf8(text), name, [flag](const Visibility& v) { return v.*flag; },
        [change](const Visibility& v, bool on) {
            // Only the toggled field is given a value here, so copyWith() receives a change set
            // that speaks of that one field. The others keep their default in Changes.
            VisibilityChanges changes;
            changes.*change = on;
            return v.copyWith(changes);
        }};
}

std::vector<SwitchRow<Visibility>> visibilityRows()
{
    // The order here is the order in the dialog. A new field needs its flag, its matching member
    // in Changes and an object name of its own.
    return {
        visibilityRow("Phone number", "phoneNumberSwitch", &Visibility::phoneNumber, &VisibilityChanges::phoneNumber),
        visibilityRow("Home address", "homeAddressSwitch", &Visibility::homeAddress, &VisibilityChanges::homeAddress),
        visibilityRow("Work address", "workAddressSwitch", &Visibility::workAddress, &VisibilityChanges::workAddress),
        visibilityRow("WhatsApp", "whatsappNumberSwitch", &Visibility::whatsappNumber, &VisibilityChanges::whatsappNumber),
        visibilityRow("Messaging handles", "messagingHandlesSwitch", &Visibility::messagingHandles,
            &VisibilityChanges::messagingHandles),
        visibilityRow("Social media", "socialHandlesSwitch", &Visibility::socialHandles, &VisibilityChanges::socialHandles),
        visibilityRow("Birthday (day & month)", "birthdayDayMonthSwitch", &Visibility::birthdayDayMonth,
            &VisibilityChanges::birthdayDayMonth),
        visibilityRow("Birth year", "birthYearSwitch", &Visibility::birthYear, &VisibilityChanges::birthYear),
        visibilityRow("Profile photo", "photoUrlSwitch", &Visibility::photoUrl, &VisibilityChanges::photoUrl),
        visibilityRow("Company", "companySwitch", &Visibility::company, &VisibilityChanges::company),
        visibilityRow("Job title", "jobTitleSwitch", &Visibility::jobTitle, &VisibilityChanges::jobTitle),
        visibilityRow("Department", "departmentSwitch", &Visibility::department, &VisibilityChanges::department),
        visibilityRow("Website", "websiteSwitch", &Visibility::website, &VisibilityChanges::website),
    };
}

using Flags = DoNotContactFlags;
using FlagChanges = DoNotContactFlags::Changes;

// The same pairing as visibilityRow(), for the do-not-contact flags: flag and change must name the
// same member.
SwitchRow<Flags> flagRow(const char* text, const char* name, bool Flags::*flag, std::optional<bool> FlagChanges::*change)
{
    return {QString::fromUtf8(text), name, [flag](const Flags& f) { return f.*flag; },
        [change](const Flags& f, bool on) {
            FlagChanges changes;
            changes.*change = on;
            return f.copyWith(changes);
        }};
}

std::vector<SwitchRow<Flags>> doNotContactRows()
{
    // "All methods" is a row like the others as far as the dialog goes: toggling it writes to the
    // record but does not tick or grey out the remaining boxes.
    return {
        flagRow("All methods", "allSwitch", &Flags::all, &FlagChanges::all),
        flagRow("Email", "emailSwitch", &Flags::email, &FlagChanges::email),
        flagRow("Phone", "phoneSwitch", &Flags::phone, &FlagChanges::phone),
        flagRow("WhatsApp", "whatsappSwitch", &Flags::whatsapp, &FlagChanges::whatsapp),
        flagRow("Messaging", "messagingSwitch", &Flags::messaging, &FlagChanges::messaging),
        flagRow("Social media", "socialSwitch", &Flags::social, &FlagChanges::social),
    };
}

struct HandleAnswer {
    SocialPlatform platform = SocialPlatform::twitterX;
    QString text;
};

// Asks for a platform and a handle. The dialog's answer is a QVariant, so the two values are
// packed into a map on Add and unpacked after the wait, and the widgets are not read once the
// dialog has ended. The text is returned as typed, neither trimmed nor checked for being empty.
QCoro::Task<std::optional<HandleAnswer>> askForHandle(QWidget* parent)
{
    auto* dialog = new AppDialog(QStringLiteral("Add social handle"), defaultDialogParent(parent));
    dialog->setObjectName(QStringLiteral("addHandleDialog"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* platformBox = new QComboBox(body);
    platformBox->setObjectName(QStringLiteral("platformBox"));
    for (SocialPlatform platform : kSocialPlatforms)
        platformBox->addItem(label(platform));
    column->addWidget(platformBox);
    QLineEdit* input = addField(column, body, QStringLiteral("Handle"), "handleField");
    // Set by hand for the first platform: the box selects entry 0 while it is being filled, before
    // the connection below exists to react to it.
    input->setPlaceholderText(handleHint(kSocialPlatforms[0]));
    QObject::connect(platformBox, &QComboBox::currentIndexChanged, input, [input](int index) {
        // Qt reports -1 when a combo box has no selection, and that must not be used as an array
        // index.
        if (index >= 0 && index < static_cast<int>(kSocialPlatforms.size()))
            input->setPlaceholderText(handleHint(kSocialPlatforms[std::size_t(index)]));
    });
    dialog->setBody(body);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* add = dialog->addButton(QStringLiteral("Add"), ButtonVariant::filled, [dialog, input, platformBox] {
        QVariantMap answer;
        // The index in the box, not the enum's value; it is only meaningful together with
        // kSocialPlatforms.
        answer[QStringLiteral("platform")] = platformBox->currentIndex();
        answer[QStringLiteral("text")] = input->text();
        dialog->finishWith(answer);
    });
    add->setObjectName(QStringLiteral("addButton"));
    // Enter in the handle field goes through the button's click, so both ways of adding share one
    // handler.
    QObject::connect(input, &QLineEdit::returnPressed, add, &QPushButton::click);
    input->setFocus();
    const std::optional<QVariant> value = co_await dialog->showAndWait();
    if (!value)
        co_return std::nullopt;
    const QVariantMap map = value->toMap();
    // Keeps the lookup inside the array whatever the map holds. With seven platforms the range is
    // 0 to 6: -1 becomes 0, 9 becomes 6, and a missing key reads as 0.
    const int index = std::clamp(map.value(QStringLiteral("platform")).toInt(), 0, int(kSocialPlatforms.size()) - 1);
    HandleAnswer answer;
    answer.platform = kSocialPlatforms[std::size_t(index)];
    answer.text = map.value(QStringLiteral("text")).toString();
    co_return answer;
}

} // namespace

// ---- ProfileAvatar -----------------------------------------------------------

ProfileAvatar::ProfileAvatar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileAvatar"));
    // The painting and the spinner's place are computed from kDiameter rather than from the
    // current size, so the widget must not be resized.
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Change photo"));
    spinner_ = new Spinner(this, 32);
    spinner_->setColor(Qt::white);
    // Centres the 32-pixel spinner: half of what is left of the diameter goes on each side. It is
    // a child widget, so it is drawn over whatever paintEvent() paints.
    spinner_->move((kDiameter - 32) / 2, (kDiameter - 32) / 2);
    spinner_->hide();
}

// Takes both possible sources of the picture. The screen calls this on every refresh, so each
// source is compared with the last one first; unchanged bytes are not decoded again and an
// unchanged address is not fetched again, even if its earlier fetch failed.
void ProfileAvatar::setPhoto(std::optional<QString> address, std::optional<QByteArray> bytes)
{
    if (bytes != bytes_) {
        bytes_ = bytes;
        // Bytes that cannot be decoded also give a null image, and the avatar then falls back to
        // the fetched picture or the initial.
        bytesImage_ = bytes ? QImage::fromData(*bytes) : QImage();
    }
    // An empty address means no photo. Turning it into "none" first keeps it from starting a fetch
    // and from counting as a change against an earlier none.
    if (address && address->isEmpty())
        address.reset();
    if (address != address_) {
        address_ = address;
        // The old picture goes at once, so the previous address's photo is not shown while the new
        // one loads or if it fails to load.
        fetched_ = QImage();
        if (address_)
            runInBackground(fetch(*address_), QString());
    }
    update();
}

// Loads one address in the background. The address is taken by value because it is needed again
// after the wait, when address_ may already hold another.
QCoro::Task<> ProfileAvatar::fetch(QString address)
{
    // The avatar can be deleted during the download; the pointer then turns null, and no member
    // may be touched until it has been checked.
    QPointer<ProfileAvatar> self(this);
    QImage image;
    try {
        const QByteArray bytes = co_await loadAddressBytes(address, 5 * 1024 * 1024);
        image = QImage::fromData(bytes);
    } catch (...) {
        // The initial shows instead.
    }
    // A newer address may have replaced this one while it loaded.
    if (!self || image.isNull() || self->address_ != address)
        co_return;
    // Reached only for a decoded picture whose address is still the current one. If the address
    // went from A to B while A was loading, A's late result is dropped above and B's own fetch
    // fills this in.
    fetched_ = image;
    update();
}

// Returns early on an unchanged initial, since the screen passes it on every refresh and a repaint
// would be wasted.
void ProfileAvatar::setInitial(const QString& initial)
{
    if (initial_ == initial)
        return;
    initial_ = initial;
    update();
}

// While uploading, the spinner replaces photo and initial, and the arrow cursor goes with
// mouseReleaseEvent() ignoring clicks.
void ProfileAvatar::setUploading(bool uploading)
{
    uploading_ = uploading;
    spinner_->setVisible(uploading);
    setCursor(uploading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

// Names what is on display, using the same precedence as paintEvent(): uploading, then a photo
// from either source, then the initial. A change to one must be made in the other.
QString ProfileAvatar::shows() const
{
    if (uploading_)
        return QStringLiteral("progress");
    if (!bytesImage_.isNull() || !fetched_.isNull())
        return QStringLiteral("photo");
    return QStringLiteral("initial");
}

void ProfileAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, kDiameter, kDiameter);
    p.setPen(Qt::NoPen);
    p.setBrush(kAvatarDisc);
    p.drawEllipse(circle);
    // During an upload only the plain disc is painted, without photo, initial or badge, so the
    // white spinner stands clear on it.
    if (uploading_)
        return;
    // Bytes handed over directly win over the picture fetched from the address.
    const QImage& photo = !bytesImage_.isNull() ? bytesImage_ : fetched_;
    if (!photo.isNull()) {
        // The clip cuts the picture to the disc. Without the matching restore() it would also
        // apply to the badge, whose corner position reaches outside the circle.
        p.save();
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        p.drawImage(coverFitRect(photo.size(), circle), photo);
        p.restore();
    } else {
        QFont font = AppThemes::current().font;
        font.setPixelSize(38);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, initial_);
    }
    // The camera badge at the lower right.
    const QRectF badge(kDiameter - 28, kDiameter - 28, 28, 28);
    // The 2-pixel pen runs centred on the outline, 1 pixel to each side. Drawing the circle 1
    // pixel in, 26 across instead of 28, keeps the white rim within the badge and so within the
    // widget.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(kBadgeBlue);
    p.drawEllipse(badge.adjusted(1, 1, -1, -1));
    p.setPen(Qt::white);
    p.setFont(iconFont(16));
    p.drawText(badge, Qt::AlignCenter, iconGlyph(QStringLiteral("camera_alt")));
}

// Qt sends the release to the widget that was pressed even if the mouse has moved away. The
// position check therefore lets a person cancel by dragging off the avatar before letting go.
void ProfileAvatar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !uploading_)
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

// ---- UserProfileScreen ---------------------------------------------------------

UserProfileScreen::UserProfileScreen(QWidget* parent)
    : QWidget(parent)
    , state_(new UserProfileState(this))
{
    // The loading page is added first and so is the one shown until build() adds the form. The
    // signals are connected here, before showEvent() starts the state, so that none of its news is
    // missed.
    setObjectName(QStringLiteral("UserProfileScreen"));
    pages_ = new QStackedLayout(this);
    auto* loading = new QWidget(this);
    loading->setObjectName(QStringLiteral("profileLoading"));
    auto* centre = new QVBoxLayout(loading);
    auto* spinner = new Spinner(loading);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    pages_->addWidget(loading);
    connect(state_, &UserProfileState::loadedChanged, this, &UserProfileScreen::build);
    connect(state_, &UserProfileState::changed, this, &UserProfileScreen::refresh);
    connect(state_, &UserProfileState::paypalLoaded, this, [this] {
        // The PayPal address can arrive before or after the form exists. If it comes earlier there
        // is no field yet, and buildBody() reads the address from the state instead.
        if (paypalField_)
            paypalField_->setText(state_->paypalEmail());
    });
}

UserProfileScreen::~UserProfileScreen() = default;

void UserProfileScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events repeat, for example when the screen is hidden and shown again; the loading must
    // start just once. Until the first show, nothing is loaded.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void UserProfileScreen::build()
{
    // A later loadedChanged must not build a second form, which would also throw away what has
    // been typed.
    if (built_)
        return;
    // From here on refresh() no longer returns early, though the widgets it touches are made
    // below. Nothing in between may make the state emit changed(); this is why the fields are
    // filled before they are connected.
    built_ = true;
    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("profilePage"));
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildBody(), 1);
    pages_->addWidget(page_);
    pages_->setCurrentWidget(page_);
    refresh();
}

// Needs page_ to exist, as the header is created as its child.
QWidget* UserProfileScreen::buildHeader()
{
    AppHeaderOptions options;
    options.title = QStringLiteral("My Profile");
    options.helpSections = helpSections();
    auto* header = new AppHeader(std::move(options), page_);
    header->setObjectName(QStringLiteral("profileHeader"));
    return header;
}

// Builds the form from top to bottom and fills it from the state, which must be loaded by now. The
// editable fields follow one order: set the value, then connect the change signal. The other way
// round, filling a field would be reported to the state as an edit.
QWidget* UserProfileScreen::buildBody()
{
    auto* holder = new QWidget(page_);
    const ScrollPage scroll = makeScrollPage(holder, QMargins(16, 16, 16, 32), 12, PageWidth::Form);
    QWidget* content = scroll.content;
    QVBoxLayout* column = scroll.column;
    // For the handlers that use the state without going through the screen; it turns null when the
    // state is deleted.
    const QPointer<UserProfileState> state(state_);

    // 1. The avatar and the e-mail under it.
    avatar_ = new ProfileAvatar(content);
    connect(avatar_, &ProfileAvatar::clicked, this, [this] { runInBackground(changePhoto(), QString()); });
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    email_ = smallGrey(state_->emailText(), content);
    email_->setObjectName(QStringLiteral("avatarEmail"));
    email_->setAlignment(Qt::AlignCenter);
    column->addWidget(email_);

    // 2. Core identity.
    auto* core = new ProfileSection(QStringLiteral("Core Identity"), QStringLiteral("person"), true, content);
    nameField_ = addField(core->bodyLayout(), core->body(), QStringLiteral("Full name *"), "nameField");
    nameField_->setText(state_->name());
    nameField_->setInputMethodHints(Qt::ImhPreferUppercase);
    connect(nameField_, &QLineEdit::textChanged, state_, &UserProfileState::setName);
    emailField_ = addField(core->bodyLayout(), core->body(), QStringLiteral("Email"), "emailField",
        QStringLiteral("Managed by your sign-in provider"));
    emailField_->setText(state_->emailText());
    // Read-only stops typing, and disabling it also greys the field and takes it out of the tab
    // order. No change signal is connected, so the address is display only.
    emailField_->setReadOnly(true);
    emailField_->setEnabled(false);
    column->addWidget(core);

    // 3. Contact details.
    auto* contact = new ProfileSection(QStringLiteral("Contact Details"), QStringLiteral("phone"), false, content);
    phoneField_ = addField(contact->bodyLayout(), contact->body(), QStringLiteral("Phone number"), "phoneField");
    phoneField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneField_->setText(state_->phone());
    connect(phoneField_, &QLineEdit::textChanged, state_, &UserProfileState::setPhone);
    whatsappField_ = addField(contact->bodyLayout(), contact->body(), QStringLiteral("WhatsApp number"), "whatsappField",
        QStringLiteral("Include country code, e.g. +447700900000"));
    whatsappField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    whatsappField_->addAction(icon(QStringLiteral("chat"), kWhatsappGreen), QLineEdit::LeadingPosition);
    whatsappField_->setText(state_->whatsapp());
    connect(whatsappField_, &QLineEdit::textChanged, state_, &UserProfileState::setWhatsapp);
    column->addWidget(contact);

    // 4. Social media.
    auto* social = new ProfileSection(QStringLiteral("Social Media"), QStringLiteral("link"), false, content);
    // Left empty here. The rows come from rebuildHandles(), which the refresh() at the end of
    // build() calls for the first time.
    handles_ = new QWidget(social->body());
    handles_->setObjectName(QStringLiteral("handleRows"));
    handlesLayout_ = new QVBoxLayout(handles_);
    handlesLayout_->setContentsMargins(0, 0, 0, 0);
    handlesLayout_->setSpacing(2);
    social->bodyLayout()->addWidget(handles_);
    auto* addHandleButton = new QPushButton(icon(QStringLiteral("add")), QStringLiteral("Add handle"), social->body());
    addHandleButton->setObjectName(QStringLiteral("addHandleButton"));
    setButtonVariant(addHandleButton, ButtonVariant::text);
    connect(addHandleButton, &QPushButton::clicked, this, [this] { runInBackground(addHandle(), QString()); });
    social->bodyLayout()->addWidget(addHandleButton, 0, Qt::AlignLeft);
    column->addWidget(social);

    // 5. The traveller profile.
    Card* traveller = actionCard(QStringLiteral("flight"), AppThemes::current().colors.primary,
        QStringLiteral("Traveller Profile"), QStringLiteral("Passport, emergency contacts, insurance & medical"), true, false,
        "travellerProfileCard", content);
    connect(traveller, &Card::clicked, this, [] {
        // The coroutine is a lambda without captures on purpose to its lifetime: the lambda object
        // is gone when this statement ends, while the coroutine runs on until the pushed screen
        // closes, and captures would go with the object.
        runInBackground(
            []() -> QCoro::Task<> {
                QCoro::Task<std::optional<QVariant>> push = ScreenRegistry::instance().push(screens::kTravellerProfile);
                const std::optional<QVariant> ignored = co_await std::move(push);
                Q_UNUSED(ignored);
            }(),
            QString());
    });
    column->addWidget(traveller);

    // 6. Payments.
    auto* payments = new ProfileSection(QStringLiteral("Payments"), QStringLiteral("payment"), false, content);
    paypalField_ = addField(payments->bodyLayout(), payments->body(), QStringLiteral("PayPal email address"), "paypalField",
        QStringLiteral("Used when other group members pay you via PayPal"));
    paypalField_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    paypalField_->setText(state_->paypalEmail());
    connect(paypalField_, &QLineEdit::textChanged, state_, &UserProfileState::setPaypalEmail);
    column->addWidget(payments);

    // 7. Preferences.
    auto* preferences = new ProfileSection(QStringLiteral("Preferences"), QStringLiteral("tune"), false, content);
    auto* currencyLabel = plainLabel(QStringLiteral("Default currency"), preferences->body());
    setTextStyle(currencyLabel, TextRole::labelMedium);
    setTextTone(currencyLabel, TextTone::muted);
    preferences->bodyLayout()->addWidget(currencyLabel);
    currencyBox_ = new QComboBox(preferences->body());
    currencyBox_->setObjectName(QStringLiteral("currencyBox"));
    // The text is for reading and the code is kept as the item's data, which the lookups below
    // use. Symbol £, name Pound and code GBP give "£  Pound (GBP)".
    for (const Currency& c : allCurrencies())
        currencyBox_->addItem(c.symbol + QStringLiteral("  ") + c.name + QStringLiteral(" (") + c.code + QStringLiteral(")"), c.code);
    // A stored code outside the list stays chosen, so a save keeps it.
    if (currencyBox_->findData(state_->defaultCurrency()) < 0)
        currencyBox_->insertItem(0, state_->defaultCurrency(), state_->defaultCurrency());
    // Always finds an entry, because a code missing from the list has just been put at the top.
    // Being done before the connection, it does not write the currency back to the state.
    currencyBox_->setCurrentIndex(currencyBox_->findData(state_->defaultCurrency()));
    connect(currencyBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            state_->setDefaultCurrency(currencyBox_->itemData(index).toString());
    });
    preferences->bodyLayout()->addWidget(currencyBox_);
    auto* sharingLabel = plainLabel(QStringLiteral("Profile visibility"), preferences->body());
    setTextStyle(sharingLabel, TextRole::labelMedium);
    setTextTone(sharingLabel, TextTone::muted);
    preferences->bodyLayout()->addWidget(sharingLabel);
    sharingBox_ = new QComboBox(preferences->body());
    sharingBox_->setObjectName(QStringLiteral("sharingBox"));
    for (ProfileSharing level : kSharingLevels)
        sharingBox_->addItem(meaning(level), static_cast<int>(level));
    // Looked up by the enum's number stored with each item. A level that is not in kSharingLevels
    // gives -1, which leaves the box without a selection.
    sharingBox_->setCurrentIndex(sharingBox_->findData(static_cast<int>(state_->sharing())));
    connect(sharingBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Uses the row number directly, which works because the rows were added in the array's
        // order; the check also keeps out -1.
        if (index >= 0 && index < static_cast<int>(kSharingLevels.size()))
            state_->setSharing(kSharingLevels[std::size_t(index)]);
    });
    preferences->bodyLayout()->addWidget(sharingBox_);
    column->addWidget(preferences);

    // 8. Privacy controls.
    auto* privacy = new ProfileSection(QStringLiteral("Privacy Controls"), QStringLiteral("shield"), false, content);
    // Makes an Edit button that runs the given member coroutine of this screen. The button has no
    // parent yet; settingRow() adopts it.
    auto editButton = [this](const char* name, QCoro::Task<> (UserProfileScreen::*flow)()) {
        auto* button = new QPushButton(QStringLiteral("Edit"));
        button->setObjectName(QString::fromLatin1(name));
        setButtonVariant(button, ButtonVariant::text);
        connect(button, &QPushButton::clicked, this, [this, flow] { runInBackground((this->*flow)(), QString()); });
        return button;
    };
    // Kept in a member because refresh() rewrites the text after the setting has been edited.
    visibilitySubtitle_ = smallGrey(state_->fieldVisibilitySubtitle(), nullptr);
    visibilitySubtitle_->setObjectName(QStringLiteral("fieldVisibilitySubtitle"));
    privacy->bodyLayout()->addWidget(settingRow(QStringLiteral("Field visibility"), visibilitySubtitle_,
        editButton("editFieldVisibilityButton", &UserProfileScreen::editFieldVisibility), privacy->body()));
    privacy->bodyLayout()->addWidget(new Divider(privacy->body()));
    doNotContactSubtitle_ = smallGrey(state_->doNotContactSubtitle(), nullptr);
    doNotContactSubtitle_->setObjectName(QStringLiteral("doNotContactSubtitle"));
    privacy->bodyLayout()->addWidget(settingRow(QStringLiteral("Do Not Contact"), doNotContactSubtitle_,
        editButton("editDoNotContactButton", &UserProfileScreen::editDoNotContact), privacy->body()));
    column->addWidget(privacy);

    // 9. Security.
    auto* security = new ProfileSection(QStringLiteral("Security"), QStringLiteral("lock"), false, content);
    // Asked once, while building. The divider belongs to the same branch, so without the password
    // row the section does not open with a stray line.
    if (state_->offersPasswordChange()) {
        Card* change = actionCard(QStringLiteral("password"), AppThemes::current().colors.primary,
            QStringLiteral("Change Password"), QString(), true, false, "changePasswordRow", security->body());
        change->setVariant(Card::Variant::filled);
        connect(change, &Card::clicked, this, [this, state] {
            const QPointer<QWidget> screen(this);
            runInBackground(account_actions::changePassword(screen,
                                [state](bool busy) {
                                    // The flow may report after the screen and its state are gone,
                                    // so the handler holds the guarded pointer and not the screen.
                                    if (state)
                                        state->setBusy(busy);
                                }),
                QStringLiteral("UserProfileScreen.changePassword"));
        });
        security->bodyLayout()->addWidget(change);
        security->bodyLayout()->addWidget(new Divider(security->body()));
    }
    Card* twoFactor = actionCard(QStringLiteral("verified_user"), AppThemes::current().colors.primary,
        QStringLiteral("Two-Factor Authentication"), QStringLiteral("Protect your account with an authenticator app"), true,
        false, "twoFactorRow", security->body());
    twoFactor->setVariant(Card::Variant::filled);
    connect(twoFactor, &Card::clicked, this, [] {
        // Built like the traveller card's handler, and capture-free for the same reason. The new
        // screen is made without a parent and handed to the navigator.
        runInBackground(
            []() -> QCoro::Task<> {
                QCoro::Task<std::optional<QVariant>> push = Navigator::instance().push(new TwoFactorSetupScreen);
                const std::optional<QVariant> ignored = co_await std::move(push);
                Q_UNUSED(ignored);
            }(),
            QString());
    });
    security->bodyLayout()->addWidget(twoFactor);
    column->addWidget(security);

    // 10. Save.
    save_ = new QPushButton(QStringLiteral("Save profile"), content);
    save_->setObjectName(QStringLiteral("saveProfileButton"));
    save_->setMinimumHeight(44);
    setButtonVariant(save_, ButtonVariant::filled);
    // A layout inside the button keeps the spinner centred at any width. refresh() blanks the
    // button's text while the spinner is visible, so the two do not overlap.
    auto* saveLayout = new QHBoxLayout(save_);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    saveSpinner_ = new Spinner(save_, 20);
    saveSpinner_->setColor(Qt::white);
    saveSpinner_->hide();
    saveLayout->addWidget(saveSpinner_, 0, Qt::AlignCenter);
    connect(save_, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->save(), QStringLiteral("UserProfileScreen.save"));
    });
    column->addSpacing(4);
    column->addWidget(save_);
    column->addSpacing(4);

    // 11. and 12. The account's end.
    Card* signOut = actionCard(QStringLiteral("logout"), kSignOutRed, QStringLiteral("Sign Out"), QString(), false, false,
        "signOutCard", content);
    connect(signOut, &Card::clicked, this, [this] {
        runInBackground(account_actions::signOut(QPointer<QWidget>(this)), QStringLiteral("UserProfileScreen.signOut"));
    });
    column->addWidget(signOut);
    // The red tint also brings the error tone for the title, and the last flag makes it bold,
    // which sets this card apart from Sign Out.
    Card* remove = actionCard(QStringLiteral("delete_forever"), kSignOutRed, QStringLiteral("Delete Account & All Data"),
        QStringLiteral("Permanently erases your profile, contacts and net worth data (GDPR Art. 17)"), false, true,
        "deleteAccountCard", content);
    connect(remove, &Card::clicked, this, [this] {
        runInBackground(account_actions::deleteAccount(QPointer<QWidget>(this)),
            QStringLiteral("UserProfileScreen.deleteAccount"));
    });
    column->addWidget(remove);
    column->addStretch(1);
    return holder;
}

// Copies the state into the parts that change by themselves. The text fields and boxes are left
// out on purpose of editing: they already hold what was typed, and setting their text again would
// move the cursor.
void UserProfileScreen::refresh()
{
    // The state can emit changed() while still loading, when none of the widgets below exist.
    if (!built_)
        return;
    avatar_->setUploading(state_->uploading());
    avatar_->setPhoto(state_->photoUrl(), state_->photoBytes());
    avatar_->setInitial(state_->initial());
    visibilitySubtitle_->setText(state_->fieldVisibilitySubtitle());
    doNotContactSubtitle_->setText(state_->doNotContactSubtitle());
    const bool busy = state_->busy();
    // Disabled while busy, so a second click cannot start another save during the first.
    save_->setEnabled(!busy);
    save_->setText(busy ? QString() : QStringLiteral("Save profile"));
    saveSpinner_->setVisible(busy);
    rebuildHandles();
}

// Redraws the handle rows when the list differs from the one last drawn. refresh() calls this on
// any change of the state, and the comparison spares the rows when something else changed.
void UserProfileScreen::rebuildHandles()
{
    const std::vector<SocialHandle>& handles = state_->socialHandles();
    // Nothing drawn yet is different from an empty list drawn. On the first call the optional has
    // no value, so even an empty list goes on and gets its "No social handles added." text.
    if (drawnHandles_ && *drawnHandles_ == handles)
        return;
    drawnHandles_ = handles;
    // Later: a row's own delete button may be what led here.
    while (QLayoutItem* item = handlesLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, and the row is already out of the layout.
            // Unhidden, it would stay visible over the new rows until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget it held, so both
        // have to be deleted.
        delete item;
    }
    if (handles.empty()) {
        QLabel* none = smallGrey(QStringLiteral("No social handles added."), handles_);
        none->setObjectName(QStringLiteral("noHandlesText"));
        handlesLayout_->addWidget(none);
        return;
    }
    const QPointer<UserProfileState> state(state_);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        auto* row = new QWidget(handles_);
        row->setObjectName(QStringLiteral("handleRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* text = plainLabel(label(handles[i].platform) + QStringLiteral(": ") + handles[i].handle, row);
        text->setObjectName(QStringLiteral("handleText"));
        setTextStyle(text, TextRole::bodyMedium);
        layout->addWidget(text, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeHandleButton"));
        remove->setAutoRaise(true);
        remove->setIcon(icon(QStringLiteral("delete"), kSignOutRed));
        remove->setIconSize(QSize(20, 20));
        remove->setToolTip(QStringLiteral("Remove"));
        // A position, not an identity, and valid only for the list as drawn. Removing the first of
        // three moves the second from 1 to 0, and the rebuild that follows gives its new button
        // the index 0.
        const int index = static_cast<int>(i);
        connect(remove, &QToolButton::clicked, this, [state, index] {
            if (state)
                state->removeSocialHandleAt(index);
        });
        layout->addWidget(remove);
        handlesLayout_->addWidget(row);
    }
}

// The dialog works on a copy of the current record, so cancelling leaves the state as it was.
// Pressing Save passes the record on even when nothing was switched.
QCoro::Task<> UserProfileScreen::editFieldVisibility()
{
    QPointer<UserProfileScreen> self(this);
    QCoro::Task<std::optional<ContactFieldVisibility>> ask = askSwitches<ContactFieldVisibility>(
        QStringLiteral("Field Visibility"),
        QStringLiteral("Choose which fields are shared when others view your profile. Display name and email are always "
                       "visible."),
        state_->visibility(), visibilityRows(), "fieldVisibilityDialog", this);
    const std::optional<ContactFieldVisibility> record = co_await std::move(ask);
    // The screen must be checked first: it may have been closed while the dialog was open, and
    // state_ is one of its members.
    if (!self || !record)
        co_return;
    const QPointer<UserProfileState> state(state_);
    co_await state->saveVisibility(*record);
}

QCoro::Task<> UserProfileScreen::editDoNotContact()
{
    QPointer<UserProfileScreen> self(this);
    // The empty intro makes askSwitches() leave out the introductory line.
    QCoro::Task<std::optional<DoNotContactFlags>> ask = askSwitches<DoNotContactFlags>(QStringLiteral("Do Not Contact"),
        QString(), state_->doNotContact(), doNotContactRows(), "doNotContactDialog", this);
    const std::optional<DoNotContactFlags> record = co_await std::move(ask);
    if (!self || !record)
        co_return;
    const QPointer<UserProfileState> state(state_);
    co_await state->saveDoNotContact(*record);
}

// Passes the handle to the state exactly as typed. The new row is not drawn here; it appears when
// the state reports the change and refresh() compares the lists.
QCoro::Task<> UserProfileScreen::addHandle()
{
    QPointer<UserProfileScreen> self(this);
    const std::optional<HandleAnswer> answer = co_await askForHandle(this);
    if (!self || !answer)
        co_return;
    state_->addSocialHandle(answer->platform, answer->text);
}

QCoro::Task<> UserProfileScreen::changePhoto()
{
    QPointer<UserProfileScreen> self(this);
    // The avatar already ignores clicks during an upload; this check keeps the rule for any other
    // caller too, before a picker is opened.
    if (state_->uploading())
        co_return;
    ImageCropOptions options;
    options.parent = window();
    QCoro::Task<std::optional<QByteArray>> pick = pickAndCropImage(options);
    const std::optional<QByteArray> jpeg = co_await std::move(pick);
    // No bytes means there is no picture to upload, and the current photo stays. The check on the
    // screen comes first because state_ is read from it next.
    if (!self || !jpeg)
        co_return;
    const QPointer<UserProfileState> state(state_);
    co_await state->uploadPhoto(*jpeg);
}

} // namespace orvello
