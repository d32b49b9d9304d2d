/*
 * Lists the signed-in user's soft-deleted groups and lets administrators restore them or delete
 * them for good. The first show of the screen starts a live query; each snapshot is parsed into
 * plain DeletedGroup values, replaces the whole stored list and emits changed(), on which the
 * screen builds its cards anew. The first snapshot also starts a background purge of expired
 * groups. Restoring and deleting never touch the stored list themselves: the cards follow the next
 * snapshot. Which cards are open is kept by group id in the screen, so it survives the rebuilding.
 */
#include "app/features/groups/screens/deleted_groups_screen.h"

#include "app/features/groups/group_action_dialogs.h"
#include "app/features/groups/screens/group_defaults_widgets.h"
#include "app/features/groups/services/soft_delete_expiry.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/models/group_type_display.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orvello {

namespace {

// None in two cases, a missing field and a value that is no timestamp, so callers need not tell
// them apart.
std::optional<QDateTime> timestampField(const docstore::Map& data, const char* field)
{
    const docstore::Value* v = fields::find(data, field);
    if (!v)
        return std::nullopt;
    const auto t = v->asTimestamp();
    if (!t)
        return std::nullopt;
    return t->toDateTime();
}

// Read as the screen needs it, never throwing: a damaged field counts as
// absent.
DeletedGroup readGroup(const docstore::DocumentSnapshot& doc, const QString& uid)
{
    const docstore::Map data = doc.data();
    DeletedGroup g;
    g.id = doc.id();
    g.name = fields::optString(data, "name").value_or(QStringLiteral("Unnamed group"));
    g.deletedAt = deletedAtOf(data);
    g.type = GroupTypeX::fromFirestore(fields::optString(data, "type"));
    // A missing field or one that is no array leaves the count at 0.
    if (const docstore::Value* m = fields::find(data, "members"); m && m->isArray())
        g.memberCount = int(m->toArray().size());
    g.createdAt = timestampField(data, "createdAt");
    // Entries that are not strings are skipped one by one, so a damaged entry does not cost the
    // group its other currencies.
    if (const docstore::Value* c = fields::find(data, "currencies"); c && c->isArray()) {
        for (const docstore::Value& code : c->toArray()) {
            if (code.isString())
                g.currencies << code.toString();
        }
    }
    // Decided from the same document data as the rest. It governs both the buttons on the card and
    // whether take() may purge the group.
    g.canManage = GroupRepository::isAdmin(data, uid);
    return g;
}

QString quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

// One line of an open card: icon, label and value. The value's label is named after the row, so
// "Type" gives the object name "detailType".
QWidget* detailRow(const QString& iconName, const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    const QColor grey = AppThemes::current().colors.onSurfaceVariant;
    layout->addWidget(iconLabel(iconName, 16, grey, row));
    auto* name = new QLabel(label + QStringLiteral(": "), row);
    setTextStyle(name, TextRole::bodyMedium);
    setTextTone(name, TextTone::muted);
    layout->addWidget(name);
    auto* text = new QLabel(row);
    text->setObjectName(QStringLiteral("detail") + label);
    setTextStyle(text, TextRole::bodyMedium);
    // A value wider than 360 pixels, such as a long currency list, is cut with an ellipsis; the
    // tooltip keeps the full text.
    text->setText(text->fontMetrics().elidedText(value, Qt::ElideRight, 360));
    text->setToolTip(value);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

DeletedGroupsScreenState::DeletedGroupsScreenState(GroupRepository repository, QObject* parent)
    : QObject(parent)
    , repository_(std::move(repository))
{
}

// A failure is only logged, whether it is thrown while subscribing or reported later by the
// listener. Neither path touches all_, so before the first result loaded() stays false, and after
// one the last list remains.
void DeletedGroupsScreenState::start()
{
    try {
        // The callback holds a guarded pointer, because a snapshot might be delivered when this
        // object is already gone.
        QPointer<DeletedGroupsScreenState> self(this);
        listener_ = repository_.streamDeletedGroups(
            [self](const docstore::QuerySnapshot& snapshot) {
                if (self)
                    self->take(snapshot);
            },
            [](const docstore::StoreError& e) {
                // The spinner stays until a result comes.
                log::logFailure(log::ledger(), u"DeletedGroupsScreenState.start", e);
            });
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"DeletedGroupsScreenState.start", e);
    }
}

// Handles the first result and every later one alike, except that the purge is considered only
// once. The new list replaces the old one as a whole, so nothing is merged.
void DeletedGroupsScreenState::take(const docstore::QuerySnapshot& snapshot)
{
    const QString uid = repository_.signedInUid();
    std::vector<DeletedGroup> groups;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        groups.push_back(readGroup(doc, uid));
    // The flag is set even when the first snapshot holds nothing expired. A group whose window
    // ends while the screen is open is therefore not purged here; listed() merely leaves it out.
    if (!purgeStarted_) {
        purgeStarted_ = true;
        // Only groups this user administers: a member's visit must not delete
        // a group for everyone.
        QStringList expired;
        // One reading of the clock serves all groups, so they are judged against the same moment.
        const QDateTime now = Clock::now();
        for (const DeletedGroup& g : groups) {
            // A group without a deletion time is never purged: its server time may still be
            // pending, and its age is unknown.
            if (g.deletedAt && g.canManage && restoreWindowPassed(*g.deletedAt, now))
                expired << g.id;
        }
        // This must come before the move below, which empties groups, and it takes only the ids,
        // so the purge does not depend on the list.
        if (!expired.isEmpty())
            runInBackground(purgeExpired(repository_, expired), QStringLiteral("DeletedGroupsScreenState.purgeExpired"), log::ledger());
    }
    all_ = std::move(groups);
    emit changed();
}

// Deletes one group after the other, each waiting for the one before. An exception from one
// deletion leaves the loop, and the ids after it are not tried in this run. Both parameters are
// taken by value because the coroutine outlives the caller's variables.
QCoro::Task<> DeletedGroupsScreenState::purgeExpired(GroupRepository repository, QStringList groupIds)
{
    for (const QString& id : groupIds)
        co_await repository.permanentlyDeleteGroup(id);
}

// Filters on each call instead of storing the result, so a group can drop out between two rebuilds
// without a new snapshot. Before the first result the list is empty, which loaded() tells apart
// from a true empty list.
std::vector<DeletedGroup> DeletedGroupsScreenState::listed() const
{
    std::vector<DeletedGroup> out;
    if (!all_)
        return out;
    const QDateTime cutoff = Clock::now().addSecs(-kRestoreWindowSeconds);
    for (const DeletedGroup& g : *all_) {
        // A group with no deletion time yet counts as just deleted and is kept. The comparison is
        // strict: one deleted exactly at the cut-off is already out.
        if (!g.deletedAt || *g.deletedAt > cutoff)
            out.push_back(g);
    }
    return out;
}

// A pending deletion time gives the full window, in line with listed(), which keeps such a group.
int DeletedGroupsScreenState::daysRemaining(const std::optional<QDateTime>& deletedAt)
{
    return deletedAt ? restoreDaysLeft(*deletedAt, Clock::now()) : kRestoreWindowDays;
}

QString DeletedGroupsScreenState::dateText(const QDateTime& when)
{
    // The day is the user's local one: a deletion at 23:30 UTC on 3 March reads "4 Mar" one hour
    // east of UTC. The month's name follows the default locale, while the order of the parts is
    // fixed.
    return QLocale().toString(when.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

QString DeletedGroupsScreenState::subtitleText(const DeletedGroup& group)
{
    const int days = daysRemaining(group.deletedAt);
    const QString deleted = group.deletedAt ? QStringLiteral("Deleted ") + dateText(*group.deletedAt)
                                            : QStringLiteral("Recently deleted");
    // Only exactly 1 takes the singular: 1 gives "1 day to restore", 5 gives "5 days to restore"
    // and 0 gives "0 days to restore".
    return deleted + QStringLiteral(" · ") + QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"))
        + QStringLiteral(" to restore");
}

bool DeletedGroupsScreenState::subtitleUrgent(const DeletedGroup& group) { return daysRemaining(group.deletedAt) <= 1; }

QString DeletedGroupsScreenState::typeLabel(GroupType type) { return groupTypeDisplayLabel(type); }

QString DeletedGroupsScreenState::typeIconName(GroupType type) { return groupTypeIconName(type); }

QCoro::Task<> DeletedGroupsScreenState::restore(QString groupId, QString name)
{
    QPointer<DeletedGroupsScreenState> self(this);
    GroupActionTexts texts;
    texts.successText = quoted(name) + QStringLiteral(" restored");
    const GroupRepository repository = repository_;
    // The write captures copies of the repository and the id and nothing of this object, so it can
    // finish after the state is destroyed.
    const std::function<QCoro::Task<>()> write = [repository, groupId]() { return repository.restoreGroup(groupId); };
    const QPointer<QWidget> screen = screen_;
    // The outcome is dropped on purpose: all_ is assigned only in take(), so a failed write leaves
    // the card as it is and there is nothing to undo.
    static_cast<void>(co_await runGroupAction(texts, write, screen, false));
    if (!self)
        co_return;
}

// Built like restore(), but with the texts for a permanent deletion and true as the last argument,
// where restore() passes false.
QCoro::Task<> DeletedGroupsScreenState::permanentlyDelete(QString groupId, QString name)
{
    QPointer<DeletedGroupsScreenState> self(this);
    const GroupActionTexts texts = permanentDeleteTexts(name);
    const GroupRepository repository = repository_;
    const std::function<QCoro::Task<>()> write
        = [repository, groupId]() { return repository.permanentlyDeleteGroup(groupId); };
    // Copied before the wait, as a guarded pointer that turns null if the screen is destroyed
    // meanwhile.
    const QPointer<QWidget> screen = screen_;
    static_cast<void>(co_await runGroupAction(texts, write, screen, true));
    if (!self)
        co_return;
}

DeletedGroupsScreen::DeletedGroupsScreen(GroupRepository repository, QWidget* parent)
    : QWidget(parent)
    , state_(new DeletedGroupsScreenState(std::move(repository), this))
{
    setObjectName(QStringLiteral("deletedGroupsScreen"));
    state_->setScreen(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = QStringLiteral("Recently Deleted");
    layout->addWidget(new AppHeader(std::move(options), this));

    auto* body = new QWidget(this);
    // The spinner page must be added first, because rebuild() selects it by index 0; the other two
    // pages are selected by their widget.
    pages_ = new QStackedLayout(body);
    auto* spinnerPage = new QWidget(body);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new Spinner(spinnerPage);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    pages_->addWidget(spinnerPage);

    empty_ = new QLabel(QStringLiteral("No recently deleted groups."), body);
    empty_->setObjectName(QStringLiteral("deletedGroupsEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    setTextStyle(empty_, TextRole::bodyLarge);
    setTextTone(empty_, TextTone::muted);
    pages_->addWidget(empty_);

    scroll_ = new QScrollArea(body);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll_);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(16, 12, 16, 12);
    listLayout_->setSpacing(10);
    scroll_->setWidget(boundedColumn(list_, PageWidth::List));
    pages_->addWidget(scroll_);
    layout->addWidget(body, 1);

    // Connected here, while the query starts only in showEvent(), so the first result cannot be
    // missed.
    connect(state_, &DeletedGroupsScreenState::changed, this, &DeletedGroupsScreen::rebuild);
}

void DeletedGroupsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times; the flag keeps a later show from subscribing again.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Throws away all cards and makes new ones from the state. It runs after each snapshot and after
// each click on a card.
void DeletedGroupsScreen::rebuild()
{
    if (!state_->loaded()) {
        pages_->setCurrentIndex(0);
        return;
    }
    const std::vector<DeletedGroup> groups = state_->listed();
    // takeAt() hands the layout item to the caller, so the item is deleted here, while its widget
    // needs its own deletion. The stretch at the end is an item without a widget. The old cards go
    // before the check for an empty list, so none stay behind it.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Later: the card's own click may be what rebuilds the list. It
            // loses its name at once so that nothing finds it meanwhile.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    if (groups.empty()) {
        pages_->setCurrentWidget(empty_);
        return;
    }
    for (const DeletedGroup& g : groups)
        listLayout_->addWidget(makeCard(g));
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    listLayout_->addStretch(1);
    pages_->setCurrentWidget(scroll_);
}

QWidget* DeletedGroupsScreen::makeCard(const DeletedGroup& group)
{
    auto* card = new Card(list_);
    card->setObjectName(QStringLiteral("deletedGroup_") + group.id);
    card->setClickable(true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    const ColorScheme& colors = AppThemes::current().colors;
    top->addWidget(groupTypeBadge(group.type, card), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(group.name, card);
    title->setObjectName(QStringLiteral("deletedGroupTitle"));
    setTextStyle(title, TextRole::titleMedium);
    // The style sheet's text style sets the weight; this overrides it.
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(title);
    auto* subtitle = new QLabel(DeletedGroupsScreenState::subtitleText(group), card);
    subtitle->setObjectName(QStringLiteral("deletedGroupSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
    setTextStyle(subtitle, TextRole::bodyMedium);
    setTextTone(subtitle, DeletedGroupsScreenState::subtitleUrgent(group) ? TextTone::error : TextTone::muted);
    texts->addWidget(subtitle);
    top->addLayout(texts, 1);
    // Read once, while the card is built; a click changes the set and has the card built anew
    // instead of altering this one.
    const bool open = expanded_.contains(group.id);
    top->addWidget(iconLabel(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22, colors.onSurfaceVariant, card), 0, Qt::AlignVCenter);
    column->addLayout(top);

    if (open) {
        column->addWidget(new Divider(card));
        column->addWidget(detailRow(QStringLiteral("category"), QStringLiteral("Type"), DeletedGroupsScreenState::typeLabel(group.type), card));
        column->addWidget(detailRow(QStringLiteral("people"), QStringLiteral("Members"), QString::number(group.memberCount), card));
        // An unknown creation date, like an empty currency list below, leaves its row out instead
        // of showing a blank value.
        if (group.createdAt)
            column->addWidget(detailRow(QStringLiteral("calendar_today"), QStringLiteral("Created"), DeletedGroupsScreenState::dateText(*group.createdAt), card));
        if (!group.currencies.isEmpty())
            column->addWidget(detailRow(QStringLiteral("payments"), QStringLiteral("Currencies"), group.currencies.join(QStringLiteral(", ")), card));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        // Members who are not administrators get a note in place of the two buttons.
        if (group.canManage) {
            auto* restore = new QPushButton(icon(QStringLiteral("restore")), QStringLiteral("Restore"), card);
            restore->setObjectName(QStringLiteral("restoreButton"));
            setButtonVariant(restore, ButtonVariant::text);
            auto* remove = new QPushButton(icon(QStringLiteral("delete_forever"), colors.error), QStringLiteral("Delete permanently"), card);
            remove->setObjectName(QStringLiteral("deletePermanentlyButton"));
            setButtonVariant(remove, ButtonVariant::destructiveText);
            // Copied for the click handlers: group refers to an element of a list local to
            // rebuild(), which is gone by the time a button is pressed.
            const QString id = group.id, name = group.name;
            QPointer<DeletedGroupsScreenState> state(state_);
            connect(restore, &QPushButton::clicked, this, [state, id, name] {
                if (state)
                    runInBackground(state->restore(id, name), QStringLiteral("DeletedGroupsScreenState.restore"));
            });
            connect(remove, &QPushButton::clicked, this, [state, id, name] {
                if (state)
                    runInBackground(state->permanentlyDelete(id, name), QStringLiteral("DeletedGroupsScreenState.permanentlyDelete"));
            });
            buttons->addWidget(restore);
            buttons->addWidget(remove);
        } else {
            auto* note = new QLabel(QStringLiteral("Only the group's administrators can restore or delete it."), card);
            note->setObjectName(QStringLiteral("adminOnlyNote"));
            setTextStyle(note, TextRole::bodySmall);
            setTextTone(note, TextTone::muted);
            buttons->addWidget(note);
        }
        column->addLayout(buttons);
    }

    const QString id = group.id;
    connect(card, &Card::clicked, this, [this, id] {
        if (expanded_.contains(id))
            expanded_.remove(id);
        else
            expanded_.insert(id);
        rebuild();
    });
    return card;
}

} // namespace orvello
