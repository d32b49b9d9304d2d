/*
 * Keeps a member's own kit items and a group's suggested ones in step with two repository streams,
 * and runs the user actions that change them. start() subscribes; each snapshot passes through
 * applyPersonal or applySuggested, which store it and signal a change. An action that needs input
 * asks through a prompts_ callback, checks that the object still exists, writes through a copy of
 * the repository and reports failure in a banner. Actions never alter the item lists directly, so
 * an edit shows once the stream delivers it. The functions for grouping and wording work from
 * their arguments alone.
 */
#include "app/features/trip_admin/screens/individual_kit_list_state.h"

#include "app/features/trip_admin/models/kit_categories.h"
#include "app/features/trip_admin/models/kit_paste_import.h"
#include "app/features/trip_admin/screens/kit_item_dialogs.h"
#include "app/features/trip_admin/screens/kit_paste_dialog.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/core/plugin_names.h"
#include "platform/preferences/preferences.h"

#include <QPointer>

#include <algorithm>
#include <map>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Callers test the result for null before use, and then carry on without a stored setting.
std::shared_ptr<platform::Preferences> individualKitPreferences()
{
    return PlatformServices::get<platform::Preferences>(platform::plugins::kPreferences);
}

// An exception_ptr cannot be inspected directly, so the error is rethrown here and sorted by type.
// ServiceError is tried first so that its own message is the one shown.
QString individualKitErrorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const platform::ServiceError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached for a null pointer and for a thrown value that matches neither type above.
    return u"unknown error"_s;
}

// Groups items by their section name in the order the names first occur.
template <typename Item>
std::vector<KitSection<Item>> individualKitGroupInOrder(const std::vector<Item>& items)
{
    std::vector<KitSection<Item>> sections;
    // Maps a section name to its index in sections. An index stays valid when push_back
    // reallocates the vector, where a pointer or reference would not.
    std::map<QString, size_t> at;
    for (const Item& item : items) {
        const QString name = kitSectionName(item.category);
        // emplace leaves an existing entry alone, so it->second is the right index whether or not
        // the name is new. Items from sections A, B, A get indices 0, 1, 0: two sections result,
        // and the third item joins the first.
        const auto [it, added] = at.emplace(name, sections.size());
        if (added)
            sections.push_back({name, {}});
        sections[it->second].items.push_back(item);
    }
    return sections;
}

} // namespace

// Builds the callbacks that open real dialogs and banners. The parent is held in a QPointer, so a
// widget destroyed before a callback runs is seen as null instead of a dangling pointer.
IndividualKitListPrompts defaultIndividualKitListPrompts(QWidget* dialogParent)
{
    IndividualKitListPrompts prompts;
    const QPointer<QWidget> parent(dialogParent);
    prompts.editPersonal = [parent](std::optional<PersonalKitItem> item) {
        return editPersonalKitItem(parent, std::move(item));
    };
    prompts.editSuggested = [parent](std::optional<SuggestedKitItem> item) {
        return editSuggestedKitItem(parent, std::move(item));
    };
    // The captured parent is read before the co_await. A lambda coroutine's captures live in the
    // closure and not in the coroutine frame, so reading them after a suspension would need the
    // closure to be still alive.
    prompts.confirm = [parent](QString title, QString text, QString confirm) -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.title = std::move(title);
        options.message = std::move(text);
        options.confirmText = std::move(confirm);
        // Tests options.confirmText because confirm has just been moved from. The match is on the
        // button's wording: "Remove" gives a destructive dialog, "Accept" does not, so rewording
        // the remove button means changing this line too.
        options.destructive = options.confirmText == u"Remove"_s;
        options.parent = parent ? parent->window() : nullptr;
        const std::optional<bool> answer = co_await showConfirmDialog(std::move(options));
        // A dialog closed without an answer counts as a refusal.
        co_return answer.value_or(false);
    };
    prompts.pastePersonal = [parent] { return pastePersonalKitItems(parent); };
    prompts.pasteSuggested = [parent] { return pasteSuggestedKitItems(parent); };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    return prompts;
}

IndividualKitListState::IndividualKitListState(
    QString groupId, QString groupName, bool isAdmin, CurrentUserId currentUserId, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , groupName_(std::move(groupName))
    , isAdmin_(isAdmin)
    , userId_(signedInUserId(currentUserId))
    , repository_(currentUserId)
{
    // Single-shot timers give one new attempt per failure; if that attempt fails as well, its
    // error handler starts the timer again.
    for (QTimer* timer : {&personalRetry_, &suggestedRetry_}) {
        timer->setSingleShot(true);
        timer->setInterval(kRetryMs);
    }
    connect(&personalRetry_, &QTimer::timeout, this, &IndividualKitListState::subscribePersonal);
    connect(&suggestedRetry_, &QTimer::timeout, this, &IndividualKitListState::subscribeSuggested);
}

IndividualKitListState::~IndividualKitListState() = default;

// Calls after the first do nothing, so the streams are not subscribed twice.
void IndividualKitListState::start()
{
    if (started_)
        return;
    started_ = true;
    subscribeSuggested();
    subscribePersonal();
    runInBackground(loadPackedPref(), u"IndividualKitListState.loadPackedPref"_s);
}

// Runs from start() and again from the retry timer, so it has to cope with an earlier listener
// still being registered.
void IndividualKitListState::subscribePersonal()
{
    // The old listener goes first, so that two of them cannot deliver snapshots side by side.
    personalListener_.remove();
    // The stream may call back after this object is gone; the callbacks test this pointer before
    // touching it.
    const QPointer<IndividualKitListState> self(this);
    // What was shown stays while the stream is down; it is tried again
    // after every error.
    auto onError = [self](const docstore::StoreError& e) {
        // Logged before the check on self, so a failure is recorded even when the state no longer
        // exists.
        log::logFailure(log::ui(), u"IndividualKitListState.streamPersonalKitList", e);
        if (!self)
            return;
        self->setLoadError(e.message());
        // Starting a timer that is already running restarts it, so several errors in a row lead to
        // one retry, counted from the last of them.
        self->personalRetry_.start();
    };
    // Subscribing can throw a StoreError at once as well as report one later through the callback;
    // both take the same path to the retry.
    try {
        personalListener_ = repository_.streamPersonalKitList(
            groupId_, userId_,
            [self](const std::vector<PersonalKitItem>& items) {
                if (self)
                    self->applyPersonal(items);
            },
            onError);
    } catch (const docstore::StoreError& e) {
        onError(e);
    }
}

// Works like subscribePersonal, but the list belongs to the group, so no user id is passed. It has
// its own timer, so a failure here does not resubscribe the personal stream.
void IndividualKitListState::subscribeSuggested()
{
    suggestedListener_.remove();
    const QPointer<IndividualKitListState> self(this);
    auto onError = [self](const docstore::StoreError& e) {
        log::logFailure(log::ui(), u"IndividualKitListState.streamSuggestedKitList", e);
        if (!self)
            return;
        self->setLoadError(e.message());
        self->suggestedRetry_.start();
    };
    try {
        suggestedListener_ = repository_.streamSuggestedKitList(
            groupId_,
            [self](const std::vector<SuggestedKitItem>& items) {
                if (self)
                    self->applySuggested(items);
            },
            onError);
    } catch (const docstore::StoreError& e) {
        onError(e);
    }
}

// Both streams share this one text: a later error replaces an earlier one, and an empty string
// means there is nothing to report.
void IndividualKitListState::setLoadError(QString error)
{
    if (error == loadError_)
        return;
    loadError_ = std::move(error);
    emit loadErrorChanged();
}

void IndividualKitListState::applyPersonal(std::vector<PersonalKitItem> items)
{
    // A personal snapshot may clear the shared error only while the suggested stream is not
    // waiting to retry. If the suggested stream has failed and its timer is running, its message
    // stays although personal items arrive.
    if (!suggestedRetry_.isActive())
        setLoadError({});
    // The loaded flag matters for a first snapshot with no items: it equals the initial empty
    // list, yet must still signal so that the view can tell an empty list from one not yet loaded.
    if (items == personal_ && personalLoaded_)
        return;
    personalLoaded_ = true;
    personal_ = std::move(items);
    emit personalChanged();
}

// Mirrors applyPersonal, with the roles swapped: here the personal retry timer decides whether the
// shared error may be cleared.
void IndividualKitListState::applySuggested(std::vector<SuggestedKitItem> items)
{
    if (!personalRetry_.isActive())
        setLoadError({});
    if (items == suggested_ && suggestedLoaded_)
        return;
    suggestedLoaded_ = true;
    suggested_ = std::move(items);
    emit suggestedChanged();
}

// Used by both the stored preference and the toggle; the signal goes out only when the value
// differs.
void IndividualKitListState::applyPackedToBottom(bool on)
{
    if (on == packedToBottom_)
        return;
    packedToBottom_ = on;
    emit packedToBottomChanged();
}

void IndividualKitListState::setTab(Tab tab)
{
    if (tab == tab_)
        return;
    tab_ = tab;
    emit tabChanged();
}

QString IndividualKitListState::packedToggleTooltip() const
{
    return packedToBottom_ ? u"Packed items at bottom (on)"_s : u"Move packed items to bottom"_s;
}

int IndividualKitListState::packedCount() const
{
    return static_cast<int>(
        std::count_if(personal_.begin(), personal_.end(), [](const PersonalKitItem& i) { return i.isChecked; }));
}

QCoro::Task<> IndividualKitListState::loadPackedPref()
{
    // The store answers from memory; nothing to wait for, but the choice
    // still arrives after the screen has drawn, as a read would.
    const std::shared_ptr<platform::Preferences> prefs = individualKitPreferences();
    // With no stored value the choice falls back to off.
    if (prefs)
        applyPackedToBottom(prefs->getBool(kPackedToBottomKey).value_or(false));
    co_return;
}

QCoro::Task<> IndividualKitListState::togglePackedToBottom()
{
    // Flipped before the write, so the list reorders at once and does not wait for storage.
    applyPackedToBottom(!packedToBottom_);
    const std::shared_ptr<platform::Preferences> prefs = individualKitPreferences();
    if (!prefs)
        co_return;
    const bool on = packedToBottom_;
    try {
        // Nothing after this suspension reads the object, which is why no QPointer is held here,
        // unlike in the item actions.
        co_await prefs->setBool(kPackedToBottomKey, on);
    } catch (...) {
        // The list already shows the choice; it lasts until the screen closes.
        log::logFailure(log::ui(), u"IndividualKitListState.togglePackedToBottom", std::current_exception());
    }
}

// Does nothing when no banner callback is set; the callers have logged the error already. The text
// joins both parts, for example "Could not add the item: unknown error".
void IndividualKitListState::showFailure(const QString& what, std::exception_ptr error)
{
    if (!prompts_.showBanner)
        return;
    BannerRequest banner;
    banner.text = what + u": "_s + individualKitErrorText(error);
    banner.error = true;
    prompts_.showBanner(std::move(banner));
}

QCoro::Task<> IndividualKitListState::addPersonalItem()
{
    if (!prompts_.editPersonal)
        co_return;
    // The state can be destroyed while the dialog is open. The coroutine goes on regardless, so
    // members may be used after a co_await only once this pointer has been checked.
    const QPointer<IndividualKitListState> self(this);
    // Passing nullopt asks the dialog for a new item; an empty result means it was cancelled.
    const std::optional<PersonalKitItem> item = co_await prompts_.editPersonal(std::nullopt);
    if (!self || !item)
        co_return;
    // The copy lives in the coroutine frame, so it outlasts this object if the screen closes while
    // the write is suspended.
    const TripAdminRepository repository = repository_;
    try {
        // The result is dropped on purpose: the new item reaches the list through the personal
        // stream.
        static_cast<void>(co_await repository.addPersonalKitItem(groupId_, userId_, *item));
    } catch (...) {
        log::logFailure(log::ui(), u"IndividualKitListState.addPersonalItem", std::current_exception());
        if (self)
            self->showFailure(u"Could not add the item"_s, std::current_exception());
    }
}

// The item is taken by value because personal_ may be replaced by a snapshot during the dialog,
// which would leave a reference into it dangling.
QCoro::Task<> IndividualKitListState::editPersonalItem(PersonalKitItem item)
{
    if (!prompts_.editPersonal)
        co_return;
    const QPointer<IndividualKitListState> self(this);
    const std::optional<PersonalKitItem> edited = co_await prompts_.editPersonal(item);
    if (!self || !edited)
        co_return;
    // The dialog changes the name, category and notes only: a tick that
    // arrived while it was open (from another device) is kept, not undone
    // by the packed state the dialog opened with.
    PersonalKitItem latest = *edited;
    // Looked up after the dialog closes, so the search sees the newest snapshot and not the one
    // the dialog started from.
    const auto current = std::find_if(
        personal_.begin(), personal_.end(), [&](const PersonalKitItem& i) { return i.id == edited->id; });
    // If the id is no longer in the list, latest remains the dialog's own result and is sent as it
    // is.
    if (current != personal_.end()) {
        latest = *current;
        latest.title = edited->title;
        latest.category = edited->category;
        latest.notes = edited->notes;
    }
    const TripAdminRepository repository = repository_;
    try {
        co_await repository.updatePersonalKitItem(groupId_, userId_, latest);
    } catch (...) {
        log::logFailure(log::ui(), u"IndividualKitListState.editPersonalItem", std::current_exception());
        if (self)
            self->showFailure(u"Could not save the item"_s, std::current_exception());
    }
}

// The title serves only for the messages; the write uses the id, so a rename during the dialog
// does not affect which item is removed.
QCoro::Task<> IndividualKitListState::deletePersonalItem(PersonalKitItem item)
{
    if (!prompts_.confirm)
        co_return;
    const QPointer<IndividualKitListState> self(this);
    const QString text = u"\""_s + item.title + u"\" will be removed from your kit list."_s;
    // The default confirm callback recognises this exact button text and marks the dialog as
    // destructive.
    const bool confirmed = co_await prompts_.confirm(u"Remove item?"_s, text, u"Remove"_s);
    if (!self || !confirmed)
        co_return;
    const TripAdminRepository repository = repository_;
    try {
        co_await repository.deletePersonalKitItem(groupId_, userId_, item.id);
    } catch (...) {
        log::logFailure(log::ui(), u"IndividualKitListState.deletePersonalItem", std::current_exception());
        if (self)
            self->showFailure(u"Could not remove the item"_s, std::current_exception());
    }
}

// The new value comes from the item passed in, not from personal_. Two quick calls with the same
// unpacked item therefore both write true, and do not flip it back.
QCoro::Task<> IndividualKitListState::togglePersonalItem(PersonalKitItem item)
{
    // The box shows what the stream delivers after the write, not a guess.
    const QPointer<IndividualKitListState> self(this);
    const TripAdminRepository repository = repository_;
    try {
        co_await repository.togglePersonalKitItemChecked(groupId_, userId_, item.id, !item.isChecked);
    } catch (...) {
        log::logFailure(log::ui(), u"IndividualKitListState.togglePersonalItem", std::current_exception());
        if (self)
            self->showFailure(u"Could not update "_s + item.title, std::current_exception());
    }
}

QCoro::Task<> IndividualKitListState::addOrEditSuggested(std::optional<SuggestedKitItem> item)
{
    // The role is checked here as well as wherever the buttons are offered, so a stray call by a
    // non-admin opens no dialog and writes nothing.
    if (!isAdmin_ || !prompts_.editSuggested)
        co_return;
    const QPointer<IndividualKitListState> self(this);
    // Recorded before item is moved into the dialog; the choice between adding and updating
    // depends on it later.
    const bool creating = !item.has_value();
    const std::optional<SuggestedKitItem> edited = co_await prompts_.editSuggested(std::move(item));
    if (!self || !edited)
        co_return;
    const TripAdminRepository repository = repository_;
    try {
        if (creating)
            static_cast<void>(co_await repository.addSuggestedKitItem(groupId_, *edited));
        else
            co_await repository.updateSuggestedKitItem(groupId_, *edited);
    } catch (...) {
        log::logFailure(log::ui(), u"IndividualKitListState.addOrEditSuggested", std::current_exception());
        if (self)
            self->showFailure(u"Could not save the suggested item"_s, std::current_exception());
    }
}

QCoro::Task<> IndividualKitListState::deleteSuggested(SuggestedKitItem item)
{
    if (!isAdmin_ || !prompts_.confirm)
        co_return;
    const QPointer<IndividualKitListState> self(this);
    const QString text = u"\""_s + item.title + u"\" will be removed from the suggested list."_s;
    const bool confirmed = co_await prompts_.confirm(u"Remove item?"_s, text, u"Remove"_s);
    if (!self || !confirmed)
        co_return;
    const TripAdminRepository repository = repository_;
    try {
        co_await repository.deleteSuggestedKitItem(groupId_, item.id);
    } catch (...) {
        log::logFailure(log::ui(), u"IndividualKitListState.deleteSuggested", std::current_exception());
        if (self)
            self->showFailure(u"Could not remove the item"_s, std::current_exception());
    }
}

// Open to every member, not just admins, because it writes to the caller's own list.
QCoro::Task<> IndividualKitListState::acceptSuggestedList()
{
    if (suggested_.empty() || !prompts_.confirm)
        co_return;
    const QPointer<IndividualKitListState> self(this);
    // The number is taken when the dialog opens. With 5 items then and 6 by the time of the
    // answer, the text said 5 and 6 are passed on.
    const QString text = acceptText(static_cast<qsizetype>(suggested_.size()));
    const bool confirmed = co_await prompts_.confirm(u"Accept suggested kit list?"_s, text, u"Accept"_s);
    if (!self || !confirmed)
        co_return;
    // The list as it is shown now: an admin's change while the dialog was
    // open has reached the screen, and what the person sees is what comes.
    std::vector<SuggestedKitItem> shown = suggested_;
    const TripAdminRepository repository = repository_;
    try {
        static_cast<void>(co_await repository.acceptSuggestedKitList(groupId_, userId_, std::move(shown)));
    } catch (...) {
        log::logFailure(log::ui(), u"IndividualKitListState.acceptSuggestedList", std::current_exception());
        if (self)
            self->showFailure(u"Could not accept the suggested list"_s, std::current_exception());
        // Leaving here keeps the person on the current tab after a failure.
        co_return;
    }
    // Switches only after the write has succeeded, and checks self again because the object may
    // have gone during that second wait.
    if (self)
        self->setTab(Tab::myKit);
}

QCoro::Task<> IndividualKitListState::pastePersonalItems()
{
    if (!prompts_.pastePersonal)
        co_return;
    const QPointer<IndividualKitListState> self(this);
    std::optional<std::vector<PersonalKitItem>> items = co_await prompts_.pastePersonal();
    // A cancelled dialog and a paste that gave no items end the same way, with no write and no
    // banner.
    if (!self || !items || items->empty())
        co_return;
    // Counted now because the vector is moved into the batch call, and the banner needs the number
    // afterwards.
    const qsizetype count = static_cast<qsizetype>(items->size());
    const TripAdminRepository repository = repository_;
    try {
        co_await repository.addPersonalKitItemsBatch(groupId_, userId_, std::move(*items));
    } catch (...) {
        log::logFailure(log::ui(), u"IndividualKitListState.pastePersonalItems", std::current_exception());
        if (self)
            self->showFailure(u"Could not add the pasted items"_s, std::current_exception());
        // Without this return the success banner would follow the failure banner.
        co_return;
    }
    // A second check is needed after the write, since the one above covers only the dialog.
    if (self && self->prompts_.showBanner) {
        BannerRequest banner;
        banner.text = pastedText(count, false);
        self->prompts_.showBanner(std::move(banner));
    }
}

// The admin counterpart of pastePersonalItems: it takes the same steps, with the role check in
// front and no user id in the write.
QCoro::Task<> IndividualKitListState::pasteSuggestedItems()
{
    if (!isAdmin_ || !prompts_.pasteSuggested)
        co_return;
    const QPointer<IndividualKitListState> self(this);
    std::optional<std::vector<SuggestedKitItem>> items = co_await prompts_.pasteSuggested();
    if (!self || !items || items->empty())
        co_return;
    // Taken before the move below, for the banner.
    const qsizetype count = static_cast<qsizetype>(items->size());
    const TripAdminRepository repository = repository_;
    try {
        co_await repository.addSuggestedKitItemsBatch(groupId_, std::move(*items));
    } catch (...) {
        log::logFailure(log::ui(), u"IndividualKitListState.pasteSuggestedItems", std::current_exception());
        if (self)
            self->showFailure(u"Could not add the pasted items"_s, std::current_exception());
        co_return;
    }
    if (self && self->prompts_.showBanner) {
        BannerRequest banner;
        banner.text = pastedText(count, true);
        self->prompts_.showBanner(std::move(banner));
    }
}

// ---- rules ----

std::vector<PersonalKitSection> IndividualKitListState::personalSections(
    const std::vector<PersonalKitItem>& items, bool packedToBottom)
{
    std::vector<PersonalKitSection> sections = individualKitGroupInOrder(items);
    if (packedToBottom) {
        // Partitions inside each section, so section order does not change even when a whole
        // section is packed. Being stable, it keeps the order within both halves: tent (packed),
        // rope, mug (packed), map becomes rope, map, tent, mug.
        for (PersonalKitSection& section : sections)
            std::stable_partition(section.items.begin(), section.items.end(),
                [](const PersonalKitItem& i) { return !i.isChecked; });
    }
    return sections;
}

// Orders sections in two passes, first the known categories in their fixed order, then the others
// by first occurrence. With known categories A and B, items arriving in sections X, B, A come out
// as A, B, X.
std::vector<SuggestedKitSection> IndividualKitListState::suggestedSections(const std::vector<SuggestedKitItem>& items)
{
    std::vector<SuggestedKitSection> inOrder = individualKitGroupInOrder(items);
    std::vector<SuggestedKitSection> sections;
    sections.reserve(inOrder.size());
    const QStringList& categories = kitCategories();
    for (const QString& category : categories) {
        const auto it = std::find_if(
            inOrder.begin(), inOrder.end(), [&](const SuggestedKitSection& s) { return s.name == category; });
        // Known categories without items are left out, so no empty section is returned.
        if (it != inOrder.end())
            sections.push_back(*it);
    }
    for (const SuggestedKitSection& section : inOrder) {
        // Skips what the first pass has already copied; otherwise known sections would appear
        // twice.
        if (!categories.contains(section.name))
            sections.push_back(section);
    }
    return sections;
}

QString IndividualKitListState::titleText(const QString& groupName) { return groupName + u" \u2014 Kit List"_s; }

// For example, 3 and 12 give "3 / 12 packed"; a total of 0 needs no special case, as nothing is
// divided.
QString IndividualKitListState::packedText(int packed, int total)
{
    return QString::number(packed) + u" / "_s + QString::number(total) + u" packed"_s;
}

QString IndividualKitListState::acceptText(qsizetype count)
{
    return kitItemCount(count)
        + u" will be added to your personal kit list. Items you already have will be skipped."_s;
}

QString IndividualKitListState::pastedText(qsizetype count, bool suggested)
{
    // The flag selects only the ending, so both paste actions share the count wording.
    return u"Added "_s + kitItemCount(count) + (suggested ? u" to suggested list."_s : u" to your kit."_s);
}

QString IndividualKitListState::personalEmptyText()
{
    return u"Your personal kit list is empty.\nAccept the suggested list or tap + to add items."_s;
}

// Only admins are told about adding items, in line with the role checks in the methods that change
// the suggested list.
QString IndividualKitListState::suggestedEmptyText(bool isAdmin)
{
    return isAdmin ? u"No suggested items yet.\nTap + to add items members should bring."_s
                   : u"No suggested kit items have been added yet."_s;
}

// These texts restate rules kept in code, such as the order set by personalSections and the
// admin-only changes to suggested items, so a change there needs a matching change here.
std::vector<HelpSection> IndividualKitListState::helpSections()
{
    return {
        {u"backpack"_s, u"My Kit"_s,
            u"Your own packing list for this trip; nobody else sees it. Tick items as you pack them, and use the "
            "toolbar button to move packed items to the bottom of each category."_s},
        {u"checklist"_s, u"Suggested"_s,
            u"The list the group's admins suggest everyone brings. \"Accept all to my kit list\" copies it into "
            "My Kit, skipping items you already have. Admins add, edit and remove suggested items."_s},
        {u"content_paste"_s, u"Paste items"_s,
            u"Add many items at once: one per line, as Name | Category | Notes. Category and notes are "
            "optional, and lines starting with # are ignored."_s},
    };
}

} // namespace orvello
