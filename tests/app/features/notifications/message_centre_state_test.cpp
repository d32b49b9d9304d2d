/*
 * Checks the message centre's state without a screen: header texts, menus, selection, the moves
 * between inbox, archive and bin, purges and errors. Documents are written straight to the store,
 * the state is loaded by opened() or in the test itself, and show() visits a further tab. Many
 * tests then compare two things after an action, the lists the state keeps in memory and the flags
 * in the store, since a move has to change both. Two plain tests cover the rules for relative
 * times and for the colour and icon of a type, which need no account.
 */
#include "app/features/notifications/message_centre_state.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/utils/clock.h"
#include "tests/support/app_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace message_centre_state_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using testing_support::await;
using testing_support::waitUntil;
using Tab = MessageCentreState::Tab;

namespace {

const QDateTime kNow = QDateTime(QDate(2024, 3, 12), QTime(12, 0), Qt::UTC);

// The defaults describe an unread contact request in the inbox, so a test names just what differs.
// Designated initialisers must follow the order of the fields here, so moving a field can stop the
// calls from compiling.
struct Notice {
    QString id = {};
    QString type = u"contact_request"_s;
    // Items that leave this at 60 share one creation time, and their order is then not fixed by
    // age. Tests that check positions therefore give ages such as 61 and 62 beside the default.
    qint64 minutesOld = 60;
    bool read = false;
    bool archived = false;
    bool deleted = false;
    // Days since it was filed, for the purges.
    std::optional<int> filedDaysAgo = std::nullopt;
};

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// contents.
QStringList ids(const std::vector<AppNotification>& list)
{
    QStringList out;
    for (const AppNotification& n : list)
        out << n.id;
    return out;
}

// Marks destructive entries with a suffix, so that one comparison covers wording, order and the
// red colour.
QStringList labels(const std::vector<MessageCentreState::MenuItem>& items)
{
    QStringList out;
    for (const MessageCentreState::MenuItem& item : items)
        out << item.label + (item.destructive ? u" (red)"_s : QString());
    return out;
}

class MessageCentreStateTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kNow);
        alice_ = signUp(u"alice@example.com"_s).uid;
    }
    void TearDown() override
    {
        Clock::reset();
        AppFixture::TearDown();
    }

    QString path(const QString& id) const { return u"users/%1/notifications/%2"_s.arg(alice_, id); }

    void add(const Notice& n)
    {
        docstore::Map m;
        m[u"type"_s] = n.type;
        m[u"title"_s] = u"Title "_s + n.id;
        m[u"body"_s] = u"Body "_s + n.id;
        m[u"isRead"_s] = n.read;
        m[u"isArchived"_s] = n.archived;
        m[u"isDeleted"_s] = n.deleted;
        m[u"createdAt"_s] = docstore::Timestamp::fromDateTime(kNow.addSecs(-60 * n.minutesOld));
        // The flags decide which stamp is written: an archived item filed 8 days ago gets
        // archivedAt of 4 March at 12:00 UTC. Without filedDaysAgo the item has no stamp at all.
        if (n.filedDaysAgo) {
            const docstore::Timestamp filed = docstore::Timestamp::fromDateTime(kNow.addDays(-*n.filedDaysAgo));
            if (n.archived)
                m[u"archivedAt"_s] = filed;
            if (n.deleted)
                m[u"deletedAt"_s] = filed;
        }
        put(path(n.id), m);
    }

    // The state with its inbox read.
    std::unique_ptr<MessageCentreState> opened()
    {
        auto state = std::make_unique<MessageCentreState>();
        // Awaited, so on return the inbox is filled or its error is set, and no polling is needed.
        await(state->load());
        return state;
    }
    // Shows the tab and waits for its first read.
    static void show(MessageCentreState& state, Tab tab)
    {
        // Changing the tab gives nothing to await, so the read is polled for. A failed read ends
        // the wait too. The ASSERT leaves just this helper when it fails; the test that called it
        // carries on.
        state.setCurrentTab(tab);
        ASSERT_TRUE(waitUntil([&] { return state.isLoaded(tab) || state.loadError(tab); }));
    }

    QString alice_;
};

} // namespace

TEST(MessageCentreRulesTest, RelativeTimeCountsWholeUnitsAndFallsBackToTheDate)
{
    // A local time, passed in as an argument, so the rule can be tested without the fixed clock.
    const QDateTime now = QDateTime(QDate(2024, 3, 12), QTime(15, 30));
    // Units are cut off, not rounded: 59 * 60 + 59 seconds is one second short of an hour and
    // gives 59m, 24 * 60 - 1 minutes gives 23h, and 6 days 23 hours gives 6d. From 7 days on the
    // date stands there as day/month/year without leading zeros, so 12 March less 7 days is
    // 5/3/2024.
    const struct {
        std::optional<QDateTime> time;
        QString text;
    } cases[] = {
        {std::nullopt, QString()},
        {now.addSecs(90), u"Just now"_s}, // the sender's clock runs ahead
        {now.addSecs(-59), u"Just now"_s},
        {now.addSecs(-5 * 60), u"5m ago"_s},
        {now.addSecs(-59 * 60 - 59), u"59m ago"_s},
        {now.addSecs(-60 * 60), u"1h ago"_s},
        {now.addSecs(-(24 * 60 - 1) * 60), u"23h ago"_s},
        {now.addDays(-1), u"1d ago"_s},
        {now.addSecs(-(6 * 24 + 23) * 3600), u"6d ago"_s},
        {now.addDays(-7), u"5/3/2024"_s},
        {QDateTime(QDate(2023, 11, 25), QTime(8, 0)), u"25/11/2023"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageCentreState::relativeTime(c.time, now), c.text)
            << (c.time ? c.time->toString(Qt::ISODate).toStdString() : "none");
}

TEST(MessageCentreRulesTest, EachTypeHasItsColourAndIconAndEveryOtherTypeIsAGreyBell)
{
    // The colours include full opacity in the top byte, as rgba() returns it. The last rows are
    // types without an entry of their own, an empty type and one in other capitals, which shows
    // that the match is exact and case-sensitive.
    const struct {
        const char* type;
        QRgb colour;
        const char* icon;
    } cases[] = {
        {"battleships_invite", 0xFF3F51B5, "sailing"},
        {"battleships_turn", 0xFF1976D2, "gps_fixed"},
        {"connect4_invite", 0xFFE53935, "grid_4x4"},
        {"connect4_turn", 0xFFE53935, "grid_4x4"},
        {"ws_duel_invite", 0xFF00897B, "search"},
        {"ws_duel_turn", 0xFF00897B, "search"},
        {"ws_realtime_invite", 0xFFF57C00, "search"},
        {"ws_realtime_turn", 0xFFF57C00, "search"},
        {"contact_request", 0xFF1E88E5, "person_add_alt"},
        {"contact_accepted", 0xFF43A047, "how_to_reg"},
        {"contact_rejected", 0xFFE53935, "person_off"},
        {"relationship_request", 0xFFEC407A, "favorite_border"},
        {"relationship_accepted", 0xFF43A047, "favorite"},
        {"relationship_rejected", 0xFFE53935, "heart_broken"},
        {"household_invite", 0xFF5C6BC0, "house"},
        {"net_worth_coowner_invite", 0xFF3949AB, "account_balance_wallet"},
        {"net_worth_update_proposal", 0xFF00897B, "edit"},
        {"trip_admin_entered", 0xFF1E88E5, "flight_takeoff"},
        {"todo_task_added", 0xFF9E9E9E, "notifications"},
        {"location_arrival", 0xFF9E9E9E, "notifications"},
        {"medical_emergency_access", 0xFF9E9E9E, "notifications"},
        {"", 0xFF9E9E9E, "notifications"},
        {"Contact_Request", 0xFF9E9E9E, "notifications"},
    };
    for (const auto& c : cases) {
        const QString type = QString::fromLatin1(c.type);
        EXPECT_EQ(MessageCentreState::colourForType(type).rgba(), c.colour) << c.type;
        EXPECT_EQ(MessageCentreState::iconForType(type), QString::fromLatin1(c.icon)) << c.type;
    }
}

TEST_F(MessageCentreStateTest, TheHeaderCountsUnreadInboxItemsAndSelectModeCountsThePicked)
{
    add({.id = u"a"_s, .read = true});
    // Unread but archived, so it must count neither in the subtitle nor towards offering "Mark all
    // read".
    add({.id = u"gone"_s, .archived = true});
    auto state = opened();
    EXPECT_EQ(state->titleText(), u"Messages"_s);
    EXPECT_EQ(state->subtitleText(), u"All caught up"_s);
    EXPECT_FALSE(state->offersMarkAllRead());

    add({.id = u"b"_s});
    add({.id = u"c"_s, .minutesOld = 5});
    // add() writes behind the state's back, so the new items are seen only after another load.
    await(state->load());
    EXPECT_EQ(state->subtitleText(), u"2 unread"_s);
    EXPECT_TRUE(state->offersMarkAllRead());

    state->enterSelectMode(u"a"_s);
    state->toggleSelection(u"b"_s);
    // Entering select mode with a already picks it, so toggling b makes two.
    EXPECT_EQ(state->titleText(), u"2 selected"_s);
    // The subtitle is optional, and in select mode there is none.
    EXPECT_FALSE(state->subtitleText());
    EXPECT_FALSE(state->offersMarkAllRead());
    EXPECT_TRUE(state->menuItems(Tab::inboxTab, state->inbox().front()).empty());
    // Deselecting everything keeps select mode and hides the bar.
    state->toggleSelection(u"a"_s);
    state->toggleSelection(u"b"_s);
    EXPECT_TRUE(state->selectMode());
    EXPECT_FALSE(state->bulkBarShown());
    state->cancelSelection();
    EXPECT_EQ(state->titleText(), u"Messages"_s);

    await(state->markAllRead());
    EXPECT_EQ(state->subtitleText(), u"All caught up"_s);
    EXPECT_TRUE(read(path(u"c"_s)).at(u"isRead"_s).toBool());
    // The archived item stays unread, because marking all read covers the inbox alone.
    EXPECT_FALSE(read(path(u"gone"_s)).at(u"isRead"_s).toBool());
}

TEST_F(MessageCentreStateTest, TheTabsShareTheNewest200AndShowNothingOlder)
{
    // One batch commits the 200 documents together instead of awaiting 200 separate writes.
    docstore::WriteBatch batch = store().batch();
    for (int i = 0; i < 200; ++i) {
        docstore::Map m;
        m[u"type"_s] = u"todo_task_added"_s;
        m[u"isRead"_s] = true;
        m[u"isArchived"_s] = true;
        m[u"isDeleted"_s] = false;
        // One second apart, so archived0 is the newest at 12:00:00 and archived199 the oldest at
        // 11:56:41. This gives the limit a definite item to cut.
        m[u"createdAt"_s] = docstore::Timestamp::fromDateTime(kNow.addSecs(-i));
        batch.set(store().doc(path(u"archived%1"_s.arg(i))), m);
    }
    await(batch.commit());
    // Older than the newest 200: in no tab, unread or not.
    add({.id = u"older"_s, .minutesOld = 600});
    add({.id = u"oldest"_s, .minutesOld = 6000, .read = true});
    // Written without the flags, as another client might: it reads as
    // neither archived nor deleted, and pushes the oldest archived item out.
    docstore::Map bare;
    bare[u"title"_s] = u"Bare"_s;
    // Thirty seconds after kNow, which makes it the newest item of all.
    bare[u"createdAt"_s] = docstore::Timestamp::fromDateTime(kNow.addSecs(30));
    put(path(u"bare"_s), bare);

    auto state = opened();
    EXPECT_EQ(ids(state->inbox()), (QStringList{u"bare"_s}));
    // The missing isRead flag reads as unread.
    EXPECT_EQ(state->subtitleText(), u"1 unread"_s);
    show(*state, Tab::archivedTab);
    // The 200 newest are bare and archived0 to archived198, which leaves 199 for this tab;
    // archived199 falls out. The limit is thus applied before the items are split into tabs. The
    // size is asserted first because front() and back() need a list that is not empty.
    ASSERT_EQ(state->archived().size(), 199u);
    EXPECT_EQ(state->archived().front().id, u"archived0"_s);
    EXPECT_EQ(state->archived().back().id, u"archived198"_s);
}

TEST_F(MessageCentreStateTest, EachSingleActionWritesOnceAndMovesTheItemLocally)
{
    add({.id = u"new"_s, .minutesOld = 1});
    add({.id = u"mid"_s, .minutesOld = 30, .read = true});
    add({.id = u"old"_s, .minutesOld = 90});
    auto state = opened();
    // Both tabs are read while still empty, so what appears in them later comes from the local
    // moves and not from a first read.
    show(*state, Tab::archivedTab);
    show(*state, Tab::deletedTab);
    ASSERT_TRUE(state->archived().empty());

    // By age the inbox is new, mid, old, so index 1 is mid, the item that has been read.
    EXPECT_EQ(labels(state->menuItems(Tab::inboxTab, state->inbox()[1])),
              (QStringList{u"Mark as unread"_s, u"Archive"_s, u"Delete (red)"_s}));
    await(state->markUnread(u"mid"_s));
    EXPECT_FALSE(state->inbox()[1].isRead);
    EXPECT_FALSE(read(path(u"mid"_s)).at(u"isRead"_s).toBool());

    await(state->archiveItem(u"old"_s));
    await(state->archiveItem(u"new"_s));
    EXPECT_EQ(ids(state->inbox()), QStringList{u"mid"_s});
    EXPECT_EQ(ids(state->archived()), (QStringList{u"new"_s, u"old"_s}));
    // The item was unread before: archiving marks it read as well.
    EXPECT_TRUE(state->archived().front().isRead && state->archived().front().isArchived);
    EXPECT_EQ(labels(state->menuItems(Tab::archivedTab, state->archived().front())),
              (QStringList{u"Move to inbox"_s, u"Delete (red)"_s}));

    // Back to the inbox in its place by age.
    await(state->unarchive(u"new"_s));
    EXPECT_EQ(ids(state->inbox()), (QStringList{u"new"_s, u"mid"_s}));

    // Deleted from the archive, then restored: back to the archive, not the inbox.
    await(state->softDelete(u"old"_s));
    EXPECT_TRUE(state->archived().empty());
    EXPECT_EQ(ids(state->deleted()), QStringList{u"old"_s});
    EXPECT_EQ(labels(state->menuItems(Tab::deletedTab, state->deleted().front())), QStringList{u"Undelete"_s});
    await(state->undelete(u"old"_s));
    EXPECT_TRUE(state->deleted().empty());
    // Deleting left the archived mark in place, and that mark decides where undelete sends the
    // item. The item mid, handled next, was never archived and so returns to the inbox.
    EXPECT_EQ(ids(state->archived()), QStringList{u"old"_s});
    EXPECT_EQ(ids(state->inbox()), (QStringList{u"new"_s, u"mid"_s}));

    await(state->softDelete(u"mid"_s));
    await(state->undelete(u"mid"_s));
    EXPECT_EQ(ids(state->inbox()), (QStringList{u"new"_s, u"mid"_s}));

    // A failed write leaves the lists as they were.
    EXPECT_THROW(await(state->archiveItem(u"missing"_s)), docstore::StoreError);
    // No item moves when the write throws, so the lists must not be changed ahead of a successful
    // write.
    EXPECT_EQ(ids(state->inbox()), (QStringList{u"new"_s, u"mid"_s}));
    EXPECT_EQ(ids(state->archived()), QStringList{u"old"_s});
}

TEST_F(MessageCentreStateTest, GameItemsOfferTheirGameFirstAndATapRunsTheTapAction)
{
    // Ages of 60, 61 and 62 minutes fix the order, so the indexes 0, 1 and 2 below mean ships,
    // four and words.
    add({.id = u"ships"_s, .type = u"battleships_turn"_s, .read = true});
    add({.id = u"four"_s, .type = u"connect4_invite"_s, .minutesOld = 61});
    add({.id = u"words"_s, .type = u"ws_realtime_turn"_s, .minutesOld = 62});
    auto state = opened();
    QStringList tapped;
    state->setTapRunner([&](QPointer<MessageCentreHost> host, AppNotification n) -> QCoro::Task<> {
        // The state itself is the host that a tap action gets.
        EXPECT_EQ(host.data(), state.get());
        tapped << n.id;
        co_return;
    });
    const std::vector<MessageCentreState::MenuItem> ships = state->menuItems(Tab::inboxTab, state->inbox()[0]);
    EXPECT_EQ(labels(ships), (QStringList{u"Open game"_s, u"Mark as unread"_s, u"Archive"_s, u"Delete (red)"_s}));
    EXPECT_EQ(ships.front().icon, u"sailing"_s);
    EXPECT_EQ(state->menuItems(Tab::inboxTab, state->inbox()[1]).front().icon, u"grid_4x4"_s);
    EXPECT_EQ(state->menuItems(Tab::inboxTab, state->inbox()[2]).front().icon, u"search"_s);
    ships.front().action();
    // The action returns nothing to await, so its effect is polled for.
    EXPECT_TRUE(waitUntil([&] { return tapped == QStringList{u"ships"_s}; }));
}

TEST_F(MessageCentreStateTest, ArchivedAndDeletedAreReadOnceAtTheirFirstVisitEvenAfterLocalFiling)
{
    add({.id = u"inbox1"_s, .minutesOld = 5});
    add({.id = u"inbox2"_s, .minutesOld = 10});
    add({.id = u"filedBefore"_s, .minutesOld = 1, .read = true, .archived = true});
    add({.id = u"binnedBefore"_s, .minutesOld = 2, .read = true, .deleted = true});
    auto state = opened();

    // Filed here before either tab was shown.
    await(state->archiveItem(u"inbox2"_s));
    await(state->softDelete(u"inbox1"_s));
    // The locally archived item is listed before the tab has been read, while filedBefore is still
    // missing. A list with items in it is therefore no sign that the tab has been loaded.
    EXPECT_EQ(ids(state->archived()), QStringList{u"inbox2"_s});

    show(*state, Tab::archivedTab);
    // The first visit still reads, and inbox2, which is by now in both the store and the local
    // list, appears once. It stands first although it is 10 minutes old and filedBefore just 1, so
    // the order here is not by creation time.
    EXPECT_EQ(ids(state->archived()), (QStringList{u"inbox2"_s, u"filedBefore"_s}));
    show(*state, Tab::deletedTab);
    EXPECT_EQ(ids(state->deleted()), (QStringList{u"inbox1"_s, u"binnedBefore"_s}));

    // Once read, a tab is not read again on later visits.
    add({.id = u"arrivedLater"_s, .archived = true});
    state->setCurrentTab(Tab::inboxTab);
    state->setCurrentTab(Tab::archivedTab);
    // Gives a read started by the second visit the chance to show itself before the list is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(state->archived()), (QStringList{u"inbox2"_s, u"filedBefore"_s}));
}

TEST_F(MessageCentreStateTest, AnEmptyTabIsNotReadAgainOnEveryVisit)
{
    auto state = opened();
    show(*state, Tab::archivedTab);
    // An empty list must not be taken for an unread one: if the state went by emptiness, the item
    // added next would turn up on the second visit.
    ASSERT_TRUE(state->archived().empty());
    add({.id = u"later"_s, .archived = true});
    state->setCurrentTab(Tab::inboxTab);
    state->setCurrentTab(Tab::archivedTab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(state->archived().empty());
}

TEST_F(MessageCentreStateTest, SelectAllOnArchivedThenDeleteListsThemUnderDeleted)
{
    add({.id = u"in"_s});
    add({.id = u"a1"_s, .minutesOld = 2, .read = true, .archived = true});
    add({.id = u"a2"_s, .minutesOld = 3, .read = true, .archived = true});
    auto state = opened();
    show(*state, Tab::archivedTab);
    state->enterSelectMode(u"a1"_s);
    // The selection is the current tab's whole list, and survives a change of tab.
    state->selectAll();
    // The item named in is left out, since it belongs to the inbox. Picking a1 beforehand does no
    // harm, as the selection is a set.
    EXPECT_EQ(state->selectedIds(), (QSet<QString>{u"a1"_s, u"a2"_s}));
    EXPECT_TRUE(state->bulkBarShown());
    // Archiving is not offered for items that are already in the archive.
    EXPECT_FALSE(state->bulkArchiveOffered());

    await(state->bulkDelete());
    EXPECT_FALSE(state->selectMode());
    EXPECT_TRUE(state->selectedIds().isEmpty());
    // The lists may catch up after the bulk action itself has finished, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return state->archived().empty(); }));
    show(*state, Tab::deletedTab);
    EXPECT_EQ(ids(state->deleted()), (QStringList{u"a1"_s, u"a2"_s}));
    EXPECT_EQ(ids(state->inbox()), QStringList{u"in"_s});
}

TEST_F(MessageCentreStateTest, BulkArchiveFromDeletedKeepsTheItemsDeletedUntilUndeleteSendsThemToTheArchive)
{
    add({.id = u"d1"_s, .read = true, .deleted = true});
    add({.id = u"d2"_s, .minutesOld = 61, .read = true, .deleted = true});
    auto state = opened();
    show(*state, Tab::deletedTab);
    // Just d1 is picked; d2 stays behind to show that the action touches nothing outside the
    // selection.
    state->enterSelectMode(u"d1"_s);
    EXPECT_TRUE(state->bulkArchiveOffered());
    await(state->bulkArchive());
    // The check for an empty list comes before front(), because the list may be empty for a moment
    // while it is read again.
    ASSERT_TRUE(waitUntil([&] { return !state->loading() && !state->deleted().empty() && state->deleted().front().isArchived; }));
    EXPECT_EQ(ids(state->deleted()), (QStringList{u"d1"_s, u"d2"_s}));
    EXPECT_TRUE(read(path(u"d1"_s)).at(u"isDeleted"_s).toBool());
    EXPECT_FALSE(read(path(u"d2"_s)).at(u"isArchived"_s).toBool());

    await(state->undelete(u"d1"_s));
    // Bulk archiving set isArchived and left isDeleted alone, so clearing the deletion is enough
    // to make the item appear in the archive.
    EXPECT_EQ(ids(state->archived()), QStringList{u"d1"_s});
    EXPECT_TRUE(state->inbox().empty());
}

TEST_F(MessageCentreStateTest, OpeningPurgesItemsFiledMoreThanSevenDaysAgo)
{
    // 8 and 6 days lie on either side of the limit of 7, once for the archive and once for the
    // bin, so each purge has one item to remove and one to keep.
    add({.id = u"archived8"_s, .read = true, .archived = true, .filedDaysAgo = 8});
    add({.id = u"archived6"_s, .read = true, .archived = true, .filedDaysAgo = 6});
    add({.id = u"deleted8"_s, .read = true, .deleted = true, .filedDaysAgo = 8});
    add({.id = u"deleted6"_s, .read = true, .deleted = true, .filedDaysAgo = 6});
    MessageCentreState state;
    // start() runs the purges without anything to await, so the test watches the store until both
    // old documents are gone and then looks at the two that must remain.
    state.start();
    ASSERT_TRUE(waitUntil([&] { return !exists(path(u"archived8"_s)) && !exists(path(u"deleted8"_s)); }));
    EXPECT_TRUE(exists(path(u"archived6"_s)));
    EXPECT_TRUE(exists(path(u"deleted6"_s)));
}

TEST_F(MessageCentreStateTest, AFailedReadIsKeptAsTheTabsErrorUntilARetrySucceeds)
{
    add({.id = u"a"_s});
    MessageCentreState state;
    setReadsFail(true);
    // The failed read does not throw out of load(); it is kept as the error of its tab.
    await(state.load());
    EXPECT_FALSE(state.loading());
    ASSERT_TRUE(state.loadError(Tab::inboxTab));
    EXPECT_TRUE(state.loadError(Tab::inboxTab)->contains(u"cannot be reached"_s));
    show(state, Tab::archivedTab);
    EXPECT_TRUE(state.loadError(Tab::archivedTab));
    // An error does not count as loaded, and this is what lets the next visit read the tab again.
    EXPECT_FALSE(state.isLoaded(Tab::archivedTab));

    setReadsFail(false);
    await(state.retry(Tab::inboxTab));
    EXPECT_FALSE(state.loadError(Tab::inboxTab));
    EXPECT_EQ(ids(state.inbox()), QStringList{u"a"_s});
    // A tab whose read failed is read again at its next visit.
    state.setCurrentTab(Tab::inboxTab);
    // The archive was already the current tab, so the test has to leave it and come back for this
    // to count as a new visit.
    state.setCurrentTab(Tab::archivedTab);
    ASSERT_TRUE(waitUntil([&] { return state.isLoaded(Tab::archivedTab); }));
    EXPECT_FALSE(state.loadError(Tab::archivedTab));
}

TEST_F(MessageCentreStateTest, AFailedMenuActionIsReportedAndChangesNothing)
{
    add({.id = u"a"_s});
    auto state = opened();
    // Connected before the action runs, so the signal cannot be missed.
    QSignalSpy failed(state.get(), &MessageCentreState::failed);
    // Gone from the store while the screen still lists it.
    await(store().doc(path(u"a"_s)).remove());
    const std::vector<MessageCentreState::MenuItem> menu = state->menuItems(Tab::inboxTab, state->inbox().front());
    // The item is unread, so "Archive" comes first. The assertion guards the next line, which runs
    // whatever entry stands at the front.
    ASSERT_EQ(menu.front().label, u"Archive"_s);
    menu.front().action();
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_TRUE(failed.front().front().toString().startsWith(u"Error: "_s));
    EXPECT_EQ(ids(state->inbox()), QStringList{u"a"_s});
}

} // namespace message_centre_state_test
