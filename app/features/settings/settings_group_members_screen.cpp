/*
 * Shows the signed-in user's active groups from a live query and opens a group's member screen on
 * a tap. start() hands two callbacks to the repository; a snapshot goes through take(), which
 * filters and converts the documents, and a failure through fail(). Both end the waiting phase and
 * emit changed(), and rebuild() then picks one of three pages: spinner, message or list. The cards
 * keep copies of their entries, so tapping one needs nothing from the state object.
 */
#include "app/features/settings/settings_group_members_screen.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/models/group_type_display.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orvello {

namespace {

// A missing field or a value of another type, such as the string "true", counts as false, so a
// group with a damaged flag stays in the list.
bool isTrue(const docstore::Map& data, const char* field)
{
    const docstore::Value* v = fields::find(data, field);
    return v && v->isBool() && v->toBool();
}

QLabel* typeBadge(GroupType type, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    QLabel* badge = iconLabel(groupTypeIconName(type), 22, colors.primary, parent);
    badge->setObjectName(QStringLiteral("groupTypeBadge"));
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    // The radius of 20 is half the fixed 40 px side, which makes the badge a circle.
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 20px;")
                             .arg(cssColor(colors.primary), cssColor(withAlpha(colors.primary, 0.12))));
    return badge;
}

} // namespace

// ---- State -------------------------------------------------------------------------

SettingsGroupMembersState::SettingsGroupMembersState(GroupRepository repository, QObject* parent)
    : QObject(parent)
    , repository_(std::move(repository))
{
}

SettingsGroupEntry SettingsGroupMembersState::entryOf(const QString& id, const docstore::Map& data)
{
    SettingsGroupEntry entry;
    entry.id = id;
    entry.name = fields::optString(data, "name").value_or(QStringLiteral("Unnamed group"));
    entry.type = GroupTypeX::fromFirestore(fields::optString(data, "type"));
    // Only an array is counted. Anything else under `members` leaves the count at 0.
    if (const docstore::Value* m = fields::find(data, "members"); m && m->isArray())
        entry.memberCount = static_cast<int>(m->toArray().size());
    return entry;
}

bool SettingsGroupMembersState::isListed(const docstore::Map& data)
{
    return !isTrue(data, "archived") && !isTrue(data, "deleted");
}

QString SettingsGroupMembersState::memberCountText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
}

std::vector<HelpSection> SettingsGroupMembersState::helpSections()
{
    return {
        {QStringLiteral("groups"), QStringLiteral("Your Groups"),
            QStringLiteral("Lists all your active bill-split groups. Tap any group to open its member management "
                           "screen where you can add, edit, or remove members.")},
        {QStringLiteral("manage_accounts"), QStringLiteral("Managing Members"),
            QStringLiteral("Inside each group you can invite new members by email, create guest records, adjust member "
                           "rates, or remove people from the group.")},
    };
}

// The query can fail in two ways: by throwing from the call itself or later through the error
// callback. Both end in fail(), so the spinner gives way to a message either way.
void SettingsGroupMembersState::start()
{
    if (started_)
        return;
    started_ = true;
    // Both callbacks may arrive after the state is deleted, so they hold a guarded pointer instead
    // of `this`. An error is still logged then.
    QPointer<SettingsGroupMembersState> self(this);
    try {
        listener_ = repository_.streamMyGroups(
            [self](const docstore::QuerySnapshot& snapshot) {
                if (self)
                    self->take(snapshot);
            },
            [self](const docstore::StoreError& e) {
                log::logFailure(log::ledger(), u"SettingsGroupMembersState.start", e);
                if (self)
                    self->fail(e.message());
            });
    } catch (const platform::ServiceError& e) {
        // Handled before std::exception because handlers are tried in order and this type brings
        // its own message text.
        log::logFailure(log::ledger(), u"SettingsGroupMembersState.start", e);
        fail(e.message());
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"SettingsGroupMembersState.start", e);
        fail(QString::fromUtf8(e.what()));
    }
}

// Each snapshot rebuilds the list from all its documents instead of applying changes, so a group
// that is archived later simply fails the filter and drops out.
void SettingsGroupMembersState::take(const docstore::QuerySnapshot& snapshot)
{
    std::vector<SettingsGroupEntry> groups;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        if (isListed(data))
            groups.push_back(entryOf(doc.id(), data));
    }
    groups_ = std::move(groups);
    // Must be set before the signal, since rebuild() shows the spinner as long as waiting() is
    // true.
    waiting_ = false;
    emit changed();
}

// error_ is never reset and rebuild() checks it before the groups, so the message wins even when
// groups were already shown. groups_ keeps its last contents.
void SettingsGroupMembersState::fail(const QString& message)
{
    error_ = message;
    waiting_ = false;
    emit changed();
}

// The entry is taken by value and lives in the coroutine frame until the push completes, so it
// survives the card that was tapped. The result of the push is awaited and thrown away.
QCoro::Task<> SettingsGroupMembersState::open(SettingsGroupEntry entry)
{
    QVariantMap params;
    params.insert(QStringLiteral("groupId"), entry.id);
    params.insert(QStringLiteral("groupName"), entry.name);
    QCoro::Task<std::optional<QVariant>> shown = ScreenRegistry::instance().push(screens::kGroupMembers, params);
    static_cast<void>(co_await std::move(shown));
}

// ---- Screen ------------------------------------------------------------------------

SettingsGroupMembersScreen::SettingsGroupMembersScreen(GroupRepository repository, QWidget* parent)
    : QWidget(parent)
    , state_(new SettingsGroupMembersState(std::move(repository), this))
{
    setObjectName(QStringLiteral("settingsGroupMembersScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = QStringLiteral("Manage Group Members");
    options.helpSections = SettingsGroupMembersState::helpSections();
    layout->addWidget(new AppHeader(std::move(options), this));

    auto* body = new QWidget(this);
    pages_ = new QStackedLayout(body);
    auto* spinnerPage = new QWidget(body);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new Spinner(spinnerPage);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    // Added first because rebuild() selects the spinner by index 0.
    pages_->addWidget(spinnerPage);

    // One label serves both the empty text and the error, whose length is not known here, hence
    // the word wrap.
    message_ = new QLabel(body);
    message_->setObjectName(QStringLiteral("groupMembersMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setContentsMargins(24, 0, 24, 0);
    setTextStyle(message_, TextRole::bodyLarge);
    setTextTone(message_, TextTone::muted);
    pages_->addWidget(message_);

    scroll_ = new QScrollArea(body);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll_);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(16, 12, 16, 12);
    listLayout_->setSpacing(8);
    listLayout_->addStretch(1);
    scroll_->setWidget(boundedColumn(list_, PageWidth::List));
    pages_->addWidget(scroll_);
    layout->addWidget(body, 1);

    connect(state_, &SettingsGroupMembersState::changed, this, &SettingsGroupMembersScreen::rebuild);
}

void SettingsGroupMembersScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events repeat, and the query is opened on the first one only.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void SettingsGroupMembersScreen::rebuild()
{
    if (state_->waiting()) {
        pages_->setCurrentIndex(0);
        return;
    }
    // The old cards vanish and lose their names now, so a look-up by name finds only their
    // successors, while deletion waits for the event loop in case one is still handling an event.
    // This comes before the error and empty checks, which leaves cards() empty whenever the
    // message page is up.
    for (Card* card : cards_) {
        listLayout_->removeWidget(card);
        card->hide();
        card->setObjectName(QString());
        card->deleteLater();
    }
    cards_.clear();
    if (const std::optional<QString>& error = state_->errorText()) {
        message_->setText(QStringLiteral("Error loading groups: ") + *error);
        pages_->setCurrentWidget(message_);
        return;
    }
    if (state_->groups().empty()) {
        message_->setText(QStringLiteral("No groups found."));
        pages_->setCurrentWidget(message_);
        return;
    }
    int i = 0;
    for (const SettingsGroupEntry& entry : state_->groups()) {
        Card* card = makeCard(entry);
        // Inserting at i keeps the cards in snapshot order and in front of the trailing stretch.
        listLayout_->insertWidget(i++, card);
        cards_.push_back(card);
    }
    pages_->setCurrentWidget(scroll_);
}

Card* SettingsGroupMembersScreen::makeCard(const SettingsGroupEntry& entry)
{
    auto* card = new Card(Card::Variant::outlined, list_);
    card->setObjectName(QStringLiteral("group_") + entry.id);
    card->setClickable(true);
    card->setAccessibleName(entry.name);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(typeBadge(entry.type, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(entry.name, card);
    name->setObjectName(QStringLiteral("groupName"));
    setTextStyle(name, TextRole::titleSmall);
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(name);
    auto* count = new QLabel(SettingsGroupMembersState::memberCountText(entry.memberCount), card);
    count->setObjectName(QStringLiteral("groupMemberCount"));
    setTextStyle(count, TextRole::bodySmall);
    setTextTone(count, TextTone::muted);
    texts->addWidget(count);
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, AppThemes::current().colors.onSurfaceVariant, card));
    // Captures a copy, because the next snapshot replaces the list that `entry` refers into.
    connect(card, &Card::clicked, this, [entry] {
        runInBackground(SettingsGroupMembersState::open(entry), QStringLiteral("SettingsGroupMembersScreen.open"));
    });
    return card;
}

} // namespace orvello
