// An itinerary item's page as a person sees it: the facts the item has and
// no others, links that open only as web links, copying, votes, the budget
// block, comments, the controls each role gets, and deleting with the
// dialog.

#include "app/features/agenda/agenda_form_routes.h"
#include "app/features/agenda/screens/agenda_item_detail_screen.h"
#include "app/features/agenda/screens/agenda_item_travel_documents.h"
#include "app/features/agenda/screens/agenda_link_text.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/spinner.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_item_detail_screen_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The expected texts contain "–", "…" and "⭐", so the literals must be read as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

// The gate is a parameter, so the coroutine's own frame keeps it. If the calling lambda were
// itself the coroutine, the gate would live in the closure, which may be gone by the time the wait
// resumes.
QCoro::Task<> agendaDetailScreenWait(PendingResult<bool> gate)
{
    static_cast<void>(co_await gate.wait());
}

// Runs the real page on a real Navigator over a small stack, with data in the fixture's store. Ada
// is signed in and administers g1; Ben is the other member. Opened addresses are caught in
// opened_, and the result of each pushed page is held in pushed_ so that TearDown can wait for it.
class AgendaItemDetailScreenTest : public AppFixture {
protected:
    // Ben signs up before Ada, which leaves Ada as the signed-in user whose votes, comments and
    // items the tests treat as their own.
    void SetUp() override
    {
        AppFixture::SetUp();
        AppThemes::apply(AppThemeMode::light);
        ben_ = signUp(s("ben@example.org")).uid;
        me_ = signUp(s("ada@example.org")).uid;
        put(s("users/") + me_, {{s("displayName"), docstore::Value(s("Ada"))}, {s("email"), docstore::Value(s("ada@example.org"))}});
        put(s("users/") + ben_, {{s("displayName"), docstore::Value(s("Ben"))}, {s("email"), docstore::Value(s("ben@example.org"))}});
        docstore::Map group {{s("name"), docstore::Value(s("Rome"))}, {s("createdBy"), docstore::Value(me_)}};
        group[s("members")] = docstore::Array {docstore::Value(me_), docstore::Value(ben_)};
        group[s("admins")] = docstore::Array {docstore::Value(me_)};
        put(s("groups/g1"), group);

        stack_.resize(1280, 800);
        // A plain label serves as the root page, so there is something left to show when the pages
        // above it are popped.
        stack_.addWidget(new QLabel(s("agenda")));
        Navigator::instance().attach(&stack_);
        stack_.show();
        // The banner queue is shared by the whole process; clearing it keeps one test's messages
        // out of the next.
        BannerQueue::instance().clear();
        // Stands in for the system's opener, so no browser starts. Returning true reports the
        // address as opened. The former opener is kept so that TearDown can put it back.
        previousOpener_ = setExternalOpener([this](const QUrl& url) {
            opened_ << url.toString();
            return true;
        });
    }
    // The order matters. The responder and the opener go first because they refer to a test's
    // locals and to this fixture. Popping the pages then lets their pending pushes finish, which
    // is awaited before the Navigator lets go of stack_, a member that is destroyed with the
    // fixture.
    void TearDown() override
    {
        setAppDialogResponder({});
        setExternalOpener(previousOpener_);
        Navigator::instance().popUntilRoot();
        BannerQueue::instance().clear();
        EXPECT_TRUE(waitUntil([this] {
            return std::all_of(pushed_.begin(), pushed_.end(), [](const auto& p) { return p->done; });
        }));
        Navigator::instance().attach(nullptr);
        AppFixture::TearDown();
    }
    QString addItem(AgendaItem item)
    {
        return await(agenda_.addItem(std::move(item)));
    }
    QString addItem(const char* title = "Colosseum")
    {
        AgendaItem item;
        item.title = s(title);
        return addItem(item);
    }
    // Writes past the repository and touches only the named fields. It serves both to set up
    // states and to play a change made by somebody else. A map given as a value, such as
    // linkedBookings, replaces the stored map.
    void patchItem(const QString& itemId, docstore::Map fields)
    {
        await(store().doc(s("groups/g1/agenda/") + itemId).update(std::move(fields)));
    }
    // The push finishes only when the page closes, so it is started and stored, not awaited. The
    // page counts as open once loading has ended and data is there; a deleted item passes too,
    // since its data simply holds no item. The admin flag goes to the page alone and leaves the
    // group document as it was.
    AgendaItemDetailScreen* open(const QString& itemId, bool admin = true)
    {
        AgendaItemDetailArgs args {s("g1"), itemId, admin, me_, {me_, ben_}, {s("EUR")}};
        auto* screen = new AgendaItemDetailScreen(args);
        pushed_.push_back(testing_support::startAwaiting<QVariant>(Navigator::instance().push(screen)));
        EXPECT_TRUE(waitUntil([screen] { return !screen->state()->isLoading() && screen->state()->data(); }));
        return screen;
    }
    // Searches the whole subtree and returns one text per label found. Comparing with a
    // one-element list therefore also proves that the label is not there twice.
    static QStringList labelTexts(const QWidget* root, const QString& name)
    {
        QStringList out;
        for (const QLabel* label : root->findChildren<QLabel*>(name))
            out << label->text();
        return out;
    }
    // Whether the page shows a widget of that name (one that is not being
    // replaced).
    static bool shows(const QWidget* root, const QString& name)
    {
        // The parent is checked as well, because isHidden speaks of the widget's own state and not
        // of a hidden block around it.
        for (const QWidget* widget : root->findChildren<QWidget*>(name)) {
            if (!widget->isHidden() && widget->parentWidget() && !widget->parentWidget()->isHidden())
                return true;
        }
        return false;
    }

    QString me_;
    QString ben_;
    const AgendaRepository agenda_ {s("g1")};
    QStackedWidget stack_;
    // One entry for each call to open(), finished when that page is popped.
    std::vector<std::shared_ptr<testing_support::Outcome<QVariant>>> pushed_;
    QStringList opened_;
    // The opener that was set before the test, restored in TearDown.
    ExternalOpener previousOpener_;
};

} // namespace

// The item is stored with a title and then given a lone end time, so the optional rows have
// nothing to show.
TEST_F(AgendaItemDetailScreenTest, ABareItemShowsOnlyItsTitleAndCategoryAboveTheStatus)
{
    const QString id = addItem();
    patchItem(id, {{s("endTime"), docstore::Value(s("11:30"))}});
    AgendaItemDetailScreen* screen = open(id);
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("Itinerary item"));
    EXPECT_EQ(screen->currentBody(), screen->itemBody());
    EXPECT_EQ(labelTexts(screen, s("agendaDetailTitle")), QStringList {s("Colosseum")});
    // The item was added without a category, so this is the default one.
    EXPECT_EQ(labelTexts(screen, s("agendaDetailCategoryText")), QStringList {s("Activity")});
    // An end without a start is no time at all.
    EXPECT_FALSE(shows(screen, s("agendaDetailTime")));
    EXPECT_FALSE(shows(screen, s("agendaDetailLocation")));
    EXPECT_FALSE(shows(screen, s("agendaDetailDescription")));
    EXPECT_FALSE(shows(screen, s("agendaDetailBudget")));
    EXPECT_FALSE(shows(screen, s("agendaDetailSplit")));
    // An empty comment list still gets a line of text, unlike the facts above, whose rows are left
    // out.
    EXPECT_EQ(labelTexts(screen, s("agendaDetailNoComments")), QStringList {s("No comments yet.")});
    EXPECT_TRUE(screen->statusRow());
    EXPECT_TRUE(screen->travelDocuments());
    EXPECT_TRUE(screen->attachments());
}

TEST_F(AgendaItemDetailScreenTest, EachMembersLinkedBookingReachesTheirRowAndAMissingOneReadsBookingNotFound)
{
    const QString id = addItem();
    // A booking lives under the profile of the member who linked it, so the link "b1" is looked up
    // beneath that member's uid.
    put(s("groups/g1/trip_profiles/") + me_ + s("/bookings/b1"),
        {{s("title"), docstore::Value(s("Hotel Artemide"))}, {s("type"), docstore::Value(s("accommodation"))},
            {s("hotelName"), docstore::Value(s("Hotel Artemide"))}});
    docstore::Map links;
    links[me_] = s("b1");
    // No document has this id, so the lookup comes back empty.
    links[ben_] = s("deleted-since");
    patchItem(id, {{s("linkedBookings"), links}});
    AgendaItemDetailScreen* screen = open(id);
    ASSERT_TRUE(screen->travelDocuments());
    EXPECT_EQ(screen->travelDocuments()->summaryText(ben_), s("Booking not found"));
    // Only the hotel's name is checked, as the exact wording is pinned down by the tests of
    // agendaBookingSummary.
    EXPECT_TRUE(screen->travelDocuments()->summaryText(me_).contains(s("Hotel Artemide")));
}

TEST_F(AgendaItemDetailScreenTest, ADeletedItemReadsItemNotFound)
{
    const QString id = addItem();
    // Deleted before the page opens, so the first load already finds nothing and the page must
    // choose its other body.
    await(agenda_.deleteItem(id));
    AgendaItemDetailScreen* screen = open(id);
    EXPECT_EQ(screen->currentBody(), screen->notFoundBody());
    EXPECT_EQ(labelTexts(screen, s("agendaDetailNotFound")), QStringList {s("Item not found.")});
}

TEST_F(AgendaItemDetailScreenTest, LinksInTheTextOpenOnlyAsWebLinksAndCopyTakesTheWholeText)
{
    AgendaItem item;
    item.title = s("Vatican");
    item.startTime = s("10:00");
    item.endTime = s("11:30");
    item.locationName = s("Viale Vaticano");
    // Holds one web address in the middle of a sentence and one javascript: text, so the test sees
    // both what becomes a link and what stays plain.
    item.description = s("Book at https://tickets.example/v?d=3 before noon; javascript:alert(1) is not a link");
    const QString id = addItem(item);
    AgendaItemDetailScreen* screen = open(id);
    EXPECT_EQ(labelTexts(screen, s("agendaDetailTimeText")), QStringList {s("10:00 – 11:30")});

    auto* description = screen->findChild<AgendaLinkText*>(s("agendaDetailDescriptionText"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->links(), QStringList {s("https://tickets.example/v?d=3")});
    // The number is a position in links(), whose single entry is the ticket address.
    description->openLink(0);
    // The opener may be reached after the call has returned, hence the wait.
    ASSERT_TRUE(waitUntil([this] { return !opened_.isEmpty(); }));
    EXPECT_EQ(opened_, QStringList {s("https://tickets.example/v?d=3")});

    QWidget* descriptionRow = screen->findChild<QWidget*>(s("agendaDetailDescription"));
    auto* open = descriptionRow->findChild<QToolButton*>(s("agendaOpenLink"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->toolTip(), s("Open link"));
    // Without this the wait after the click would pass at once on the address left over from
    // openLink.
    opened_.clear();
    open->click();
    ASSERT_TRUE(waitUntil([this] { return !opened_.isEmpty(); }));
    EXPECT_EQ(opened_, QStringList {s("https://tickets.example/v?d=3")});

    // Set up before the click, since a spy records only signals sent after it is attached.
    QSignalSpy banners(&BannerQueue::instance(), &BannerQueue::shown);
    auto* copy = descriptionRow->findChild<QToolButton*>(s("agendaCopy"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->toolTip(), s("Copy"));
    copy->click();
    // Copying takes the full description, with the words around the link and the javascript: text
    // included.
    EXPECT_EQ(QApplication::clipboard()->text(), *item.description);
    ASSERT_EQ(banners.count(), 1);
    EXPECT_EQ(banners.at(0).at(0).toString(), s("Copied to clipboard"));

    // A place name has nothing to open, but copies all the same.
    QWidget* locationRow = screen->findChild<QWidget*>(s("agendaDetailLocation"));
    ASSERT_TRUE(locationRow);
    EXPECT_FALSE(locationRow->findChild<QToolButton*>(s("agendaOpenLink")));
    locationRow->findChild<QToolButton*>(s("agendaCopy"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), s("Viale Vaticano"));
}

// None of the three schemes in the text is http or https, so the row must lack the button and the
// label must list no links.
TEST_F(AgendaItemDetailScreenTest, ADescriptionWithoutAWebLinkHasNoOpenLinkButtonAndOpensNothing)
{
    AgendaItem item;
    item.title = s("Museum");
    item.description = s("file:///etc/passwd and javascript:alert(1) and ftp://x.example");
    const QString id = addItem(item);
    AgendaItemDetailScreen* screen = open(id);
    QWidget* row = screen->findChild<QWidget*>(s("agendaDetailDescription"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->findChild<QToolButton*>(s("agendaOpenLink")));
    EXPECT_TRUE(screen->findChild<AgendaLinkText*>(s("agendaDetailDescriptionText"))->links().isEmpty());
    // A link label cannot be talked into opening another scheme either.
    auto* text = screen->findChild<AgendaLinkText*>(s("agendaDetailDescriptionText"));
    // Sent by hand, as the label would do for a pressed link. First comes an address with a
    // foreign scheme, then the position 0, which points nowhere because links() is empty.
    emit text->linkActivated(s("javascript:alert(1)"));
    emit text->linkActivated(s("0"));
    // Opening may happen a little later, so the event loop gets a moment before the test concludes
    // that nothing was opened.
    QTest::qWait(20);
    EXPECT_TRUE(opened_.isEmpty());
}

// Pressing a vote stores it and pressing the same one again takes it back. The buttons are fetched
// anew for each check and tested for null in the waits, because the page may replace them when it
// refreshes.
TEST_F(AgendaItemDetailScreenTest, TheOwnVoteIsHighlightedAndPressingItAgainWithdrawsIt)
{
    const QString id = addItem();
    AgendaItemDetailScreen* screen = open(id);
    ASSERT_TRUE(screen->voteButtons()[0]);
    EXPECT_EQ(screen->voteButtons()[0]->text(), s("Interested"));
    EXPECT_EQ(screen->voteButtons()[1]->text(), s("Must do"));
    EXPECT_EQ(screen->voteButtons()[2]->text(), s("Not for me"));
    EXPECT_FALSE(shows(screen, s("agendaDetailVoteChips")));

    screen->voteButtons()[1]->click();
    ASSERT_TRUE(waitUntil([screen] { return screen->voteButtons()[1] && screen->voteButtons()[1]->isChecked(); }));
    EXPECT_FALSE(screen->voteButtons()[0]->isChecked());
    // The chip joins the vote's symbol and the voter's display name.
    EXPECT_EQ(labelTexts(screen, s("agendaDetailVoteChip")), QStringList {s("⭐ Ada")});

    screen->voteButtons()[1]->click();
    // During a reload the state has no item and so no vote of its own. Checking isLoading as well
    // keeps the wait from ending in that gap.
    ASSERT_TRUE(waitUntil([screen] {
        return !screen->state()->isLoading() && screen->voteButtons()[1] && !screen->voteButtons()[1]->isChecked()
            && !screen->state()->myVote();
    }));
    EXPECT_FALSE(shows(screen, s("agendaDetailVoteChips")));
}

TEST_F(AgendaItemDetailScreenTest, TheBudgetBlockShowsTheCostAndWhoSharesIt)
{
    const QString id = addItem();
    patchItem(id, {{s("estimatedCost"), docstore::Value(12.0)}, {s("costCurrency"), docstore::Value(s("GBP"))},
                      {s("splitAmongUids"), docstore::Array {docstore::Value(me_), docstore::Value(ben_)}}});
    AgendaItemDetailScreen* screen = open(id);
    // The amount 12.0 is shown with its currency code in front and two decimals.
    EXPECT_EQ(labelTexts(screen, s("agendaDetailBudget")), QStringList {s("GBP 12.00")});
    // Names follow the order of splitAmongUids, here Ada and then Ben.
    EXPECT_EQ(labelTexts(screen, s("agendaDetailSplit")), QStringList {s("Split among: Ada, Ben")});
}

TEST_F(AgendaItemDetailScreenTest, CommentsArePostedWithEnterAndOnlyTheOwnHaveADeleteButton)
{
    const QString id = addItem();
    // The fixed date lies well before the moment Ada posts, so Ben's comment stays first in the
    // list and the positions used further down are certain.
    put(s("groups/g1/agenda/") + id + s("/comments/theirs"),
        {{s("text"), docstore::Value(s("Too pricey"))}, {s("createdBy"), docstore::Value(ben_)},
            {s("createdAt"), docstore::Value(docstore::Timestamp::fromDateTime(QDateTime(QDate(2025, 3, 4), QTime(9, 5))))}});
    AgendaItemDetailScreen* screen = open(id);
    ASSERT_TRUE(waitUntil([screen] { return screen->commentBubbles().size() == 1; }));

    QPlainTextEdit* field = screen->commentField();
    EXPECT_EQ(field->placeholderText(), s("Add a comment…"));
    // A field with nothing but blanks must not be posted, and what was typed stays there. The
    // short wait gives an unwanted post time to appear.
    field->setPlainText(s("   "));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(field->toPlainText(), s("   "));
    EXPECT_EQ(screen->commentBubbles().size(), 1u);

    field->setPlainText(s("I'll book it"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([screen] { return screen->commentBubbles().size() == 2; }));
    EXPECT_EQ(field->toPlainText(), QString());
    EXPECT_TRUE(screen->sendButton()->isVisibleTo(screen));

    QWidget* theirs = screen->commentBubbles()[0];
    QWidget* mine = screen->commentBubbles()[1];
    EXPECT_EQ(labelTexts(theirs, s("agendaCommentAuthor")), QStringList {s("Ben")});
    // The expected text is built with the default locale, so the month's name agrees with the page
    // on a machine set to another language.
    EXPECT_EQ(labelTexts(theirs, s("agendaCommentTime")),
        QStringList {QLocale().toString(QDateTime(QDate(2025, 3, 4), QTime(9, 5)), s("d MMM · HH:mm"))});
    EXPECT_EQ(labelTexts(mine, s("agendaCommentAuthor")), QStringList {s("Ada")});
    EXPECT_EQ(labelTexts(mine, s("agendaCommentText")), QStringList {s("I'll book it")});
    // The search starts at the bubble's parent because the delete button sits beside the bubble
    // and not inside it.
    EXPECT_FALSE(theirs->parentWidget()->findChild<QToolButton*>(s("agendaCommentDelete")));
    auto* remove = mine->parentWidget()->findChild<QToolButton*>(s("agendaCommentDelete"));
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_TRUE(waitUntil([screen] { return screen->commentBubbles().size() == 1; }));
    // The bubble is fetched again, as the earlier pointer may belong to a widget replaced when the
    // list changed.
    EXPECT_EQ(labelTexts(screen->commentBubbles()[0], s("agendaCommentText")), QStringList {s("Too pricey")});
}

// Two things arrive in no fixed order, the comments and the members, and the author's name must
// come out right whichever is first.
TEST_F(AgendaItemDetailScreenTest, CommentAuthorsAreNamedOnOpeningAndTheOpenPageFollowsChangesWrittenElsewhere)
{
    const QString id = addItem();
    put(s("groups/g1/agenda/") + id + s("/comments/theirs"),
        {{s("text"), docstore::Value(s("Too pricey"))}, {s("createdBy"), docstore::Value(ben_)},
            {s("createdAt"), docstore::Value(docstore::Timestamp::fromDateTime(QDateTime(QDate(2025, 3, 4), QTime(9, 5))))}});
    AgendaItemDetailScreen* screen = open(id);
    ASSERT_TRUE(waitUntil([screen] { return screen->commentBubbles().size() == 1; }));
    // The comments may come before the members are read; their authors are
    // named all the same, not by the start of their ids.
    EXPECT_EQ(labelTexts(screen->commentBubbles()[0], s("agendaCommentAuthor")), QStringList {s("Ben")});

    // Another member's change reaches the open page without a refresh.
    patchItem(id, {{s("title"), docstore::Value(s("Colosseum at night"))}});
    // Nothing here asks for a reload; the page has to pick up the new title by itself. The authors
    // must keep their names through that refresh.
    EXPECT_TRUE(waitUntil([screen] { return labelTexts(screen, s("agendaDetailTitle")) == QStringList {s("Colosseum at night")}; }));
    EXPECT_EQ(labelTexts(screen->commentBubbles()[0], s("agendaCommentAuthor")), QStringList {s("Ben")});
}

// The same user opens the item twice, first without the admin flag and then with it, so the flag
// alone makes the difference between the two pages.
TEST_F(AgendaItemDetailScreenTest, AMemberSeesNoDeleteMenuAndABusyActionHidesTheControls)
{
    const QString id = addItem();
    AgendaItemDetailScreen* member = open(id, false);
    // Proposed by this member: still theirs to edit.
    EXPECT_TRUE(member->editButton());
    EXPECT_FALSE(member->deleteMenuButton());
    // Being the proposer gives a plain member the edit button only while the item is proposed.
    // Once confirmed, it must go after the reload.
    patchItem(id, {{s("status"), docstore::Value(s("confirmed"))}});
    await(member->state()->reload());
    EXPECT_FALSE(member->editButton());

    AgendaItemDetailScreen* admin = open(id, true);
    ASSERT_TRUE(admin->editButton());
    ASSERT_TRUE(admin->deleteMenuButton());
    EXPECT_EQ(admin->editButton()->toolTip(), s("Edit"));
    EXPECT_EQ(admin->deleteMenuButton()->menu()->actions().size(), 1);
    EXPECT_EQ(admin->deleteMenuButton()->menu()->actions().front()->text(), s("Delete item"));
    // isVisibleTo asks whether the spinner would be seen if the page itself were shown, so the
    // answer does not depend on the window.
    EXPECT_FALSE(admin->busySpinner()->isVisibleTo(admin));

    PendingResult<bool> gate;
    // The task is kept and not awaited yet, so the checks below see the page in the middle of the
    // action. The lambda's copy of the gate shares its outcome with the one resolved later.
    QCoro::Task<> busy = admin->state()->runBusy([gate]() -> QCoro::Task<> { return agendaDetailScreenWait(gate); });
    EXPECT_TRUE(admin->busySpinner()->isVisibleTo(admin));
    EXPECT_FALSE(admin->editButton()->isVisibleTo(admin));
    EXPECT_FALSE(admin->deleteMenuButton()->isVisibleTo(admin));
    gate.resolve(true);
    // Only after the action has ended may the controls come back and the spinner go.
    await(std::move(busy));
    EXPECT_FALSE(admin->busySpinner()->isVisibleTo(admin));
    EXPECT_TRUE(admin->editButton()->isVisibleTo(admin));
    EXPECT_TRUE(admin->deleteMenuButton()->isVisibleTo(admin));
}

TEST_F(AgendaItemDetailScreenTest, DeletingAsksFirstAndThenClosesThePage)
{
    const QString id = addItem();
    AgendaItemDetailScreen* screen = open(id);
    // Captured by reference in the responder, so changing this text later makes the same responder
    // press another button.
    QString answer = s("Cancel");
    QStringList asked;
    // Answers the dialog in the user's place: it notes the title and message, then presses the
    // button whose text matches answer.
    setAppDialogResponder([&](AppDialog& dialog) {
        asked << dialog.title() << dialog.messageLabel()->text();
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == answer) {
                button->click();
                return;
            }
        }
        // Reached when no button matches. Closing the dialog keeps confirmDelete from waiting for
        // ever.
        dialog.dismiss();
    });
    await(screen->confirmDelete());
    // Exactly two strings also shows that one dialog was opened, not several. After Cancel the
    // item is still stored and the page still on top.
    EXPECT_EQ(asked, (QStringList {s("Delete item?"), s("This will permanently delete the item and all its comments.")}));
    EXPECT_TRUE(exists(s("groups/g1/agenda/") + id));
    EXPECT_EQ(Navigator::instance().top(), screen);

    answer = s("Delete");
    // Becomes null if the page is destroyed, so the final wait can accept either a destroyed page
    // or one that is no longer on top, without touching a dead pointer.
    QPointer<AgendaItemDetailScreen> guard(screen);
    await(screen->confirmDelete());
    EXPECT_FALSE(exists(s("groups/g1/agenda/") + id));
    EXPECT_TRUE(waitUntil([&guard] { return !guard || Navigator::instance().top() != guard.data(); }));
}

TEST_F(AgendaItemDetailScreenTest, EditingOpensTheFormForTheItemAndReloadsWhenItCloses)
{
    const QString id = addItem();
    AgendaItemDetailScreen* screen = open(id);
    QVariantMap formParams;
    // Replaces the real form with a bare label that records its parameters, so the test sees what
    // the page hands over without running the form.
    ScreenRegistry::instance().setBuilder(screens::kAddEditAgendaItem, [&formParams](const QVariantMap& params) -> QWidget* {
        formParams = params;
        return new QLabel;
    });
    screen->editButton()->click();
    ASSERT_TRUE(waitUntil([&formParams] { return !formParams.isEmpty(); }));
    EXPECT_EQ(formParams.value(s("itemId")).toString(), id);
    EXPECT_EQ(formParams.value(s("groupId")).toString(), s("g1"));
    // Members and currencies come from the arguments the page was opened with and are passed on
    // unchanged.
    EXPECT_EQ(formParams.value(s("memberIds")).toStringList(), (QStringList {me_, ben_}));
    EXPECT_EQ(formParams.value(s("currencies")).toStringList(), QStringList {s("EUR")});
    // Changed while the form covers the page, as saving the form would do.
    patchItem(id, {{s("title"), docstore::Value(s("Colosseum at dusk"))}});
    Navigator::instance().pop();
    // The item is absent while a reload runs, so it is tested before its title is read.
    ASSERT_TRUE(waitUntil([screen] { return screen->state()->item() && screen->state()->item()->title == s("Colosseum at dusk"); }));
    EXPECT_EQ(labelTexts(screen, s("agendaDetailTitle")), QStringList {s("Colosseum at dusk")});
    // The registry outlives this test and the stub refers to a local of it, so the real form's
    // builder is registered again.
    registerAgendaFormRoutes(ScreenRegistry::instance());
}

} // namespace agenda_item_detail_screen_test
