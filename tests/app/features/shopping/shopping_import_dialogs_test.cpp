/*
 * Checks the import and export dialogs of the shopping lists one action at a time, without a list
 * screen behind them. A fake world builds the services an action calls, logs each write or read as
 * a line of text and can make a chosen kind of call throw. The fixture supplies the target, its
 * product groups and a responder that collects dialogs. A test sets up world and target first,
 * starts the action, ticks or types in the dialog, and compares the log with the exact expected
 * order. Banners are kept apart from the log, so a silent outcome and a reported one can be told
 * apart.
 */
#include "app/features/shopping/dialogs/shopping_import_dialogs.h"
#include "app/shared/widgets/app_dialog.h"

#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shopping_import_dialogs_test {

using namespace orvello;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// Records each outside call as one line; a call whose kind is in `failing`
// throws "boom".
struct World {
    QStringList calls;
    // Holds the kinds passed to step(), not the logged lines. The two ways of adding to a group
    // log the same "group+" text but have different kinds, "groups" for many names and "group" for
    // one, so each can fail alone.
    QSet<QString> failing;
    QStringList banners;
    // One entry per bulk write that succeeded, each running parallel to the names of that write.
    // An unset element means the item has no quantity.
    std::vector<std::vector<std::optional<ShoppingItemQty>>> quantities;
    QHash<QString, std::vector<ShoppingListItem>> listItems;
    // What a reload answers. It is empty unless a test fills it, and it is separate from the
    // groups the target starts with.
    std::vector<ProductGroup> groupsAfter;
    // Unset stands for a cancelled pick; a set but empty array stands for a chosen file with no
    // bytes in it.
    std::optional<QByteArray> file;
    std::vector<ProductGroupRepository::ItemCategorySync> syncs;
    QByteArray shared;

    // The line is logged before the throw, so a failed call still shows in the log and a test can
    // see where the sequence stopped.
    void step(const QString& kind, const QString& line)
    {
        calls.append(line);
        if (failing.contains(kind))
            throw std::runtime_error("boom");
    }

    // The callbacks hold a pointer to this object, so it must outlive the action. Assigning a
    // fresh World to the same variable is fine between actions, since the address stays the same
    // and only the data is reset.
    ShoppingImportServices services()
    {
        ShoppingImportServices out;
        out.addItemsBulk = [this](QString id, QStringList names,
                               std::vector<std::optional<ShoppingItemQty>> q) -> QCoro::Task<> {
            step(s("bulk"), s("bulk ") + id + u' ' + names.join(u'|'));
            quantities.push_back(std::move(q));
            co_return;
        };
        // Logs the item ids instead of the names, which lets a test tell apart two items with
        // equal or similar names and check their order.
        out.appendItemsToList = [this](std::vector<ShoppingListItem> items, QString id) -> QCoro::Task<> {
            QStringList names;
            for (const ShoppingListItem& item : items)
                names << item.id;
            step(s("append"), s("append ") + id + u' ' + names.join(u'|'));
            co_return;
        };
        // A list id without an entry yields an empty vector, which is how the export test gets a
        // list with nothing in it.
        out.getListItems = [this](QString id) -> QCoro::Task<std::vector<ShoppingListItem>> {
            step(s("read"), s("read ") + id);
            co_return listItems.value(id);
        };
        out.getTemplateItems = [](QString) -> QCoro::Task<std::vector<ShoppingTemplateItem>> {
            co_return std::vector<ShoppingTemplateItem>();
        };
        out.addItemsToGroup = [this](QString group, QStringList names) -> QCoro::Task<> {
            step(s("groups"), s("group+ ") + group + u' ' + names.join(u'|'));
            co_return;
        };
        out.addItemToGroup = [this](QString group, QString name) -> QCoro::Task<> {
            step(s("group"), s("group+ ") + group + u' ' + name);
            co_return;
        };
        out.removeItemFromGroup = [this](QString group, QString name) -> QCoro::Task<> {
            step(s("group"), s("group- ") + group + u' ' + name);
            co_return;
        };
        out.getMyGroups = [this]() -> QCoro::Task<std::vector<ProductGroup>> {
            step(s("reload"), s("reload"));
            co_return groupsAfter;
        };
        out.syncItemCategory = [this](ProductGroupRepository::ItemCategorySync request) -> QCoro::Task<> {
            // The line reads name, group added to, group removed from, with "-" for an unset one:
            // "sync Bread - Bakery" takes Bread out of Bakery and adds it nowhere.
            step(s("sync"), s("sync ") + request.itemName + u' ' + request.addToGroupName.value_or(s("-")) + u' '
                    + request.removeFromGroupName.value_or(s("-")));
            syncs.push_back(std::move(request));
            co_return;
        };
        out.pickFile = [this](QStringList) -> QCoro::Task<std::optional<PickedFile>> {
            std::optional<PickedFile> picked;
            if (file)
                picked = PickedFile {s("list.csv"), s("/nowhere/list.csv"), file};
            co_return picked;
        };
        out.share = [this](QByteArray bytes, QString fileName, QString) -> QCoro::Task<> {
            step(s("share"), s("share ") + fileName);
            shared = std::move(bytes);
            co_return;
        };
        out.banner = [this](BannerRequest request) { banners << request.text; };
        return out;
    }
};

ProductGroup group(const char* id, const char* name, QStringList items)
{
    return ProductGroup(s(id), s(name), 0, std::move(items), false);
}

ShoppingListItem listItem(const char* id, const char* name)
{
    ShoppingListItem item;
    item.id = s(id);
    item.name = s(name);
    return item;
}

ShoppingList list(const char* id, const char* name, bool archived = false)
{
    ShoppingList l;
    l.id = s(id);
    l.name = s(name);
    if (archived)
        l.status = s("archived");
    return l;
}

class ShoppingImportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dialogs are only collected here, so an action stays suspended at its dialog until the
        // test answers or dismisses it.
        setAppDialogResponder([this](AppDialog& dialog) { shown.append(&dialog); });
        target.id = s("L1");
        target.name = s("Big shop");
        target.context.screen = &screen;
        target.context.groups = {group("dairy", "Dairy", {s("Milk"), s("Cheese")}),
            group("bakery", "Bakery", {s("Bread"), s("Rolls")})};
        // Only the number of groups is kept. It stays 0 as long as an action has not handed any
        // groups back.
        target.context.replaceGroups = [this](std::vector<ProductGroup> groups) { handedGroups = groups.size(); };
    }
    void TearDown() override { setAppDialogResponder({}); }

    // Starts an action; `done` turns true when it has finished.
    void start(QCoro::Task<> task)
    {
        // Task and flag are passed as parameters because they must survive in the coroutine's
        // frame after this temporary lambda is gone.
        [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
            co_await std::move(t);
            finished = true;
        }(std::move(task), done);
    }
    // Waits until the newest dialog exists and is still alive. A timeout is only a non-fatal
    // failure and the result may then be null, so callers assert on it before using it.
    AppDialog* dialog()
    {
        EXPECT_TRUE(waitUntil([this] { return !shown.isEmpty() && shown.last(); }));
        return shown.isEmpty() ? nullptr : shown.last().data();
    }
    static QPushButton* button(AppDialog* d, const char* name) { return d->findChild<QPushButton*>(s(name)); }
    // The rows' boxes and names, top to bottom.
    static QList<QCheckBox*> boxes(AppDialog* d)
    {
        // Rows are looked up afresh on each call, so after a change of source a second call sees
        // the new rows. Index i here and in rowNames() means the same row, as both walk the rows
        // in the same way.
        QList<QCheckBox*> out;
        for (QWidget* row : d->findChild<QWidget*>(s("itemRows"))->findChildren<QWidget*>(s("itemRow")))
            out << row->findChild<QCheckBox*>(s("itemBox"));
        return out;
    }
    static QStringList rowNames(AppDialog* d)
    {
        QStringList out;
        for (QWidget* row : d->findChild<QWidget*>(s("itemRows"))->findChildren<QWidget*>(s("itemRow")))
            out << row->findChild<QLabel*>(s("itemName"))->text();
        return out;
    }

    QWidget screen;
    World world;
    ShoppingImportTarget target;
    QList<QPointer<AppDialog>> shown;
    size_t handedGroups = 0;
    bool done = false;
};

} // namespace

// Follows one file from preview to writes. A blank category falls back to the group that already
// holds the name, so Milk and Cheese go to Dairy, while a category in the file wins over that:
// Rolls go to Dairy although Bakery holds them. Kale has neither and must be assigned by hand.
// Three names for Dairy then make one write, not three.
TEST_F(ShoppingImportDialogTest, ACsvFileIsPreviewedThenWrittenInOneBulkWriteAndOneWritePerGroup)
{
    // The bytes C3 97 are the UTF-8 form of the multiplication sign. The quantities cover a count
    // with a size, a bare count, none at all and a bare size.
    world.file = QByteArray("Name,Quantity,Category,Ticked\n"
                            "Milk,2 \xC3\x97 500g,,true\n"
                            "Rolls,6,dairy,false\n"
                            "Kale,,,false\n"
                            "Cheese,1.5kg,,false\n");
    world.groupsAfter = target.context.groups;
    start(importShoppingCsv(target, world.services()));
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), s("Import 4 items"));
    auto* rows = d->findChild<QListView*>(s("previewRows"));
    ASSERT_TRUE(rows);
    const QAbstractItemModel* model = rows->model();
    ASSERT_EQ(model->rowCount(), 4);
    // The file says "dairy" in lower case and the chip shows the group's own name, so the category
    // is matched without regard to case.
    EXPECT_EQ(model->index(1, 0).data(ShoppingCsvPreviewModel::chipRole).toString(), s("Dairy"));
    EXPECT_EQ(model->index(2, 0).data(ShoppingCsvPreviewModel::chipRole).toString(), s("Tap to assign category"));
    EXPECT_EQ(model->index(0, 0).data(ShoppingCsvPreviewModel::quantityRole).toString(), s("2 × 500g"));

    // A tap on Kale's row opens the picker; choosing Bakery files it there.
    emit rows->clicked(model->index(2, 0));
    ASSERT_TRUE(waitUntil([this] { return shown.size() == 2; }));
    EXPECT_EQ(shown[1]->title(), s("Choose category"));
    // The answer is a position in the target's groups: 0 is Dairy, 1 is Bakery.
    shown[1]->finishWith(1);
    ASSERT_TRUE(waitUntil([model] { return model->index(2, 0).data(ShoppingCsvPreviewModel::chipRole).toString() == s("Bakery"); }));

    QPushButton* add = button(d, "addButton");
    EXPECT_EQ(add->text(), s("Add 4 items"));
    add->click();
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_EQ(world.calls,
        (QStringList {s("bulk L1 Milk|Rolls|Kale|Cheese"), s("group+ dairy Milk|Rolls|Cheese"), s("group+ bakery Kale"),
            s("reload")}));
    ASSERT_EQ(world.quantities.size(), 1u);
    // In file order: "2 × 500g" gives count 2, size 500 and unit g; "6" gives a count only; Kale's
    // blank cell gives no quantity; "1.5kg" gives a size and unit without a count.
    const std::vector<std::optional<ShoppingItemQty>> want {ShoppingItemQty {2, 500.0, s("g")},
        ShoppingItemQty {6, std::nullopt, std::nullopt}, std::nullopt, ShoppingItemQty {std::nullopt, 1.5, s("kg")}};
    EXPECT_EQ(world.quantities[0], want);
    EXPECT_EQ(handedGroups, 2u);
    EXPECT_TRUE(world.banners.isEmpty());
}

namespace {
// Qt takes the message handler as a plain function pointer, which cannot capture anything, so the
// list to fill has to be reachable from here. It is null except while the preview is being drawn.
QStringList* g_fontWarnings = nullptr;

void keepFontWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_fontWarnings && message.contains(QStringLiteral("QFont")))
        g_fontWarnings->append(message);
}
} // namespace

// The themes size fonts in pixels; the preview's smaller chip and quantity
// texts must be derived from that, not from the unset point size.
TEST_F(ShoppingImportDialogTest, ThePreviewDrawsItsSmallerTextsFromAPixelSizedFont)
{
    // The two rows cover both ways a row is drawn: Milk with a quantity and a group, Kale with
    // neither.
    ShoppingCsvRow milk;
    milk.name = s("Milk");
    milk.quantityText = s("2 pints");
    milk.group = target.context.groups.front();
    ShoppingCsvRow kale;
    kale.name = s("Kale");
    AppDialog* d = buildShoppingCsvPreview(target, {milk, kale}, world.services(), &screen);
    auto* rows = d->findChild<QListView*>(s("previewRows"));
    ASSERT_TRUE(rows);
    QFont font = rows->font();
    // A font sized in pixels reports a point size of -1. Scaling that and setting it again would
    // make Qt print a QFont warning, which is what this test listens for.
    font.setPixelSize(14);
    rows->setFont(font);
    rows->resize(420, 200);

    QStringList warnings;
    g_fontWarnings = &warnings;
    // The handler is swapped only around grab(), which paints before it returns. The previous
    // handler is back in place before the checks, so their own output is not swallowed.
    const QtMessageHandler previous = qInstallMessageHandler(keepFontWarnings);
    const QImage drawn = rows->grab().toImage();
    qInstallMessageHandler(previous);
    g_fontWarnings = nullptr;
    EXPECT_FALSE(drawn.isNull());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    // The preview was built directly and no action is waiting for an answer to it, so the test
    // disposes of it while the fixture is still whole.
    delete d;
}

TEST_F(ShoppingImportDialogTest, AFailedImportSaysSoAndKeepsThePreviewOpen)
{
    world.file = QByteArray("Milk\nBread\n");
    // This kind belongs to the write of several names to one group, so the bulk write has already
    // gone through when the import fails.
    world.failing.insert(s("groups"));
    start(importShoppingCsv(target, world.services()));
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    QPushButton* add = button(d, "addButton");
    add->click();
    ASSERT_TRUE(waitUntil([this] { return !world.banners.isEmpty(); }));
    EXPECT_EQ(world.banners, QStringList {s("Import failed: boom")});
    // The action is still waiting on its open preview, with the button enabled for another try. It
    // ends only when the dialog is dismissed further down.
    EXPECT_FALSE(done);
    EXPECT_FALSE(shown.last().isNull());
    EXPECT_TRUE(add->isEnabled());
    // The groups stay unread: nothing after the failed step runs.
    EXPECT_FALSE(world.calls.contains(s("reload")));
    d->dismiss();
    ASSERT_TRUE(waitUntil([this] { return done; }));
}

// The four cases are a cancelled pick, a file of zero bytes, a file of blank lines, and a header
// followed by a row with a quantity but no name. The first two stay silent and the other two each
// give their own banner. None opens a preview or reaches the services that log.
TEST_F(ShoppingImportDialogTest, ACsvWithNothingToAddIsABannerAndACancelledPickIsSilent)
{
    const struct {
        std::optional<QByteArray> file;
        QStringList banners;
    } cases[] = {
        {std::nullopt, {}},
        {QByteArray(), {}},
        {QByteArray("\n \n"), {s("CSV file is empty")}},
        {QByteArray("Name\n,3\n"), {s("No valid items found in CSV")}},
    };
    for (const auto& c : cases) {
        // The world is reset before services() is called and before the next start, so banners of
        // one case cannot leak into the following one.
        world = World();
        world.file = c.file;
        done = false;
        start(importShoppingCsv(target, world.services()));
        ASSERT_TRUE(waitUntil([this] { return done; }));
        EXPECT_EQ(world.banners, c.banners);
        EXPECT_TRUE(world.calls.isEmpty());
    }
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ShoppingImportDialogTest, AnExportIsNamedSafelyAndReadsBackWhole)
{
    // The slash and the colon each become an underscore while blanks stay, which turns "My/List:
    // Week 1" into "My_List_ Week 1.csv".
    target.name = s("My/List: Week 1");
    world.listItems.insert(s("L1"), {listItem("a", "Milk"), listItem("b", "Crisps, salted")});
    start(exportShoppingCsv(target, world.services()));
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_EQ(world.calls, (QStringList {s("read L1"), s("share My_List_ Week 1.csv")}));
    // Milk's category comes from the group that holds its name, as the item itself carries none.
    // The name with a comma is quoted, so it reads back as one field.
    EXPECT_EQ(world.shared, QByteArray("Name,Quantity,Category,Ticked\nMilk,,Dairy,false\n\"Crisps, salted\",,,false\n"));

    // The fresh world has no items for L1, so the same target now ends in a banner and shares
    // nothing.
    world = World();
    done = false;
    start(exportShoppingCsv(target, world.services()));
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_EQ(world.banners, QStringList {s("No items to export")});
}

TEST_F(ShoppingImportDialogTest, PastedItemsAreAddedWithTheirCategoriesAndHandedToTheHousehold)
{
    // With both a household and its members set, each pasted item is also handed on, which is
    // where the "sync" lines in the expected calls come from.
    target.context.householdId = s("H1");
    target.context.householdMembers = {s("me"), s("you")};
    start(pasteShoppingItems(target, world.services()));
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), s("Paste items"));
    QPushButton* add = button(d, "addButton");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->text(), s("Add items"));
    auto* field = d->findChild<QPlainTextEdit*>(s("pasteField"));
    // A leading dash and a leading "2." are list marks and are dropped. The "1.5" of the second
    // line is part of the name and must stay.
    field->setPlainText(s("- Milk\n1.5 litres water\n2. Bread"));
    EXPECT_EQ(d->findChild<QLabel*>(s("parsedCount"))->text(), s("3 items — tap a category to change:"));
    EXPECT_EQ(add->text(), s("Add 3 items"));

    // "Remove category" on Bread, then more typing: Bread stays without one.
    QList<QWidget*> rows = d->findChild<QWidget*>(s("pastedRows"))->findChildren<QWidget*>(s("pastedRow"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1]->findChild<QLabel*>(s("pastedName"))->text(), s("1.5 litres water"));
    rows[2]->findChild<QToolButton*>(s("removeCategory"))->click();
    // Lets the events queued by the click run before the text is replaced and parsed again.
    QTest::qWait(0);
    field->setPlainText(field->toPlainText() + s("\nTea"));

    add->click();
    ASSERT_TRUE(waitUntil([this] { return done; }));
    // After the single bulk write the items are handled one by one. Milk is added to its group and
    // handed on; water and Tea have no group and are handed on with "-" twice; Bread is taken out
    // of Bakery and handed on as a removal. One reload closes the run.
    EXPECT_EQ(world.calls,
        (QStringList {s("bulk L1 Milk|1.5 litres water|Bread|Tea"), s("group+ dairy Milk"), s("sync Milk Dairy -"),
            s("sync 1.5 litres water - -"), s("group- bakery Bread"), s("sync Bread - Bakery"), s("sync Tea - -"),
            s("reload")}));
}

// The bulk write comes first, so when it throws no group is touched although Milk belongs to
// Dairy. The action stays alive behind its open dialog until that is dismissed.
TEST_F(ShoppingImportDialogTest, AFailedPasteSaysSoAndKeepsTheDialog)
{
    world.failing.insert(s("bulk"));
    start(pasteShoppingItems(target, world.services()));
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    d->findChild<QPlainTextEdit*>(s("pasteField"))->setPlainText(s("Milk"));
    button(d, "addButton")->click();
    ASSERT_TRUE(waitUntil([this] { return !world.banners.isEmpty(); }));
    EXPECT_EQ(world.banners, QStringList {s("Import failed: boom")});
    EXPECT_EQ(world.calls, QStringList {s("bulk L1 Milk")});
    EXPECT_FALSE(done);
    d->dismiss();
    ASSERT_TRUE(waitUntil([this] { return done; }));
}

TEST_F(ShoppingImportDialogTest, CombiningFlagsNamesAlreadyOnTheListAndAppendsTheTickedOnes)
{
    target.candidateLists = {list("old", "Old", true), list("L2", "Corner shop")};
    // The names differ from the source's in case and in outer blanks, yet " milk " and "MILK"
    // count as the same item. Only Bread is new, so it alone starts ticked.
    world.listItems.insert(s("L1"), {listItem("o1", " milk "), listItem("o2", "Tea")});
    world.listItems.insert(s("L2"), {listItem("s1", "MILK"), listItem("s2", "Bread"), listItem("s3", "tea")});
    start(combineShoppingLists(target, world.services()));
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), s("Combine lists"));
    auto* combo = d->findChild<QComboBox*>(s("sourceCombo"));
    // The archived list is never a source.
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), s("Corner shop"));
    combo->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([d] { return boxes(d).size() == 3; }));
    const QList<QCheckBox*> box = boxes(d);
    EXPECT_FALSE(box[0]->isChecked());
    EXPECT_TRUE(box[1]->isChecked());
    EXPECT_FALSE(box[2]->isChecked());
    const QList<QLabel*> flagged = d->findChild<QWidget*>(s("itemRows"))->findChildren<QLabel*>(s("alreadyMark"));
    ASSERT_EQ(flagged.size(), 2);
    EXPECT_EQ(flagged[0]->toolTip(), s("Already in this list"));
    QPushButton* add = button(d, "addButton");
    EXPECT_EQ(add->text(), s("Add 1 item"));

    // Ticked anyway, a flagged item is added a second time; source order holds.
    box[2]->setChecked(true);
    box[1]->setChecked(false);
    EXPECT_EQ(add->text(), s("Add 1 item"));
    box[1]->setChecked(true);
    add->click();
    ASSERT_TRUE(waitUntil([this] { return done; }));
    // The target is read first to find the names it already has, then the chosen source. Items are
    // appended by id, so s2 comes before s3 although s3's box was the first to be ticked.
    EXPECT_EQ(world.calls, (QStringList {s("read L1"), s("read L2"), s("append L1 s2|s3")}));
}

TEST_F(ShoppingImportDialogTest, CombiningWithoutAnotherActiveListIsABanner)
{
    target.candidateLists = {list("old", "Old", true)};
    start(combineShoppingLists(target, world.services()));
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_EQ(world.banners, QStringList {s("No other active lists to combine with.")});
    EXPECT_TRUE(shown.isEmpty());
}

// Unlike combining, this import also offers archived lists, and it works with names instead of
// whole items. Tea is ticked first, then Eggs, and selecting all appends only Milk, which was not
// chosen yet. The four rows hold three different names, so the button counts three and the write
// reads Tea, Eggs, Milk.
TEST_F(ShoppingImportDialogTest, NamesFromAListAreAddedInTheOrderTheyWereChosen)
{
    target.candidateLists = {list("L2", "Weekly"), list("L3", "Old", true)};
    world.listItems.insert(s("L2"),
        {listItem("1", "Eggs"), listItem("2", "Milk"), listItem("3", "Eggs"), listItem("4", "Tea")});
    start(importFromShoppingList(target, world.services()));
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    auto* combo = d->findChild<QComboBox*>(s("sourceCombo"));
    EXPECT_EQ(combo->itemText(1), s("Old (archived)"));
    combo->setCurrentIndex(0);
    // The rows appear only after the source list has been read, so the test waits for them before
    // touching a box.
    ASSERT_TRUE(waitUntil([d] { return boxes(d).size() == 4; }));
    EXPECT_EQ(rowNames(d), (QStringList {s("Eggs"), s("Milk"), s("Eggs"), s("Tea")}));
    boxes(d)[3]->setChecked(true);
    boxes(d)[0]->setChecked(true);
    // Two Eggs rows share one box.
    ASSERT_TRUE(waitUntil([d] { return boxes(d)[2]->isChecked(); }));
    button(d, "selectAllButton")->click();
    QPushButton* add = button(d, "addButton");
    EXPECT_EQ(add->text(), s("Add 3 items"));
    add->click();
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_EQ(world.calls, (QStringList {s("read L2"), s("bulk L1 Tea|Eggs|Milk")}));
}

// Group names come from the target's own groups, so the rows are there as soon as the source
// changes and the log shows no read. Milk, ticked under Dairy, is dropped when Bakery is chosen:
// the button goes back to its disabled state. Rolls are ticked before Bread and are written in
// that order.
TEST_F(ShoppingImportDialogTest, NamesFromAGroupAreAddedInTheOrderChosenAndAnotherGroupStartsAfresh)
{
    start(importFromProductGroup(target, world.services()));
    AppDialog* d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QLabel*>(s("pickerMessage"))->text(), s("Select a group above to choose items to add."));
    auto* combo = d->findChild<QComboBox*>(s("sourceCombo"));
    combo->setCurrentIndex(0);
    ASSERT_EQ(rowNames(d), (QStringList {s("Milk"), s("Cheese")}));
    boxes(d)[0]->setChecked(true);
    combo->setCurrentIndex(1);
    QPushButton* add = button(d, "addButton");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->text(), s("Add items"));
    boxes(d)[1]->setChecked(true);
    ASSERT_TRUE(waitUntil([d] { return boxes(d).size() == 2; }));
    boxes(d)[0]->setChecked(true);
    EXPECT_EQ(add->text(), s("Add 2 items"));
    add->click();
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_EQ(world.calls, QStringList {s("bulk L1 Rolls|Bread")});
}

TEST_F(ShoppingImportDialogTest, WithoutSourcesEachImportSaysSo)
{
    target.context.groups.clear();
    start(importFromProductGroup(target, world.services()));
    ASSERT_TRUE(waitUntil([this] { return done; }));
    done = false;
    start(importFromShoppingList(target, world.services()));
    ASSERT_TRUE(waitUntil([this] { return done; }));
    done = false;
    // For a template the text has no "other", since a template is not one of the lists that could
    // be offered. The world is not reset in between, so the three banners add up in order.
    target.kind = ShoppingImportTarget::Kind::shoppingTemplate;
    start(importFromShoppingList(target, world.services()));
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_EQ(world.banners,
        (QStringList {s("No product groups found. Visit Product Groups to set them up."),
            s("No other shopping lists found to import from."), s("No shopping lists found to import from.")}));
    EXPECT_TRUE(shown.isEmpty());
}

} // namespace shopping_import_dialogs_test
