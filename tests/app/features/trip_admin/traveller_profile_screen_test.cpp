// What a person sees of the traveller profile screen: its header, tabs and
// lock banners, the unlock revealing the passport and medical fields, the
// placeholder of a value that could not be decrypted, the busy header, the
// question before leaving, and the screen opening by its name.

#include "app/features/trip_admin/screens/emergency_contacts_tab.h"
#include "app/features/trip_admin/screens/insurance_accessibility_tab.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/traveller_profile_screen.h"
#include "app/features/trip_admin/screens/traveller_profile_tabs.h"
#include "app/features/trip_admin/trip_admin_feature.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/spinner.h"
#include "tests/app/features/trip_admin/traveller_profile_fake.h"
#include "tests/support/app_fixture.h"
#include "tests/support/page_column.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace traveller_profile_screen_test {

using namespace orvello;
using namespace traveller_profile_fake;
using testing_support::waitUntil;
using F = TravellerTextField;

namespace {

// Decodes as UTF-8, so an expected text with a character outside ASCII would still compare equal
// to what the screen shows.
QString s(const char* text) { return QString::fromUtf8(text); }

// Tries the single-line editor first and takes the rest as multi-line. The second cast is used
// unchecked, so the field's editor must be a QLineEdit or a QPlainTextEdit.
QString placeholderOf(ProfileField* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field->editor()))
        return line->placeholderText();
    return qobject_cast<QPlainTextEdit*>(field->editor())->placeholderText();
}

// Hosts the real screen in a stack that the Navigator pushes onto, with FakeTravellerWorld as its
// backend. A test sets up world_, calls open(), which returns while the screen is still loading,
// and then ends the loading with world_.deliver() or the state's loading limit. What the screen
// reports ends up in banners_, what it stores in world_, and whether it has been left in pushed_.
class TravellerProfileScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        stack_.resize(1280, 800);
        // Sits beneath the pushed screen, so that leaving has a page to go back to.
        stack_.addWidget(new QLabel(s("home")));
        Navigator::instance().attach(&stack_);
        // QWidget::isVisible() is true only when the ancestors are shown too, so without this the
        // visibility checks on the tabs and banners could not hold.
        stack_.show();
    }

    void TearDown() override
    {
        // The leaving test installs a responder that captures its own locals by reference, so it
        // must be gone before another test can open a dialog.
        setAppDialogResponder({});
        // Detaching comes before the wait, because most tests end with their screen still pushed
        // and yet expect the push to be finished below.
        Navigator::instance().attach(nullptr);
        // Waits for the coroutines started in open(), so that none is still pending when the base
        // fixture is taken down. With nothing pushed, all_of is true at once.
        EXPECT_TRUE(waitUntil([this] {
            return std::all_of(pushed_.begin(), pushed_.end(), [](const auto& p) { return p->done; });
        }));
        AppFixture::TearDown();
    }

    // Pushes a new screen and returns once it has subscribed to the profile. Nothing is delivered
    // here, so a test can still look at the loading page or choose what arrives.
    TravellerProfileScreen* open()
    {
        auto* screen = new TravellerProfileScreen(world_.backend());
        // Starts from the app's own prompts and replaces the banner alone. The question before
        // leaving therefore still opens the real dialog, which a test answers through
        // setAppDialogResponder().
        TravellerProfilePrompts prompts = defaultTravellerProfilePrompts(screen);
        prompts.showBanner = [this](BannerRequest request) { banners_ << request.text; };
        screen->setPrompts(std::move(prompts));
        // The outcome's `done` turns true when the awaited push completes, which the tests read as
        // the screen having been left.
        pushed_.push_back(testing_support::startAwaiting<QVariant>(Navigator::instance().push(screen)));
        // The fake holds the profile callback only once the screen has subscribed, and a delivery
        // needs that callback.
        EXPECT_TRUE(waitUntil([this] { return bool(world_.onProfile); }));
        return screen;
    }

    // Declared before stack_ and so destroyed after it: a screen still in the stack goes while the
    // world behind its backend is alive.
    FakeTravellerWorld world_;
    QStackedWidget stack_;
    std::vector<std::shared_ptr<testing_support::Outcome<QVariant>>> pushed_;
    QStringList banners_;
};

TEST_F(TravellerProfileScreenTest, TheLockedScreenShowsItsHeaderTabsAndLockBannersUntilUnlocked)
{
    // The world is left locked, so this record waits in the fake until the unlock below has it
    // read.
    world_.storedMedical = DecryptedMedical {fullMedicalRecord(), {}};
    TravellerProfileScreen* screen = open();
    EXPECT_EQ(screen->header()->titleLabel()->text(), s("Traveller Profile"));
    QStringList tabs;
    for (int i = 0; i < screen->tabBar()->count(); ++i)
        tabs << screen->tabBar()->tabText(i).replace(s("&&"), s("&")); // "&&" draws one "&"
    EXPECT_EQ(tabs, (QStringList {s("Identity & Passport"), s("Emergency Contacts"), s("Insurance & Accessibility"), s("Medical")}));
    EXPECT_EQ(screen->saveButton()->toolTip(), s("Save"));
    // An ASSERT, because front() in the next check must not be called on an empty list.
    ASSERT_EQ(screen->moreMenu()->actions().size(), 1);
    EXPECT_EQ(screen->moreMenu()->actions().front()->text(), s("Export encryption key"));
    EXPECT_TRUE(screen->loadingPage()->isVisible());

    // The checks that follow do not wait, so the delivery itself has to replace the loading page
    // with the filled form.
    world_.deliver(fullTravellerProfile());
    EXPECT_FALSE(screen->loadingPage()->isVisible());
    IdentityPassportTab* identity = screen->identityTab();
    EXPECT_TRUE(identity->isVisible());
    EXPECT_EQ(screen->field(F::fullLegalName)->text(), s("Ada Lovelace"));
    EXPECT_TRUE(identity->lockBanner()->isVisible());
    EXPECT_FALSE(identity->passportFields()->isVisible());
    // Collects the text of each label inside the banner, so the checks do not depend on which
    // label carries the sentence or on their order.
    const auto bannerTexts = [](QWidget* banner) {
        QStringList texts;
        for (QLabel* l : banner->findChildren<QLabel*>())
            texts << l->text();
        return texts;
    };
    EXPECT_TRUE(bannerTexts(identity->lockBanner()).contains(s("Passport details are encrypted. Authenticate to view or edit.")));
    // A page that is not the current tab counts as invisible, so the medical widgets can be judged
    // only after switching to them.
    screen->tabBar()->setCurrentIndex(TravellerProfileScreen::medical);
    MedicalTab* medical = screen->medicalTab();
    EXPECT_TRUE(medical->isVisible());
    EXPECT_TRUE(bannerTexts(medical->lockBanner()).contains(s("Medical information is encrypted. Authenticate to view or edit.")));
    EXPECT_EQ(medical->notice()->text(),
        s("This data is private. Only you can see it unless you explicitly share it with a group or an admin accesses it in an "
          "emergency (you will be notified)."));
    // The medical tab is the current one here, so it is the lock that hides the fields and not the
    // tab bar.
    EXPECT_FALSE(medical->medicalFields()->isVisible());

    // One unlock serves both tabs. It is asked for on the medical tab, and the passport fields
    // further down are then open without a second click.
    medical->lockBanner()->unlockButton()->click();
    // The unlock runs as a coroutine that also reads the medical record, so its result is waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return medical->medicalFields()->isVisible(); }));
    EXPECT_FALSE(medical->lockBanner()->isVisible());
    EXPECT_EQ(screen->field(F::conditions)->text(), s("Asthma"));
    screen->tabBar()->setCurrentIndex(TravellerProfileScreen::identity);
    EXPECT_TRUE(identity->passportFields()->isVisible());
    EXPECT_EQ(screen->field(F::passportNumber)->text(), s("925076473"));
    // The stored profile has a scan path, so viewing and replacing are offered in place of the
    // first upload.
    EXPECT_TRUE(identity->viewScanButton()->isVisible());
    EXPECT_TRUE(identity->replaceButton()->isVisible());
    EXPECT_FALSE(identity->uploadButton()->isVisible());
}

TEST_F(TravellerProfileScreenTest, AValueThatCouldNotBeDecryptedShowsEmptyWithItsPlaceholder)
{
    // Opens already unlocked, so an empty passport number cannot be mistaken for the lock's mask.
    world_.unlocked = true;
    TravellerProfile profile = fullTravellerProfile();
    // A value that cannot be decrypted arrives as an empty string, and its stored text travels
    // beside it in a map keyed by the field's path, here "passport.number".
    profile.passport->number = QString();
    // Without a scan path the tab has to offer the upload button, which the last two checks look
    // at.
    profile.passport->scanStoragePath.reset();
    TravellerProfileScreen* screen = open();
    world_.deliver(profile, {{s("passport.number"), s("v2:AAAA")}});
    EXPECT_EQ(screen->field(F::passportNumber)->text(), QString());
    EXPECT_EQ(placeholderOf(screen->field(F::passportNumber)), kCouldNotDecryptText);
    // The MRZ is not in the map, so it gets no placeholder: the hint belongs to the single
    // unreadable field and not to the whole passport.
    EXPECT_EQ(placeholderOf(screen->field(F::mrz)), QString());
    EXPECT_TRUE(screen->identityTab()->uploadButton()->isVisible()) << "no scan yet";
    EXPECT_EQ(screen->identityTab()->uploadButton()->text(), s("Upload passport scan (image or PDF)"));
}

TEST_F(TravellerProfileScreenTest, AnIssueDatePickedOnTheTabShowsTheExpiryTenYearsOn)
{
    world_.unlocked = true;
    TravellerProfileScreen* screen = open();
    // Ends the loading without a profile, so the form has no expiry date that would stop one from
    // being worked out.
    screen->state()->loadingLimitReached();
    IdentityPassportTab* identity = screen->identityTab();
    // Emits the field's signal in place of a click in a calendar. The tab has to pass the date to
    // the state and then show both resulting dates in its fields.
    emit identity->issueDateField()->datePicked(QDate(2024, 2, 29));
    EXPECT_EQ(identity->issueDateField()->date(), QDate(2024, 2, 29));
    // 2034 has no 29 February, so the expiry moves on to 1 March. QDate::addYears(10) alone would
    // give 28 February.
    EXPECT_EQ(identity->expiryDateField()->date(), QDate(2034, 3, 1));
    EXPECT_TRUE(screen->state()->hasChanges());
}

TEST_F(TravellerProfileScreenTest, WhileSavingASpinnerTakesThePlaceOfTheHeaderActions)
{
    TravellerProfileScreen* screen = open();
    world_.deliver(fullTravellerProfile());
    // Set before the click, so the save stops inside the fake backend and the busy header stays
    // long enough to be checked.
    world_.saveGate = std::make_shared<testing_support::TestGate>();
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state()->isBusy(); }));
    EXPECT_FALSE(screen->saveButton()->isVisible());
    EXPECT_FALSE(screen->moreButton()->isVisible());
    EXPECT_TRUE(screen->busySpinner()->isVisible());
    // Lets the held save run on to its end, after which the actions return and the banner is
    // shown.
    world_.saveGate->open();
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->isBusy(); }));
    EXPECT_TRUE(screen->saveButton()->isVisible());
    EXPECT_FALSE(screen->busySpinner()->isVisible());
    EXPECT_EQ(banners_, QStringList {s("Traveller profile saved.")});
}

TEST_F(TravellerProfileScreenTest, LeavingWithATypedChangeAsksAndSaveLeavesOnlyAfterASuccessfulSave)
{
    // A widget can hold the keyboard focus only in the active window, so the window is activated
    // before anything is typed.
    stack_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack_));
    TravellerProfileScreen* screen = open();
    world_.deliver(fullTravellerProfile());
    // The state starts watching for edits only after the filled values are on screen. Typing
    // sooner might not count as a change.
    ASSERT_TRUE(waitUntil([&] { return screen->state()->isWatching(); }));

    int asked = 0;
    // The responder captures `answer` by reference, so setting it before a requestBack() chooses
    // the button pressed next.
    QString title, message, answer;
    QStringList buttons;
    // Stands in for the person at the dialog: notes the title, message and buttons, then clicks
    // the button whose text equals `answer`. An answer that matches no button, such as an empty
    // one, dismisses the dialog.
    setAppDialogResponder([&](AppDialog& dialog) {
        ++asked;
        title = dialog.title();
        message = dialog.messageLabel()->text();
        buttons.clear();
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            buttons << b->text();
        // A second pass, so that the whole row of buttons has been noted before a click can close
        // the dialog.
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == answer) {
                b->click();
                return;
            }
        dialog.dismiss();
    });

    auto* nationality = qobject_cast<QLineEdit*>(screen->field(F::nationality)->editor());
    ASSERT_NE(nationality, nullptr);
    // The keys land after the filled "British", which makes the "British (dual)" expected in the
    // saved profile at the end.
    QTest::keyClicks(nationality, s(" (dual)"));
    EXPECT_TRUE(screen->state()->hasChanges());

    answer = QString(); // dismissed: stays
    screen->header()->requestBack();
    // `asked` already rises while the dialog is open. Only when the header has stopped asking is
    // the answer dealt with, and only then does an unfinished push prove that the screen stayed.
    ASSERT_TRUE(waitUntil([&] { return asked == 1 && !screen->header()->isAskingBeforeBack(); }));
    EXPECT_EQ(title, s("Save changes?"));
    EXPECT_EQ(message, s("You have unsaved changes."));
    EXPECT_EQ(buttons, (QStringList {s("Cancel"), s("Discard"), s("Save")}));
    EXPECT_FALSE(pushed_.back()->done);

    // Makes the fake's save fail with this text, which the banner has to repeat after "Error
    // saving: ".
    world_.failSave = s("the store cannot be reached");
    answer = s("Save");
    screen->header()->requestBack();
    ASSERT_TRUE(waitUntil([&] { return asked == 2 && !screen->header()->isAskingBeforeBack(); }));
    EXPECT_FALSE(pushed_.back()->done) << "a failed save keeps the screen";
    EXPECT_EQ(banners_.back(), s("Error saving: the store cannot be reached"));

    world_.failSave.reset();
    // The failed save left the edit unsaved, so the header asks a third time, and `answer` is
    // still "Save".
    screen->header()->requestBack();
    ASSERT_TRUE(waitUntil([&] { return pushed_.back()->done; }));
    // One entry only, as the failed attempt recorded nothing.
    ASSERT_EQ(world_.savedProfiles.size(), 1u);
    EXPECT_EQ(world_.savedProfiles.back().first.personalId->nationality, s("British (dual)"));
}

TEST_F(TravellerProfileScreenTest, EveryTabKeepsAFormsCentredColumnOnAWideWindow)
{
    // Unlocked, so the passport and medical fields are laid out and measured in place of their
    // lock banners.
    world_.unlocked = true;
    // Much wider than a form's column, so a page that simply filled the window would be noticed.
    stack_.resize(1920, 1080);
    TravellerProfileScreen* screen = open();
    world_.deliver(fullTravellerProfile());
    for (int tab = 0; tab < screen->tabBar()->count(); ++tab) {
        // Each tab is made current before it is measured, as a hidden page says nothing about its
        // layout.
        screen->tabBar()->setCurrentIndex(tab);
        testing_support::expectBoundedPage(screen, PageWidth::Form, "traveller profile tab");
    }
}

TEST_F(TravellerProfileScreenTest, TheProfileScreensNameOpensTheTravellerProfile)
{
    // The name can be built only after the feature has registered its screens.
    registerTripAdminFeature();
    // The built widget gets no parent here, so the unique_ptr is what deletes it.
    std::unique_ptr<QWidget> built(ScreenRegistry::instance().build(screens::kTravellerProfile));
    EXPECT_NE(qobject_cast<TravellerProfileScreen*>(built.get()), nullptr);
}

} // namespace

} // namespace traveller_profile_screen_test
