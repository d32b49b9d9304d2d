/*
 * Runs the logic of one idea list: it streams the ideas, saves, edits, deletes and converts them,
 * and feeds a list model that tells the view what changed. After start(), ideas arrive through a
 * subscription that renews itself after an error. The user's actions are coroutines that write to
 * the backend and leave the cached ideas alone, so a change shows once the stream delivers it. The
 * state can be destroyed while one is suspended, so they keep their own reference to the backend
 * and look at a QPointer before touching members.
 */
#include "app/features/ideas/screens/idea_list_detail_state.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Makes blank optional input absent instead of an empty string: "  home " gives "home", while "
// " gives nullopt.
std::optional<QString> presentOrNothing(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A plain function, not a capturing lambda: the coroutine outlives the
// callable that starts it.
QCoro::Task<bool> writeEdit(
    std::shared_ptr<IdeaListDetailBackend> backend, QString listId, QString ideaId, IdeaEdit edit)
{
    // The parameters are taken by value so that the coroutine frame owns them; references could
    // dangle once the caller has moved on. A blank idea returns false before anything is written,
    // the same answer as a failed write.
    const QString text = edit.idea.trimmed();
    if (text.isEmpty())
        co_return false;
    const std::optional<QString> context = presentOrNothing(edit.context);
    const std::optional<QString> tag = presentOrNothing(edit.tag);
    try {
        co_await backend->updateIdea(listId, ideaId, text, context, tag);
    } catch (const std::exception& e) {
        // The dialog stays open, unchanged.
        log::logFailure(log::ui(), u"IdeaListDetailState.edit", e);
        co_return false;
    }
    co_return true;
}

} // namespace

// Picks the first usable name: display name, then email, each trimmed. A display name of only
// spaces counts as missing, so the email is used. With neither, or no user, the result is nullopt
// and the caller picks the fallback.
std::optional<QString> ideaAuthorName(const std::optional<User>& user)
{
    if (!user)
        return std::nullopt;
    if (user->displayName && !user->displayName->trimmed().isEmpty())
        return user->displayName->trimmed();
    if (!user->email.trimmed().isEmpty())
        return user->email.trimmed();
    return std::nullopt;
}

std::vector<HelpSection> ideaListDetailHelp()
{
    // The list has no statuses and no filters: the first and third entries
    // say what it does instead.
    return {
        {u"lightbulb"_s, u"Adding Ideas"_s,
            u"Tap + to capture a new idea. Optionally add a description, tags, and context notes. "
            u"New ideas appear at the top of the list."_s},
        {u"thumb_up"_s, u"Reactions"_s,
            u"Tap the thumbs-up or thumbs-down icon on any idea to vote. Reactions help surface the strongest "
            u"suggestions when collaborating with others."_s},
        {u"label"_s, u"Tags"_s,
            u"Tags are suggested after you save your first idea. Add tags to group related ideas and show at a "
            u"glance what each one is about."_s},
        {u"add_task"_s, u"Converting to a Task"_s,
            u"Tap the convert icon on any idea to create a to-do task from it in your linked list. A \"Converted\" "
            u"badge appears on the idea once it has been actioned."_s},
        {u"edit"_s, u"Editing & Deleting"_s,
            u"Tap the edit icon on any card to update it. Use the card menu to delete an idea \u2014 deleted ideas "
            u"cannot be recovered."_s},
    };
}

// ---- State ----

IdeaListDetailState::IdeaListDetailState(
    IdeaList list, bool complete, std::unique_ptr<IdeaListDetailBackend> backend, QObject* parent)
    : QObject(parent)
    , list_(std::move(list))
    , complete_(complete)
    , backend_(std::move(backend))
{
    // One failure leads to one retry after kResubscribeMs. The old listener is removed first,
    // otherwise it could go on delivering beside the new one. If the new stream fails too,
    // streamFailed() starts the timer again, so retries continue at that interval.
    resubscribe_.setSingleShot(true);
    resubscribe_.setInterval(kResubscribeMs);
    connect(&resubscribe_, &QTimer::timeout, this, [this] {
        ideasListener_.remove();
        subscribe();
    });
}

IdeaListDetailState::~IdeaListDetailState() = default;

// Has an effect once; the flag keeps a second call from opening another subscription. The name and
// tag loads run in the background, so neither holds up the ideas.
void IdeaListDetailState::start()
{
    if (started_)
        return;
    started_ = true;
    uid_ = backend_->currentUserId();
    runInBackground(loadAuthorName(), u"IdeaListDetailState.loadAuthorName"_s);
    runInBackground(loadTags(), u"IdeaListDetailState.loadTags"_s);
    subscribe();
}

void IdeaListDetailState::subscribe()
{
    // The callbacks may fire after this object is gone, so they capture a guarded pointer instead
    // of this.
    const QPointer<IdeaListDetailState> self(this);
    ++subscriptions_;
    ideasListener_ = backend_->streamIdeas(
        list_.id,
        [self](std::vector<Idea> ideas) {
            if (self)
                self->applyIdeas(std::move(ideas));
        },
        [self](QString error) {
            if (self)
                self->streamFailed(error);
        });
}

void IdeaListDetailState::streamFailed(const QString& error)
{
    log::logFailure(log::ui(), u"IdeaListDetailState.streamIdeas", error);
    // The last ideas stay on screen meanwhile; a burst of errors asks once.
    if (!resubscribe_.isActive())
        resubscribe_.start();
}

void IdeaListDetailState::applyIdeas(std::vector<Idea> ideas)
{
    // Each delivery replaces the whole list; nothing is merged with the previous ideas.
    ideas_ = std::move(ideas);
    emit ideasChanged();
}

QCoro::Task<> IdeaListDetailState::loadAuthorName()
{
    const QPointer<IdeaListDetailState> self(this);
    // The local shared_ptr keeps the backend alive across the wait, even if the state, and with it
    // backend_, is destroyed.
    const std::shared_ptr<IdeaListDetailBackend> backend = backend_;
    const std::optional<User> user = co_await backend->currentUser();
    if (!self)
        co_return;
    // A save may have found the name during the wait through authorForSave(); the first one found
    // is kept.
    if (const std::optional<QString> name = ideaAuthorName(user); name && !authorName_)
        authorName_ = name;
}

// Gives save() a name to store. A cached name returns without a backend call; otherwise the user
// is asked for again and the result is cached for later saves.
QCoro::Task<QString> IdeaListDetailState::authorForSave()
{
    if (authorName_) {
        QString known = *authorName_;
        co_return known;
    }
    // The load begun at the start has not come back (or found nothing): ask
    // again and wait, so no idea is stored under a placeholder.
    const QPointer<IdeaListDetailState> self(this);
    const std::shared_ptr<IdeaListDetailBackend> backend = backend_;
    std::optional<User> user;
    try {
        user = co_await backend->currentUser();
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"IdeaListDetailState.authorForSave", e);
    }
    // After a failed lookup the user is still empty, so this yields nullopt and the idea is stored
    // under kUnknownAuthor. That fallback is not cached, so the next save asks again.
    std::optional<QString> name = ideaAuthorName(user);
    if (self && name && !authorName_)
        authorName_ = name;
    QString chosen = name.value_or(kUnknownAuthor);
    co_return chosen;
}

// Runs at the start and again after each successful save, since a new idea may have brought a new
// tag.
QCoro::Task<> IdeaListDetailState::loadTags()
{
    const QPointer<IdeaListDetailState> self(this);
    const std::shared_ptr<IdeaListDetailBackend> backend = backend_;
    const QString listId = list_.id;
    const QStringList tags = co_await backend->getTagsForList(listId);
    if (!self)
        co_return;
    tags_ = tags;
    emit formChanged();
}

void IdeaListDetailState::expand()
{
    // Returning early keeps formChanged from firing when nothing changed.
    if (expanded_)
        return;
    expanded_ = true;
    emit formChanged();
}

void IdeaListDetailState::pickTag(const QString& tag)
{
    // The picked tag replaces whatever was typed; it is not appended.
    tagText_ = tag;
    emit formChanged();
}

// Stores the typed idea and returns whether the backend accepted it. It returns false without a
// write when another save is running or the idea is blank.
QCoro::Task<bool> IdeaListDetailState::save()
{
    if (saving_)
        co_return false;
    const QString idea = ideaText_.trimmed();
    if (idea.isEmpty())
        co_return false;
    // Set before the first co_await, so a second call made while this one is suspended stops at
    // the check above.
    saving_ = true;
    emit formChanged();

    const QPointer<IdeaListDetailState> self(this);
    const std::shared_ptr<IdeaListDetailBackend> backend = backend_;
    const QString listId = list_.id;
    // The texts are read before the first suspension, because the members may be gone afterwards.
    // The write uses these copies and goes ahead even if the state is destroyed while the author
    // is looked up.
    const std::optional<QString> context = presentOrNothing(contextText_);
    const std::optional<QString> tag = presentOrNothing(tagText_);
    bool stored = false;
    try {
        const QString author = co_await authorForSave();
        static_cast<void>(co_await backend->addIdea(listId, idea, context, tag, author));
        stored = true;
    } catch (const std::exception& e) {
        // The typed text stays for another try; nothing is shown.
        log::logFailure(log::ui(), u"IdeaListDetailState.save", e);
    }
    // With the state gone there is no form to reset, but the caller still learns whether the idea
    // was stored.
    if (!self)
        co_return stored;
    saving_ = false;
    if (stored) {
        ideaText_.clear();
        contextText_.clear();
        tagText_.clear();
        expanded_ = false;
    }
    // Emitted on failure as well, because saving_ has changed back and the form has to reflect
    // that.
    emit formChanged();
    if (stored) {
        banner(u"Idea saved \u2713"_s, std::chrono::milliseconds(2000));
        runInBackground(loadTags(), u"IdeaListDetailState.loadTags"_s);
    }
    co_return stored;
}

// Sends the vote without changing ideas_; the new reaction shows when the stream delivers the
// updated idea. On failure the cards stay as they were.
QCoro::Task<> IdeaListDetailState::toggleReaction(Idea idea, bool thumbsUp)
{
    const std::shared_ptr<IdeaListDetailBackend> backend = backend_;
    const QString listId = list_.id;
    try {
        co_await backend->toggleReaction(listId, idea.id, thumbsUp);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"IdeaListDetailState.toggleReaction", e);
    }
}

QCoro::Task<> IdeaListDetailState::edit(Idea idea)
{
    if (!prompts_.editIdea)
        co_return;
    const std::shared_ptr<IdeaListDetailBackend> backend = backend_;
    const QString listId = list_.id;
    const QString ideaId = idea.id;
    // The dialog receives this callable and may run it several times, for instance after a write
    // that returned false. It captures copies and not this, so it works even if the state goes
    // away while the dialog is open.
    std::function<QCoro::Task<bool>(IdeaEdit)> write = [backend, listId, ideaId](IdeaEdit e) {
        return writeEdit(backend, listId, ideaId, std::move(e));
    };
    // Copied out of prompts_ so that the callable outlives the state while its coroutine is
    // suspended.
    const auto prompt = prompts_.editIdea;
    co_await prompt(std::move(idea), std::move(write));
}

QCoro::Task<> IdeaListDetailState::remove(Idea idea)
{
    // Without a way to ask, nothing is deleted.
    if (!prompts_.confirmRemove)
        co_return;
    const QPointer<IdeaListDetailState> self(this);
    const std::shared_ptr<IdeaListDetailBackend> backend = backend_;
    const QString listId = list_.id;
    const auto prompt = prompts_.confirmRemove;
    const bool confirmed = co_await prompt(idea);
    // The delete needs both a confirmation and a living state; if the screen closed while the
    // question was open, the idea stays.
    if (!self || !confirmed)
        co_return;
    try {
        co_await backend->deleteIdea(listId, idea.id);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"IdeaListDetailState.remove", e);
    }
}

// Turns an idea into a task in a to-do list the user picks. The order is fixed: load the lists,
// ask, create the task, then mark the idea, because marking needs the new task's id.
QCoro::Task<> IdeaListDetailState::convert(Idea idea)
{
    // A converted idea stops here, so it does not produce a second task.
    if (idea.isConverted())
        co_return;
    const QPointer<IdeaListDetailState> self(this);
    const std::shared_ptr<IdeaListDetailBackend> backend = backend_;
    const QString listId = list_.id;
    QList<TodoListSummary> lists;
    try {
        lists = co_await backend->getTodoLists();
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"IdeaListDetailState.convert", e);
        co_return;
    }
    if (!self)
        co_return;
    // Checked before the prompt, so the user gets an explanation instead of an empty choice.
    if (lists.isEmpty()) {
        banner(u"No to-do lists found \u2014 create one first."_s, std::chrono::milliseconds(4000));
        co_return;
    }
    if (!prompts_.pickTodoList)
        co_return;
    const auto prompt = prompts_.pickTodoList;
    const std::optional<TodoListSummary> chosen = co_await prompt(idea, lists);
    if (!self || !chosen)
        co_return;
    try {
        // The idea's context becomes the task description; a missing or blank one gives a task
        // without a description.
        const std::optional<QString> description = presentOrNothing(idea.context.value_or(QString()));
        const QString taskId = co_await backend->createTask(chosen->id, idea.idea, description);
        // Marked even when the screen closed meanwhile: the task exists, and
        // an unmarked idea would offer the conversion again.
        co_await backend->markConverted(listId, idea.id, chosen->id, taskId);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"IdeaListDetailState.convert", e);
        co_return;
    }
    if (self)
        banner(u"Added to \""_s + chosen->name + u"\" \u2713"_s, std::chrono::milliseconds(4000));
}

QCoro::Task<IdeaList> IdeaListDetailState::fullList()
{
    // The backend is read only while the list is incomplete. A successful read sets complete_, so
    // later calls skip it; an empty answer leaves the flag false and the next call tries again.
    // Exceptions pass to the caller, as there is no catch here.
    if (!complete_) {
        const QPointer<IdeaListDetailState> self(this);
        const std::shared_ptr<IdeaListDetailBackend> backend = backend_;
        const QString listId = list_.id;
        const std::optional<IdeaList> read = co_await backend->getList(listId);
        if (self && read) {
            // The title stays the one the screen opened with.
            const QString name = list_.name;
            list_ = *read;
            list_.name = name;
            complete_ = true;
        }
    }
    IdeaList shown = list_;
    co_return shown;
}

void IdeaListDetailState::banner(const QString& text, std::chrono::milliseconds duration)
{
    BannerRequest request;
    request.text = text;
    request.duration = duration;
    // A view that supplies showBanner gets the request; otherwise it goes to the shared queue.
    if (prompts_.showBanner)
        prompts_.showBanner(std::move(request));
    else
        BannerQueue::instance().show(std::move(request));
}

// ---- Model ----

IdeaListModel::IdeaListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// Chooses between a full reset and row updates. If the ids match in number and order, only changed
// rows are announced: a new vote on b in a, b, c gives one dataChanged for row 1. A new idea n in
// front makes four rows against three and resets the model.
void IdeaListModel::setIdeas(const std::vector<Idea>& ideas)
{
    const bool sameRows = ideas.size() == ideas_.size()
        && std::equal(ideas.begin(), ideas.end(), ideas_.begin(),
            [](const Idea& a, const Idea& b) { return a.id == b.id; });
    if (!sameRows) {
        // Views drop their selection and current item on a reset, which is why unchanged rows
        // avoid this path. The begin and end calls must enclose the assignment, as Qt requires.
        beginResetModel();
        ideas_ = ideas;
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < ideas.size(); ++i) {
        if (ideas[i] == ideas_[i])
            continue;
        ideas_[i] = ideas[i];
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
}

// Returns null for a row out of range. The pointer refers into ideas_ and may dangle after the
// next setIdeas(), so copy the idea before keeping it or waiting.
const Idea* IdeaListModel::ideaAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return &ideas_[static_cast<std::size_t>(row)];
}

int IdeaListModel::rowCount(const QModelIndex& parent) const
{
    // Items in a flat list have no children, so a valid parent reports zero rows.
    return parent.isValid() ? 0 : static_cast<int>(ideas_.size());
}

QVariant IdeaListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, so ideaAt() returns null and the result is an empty QVariant.
    const Idea* idea = ideaAt(index.row());
    if (!idea)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return idea->idea;
    case IdeaRole:
        return QVariant::fromValue(*idea);
    case MineUpRole:
        // The user's own vote is worked out from the idea's voter ids. With no user id the answer
        // is false, without looking for an empty id among them.
        return !uid_.isEmpty() && idea->thumbsUp.contains(uid_);
    case MineDownRole:
        return !uid_.isEmpty() && idea->thumbsDown.contains(uid_);
    default:
        return {};
    }
}

} // namespace orvello
