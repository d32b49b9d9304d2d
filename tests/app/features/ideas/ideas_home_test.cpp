// The ideas home: what its body shows for each welcome state, its cards'
// texts, arrows and drag handle, the list dialogs' writes on a real store,
// a card's idea counts and a refused deletion.
#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/ideas/screens/ideas_home_card.h"
#include "app/features/ideas/screens/ideas_home_dialogs.h"
#include "app/features/ideas/screens/ideas_home_screen.h"
#include "app/features/ideas/screens/ideas_home_state.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"

#include "tests/support/app_fixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace orvello;
using testing_support::await;

namespace {

// Builds a list in memory with no store behind it. homeList("a", 3) is named "List a" and has the
// members m0, m1 and m2; without a group it counts as unlinked. The creation time is the same for
// each list, so lists differ just in what the caller passes.
IdeaList homeList(const QString& id, int members = 1, std::optional<QString> group = std::nullopt)
{
    IdeaList list;
    list.id = id;
    list.name = QStringLiteral("List ") + id;
    for (int i = 0; i < members; ++i)
        list.members << QStringLiteral("m%1").arg(i);
    list.linkedGroupId = std::move(group);
    list.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
    return list;
}

// Keeps the order of the lists, so one comparison of ids checks both which lists are there and how
// they are sorted.
QStringList idsOf(const std::vector<IdeaList>& lists)
{
    QStringList ids;
    for (const IdeaList& list : lists)
        ids << list.id;
    return ids;
}

// Makes several passes because an event handled in one pass may queue another for the next. It
// doesn't wait for work that isn't queued yet, so the tests on a store use waitUntil instead.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// ---- Without a store ----

class IdeasHomeScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_unique<IdeasHomeScreen>();
        // Must come before show(): these tests have no signed-in user and feed the state by hand
        // through applyLists and applyWelcomeSeen.
        screen->setStartsOnShow(false);
        screen->resize(1280, 800);
        // isVisible() is true only when the ancestors are shown too, so without this the
        // visibility checks below would fail.
        screen->show();
    }
    void showLists(std::vector<IdeaList> lists)
    {
        screen->state()->applyLists(std::move(lists));
        settle();
    }
    // Reads the ids from the cards rather than from the state. Comparing this with
    // idsOf(state()->lists()) shows that the widgets have followed the data.
    QStringList shownIds() const
    {
        QStringList ids;
        for (IdeaListCard* card : screen->cards())
            ids << card->list().id;
        return ids;
    }

    std::unique_ptr<IdeasHomeScreen> screen;
};

// One screen runs through the cases in turn, so the body is also checked when it changes from one
// form to another. The cards are expected only with both lists and the welcome flag; Continue only
// with lists and no flag.
TEST_F(IdeasHomeScreenTest, TheBodyFollowsTheListsAndTheWelcomeFlag)
{
    struct Case {
        const char* what;
        int lists;
        bool welcomeSeen;
        bool guide;
        // Compared only when a guide is shown; in the last case there is none and this value goes
        // unused.
        bool continueButton;
    };
    const Case cases[] = {
        {"no lists, never welcomed", 0, false, true, false},
        {"no lists, welcomed before", 0, true, true, false},
        {"lists, not welcomed yet", 2, false, true, true},
        {"lists, welcomed before", 2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<IdeaList> lists;
        for (int i = 0; i < c.lists; ++i)
            lists.push_back(homeList(QString::number(i)));
        screen->state()->applyWelcomeSeen(c.welcomeSeen);
        showLists(lists);
        EXPECT_EQ(screen->guide() != nullptr, c.guide);
        if (screen->guide()) {
            EXPECT_EQ(screen->guide()->continueButton() != nullptr, c.continueButton);
        }
        // The guide and the list area exclude each other, while the add button below must stay
        // visible in each case.
        EXPECT_EQ(screen->listScroll()->isVisible(), !c.guide);
        EXPECT_TRUE(screen->addButton()->isVisible());
    }
    EXPECT_EQ(screen->header()->titleLabel()->text(), QStringLiteral("My Ideas"));
}

TEST_F(IdeasHomeScreenTest, ACardSaysHowManyMembersAndWhetherItIsLinked)
{
    struct Case {
        int members;
        bool linked;
        const char* text;
    };
    // One member takes the singular, zero takes the plural. The position in this table is also the
    // position of the card, which the loop below relies on.
    const Case cases[] = {{1, false, "1 member"}, {0, false, "0 members"}, {3, true, "3 members"}};
    std::vector<IdeaList> lists;
    for (const Case& c : cases)
        lists.push_back(homeList(QString::number(lists.size()), c.members,
            c.linked ? std::optional<QString>(QStringLiteral("g1")) : std::nullopt));
    // Only the first list gets a description, so card 0 must show its description label and card 1
    // must hide it.
    lists[0].description = QStringLiteral("Somewhere warm");
    showLists(lists);
    // Stops the test on a wrong count, because the loop below indexes the cards by case.
    ASSERT_EQ(screen->cards().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        const IdeaListCard* card = screen->cards()[i];
        EXPECT_EQ(card->membersLabel()->text(), QString::fromLatin1(cases[i].text));
        EXPECT_EQ(card->linkedIcon()->isVisible(), cases[i].linked);
    }
    EXPECT_TRUE(screen->cardAt(0)->descriptionLabel()->isVisible());
    EXPECT_FALSE(screen->cardAt(1)->descriptionLabel()->isVisible());
}

TEST_F(IdeasHomeScreenTest, TheArrowsMoveOnePlaceAndAreOffAtTheEnds)
{
    showLists({homeList(QStringLiteral("a")), homeList(QStringLiteral("b")), homeList(QStringLiteral("c"))});
    EXPECT_FALSE(screen->cardAt(0)->upButton()->isEnabled());
    EXPECT_TRUE(screen->cardAt(0)->downButton()->isEnabled());
    EXPECT_FALSE(screen->cardAt(2)->downButton()->isEnabled());

    // Moves b from the middle to the end, so a, b, c becomes a, c, b in the state and in the
    // cards.
    screen->cardAt(1)->downButton()->click();
    settle();
    EXPECT_EQ(idsOf(screen->state()->lists()), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(shownIds(), (QStringList{"a", "c", "b"}));
    // The end place now holds b, whose down arrow worked before, and the middle holds c, whose
    // down arrow was off. Both must have been set anew for their new places.
    EXPECT_FALSE(screen->cardAt(2)->downButton()->isEnabled());
    EXPECT_TRUE(screen->cardAt(1)->downButton()->isEnabled());

    // An arrow past the end moves nothing.
    screen->state()->moveUp(0);
    EXPECT_EQ(idsOf(screen->state()->lists()), (QStringList{"a", "c", "b"}));
}

TEST_F(IdeasHomeScreenTest, OnlyTheHandleDragsACard)
{
    showLists({homeList(QStringLiteral("a")), homeList(QStringLiteral("b")), homeList(QStringLiteral("c"))});
    // Sends press, move and release to the same widget, all in its own coordinates. The target's
    // geometry is relative to its parent, so the end point is mapped from that parent, which
    // mapFrom requires to be an ancestor of the pressed widget.
    const auto dragTo = [&](QWidget* from, IdeaListCard* target) {
        const QPoint start = from->rect().center();
        // Below the target's middle, so the drop lands after it.
        const QPoint end = from->mapFrom(target->parentWidget(), target->geometry().bottomLeft() - QPoint(0, 2));
        QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, start);
        // A move is caused by no button, hence NoButton, but the left button is still held, hence
        // LeftButton in the second place. That held button is what sets a drag apart from a plain
        // hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(end), from->mapToGlobal(QPointF(end)), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(from, &move);
        QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, end);
        settle();
    };
    // The top card dragged by its handle below the bottom one.
    dragTo(screen->cardAt(0)->dragHandle(), screen->cardAt(2));
    EXPECT_EQ(shownIds(), (QStringList{"b", "c", "a"}));
    // A press on the name does not start a drag.
    dragTo(screen->cardAt(0)->nameLabel(), screen->cardAt(2));
    // The top card is now b, so a drag that started from its name would have given c, a, b.
    EXPECT_EQ(shownIds(), (QStringList{"b", "c", "a"}));
}

TEST_F(IdeasHomeScreenTest, TheCardsKeepTheListWidthAndLeaveRoomForThePlusUnderTheLast)
{
    screen->resize(1920, 1080);
    std::vector<IdeaList> lists;
    for (int i = 0; i < 20; ++i)
        lists.push_back(homeList(QString::number(i)));
    showLists(lists);
    IdeaListCard* last = screen->cards().back();
    // The two bounds together say that a card stays within the page width but still fills more
    // than half of it, even in a wide window.
    EXPECT_LE(last->width(), kListPageWidth);
    EXPECT_GT(last->width(), kListPageWidth / 2);

    // Scrolled to the end, the last card stands wholly above the button.
    QScrollBar* bar = screen->listScroll()->verticalScrollBar();
    // The range stays at zero until the layout has found the content taller than the view. Setting
    // the value earlier would be clamped to zero and the page would not scroll.
    ASSERT_TRUE(testing_support::waitUntil([bar] { return bar->maximum() > 0; }, 1000));
    bar->setValue(bar->maximum());
    settle();
    // The card sits inside the scrolled content and the button does not, so both are mapped to the
    // screen widget before they are compared. QRect::bottom() is the last row inside the card, so
    // a smaller value than the button's top means they share no row.
    const QRect card(last->mapTo(screen.get(), QPoint(0, 0)), last->size());
    const QRect plus(screen->addButton()->mapTo(screen.get(), QPoint(0, 0)), screen->addButton()->size());
    EXPECT_LT(card.bottom(), plus.top());
}

// Places are the gaps in the untouched order, 0 to 3 for three lists. Moving a from 0 to 3 means
// the gap after c; once a is taken out that gap is index 2, giving b, c, a. A move towards the
// front, such as 2 to 0, needs no such shift.
TEST(IdeasHomeOrder, ADropCountsPlacesBeforeTheCardIsTakenOut)
{
    const std::vector<IdeaList> lists
        = {homeList(QStringLiteral("a")), homeList(QStringLiteral("b")), homeList(QStringLiteral("c"))};
    struct Case {
        int from;
        // The gap to drop into, so it may equal the number of lists. One step down is from + 2,
        // since from + 1 is the gap right behind the card itself.
        int to;
        QStringList order;
    };
    const Case cases[] = {
        {0, 3, {"b", "c", "a"}},
        {2, 0, {"c", "a", "b"}},
        {1, 3, {"a", "c", "b"}}, // the down arrow of the middle card
        {1, 0, {"b", "a", "c"}}, // its up arrow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(c.from).arg(c.to).toStdString());
        EXPECT_EQ(idsOf(IdeasHomeState::movedLists(lists, c.from, c.to)), c.order);
    }
}

// Collects the titles and bodies of the help and the labels and texts of the guide's points, then
// searches them all for the same words.
TEST(IdeasHomeTexts, NothingPromisesIdeaStatusesOrFilters)
{
    QStringList texts;
    for (const HelpSection& section : IdeasHomeState::helpSections())
        texts << section.title << section.body;
    const EmptyStateGuideOptions guide = IdeasHomeState::guideOptions();
    for (const EmptyStatePoint& point : guide.points)
        texts << point.label << point.text;
    for (const QString& text : texts) {
        // The search ignores case and matches parts of words, so "status" also finds "Statuses"
        // and "filter" finds "Filters". The offending text is printed on failure.
        for (const char* promise : {"Captured", "In Progress", "Actioned", "status", "filter"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(promise), Qt::CaseInsensitive)) << text.toStdString();
    }
}

// ---- On a real store ----

class IdeasHomeStoreTest : public AppFixture {
protected:
    // The responder is set through a free function and is not part of the fixture object, so it
    // has to be cleared here or it could answer dialogs of a later test.
    void TearDown() override
    {
        setAppDialogResponder({});
        AppFixture::TearDown();
    }

    // Writes the group straight to the store with just a name, which is what the edit dialog's
    // chip needs to read.
    void putGroup(const QString& id, const QString& name)
    {
        docstore::Map data;
        data[QStringLiteral("name")] = docstore::Value(name);
        put(QStringLiteral("groups/") + id, data);
    }
    // Dereferences the result without a check, so call it only for a list that is known to exist.
    // After a deletion use exists() instead.
    IdeaList stored(const QString& listId) { return *await(IdeaRepository().getList(listId)); }
    qint64 storedListCount() { return await(store().collection(QStringLiteral("ideaLists")).count()); }

    // Presses the dialog's confirm button and waits for its writes; true
    // when the dialog closed.
    static bool confirmDialog(AppDialog* dialog, int waitMs = 3000)
    {
        // Shared with the handler because the connection can outlive this call: when the wait runs
        // out the dialog is still open, and a later dismissal may set the flag. The handler is
        // connected before the click so that a dialog closing during the click is noticed.
        auto closed = std::make_shared<bool>(false);
        QObject::connect(dialog, &QDialog::finished, [closed] { *closed = true; });
        dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        // A dialog that stays open costs the full waitMs, which is why the tests expecting a
        // refusal pass a short one.
        return testing_support::waitUntil([closed] { return *closed; }, waitMs);
    }
    // Gives null for a dialog that holds no list form; a responder can use that to leave other
    // dialogs alone.
    static IdeaListDialogForm* formOf(AppDialog* dialog) { return dialog->findChild<IdeaListDialogForm*>(); }
};

TEST_F(IdeasHomeStoreTest, AFirstListBringsContinueAndAfterItTheCardsForGood)
{
    signUp(QStringLiteral("ada@example.org"));
    {
        IdeasHomeScreen screen;
        screen.resize(1280, 800);
        screen.show();
        // A new account has not been welcomed, and the guide depends on that flag, so the test
        // waits until it reads false before looking at the guide.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.state()->welcomeSeen(); }));
        ASSERT_NE(screen.guide(), nullptr);
        EXPECT_EQ(screen.guide()->continueButton(), nullptr);

        // The list is made through the repository and not through the screen, so the guide can
        // gain its Continue button only by following the store.
        static_cast<void>(await(IdeaRepository().createList(QStringLiteral("Trips"), IdeaList::kDefaultColorValue)));
        ASSERT_TRUE(testing_support::waitUntil([&] { return screen.guide() && screen.guide()->continueButton(); }));
        screen.guide()->continueButton()->click();
        ASSERT_TRUE(testing_support::waitUntil([&] { return screen.cards().size() == 1 && !screen.guide(); }));
    }
    // The first screen is gone by now, so this one cannot take the welcome from it and must get it
    // from what was saved.
    IdeasHomeScreen again;
    again.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return again.cards().size() == 1; }));
    // The condition is never true, so this is a 200 ms pause with events still running. It gives a
    // guide that turns up late the time to appear before the check below.
    testing_support::waitUntil([] { return false; }, 200);
    EXPECT_EQ(again.guide(), nullptr);
}

TEST_F(IdeasHomeStoreTest, AHouseholdsNewListHasTheHouseholdAndItsCreatorAlone)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    // Fills in and confirms the dialog that the add button opens. The padded name must be stored
    // trimmed as "House projects", and the description of blanks alone must be stored as null.
    setAppDialogResponder([](AppDialog& dialog) {
        IdeaListDialogForm* form = formOf(&dialog);
        if (!form)
            return;
        EXPECT_EQ(dialog.title(), QStringLiteral("New ideas list"));
        form->nameField()->setText(QStringLiteral("  House projects "));
        form->descriptionField()->setText(QStringLiteral("   "));
        dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    });
    IdeasHomeScreen screen(QStringLiteral("h1"));
    screen.show();
    screen.addButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.cards().size() == 1; }));

    const QString id = screen.cards().front()->list().id;
    const docstore::Map doc = read(QStringLiteral("ideaLists/") + id);
    EXPECT_EQ(doc.at(QStringLiteral("householdId")).toString(), QStringLiteral("h1"));
    // Belonging to a household does not bring in further members: the creator is the only one
    // listed.
    EXPECT_EQ(strings(doc.at(QStringLiteral("members"))), QStringList{ada});
    EXPECT_EQ(doc.at(QStringLiteral("name")).toString(), QStringLiteral("House projects"));
    EXPECT_TRUE(doc.at(QStringLiteral("description")).isNull());
    EXPECT_TRUE(doc.at(QStringLiteral("linkedGroupId")).isNull());
    EXPECT_EQ(doc.at(QStringLiteral("colorValue")).toInteger(), IdeaList::kDefaultColorValue);
}

TEST_F(IdeasHomeStoreTest, ABlankNameNeitherCreatesNorSaves)
{
    signUp(QStringLiteral("ada@example.org"));
    // Without a list the builder makes a dialog for a new one; with a stored list, as further
    // down, it makes the edit dialog.
    AppDialog* create = buildIdeaListDialog({}, std::nullopt);
    formOf(create)->nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(confirmDialog(create, 300));
    EXPECT_EQ(storedListCount(), 0);
    // A refused confirmation leaves the dialog open, so the test has to close it itself.
    create->dismiss();

    const QString id = await(IdeaRepository().createList(QStringLiteral("Gifts"), IdeaList::kDefaultColorValue));
    AppDialog* edit = buildIdeaListDialog({}, stored(id));
    EXPECT_EQ(edit->title(), QStringLiteral("Edit list"));
    formOf(edit)->nameField()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(confirmDialog(edit, 300));
    EXPECT_EQ(stored(id).name, QStringLiteral("Gifts"));
    edit->dismiss();
}

TEST_F(IdeasHomeStoreTest, AGroupChosenOnCreateGivesItsMembersAndLinksTheList)
{
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    // Ada signs up last and is therefore the current user when the list is created; Bob can become
    // a member only through the group.
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    IdeaListDialogContext context;
    // Stands in for the group chooser and answers with a fixed group, so no chooser has to be
    // operated.
    context.pickGroup = [ada, bob](QWidget*) -> QCoro::Task<std::optional<PickedGroup>> {
        co_return PickedGroup{QStringLiteral("g1"), {ada, bob}, QStringLiteral("Climbing")};
    };
    AppDialog* dialog = buildIdeaListDialog(context, std::nullopt);
    IdeaListDialogForm* form = formOf(dialog);
    EXPECT_EQ(form->colorPicker()->tickedSwatch(), form->colorPicker()->swatches().first());
    // isHidden() asks about the widget's own hidden state, so the answer does not depend on
    // whether the dialog around it is on screen.
    EXPECT_TRUE(form->groupChip()->isHidden());
    form->nameField()->setText(QStringLiteral("Routes"));
    form->colorPicker()->swatches()[5]->click();
    form->selectGroupButton()->click();
    // The pick is a coroutine, so its result is waited for and not expected right after the click.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !form->groupChip()->isHidden(); }));
    EXPECT_EQ(form->groupChipLabel()->text(), QStringLiteral("Climbing"));
    ASSERT_TRUE(confirmDialog(dialog));

    const std::vector<IdeaList> lists = IdeaRepository::listsFromSnapshot(
        await(store().collection(QStringLiteral("ideaLists")).get()));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].members, (QStringList{ada, bob}));
    EXPECT_EQ(lists[0].linkedGroupId, QStringLiteral("g1"));
    // The colour behind swatch 5, the one clicked above, and not the default that was ticked at
    // first.
    EXPECT_EQ(lists[0].colorValue, 0xFF009688);
}

TEST_F(IdeasHomeStoreTest, TheEditChipNamesTheGroupAndRemovingItUnlinks)
{
    const QString bob = signUp(QStringLiteral("bob@example.org")).uid;
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    putGroup(QStringLiteral("g1"), QStringLiteral("Climbing"));
    const QString id = await(IdeaRepository().createList(
        QStringLiteral("Routes"), 0xFF4CAF50, QStringList{ada, bob}, QStringLiteral("g1"), QStringLiteral("crags")));

    AppDialog* dialog = buildIdeaListDialog({}, stored(id));
    IdeaListDialogForm* form = formOf(dialog);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Routes"));
    EXPECT_EQ(form->descriptionField()->text(), QStringLiteral("crags"));
    // The stored colour 0xFF4CAF50 belongs to the second swatch, so an edit starts from the list's
    // own colour and not from the first swatch.
    EXPECT_EQ(form->colorPicker()->tickedSwatch(), form->colorPicker()->swatches()[1]);
    // The id only until the group's name has been read.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return form->groupChipLabel()->text() == QStringLiteral("Climbing"); }, 3000))
        << form->groupChipLabel()->text().toStdString();

    form->groupChipClose()->click();
    EXPECT_FALSE(form->selectGroupButton()->isHidden());
    ASSERT_TRUE(confirmDialog(dialog));
    const IdeaList after = stored(id);
    // Unlinking also drops the members that came with the group: Bob goes and Ada, who is saving,
    // stays. The description was not touched and must survive the save.
    EXPECT_EQ(after.members, QStringList{ada});
    EXPECT_FALSE(after.linkedGroupId.has_value());
    EXPECT_EQ(after.description, QStringLiteral("crags"));
}

TEST_F(IdeasHomeStoreTest, ACardCountsOpenAndConvertedIdeasButNotDeletedOnes)
{
    signUp(QStringLiteral("ada@example.org"));
    const IdeaRepository repository;
    const QString id = await(repository.createList(QStringLiteral("Trips"), IdeaList::kDefaultColorValue));
    for (const char* idea : {"Lisbon", "Porto"})
        static_cast<void>(await(repository.addIdea(id, QString::fromLatin1(idea), std::nullopt, std::nullopt,
            QStringLiteral("Ada"))));
    const QString converted
        = await(repository.addIdea(id, QStringLiteral("Faro"), std::nullopt, std::nullopt, QStringLiteral("Ada")));
    await(repository.markConverted(id, converted, QStringLiteral("tl1"), QStringLiteral("t1")));
    const QString gone
        = await(repository.addIdea(id, QStringLiteral("Braga"), std::nullopt, std::nullopt, QStringLiteral("Ada")));
    await(repository.deleteIdea(id, gone));

    IdeaListCard card(stored(id), true);
    // Lisbon and Porto are open, Faro is converted and Braga is deleted, so the counts are 2 and
    // 1. They are not there when the constructor returns, hence the wait.
    ASSERT_TRUE(testing_support::waitUntil([&] { return card.counts() == IdeaCounts{2, 1}; }));
    EXPECT_EQ(card.openCountLabel()->text(), QStringLiteral("2"));
    EXPECT_EQ(card.convertedCountLabel()->text(), QStringLiteral("1"));

    // The counts follow the ideas while the card lives.
    static_cast<void>(
        await(repository.addIdea(id, QStringLiteral("Evora"), std::nullopt, std::nullopt, QStringLiteral("Ada"))));
    EXPECT_TRUE(testing_support::waitUntil([&] { return card.counts() == IdeaCounts{3, 1}; }));
}

TEST_F(IdeasHomeStoreTest, TheSecondCardMovedDownIsStoredThird)
{
    signUp(QStringLiteral("ada@example.org"));
    const IdeaRepository repository;
    QStringList ids;
    for (const char* name : {"A", "B", "C"})
        ids << await(repository.createList(QString::fromLatin1(name), IdeaList::kDefaultColorValue));
    // Uses the state without a screen; start() is what makes it follow the store, so the lists
    // arrive some time after it.
    IdeasHomeState state(std::nullopt);
    state.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return state.lists().size() == 3; }));
    EXPECT_FALSE(state.canMoveUp(0));

    state.moveDown(1);
    // Checked without waiting: the new order must show in the state at once, while the stored sort
    // orders below may follow later.
    EXPECT_EQ(idsOf(state.lists()), (QStringList{ids[0], ids[2], ids[1]}));
    // Each try reads all the lists again until A, C and B hold 0, 1 and 2, so the whole order is
    // written out and not just the moved list.
    EXPECT_TRUE(testing_support::waitUntil([&] {
        return stored(ids[0]).sortOrder == 0 && stored(ids[2]).sortOrder == 1 && stored(ids[1]).sortOrder == 2;
    }));
}

TEST_F(IdeasHomeStoreTest, ARefusedDeletionIsToldAndTheListStays)
{
    signUp(QStringLiteral("ada@example.org"));
    const QString id = await(IdeaRepository().createList(QStringLiteral("Trips"), IdeaList::kDefaultColorValue));
    const IdeaList list = stored(id);
    // Both recorders are declared before the state because the prompts hold references to them;
    // locals are destroyed in reverse order, so they outlive it.
    std::vector<BannerRequest> banners;
    std::vector<QString> asked;
    IdeasHomeState state(std::nullopt);
    IdeasHomePrompts prompts;
    prompts.showBanner = [&banners](BannerRequest request) { banners.push_back(std::move(request)); };
    // Records the question and answers yes, so the deletion goes on to the repository and any
    // refusal comes from there.
    prompts.confirmDelete = [&asked](IdeaList l) -> QCoro::Task<std::optional<bool>> {
        asked.push_back(IdeasHomeState::deleteMessage(l.name));
        co_return true;
    };
    state.setPrompts(std::move(prompts));

    // Eve becomes the current user and is not a member of Ada's list, so her confirmed deletion
    // must be refused.
    signUp(QStringLiteral("eve@example.org"));
    await(state.deleteListDialog(list));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringLiteral("Permanently delete \"Trips\" and all its ideas? This cannot be undone."));
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].text, QStringLiteral("Error deleting list: Not authorised to modify this list"));
    EXPECT_TRUE(exists(QStringLiteral("ideaLists/") + id));

    signIn(QStringLiteral("ada@example.org"));
    await(state.deleteListDialog(list));
    EXPECT_FALSE(exists(QStringLiteral("ideaLists/") + id));
    // Still the one banner from Eve's attempt: a deletion that succeeds reports no error.
    EXPECT_EQ(banners.size(), 1u);
}

} // namespace

namespace {

TEST_F(IdeasHomeStoreTest, AFailedStreamIsFollowedAgainThreeSecondsLater)
{
    signUp(QStringLiteral("ada@example.org"));
    static_cast<void>(await(IdeaRepository().createList(QStringLiteral("Trips"), IdeaList::kDefaultColorValue)));
    // Set before start() so that the very first read fails. A list already exists, so an empty
    // state below means the failure and not a lack of data.
    setReadsFail(true);
    IdeasHomeState state(std::nullopt);
    state.start();
    testing_support::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(state.lists().empty());

    setReadsFail(false);
    // With the 300 ms pause this window ends about 2.3 s after the start, and the next one about
    // 4.3 s after it. A retry after three seconds falls in the second; one after a single second
    // would fail here.
    EXPECT_FALSE(testing_support::waitUntil([&] { return !state.lists().empty(); }, 2000));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !state.lists().empty(); }, 2000));
}

} // namespace
