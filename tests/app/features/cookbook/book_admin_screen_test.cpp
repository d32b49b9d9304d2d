// What a person sees on the two administration screens: their texts, the
// rows with "You" or a remove button, the busy layer over a running add,
// the import question, and that both open by name.
#include "app/features/cookbook/cookbook_feature.h"
#include "app/features/cookbook/screens/cocktailbook_admin_screen.h"
#include "app/features/cookbook/screens/cookbook_admin_screen.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace book_admin_screen_test {

using namespace orvello;
using testing_support::waitUntil;

namespace {

// Decodes as UTF-8, which the expected texts need: they hold characters such as "⋮" and "—" that
// would not survive a Latin-1 reading.
QString s(const char* text) { return QString::fromUtf8(text); }

// Ann administers with Bea and edits with Ed; adding waits for the gate
// while one is set. The state copies its functions, so they reach this
// through a pointer that outlives the screen.
struct ScreenBook {
    // The first list holds the admins, the second the editors. Ann stands in both, so one
    // signed-in person yields a row with the chip and a row with the remove button.
    BookRoles roles {{s("ann"), s("bea")}, {s("ann"), s("ed")}};
    // Not owned. Null lets a grant finish without suspending; a test that sets it must keep the
    // gate alive until the grant has resumed.
    testing_support::TestGate* holdAdds = nullptr;
    int imports = 0;

    QCoro::Task<BookRoles> load()
    {
        // The local copy is what gets handed out, so `roles` stays filled for the reload that
        // follows a change.
        BookRoles copy = roles;
        co_return copy;
    }
    // `uid` is taken by value because the coroutine may suspend: its frame then owns the string,
    // where a reference could outlive the caller's argument.
    QCoro::Task<> grant(QString uid)
    {
        // The wait comes before the append, so a load made while the gate is closed still sees the
        // old lists.
        if (holdAdds)
            co_await qCoro(holdAdds, &testing_support::TestGate::opened);
        roles.editors << uid;
    }
    QCoro::Task<int> import()
    {
        ++imports;
        // The same 10 that the expected banner "10 sample cocktails imported." names.
        co_return 10;
    }

    // The functions capture `this`, so the book must outlive whatever holds the backend. With
    // `samples` false, `importSamples` stays an empty function, and the cookbook test expects no
    // import button in that case.
    BookAdminBackend backend(bool samples)
    {
        BookAdminBackend b;
        b.loadRoles = [this] { return load(); };
        b.displayName = [](QString uid) -> QCoro::Task<QString> {
            // The outer lambda only starts the inner one, which is the coroutine and captures
            // nothing. Captures live in the lambda object and not in the coroutine's frame, while
            // parameters are copied into the frame, so `id` stays valid even if the function
            // object goes away. "ann" becomes "Ann Admin"; "bea" comes back as "bea".
            return [](QString id) -> QCoro::Task<QString> { co_return id == u"ann" ? s("Ann Admin") : id; }(uid);
        };
        b.findUidByEmail = [](QString email) -> QCoro::Task<std::optional<QString>> {
            return [](QString e) -> QCoro::Task<std::optional<QString>> {
                if (e == u"zoe@example.com")
                    co_return s("zoe");
                co_return std::nullopt;
            }(email);
        };
        b.addAdmin = [this](QString, QString uid) { return grant(std::move(uid)); };
        b.addEditor = [this](QString, QString uid) { return grant(std::move(uid)); };
        b.removeAdmin = [this](QString, QString uid) { return grant(std::move(uid)); };
        b.removeEditor = [this](QString, QString uid) { return grant(std::move(uid)); };
        if (samples)
            b.importSamples = [this] { return import(); };
        // Ann is the signed-in person in each test here, which decides whose admin row gets the
        // chip.
        b.currentUid = [] { return s("ann"); };
        return b;
    }
};

// Collects the texts of the labels under `w` that are not hidden, either themselves or through a
// parent below the window. Checks for an absent text therefore also pass when its label exists but
// is hidden.
QStringList labelTexts(const QWidget* w)
{
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w->window()))
            out << l->text();
    return out;
}

class BookAdminScreenTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The responder and the banner queue are shared by the whole process. A responder left in
        // place would still refer to local variables of the finished test, and the screen the
        // queue was attached to has been destroyed by now.
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
    }

    // Shows a screen on the fixture's book and returns it once the first load is over, so the rows
    // can be checked at once. `book_.roles` must be set before the call, because that load reads
    // it. The wait uses EXPECT since gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    template <typename Screen>
    std::unique_ptr<Screen> open(bool samples)
    {
        auto screen = std::make_unique<Screen>(book_.backend(samples));
        screen->resize(900, 900);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return !screen->state().isFirstLoad(); }));
        return screen;
    }

    // Rows are found by object name, a prefix for the list followed by the uid, such as
    // "adminRow_ann" or "editorRow_ed". The result is null when there is no such row.
    static QWidget* row(QWidget* screen, const QString& name) { return screen->findChild<QWidget*>(name); }

    // A fixture member, so it outlives the screens that the test bodies hold and that call into
    // it.
    ScreenBook book_;
};

TEST_F(BookAdminScreenTest, TheCookbookScreenShowsItsRolesWithYouOrARemoveButton)
{
    const auto screen = open<CookbookAdminScreen>(false);
    EXPECT_EQ(screen->findChild<AppHeader*>()->titleLabel()->text(), s("Cookbook Admin"));
    EXPECT_EQ(CookbookAdminScreen::helpSections().size(), 4u);
    const QStringList texts = labelTexts(screen.get());
    // "Ann Admin" is a looked-up name, while "bea" is the bare id, as the backend knows no other
    // name for her.
    for (const char* shown : {"Admins", "Can publish recipes and manage editors", "Editors", "Can publish recipes to the Global Cookbook",
             "How publishing works", "Ann Admin", "bea"}) {
        EXPECT_TRUE(texts.contains(s(shown))) << shown;
    }
    EXPECT_TRUE(texts.contains(s("Admins and editors can tap the ⋮ menu on any recipe they own and choose \"Publish to Global "
                                 "Cookbook\". Published recipes appear in the Global Cookbook tab for all users.")));
    EXPECT_FALSE(texts.contains(s("No admins assigned yet.")));
    EXPECT_EQ(screen->findChild<QPushButton*>(s("importSamplesButton")), nullptr);

    // Ann's own admin row has the chip; her editor row, like Bea's admin
    // row, the button.
    QWidget* annAdmin = row(screen.get(), s("adminRow_ann"));
    ASSERT_NE(annAdmin, nullptr);
    EXPECT_NE(annAdmin->findChild<QLabel*>(s("youChip")), nullptr);
    EXPECT_EQ(annAdmin->findChild<QToolButton*>(s("removeRoleButton")), nullptr);
    for (const char* name : {"adminRow_bea", "editorRow_ann", "editorRow_ed"}) {
        QWidget* r = row(screen.get(), s(name));
        ASSERT_NE(r, nullptr) << name;
        auto* remove = r->findChild<QToolButton*>(s("removeRoleButton"));
        ASSERT_NE(remove, nullptr) << name;
        EXPECT_TRUE(remove->isVisible()) << name;
        EXPECT_EQ(remove->toolTip(), s("Remove"));
        EXPECT_EQ(r->findChild<QLabel*>(s("youChip")), nullptr) << name;
    }
    EXPECT_EQ(screen->adminEmailField()->placeholderText(), s("Add admin by email"));
    EXPECT_EQ(screen->editorEmailField()->placeholderText(), s("Add editor by email"));
}

TEST_F(BookAdminScreenTest, EmptyListsSayNoneIsAssigned)
{
    // Has to happen before `open`, which waits for the load that reads it.
    book_.roles = {};
    const auto screen = open<CookbookAdminScreen>(false);
    const QStringList texts = labelTexts(screen.get());
    EXPECT_TRUE(texts.contains(s("No admins assigned yet.")));
    EXPECT_TRUE(texts.contains(s("No editors assigned yet.")));
}

TEST_F(BookAdminScreenTest, ARunningAddCoversTheListsAndEmptiesItsFieldWhenDone)
{
    testing_support::TestGate gate;
    book_.holdAdds = &gate;
    const auto screen = open<CookbookAdminScreen>(false);
    screen->editorEmailField()->setText(s("  zoe@example.com "));
    screen->findChild<QPushButton*>(s("addEditorButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return screen->busyLayer()->isVisible(); }));
    // `geometry()` is given in the parent's coordinates and the parent's `rect()` starts at its
    // own origin, so equality means the layer covers the parent completely.
    EXPECT_EQ(screen->busyLayer()->geometry(), screen->busyLayer()->parentWidget()->rect());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !screen->busyLayer()->isVisible(); }));
    EXPECT_TRUE(screen->editorEmailField()->text().isEmpty());
    // The grant only appended "zoe" to the book's editors, so this row shows that the screen
    // picked up the changed list.
    EXPECT_NE(row(screen.get(), s("editorRow_zoe")), nullptr);
}

TEST_F(BookAdminScreenTest, TheCocktailScreenAsksBeforeImportingTheSamples)
{
    const auto screen = open<CocktailbookAdminScreen>(true);
    EXPECT_EQ(screen->findChild<AppHeader*>()->titleLabel()->text(), s("Cocktail Book Admin"));
    EXPECT_EQ(CocktailbookAdminScreen::helpSections().size(), 3u);
    const QStringList texts = labelTexts(screen.get());
    for (const char* shown : {"Can publish cocktails and manage editors", "Can publish cocktails to the Global Cocktail Book",
             "Sample Data", "Import built-in sample cocktails"}) {
        EXPECT_TRUE(texts.contains(s(shown))) << shown;
    }
    auto* import = screen->findChild<QPushButton*>(s("importSamplesButton"));
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->text(), s("Import 10 sample cocktails"));

    QStringList asked;
    bool choose = false;
    // `choose` is captured by reference, so changing it later switches the answer without
    // installing a new responder.
    setAppDialogResponder([&](AppDialog& d) {
        asked << d.title() << d.findChild<QLabel*>(s("dialogMessage"))->text();
        d.findChild<QPushButton*>(choose ? s("confirmButton") : s("cancelButton"))->click();
    });
    import->click();
    // Each dialog adds two entries, its title and its message, so a size of 2 means exactly one
    // question was asked.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked.at(0), s("Import sample cocktails?"));
    EXPECT_EQ(asked.at(1), s("This will add 10 sample cocktails to your account. They will be private and owned by you. Run this "
                             "once — it does not check for duplicates."));
    // Gives anything queued by the cancelled dialog a chance to run; without it the count of 0
    // could be read before a wrongly started import.
    QCoreApplication::processEvents();
    EXPECT_EQ(book_.imports, 0);

    choose = true;
    // Clearing first makes sure that the banner read below comes from this import.
    BannerQueue::instance().clear();
    BannerQueue::instance().attach(screen.get());
    import->click();
    // The count rises before the import returns, so the test also waits until the state is no
    // longer busy before it looks for the banner.
    ASSERT_TRUE(waitUntil([&] { return book_.imports == 1 && !screen->state().isBusy(); }));
    ASSERT_NE(BannerQueue::instance().current(), nullptr);
    EXPECT_EQ(BannerQueue::instance().current()->text(), s("10 sample cocktails imported."));
}

TEST_F(BookAdminScreenTest, BothScreensOpenByName)
{
    registerCookbookFeature();
    for (const QString& name : {screens::kCookbookAdmin, screens::kCocktailbookAdmin}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(ScreenRegistry::instance().hasBuilder(name));
        // The registry hands back a raw pointer; the `unique_ptr` deletes the widget at the end of
        // each round.
        std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(name));
        ASSERT_NE(built, nullptr);
        EXPECT_NE(qobject_cast<BookAdminView*>(built.get()), nullptr);
        // The registered name has to equal the class name without its namespace, as Qt's meta
        // object reports the qualified one.
        EXPECT_EQ(built->metaObject()->className(), QStringLiteral("orvello::") + name);
    }
}

} // namespace

} // namespace book_admin_screen_test
