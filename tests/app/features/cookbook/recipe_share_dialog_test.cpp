/*
 * Tests the sharing of a recipe at two depths: first the dialog's state object alone, then the
 * built widgets with that state behind them. A typical test puts a recipe and some households into
 * the store, opens a state on it, changes the level or the people, and compares the stored access
 * with the state's own and with what the callback was told. Contacts and households arrive some
 * time after start(), so tests wait for what they depend on. Failures come from a recipe that is
 * not in the store or from reads that are made to fail.
 */
#include "app/features/cookbook/screens/recipe_share_dialog.h"
#include "app/features/cookbook/screens/recipe_share_dialog_state.h"
#include "app/shared/widgets/app_dialog.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace recipe_share_dialog_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::textList;
using testing_support::waitUntil;

namespace {

// Alice owns the recipe and is signed in. Her contact book: Bob and Carol
// (linked), Una (not linked to anyone) and a card for herself; Dan is a
// linked contact too. Households are added per test.
class RecipeShareDialogTest : public AppFixture {
protected:
    // Alice signs up last and is the one left signed in. Her uid is part of the path that
    // contact() writes to, so the contacts can only follow after it is set.
    void SetUp() override
    {
        AppFixture::SetUp();
        bob_ = signUp(u"bob@example.com"_s).uid;
        carol_ = signUp(u"carol@example.com"_s).uid;
        dan_ = signUp(u"dan@example.com"_s).uid;
        alice_ = signUp(u"alice@example.com"_s).uid;
        contact(u"cBob"_s, u"Bob Baker"_s, bob_, u"bob@example.com"_s);
        // The mixed case in this address is for the search test, which types "mail.TEST" and must
        // still find Carol.
        contact(u"cCarol"_s, u"Carol Cook"_s, carol_, u"c.cook@Mail.test"_s);
        contact(u"cDan"_s, u"Dan Dunn"_s, dan_, {});
        contact(u"cUna"_s, u"Una Unlinked"_s, {}, u"una@example.com"_s);
        contact(u"cMe"_s, u"Alice Self"_s, alice_, u"alice@example.com"_s);
    }

    void contact(const QString& id, const QString& name, std::optional<QString> linkedUid, std::optional<QString> email)
    {
        put(u"users/"_s + alice_ + u"/contacts/"_s + id, Contact(name, std::move(linkedUid), std::move(email)).toJson());
    }
    // A household without a name has no name field at all, which is the case the state has to fill
    // with a word of its own.
    void household(const QString& id, const std::optional<QString>& name, const QStringList& members)
    {
        Map data {{u"members"_s, textList(members)}};
        if (name)
            data[u"name"_s] = *name;
        put(u"households/"_s + id, data);
    }
    // Stores the recipe and returns the same value for opening a state. The default id is the same
    // each time, so in a loop the next case overwrites what the last one left.
    Recipe recipe(RecipeAccess access, const QString& id = u"r1"_s)
    {
        Recipe r;
        r.id = id;
        r.ownerId = alice_;
        r.title = u"Stew"_s;
        r.access = std::move(access);
        put(u"recipes/"_s + id, r.toJson());
        return r;
    }
    // Reads the access back from the store, not from the state, so a change that was made only in
    // memory does not pass for a saved one.
    RecipeAccess stored(const QString& id = u"r1"_s)
    {
        return RecipeAccess::fromJson(read(u"recipes/"_s + id).at(u"access"_s).toMap());
    }
    static RecipeAccess accessOf(AccessLevel level, QStringList viewers = {}, QStringList editors = {},
        std::optional<QString> householdId = std::nullopt)
    {
        RecipeAccess a;
        a.level = level;
        a.viewerUids = std::move(viewers);
        a.editorUids = std::move(editors);
        a.householdId = std::move(householdId);
        return a;
    }

    // A started state whose callback records what it is told.
    std::unique_ptr<RecipeShareDialogState> open(const Recipe& r, bool canPublish = false)
    {
        // The callback writes into told_ of the fixture, so the state must not outlive the test.
        auto state = std::make_unique<RecipeShareDialogState>(
            r, cookbook_, canPublish, [this](const RecipeAccess& a) { told_.push_back(a); });
        state->start();
        // Waits for the contacts only. Households may still be on their way when this returns, so
        // a test that needs them waits for them itself. It is an EXPECT because an ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return !state->contacts().empty(); }));
        return state;
    }

    const RecipeRepository cookbook_ {u"recipes"_s, u"recipe_images"_s};
    QString alice_, bob_, carol_, dan_;
    // Gets one entry per saved change and none for a failed one. Loops that count the entries
    // clear it first.
    std::vector<RecipeAccess> told_;
};

// Takes the uid without checking that there is one, which holds because candidates are linked
// contacts.
QStringList candidateIds(const RecipeShareDialogState& state)
{
    QStringList ids;
    for (const Contact& c : state.candidates())
        ids << *c.linkedUid;
    return ids;
}

} // namespace

// ---- levels and households ----

TEST_F(RecipeShareDialogTest, ChoosingHouseholdSharesWithTheOnlyHouseholdOrWithNone)
{
    struct Case {
        const char* name;
        bool oneHousehold;
    };
    // The order matters little to the checks but the clean-up does: the first case removes its
    // household at the end, so the second one starts without any of Alice's.
    for (const Case& c : {Case {"one household", true}, Case {"no household", false}}) {
        SCOPED_TRACE(c.name);
        told_.clear();
        // Dan's household is not hers and is never offered.
        household(u"danOnly"_s, u"Dan's"_s, {dan_});
        if (c.oneHousehold)
            household(u"h1"_s, u"Home"_s, {bob_, alice_, carol_});
        const Recipe r = recipe(accessOf(AccessLevel::private_, {}, {dan_}));
        auto state = open(r);

        // The level change has to work whether or not the households have arrived by now, since
        // open() did not wait for them.
        await(state->setLevel(AccessLevel::household));
        const RecipeAccess written = stored();
        EXPECT_EQ(written.level, AccessLevel::household);
        // Without a household the level is still saved, with no household id and no viewers. With
        // one, members Bob, Alice and Carol give the viewers Bob and Carol.
        EXPECT_EQ(written.householdId, c.oneHousehold ? std::optional<QString>(u"h1"_s) : std::nullopt);
        // The owner is a member but not her own viewer; the order is the
        // household's.
        EXPECT_EQ(written.viewerUids, c.oneHousehold ? (QStringList {bob_, carol_}) : QStringList());
        EXPECT_EQ(written.editorUids, QStringList {dan_});
        EXPECT_EQ(state->access().toJson(), written.toJson());
        EXPECT_EQ(state->showsHouseholdPicker(), c.oneHousehold);
        EXPECT_FALSE(state->isSaving());
        EXPECT_FALSE(state->saveFailed());
        ASSERT_EQ(told_.size(), 1u);
        EXPECT_EQ(told_[0].toJson(), written.toJson());

        if (c.oneHousehold)
            await(store().doc(u"households/h1"_s).remove());
    }
}

TEST_F(RecipeShareDialogTest, WithTwoHouseholdsTheChosenOneGivesItsMembersAsViewers)
{
    household(u"h1"_s, u"Home"_s, {alice_, bob_, carol_});
    household(u"h2"_s, std::nullopt, {dan_, alice_});
    const Recipe r = recipe(accessOf(AccessLevel::specific, {carol_}, {bob_}));
    auto state = open(r);
    // Both must be known before the level changes, because a single household is taken without
    // asking.
    ASSERT_TRUE(waitUntil([&] { return state->households().size() == 2; }));

    // With two households none is picked for her. The level is saved at once, and Carol, who was
    // picked by hand, is dropped from the viewers.
    await(state->setLevel(AccessLevel::household));
    EXPECT_EQ(stored().level, AccessLevel::household);
    EXPECT_FALSE(stored().householdId);
    EXPECT_TRUE(stored().viewerUids.isEmpty());
    EXPECT_TRUE(state->showsHouseholdPicker());

    // Bob is an editor and a member of this household. He is listed as a viewer all the same, and
    // stays an editor.
    await(state->chooseHousehold(u"h1"_s));
    EXPECT_EQ(stored().householdId, std::optional<QString>(u"h1"_s));
    EXPECT_EQ(stored().viewerUids, (QStringList {bob_, carol_}));
    EXPECT_EQ(stored().editorUids, QStringList {bob_});

    // The new members replace the old ones and are not added to them: Bob and Carol go, and Dan
    // alone is left.
    await(state->chooseHousehold(u"h2"_s));
    EXPECT_EQ(stored().householdId, std::optional<QString>(u"h2"_s));
    EXPECT_EQ(stored().viewerUids, QStringList {dan_});
    EXPECT_EQ(state->access().viewerUids, QStringList {dan_});
    EXPECT_EQ(stored().level, AccessLevel::household);
    // One call for the level and one for each of the two households chosen.
    EXPECT_EQ(told_.size(), 3u);

    // A household without a name is offered as "Household".
    std::vector<RecipeShareDialogState::Household> households = state->households();
    // Sorted in a copy, so the test does not depend on the order in which the state lists them.
    // The unnamed one comes second by id and by name alike.
    std::sort(households.begin(), households.end());
    EXPECT_EQ(households[1], (RecipeShareDialogState::Household {u"h2"_s, u"Household"_s}));
}

TEST_F(RecipeShareDialogTest, LeavingALevelClearsWhatOnlyThatLevelGave)
{
    struct Case {
        const char* name;
        RecipeAccess from;
        AccessLevel to;
        QStringList viewersAfter;
    };
    // Viewers that came from a household go when that level is left, whichever level follows.
    // Viewers chosen by hand survive the way between specific people and private, in both
    // directions: Bob and Carol are still listed after the third case. Editors stay in all four.
    const std::vector<Case> cases {
        {"household to private", accessOf(AccessLevel::household, {bob_, carol_}, {dan_}, u"h1"_s),
            AccessLevel::private_, {}},
        {"household to specific people", accessOf(AccessLevel::household, {bob_}, {dan_}, u"h1"_s),
            AccessLevel::specific, {}},
        {"specific people to private", accessOf(AccessLevel::specific, {bob_, carol_}, {dan_}),
            AccessLevel::private_, {bob_, carol_}},
        {"private to specific people", accessOf(AccessLevel::private_, {bob_}, {dan_}), AccessLevel::specific,
            {bob_}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No household h1 is in the store in this test, so leaving the level must work without
        // finding the household it names.
        auto state = open(recipe(c.from));
        await(state->setLevel(c.to));
        const RecipeAccess written = stored();
        EXPECT_EQ(written.level, c.to);
        EXPECT_FALSE(written.householdId);
        EXPECT_EQ(written.viewerUids, c.viewersAfter);
        EXPECT_EQ(written.editorUids, QStringList {dan_});
        EXPECT_EQ(state->access().toJson(), written.toJson());
    }
}

TEST_F(RecipeShareDialogTest, PublishingIsOfferedOnlyWithThePublishingRight)
{
    for (const bool canPublish : {false, true}) {
        SCOPED_TRACE(canPublish ? "may publish" : "may not publish");
        told_.clear();
        // The dialog is told the right; the store holds it as well.
        put(u"app_config/cookbook_roles"_s, Map {{u"editors"_s, textList(canPublish ? QStringList {alice_} : QStringList())}});
        auto state = open(recipe(accessOf(AccessLevel::private_)), canPublish);
        EXPECT_EQ(state->levelEnabled(AccessLevel::published), canPublish);
        for (const AccessLevel other : {AccessLevel::private_, AccessLevel::household, AccessLevel::specific})
            EXPECT_TRUE(state->levelEnabled(other));

        // Asks for the level directly, as no disabled button stands in the way here. Without the
        // right, the stored level stays private and the callback hears nothing.
        await(state->setLevel(AccessLevel::published));
        EXPECT_EQ(stored().level, canPublish ? AccessLevel::published : AccessLevel::private_);
        EXPECT_EQ(told_.size(), canPublish ? 1u : 0u);
    }
}

// ---- failures ----

TEST_F(RecipeShareDialogTest, AFailedWriteChangesNothingAndOnlyALevelChangeSaysSo)
{
    // The recipe is gone from the store: every write of it fails.
    Recipe gone;
    // This recipe is not put into the store. The state still opens on it, since the contacts come
    // from Alice's book and not from the recipe.
    gone.id = u"gone"_s;
    gone.ownerId = alice_;
    gone.access = accessOf(AccessLevel::specific, {bob_}, {dan_});
    // The household is there so that the change to the household level gets as far as the write
    // and fails there, not for want of a household.
    household(u"h1"_s, u"Home"_s, {alice_, carol_});
    auto state = open(gone);
    const Map before = state->access().toJson();

    await(state->addViewer(carol_));
    await(state->addEditor(bob_));
    await(state->removeEditor(dan_));
    EXPECT_EQ(state->access().toJson(), before);
    // Failed changes of people leave the lists as they were and raise no flag; the flag belongs to
    // the level.
    EXPECT_FALSE(state->saveFailed());

    for (const AccessLevel level : {AccessLevel::private_, AccessLevel::household}) {
        await(state->setLevel(level));
        EXPECT_EQ(state->access().toJson(), before);
        EXPECT_FALSE(state->isSaving());
        EXPECT_TRUE(state->saveFailed());
        // After the failure the level can be chosen again, so a second try is possible.
        EXPECT_TRUE(state->levelEnabled(level));
    }
    EXPECT_TRUE(told_.empty());
    // A write to a missing recipe must not create it either.
    EXPECT_FALSE(exists(u"recipes/gone"_s));
}

TEST_F(RecipeShareDialogTest, HouseholdsThatCannotBeReadAreAskedForAgainAndWithoutThemNothingIsWritten)
{
    household(u"h1"_s, u"Home"_s, {alice_, bob_});
    auto state = open(recipe(accessOf(AccessLevel::private_)));
    // The first load has to be over before the list is emptied below. If it came in later, it
    // would fill the list again and the level change would not need to read.
    ASSERT_TRUE(waitUntil([&] { return !state->households().empty(); }));
    // Empties the known households, which makes the next choice of that level read them anew.
    state->applyHouseholds({});

    setReadsFail(true);
    await(state->setLevel(AccessLevel::household));
    setReadsFail(false);
    // A failed read is not the same as having no household. Taking it for that would save the
    // household level with nobody to see the recipe, as in the first test; here the level stays
    // private and the failure is shown.
    EXPECT_EQ(stored().level, AccessLevel::private_);
    EXPECT_EQ(state->access().level, AccessLevel::private_);
    EXPECT_TRUE(state->saveFailed());
    EXPECT_TRUE(told_.empty());

    // The next choice reads them again.
    await(state->setLevel(AccessLevel::household));
    EXPECT_EQ(stored().householdId, std::optional<QString>(u"h1"_s));
    EXPECT_EQ(stored().viewerUids, QStringList {bob_});
    // A change that goes through takes back the failure shown by the one before.
    EXPECT_FALSE(state->saveFailed());
}

TEST_F(RecipeShareDialogTest, ASecondChoiceWhileTheHouseholdsAreReadIsIgnored)
{
    household(u"h1"_s, u"Home"_s, {alice_, bob_});
    auto state = open(recipe(accessOf(AccessLevel::private_)));
    ASSERT_TRUE(waitUntil([&] { return !state->households().empty(); }));
    // Forgotten, so the next household choice reads them first.
    state->applyHouseholds({});

    // Holds the first choice in the middle of its read, so the second one surely comes while it is
    // under way.
    holdReads();
    QCoro::Task<> first = state->setLevel(AccessLevel::household);
    // A QCoro task starts running when it is called, so the flag is already set here, before any
    // write and before the task is awaited.
    EXPECT_TRUE(state->isSaving());
    QCoro::Task<> second = state->setLevel(AccessLevel::household);
    // Has to come before the awaits: the first task cannot end while its read is held.
    releaseReads();
    await(std::move(first));
    await(std::move(second));
    // One entry shows that the second choice neither saved nor reported anything.
    EXPECT_EQ(told_.size(), 1u);
    EXPECT_EQ(stored().householdId, std::optional<QString>(u"h1"_s));
    EXPECT_FALSE(state->isSaving());
}

// ---- people ----

TEST_F(RecipeShareDialogTest, AddingAndRemovingPeopleMovesThemBetweenTheListsAndTheCandidates)
{
    auto state = open(recipe(accessOf(AccessLevel::specific, {bob_})));
    // Bob is missing because he is already a viewer, Alice because she owns the recipe, and Una
    // because she has no linked account.
    EXPECT_EQ(candidateIds(*state), (QStringList {carol_, dan_}));

    await(state->addViewer(carol_));
    EXPECT_EQ(state->access().viewerUids, (QStringList {bob_, carol_}));
    EXPECT_EQ(candidateIds(*state), QStringList {dan_});

    // A viewer made an editor is no longer a viewer.
    await(state->addEditor(bob_));
    EXPECT_EQ(state->access().viewerUids, QStringList {carol_});
    EXPECT_EQ(state->access().editorUids, QStringList {bob_});
    EXPECT_EQ(stored().toJson(), state->access().toJson());
    // Changing people does not touch the level.
    EXPECT_EQ(state->access().level, AccessLevel::specific);

    await(state->removeViewer(carol_));
    await(state->removeEditor(bob_));
    EXPECT_TRUE(stored().viewerUids.isEmpty());
    EXPECT_TRUE(stored().editorUids.isEmpty());
    EXPECT_EQ(candidateIds(*state), (QStringList {bob_, carol_, dan_}));
    // Two people added and two taken away. Making Bob an editor counts once, although it changes
    // both lists in a single save.
    EXPECT_EQ(told_.size(), 4u);
    EXPECT_EQ(told_.back().toJson(), state->access().toJson());
}

TEST_F(RecipeShareDialogTest, CandidatesAreTheLinkedContactsNotYetSharedWithThatMatchTheQuery)
{
    struct Case {
        const char* typed;
        QStringList expected; // by name
        std::optional<QString> noMatch;
    };
    const std::vector<Case> cases {
        {"", {u"Bob Baker"_s, u"Carol Cook"_s}, std::nullopt},
        {"  BAK ", {u"Bob Baker"_s}, std::nullopt},
        {"mail.TEST", {u"Carol Cook"_s}, std::nullopt},
        {"o", {u"Bob Baker"_s, u"Carol Cook"_s}, std::nullopt},
        // Dan is an editor, Una is linked to nobody, Alice owns the recipe.
        {"dan", {}, u"No contacts match \"dan\"."_s},
        {"una", {}, u"No contacts match \"una\"."_s},
        {" ALICE ", {}, u"No contacts match \"alice\"."_s},
    };
    auto state = open(recipe(accessOf(AccessLevel::specific, {}, {dan_})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        state->setSearchText(QString::fromUtf8(c.typed));
        QStringList names;
        for (const Contact& contact : state->candidates())
            names << contact.displayName;
        EXPECT_EQ(names, c.expected);
        EXPECT_EQ(state->noMatchText(), c.noMatch);
    }

    // Once everyone is shared with, an empty query shows an empty list and
    // no message.
    state->setSearchText(QString());
    await(state->addViewer(bob_));
    await(state->addEditor(carol_));
    // An empty list alone does not bring up the message; it takes a typed text that finds nobody.
    EXPECT_TRUE(state->candidates().empty());
    EXPECT_FALSE(state->noMatchText());
}

TEST_F(RecipeShareDialogTest, PeopleAreNamedFromTheContactBookElseByTheirId)
{
    // Built by hand and not with open(), which would start it and wait, and so skip the moment
    // before the contacts arrive.
    auto state = std::make_unique<RecipeShareDialogState>(
        recipe(accessOf(AccessLevel::specific, {bob_, u"stranger"_s})), cookbook_, false, nullptr);
    // Before the contacts arrive, everybody is their id.
    EXPECT_EQ(state->nameFor(bob_), bob_);
    state->start();
    ASSERT_TRUE(waitUntil([&] { return !state->contacts().empty(); }));
    EXPECT_EQ(state->nameFor(bob_), u"Bob Baker"_s);
    EXPECT_EQ(state->nameFor(u"stranger"_s), u"stranger"_s);
    // Only linked contacts are kept, in the book's order.
    QStringList names;
    for (const Contact& c : state->contacts())
        names << c.displayName;
    // Alice's own card is kept here, though candidates() leaves it out. Una is missing because her
    // card has no linked uid.
    EXPECT_EQ(names, (QStringList {u"Alice Self"_s, u"Bob Baker"_s, u"Carol Cook"_s, u"Dan Dunn"_s}));

    // Only the first list is taken: a contact added later is not offered.
    contact(u"cEve"_s, u"Eve Late"_s, u"eve"_s, {});
    // Nothing is expected to happen, so there is no condition to wait for. The short pause gives a
    // late update the chance to show itself.
    QTest::qWait(50);
    EXPECT_EQ(state->contacts().size(), 4u);
}

// ---- the dialog ----

namespace {

// Finds a widget at any depth by its object name, and gives null when there is none. Tests use the
// null to show that a row is gone.
template <typename T>
T* child(const AppDialog* dialog, const QString& name)
{
    return dialog->findChild<T*>(name);
}

// Asks for the widget's own hidden state. isVisible() would also need the window and all parents
// to be on the screen. A missing widget counts as not shown.
bool shown(const QWidget* w)
{
    return w && !w->isHidden();
}

} // namespace

TEST_F(RecipeShareDialogTest, TheDialogShowsTheLevelsPeopleAndCandidatesAndActsOnThem)
{
    household(u"h1"_s, u"Home"_s, {alice_, bob_});
    household(u"h2"_s, u"Cabin"_s, {alice_, dan_});
    contact(u"cMarkup"_s, u"<b>Ann</b> & co"_s, u"ann"_s, {});
    // Chosen so that one dialog shows several special cases: a level she may not choose herself, a
    // viewer who is not in the contact book, and an editor who is.
    const Recipe r = recipe(accessOf(AccessLevel::published, {u"stranger"_s}, {carol_}));
    // The QPointer turns null when the dialog is deleted, which the last check of this test
    // depends on.
    QPointer<AppDialog> dialog = RecipeShareDialog::build(r, cookbook_, false, {});
    RecipeShareDialogState* state = RecipeShareDialog::stateOf(dialog);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !state->contacts().empty() && state->households().size() == 2; }));

    EXPECT_EQ(dialog->title(), u"Share recipe"_s);
    QStringList levels;
    for (QRadioButton* radio : dialog->findChildren<QRadioButton*>())
        levels << radio->text();
    EXPECT_EQ(levels, (QStringList {u"Private"_s, u"Household"_s, u"Specific people"_s, u"Published (public)"_s}));
    // Already published, without the right to publish: shown chosen, not
    // choosable.
    auto* published = child<QRadioButton>(dialog, u"shareLevel_published"_s);
    EXPECT_TRUE(published->isChecked());
    EXPECT_FALSE(published->isEnabled());
    // The parent is asked because the box and its surroundings are hidden together; the box's own
    // state would not tell that its parent is hidden.
    EXPECT_FALSE(shown(child<QWidget>(dialog, u"shareHousehold"_s)->parentWidget()));

    // People: the viewer outside the contact book by id, the editor by name.
    ASSERT_TRUE(child<QWidget>(dialog, u"shareViewerRow_stranger"_s));
    EXPECT_EQ(child<QWidget>(dialog, u"shareViewerRow_stranger"_s)->findChild<QLabel*>(u"shareName"_s)->toolTip(),
        u"stranger"_s);
    ASSERT_TRUE(child<QWidget>(dialog, u"shareEditorRow_"_s + carol_));
    EXPECT_TRUE(shown(child<QLabel>(dialog, u"shareViewersHeading"_s)));

    // Candidates: Bob and Dan, each with both buttons.
    auto* search = child<QLineEdit>(dialog, u"shareSearchField"_s);
    EXPECT_EQ(search->placeholderText(), u"Search contacts…"_s);
    auto* bobAsEditor = child<QToolButton>(dialog, u"addEditor_"_s + bob_);
    ASSERT_TRUE(bobAsEditor);
    EXPECT_EQ(bobAsEditor->toolTip(), u"Add as editor"_s);
    EXPECT_EQ(child<QToolButton>(dialog, u"addViewer_"_s + dan_)->toolTip(), u"Add as viewer"_s);
    // Carol is already an editor, so she is not offered again.
    EXPECT_FALSE(child<QWidget>(dialog, u"shareCandidate_"_s + carol_));
    // A name is shown as typed, never as markup.
    auto* markup = child<QWidget>(dialog, u"shareCandidate_ann"_s)->findChild<QLabel*>(u"shareName"_s);
    EXPECT_EQ(markup->textFormat(), Qt::PlainText);
    EXPECT_EQ(markup->text(), u"<b>Ann</b> & co"_s);
    EXPECT_LE(child<QScrollArea>(dialog, u"shareCandidates"_s)->maximumHeight(), 220);

    bobAsEditor->click();
    // The click only starts the save, so the new row has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(dialog, u"shareEditorRow_"_s + bob_) != nullptr; }));
    EXPECT_EQ(stored().editorUids, (QStringList {carol_, bob_}));
    // Waited for separately, so the test does not require both lists to be redrawn at the same
    // moment.
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(dialog, u"shareCandidate_"_s + bob_) == nullptr; }));

    search->setText(u"  ZED "_s);
    EXPECT_TRUE(shown(child<QLabel>(dialog, u"shareNoMatch"_s)));
    EXPECT_EQ(child<QLabel>(dialog, u"shareNoMatch"_s)->text(), u"No contacts match \"zed\"."_s);
    EXPECT_FALSE(shown(child<QLabel>(dialog, u"shareNoContacts"_s)));

    // Household: two of them, none chosen until one is picked.
    child<QRadioButton>(dialog, u"shareLevel_household"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return stored().level == AccessLevel::household; }));
    // The stored level can be seen before the state has finished its save, and the box is looked
    // at only after that.
    ASSERT_TRUE(waitUntil([&] { return !state->isSaving(); }));
    auto* households = child<QComboBox>(dialog, u"shareHousehold"_s);
    EXPECT_TRUE(shown(households->parentWidget()));
    EXPECT_EQ(households->currentIndex(), -1);
    EXPECT_EQ(households->placeholderText(), u"Select household"_s);
    EXPECT_TRUE(child<QRadioButton>(dialog, u"shareLevel_household"_s)->isChecked());
    // Looked up by its text, as the order of the two households in the box is not laid down here.
    const int cabin = households->findText(u"Cabin"_s);
    ASSERT_GE(cabin, 0);
    households->setCurrentIndex(cabin);
    // Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so the
    // test sends it by hand to stand for the click.
    emit households->activated(cabin);
    ASSERT_TRUE(waitUntil([&] { return stored().householdId == std::optional<QString>(u"h2"_s); }));
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(dialog, u"shareViewerRow_"_s + dan_) != nullptr; }));
    EXPECT_EQ(households->currentText(), u"Cabin"_s);

    child<QAbstractButton>(dialog, u"shareDoneButton"_s)->click();
    // A deletion asked for with deleteLater() waits for the event loop. This delivers it now, so
    // the QPointer can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(RecipeShareDialogTest, TheDialogSaysWhenAChangeWasNotSavedAndGivesTheChoicesBack)
{
    Recipe gone;
    gone.id = u"gone"_s;
    gone.ownerId = alice_;
    // Opened with the right to publish, since otherwise the published button would be disabled for
    // that reason and the loop at the end could not expect all four to be enabled.
    QPointer<AppDialog> dialog = RecipeShareDialog::build(gone, cookbook_, true, {});
    RecipeShareDialogState* state = RecipeShareDialog::stateOf(dialog);
    auto* error = child<QLabel>(dialog, u"shareSaveError"_s);
    EXPECT_FALSE(shown(error));

    child<QRadioButton>(dialog, u"shareLevel_specific"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return state->saveFailed(); }));
    EXPECT_TRUE(shown(error));
    EXPECT_EQ(error->text(), u"Could not save the change"_s);
    // The click had marked "Specific people". After the failure the buttons must show the level
    // that still holds, which is private for a new recipe.
    EXPECT_TRUE(child<QRadioButton>(dialog, u"shareLevel_private"_s)->isChecked());
    for (QRadioButton* radio : dialog->findChildren<QRadioButton*>())
        EXPECT_TRUE(radio->isEnabled()) << radio->text().toStdString();
    delete dialog.data();
}

TEST_F(RecipeShareDialogTest, WithoutLinkedContactsThePickerSaysWhereToAddThem)
{
    // Removes the four linked contacts and leaves Una. The book is therefore not empty, but it has
    // nobody the recipe could be shared with.
    for (const char* id : {"cBob", "cCarol", "cDan", "cMe"})
        await(store().doc(u"users/"_s + alice_ + u"/contacts/"_s + QString::fromUtf8(id)).remove());
    QPointer<AppDialog> dialog = RecipeShareDialog::build(recipe(accessOf(AccessLevel::private_)), cookbook_, false, {});
    auto* none = child<QLabel>(dialog, u"shareNoContacts"_s);
    // The contact book answers, and nothing linked is in it.
    QTest::qWait(50);
    // The list of contacts stays empty in this test, so there is no change to wait for and a fixed
    // pause has to do.
    EXPECT_TRUE(shown(none));
    EXPECT_EQ(none->text(), u"No app contacts found.\nAdd contacts in the Contacts section first."_s);
    EXPECT_FALSE(shown(child<QScrollArea>(dialog, u"shareCandidates"_s)));
    // The two messages exclude each other: this one answers a search, and nothing has been typed.
    EXPECT_FALSE(shown(child<QLabel>(dialog, u"shareNoMatch"_s)));
    delete dialog.data();
}

} // namespace recipe_share_dialog_test
