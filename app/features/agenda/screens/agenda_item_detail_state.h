#pragma once

#include "app/features/trip_admin/models/trip_booking.h"
#include "app/shared/models/agenda_item.h"
#include "app/shared/models/user.h"
#include "app/shared/services/agenda_repository.h"
#include "platform/docstore/document_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvello {

class LiveReload;

// What opens an item's page, in the order the agenda hands it over.
struct AgendaItemDetailArgs {
    QString groupId;
    QString itemId;
    bool isAdmin = false;
    QString currentUid;
    QStringList memberIds;
    // Only passed on to the edit form.
    QStringList currencies;
};

// One load of the page.
struct AgendaItemDetailData {
    // None when the item's document does not exist.
    std::optional<AgendaItem> item;
    // In the order of the member ids; members without a record are missing.
    std::vector<User> members;
    // For each member with a linked booking that could be read: the booking,
    // or none when its document is gone.
    std::map<QString, std::optional<TripBooking>> bookings;
};

// A piece of a text: a web address that opens, or plain text.
struct AgendaTextRun {
    QString text;
    bool link = false;
    friend bool operator==(const AgendaTextRun&, const AgendaTextRun&) = default;
};

// `text` cut into runs: every "http://" or "https://" (any case) up to the
// next blank is a link, whatever surrounds it; an empty text has no runs.
std::vector<AgendaTextRun> agendaTextRuns(const QString& text);
// The first link of `text`, if any.
std::optional<QString> agendaFirstLink(const QString& text);

// The display name, else the first six characters of the user id: the name
// on votes, the split line and comments.
QString agendaNameOrShortId(const User* user, const QString& uid);
// "10:00", or "10:00 – 11:30" with an end; nothing without a start.
std::optional<QString> agendaDetailTimeText(const AgendaItem& item);
// "👍", "⭐" or "👎".
QString agendaVoteEmoji(AgendaVoteValue vote);
// "GBP 12.00": the currency code (or nothing), a blank and the cost; nothing
// without a cost.
std::optional<QString> agendaBudgetText(const AgendaItem& item);

// An itinerary item's page without widgets: the load of the item, its
// members and their linked bookings, the votes, the live comments, and the
// busy flag the page's actions share.
class AgendaItemDetailState : public QObject {
    Q_OBJECT
public:
    using BusyAction = std::function<QCoro::Task<>()>;

    explicit AgendaItemDetailState(AgendaItemDetailArgs args, QObject* parent = nullptr);
    ~AgendaItemDetailState() override;

    // The first load and the comment stream.
    void start();
    // A new load; the page shows it once it ends. A later reload wins over
    // one still running.
    // A quiet reload (a change written elsewhere) keeps the page on screen
    // while it reads, instead of showing the loading state.
    QCoro::Task<> reload(bool quiet = false);

    const AgendaItemDetailArgs& args() const { return args_; }
    const AgendaRepository& repository() const { return repo_; }

    bool isLoading() const { return loading_; }
    // Set once a load has ended.
    const std::optional<AgendaItemDetailData>& data() const { return data_; }
    // The loaded item, or null while loading and when there is none.
    const AgendaItem* item() const;
    // The member's record when it was loaded.
    const User* member(const QString& uid) const;
    QString memberName(const QString& uid) const { return agendaNameOrShortId(member(uid), uid); }
    // "👍 Ada" for each vote, in stored order.
    QStringList voteChipTexts() const;
    // "Split among: Ada, Ben", or nothing when no one shares the cost.
    std::optional<QString> splitText() const;
    std::optional<AgendaVoteValue> myVote() const;

    // Administrators in any status; another member only a proposed item
    // they proposed.
    bool mayEdit() const;
    bool mayDelete() const { return args_.isAdmin; }
    // While busy the title row shows a spinner instead of these.
    bool showsEditButton() const { return !busy_ && item() && mayEdit(); }
    bool showsDeleteMenu() const { return !busy_ && item() && mayDelete(); }

    bool isBusy() const { return busy_; }
    // Runs `action` with the page busy; its failure shows "Error: …".
    QCoro::Task<> runBusy(BusyAction action);

    // A press on a vote button: the same vote again withdraws it. Reloads
    // after; a failure shows nothing.
    QCoro::Task<> vote(AgendaVoteValue value);

    // Oldest first, as streamed.
    const std::vector<AgendaComment>& comments() const { return comments_; }
    bool mayDeleteComment(const AgendaComment& comment) const { return comment.createdBy == args_.currentUid; }
    const QString& commentText() const { return commentText_; }
    void setCommentText(const QString& text);
    bool isPosting() const { return posting_; }
    // Posts the trimmed text; a blank text or a post under way does
    // nothing. A failed write keeps the text. True when it was posted.
    QCoro::Task<bool> submitComment();
    // At once, without asking; the stream shows the result.
    QCoro::Task<> deleteComment(QString commentId);

    // True when the item is gone; a failure leaves everything as it was.
    QCoro::Task<bool> deleteItem();

    // Test seam: comments as if the stream had delivered them.
    void applyComments(std::vector<AgendaComment> comments);

signals:
    // A load began or ended.
    void loadChanged();
    void busyChanged();
    void commentsChanged();
    // The field's text was changed here (cleared after a post), or posting
    // began or ended.
    void commentFormChanged();
    // A snack bar for the person.
    void errorShown(const QString& text);

private:
    void subscribeComments();
    void watchItem();

    AgendaItemDetailArgs args_;
    AgendaRepository repo_;
    bool started_ = false;
    bool loading_ = false;
    int loadGeneration_ = 0;
    std::optional<AgendaItemDetailData> data_;
    bool busy_ = false;
    bool posting_ = false;
    QString commentText_;
    std::vector<AgendaComment> comments_;
    docstore::ListenerRegistration commentsListener_;
    LiveReload* live_ = nullptr;
};

} // namespace orvello
