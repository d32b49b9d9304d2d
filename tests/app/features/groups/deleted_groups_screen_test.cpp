/*
 * Drives the deleted groups screen against the fixture's document store, with the clock fixed so
 * that the days left to restore come out the same on each run. A test writes group documents with
 * add() or put(), then calls open(), which shows the screen in window_ and waits for its list to
 * load. After that it finds widgets by object name, clicks them, and compares labels, banners and
 * the documents left in the store. Dialogs don't wait for a person: a responder records their text
 * and hands them to answer_, which a test sets before the click that asks.
 */
#include "app/features/groups/screens/deleted_groups_screen.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"

#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace deleted_groups_screen_test {

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Ages are counted back from this instant, and SetUp gives the same one to the Clock; if the two
// differed, the days left would be off.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC);
constexpr qint64 kDay = 86400;

class DeletedGroupsScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kNow);
        // The uid is kept because add() writes it into the members and, for groups the user
        // administers, into the admins.
        me_ = signUp(QStringLiteral("ana@example.org")).uid;
        BannerQueue::instance().attach(&window_);
        QObject::connect(&BannerQueue::instance(), &BannerQueue::shown, &window_, [this](const QString& t) { banners_ << t; });
        // While answer_ is unset the dialog's text is still recorded, but the dialog is left
        // unanswered.
        setAppDialogResponder([this](AppDialog& d) {
            dialogMessage_ = d.messageLabel()->text();
            if (answer_)
                answer_(d);
        });
    }
    void TearDown() override
    {
        // The screen goes first, while the base fixture is still up. The responder and the banner
        // queue outlive a single test, so both must let go of this object before it is destroyed.
        // If open() never ran, the pointer is null and the delete does nothing.
        delete screen_;
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        BannerQueue::instance().attach(nullptr);
        Clock::reset();
        AppFixture::TearDown();
    }

    // The tests fill this by position, so the order of the fields matters.
    struct Group {
        QString id;
        std::optional<qint64> deletedAgo; // none: `deletedAt` not set yet
        // Without a value the `name` field is left out of the document altogether, not stored as
        // an empty text.
        std::optional<QString> name = QStringLiteral("Trip");
        bool mine = true;                  // the signed-in user administers it
        bool withDetails = true;           // `createdAt` and `currencies`
    };
    void add(const Group& g)
    {
        docstore::Map data;
        if (g.name)
            data[QStringLiteral("name")] = *g.name;
        data[QStringLiteral("type")] = QStringLiteral("trip");
        // Two members whoever administers the group, which is the 2 that the details show.
        data[QStringLiteral("members")] = docstore::Array{docstore::Value(me_), docstore::Value(QStringLiteral("bob"))};
        data[QStringLiteral("admins")] = docstore::Array{docstore::Value(g.mine ? me_ : QStringLiteral("bob"))};
        data[QStringLiteral("deleted")] = true;
        if (g.deletedAgo)
            data[QStringLiteral("deletedAt")] = fields::timestamp(kNow.addSecs(-*g.deletedAgo));
        if (g.withDetails) {
            data[QStringLiteral("createdAt")] = fields::timestamp(kNow.addSecs(-40 * kDay));
            data[QStringLiteral("currencies")] = docstore::Array{docstore::Value(QStringLiteral("EUR")), docstore::Value(QStringLiteral("GBP"))};
        }
        put(QStringLiteral("groups/") + g.id, std::move(data));
    }

    void open()
    {
        screen_ = new DeletedGroupsScreen;
        screen_->setParent(&window_);
        window_.resize(480, 800);
        screen_->resize(480, 800);
        window_.show();
        screen_->show();
        // Loading is asynchronous, and cards can be looked up once it has ended. The documents a
        // test needs are therefore written before open().
        ASSERT_TRUE(waitUntil([this] { return screen_->state().loaded(); }));
    }
    // Null when the group has no card, which the tests read as "not listed".
    Card* card(const QString& id) const { return screen_->findChild<Card*>(QStringLiteral("deletedGroup_") + id); }
    // A missing card or label gives an empty text, so a comparison fails instead of a null pointer
    // being followed.
    QString text(QWidget* in, const char* name) const
    {
        const auto* label = in ? in->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QString();
    }
    // The day is taken in local time, so the expected date follows the time zone of the machine,
    // as the label has to.
    QString dateOf(qint64 agoSecs) const
    {
        return QLocale().toString(kNow.addSecs(-agoSecs).toLocalTime().date(), QStringLiteral("d MMM yyyy"));
    }

    QString me_;
    QWidget window_;
    QPointer<DeletedGroupsScreen> screen_;
    QStringList banners_;
    QString dialogMessage_;
    std::function<void(AppDialog&)> answer_;
};

TEST_F(DeletedGroupsScreenTest, ListsTheWindowWithItsDaysAndPurgesOnlyWhatTheUserAdministers)
{
    // The window is 7 days: 2 gone leave 5. For `edge` all but one hour has gone, and the started
    // day counts as a whole one, hence "1 day". `pending` has no deletion time and gets the full
    // 7.
    add({QStringLiteral("two"), 2 * kDay});
    add({QStringLiteral("edge"), 7 * kDay - 3600});
    add({QStringLiteral("pending"), std::nullopt});
    add({QStringLiteral("expired"), 8 * kDay});
    // Past the window like `expired`, but administered by Bob: it is not listed, yet its document
    // has to survive this user's visit.
    add({QStringLiteral("expiredBobs"), 8 * kDay, QStringLiteral("Bob's"), false});
    put(QStringLiteral("groups/live"), {{QStringLiteral("name"), QStringLiteral("Live")},
                                           {QStringLiteral("members"), docstore::Array{docstore::Value(me_)}}});
    open();

    EXPECT_EQ(text(card(QStringLiteral("two")), "deletedGroupSubtitle"),
        QStringLiteral("Deleted ") + dateOf(2 * kDay) + QStringLiteral(" · 5 days to restore"));
    EXPECT_EQ(text(card(QStringLiteral("edge")), "deletedGroupSubtitle"),
        QStringLiteral("Deleted ") + dateOf(7 * kDay - 3600) + QStringLiteral(" · 1 day to restore"));
    EXPECT_EQ(text(card(QStringLiteral("pending")), "deletedGroupSubtitle"), QStringLiteral("Recently deleted · 7 days to restore"));
    // Of these three only the group on its last day is urgent; a missing deletion time must not be
    // taken for an old one.
    for (const auto& [id, urgent] : {std::pair{"two", false}, std::pair{"edge", true}, std::pair{"pending", false}}) {
        const DeletedGroup g = [&] {
            for (const DeletedGroup& x : screen_->state().listed())
                if (x.id == QString::fromLatin1(id))
                    return x;
            return DeletedGroup{};
        }();
        EXPECT_EQ(DeletedGroupsScreenState::subtitleUrgent(g), urgent) << id;
    }
    EXPECT_EQ(card(QStringLiteral("expired")), nullptr);
    EXPECT_EQ(card(QStringLiteral("expiredBobs")), nullptr);
    EXPECT_EQ(card(QStringLiteral("live")), nullptr);

    // The purge may end after the list has loaded, hence the wait. The two groups that must stay
    // are checked after it, once the purge has shown that it ran.
    EXPECT_TRUE(waitUntil([this] { return !exists(QStringLiteral("groups/expired")); }));
    EXPECT_TRUE(exists(QStringLiteral("groups/expiredBobs")));
    EXPECT_TRUE(exists(QStringLiteral("groups/pending")));
}

TEST_F(DeletedGroupsScreenTest, AnOpenedCardShowsItsDetailsAndRestores)
{
    add({QStringLiteral("full"), kDay});
    add({QStringLiteral("bare"), kDay, std::nullopt, true, false});
    open();

    emit card(QStringLiteral("full"))->clicked();
    // Fetched again after the click, so the checks hold whether the screen keeps its cards or
    // rebuilds them.
    Card* full = card(QStringLiteral("full"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(text(full, "detailType"), QStringLiteral("Trip"));
    EXPECT_EQ(text(full, "detailMembers"), QStringLiteral("2"));
    EXPECT_EQ(text(full, "detailCreated"), dateOf(40 * kDay));
    EXPECT_EQ(text(full, "detailCurrencies"), QStringLiteral("EUR, GBP"));

    emit card(QStringLiteral("bare"))->clicked();
    Card* bare = card(QStringLiteral("bare"));
    EXPECT_EQ(text(bare, "deletedGroupTitle"), QStringLiteral("Unnamed group"));
    // A detail without data has no label at all, rather than an empty one.
    EXPECT_EQ(bare->findChild<QLabel*>(QStringLiteral("detailCreated")), nullptr);
    EXPECT_EQ(bare->findChild<QLabel*>(QStringLiteral("detailCurrencies")), nullptr);

    // No answer_ is set, so restoring has to go through without waiting for a dialog.
    bare->findChild<QPushButton*>(QStringLiteral("restoreButton"))->click();
    ASSERT_TRUE(waitUntil([this] { return card(QStringLiteral("bare")) == nullptr; }));
    EXPECT_EQ(banners_, QStringList{QStringLiteral("\"Unnamed group\" restored")});
    const docstore::Map restored = read(QStringLiteral("groups/bare"));
    // Restoring removes both fields from the document; a `deleted` left there as false would fail
    // here.
    EXPECT_FALSE(restored.count(QStringLiteral("deleted")));
    EXPECT_FALSE(restored.count(QStringLiteral("deletedAt")));
    EXPECT_NE(card(QStringLiteral("full")), nullptr);
}

TEST_F(DeletedGroupsScreenTest, DeletingForGoodAsksFirstAndEmptiesTheList)
{
    add({QStringLiteral("g"), kDay, QStringLiteral("Flat")});
    put(QStringLiteral("groups/g/expenses/e1"), {{QStringLiteral("title"), QStringLiteral("Milk")}});
    open();
    emit card(QStringLiteral("g"))->clicked();

    answer_ = [](AppDialog& d) { d.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click(); };
    card(QStringLiteral("g"))->findChild<QPushButton*>(QStringLiteral("deletePermanentlyButton"))->click();
    // The recorded text is the sign that the dialog came up; only then does it mean anything that
    // the group still exists after the cancel.
    ASSERT_TRUE(waitUntil([this] { return !dialogMessage_.isEmpty(); }));
    EXPECT_TRUE(dialogMessage_.startsWith(QStringLiteral("\"Flat\" will be deleted immediately")));
    EXPECT_TRUE(exists(QStringLiteral("groups/g")));

    answer_ = [](AppDialog& d) { d.findChild<QPushButton*>(QStringLiteral("confirmButton"))->click(); };
    card(QStringLiteral("g"))->findChild<QPushButton*>(QStringLiteral("deletePermanentlyButton"))->click();
    ASSERT_TRUE(waitUntil([this] { return !exists(QStringLiteral("groups/g")); }));
    // The document can be gone before the banner is shown, so the two are awaited separately.
    ASSERT_TRUE(waitUntil([this] { return !banners_.isEmpty(); }));
    EXPECT_EQ(banners_, QStringList{QStringLiteral("\"Flat\" permanently deleted")});
    // Only the group's own document is deleted; what is stored beneath it stays.
    EXPECT_TRUE(exists(QStringLiteral("groups/g/expenses/e1")));
    const auto* empty = screen_->findChild<QLabel*>(QStringLiteral("deletedGroupsEmpty"));
    ASSERT_TRUE(waitUntil([empty] { return empty->isVisible(); }));
    EXPECT_EQ(empty->text(), QStringLiteral("No recently deleted groups."));
}

TEST_F(DeletedGroupsScreenTest, AMemberSeesTheGroupWithoutItsAdministratorsButtons)
{
    add({QStringLiteral("bobs"), kDay, QStringLiteral("Bob's"), false});
    open();
    emit card(QStringLiteral("bobs"))->clicked();
    Card* c = card(QStringLiteral("bobs"));
    ASSERT_NE(c, nullptr);
    // For a member who is not an administrator the buttons are absent, not merely disabled, and a
    // note takes their place.
    EXPECT_EQ(c->findChild<QPushButton*>(QStringLiteral("restoreButton")), nullptr);
    EXPECT_EQ(c->findChild<QPushButton*>(QStringLiteral("deletePermanentlyButton")), nullptr);
    EXPECT_EQ(text(c, "adminOnlyNote"), QStringLiteral("Only the group's administrators can restore or delete it."));
}

} // namespace

} // namespace deleted_groups_screen_test
