/*
 * Lets the user add people to a group, either by ticking known or searched users or by typing in
 * people who are not in the app yet. A state object holds the lists, the selection and the busy
 * flag, and runs the store and mail calls as coroutines; the widgets read it back when it emits
 * listChanged or selectionChanged. Both ways of adding emit finished on success, which closes the
 * screen with the result true. The state is a child of the screen and can be destroyed during a
 * wait, so the coroutines check a QPointer before they touch it again.
 */
#include "app/features/groups/screens/add_members_screen.h"

#include "app/shared/services/contact_repository.h"
#include "app/shared/services/email_service.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/validators.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/group_picker_dialog.h"
#include "app/shared/widgets/member_tags.h"
#include "app/shared/widgets/spinner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace orvello {

namespace {

QString errorText(const std::exception_ptr& error) { return log::describe(error); }

} // namespace

// ---- State ------------------------------------------------------------------

AddMembersScreenState::AddMembersScreenState(
    QString groupId, QString groupName, QStringList existingMemberIds, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , groupName_(std::move(groupName))
    , existingMemberIds_(std::move(existingMemberIds))
{
    // Each restart pushes the timeout back, so a search runs once per pause in typing and not once
    // per key.
    debounce_.setSingleShot(true);
    debounce_.setInterval(kSearchDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        // The counter is raised as the search starts and its new value travels with the search. If
        // search 4 is still waiting when search 5 starts, 4 no longer matches the counter and its
        // answer is dropped.
        runInBackground(runSearch(searchText_.trimmed(), ++searchGeneration_), QStringLiteral("AddMembersScreenState.search"));
    });
}

// Loads the known users once. The flag is set before the load begins, so a load that fails is not
// tried again by a later call.
void AddMembersScreenState::start()
{
    if (knownStarted_)
        return;
    knownStarted_ = true;
    runInBackground(loadKnownUsers(), QStringLiteral("AddMembersScreenState.loadKnownUsers"));
}

// Drops the users who are already in the group and keeps the order of the rest. Both the known
// users and the search results pass through here. The list is taken by value so that the kept
// users can be moved instead of copied.
std::vector<User> AddMembersScreenState::filterUsers(std::vector<User> users) const
{
    std::vector<User> out;
    for (User& u : users) {
        if (!existingMemberIds_.contains(u.id))
            out.push_back(std::move(u));
    }
    return out;
}

// Goes from the contacts to their linked user ids and from those to the user records. A failure is
// only logged: the list ends up empty and the view shows its "no known users" message, with no
// banner.
QCoro::Task<> AddMembersScreenState::loadKnownUsers()
{
    // Reads null once this object has been destroyed during a wait, which happens when the screen
    // is closed. A plain `this` could not tell.
    QPointer<AddMembersScreenState> self(this);
    std::vector<User> known;
    try {
        const ContactRepository contacts;
        const std::vector<Contact> book = co_await contacts.getContacts();
        QStringList ids;
        for (const Contact& c : book) {
            // A contact without a linked user has no user id that could be added to a group.
            if (c.linkedUid && !c.linkedUid->isEmpty())
                ids << *c.linkedUid;
        }
        if (!ids.isEmpty()) {
            const UserRepository users;
            known = co_await users.getUsersByIds(ids);
        }
    } catch (...) {
        log::logFailure(log::ui(), u"AddMembersScreenState.loadKnownUsers", std::current_exception());
        known.clear();
    }
    if (!self)
        co_return;
    knownUsers_ = filterUsers(std::move(known));
    // Cleared after a failure as well, or the spinner would never give way to the message.
    loadingKnown_ = false;
    emit listChanged();
}

// Any change stops the pending timer. Text with something in it shows the spinner at once and
// restarts the timer, so the spinner covers the debounce time too. Text that is blank once trimmed
// drops the old results and starts no search.
void AddMembersScreenState::onSearchChanged(QString text)
{
    searchText_ = std::move(text);
    debounce_.stop();
    if (searchText_.trimmed().isEmpty()) {
        // A search still under way is dropped when it ends.
        ++searchGeneration_;
        searchResults_.clear();
        searching_ = false;
    } else {
        searching_ = true;
        debounce_.start();
    }
    emit listChanged();
}

QCoro::Task<> AddMembersScreenState::runSearch(QString query, int generation)
{
    QPointer<AddMembersScreenState> self(this);
    const UserRepository users;
    std::vector<User> found = co_await users.searchUsers(query);
    // The object may be gone, or a newer search or a cleared field may have raised the counter.
    // `self` is tested first because reading the counter needs a live object.
    if (!self || generation != searchGeneration_)
        co_return;
    searchResults_ = filterUsers(std::move(found));
    searching_ = false;
    emit listChanged();
}

// The order of the tests decides. A search under way hides everything else; after that, text in
// the field selects the search results or the "no matches" message, even while the known users are
// still loading. Only an empty field leads to the known users.
AddMembersScreenState::ListArea AddMembersScreenState::listArea() const
{
    if (searching_)
        return ListArea::searching;
    if (!searchText_.isEmpty())
        return searchResults_.empty() ? ListArea::noMatches : ListArea::results;
    if (loadingKnown_)
        return ListArea::loadingKnown;
    return knownUsers_.empty() ? ListArea::noKnown : ListArea::known;
}

// Meant for the results and known areas; rebuildList() returns before it gets here in the others.
// The reference points at a member, so it must not be kept across a change of the lists.
const std::vector<User>& AddMembersScreenState::listedUsers() const
{
    return listArea() == ListArea::results ? searchResults_ : knownUsers_;
}

QString AddMembersScreenState::noMatchesText() const
{
    return QStringLiteral("No users found matching \"") + searchText_ + QStringLiteral("\"");
}

QString AddMembersScreenState::addButtonText() const
{
    if (selectedIds_.isEmpty())
        return QStringLiteral("Select members to add");
    return QStringLiteral("Add selected (%1)").arg(selectedIds_.size());
}

void AddMembersScreenState::setSelected(const QString& userId, bool selected)
{
    // Setting the state it already has does nothing, so an id is not put in twice and no needless
    // selectionChanged goes out.
    if (selected == selectedIds_.contains(userId))
        return;
    if (selected)
        selectedIds_ << userId;
    else
        selectedIds_.removeAll(userId);
    emit selectionChanged();
}

// An empty display name is treated like a missing one, so the row falls back to the email address
// in both cases.
QString AddMembersScreenState::rowLabel(const User& user)
{
    return user.displayName && !user.displayName->isEmpty() ? *user.displayName : user.email;
}

// Drops the text when no screen has been set, so the state can also run without a view.
void AddMembersScreenState::banner(const QString& text) const
{
    if (screen_)
        BannerQueue::instance().show(text);
}

// Works in two stages: first all the memberships, then the mails. No mail goes out if any add
// failed, and the adds that went through are not taken back. An error in either stage shows a
// banner and leaves the screen open.
QCoro::Task<> AddMembersScreenState::addSelected()
{
    // The busy flag is shared with createNewMembers(), so neither action can start while the other
    // is waiting.
    if (adding_ || selectedIds_.isEmpty())
        co_return;
    QPointer<AddMembersScreenState> self(this);
    adding_ = true;
    // The selection itself is unchanged here. The signal makes the view refresh its buttons for
    // the busy state, and it is sent again when the flag is cleared.
    emit selectionChanged();
    // Copies, because the user can still change the selection, and this object can go away, while
    // the calls below are waiting.
    const QStringList ids = selectedIds_;
    const QString groupId = groupId_;
    const QString groupName = groupName_;
    // A ticked user can come from either list, so both are searched for the address. For a user
    // who is in both, the first match is used.
    std::vector<User> lookup = knownUsers_;
    lookup.insert(lookup.end(), searchResults_.begin(), searchResults_.end());

    std::exception_ptr failure;
    {
        // All adds are issued before the first is awaited, and every one is
        // awaited, so none is left running when the action ends.
        const GroupRepository groups = groups_;
        std::vector<QCoro::Task<>> adds;
        adds.reserve(static_cast<size_t>(ids.size()));
        for (const QString& id : ids)
            adds.push_back(groups.addMember(groupId, id));
        for (QCoro::Task<>& add : adds) {
            try {
                co_await std::move(add);
            } catch (...) {
                // Only the first error is kept for the banner. If the second and third of three
                // adds fail, the user reads about the second, but the third has still been
                // awaited.
                if (!failure)
                    failure = std::current_exception();
            }
        }
    }
    if (!failure) {
        try {
            // Mails go out one after another, and the first that fails ends the loop. The
            // memberships are already stored by then and stay.
            const EmailService mail;
            for (const QString& id : ids) {
                const auto it = std::find_if(lookup.begin(), lookup.end(), [&id](const User& u) { return u.id == id; });
                // A user without an address gets no mail, which does not count as a failure.
                if (it == lookup.end() || it->email.isEmpty())
                    continue;
                const QString address = it->email;
                co_await mail.sendGroupAddedNotification(groupName, address);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Only the reporting is skipped when the screen has been closed. The adds and mails above work
    // on local copies and do not need it.
    if (!self)
        co_return;
    adding_ = false;
    emit selectionChanged();
    if (failure) {
        log::logFailure(log::ui(), u"AddMembersScreenState.addSelected", failure);
        // The ticks are left as they were and the busy flag is already off, so the user can press
        // the button again.
        banner(QStringLiteral("Error adding members: ") + errorText(failure));
        co_return;
    }
    banner(addedText(ids.size()));
    emit finished();
}

// Returns one string per entry in the same order, so that result i belongs to entry i; an empty
// string means the entry is valid. An entry has room for one message: if both the name and the
// address are wrong, the one about the address is kept. A blank address is allowed.
QStringList AddMembersScreenState::validateGuestEntries(const std::vector<GuestEntryInput>& entries)
{
    QStringList errors;
    for (const GuestEntryInput& e : entries) {
        QString error;
        if (e.name.trimmed().isEmpty())
            error = QStringLiteral("Name is required");
        const QString email = e.email.trimmed();
        if (!email.isEmpty() && !isValidEmail(email))
            error = QStringLiteral("Enter a valid email address");
        errors << error;
    }
    return errors;
}

QString AddMembersScreenState::addedText(qsizetype count)
{
    return memberCountText(count) + QStringLiteral(" added");
}

QString AddMembersScreenState::confirmLabel(int entryCount)
{
    return entryCount == 1 ? QStringLiteral("Add member") : QStringLiteral("Add %1 members").arg(entryCount);
}

// Takes the entries one at a time, each through the same steps: placeholder user, membership, then
// a mail if there is an address. Each entry has its own try block, so one failure does not stop
// those after it. A name goes into the added list only after all its steps have succeeded.
QCoro::Task<> AddMembersScreenState::createNewMembers(std::vector<GuestEntryInput> entries)
{
    if (adding_ || entries.empty())
        co_return;
    QPointer<AddMembersScreenState> self(this);
    adding_ = true;
    emit selectionChanged();
    const QString groupId = groupId_;
    const QString groupName = groupName_;
    const UserRepository users;
    const GroupRepository groups = groups_;
    const EmailService mail;

    const std::optional<User> me = co_await users.getCurrentUser();
    // Stands in when there is no user record to take a display name or an address from.
    QString inviter = QStringLiteral("Someone");
    if (me)
        inviter = me->displayName && !me->displayName->isEmpty() ? *me->displayName : me->email;

    QStringList added;
    QStringList failed;
    for (const GuestEntryInput& entry : entries) {
        const QString name = entry.name.trimmed();
        const QString address = entry.email.trimmed();
        try {
            // The placeholder is a new profile of its own: a registered
            // account that already uses this address is never written to.
            std::optional<QString> email;
            // Left as nullopt for a blank field, so that "no address" is not passed on as an empty
            // string.
            if (!address.isEmpty())
                email = address;
            const std::optional<QString> group = groupId;
            // The membership needs the id this call returns, so the two steps cannot be issued
            // together as addSelected() does with its adds.
            const QString guestId = co_await users.createGuestUser(email, group, name);
            co_await groups.addMember(groupId, guestId);
            if (!address.isEmpty())
                co_await mail.sendInvitation(groupName, inviter, address);
            added << name;
        } catch (...) {
            log::logFailure(log::ui(), u"AddMembersScreenState.createNewMembers", std::current_exception());
            failed << name;
        }
    }
    if (!self)
        co_return;
    adding_ = false;
    emit selectionChanged();
    // If one of three entries, say Ann, fails, the banner reads "2 added. Failed: Ann" and the
    // screen still closes, since the group has changed. If none was added, the screen stays open.
    if (!failed.isEmpty()) {
        banner(QStringLiteral("%1 added. Failed: ").arg(added.size()) + failed.join(QStringLiteral(", ")));
        if (added.isEmpty())
            co_return;
    } else if (added.size() == 1) {
        banner(added.first() + QStringLiteral(" added"));
    } else {
        banner(QStringLiteral("%1 members added").arg(added.size()));
    }
    emit finished();
}

// ---- Create dialog ------------------------------------------------------------

CreateMembersDialog::CreateMembersDialog(QWidget* parent)
{
    dialog_ = new AppDialog(QStringLiteral("Create new members"), defaultDialogParent(parent));
    dialog_->setObjectName(QStringLiteral("createMembersDialog"));
    // Turns the ownership round: this object becomes a child of the dialog it has just made and is
    // destroyed with it. Nobody else has to delete it.
    setParent(dialog_);
    auto* body = new QWidget(dialog_);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The entries have a container of their own, so relayout() can empty that layout without
    // touching the "Add another person" button below.
    auto* entries = new QWidget(body);
    entriesLayout_ = new QVBoxLayout(entries);
    entriesLayout_->setContentsMargins(0, 0, 0, 0);
    entriesLayout_->setSpacing(8);
    column->addWidget(entries);
    auto* another = new QPushButton(icon(QStringLiteral("add")), QStringLiteral("Add another person"), body);
    another->setObjectName(QStringLiteral("addAnotherPerson"));
    setButtonVariant(another, ButtonVariant::text);
    connect(another, &QPushButton::clicked, this, &CreateMembersDialog::addEntry);
    column->addWidget(another, 0, Qt::AlignLeft);
    dialog_->setBody(body);
    // Cancel carries no value, and run() passes that on as nullopt.
    dialog_->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    // The text is empty because relayout() sets it from the number of entries. This is not a
    // result button, since confirm() must be able to keep the dialog open.
    confirm_ = dialog_->addButton(QString(), ButtonVariant::filled, [this] { confirm(); });
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    dialog_->setMinimumWidth(380);
    // Has to come last: it ends in relayout(), which uses the entries layout and the confirm
    // button created above.
    addEntry();
}

// Builds the widgets for one person and stores pointers to them in entries_. It does not place the
// box itself; relayout() does that for all the boxes together.
void CreateMembersDialog::addEntry()
{
    Entry e;
    e.box = new QWidget(dialog_->body());
    auto* column = new QVBoxLayout(e.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("Name *"), e.box);
    setTextStyle(nameLabel, TextRole::labelMedium);
    top->addWidget(nameLabel, 1);
    auto* remove = new QToolButton(e.box);
    remove->setObjectName(QStringLiteral("removeGuest"));
    remove->setIcon(icon(QStringLiteral("remove_circle_outline"), AppThemes::current().colors.error));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    top->addWidget(remove);
    column->addLayout(top);
    e.name = new QLineEdit(e.box);
    e.name->setObjectName(QStringLiteral("guestName"));
    column->addWidget(e.name);
    e.error = new QLabel(e.box);
    e.error->setObjectName(QStringLiteral("guestError"));
    setTextStyle(e.error, TextRole::bodySmall);
    setTextTone(e.error, TextTone::error);
    // A hidden widget takes no room in the layout, so the line only appears once confirm() has a
    // message for it.
    e.error->hide();
    column->addWidget(e.error);
    auto* emailLabel = new QLabel(QStringLiteral("Email (optional)"), e.box);
    setTextStyle(emailLabel, TextRole::labelMedium);
    column->addWidget(emailLabel);
    e.email = new QLineEdit(e.box);
    e.email->setObjectName(QStringLiteral("guestEmail"));
    e.email->setPlaceholderText(QStringLiteral("Invitation will be sent"));
    e.email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    column->addWidget(e.email);

    // The lambda needs its own copy of the pointer, as `e` is a local that is gone when the signal
    // fires. The label is also the context object, so the connection ends together with it.
    QLabel* error = e.error;
    connect(e.name, &QLineEdit::textChanged, error, [error] {
        error->clear();
        error->hide();
    });
    QWidget* box = e.box;
    // Looks the entry up by its widget, because an index fixed here would go stale. With entries
    // 0, 1 and 2, removing 0 turns the old 1 into the new 0.
    connect(remove, &QToolButton::clicked, this, [this, box] {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].box == box) {
                removeEntry(static_cast<int>(i));
                return;
            }
        }
    });
    entries_.push_back(e);
    relayout();
    e.name->setFocus();
}

void CreateMembersDialog::removeEntry(int index)
{
    // The last remaining entry cannot be removed, so the form keeps at least one.
    if (index < 0 || index >= entryCount() || entryCount() < 2)
        return;
    QWidget* box = entries_[static_cast<size_t>(index)].box;
    entries_.erase(entries_.begin() + index);
    // Later: the entry's own remove button is what got us here.
    box->hide();
    box->deleteLater();
    relayout();
}

// Rebuilds the column from entries_ and must run after each change to it. A divider goes before
// each box except the first, so three entries get two dividers. The remove buttons, the confirm
// text and the dialog size depend on the count and are refreshed here too.
void CreateMembersDialog::relayout()
{
    // takeAt() hands over the layout item, which has to be deleted here, but leaves its widget
    // alive. The entry boxes are therefore put back below with their text intact. The dividers are
    // made anew each time, so the old ones are picked out by name and deleted.
    while (QLayoutItem* item = entriesLayout_->takeAt(0)) {
        if (item->widget() && item->widget()->objectName() == QStringLiteral("entryDivider"))
            item->widget()->deleteLater();
        delete item;
    }
    // Matches the check in removeEntry(): a single entry shows no remove button, as a click on it
    // would do nothing.
    const bool removable = entries_.size() > 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0) {
            auto* line = new Divider(dialog_->body());
            line->setObjectName(QStringLiteral("entryDivider"));
            entriesLayout_->addWidget(line);
        }
        entriesLayout_->addWidget(entries_[i].box);
        if (auto* remove = entries_[i].box->findChild<QToolButton*>(QStringLiteral("removeGuest")))
            remove->setVisible(removable);
    }
    confirm_->setText(AddMembersScreenState::confirmLabel(entryCount()));
    dialog_->adjustSize();
}

// Checks all the entries before deciding, so that every message shows at once and not one per
// click. The dialog closes only when no entry has an error.
void CreateMembersDialog::confirm()
{
    std::vector<GuestEntryInput> inputs;
    for (const Entry& e : entries_)
        inputs.push_back(GuestEntryInput{e.name->text().trimmed(), e.email->text().trimmed()});
    const QStringList errors = AddMembersScreenState::validateGuestEntries(inputs);
    bool ok = true;
    // Valid entries are written as well: their label gets an empty text and is hidden, which
    // clears a message from an earlier try.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const QString& error = errors[static_cast<qsizetype>(i)];
        entries_[i].error->setText(error);
        entries_[i].error->setVisible(!error.isEmpty());
        ok = ok && error.isEmpty();
    }
    if (!ok)
        return;
    // A plain string list fits into the QVariant result. Two people give four strings: name,
    // email, name, email. A blank address keeps its place as an empty string, or the pairs would
    // shift.
    QStringList flat;
    for (const GuestEntryInput& in : inputs)
        flat << in.name << in.email;
    dialog_->finishWith(QVariant(flat));
}

QCoro::Task<std::optional<std::vector<GuestEntryInput>>> CreateMembersDialog::run()
{
    // The dialog (and this object, its child) is gone once it has closed.
    AppDialog* dialog = dialog_;
    const std::optional<QStringList> flat = co_await showAppDialog<QStringList>(dialog);
    if (!flat)
        co_return std::nullopt;
    std::vector<GuestEntryInput> entries;
    // Undoes the flattening done in confirm(). With four strings, i takes the values 0 and 2; the
    // test on i + 1 keeps the second read inside the list.
    for (qsizetype i = 0; i + 1 < flat->size(); i += 2)
        entries.push_back(GuestEntryInput{flat->at(i), flat->at(i + 1)});
    co_return entries;
}

// ---- View -------------------------------------------------------------------

AddMembersScreen::AddMembersScreen(QString groupId, QString groupName, QStringList existingMemberIds, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("addMembersScreen"));
    // Built before the state, because groupName is moved from on the next line.
    const QString title = QStringLiteral("Add members to ") + groupName;
    state_ = new AddMembersScreenState(std::move(groupId), std::move(groupName), std::move(existingMemberIds), this);
    state_->setScreen(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = title;
    options.helpSections = std::vector<HelpSection>{
        {QStringLiteral("search"), QStringLiteral("Searching"),
            QStringLiteral("Type an email address or name to find registered users. Results update as you type.")},
        {QStringLiteral("check_box"), QStringLiteral("Selecting & Adding"),
            QStringLiteral("Tick one or more users from the results and tap \"Add\" to invite them all in a single "
                           "action. They gain access to the group immediately.")},
        {QStringLiteral("mail"), QStringLiteral("Guest Members"),
            QStringLiteral("Tap \"Create guest\" if someone is not yet registered. A placeholder record is created and "
                           "they receive an email invitation. Their account links automatically when they sign up.")},
        {QStringLiteral("block"), QStringLiteral("Existing Members"),
            QStringLiteral("Users already in the group are shown in the list but cannot be selected again \u2014 they "
                           "are displayed for reference only.")},
    };
    layout->addWidget(new AppHeader(std::move(options), this));

    auto* top = new QWidget(this);
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(16, 12, 16, 4);
    topColumn->setSpacing(8);
    search_ = new QLineEdit(top);
    search_->setObjectName(QStringLiteral("memberSearch"));
    search_->setPlaceholderText(QStringLiteral("Search by email address"));
    search_->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    search_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    topColumn->addWidget(search_);

    createRow_ = new Card(Card::Variant::filled, top);
    createRow_->setObjectName(QStringLiteral("createNewMemberRow"));
    createRow_->setClickable(true);
    auto* rowLayout = new QHBoxLayout(createRow_);
    rowLayout->setContentsMargins(12, 8, 12, 8);
    rowLayout->setSpacing(12);
    const ColorScheme& colors = AppThemes::current().colors;
    auto* addIcon = iconLabel(QStringLiteral("person_add"), 22, colors.onPrimaryContainer, createRow_);
    // The 20px radius in the style below is half of this size, which makes the background a full
    // circle. Change the two together.
    addIcon->setFixedSize(40, 40);
    addIcon->setAlignment(Qt::AlignCenter);
    addIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(cssColor(colors.primaryContainer)));
    rowLayout->addWidget(addIcon);
    auto* rowTexts = new QVBoxLayout;
    rowTexts->setSpacing(0);
    auto* rowTitle = new QLabel(QStringLiteral("Create new member"), createRow_);
    setTextStyle(rowTitle, TextRole::titleSmall);
    rowTexts->addWidget(rowTitle);
    auto* rowSubtitle = new QLabel(QStringLiteral("Add someone who isn't in the app yet"), createRow_);
    setTextStyle(rowSubtitle, TextRole::bodySmall);
    setTextTone(rowSubtitle, TextTone::muted);
    rowTexts->addWidget(rowSubtitle);
    rowLayout->addLayout(rowTexts, 1);
    topColumn->addWidget(createRow_);
    layout->addWidget(top);
    layout->addWidget(new Divider(this));

    auto* body = new QWidget(this);
    pages_ = new QStackedLayout(body);
    auto* spinnerPage = new QWidget(body);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new Spinner(spinnerPage), 0, Qt::AlignCenter);
    // Has to be the first page, since rebuildList() selects the spinner by index 0. The other two
    // pages are selected by widget, so their order is free.
    pages_->addWidget(spinnerPage);
    message_ = new QLabel(body);
    message_->setObjectName(QStringLiteral("listMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    setTextStyle(message_, TextRole::bodyMedium);
    setTextTone(message_, TextTone::muted);
    pages_->addWidget(message_);
    scroll_ = new QScrollArea(body);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll_);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(12, 8, 12, 8);
    listLayout_->setSpacing(4);
    scroll_->setWidget(list_);
    pages_->addWidget(scroll_);
    layout->addWidget(body, 1);

    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 16);
    addButton_ = new QPushButton(bottom);
    addButton_->setObjectName(QStringLiteral("addSelectedButton"));
    addButton_->setMinimumHeight(44);
    setButtonVariant(addButton_, ButtonVariant::filled);
    bottomLayout->addWidget(addButton_);
    layout->addWidget(bottom);

    // The state and the widgets are all children of the screen and are destroyed one after
    // another. The QPointer makes a signal that arrives after the state has gone do nothing.
    QPointer<AddMembersScreenState> state(state_);
    connect(search_, &QLineEdit::textChanged, this, [state](const QString& text) {
        if (state)
            state->onSearchChanged(text);
    });
    connect(addButton_, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->addSelected(), QStringLiteral("AddMembersScreenState.addSelected"));
    });
    connect(createRow_, &Card::clicked, this, [this] {
        // createNewMembers() returns at once while another action is running, so opening the
        // dialog then would throw away what the user typed.
        if (!state_->isAdding())
            runInBackground(showCreateMemberDialog(), QStringLiteral("AddMembersScreen.showCreateMemberDialog"));
    });
    // The list is rebuilt only when its users change. A change of selection updates the existing
    // rows in place, so ticking a box does not destroy the row that is sending the signal.
    connect(state_, &AddMembersScreenState::listChanged, this, &AddMembersScreen::rebuildList);
    connect(state_, &AddMembersScreenState::selectionChanged, this, &AddMembersScreen::updateSelection);
    connect(state_, &AddMembersScreenState::finished, this, [this] { Navigator::instance().close(this, QVariant(true)); });
    // These two calls fill the view for the first time, as the connections above were made only
    // now and no signal has come through them.
    rebuildList();
    updateSelection();
}

// Puts off loading until the screen is first shown. Qt sends this event again whenever a hidden
// widget is shown, hence the flag.
void AddMembersScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

QCoro::Task<> AddMembersScreen::showCreateMemberDialog()
{
    QPointer<AddMembersScreen> self(this);
    // Must not be used or deleted after the wait below; it belongs to its own dialog and goes when
    // that closes.
    auto* dialog = new CreateMembersDialog(this);
    const std::optional<std::vector<GuestEntryInput>> entries = co_await dialog->run();
    if (!self || !entries)
        co_return;
    co_await state_->createNewMembers(*entries);
}

// Switches to the page that fits the current area. Only the results and known areas build rows;
// for the others the old rows stay on the hidden list page until the next rebuild.
void AddMembersScreen::rebuildList()
{
    using Area = AddMembersScreenState::ListArea;
    const Area area = state_->listArea();
    switch (area) {
    case Area::searching:
    case Area::loadingKnown:
        pages_->setCurrentIndex(0);
        return;
    case Area::noMatches:
        message_->setText(state_->noMatchesText());
        pages_->setCurrentWidget(message_);
        return;
    case Area::noKnown:
        message_->setText(QStringLiteral("No known users found.\nType an email to search all users."));
        pages_->setCurrentWidget(message_);
        return;
    case Area::results:
    case Area::known:
        break;
    }
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // deleteLater() leaves the old row alive until control returns to the event loop, so
            // for a while findChildren() still finds its check box. Without its name the row is
            // passed over in updateSelection() and cannot be mistaken for the new row of the same
            // user.
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    for (const User& u : state_->listedUsers())
        listLayout_->addWidget(makeRow(u));
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    listLayout_->addStretch(1);
    pages_->setCurrentWidget(scroll_);
}

QWidget* AddMembersScreen::makeRow(const User& user)
{
    auto* row = new Card(Card::Variant::outlined, list_);
    // updateSelection() reads the user id back out of this name, so the prefix must be the same in
    // both places.
    row->setObjectName(QStringLiteral("userRow_") + user.id);
    row->setClickable(true);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(12);
    const QString label = AddMembersScreenState::rowLabel(user);
    layout->addWidget(letterAvatar(label, 40, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* title = new QLabel(row);
    title->setObjectName(QStringLiteral("rowTitle"));
    setTextStyle(title, TextRole::bodyLarge);
    // Cuts the label to 300 pixels with an ellipsis. The width is measured with the label's own
    // font, so the text style has to be set before this line. The tooltip keeps the full label.
    title->setText(title->fontMetrics().elidedText(label, Qt::ElideRight, 300));
    title->setToolTip(label);
    titleRow->addWidget(title);
    if (user.isPending)
        titleRow->addWidget(guestTag(row));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // Without a display name the title already shows the address, and a second line would only
    // repeat it.
    if (user.displayName && !user.displayName->isEmpty()) {
        auto* subtitle = new QLabel(user.email, row);
        subtitle->setObjectName(QStringLiteral("rowSubtitle"));
        setTextStyle(subtitle, TextRole::bodySmall);
        setTextTone(subtitle, TextTone::muted);
        texts->addWidget(subtitle);
    }
    layout->addLayout(texts, 1);
    auto* check = new QCheckBox(row);
    check->setObjectName(QStringLiteral("userCheck"));
    // Set before toggled is connected, so building a row does not report a selection back to the
    // state. Reading it from the state also keeps the ticks when the list is rebuilt.
    check->setChecked(state_->isSelected(user.id));
    layout->addWidget(check);
    // A copy, because `user` refers into one of the state's lists, which can be replaced while the
    // row still exists.
    const QString id = user.id;
    QPointer<AddMembersScreenState> state(state_);
    connect(check, &QCheckBox::toggled, this, [state, id](bool on) {
        if (state)
            state->setSelected(id, on);
    });
    // A click on the card leaves the check box alone and goes to the state. The tick follows when
    // selectionChanged runs updateSelection().
    connect(row, &Card::clicked, this, [state, id] {
        if (state)
            state->toggle(id);
    });
    return row;
}

// Brings the buttons and the ticks in line with the state, which is the only place the selection
// is kept. It also runs when an add starts or ends, since both are announced through
// selectionChanged.
void AddMembersScreen::updateSelection()
{
    addButton_->setText(state_->addButtonText());
    addButton_->setEnabled(state_->addButtonEnabled());
    createRow_->setEnabled(!state_->isAdding());
    for (QCheckBox* check : list_->findChildren<QCheckBox*>(QStringLiteral("userCheck"))) {
        const QString rowName = check->parentWidget() ? check->parentWidget()->objectName() : QString();
        if (!rowName.startsWith(QStringLiteral("userRow_")))
            continue;
        // The prefix "userRow_" is 8 characters long, so "userRow_ab12" gives the id "ab12".
        const bool on = state_->isSelected(rowName.mid(8));
        if (check->isChecked() != on) {
            // The state already holds this value. Without the blocker, toggled would send it
            // straight back to setSelected().
            const QSignalBlocker block(check);
            check->setChecked(on);
        }
    }
}

} // namespace orvello
