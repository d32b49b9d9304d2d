/*
 * Loads one agenda item with its members and linked bookings, follows its comments, and carries
 * out votes, comments and deletions. start() runs the first load and subscribes to the comments;
 * each reload() that counts replaces data_ as a whole and emits loadChanged(), and the accessors
 * derive names, texts and rights from it. Comments travel apart from that, through the stream into
 * comments_. The state may be destroyed while a coroutine waits, so the coroutines work on local
 * copies of the repository and ids, and check a QPointer before touching members after a co_await.
 */
#include "app/features/agenda/screens/agenda_item_detail_state.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression& agendaDetailLinkPattern()
{
    // The match runs up to the next whitespace, so punctuation directly after a link counts as
    // part of it.
    static const QRegularExpression pattern(u"https?://[^\\s]+"_s, QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A booking that cannot be read leaves its member without an entry, which
// the member's row shows as it shows a missing one.
QCoro::Task<> agendaDetailReadBooking(QString groupId, QString memberId, QString bookingId,
    std::map<QString, std::optional<TripBooking>>& out)
{
    // out refers to a map in the caller's frame, so the caller has to await this task before that
    // map goes away. Catching here keeps one failed booking from failing the whole load.
    try {
        const TripAdminRepository trips;
        std::optional<TripBooking> booking = co_await trips.getBooking(groupId, memberId, bookingId);
        out[memberId] = std::move(booking);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AgendaItemDetailState.readBooking", e);
    }
}

} // namespace

// Cuts the text at each link so that the runs, joined in order, give the text back. With 20
// characters and a link at positions 4 to 14, the runs are 0 to 3, the link, and 15 to 19. Empty
// text gives no runs.
std::vector<AgendaTextRun> agendaTextRuns(const QString& text)
{
    std::vector<AgendaTextRun> runs;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = agendaDetailLinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Skips the empty run that a link at the very start would otherwise produce.
        if (match.capturedStart() > from)
            runs.push_back({text.mid(from, match.capturedStart() - from), false});
        runs.push_back({match.captured(), true});
        from = match.capturedEnd();
    }
    if (from < text.size())
        runs.push_back({text.mid(from), false});
    return runs;
}

std::optional<QString> agendaFirstLink(const QString& text)
{
    const QRegularExpressionMatch match = agendaDetailLinkPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured();
}

// A null user, a missing name and a blank name all fall back to the first six characters of the
// uid, or all of it if shorter.
QString agendaNameOrShortId(const User* user, const QString& uid)
{
    if (user && user->displayName && !user->displayName->trimmed().isEmpty())
        return user->displayName->trimmed();
    return uid.left(6);
}

// An end time without a start time gives no text at all.
std::optional<QString> agendaDetailTimeText(const AgendaItem& item)
{
    if (!item.startTime)
        return std::nullopt;
    if (!item.endTime)
        return *item.startTime;
    return *item.startTime + u" – "_s + *item.endTime;
}

QString agendaVoteEmoji(AgendaVoteValue vote)
{
    switch (vote) {
    case AgendaVoteValue::interested:
        return u"👍"_s;
    case AgendaVoteValue::mustDo:
        return u"⭐"_s;
    case AgendaVoteValue::declined:
        return u"👎"_s;
    }
    // Reached only by a value outside the three enumerators, such as a bad cast.
    return u"👍"_s;
}

std::optional<QString> agendaBudgetText(const AgendaItem& item)
{
    if (!item.estimatedCost)
        return std::nullopt;
    // A code stored as " EUR " becomes the prefix "EUR ", while a blank one counts as no code.
    const QString code = item.costCurrency.value_or(QString()).trimmed();
    // Without a code the figure stands alone rather than behind a blank.
    return formatMoney(code.isEmpty() ? QString() : code + u" "_s, *item.estimatedCost);
}

// ---- State ----

AgendaItemDetailState::AgendaItemDetailState(AgendaItemDetailArgs args, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , repo_(args_.groupId)
{
}

AgendaItemDetailState::~AgendaItemDetailState() = default;

void AgendaItemDetailState::start()
{
    // A second call would add another LiveReload and subscribe to the comments again.
    if (started_)
        return;
    started_ = true;
    // Has to exist before the first reload, because watchItem() does nothing while live_ is null.
    live_ = new LiveReload([this] { runInBackground(reload(true), u"AgendaItemDetailState.reload"_s); }, this);
    // A dialog over the page (the edit form, the agree dialog, a link)
    // keeps what it was opened with; the change is shown once it closes.
    live_->setEditingWhile([] { return QApplication::activeModalWidget() != nullptr; });
    runInBackground(reload(), u"AgendaItemDetailState.reload"_s);
    subscribeComments();
}

// Runs after each successful load, even one that found no item. The isWatching() test keeps
// repeated reloads from adding a second listener under the same key.
void AgendaItemDetailState::watchItem()
{
    if (!live_)
        return;
    try {
        const bool first = !live_->isWatching(u"item"_s);
        if (first)
            live_->watch(repo_.item(args_.itemId), u"item"_s);
        // The listener's first answer may come after this read and hold a
        // change the read missed (a copy kept on this computer, say).
        live_->markRead();
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AgendaItemDetailState.watchItem", e);
    }
}

void AgendaItemDetailState::subscribeComments()
{
    // The callback may fire after the state is gone, so it goes through a guarded pointer rather
    // than a bare this.
    const QPointer<AgendaItemDetailState> self(this);
    commentsListener_ = repo_.streamComments(
        args_.itemId,
        [self](std::vector<AgendaComment> comments) {
            if (self)
                self->applyComments(std::move(comments));
        },
        [](const docstore::StoreError& error) {
            // The comments shown so far stay; the next page opening asks again.
            log::logFailure(log::ui(), u"AgendaItemDetailState.streamComments", error);
        });
}

void AgendaItemDetailState::applyComments(std::vector<AgendaComment> comments)
{
    comments_ = std::move(comments);
    emit commentsChanged();
}

QCoro::Task<> AgendaItemDetailState::reload(bool quiet)
{
    const QPointer<AgendaItemDetailState> self(this);
    // Numbers the loads so that only the newest may store its result. If load 1 is still waiting
    // when a vote starts load 2, load 1 finds 1 != 2 on its return and drops what it read.
    const int generation = ++loadGeneration_;
    // Quiet holds only while an item is on show. A reload that overtakes a loading one must not be
    // quiet: the older load will be dropped, and a quiet failure would return with loading_ still
    // true.
    quiet = quiet && !loading_ && data_ && data_->item;
    if (!quiet) {
        loading_ = true;
        emit loadChanged();
    }

    const AgendaRepository repo = repo_;
    const QString groupId = args_.groupId;
    const QString itemId = args_.itemId;
    const QStringList memberIds = args_.memberIds;
    AgendaItemDetailData loaded;
    bool failed = false;
    try {
        const UserRepository users;
        std::exception_ptr failure;
        // The item and the members are read together.
        QCoro::Task<> itemRead = collect(repo.getItem(itemId), loaded.item, failure);
        QCoro::Task<> membersRead = collect(users.getUsersByIds(memberIds), loaded.members, failure);
        // Both tasks write into locals of this frame, so both are awaited before a failure is
        // rethrown.
        co_await std::move(itemRead);
        co_await std::move(membersRead);
        if (failure)
            std::rethrow_exception(failure);
        if (loaded.item) {
            // Every linked booking at once, each into its own entry.
            std::vector<QCoro::Task<>> reads;
            const std::map<QString, QString> links = loaded.item->linkedBookings;
            for (auto link = links.begin(); link != links.end(); ++link)
                reads.push_back(agendaDetailReadBooking(groupId, link->first, link->second, loaded.bookings));
            // All the reads were started in the loop above; awaiting them there would run them one
            // after another.
            for (QCoro::Task<>& read : reads)
                co_await std::move(read);
        }
    } catch (...) {
        log::logFailure(log::ui(), u"AgendaItemDetailState.reload", std::current_exception());
        failed = true;
    }
    // The pointer is tested first because loadGeneration_ is itself a member of the state.
    if (!self || generation != loadGeneration_)
        co_return;
    if (failed && quiet) {
        // The page shown stays; the next change or a refresh tries again.
        co_return;
    }
    // A failed load reads as an item that is not there.
    data_ = failed ? AgendaItemDetailData() : std::move(loaded);
    loading_ = false;
    if (!failed)
        watchItem();
    emit loadChanged();
}

// Gives null during a loading reload even though data_ still holds the old item. The pointer leads
// into data_, so it must not be kept across a co_await or a reload.
const AgendaItem* AgendaItemDetailState::item() const
{
    if (loading_ || !data_ || !data_->item)
        return nullptr;
    return &*data_->item;
}

// Unlike item(), this still answers from the old data while a load runs.
const User* AgendaItemDetailState::member(const QString& uid) const
{
    if (!data_)
        return nullptr;
    for (const User& user : data_->members) {
        if (user.id == uid)
            return &user;
    }
    return nullptr;
}

QStringList AgendaItemDetailState::voteChipTexts() const
{
    QStringList chips;
    if (const AgendaItem* current = item()) {
        for (const auto& [uid, value] : current->votes)
            chips << agendaVoteEmoji(value) + u" "_s + memberName(uid);
    }
    return chips;
}

// Without an estimated cost there is no split text, even when uids are listed.
std::optional<QString> AgendaItemDetailState::splitText() const
{
    const AgendaItem* current = item();
    if (!current || !current->estimatedCost || current->splitAmongUids.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const QString& uid : current->splitAmongUids)
        names << memberName(uid);
    return u"Split among: "_s + names.join(u", "_s);
}

std::optional<AgendaVoteValue> AgendaItemDetailState::myVote() const
{
    const AgendaItem* current = item();
    if (!current)
        return std::nullopt;
    const auto it = current->votes.find(args_.currentUid);
    if (it == current->votes.end())
        return std::nullopt;
    return it->second;
}

bool AgendaItemDetailState::mayEdit() const
{
    const AgendaItem* current = item();
    if (!current)
        return false;
    if (args_.isAdmin)
        return true;
    // The same rule the repository holds a member to.
    return current->status == AgendaStatus::proposed && current->proposedBy == args_.currentUid;
}

QCoro::Task<> AgendaItemDetailState::runBusy(BusyAction action)
{
    const QPointer<AgendaItemDetailState> self(this);
    busy_ = true;
    emit busyChanged();
    std::optional<QString> failure;
    try {
        // action stays in this coroutine's frame until the task ends, which keeps the captures of
        // a lambda coroutine alive while it runs.
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (...) {
        log::logFailure(log::ui(), u"AgendaItemDetailState.runBusy", std::current_exception());
        failure = log::shownText(std::current_exception());
    }
    if (!self)
        co_return;
    busy_ = false;
    emit busyChanged();
    if (failure)
        emit errorShown(u"Error: "_s + *failure);
}

QCoro::Task<> AgendaItemDetailState::vote(AgendaVoteValue value)
{
    if (!item())
        co_return;
    const QPointer<AgendaItemDetailState> self(this);
    const std::optional<AgendaVoteValue> current = myVote();
    // Voting the same value again withdraws it: with mustDo stored, mustDo sends no vote and
    // declined sends declined.
    const std::optional<AgendaVoteValue> next = current == value ? std::nullopt : std::optional(value);
    const AgendaRepository repo = repo_;
    const QString itemId = args_.itemId;
    try {
        co_await repo.updateVote(itemId, next);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AgendaItemDetailState.vote", e);
        co_return;
    }
    if (!self)
        co_return;
    co_await reload();
}

// Emits nothing; the text is merely held for submitComment().
void AgendaItemDetailState::setCommentText(const QString& text)
{
    if (commentText_ == text)
        return;
    commentText_ = text;
}

QCoro::Task<bool> AgendaItemDetailState::submitComment()
{
    const QString text = commentText_.trimmed();
    // posting_ turns away a second submit while the first is under way, so the same text is not
    // posted twice.
    if (text.isEmpty() || posting_)
        co_return false;
    const QPointer<AgendaItemDetailState> self(this);
    posting_ = true;
    emit commentFormChanged();
    const AgendaRepository repo = repo_;
    const QString itemId = args_.itemId;
    bool posted = false;
    try {
        co_await repo.addComment(itemId, text);
        posted = true;
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AgendaItemDetailState.submitComment", e);
    }
    if (!self)
        co_return posted;
    // A failed post keeps the text for another try. The new comment is not added to comments_
    // here; the list changes only through the stream.
    if (posted)
        commentText_.clear();
    posting_ = false;
    emit commentFormChanged();
    co_return posted;
}

// Leaves comments_ alone, as the stream brings the shortened list. A failure is only logged.
QCoro::Task<> AgendaItemDetailState::deleteComment(QString commentId)
{
    const AgendaRepository repo = repo_;
    const QString itemId = args_.itemId;
    try {
        co_await repo.deleteComment(itemId, commentId);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AgendaItemDetailState.deleteComment", e);
    }
}

// Touches no member after the co_await, so it needs no guarded pointer; the result tells the
// caller whether the item was deleted.
QCoro::Task<bool> AgendaItemDetailState::deleteItem()
{
    const AgendaRepository repo = repo_;
    const QString itemId = args_.itemId;
    try {
        co_await repo.deleteItem(itemId);
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"AgendaItemDetailState.deleteItem", e);
        co_return false;
    }
    co_return true;
}

} // namespace orvello
