// The add-or-edit form of an itinerary item: its checks, what adding and
// editing write, the question before leaving with unsaved input, and a
// failed save that keeps the form open.

#include "app/features/agenda/agenda_form_routes.h"
#include "app/features/agenda/screens/agenda_item_form_screen.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/wrap_row.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace agenda_item_form_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Decodes as UTF-8, so a literal such as the em dash compares equal to the text a widget shows.
QString s(const char* text) { return QString::fromUtf8(text); }

// Writes the group document and waits for the write to finish. The admin is both the creator and
// the only admin. A test may call it again with other members, as the split chips test does to
// swap "ghost" for a member with a record.
void putGroup(docstore::DocumentStore& store, const QStringList& members, const QString& admin)
{
    docstore::Array ids;
    for (const QString& m : members)
        ids.push_back(docstore::Value(m));
    await(store.doc(s("groups/g1"))
              .set(docstore::Map {{s("name"), docstore::Value(s("Rome"))}, {s("createdBy"), docstore::Value(admin)},
                  {s("members"), ids}, {s("admins"), docstore::Array {docstore::Value(admin)}}}));
}

// The warnings Qt logs while it lives, e.g. a second layout set on a widget.
class AgendaFormWarnings {
public:
    // Qt takes a plain function pointer as handler, so the lambda can capture nothing and reaches
    // the object through instance_. That pointer must therefore be set before the handler is
    // installed. Messages are still passed on to the earlier handler when there is one.
    AgendaFormWarnings()
    {
        instance_ = this;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtWarningMsg)
                instance_->lines_ << message;
            if (instance_->previous_)
                instance_->previous_(type, context, message);
        });
    }
    // The earlier handler goes back in before instance_ is cleared. The other way round, a message
    // logged in between would go through a null pointer.
    ~AgendaFormWarnings()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    QStringList lines() const { return lines_; }

private:
    // There is one slot for the whole class, so only one object may live at a time: a second would
    // take over the slot and leave it null when it ends.
    static inline AgendaFormWarnings* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

class AgendaItemFormTest : public AppFixture {
protected:
    // Signs Ada in and writes her user record and the group before any form is built, then
    // attaches the navigator to a stack that already holds a home page. The stack is shown because
    // Qt reports a child as visible only when its window is, and several tests check isVisible().
    void SetUp() override
    {
        AppFixture::SetUp();
        me_ = signUp(s("ada@example.org")).uid;
        put(s("users/") + me_, {{s("displayName"), docstore::Value(s("Ada"))}, {s("email"), docstore::Value(s("ada@example.org"))}});
        // "ghost" has no user record: no chip, but still in the split.
        putGroup(store(), {me_, s("ghost")}, me_);
        stack_.resize(1280, 800);
        stack_.addWidget(new QLabel(s("home")));
        Navigator::instance().attach(&stack_);
        stack_.show();
    }

    // Drops the dialog responder first, since one set by a test holds references to locals of that
    // test. Detaching the navigator comes before the wait because some tests end with a form still
    // open, and its push is expected to finish once there is no stack. With nothing pushed, the
    // condition holds at once.
    void TearDown() override
    {
        setAppDialogResponder({});
        Navigator::instance().attach(nullptr);
        EXPECT_TRUE(waitUntil([this] {
            return std::all_of(pushed_.begin(), pushed_.end(), [](const auto& p) { return p->done; });
        }));
        AppFixture::TearDown();
    }

    // Arguments for adding: no item and no preselected day, which a test fills in where it needs
    // them. They contain me_, so this gives useful values only after SetUp.
    AgendaItemFormArgs args(QStringList currencies = {s("EUR"), s("USD")}) const
    {
        return AgendaItemFormArgs {s("g1"), std::move(currencies), {me_, s("ghost")}, std::nullopt, std::nullopt};
    }

    // Opens a page and keeps its outcome in pushed_, where TearDown waits for it. In the outcome,
    // done turns true when the page has closed, and value stays empty when it was left without a
    // result.
    std::shared_ptr<testing_support::Outcome<QVariant>> push(QWidget* page)
    {
        pushed_.push_back(testing_support::startAwaiting<QVariant>(Navigator::instance().push(page)));
        return pushed_.back();
    }

    // Stores an item whose values the form cannot offer by itself: CHF is not among the currencies
    // of args(), and "9am" is not a time it can read. Editing tests use them to show that such
    // values survive a save. The item is read back after the vote, so the returned copy carries
    // its id and that vote.
    AgendaItem storedItem()
    {
        AgendaItem item;
        item.title = s("Colosseum");
        item.description = s("Skip-the-line");
        item.locationName = s("Piazza del Colosseo");
        item.estimatedCost = 12.5;
        item.costCurrency = s("CHF");
        item.scheduledDate = QDateTime(QDate(2025, 6, 14), QTime(0, 0));
        item.startTime = s("9am");
        item.endTime = s("11:00");
        item.splitAmongUids = {me_};
        const QString id = await(agenda_.addItem(item));
        await(agenda_.updateVote(id, AgendaVoteValue::mustDo));
        return *await(agenda_.getItem(id));
    }

    // Reads the documents straight from the collection, without going through agenda_. No order is
    // asked for, so front() is meaningful only when a single item is stored, as in the tests that
    // use it.
    std::vector<AgendaItem> items()
    {
        std::vector<AgendaItem> out;
        const docstore::QuerySnapshot all = await(store().collection(s("groups/g1/agenda")).get());
        for (const docstore::DocumentSnapshot& d : all.docs())
            out.push_back(AgendaItem::fromFirestore(d.id(), d.data()));
        return out;
    }
    // The condition never holds, so the wait runs to its limit. It gives late work time to happen
    // before a test checks the layout or that a form has not closed.
    static void settle() { waitUntil([] { return false; }, 100); }

    QString me_;
    // Built with the fixture, before SetUp signs Ada in. Items added through it still carry her
    // uid as proposedBy, so the user has to be looked up at the time of the call.
    const AgendaRepository agenda_ {s("g1")};
    QStackedWidget stack_;
    std::vector<std::shared_ptr<testing_support::Outcome<QVariant>>> pushed_;
};

} // namespace

// Runs without the fixture, because validate() needs only the texts and the number format, no user
// and no stored group.
TEST(AgendaItemFormRules, ChecksRunOnTitleAndCost)
{
    struct Case {
        const char* title;
        const char* cost;
        const char* numberFormat;
        std::optional<QString> titleError;
        std::optional<QString> costError;
    };
    // An empty optional means the field passed. The two checks do not stop each other: a blank
    // title with the cost "abc" reports both errors.
    const std::optional<QString> required = s("Title is required");
    const std::optional<QString> number = s("Enter a number");
    // The number format decides what a comma means. Under ukUs it groups thousands, so "1,250.00"
    // passes and "12,50" does not, while under european "12,50" passes with a decimal comma.
    // Spaces around a number are ignored, and a blank cost is no error because the cost is
    // optional.
    const std::vector<Case> cases = {
        {"Forum", "", "ukUs", {}, {}},
        {"   ", "", "ukUs", required, {}},
        {"", "abc", "ukUs", required, number},
        {"Forum", " 12.50 ", "ukUs", {}, {}},
        {"Forum", "12,50", "ukUs", {}, number},
        {"Forum", "1,250.00", "ukUs", {}, {}},
        {"Forum", "12,50", "european", {}, {}},
        {"Forum", "12.5.0", "ukUs", {}, number},
        {"Forum", "   ", "ukUs", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " | " + c.cost + " | " + c.numberFormat);
        AgendaItemFormState state(AgendaItemFormArgs {s("g1"), {}, {}, std::nullopt, std::nullopt});
        state.setNumberFormat(s(c.numberFormat));
        state.setTitle(s(c.title));
        state.setCostText(s(c.cost));
        const AgendaItemFormErrors errors = state.validate();
        EXPECT_EQ(errors.title, c.titleError);
        EXPECT_EQ(errors.cost, c.costError);
    }
}

TEST(AgendaItemFormRules, StoredTimesReadAsHourAndMinuteOrNone)
{
    // A time needs exactly two parts around a colon, so "9am" and "10:30:00" give none. Leading
    // zeros are not needed. A part that is no number counts as 0, which turns "xx:30" into 00:30,
    // while "25:70" has two numbers but lies outside the range of a day.
    const std::vector<std::pair<std::optional<QString>, std::optional<QTime>>> cases = {
        {s("09:05"), QTime(9, 5)},
        {s("9:5"), QTime(9, 5)},
        {s("xx:30"), QTime(0, 30)},
        {s("9am"), std::nullopt},
        {s("10:30:00"), std::nullopt},
        {s(""), std::nullopt},
        {std::nullopt, std::nullopt},
        {s("25:70"), std::nullopt},
    };
    for (const auto& [text, time] : cases) {
        SCOPED_TRACE(text.value_or(s("<none>")).toStdString());
        EXPECT_EQ(AgendaItemFormState::parseTime(text), time);
    }
    // Writing pads to two digits, so a time stored as "9:5" that is read and formatted again
    // becomes "09:05".
    EXPECT_EQ(AgendaItemFormState::formatTime(QTime(9, 5)), s("09:05"));
    EXPECT_EQ(AgendaItemFormState::dateText(QDate(2025, 6, 14)), s("Sat 14 Jun 2025"));
    EXPECT_EQ(AgendaItemFormState::dateText(std::nullopt), s("Tap to select"));
}

TEST_F(AgendaItemFormTest, AddingStoresAProposalByTheSignedInUserOnThePreselectedDay)
{
    // The explicit {} passes an empty currency list instead of the default EUR and USD. The form
    // then falls back to GBP and offers no choice.
    AgendaItemFormArgs a = args({});
    a.preselectedDate = QDate(2025, 3, 4);
    AgendaItemFormState state(a);
    EXPECT_EQ(state.headerTitle(), s("Add itinerary item"));
    EXPECT_EQ(state.saveButtonText(), s("Add to itinerary"));
    EXPECT_EQ(state.date(), QDate(2025, 3, 4));
    EXPECT_EQ(state.currency(), s("GBP")) << "a group without currencies";
    EXPECT_FALSE(state.showsCurrencyChoice());
    // The preselected day belongs to the starting values, so it does not count as a change by the
    // user.
    EXPECT_FALSE(state.hasUnsavedChanges());

    await(state.loadMembers());
    ASSERT_EQ(state.members().size(), 1u) << "only the members with a record";
    // The title is trimmed before it is stored, and a description of spaces only is stored as no
    // description at all.
    state.setTitle(s("  Forum  "));
    state.setDescription(s("   "));
    state.setCostText(s("20"));
    state.setStartTime(QTime(9, 30));
    state.setCategory(AgendaCategory::meal);
    EXPECT_TRUE(state.hasUnsavedChanges());
    ASSERT_TRUE(await(state.save()));

    const std::vector<AgendaItem> stored = items();
    ASSERT_EQ(stored.size(), 1u);
    const AgendaItem& item = stored.front();
    EXPECT_EQ(item.title, s("Forum"));
    EXPECT_EQ(item.proposedBy, me_);
    EXPECT_EQ(item.status, AgendaStatus::proposed);
    EXPECT_EQ(item.category, AgendaCategory::meal);
    EXPECT_EQ(item.day(), QDate(2025, 3, 4));
    EXPECT_EQ(item.startTime, s("09:30"));
    EXPECT_FALSE(item.endTime);
    EXPECT_FALSE(item.description);
    EXPECT_EQ(item.estimatedCost, 20.0);
    EXPECT_EQ(item.costCurrency, s("GBP"));
    EXPECT_EQ(item.splitAmongUids, (QStringList {me_, s("ghost")})) << "members without a chip are still in";
}

// The form takes its split from the member ids in its arguments, so this save works without
// loadMembers() having run.
TEST_F(AgendaItemFormTest, AnEmptyCostStoresNeitherCostNorCurrencyAndAChipTogglesTheSplit)
{
    AgendaItemFormState state(args());
    EXPECT_FALSE(state.date());
    EXPECT_EQ(state.currency(), s("EUR"));
    state.setTitle(s("Walk"));
    // Deselecting removes the uid and selecting appends it: {me, ghost} becomes {ghost}, then
    // {ghost, me}.
    state.setMemberSelected(me_, false);
    state.setMemberSelected(me_, true);
    ASSERT_TRUE(await(state.save()));
    const AgendaItem item = items().front();
    EXPECT_FALSE(item.estimatedCost);
    EXPECT_FALSE(item.costCurrency);
    EXPECT_FALSE(item.scheduledDate);
    EXPECT_EQ(item.splitAmongUids, (QStringList {s("ghost"), me_})) << "a reselected member goes last";
}

TEST_F(AgendaItemFormTest, EditingClearsWhatWasEmptiedAndKeepsAStoredTimeAndTheRest)
{
    const AgendaItem stored = storedItem();
    AgendaItemFormArgs a = args();
    a.item = stored;
    AgendaItemFormState state(a);
    EXPECT_EQ(state.headerTitle(), s("Edit itinerary item"));
    EXPECT_EQ(state.saveButtonText(), s("Save changes"));
    // The stored 12.5 is shown with two decimals. This reformatting must not count as an edit,
    // which the check on unsaved changes below confirms.
    EXPECT_EQ(state.costText(), s("12.50"));
    EXPECT_EQ(state.currency(), s("CHF")) << "a code the group does not list stays until another is picked";
    EXPECT_FALSE(state.startTime()) << "\"9am\" is no time the form reads";
    EXPECT_EQ(state.endTime(), QTime(11, 0));
    EXPECT_EQ(state.splitUids(), QStringList {me_});
    EXPECT_FALSE(state.hasUnsavedChanges());

    // Three ways of emptying a field, by clearing, by a null string and by spaces only, must all
    // end in the key being removed.
    state.clearDate();
    state.setDescription(QString());
    state.setLocation(s("  "));
    state.setTitle(s("Colosseum at dawn"));
    ASSERT_TRUE(await(state.save()));

    // The raw document is read because it shows whether a key is gone, where the parsed item shows
    // only that there is no value.
    const docstore::Map doc = read(s("groups/g1/agenda/") + stored.id);
    EXPECT_FALSE(doc.contains(s("scheduledDate")));
    EXPECT_FALSE(doc.contains(s("description")));
    EXPECT_FALSE(doc.contains(s("locationName")));
    const AgendaItem edited = *await(agenda_.getItem(stored.id));
    EXPECT_EQ(edited.title, s("Colosseum at dawn"));
    EXPECT_EQ(edited.startTime, s("9am")) << "an unpicked time keeps the stored text";
    EXPECT_EQ(edited.endTime, s("11:00"));
    EXPECT_EQ(edited.estimatedCost, 12.5);
    EXPECT_EQ(edited.costCurrency, s("CHF"));
    EXPECT_EQ(edited.proposedBy, me_);
    EXPECT_EQ(edited.votes.size(), 1u) << "votes are not the form's";
    ASSERT_TRUE(edited.createdAt);

    // Starts a second form from the item as it was saved, so that emptying the cost is the only
    // change in this round.
    AgendaItemFormArgs again = args();
    again.item = edited;
    AgendaItemFormState second(again);
    second.setCostText(QString());
    ASSERT_TRUE(await(second.save()));
    const docstore::Map noCost = read(s("groups/g1/agenda/") + stored.id);
    EXPECT_FALSE(noCost.contains(s("estimatedCost")));
    EXPECT_FALSE(noCost.contains(s("costCurrency"))) << "the currency goes with the cost";
}

TEST_F(AgendaItemFormTest, TheScreenShowsTheDayAndTheChipsAndRefusedChecksWriteNothing)
{
    AgendaItemFormArgs a = args();
    a.preselectedDate = QDate(2025, 6, 14);
    auto* screen = new AddEditAgendaItemScreen(a);
    push(screen);
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("Add itinerary item"));
    EXPECT_EQ(screen->dateButton()->text(), s("Sat 14 Jun 2025"));
    EXPECT_TRUE(screen->clearDateButton()->isVisible());
    EXPECT_EQ(screen->startButton()->text(), s("—"));
    EXPECT_EQ(screen->categoryBox()->count(), 6);
    EXPECT_EQ(screen->categoryBox()->itemText(0), agendaCategoryEmoji(AgendaCategory::activity) + s("  Activity"));
    ASSERT_NE(screen->currencyBox(), nullptr);
    EXPECT_EQ(screen->currencyBox()->count(), 2);
    // The chips are built from the loaded member records, so they can be counted only once loading
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->isLoadingMembers(); }));
    const QList<FilterChip*> chips = screen->memberChips()->findChildren<FilterChip*>();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips.front()->text(), s("Ada"));
    EXPECT_TRUE(chips.front()->isSelected());
    // Filling the widgets with their first values must not be taken for input, or leaving an
    // untouched form would ask about changes.
    EXPECT_FALSE(screen->state()->hasUnsavedChanges()) << "opening the form changes nothing";

    screen->clearDateButton()->click();
    EXPECT_EQ(screen->dateButton()->text(), s("Tap to select"));
    EXPECT_FALSE(screen->clearDateButton()->isVisible());

    // Both fields are wrong at once, so one click has to show both errors. The refused save must
    // leave the form open and the collection empty.
    screen->titleField()->setText(s("   "));
    screen->costField()->setText(s("12,50"));
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->titleError()->isVisible(); }));
    EXPECT_EQ(screen->titleError()->text(), s("Title is required"));
    EXPECT_TRUE(screen->costError()->isVisible());
    EXPECT_EQ(screen->costError()->text(), s("Enter a number"));
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(Navigator::instance().pushedCount(), 1);

    screen->titleField()->setText(s("Forum"));
    screen->costField()->setText(s("12.50"));
    // Saves with the button in the header this time; the refused attempt used the one in the form.
    // Both lead through the same checks and the same write.
    screen->headerSaveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pushed_.back()->done; }));
    ASSERT_TRUE(pushed_.back()->value);
    EXPECT_EQ(*pushed_.back()->value, QVariant(true)) << "a save closes with true and asks nothing";
    EXPECT_EQ(items().size(), 1u);
}

TEST_F(AgendaItemFormTest, SplitChipsThatArriveAfterTheFormIsOnScreenShowEveryMember)
{
    // As the app opens it: through the route, onto a window already shown,
    // the members read only after the form is there.
    const QString reuben = s("reuben");
    put(s("users/") + reuben, {{s("displayName"), docstore::Value(s("Reuben"))}});
    putGroup(store(), {me_, reuben}, me_);
    registerAgendaFormRoutes(ScreenRegistry::instance());
    const QVariantMap params {{s("groupId"), s("g1")}, {s("currencies"), QStringList {s("EUR")}},
        {s("memberIds"), QStringList {me_, reuben}}};
    AddEditAgendaItemScreen* screen = nullptr;
    // Reads are held before the form is built, so the members cannot arrive early and the loading
    // state can be observed reliably.
    holdReads();
    {
        // The scope limits the capture to building and showing the form. Qt logs this warning when
        // a widget that has a layout is given a second one, and the second is then not installed.
        AgendaFormWarnings warnings;
        screen = qobject_cast<AddEditAgendaItemScreen*>(ScreenRegistry::instance().build(screens::kAddEditAgendaItem, params));
        ASSERT_NE(screen, nullptr);
        push(screen);
        EXPECT_TRUE(warnings.lines().filter(s("already has a layout")).isEmpty()) << warnings.lines().join(u'\n').toStdString();
    }
    ASSERT_TRUE(screen->isVisible());
    ASSERT_TRUE(screen->state()->isLoadingMembers()) << "the members must arrive after the form shows";
    auto* progress = screen->findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible()) << "the wait for the members shows";

    releaseReads();
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->isLoadingMembers(); }));
    // The loading flag can fall before the new chips have been laid out, so their sizes are
    // checked only after a pause.
    settle();
    EXPECT_FALSE(progress->isVisible());
    QStringList shown;
    // Counts a chip only if it is visible and has a size, since a chip that merely exists as a
    // child could still be collapsed to nothing.
    for (const FilterChip* chip : screen->memberChips()->findChildren<FilterChip*>()) {
        if (chip->isVisible() && chip->width() > 0 && chip->height() > 0)
            shown << chip->text();
    }
    EXPECT_EQ(shown.join(s(", ")).toStdString(), "Ada, Reuben");
    EXPECT_GT(screen->memberChips()->height(), 0) << "the row makes room for its chips";
    // A widget's geometry is relative to its parent and rect() to the widget itself, so the
    // comparison holds for chips that are direct children of the row.
    const QRect row = screen->memberChips()->rect();
    for (const FilterChip* chip : screen->memberChips()->findChildren<FilterChip*>())
        EXPECT_TRUE(row.contains(chip->geometry())) << chip->text().toStdString() << " lies outside its row";
}

TEST_F(AgendaItemFormTest, LeavingWithChangesAsksAndOnlyDiscardLeaves)
{
    // Qt ties keyboard focus and shortcuts to the active window, so the test waits for activation
    // before it sends Escape.
    stack_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack_));
    int asked = 0;
    QString title;
    QString message;
    QString answer;
    // Stands in for the user: it notes the texts of the dialog and clicks the button named by
    // answer. The capture is by reference, so changing answer later changes the next reply.
    // Without a matching button the dialog is dismissed, so the test fails instead of waiting for
    // a reply.
    setAppDialogResponder([&](AppDialog& dialog) {
        ++asked;
        title = dialog.title();
        message = dialog.messageLabel()->text();
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == answer) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << answer.toStdString();
        dialog.dismiss();
    });
    const std::vector<std::pair<const char*, std::function<void(AddEditAgendaItemScreen*)>>> ways = {
        {"back arrow", [](AddEditAgendaItemScreen* f) { QTest::mouseClick(f->header()->backButton(), Qt::LeftButton); }},
        {"Escape", [](AddEditAgendaItemScreen* f) { QTest::keyClick(f->titleField(), Qt::Key_Escape); }},
    };
    for (const auto& [way, goBack] : ways) {
        SCOPED_TRACE(way);
        // Each way of leaving counts its own questions: 0 for the untouched form, 1 after "Keep
        // editing" and 2 after "Discard".
        asked = 0;
        auto* untouched = new AddEditAgendaItemScreen(args());
        auto untouchedResult = push(untouched);
        goBack(untouched);
        ASSERT_TRUE(waitUntil([&] { return untouchedResult->done; }));
        EXPECT_EQ(asked, 0) << "nothing typed: leaves at once";
        EXPECT_FALSE(untouchedResult->value);

        auto* screen = new AddEditAgendaItemScreen(args());
        auto result = push(screen);
        screen->locationField()->setText(s("Trastevere"));
        answer = s("Keep editing");
        goBack(screen);
        // The count rises while the dialog is still being answered, so the test also waits until
        // the header has finished asking. Only then can the next attempt to leave start a new
        // question.
        ASSERT_TRUE(waitUntil([&] { return asked == 1 && !screen->header()->isAskingBeforeBack(); }));
        EXPECT_EQ(title, s("Discard changes?"));
        EXPECT_EQ(message, s("You have unsaved changes. Leave without saving?"));
        EXPECT_FALSE(result->done);
        EXPECT_EQ(screen->locationField()->text(), s("Trastevere"));

        // Keeping the form does not make its changes count as accepted: the same input raises the
        // question again.
        answer = s("Discard");
        goBack(screen);
        ASSERT_TRUE(waitUntil([&] { return result->done; }));
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(result->value) << "left without a result";
        EXPECT_TRUE(items().empty()) << "nothing written";
    }
}

TEST_F(AgendaItemFormTest, AFailedSaveIsShownAndTheFormStaysWithItsInput)
{
    // Signed in as someone outside the group: the repository refuses the add.
    signUp(s("eve@example.org"));
    auto* screen = new AddEditAgendaItemScreen(args());
    auto result = push(screen);
    QStringList banners;
    // Connected before the click, so the message cannot be missed.
    QObject::connect(screen->state(), &AgendaItemFormState::banner, [&](const QString& text) { banners << text; });
    screen->titleField()->setText(s("Forum"));
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !banners.isEmpty(); }));
    EXPECT_TRUE(banners.front().startsWith(s("Error saving: "))) << banners.front().toStdString();
    EXPECT_GT(banners.front().size(), QString(s("Error saving: ")).size()) << "the error's own text follows";
    // Leaves time for a wrong late close to show before the test checks that the form is still
    // open.
    settle();
    EXPECT_FALSE(result->done);
    EXPECT_EQ(screen->titleField()->text(), s("Forum"));
    // The saving state must end after a failure too, so that the user can try again with the same
    // input.
    EXPECT_FALSE(screen->state()->isSaving());
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_TRUE(screen->headerSaveButton()->isVisible());
}

TEST_F(AgendaItemFormTest, TheRouteOpensAStoredItemForEditingAndANewOneOnItsDay)
{
    registerAgendaFormRoutes(ScreenRegistry::instance());
    const AgendaItem stored = storedItem();
    QVariantMap params {{s("groupId"), s("g1")}, {s("currencies"), QStringList {s("EUR")}},
        {s("memberIds"), QStringList {me_}}, {s("itemId"), stored.id}};
    auto* edit = qobject_cast<AddEditAgendaItemScreen*>(ScreenRegistry::instance().build(screens::kAddEditAgendaItem, params));
    ASSERT_NE(edit, nullptr);
    push(edit);
    EXPECT_EQ(edit->header()->titleLabel()->text(), s("Edit itinerary item"));
    // The route has only an id, so the form loads the item itself and state() is null until then.
    // The header already reads as editing, because the id alone decides that.
    ASSERT_TRUE(waitUntil([&] { return edit->state() != nullptr; }));
    EXPECT_EQ(edit->titleField()->text(), s("Colosseum"));
    EXPECT_EQ(edit->costField()->text(), s("12.50"));
    // The route lists only EUR, yet the box holds the item's CHF as well, so opening the form does
    // not change the currency.
    EXPECT_EQ(edit->currencyBox()->currentText(), s("CHF"));
    EXPECT_EQ(edit->startButton()->text(), s("—"));
    EXPECT_EQ(edit->endButton()->text(), s("11:00"));

    params.remove(s("itemId"));
    params[s("initialDate")] = QDate(2025, 3, 4);
    auto* add = qobject_cast<AddEditAgendaItemScreen*>(ScreenRegistry::instance().build(screens::kAddEditAgendaItem, params));
    ASSERT_NE(add, nullptr);
    push(add);
    // Without an id there is nothing to load, so the state is there at once and needs no wait.
    EXPECT_EQ(add->state()->date(), QDate(2025, 3, 4));

    // No item has this id. The form then shows a load failure and never gets a state, so the way
    // back has no changes to ask about.
    params[s("itemId")] = s("gone");
    auto* missing = qobject_cast<AddEditAgendaItemScreen*>(ScreenRegistry::instance().build(screens::kAddEditAgendaItem, params));
    push(missing);
    ASSERT_TRUE(waitUntil([&] { return missing->loadFailure() != nullptr; }));
    EXPECT_EQ(missing->state(), nullptr);
    QTest::mouseClick(missing->header()->backButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return pushed_.back()->done; })) << "a form that never loaded leaves at once";
}

} // namespace agenda_item_form_test
