/*
 * Lets a person pick a co-owner from the contact book or by a user search, then set the
 * relationship and how the share is split. The state object holds the choice, the search and the
 * share, and emits changed() after updating them; the dialog passes clicks and typing to it and
 * redraws itself from it in refresh(). Loading and searching are coroutines that may finish after
 * the state is gone, so they check for that before touching it. The dialog connects and draws
 * itself before it calls start(). Save hands back result(), which is empty until someone is
 * chosen.
 */
#include "app/features/net_worth/widgets/net_worth_co_owner_dialog.h"

#include "app/shared/services/contact_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/spinner.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

using namespace Qt::StringLiterals;

constexpr QRgb kNetWorthCoOwnerFamilyIcon = 0xFFAB47BC;
constexpr QRgb kNetWorthCoOwnerOtherIcon = 0xFF9E9E9E;
constexpr QRgb kNetWorthCoOwnerChosenBox = 0xFFE3F2FD;

// Halves away from zero, as the share texts round.
qint64 netWorthCoOwnerRounded(double value)
{
    return qint64(std::round(value));
}

QString netWorthCoOwnerPercent(double value)
{
    return QString::number(netWorthCoOwnerRounded(value)) + u"%"_s;
}

// A name of spaces counts as missing, so the callers fall back on the email instead of showing a
// blank line.
bool netWorthCoOwnerHasText(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

// The relationships in the drop-down's order.
const std::vector<Relationship>& netWorthCoOwnerRelationships()
{
    // The order matters for display alone. Entries carry the enum value as item data, so they can
    // be rearranged without changing what a choice means.
    static const std::vector<Relationship> all {Relationship::spouse, Relationship::civilPartner,
        Relationship::partner, Relationship::parent, Relationship::child, Relationship::sibling,
        Relationship::familyOther, Relationship::friend_, Relationship::businessPartner, Relationship::other};
    return all;
}

bool netWorthCoOwnerIsFamilyContact(const Contact& contact)
{
    // A contact with no relationship is not family. familyContacts() and otherContacts() both use
    // this test, so a contact lands in exactly one of the two lists.
    return contact.relationship && isFamily(*contact.relationship);
}

// A whole-row button of one or two lines with an icon in front: a contact
// or a search result.
QPushButton* netWorthCoOwnerPersonRow(const QString& iconName, const QColor& iconColour, const QString& title,
    const QString& subtitle, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(u"coOwnerPersonRow"_s);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(title);
    setButtonVariant(button, ButtonVariant::text);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);
    QLabel* icon = iconLabel(iconName, 24, iconColour, button);
    // Mouse events pass through the icon and the labels to the button beneath, so the row hovers
    // and clicks as one piece.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* titleLabel = new QLabel(title, button);
    titleLabel->setObjectName(u"coOwnerPersonTitle"_s);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextStyle(titleLabel, TextRole::bodyLarge);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, button);
        sub->setObjectName(u"coOwnerPersonSubtitle"_s);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextStyle(sub, TextRole::bodySmall);
        setTextTone(sub, TextTone::muted);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    // The theme's button heights are for one line of text.
    const int height = subtitle.isEmpty() ? 48 : 60;
    // Equal minimum and maximum heights fix the row at 48 pixels for one line or 60 with a
    // subtitle; %1 stands for both.
    button->setStyleSheet(u"QPushButton { text-align: left; border: none; border-radius: 8px; background: transparent;"
                          " min-height: %1px; max-height: %1px; padding: 0px; }"
                          "QPushButton:hover, QPushButton:focus { background: rgba(0, 0, 0, 0.06); }"_s.arg(height));
    return button;
}

// A contact line: family in purple, anyone else in grey.
QPushButton* netWorthCoOwnerContactTile(const Contact& contact, QWidget* parent)
{
    const bool family = netWorthCoOwnerIsFamilyContact(contact);
    // The email and the relationship share the second line, and either may be missing. With
    // neither, the joined text is empty and the row takes its one-line height.
    QStringList parts;
    if (contact.email && !contact.email->isEmpty())
        parts << *contact.email;
    if (contact.relationship)
        parts << label(*contact.relationship);
    QPushButton* tile = netWorthCoOwnerPersonRow(family ? u"family_restroom"_s : u"person"_s,
        QColor::fromRgba(family ? kNetWorthCoOwnerFamilyIcon : kNetWorthCoOwnerOtherIcon), contact.displayName,
        parts.join(u"  ·  "_s), parent);
    // Replaces the name the row helper gave, so contact tiles can be told apart from search
    // results.
    tile->setObjectName(u"coOwnerContactTile"_s);
    return tile;
}

QPushButton* netWorthCoOwnerTextButton(const QString& text, const QString& iconName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    setButtonVariant(button, ButtonVariant::text);
    if (!iconName.isEmpty())
        button->setIcon(icon(iconName));
    return button;
}

void netWorthCoOwnerClearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Later: the click that led here may come from a row being replaced.
        if (QWidget* widget = item->widget()) {
            // Hiding and unparenting take the row off the screen at once, although the object
            // itself lives until control is back in the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() passes the item to the caller, so it has to be freed here. Deleting the item
        // does not delete its widget, which is why that is dealt with separately above.
        delete item;
    }
}

} // namespace

// ---- Sources -------------------------------------------------------------------

NetWorthCoOwnerSources NetWorthCoOwnerSources::fromRepositories()
{
    NetWorthCoOwnerSources sources;
    // The repository is a local of the coroutine, so it stays alive until the awaited call is
    // done. The lambda captures nothing that could go away in the meantime.
    sources.loadContacts = []() -> QCoro::Task<std::vector<Contact>> {
        const ContactRepository contacts;
        co_return co_await contacts.getContacts();
    };
    // The query is taken by value: a reference could dangle while the coroutine is suspended.
    sources.searchUsers = [](QString query) -> QCoro::Task<std::vector<User>> {
        const UserRepository users;
        co_return co_await users.searchUsers(query);
    };
    return sources;
}

// ---- State ---------------------------------------------------------------------

NetWorthCoOwnerDialogState::NetWorthCoOwnerDialogState(
    NetWorthCoOwnerDialogInput input, NetWorthCoOwnerSources sources, QObject* parent)
    : QObject(parent)
    , input_(std::move(input))
    , sources_(std::move(sources))
{
    relationship_ = input_.relationship.value_or(Relationship::other);
    // The opening share goes through the same clamping and snapping as a slider move, so a stored
    // share between two steps opens on the nearest one, and saving returns that value. Nobody is
    // connected to changed() yet.
    setShare(input_.share);
    // The input has no name to give, so an existing co-owner appears by email until loadContacts()
    // finds a matching contact.
    if (input_.coOwnerUid)
        chosen_ = NetWorthChosenPerson {*input_.coOwnerUid, input_.coOwnerEmail.value_or(QString()), std::nullopt};
    // Single shot, and restarted by each edit of two or more characters, so a search goes out once
    // the typing has paused for kSearchDelayMs.
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kSearchDelayMs);
    connect(&searchTimer_, &QTimer::timeout, this, [this] {
        runInBackground(runSearch(searchText_.trimmed()), u"NetWorthCoOwnerDialogState.search"_s);
    });
}

NetWorthCoOwnerDialogState::~NetWorthCoOwnerDialogState() = default;

void NetWorthCoOwnerDialogState::start()
{
    // Kept out of the constructor so that the owner can connect to changed() first. A loader that
    // finishes at once would otherwise report to nobody.
    runInBackground(loadContacts(), u"NetWorthCoOwnerDialogState.loadContacts"_s);
}

QCoro::Task<> NetWorthCoOwnerDialogState::loadContacts()
{
    // Becomes null if the dialog closes while the contacts are loading. After the await, no member
    // may be touched before this has been checked.
    QPointer<NetWorthCoOwnerDialogState> self(this);
    std::vector<Contact> contacts;
    // An unreadable contact book leaves the search, rather than a spinner
    // that never ends.
    try {
        if (sources_.loadContacts) {
            // The copy lives in the coroutine, so the callable stays valid even if the state and
            // its sources_ are destroyed during the wait.
            const auto load = sources_.loadContacts;
            contacts = co_await load();
        }
    } catch (...) {
        log::logFailure(log::ui(), u"NetWorthCoOwnerDialogState.loadContacts", std::current_exception());
    }
    if (!self)
        co_return;
    loading_ = false;
    contacts_ = std::move(contacts);
    // When editing, the contact linked to the co-owner's account supplies what the input lacks.
    // The first match is used and the search stops there.
    if (input_.coOwnerUid) {
        for (const Contact& contact : contacts_) {
            if (contact.linkedUid != input_.coOwnerUid)
                continue;
            // The person may have pressed "Change" while the book was loading, so the name is
            // filled in only if the same co-owner is still chosen and has none.
            if (chosen_ && chosen_->uid == *input_.coOwnerUid && !chosen_->name)
                chosen_->name = contact.displayName;
            // A relationship given in the input wins; the contact's own is a fallback for when
            // there was none.
            if (!input_.relationship && contact.relationship)
                relationship_ = *contact.relationship;
            break;
        }
    }
    emit changed();
}

QString NetWorthCoOwnerDialogState::title() const
{
    return isEdit() ? u"Edit Co-owner"_s : u"Add Co-owner"_s;
}

std::vector<Contact> NetWorthCoOwnerDialogState::familyContacts() const
{
    std::vector<Contact> family;
    for (const Contact& contact : contacts_)
        if (netWorthCoOwnerIsFamilyContact(contact))
            family.push_back(contact);
    return family;
}

std::vector<Contact> NetWorthCoOwnerDialogState::otherContacts() const
{
    std::vector<Contact> others;
    for (const Contact& contact : contacts_)
        if (!netWorthCoOwnerIsFamilyContact(contact))
            others.push_back(contact);
    return others;
}

bool NetWorthCoOwnerDialogState::showsSearchField() const
{
    // While the book loads the field stays hidden, since it is not yet known whether there are
    // contacts to offer. An empty book goes straight to the search; otherwise the person has to
    // ask for it.
    return !chosen_ && !loading_ && (contacts_.empty() || searchMode_);
}

std::optional<NetWorthCoOwnerResult> NetWorthCoOwnerDialogState::result() const
{
    // The save button relies on this: with nobody chosen it gets no value and leaves the dialog
    // open.
    if (!chosen_)
        return std::nullopt;
    NetWorthCoOwnerResult result;
    result.uid = chosen_->uid;
    result.email = chosen_->email;
    result.name = chosen_->name;
    result.relationship = relationship_;
    result.share = share_;
    return result;
}

QString NetWorthCoOwnerDialogState::shareLine() const
{
    // Named by the best text at hand: the name, then the email, then this word. With a share of 60
    // and nobody chosen the line reads "Your share: 60%  ·  Co-owner: 40%".
    QString other = u"Co-owner"_s;
    if (chosen_ && netWorthCoOwnerHasText(chosen_->name))
        other = *chosen_->name;
    else if (chosen_ && !chosen_->email.isEmpty())
        other = chosen_->email;
    return u"Your share: "_s + netWorthCoOwnerPercent(share_) + u"  ·  "_s + other + u": "_s
        + netWorthCoOwnerPercent(100 - share_);
}

void NetWorthCoOwnerDialogState::setSearchMode(bool on)
{
    searchMode_ = on;
    // Leaving the search forgets it completely. Emptying searchText_ also makes a reply still on
    // its way stale, because runSearch() compares the two texts. searchCleared() tells the dialog
    // to empty its field to match.
    if (!on) {
        searchTimer_.stop();
        searching_ = false;
        results_.clear();
        searchText_.clear();
        emit searchCleared();
    }
    emit changed();
}

void NetWorthCoOwnerDialogState::setRelationship(Relationship relationship)
{
    relationship_ = relationship;
    emit changed();
}

void NetWorthCoOwnerDialogState::setShare(double share)
{
    // Clamped first, then moved to the nearest step: with a step of 5, say, 62 gives round(12.4) *
    // 5 = 60. The result stays in range as long as both limits are multiples of the step.
    const double clamped = std::clamp(share, double(kMinShare), double(kMaxShare));
    const double snapped = std::round(clamped / kShareStep) * kShareStep;
    if (snapped == share_)
        return;
    share_ = snapped;
    emit changed();
}

void NetWorthCoOwnerDialogState::onSearchChanged(const QString& text)
{
    searchText_ = text;
    // Stopped before the length check, so shortening the text also cancels a search that was
    // waiting to go out.
    searchTimer_.stop();
    // Fewer than two characters, not counting outer spaces, start no search and clear the old
    // results. A reply still under way no longer matches searchText_ and will be ignored.
    if (text.trimmed().size() < 2) {
        results_.clear();
        searching_ = false;
        emit changed();
        return;
    }
    // Set before the request goes out, so the spinner covers the typing delay as well as the
    // search itself.
    searching_ = true;
    searchTimer_.start();
    emit changed();
}

void NetWorthCoOwnerDialogState::fireSearchTimer()
{
    // Runs a waiting search at once instead of after the delay. With none waiting it does nothing,
    // so the same text is not searched twice.
    if (!searchTimer_.isActive())
        return;
    searchTimer_.stop();
    runInBackground(runSearch(searchText_.trimmed()), u"NetWorthCoOwnerDialogState.search"_s);
}

QCoro::Task<> NetWorthCoOwnerDialogState::runSearch(QString text)
{
    // The same guard as in loadContacts(). The text is the coroutine's own copy and serves below
    // to tell whether this reply is still wanted.
    QPointer<NetWorthCoOwnerDialogState> self(this);
    std::vector<User> found;
    try {
        if (sources_.searchUsers) {
            const auto search = sources_.searchUsers;
            found = co_await search(text);
        }
    } catch (...) {
        log::logFailure(log::ui(), u"NetWorthCoOwnerDialogState.search", std::current_exception());
    }
    // Replies can arrive out of order. If "ann" was sent and the field now says "anna", the reply
    // for "ann" stops here and leaves searching_ on for the newer search. The pointer is tested
    // first because searchText_ is a member.
    if (!self || searchText_.trimmed() != text)
        co_return;
    results_.clear();
    // The signed-in person is left out, so nobody can pick themselves from the results. After a
    // failed search the list is simply empty.
    for (User& user : found)
        if (user.id != input_.signedInUid)
            results_.push_back(std::move(user));
    searching_ = false;
    emit changed();
}

void NetWorthCoOwnerDialogState::selectSearchResult(const User& user)
{
    // No relationship is taken from the user record, so relationship_ keeps its value, unlike in
    // selectContact().
    chosen_ = NetWorthChosenPerson {user.id, user.email, user.displayName};
    searchMode_ = false;
    searchTimer_.stop();
    searching_ = false;
    results_.clear();
    emit changed();
}

void NetWorthCoOwnerDialogState::selectContact(const Contact& contact)
{
    // A contact without an account has nobody to invite.
    if (!contact.linkedUid || contact.linkedUid->isEmpty())
        return;
    chosen_ = NetWorthChosenPerson {*contact.linkedUid, contact.email.value_or(QString()), contact.displayName};
    // Replaces whatever relationship was set before, falling back to "other" when the contact has
    // none, so one person's relationship is not carried over to the next contact.
    relationship_ = contact.relationship.value_or(Relationship::other);
    searchMode_ = false;
    emit changed();
}

void NetWorthCoOwnerDialogState::clearSelection()
{
    // The share and the relationship are kept for the next choice; the person and the search are
    // reset. With searchText_ emptied, a late reply cannot bring old results back.
    chosen_.reset();
    searchMode_ = false;
    searchTimer_.stop();
    searching_ = false;
    results_.clear();
    searchText_.clear();
    emit searchCleared();
    emit changed();
}

// ---- Dialog --------------------------------------------------------------------

NetWorthCoOwnerDialog::NetWorthCoOwnerDialog(
    NetWorthCoOwnerDialogInput input, NetWorthCoOwnerSources sources, QWidget* parent)
    : AppDialog(input.coOwnerUid ? u"Edit Co-owner"_s : u"Add Co-owner"_s, parent)
    , state_(new NetWorthCoOwnerDialogState(std::move(input), std::move(sources), this))
{
    // The base class has already read the input for the title, and state_ has since taken it by
    // move. The rest of the constructor must ask state_ and not the input.
    setObjectName(u"netWorthCoOwnerDialog"_s);
    setIconName(u"people"_s);
    auto* body = new QWidget;
    body->setMinimumWidth(420);
    body->setMaximumWidth(520);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The chosen person.
    chosenBox_ = new QFrame(body);
    chosenBox_->setObjectName(u"coOwnerChosenBox"_s);
    // The selector names this one frame, so the blue background does not spread to the labels,
    // which are frames too.
    chosenBox_->setStyleSheet(u"QFrame#coOwnerChosenBox { background: %1; border-radius: 8px; }"_s.arg(
        cssColor(QColor::fromRgba(kNetWorthCoOwnerChosenBox))));
    auto* chosenRow = new QHBoxLayout(chosenBox_);
    chosenRow->setContentsMargins(12, 8, 8, 8);
    chosenRow->setSpacing(12);
    chosenRow->addWidget(iconLabel(u"person"_s, 24, QColor(0xFF1E88E5), chosenBox_));
    auto* chosenTexts = new QVBoxLayout;
    chosenTexts->setSpacing(0);
    chosenName_ = new QLabel(chosenBox_);
    chosenName_->setObjectName(u"coOwnerChosenName"_s);
    setTextStyle(chosenName_, TextRole::titleSmall);
    chosenEmail_ = new QLabel(chosenBox_);
    chosenEmail_->setObjectName(u"coOwnerChosenEmail"_s);
    setTextStyle(chosenEmail_, TextRole::bodySmall);
    setTextTone(chosenEmail_, TextTone::muted);
    chosenTexts->addWidget(chosenName_);
    chosenTexts->addWidget(chosenEmail_);
    chosenRow->addLayout(chosenTexts, 1);
    change_ = netWorthCoOwnerTextButton(u"Change"_s, QString(), chosenBox_);
    change_->setObjectName(u"coOwnerChange"_s);
    connect(change_, &QPushButton::clicked, state_, &NetWorthCoOwnerDialogState::clearSelection);
    chosenRow->addWidget(change_);
    layout->addWidget(chosenBox_);

    spinner_ = new Spinner(body, 32);
    layout->addWidget(spinner_, 0, Qt::AlignHCenter);

    // The contact book.
    contactsArea_ = new QWidget(body);
    contactsArea_->setObjectName(u"coOwnerContacts"_s);
    contactsLayout_ = new QVBoxLayout(contactsArea_);
    contactsLayout_->setContentsMargins(0, 0, 0, 0);
    contactsLayout_->setSpacing(2);
    layout->addWidget(contactsArea_);
    searchOthers_ = netWorthCoOwnerTextButton(u"Search for someone else"_s, u"search"_s, body);
    searchOthers_->setObjectName(u"coOwnerSearchOthers"_s);
    connect(searchOthers_, &QPushButton::clicked, state_, [this] { state_->setSearchMode(true); });
    layout->addWidget(searchOthers_, 0, Qt::AlignLeft);

    // The search.
    searchRow_ = new QWidget(body);
    auto* searchLayout = new QHBoxLayout(searchRow_);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(8);
    searchField_ = new QLineEdit(searchRow_);
    searchField_->setObjectName(u"coOwnerSearchField"_s);
    searchField_->setPlaceholderText(u"Search by name or email"_s);
    searchField_->setAccessibleName(u"Search by name or email"_s);
    searchField_->setClearButtonEnabled(true);
    searchLayout->addWidget(searchField_, 1);
    searchSpinner_ = new Spinner(searchRow_, 18);
    searchLayout->addWidget(searchSpinner_);
    searchIcon_ = iconLabel(u"search"_s, 20, QColor(), searchRow_);
    searchLayout->addWidget(searchIcon_);
    // textChanged also covers the field's clear button, but it is sent for changes made by code as
    // well, so the handler below has to silence the field while it clears it.
    connect(searchField_, &QLineEdit::textChanged, state_, &NetWorthCoOwnerDialogState::onSearchChanged);
    connect(state_, &NetWorthCoOwnerDialogState::searchCleared, this, [this] {
        if (!searchField_->text().isEmpty()) {
            // Without this, clear() would run onSearchChanged() and a further refresh in the
            // middle of the state's own reset.
            const QSignalBlocker quiet(searchField_);
            searchField_->clear();
        }
    });
    layout->addWidget(searchRow_);
    resultsArea_ = new QWidget(body);
    resultsArea_->setObjectName(u"coOwnerResults"_s);
    resultsLayout_ = new QVBoxLayout(resultsArea_);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    resultsLayout_->setSpacing(2);
    layout->addWidget(resultsArea_);
    backToContacts_ = netWorthCoOwnerTextButton(u"Back to contacts"_s, QString(), body);
    backToContacts_->setObjectName(u"coOwnerBackToContacts"_s);
    connect(backToContacts_, &QPushButton::clicked, state_, [this] { state_->setSearchMode(false); });
    layout->addWidget(backToContacts_, 0, Qt::AlignLeft);

    // Relationship and split, once someone is chosen.
    splitArea_ = new QWidget(body);
    auto* split = new QVBoxLayout(splitArea_);
    split->setContentsMargins(0, 8, 0, 0);
    split->setSpacing(8);
    auto* relationshipCaption = new QLabel(u"Relationship"_s, splitArea_);
    setTextStyle(relationshipCaption, TextRole::labelMedium);
    setTextTone(relationshipCaption, TextTone::muted);
    split->addWidget(relationshipCaption);
    relationshipBox_ = new QComboBox(splitArea_);
    relationshipBox_->setObjectName(u"coOwnerRelationship"_s);
    relationshipBox_->setAccessibleName(u"Relationship"_s);
    for (Relationship relationship : netWorthCoOwnerRelationships())
        relationshipBox_->addItem(label(relationship), int(relationship));
    relationshipCaption->setBuddy(relationshipBox_);
    // activated is sent for a person's choice and not for setCurrentIndex(), so refresh() can move
    // the selection without calling back into the state.
    connect(relationshipBox_, &QComboBox::activated, state_, [this](int index) {
        state_->setRelationship(Relationship(relationshipBox_->itemData(index).toInt()));
    });
    split->addWidget(relationshipBox_);
    shareLine_ = new QLabel(splitArea_);
    shareLine_->setObjectName(u"coOwnerShareLine"_s);
    shareLine_->setAlignment(Qt::AlignHCenter);
    setTextStyle(shareLine_, TextRole::bodyMedium);
    split->addWidget(shareLine_);
    auto* sliderRow = new QHBoxLayout;
    slider_ = new QSlider(Qt::Horizontal, splitArea_);
    slider_->setObjectName(u"coOwnerShareSlider"_s);
    slider_->setAccessibleName(u"Your share"_s);
    slider_->setRange(NetWorthCoOwnerDialogState::kMinShare, NetWorthCoOwnerDialogState::kMaxShare);
    // The steps guide the keys and the page clicks. A drag can still stop on a number between
    // them, which setShare() then snaps.
    slider_->setSingleStep(NetWorthCoOwnerDialogState::kShareStep);
    slider_->setPageStep(NetWorthCoOwnerDialogState::kShareStep);
    slider_->setTickInterval(NetWorthCoOwnerDialogState::kShareStep);
    slider_->setTickPosition(QSlider::TicksBelow);
    connect(slider_, &QSlider::valueChanged, state_, [this](int value) { state_->setShare(value); });
    sliderRow->addWidget(slider_, 1);
    sliderValue_ = new QLabel(splitArea_);
    sliderValue_->setObjectName(u"coOwnerShareValue"_s);
    sliderValue_->setMinimumWidth(40);
    sliderValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(sliderValue_);
    split->addLayout(sliderRow);
    layout->addWidget(splitArea_);

    setBody(body);
    addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    // The result is read when the button is pressed. It travels as a QVariant, so its type must
    // stay the one that ask() names when it waits for the dialog.
    save_ = addButton(u"Save"_s, ButtonVariant::filled, [this] {
        if (const std::optional<NetWorthCoOwnerResult> result = state_->result())
            finishWith(QVariant::fromValue(*result));
    });
    save_->setObjectName(u"coOwnerSave"_s);

    // This order matters: listen first, draw the loading view, then start the load, so that the
    // redraw after loading is not missed.
    connect(state_, &NetWorthCoOwnerDialogState::changed, this, &NetWorthCoOwnerDialog::refresh);
    refresh();
    state_->start();
}

NetWorthCoOwnerDialog::~NetWorthCoOwnerDialog() = default;

void NetWorthCoOwnerDialog::refresh()
{
    // Redraws the dialog from the state and can be called at any time. What it writes into the
    // widgets must not come back as input, or changed() and refresh() would call each other.
    const NetWorthCoOwnerDialogState& s = *state_;
    const std::optional<NetWorthChosenPerson>& chosen = s.chosen();
    const bool hasChosen = chosen.has_value();

    chosenBox_->setVisible(hasChosen);
    if (hasChosen) {
        const bool named = netWorthCoOwnerHasText(chosen->name);
        // An unnamed person is shown by email alone; hiding the empty label leaves no gap above
        // it.
        chosenName_->setVisible(named);
        chosenName_->setText(named ? *chosen->name : QString());
        chosenEmail_->setText(chosen->email);
    }

    // With an existing co-owner there is already something to show, so the contacts load without a
    // spinner.
    spinner_->setVisible(!hasChosen && s.isLoading());
    const bool listShown = !hasChosen && !s.isLoading() && !s.contacts().empty() && !s.isSearchMode();
    // The book is read once per opening, so its tiles are made once.
    if (!contactsBuilt_ && !s.isLoading() && !s.contacts().empty()) {
        // This also happens while a chosen person hides the list, so the tiles are ready when
        // "Change" is pressed.
        contactsBuilt_ = true;
        auto* heading = new QLabel(u"Your contacts"_s, contactsArea_);
        setTextStyle(heading, TextRole::labelMedium);
        setTextTone(heading, TextTone::muted);
        contactsLayout_->addWidget(heading);
        const std::vector<Contact> family = s.familyContacts();
        const std::vector<Contact> others = s.otherContacts();
        const auto addTile = [this](const Contact& contact) {
            QPushButton* tile = netWorthCoOwnerContactTile(contact, contactsArea_);
            // The contact is captured by copy, because the two lists it comes from are gone when
            // this function returns.
            connect(tile, &QPushButton::clicked, state_, [this, contact] { state_->selectContact(contact); });
            contactsLayout_->addWidget(tile);
        };
        for (const Contact& contact : family)
            addTile(contact);
        // A divider makes sense only between two groups, so it is left out when either is empty.
        if (!family.empty() && !others.empty())
            contactsLayout_->addWidget(new Divider(contactsArea_));
        for (const Contact& contact : others)
            addTile(contact);
    }
    contactsArea_->setVisible(listShown);
    searchOthers_->setVisible(listShown);

    const bool searchShown = s.showsSearchField();
    searchRow_->setVisible(searchShown);
    searchSpinner_->setVisible(searchShown && s.isSearching());
    searchIcon_->setVisible(searchShown && !s.isSearching());
    // With an empty contact book typing is the only way forward, so the field takes the focus by
    // itself.
    if (searchShown && s.contacts().empty() && !searchField_->hasFocus())
        searchField_->setFocus();

    // The rows are rebuilt on each refresh, whatever caused it, so they carry nothing that has to
    // outlast the next change of state.
    netWorthCoOwnerClearLayout(resultsLayout_);
    const bool resultsShown = searchShown && !s.results().empty();
    if (resultsShown) {
        for (const User& user : s.results()) {
            const bool named = netWorthCoOwnerHasText(user.displayName);
            // A person without a name gets the email as the title and no second line.
            QPushButton* row = netWorthCoOwnerPersonRow(u"person"_s, QColor::fromRgba(kNetWorthCoOwnerOtherIcon),
                named ? *user.displayName : user.email, named ? user.email : QString(), resultsArea_);
            // The row keeps its own copy of the user. selectSearchResult() clears results_ while
            // it is still using its argument, so a reference into that list would dangle.
            connect(row, &QPushButton::clicked, state_, [this, user] { state_->selectSearchResult(user); });
            resultsLayout_->addWidget(row);
        }
    }
    resultsArea_->setVisible(resultsShown);
    // With no contacts there is no list to go back to.
    backToContacts_->setVisible(searchShown && !s.contacts().empty());

    splitArea_->setVisible(hasChosen);
    // The lookup goes by the enum value stored with each entry, the same one the activated handler
    // reads.
    const int index = relationshipBox_->findData(int(s.relationship()));
    if (index != relationshipBox_->currentIndex())
        relationshipBox_->setCurrentIndex(index);
    shareLine_->setText(s.shareLine());
    if (slider_->value() != int(s.share())) {
        // Moving the slider sends valueChanged, which would call setShare() and start another
        // refresh inside this one.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(s.share()));
    }
    sliderValue_->setText(netWorthCoOwnerPercent(s.share()));
    save_->setEnabled(s.canSave());
    // Whole sections have just been shown or hidden, so the dialog is fitted to what is left.
    adjustSize();
}

QCoro::Task<std::optional<NetWorthCoOwnerResult>> NetWorthCoOwnerDialog::ask(
    NetWorthCoOwnerDialogInput input, QWidget* parent, NetWorthCoOwnerSources sources)
{
    // The arguments are taken by value and moved on into the dialog, so nothing the caller holds
    // has to outlive the wait.
    auto* dialog = new NetWorthCoOwnerDialog(std::move(input), std::move(sources), parent);
    co_return co_await showAppDialog<NetWorthCoOwnerResult>(dialog);
}

} // namespace orvello
