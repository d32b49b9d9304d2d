/*
 * Tests the logic behind the item detail screen without its widgets. Fake prompts hand over
 * prepared answers and log what they were asked, a fake backend records proposals or fails on
 * request, and writes go to the fixture's store, where they are read back. An action thus runs
 * from the prompt's answer to the stored item and its history, then to the proposal and the
 * banners. The logs are shared with the fixture, so a test can change the next answer while a
 * state is open. The plain rule tests feed history in by hand and need no stored item.
 */
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/features/net_worth/screens/net_worth_item_detail_state.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <qcoro/qcorosignal.h>

#include <memory>

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;

namespace {

// What the fake prompts answered and what the screen told the person.
struct DetailPromptLog {
    // Empty means that the person dismissed the dialog. It is read when the prompt answers, so a
    // test can set a new one between two actions.
    std::optional<NetWorthValueDialogAnswer> valueAnswer;
    std::optional<NetWorthEditDialogAnswer> editAnswer;
    // Off by default, so a delete is turned down until a test says otherwise.
    bool confirmDelete = false;
    // One entry for each opening, in order; an empty list proves that the dialog was never shown.
    std::vector<NetWorthValueDialogInput> valueInputs;
    std::vector<NetWorthEditDialogInput> editInputs;
    std::vector<QString> deleteMessages;
    QStringList banners;
    // Whether each banner was drawn in the error colours.
    std::vector<bool> errorBanners;
    int closes = 0;
    // While set, the value dialog stays open until the gate opens.
    testing_support::TestGate* holdValueDialog = nullptr;
};

// The prompts hold the log through a shared pointer, so what they noted can still be read after
// the state has gone.
NetWorthItemDetailPrompts detailPromptsFor(std::shared_ptr<DetailPromptLog> log)
{
    NetWorthItemDetailPrompts prompts;
    prompts.askValue = [log](NetWorthValueDialogInput input) -> QCoro::Task<std::optional<NetWorthValueDialogAnswer>> {
        // Noted before any waiting, so a test can see that the dialog is open while the gate still
        // holds it.
        log->valueInputs.push_back(input);
        if (log->holdValueDialog)
            co_await qCoro(log->holdValueDialog, &testing_support::TestGate::opened);
        co_return log->valueAnswer;
    };
    prompts.askEdit = [log](NetWorthEditDialogInput input) -> QCoro::Task<std::optional<NetWorthEditDialogAnswer>> {
        log->editInputs.push_back(input);
        co_return log->editAnswer;
    };
    prompts.confirmDelete = [log](QString message) -> QCoro::Task<bool> {
        log->deleteMessages.push_back(message);
        co_return log->confirmDelete;
    };
    prompts.showBanner = [log](BannerRequest request) {
        log->banners << request.text;
        log->errorBanners.push_back(request.error);
    };
    prompts.closeScreen = [log] { ++log->closes; };
    return prompts;
}

NetWorthHistoryEntry detailHistoryEntry(double value, qint64 secs)
{
    NetWorthHistoryEntry e;
    e.value = value;
    e.recordedAt = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    return e;
}

// The stored value under `name`, null when the key is absent.
Value detailField(const Map& map, const char* name)
{
    // Looks the key up without adding it. Since a missing key and a stored null both come back as
    // null, a test that must tell them apart uses count() instead.
    const auto found = map.find(s(name));
    return found == map.end() ? Value() : found->second;
}

// The proposals the step was asked for; it fails while `fail` is on.
struct DetailProposalLog {
    std::vector<std::pair<NetWorthItem, NetWorthProposalContent>> sent;
    bool fail = false;
};

class NetWorthItemDetailStateTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        other_ = signUp(s("coowner@example.com")).uid;
        // Signed up last and therefore the signed-in user, which makes me_ the primary owner of
        // the items stored below.
        me_ = signUp(s("owner@example.com")).uid;
    }

    NetWorthItemDetailBackend backend(QString numberFormat = s("ukUs"))
    {
        NetWorthItemDetailBackend b;
        b.getNumberFormat = [numberFormat]() -> QCoro::Task<QString> { co_return numberFormat; };
        b.sendUpdateProposal = [proposals = proposals_](
                                   NetWorthItem item, NetWorthProposalContent content) -> QCoro::Task<bool> {
            // Looked at on each call, so a test can switch it on after the state was opened. The
            // proposal step comes after the store write, so this fails the telling and not the
            // saving.
            if (proposals->fail)
                throw docstore::StoreError::unavailable(s("the inbox cannot be reached"));
            proposals->sent.emplace_back(item, content);
            co_return true;
        };
        return b;
    }

    // A stored item of the signed-in user with one history entry per value,
    // oldest first.
    NetWorthItem storedItem(const QString& id, NetWorthItemType type, double value, std::vector<double> history = {})
    {
        Map item;
        item[s("userId")] = me_;
        item[s("name")] = s("Harbour flat");
        item[s("type")] = netWorthItemTypeName(type);
        item[s("currentValue")] = value;
        item[s("notes")] = s("Let to a tenant");
        put(s("netWorthItems/") + id, item);
        // Milliseconds. The entries are set one day (86'400'000 ms) apart, so the order of
        // `history` is also their order in time.
        qint64 at = 1700000000000;
        for (const double v : history) {
            Map entry;
            entry[s("value")] = v;
            entry[s("notes")] = Value();
            entry[s("recordedAt")] = docstore::Timestamp::fromMillis(at);
            // Moved on before the id is made, so an entry's id carries the following day's number:
            // the one recorded at 1700000000000 is h1700086400000. The ids need only be distinct;
            // the order comes from recordedAt.
            at += 86'400'000;
            put(s("netWorthItems/") + id + s("/history/h") + QString::number(at), entry);
        }
        // `this->` is needed because the local variable of the same name already hides the method
        // in its own initialiser.
        NetWorthItem read = NetWorthItem::fromJson(id, this->read(s("netWorthItems/") + id));
        return read;
    }

    std::unique_ptr<NetWorthItemDetailState> open(NetWorthItem item, QString numberFormat = s("ukUs"))
    {
        auto state = std::make_unique<NetWorthItemDetailState>(std::move(item), NetWorthRepository(), backend(numberFormat));
        // The prompts go in before start(), so nothing that start() sets going can find the state
        // without them.
        state->setPrompts(detailPromptsFor(log_));
        state->start();
        return state;
    }

    std::vector<Map> historyOf(const QString& id)
    {
        // No order is asked for, so tests with several entries should not rely on which comes
        // first.
        const docstore::QuerySnapshot snapshot
            = await(store().doc(s("netWorthItems/") + id).collection(s("history")).get());
        std::vector<Map> out;
        for (const docstore::DocumentSnapshot& doc : snapshot.docs())
            out.push_back(doc.data());
        return out;
    }

    std::shared_ptr<DetailPromptLog> log_ = std::make_shared<DetailPromptLog>();
    std::shared_ptr<DetailProposalLog> proposals_ = std::make_shared<DetailProposalLog>();
    QString me_, other_;
};

} // namespace

TEST(NetWorthItemDetailRules, CategoriesDecideColoursLabelsAndTheHighlight)
{
    struct Case {
        NetWorthItemType type;
        QRgb itemColour;
        QRgb tint;
        const char* plainButton;
        const char* loanButton;
        const char* amountLabel;
        QRgb highlight;
    };
    const Case cases[] = {
        {NetWorthItemType::cash, 0xFF388E3C, 0xFF4CAF50, "Update Value", "Update Value", "Current value (£)", 0xFF388E3C},
        {NetWorthItemType::creditCard, 0xFFD32F2F, 0xFFF44336, "Update Balance", "Override Balance",
            "Outstanding balance (£)", 0xFFE53935},
        // A potential liability is orange, yet its newest entry is green.
        {NetWorthItemType::taxLiability, 0xFFF57C00, 0xFFFF9800, "Update Amount", "Override Amount",
            "Current value (£)", 0xFF388E3C},
    };
    for (const Case& c : cases) {
        const NetWorthCategory category = netWorthItemTypeCategory(c.type);
        SCOPED_TRACE(netWorthItemTypeName(c.type).toStdString());
        EXPECT_EQ(NetWorthItemDetailState::itemColour(category).rgba(), c.itemColour);
        const QColor tint = NetWorthItemDetailState::valueCardTint(category);
        // The colour is compared without its alpha, which is checked apart. The tolerance leaves
        // room for rounding: 0.08 kept in eight bits is 20/255, about 0.078.
        EXPECT_EQ(tint.rgb(), QColor(c.tint).rgb());
        EXPECT_NEAR(tint.alphaF(), 0.08, 0.005);
        EXPECT_EQ(NetWorthItemDetailState::updateButtonLabel(category, false), s(c.plainButton));
        // Assets are left out here, so the second button text in the cash row is not checked.
        if (category != NetWorthCategory::asset) {
            EXPECT_EQ(NetWorthItemDetailState::updateButtonLabel(category, true), s(c.loanButton));
        }
        EXPECT_EQ(NetWorthItemDetailState::amountLabel(category), s(c.amountLabel));

        NetWorthItem item;
        item.userId = s("u");
        item.type = c.type;
        // Never started and given an empty backend: the history lines depend on nothing but the
        // type and the entries handed in.
        NetWorthItemDetailState state(item, NetWorthRepository(), NetWorthItemDetailBackend{});
        // The second number is the time, so the entry at 200 is the newest. It alone takes the
        // category's highlight, and the older one is grey whatever the category.
        state.applyHistory({detailHistoryEntry(2, 200), detailHistoryEntry(1, 100)});
        const std::vector<NetWorthHistoryLine> lines = state.historyLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].highlighted);
        EXPECT_EQ(lines[0].circleColour.rgba(), c.highlight);
        EXPECT_FALSE(lines[1].highlighted);
        EXPECT_EQ(lines[1].circleColour.rgba(), 0xFFBDBDBDu);
    }
}

TEST(NetWorthItemDetailRules, TheChangeLineReadsGainsWithAPlusAndLossesWithTheirMinus)
{
    struct Case {
        double change;
        const char* text;
        QRgb colour;
        const char* icon;
    };
    // No change counts as a gain: 0 reads with a plus, in green, with the upward icon. The minus
    // stands before the pound sign, and pennies are rounded, so -1234567.891 ends in .89.
    const Case cases[] = {
        {0, "+£0.00 since start", 0xFF4CAF50, "trending_up"},
        {1234.5, "+£1,234.50 since start", 0xFF4CAF50, "trending_up"},
        {-250, "-£250.00 since start", 0xFFF44336, "trending_down"},
        {-1234567.891, "-£1,234,567.89 since start", 0xFFF44336, "trending_down"},
    };
    for (const Case& c : cases) {
        const NetWorthDeltaLine line = NetWorthItemDetailState::deltaLineFor(c.change);
        EXPECT_EQ(line.text, s(c.text)) << c.change;
        EXPECT_EQ(line.colour.rgba(), c.colour) << c.change;
        EXPECT_EQ(line.iconName, s(c.icon)) << c.change;
    }
}

TEST(NetWorthItemDetailRules, TheAmountFieldOpensWithTwoDecimalsInTheUsersFormat)
{
    struct Case {
        double value;
        const char* format;
        const char* text;
    };
    // The field text has no thousands separators in either format. Rounding can carry into the
    // whole pounds, as 99.999 does when it becomes 100,00.
    const Case cases[] = {
        {1234.5, "european", "1234,50"},
        {1234.5, "ukUs", "1234.50"},
        {0, "ukUs", "0.00"},
        {1234567.891, "ukUs", "1234567.89"},
        {99.999, "european", "100,00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(netWorthAmountFieldText(c.value, s(c.format)), s(c.text)) << c.value << c.format;
    }
}

TEST(NetWorthItemDetailRules, AnItemMayOnlyBecomeATypeOfItsOwnCategory)
{
    const std::vector<NetWorthItemType> assets = NetWorthItemDetailState::typesOf(NetWorthCategory::asset);
    const std::vector<NetWorthItemType> debts = NetWorthItemDetailState::typesOf(NetWorthCategory::debt);
    const std::vector<NetWorthItemType> potential
        = NetWorthItemDetailState::typesOf(NetWorthCategory::potentialLiability);
    // The sizes, firsts and lasts are pinned, so adding a type or changing the order of the types
    // means updating this test as well.
    ASSERT_EQ(assets.size(), 12u);
    ASSERT_EQ(debts.size(), 7u);
    ASSERT_EQ(potential.size(), 5u);
    EXPECT_EQ(assets.front(), NetWorthItemType::primaryResidence);
    EXPECT_EQ(assets.back(), NetWorthItemType::otherAsset);
    EXPECT_EQ(debts.front(), NetWorthItemType::mortgagePrimary);
    EXPECT_EQ(debts.back(), NetWorthItemType::otherDebt);
    EXPECT_EQ(potential.front(), NetWorthItemType::personalGuarantee);
    EXPECT_EQ(potential.back(), NetWorthItemType::otherPotential);
}

TEST(NetWorthItemDetailRules, TheChangeIsMeasuredFromTheOldestEntryAndNeedsTwo)
{
    NetWorthItem item;
    item.userId = s("u");
    item.type = NetWorthItemType::cash;
    item.currentValue = 900;
    NetWorthItemDetailState state(item, NetWorthRepository(), NetWorthItemDetailBackend{});
    // No history at all gives no line, the same as the single entry below.
    EXPECT_FALSE(state.deltaLine());

    state.applyHistory({detailHistoryEntry(1000, 100)});
    EXPECT_FALSE(state.deltaLine()) << "a new item has nothing to compare with";

    // Delivered out of order: the list is put newest first, and the change is
    // against 1,000 (the first value), not 1,200 (the previous one).
    state.applyHistory({detailHistoryEntry(1200, 200), detailHistoryEntry(1000, 100), detailHistoryEntry(900, 300)});
    // Sorting by time puts 900 (at 300) first and 1000 (at 100) last. The change is taken from the
    // back of this list, so an unsorted one would give a wrong figure.
    ASSERT_EQ(state.history().size(), 3u);
    EXPECT_DOUBLE_EQ(state.history().front().value, 900);
    EXPECT_DOUBLE_EQ(state.history().back().value, 1000);
    const std::optional<NetWorthDeltaLine> line = state.deltaLine();
    ASSERT_TRUE(line);
    // 900 - 1000 = -100. Measured against the previous entry it would have been -300.
    EXPECT_EQ(line->text, s("-£100.00 since start"));
}

TEST(NetWorthItemDetailRules, TheCardShowsTheProjectionButTheFieldOpensWithTheStoredValue)
{
    Clock::setFixed(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    NetWorthItem item;
    item.id = s("isa");
    item.userId = s("u");
    item.type = NetWorthItemType::isa;
    item.currentValue = 10000;
    // Nearly two years of growth at 5%. With a year of 365.25 days, 730 days are 1.9986 years, and
    // 10000 x 1.05^1.9986 comes to 11,024.26, just short of the 11,025 of two full years.
    item.updatedAt = Clock::now().addDays(-730);
    AssetDetails details;
    details.expectedGrowthPercent = 5;
    item.assetDetails = details;
    NetWorthItemDetailBackend backend;
    // The signed-in user has to be the item's owner, because the value dialog does not open for
    // anyone who can only read.
    backend.currentUser = [] { return s("u"); };
    NetWorthItemDetailState state(item, NetWorthRepository(), backend);
    auto log = std::make_shared<DetailPromptLog>();
    state.setPrompts(detailPromptsFor(log));

    EXPECT_EQ(state.valueText(), s("£11,024.26"));
    // No answer was prepared, so the dialog counts as dismissed: this call is made for the input
    // it logs and records nothing.
    await(state.updateValueDialog());
    ASSERT_EQ(log->valueInputs.size(), 1u);
    // The field offers the stored 10000 and not the projected 11,024.26. Saving it untouched
    // therefore cannot turn expected growth into a recorded value.
    EXPECT_EQ(log->valueInputs[0].amountText, s("10000.00"));
    EXPECT_EQ(log->valueInputs[0].amountLabel, s("Current value (£)"));
    // Puts the real time back for the tests that follow, as the clock is global.
    Clock::reset();
}

TEST_F(NetWorthItemDetailStateTest, RecordingAValueReadsTheAmountInTheUsersFormat)
{
    struct Case {
        const char* format;
        const char* typed;
        std::optional<double> stored; // none: nothing is written
    };
    // Zero is a value like any other and is recorded. A negative amount, an empty field and text
    // that is no number are turned down, and then nothing is written.
    const Case cases[] = {
        {"european", "1234,50", 1234.5}, // the prefilled text saved unchanged
        {"ukUs", "1234.50", 1234.5},
        {"ukUs", "0", 0.0},
        {"ukUs", "-5", std::nullopt},
        {"ukUs", "", std::nullopt},
        {"ukUs", "lots", std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.typed);
        // A new item for each row, so the history of an earlier row is not counted in a later one.
        const QString id = s("item") + QString::number(n++);
        const NetWorthItem item = storedItem(id, NetWorthItemType::cash, 1234.5);
        const std::unique_ptr<NetWorthItemDetailState> state = open(item, s(c.format));
        // Both the prefilled text and the reading of the typed amount depend on the format, so it
        // must be in before the dialog opens.
        ASSERT_TRUE(testing_support::waitUntil([&] { return state->numberFormat() == s(c.format); }));
        log_->valueAnswer = NetWorthValueDialogAnswer{s(c.typed), s("  after the survey  ")};

        await(state->updateValueDialog());

        ASSERT_FALSE(log_->valueInputs.empty());
        // The log is shared by all rows, so the latest input is the one to look at.
        EXPECT_EQ(log_->valueInputs.back().amountText,
            s(c.format) == s("european") ? s("1234,50") : s("1234.50"));
        const std::vector<Map> history = historyOf(id);
        // A refused amount has to leave three things alone: the history, the stored value and the
        // state's working copy.
        if (!c.stored) {
            EXPECT_TRUE(history.empty());
            EXPECT_DOUBLE_EQ(detailField(read(s("netWorthItems/") + id), "currentValue").toDouble(), 1234.5);
            EXPECT_EQ(state->item(), item);
            continue;
        }
        EXPECT_DOUBLE_EQ(detailField(read(s("netWorthItems/") + id), "currentValue").toDouble(), *c.stored);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_DOUBLE_EQ(detailField(history[0], "value").toDouble(), *c.stored);
        // The note was typed with spaces at both ends and is stored without them.
        EXPECT_EQ(detailField(history[0], "notes").toString(), s("after the survey"));
        EXPECT_DOUBLE_EQ(state->item().currentValue, *c.stored);
    }
    // The refused amounts were dropped without a message too.
    EXPECT_TRUE(log_->banners.isEmpty());
}

TEST_F(NetWorthItemDetailStateTest, EveryStoredChangeIsOfferedToTheCoOwnerWithWhatWasWritten)
{
    NetWorthItem item = storedItem(s("shared"), NetWorthItemType::secondProperty, 200000);
    // These fields are set on the copy in memory and not in the store. That is enough, because the
    // proposal step is handed the state's own item.
    item.coOwnerUid = other_;
    item.coOwnerStatus = s("accepted");
    item.linkedItemId = s("theirCopy");
    const std::unique_ptr<NetWorthItemDetailState> state = open(item);

    log_->valueAnswer = NetWorthValueDialogAnswer{s("210000"), s("")};
    await(state->updateValueDialog());
    log_->editAnswer = NetWorthEditDialogAnswer{s(" Seaside flat "), NetWorthItemType::primaryResidence, s("")};
    await(state->editDialog());

    ASSERT_EQ(proposals_->sent.size(), 2u);
    const auto& [valueCopy, valueContent] = proposals_->sent[0];
    EXPECT_EQ(valueCopy.linkedItemId, s("theirCopy"));
    // A proposal carries the whole item and not just what changed, so the untouched name, notes
    // and type go along with the new value.
    EXPECT_EQ(valueContent.name, s("Harbour flat"));
    EXPECT_EQ(valueContent.notes, s("Let to a tenant"));
    EXPECT_EQ(valueContent.typeName, s("secondProperty"));
    EXPECT_DOUBLE_EQ(valueContent.value, 210000);
    EXPECT_FALSE(valueContent.updateNote) << "no note typed, none sent";
    EXPECT_FALSE(valueContent.loanDetails);

    const auto& [editCopy, editContent] = proposals_->sent[1];
    EXPECT_EQ(editContent.name, s("Seaside flat"));
    EXPECT_FALSE(editContent.notes);
    EXPECT_EQ(editContent.typeName, s("primaryResidence"));
    // The edit dialog has no amount, so the 210000 recorded by the first action is sent, not the
    // 200000 the item started with.
    EXPECT_DOUBLE_EQ(editContent.value, 210000) << "an edit proposes the stored value";
    EXPECT_FALSE(editContent.updateNote);
    EXPECT_TRUE(log_->banners.isEmpty());

    // The edit kept the value and added an entry of it without a note.
    const Map stored = read(s("netWorthItems/shared"));
    EXPECT_EQ(detailField(stored, "name").toString(), s("Seaside flat"));
    EXPECT_EQ(detailField(stored, "type").toString(), s("primaryResidence"));
    EXPECT_TRUE(detailField(stored, "notes").isNull());
    const std::vector<Map> history = historyOf(s("shared"));
    // One entry for the new value and one for the edit. Both hold 210000, so the order in which
    // they are read does not matter.
    ASSERT_EQ(history.size(), 2u);
    for (const Map& e : history) {
        EXPECT_DOUBLE_EQ(detailField(e, "value").toDouble(), 210000);
        EXPECT_TRUE(detailField(e, "notes").isNull());
    }
    EXPECT_EQ(state->item().name, s("Seaside flat"));
    EXPECT_EQ(state->item().type, NetWorthItemType::primaryResidence);
    EXPECT_FALSE(state->item().notes) << "emptied notes leave the working copy too";
}

TEST_F(NetWorthItemDetailStateTest, AChangeStoredButNotToldKeepsTheChangeAndSaysSo)
{
    NetWorthItem item = storedItem(s("shared"), NetWorthItemType::cash, 500);
    item.coOwnerUid = other_;
    item.coOwnerStatus = s("accepted");
    item.linkedItemId = s("theirCopy");
    const std::unique_ptr<NetWorthItemDetailState> state = open(item);
    // Switched on after opening; from here the store still takes the writes while each proposal
    // throws.
    proposals_->fail = true;

    log_->valueAnswer = NetWorthValueDialogAnswer{s("650"), s("")};
    await(state->updateValueDialog());
    EXPECT_DOUBLE_EQ(state->item().currentValue, 650);
    // The value was stored before the proposal was tried, and the failure does not undo it,
    // neither in the store nor in the working copy.
    EXPECT_DOUBLE_EQ(detailField(read(s("netWorthItems/shared")), "currentValue").toDouble(), 650);

    log_->editAnswer = NetWorthEditDialogAnswer{s("Rainy day"), NetWorthItemType::isa, s("Joint")};
    await(state->editDialog());
    EXPECT_EQ(state->item().name, s("Rainy day"));
    EXPECT_EQ(state->item().notes, s("Joint"));

    // One message for each of the two actions, both in the error colours although the change
    // itself was kept.
    EXPECT_EQ(log_->banners, QStringList({s("Saved; the co-owner could not be told"), s("Saved; the co-owner could not be told")}));
    EXPECT_EQ(log_->errorBanners, std::vector<bool>({true, true}));
}

TEST_F(NetWorthItemDetailStateTest, AFailedWriteEndsTheActionQuietlyAndTellsNobody)
{
    // Never stored: every write to it is refused.
    NetWorthItem item;
    item.id = s("gone");
    item.userId = me_;
    item.name = s("Old car");
    item.type = NetWorthItemType::car;
    item.currentValue = 3000;
    item.coOwnerUid = other_;
    item.coOwnerStatus = s("accepted");
    item.linkedItemId = s("theirCopy");
    const std::unique_ptr<NetWorthItemDetailState> state = open(item);

    log_->valueAnswer = NetWorthValueDialogAnswer{s("2500"), s("")};
    await(state->updateValueDialog());
    log_->editAnswer = NetWorthEditDialogAnswer{s("Older car"), NetWorthItemType::car, s("")};
    await(state->editDialog());

    // The working copy changes only after the store has accepted the write, so a failed one leaves
    // it equal to the item the state was opened with.
    EXPECT_EQ(state->item(), item);
    // The item has an accepted, linked co-owner, so a proposal would have gone out had the write
    // succeeded. Nobody is told of a change that was not stored.
    EXPECT_TRUE(proposals_->sent.empty());
    EXPECT_TRUE(log_->banners.isEmpty());
}

TEST_F(NetWorthItemDetailStateTest, EditingRefusesAnEmptyNameAndOffersOnlyTheCategorysTypes)
{
    const NetWorthItem item = storedItem(s("card"), NetWorthItemType::creditCard, 800);
    const std::unique_ptr<NetWorthItemDetailState> state = open(item);

    // A name of spaces is trimmed to nothing and refused as a whole: the new notes are not taken
    // either.
    log_->editAnswer = NetWorthEditDialogAnswer{s("   "), NetWorthItemType::creditCard, s("x")};
    await(state->editDialog());
    ASSERT_EQ(log_->editInputs.size(), 1u);
    EXPECT_EQ(log_->editInputs[0].name, s("Harbour flat"));
    EXPECT_EQ(log_->editInputs[0].notes, s("Let to a tenant"));
    EXPECT_EQ(log_->editInputs[0].type, NetWorthItemType::creditCard);
    // A credit card is a debt, so the dialog is given the debt types and no others.
    EXPECT_EQ(log_->editInputs[0].types, NetWorthItemDetailState::typesOf(NetWorthCategory::debt));
    EXPECT_TRUE(historyOf(s("card")).empty());
    EXPECT_EQ(state->item(), item);

    // A type of another category is not taken: the debt stays a debt.
    log_->editAnswer = NetWorthEditDialogAnswer{s("Store card"), NetWorthItemType::cash, s("")};
    await(state->editDialog());
    EXPECT_EQ(detailField(read(s("netWorthItems/card")), "type").toString(), s("creditCard"));
    EXPECT_EQ(state->item().type, NetWorthItemType::creditCard);
    // Just the type is ignored; the new name in the same answer is still taken.
    EXPECT_EQ(state->item().name, s("Store card"));
}

TEST_F(NetWorthItemDetailStateTest, DeletingAsksFirstThenRemovesOnlyThisCopyAndCloses)
{
    NetWorthItem item = storedItem(s("mine"), NetWorthItemType::car, 9000, {10000, 9000});
    item.coOwnerUid = other_;
    item.coOwnerStatus = s("accepted");
    item.linkedItemId = s("theirs");
    // The co-owner's copy links back to this item, and it must still be there once this one is
    // deleted.
    Map theirs;
    theirs[s("userId")] = other_;
    theirs[s("name")] = s("Harbour flat");
    theirs[s("linkedItemId")] = s("mine");
    put(s("netWorthItems/theirs"), theirs);
    const std::unique_ptr<NetWorthItemDetailState> state = open(item);

    // The first round is turned down, as confirmDelete is still off: the question is asked, but
    // nothing is removed and the screen stays open.
    await(state->deleteDialog());
    ASSERT_EQ(log_->deleteMessages.size(), 1u);
    EXPECT_EQ(log_->deleteMessages[0], s("Delete \"Harbour flat\" and all its history? This cannot be undone."));
    EXPECT_TRUE(exists(s("netWorthItems/mine")));
    EXPECT_EQ(log_->closes, 0);

    log_->confirmDelete = true;
    await(state->deleteDialog());
    EXPECT_FALSE(exists(s("netWorthItems/mine")));
    // The history is a collection of its own beneath the item, so that the item is gone does not
    // show that its entries are.
    EXPECT_TRUE(historyOf(s("mine")).empty());
    EXPECT_TRUE(exists(s("netWorthItems/theirs")));
    EXPECT_EQ(log_->banners, QStringList({s("\"Harbour flat\" deleted")}));
    // One close from two calls: the screen closes after the delete that went through, not after
    // the one that was turned down.
    EXPECT_EQ(log_->closes, 1);
    EXPECT_TRUE(proposals_->sent.empty()) << "a delete proposes nothing";
}

TEST_F(NetWorthItemDetailStateTest, AFailedDeleteLeavesTheScreenOpen)
{
    const NetWorthItem item = storedItem(s("mine"), NetWorthItemType::car, 9000, {9000});
    const std::unique_ptr<NetWorthItemDetailState> state = open(item);
    log_->confirmDelete = true;
    // Failing reads are enough to stop the delete, even though the person has confirmed it.
    setReadsFail(true);
    await(state->deleteDialog());
    // Lifted before the checks, which have to read the store themselves.
    setReadsFail(false);
    EXPECT_TRUE(exists(s("netWorthItems/mine")));
    EXPECT_EQ(log_->closes, 0);
    EXPECT_TRUE(log_->banners.isEmpty());
}

TEST_F(NetWorthItemDetailStateTest, AnInviteeWhoHasNotAnsweredOnlyReads)
{
    Map invited;
    invited[s("userId")] = other_;
    invited[s("name")] = s("Their boat");
    invited[s("type")] = s("otherAsset");
    invited[s("currentValue")] = 4000.0;
    invited[s("coOwnerUid")] = me_;
    invited[s("coOwnerStatus")] = s("pending");
    invited[s("ownerShare")] = 70.0;
    // Built from the map without being stored; an action that gets no further than its permission
    // check needs no document.
    const NetWorthItem item = NetWorthItem::fromJson(s("boat"), invited);
    const std::unique_ptr<NetWorthItemDetailState> state = open(item);
    EXPECT_FALSE(state->isPrimaryOwner());

    // Each prompt has an answer ready that would go through. That the logs stay empty then shows
    // that the actions stop before asking, and not that an answer was refused.
    log_->valueAnswer = NetWorthValueDialogAnswer{s("1"), s("")};
    log_->editAnswer = NetWorthEditDialogAnswer{s("Mine now"), NetWorthItemType::otherAsset, s("")};
    log_->confirmDelete = true;
    await(state->updateValueDialog());
    await(state->editDialog());
    await(state->deleteDialog());
    EXPECT_TRUE(log_->valueInputs.empty());
    EXPECT_TRUE(log_->editInputs.empty());
    EXPECT_TRUE(log_->deleteMessages.empty());
    EXPECT_EQ(state->item(), item);
}

TEST_F(NetWorthItemDetailStateTest, TheLiveHistoryFollowsNewEntriesAndStopsWithTheScreen)
{
    const NetWorthItem item = storedItem(s("live"), NetWorthItemType::shares, 100, {80, 100});
    std::unique_ptr<NetWorthItemDetailState> state = open(item);
    // The entries come in through the live query some time after start(), so they must be waited
    // for.
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->history().size() == 2; }));
    EXPECT_DOUBLE_EQ(state->history().front().value, 100);
    ASSERT_TRUE(state->deltaLine());
    // The oldest entry is 80 and the newest 100, hence the gain of 20.
    EXPECT_EQ(state->deltaLine()->text, s("+£20.00 since start"));

    log_->valueAnswer = NetWorthValueDialogAnswer{s("150"), s("Dividends")};
    await(state->updateValueDialog());
    // The state does not hand back the new entry at once; it appears when the query delivers it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->history().size() == 3; }));
    EXPECT_DOUBLE_EQ(state->history().front().value, 150);
    EXPECT_EQ(state->history().front().notes, s("Dividends"));
    // Still measured from the first entry: 150 - 80 = 70, and not 50 from the one before.
    EXPECT_EQ(state->deltaLine()->text, s("+£70.00 since start"));

    // Closing ends the query: a later entry reaches nobody.
    state.reset();
    Map late;
    late[s("value")] = 1.0;
    late[s("recordedAt")] = docstore::Timestamp::fromMillis(1800000000000);
    put(s("netWorthItems/live/history/late"), late);
    // Gives a delivery that is still under way the chance to run. No check follows, so a call into
    // the destroyed state would have to show itself as a crash here.
    QCoreApplication::processEvents();
}

TEST_F(NetWorthItemDetailStateTest, AScreenClosedWhileItsDialogIsOpenWritesNothing)
{
    const NetWorthItem item = storedItem(s("open"), NetWorthItemType::cash, 10);
    testing_support::TestGate gate;
    // Keeps the value dialog open until gate.open(), so the screen can be closed while its action
    // is still waiting.
    log_->holdValueDialog = &gate;
    log_->valueAnswer = NetWorthValueDialogAnswer{s("99"), s("")};
    auto state = open(item);
    // The task runs as far as the waiting dialog before control returns, which the check on the
    // next line confirms. It is kept in a variable so that it can be finished after the state has
    // gone.
    QCoro::Task<> running = state->updateValueDialog();
    ASSERT_EQ(log_->valueInputs.size(), 1u);
    state.reset();
    // The dialog now answers 99 to an action whose state no longer exists. The action has to
    // notice this and end without touching the state or the store.
    gate.open();
    await(std::move(running));
    EXPECT_DOUBLE_EQ(detailField(read(s("netWorthItems/open")), "currentValue").toDouble(), 10);
    EXPECT_TRUE(historyOf(s("open")).empty());
}

TEST_F(NetWorthItemDetailStateTest, TheAppsProposalStepTellsOnlyAnAcceptedLinkedCoOwner)
{
    struct Case {
        const char* id;
        const char* status;
        bool linked;
        int proposals;
    };
    // Both the status and the link are missing in the last two rows, so these cases do not tell
    // which of them holds the proposal back.
    const Case cases[] = {
        {"accepted", "accepted", true, 1},
        {"pending", "pending", false, 0},
        {"declined", "rejected", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        NetWorthItem item = storedItem(s(c.id), NetWorthItemType::shares, 1000);
        item.coOwnerUid = other_;
        item.coOwnerStatus = s(c.status);
        if (c.linked)
            item.linkedItemId = s("bensCopy");
        // Uses the app's own backend in place of the fake one, so proposals land as notices in the
        // co-owner's inbox and proposals_ stays out of it.
        NetWorthItemDetailState state(item, NetWorthRepository(), defaultNetWorthItemDetailBackend());
        state.setPrompts(detailPromptsFor(log_));
        log_->valueAnswer = NetWorthValueDialogAnswer{s("1100"), s("")};
        await(state.updateValueDialog());
        // The value is stored in each of these cases, whether or not somebody is told of it.
        EXPECT_DOUBLE_EQ(state.item().currentValue, 1100);

        const docstore::QuerySnapshot inbox = await(store().collection(s("users/") + other_ + s("/notifications")).get());
        std::vector<Map> proposals;
        for (const docstore::DocumentSnapshot& doc : inbox.docs()) {
            // The inbox is narrowed to proposals carrying the new value of 1100, so other notices
            // do not disturb the count.
            if (doc.data().at(s("type")).toString() == s("net_worth_update_proposal")
                && detailField(doc.data().at(s("data")).toMap(), "currentValue").toDouble() == 1100) {
                proposals.push_back(doc.data().at(s("data")).toMap());
            }
        }
        ASSERT_EQ(int(proposals.size()), c.proposals);
        if (c.proposals == 1) {
            EXPECT_EQ(detailField(proposals[0], "itemId").toString(), s("bensCopy"));
            // count() is used because the two differ: the note's key is absent when none was
            // typed, while loanDetails is there and holds null.
            EXPECT_EQ(proposals[0].count(s("updateNote")), 0u);
            EXPECT_EQ(proposals[0].count(s("loanDetails")), 1u);
            EXPECT_TRUE(detailField(proposals[0], "loanDetails").isNull());
        }
        // Cleared so that the next case counts only its own.
        for (const docstore::DocumentSnapshot& doc : inbox.docs())
            await(doc.reference().remove());
    }
    EXPECT_TRUE(log_->banners.isEmpty());
}

TEST_F(NetWorthItemDetailStateTest, AWriteRestartsTheGrowthProjectionFromTheStoredValue)
{
    Clock::setFixed(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    NetWorthItem item = storedItem(s("isa"), NetWorthItemType::isa, 10000);
    AssetDetails details;
    details.expectedGrowthPercent = 5;
    item.assetDetails = details;
    // Set in memory and dated two years back, so that there is growth to see before the edit.
    item.updatedAt = Clock::now().addDays(-730);
    const std::unique_ptr<NetWorthItemDetailState> state = open(item);
    EXPECT_EQ(state->valueText(), s("£11,024.26"));

    log_->editAnswer = NetWorthEditDialogAnswer{s("Stocks ISA"), NetWorthItemType::isa, s("")};
    await(state->editDialog());
    // The edit left the value at 10000, but the write also starts the projection again from now.
    // With the clock fixed no time has passed since, so the 1,024.26 of growth is gone from the
    // card.
    EXPECT_EQ(state->valueText(), s("£10,000.00"));
    Clock::reset();
}
