/*
 * Drives the profile screen through its own widgets: a test seeds the stored document or leaves it
 * out, opens the screen by its route, types, clicks and answers dialogs, then compares the labels
 * with the document left in the store. A dialog is answered by the callback in shown_->answer,
 * which is set before the click that opens the dialog. Saves and uploads finish later than the
 * click that starts them, so a test waits for a banner, a subtitle or a button state before it
 * reads the store. The navigator is one shared instance, so the stack is attached for the test and
 * popped back to its root afterwards.
 */
#include "app/features/profile/profile_feature.h"
#include "app/features/profile/two_factor_setup_screen.h"
#include "app/features/profile/user_profile_screen.h"
#include "app/features/profile/user_profile_state.h"
#include "app/routes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/image_crop_dialog.h"
#include "app/shared/widgets/spinner.h"
#include "tests/app/features/profile/user_profile_fixture.h"
#include "tests/support/page_column.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::waitUntil;
using user_profile_test::UserProfileFixture;

namespace {

// The profile opened by its route over a root page, as the header's avatar
// opens it.
class UserProfileScreenTest : public UserProfileFixture {
protected:
    void SetUp() override
    {
        UserProfileFixture::SetUp();
        // open() pushes the profile by its route name, so the feature is registered before a test
        // can ask for that route.
        registerProfileFeature();
        window_.resize(480, 900);
        auto* layout = new QVBoxLayout(&window_);
        stack_ = new QStackedWidget(&window_);
        layout->addWidget(stack_);
        // This blank page is the root that stays behind when TearDown pops the rest. It goes into
        // the stack before the navigator is attached to it.
        stack_->addWidget(new QWidget);
        Navigator::instance().attach(stack_);
        // A child widget counts as visible only while its window is shown, and clickCard and the
        // spinner check both ask isVisible().
        window_.show();
    }
    void TearDown() override
    {
        // The photo test installs a chooser that returns a path in its own temporary directory.
        // Putting an empty one back keeps that path from reaching a later test.
        setImageFileChooser({});
        Navigator::instance().popUntilRoot();
        // The condition is never true, so this wait runs to its limit of 20. It gives work left
        // over from the pop a chance to finish before the base fixture is taken down.
        waitUntil([] { return false; }, 20);
        UserProfileFixture::TearDown();
    }

    // Pushes the profile and returns it once it has loaded. The push runs in the background
    // instead of being awaited, because the tests go on while the page is open. top() is read
    // straight afterwards, so the page has to be on the stack by the time runInBackground returns.
    // If something else is on top, the result is null and the callers stop on their own ASSERT_NE.
    UserProfileScreen* open()
    {
        runInBackground(
            []() -> QCoro::Task<> {
                QCoro::Task<std::optional<QVariant>> push = Navigator::instance().pushNamed(routes::kProfile);
                const std::optional<QVariant> ignored = co_await std::move(push);
                Q_UNUSED(ignored);
            }(),
            QString());
        auto* screen = qobject_cast<UserProfileScreen*>(Navigator::instance().top());
        EXPECT_NE(screen, nullptr);
        if (screen) {
            // Loaded data alone is not enough: the page with the fields must exist too, since the
            // tests look up its children without waiting again.
            EXPECT_TRUE(waitUntil([screen] { return screen->state()->loaded() && find<QWidget>(screen, "profilePage"); }));
        }
        return screen;
    }

    // Searches the whole subtree under the widget by object name. The result is null when no child
    // of type T has that name, and many callers use it unchecked, so a renamed widget ends in a
    // null dereference and not in a failed expectation.
    template <typename T>
    static T* find(QWidget* in, const char* name)
    {
        return in->findChild<T*>(QString::fromLatin1(name));
    }
    // Opens the named section as a person would, by its header.
    static void expand(QWidget* screen, const QString& title)
    {
        // The sections share one object name, so the title property is what tells them apart.
        for (QWidget* section : screen->findChildren<QWidget*>(u"profileSection"_s)) {
            if (section->property("sectionTitle").toString() != title)
                continue;
            auto* header = section->findChild<QToolButton*>(u"sectionHeader"_s);
            // A click toggles the header. One that is already checked is left alone, otherwise a
            // second call for the same section would close it.
            if (!header->isChecked())
                header->click();
            return;
        }
        ADD_FAILURE() << "no section " << title.toStdString();
    }
    static QStringList handleTexts(QWidget* screen)
    {
        QStringList out;
        // Hidden labels are passed over, so the list holds what a person could see.
        // isVisibleTo(screen) looks at the label and its parents below the screen, whether or not
        // the screen itself is showing.
        for (QLabel* l : screen->findChildren<QLabel*>(u"handleText"_s))
            if (l->isVisibleTo(screen))
                out << l->text();
        return out;
    }
    // A failed ASSERT here returns from this helper but not from the test that called it, so the
    // test runs on and fails at its next wait. The click lands 20 pixels in from the top left
    // corner of the card, not at its centre.
    static void clickCard(QWidget* card)
    {
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(card->isVisible());
        QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    }

    // Owns the layout and the stack as their parent. As a member it is destroyed after TearDown,
    // so the stack still exists when the pages are popped.
    QWidget window_;
    QStackedWidget* stack_ = nullptr;
};

} // namespace

TEST_F(UserProfileScreenTest, aPersonEditsTheirDetailsAddsAHandleAndSavesThemAll)
{
    // No currency, sharing choice or handles are stored, so the test also sees the defaults: GBP
    // in the currency box and the text for an empty handle list.
    put(profilePath(), Map {{u"email"_s, u"ada@example.com"_s}, {u"displayName"_s, u"Ada"_s},
                           {u"phoneNumber"_s, u"01632 960000"_s}, {u"paypalEmail"_s, u"ada@pay.example"_s}});
    UserProfileScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(find<AppHeader>(screen, "profileHeader")->titleLabel()->text(), u"My Profile"_s);
    EXPECT_EQ(find<QLineEdit>(screen, "nameField")->text(), u"Ada"_s);
    EXPECT_EQ(find<QLabel>(screen, "avatarEmail")->text(), u"ada@example.com"_s);
    EXPECT_EQ(find<ProfileAvatar>(screen, "profileAvatar")->initial(), u"A"_s);
    // The PayPal field gets a wait of its own, while the name and email are expected as soon as
    // open() returns.
    EXPECT_TRUE(waitUntil([&] { return find<QLineEdit>(screen, "paypalField")->text() == u"ada@pay.example"_s; }));

    auto* name = find<QLineEdit>(screen, "nameField");
    name->clear();
    // The avatar follows the field while it is edited: an empty name gives "?", and typing "bea"
    // gives "B". The capital is for the avatar alone, as the saved name is still "bea".
    EXPECT_EQ(find<ProfileAvatar>(screen, "profileAvatar")->initial(), u"?"_s);
    QTest::keyClicks(name, u"bea"_s);
    EXPECT_EQ(find<ProfileAvatar>(screen, "profileAvatar")->initial(), u"B"_s);
    expand(screen, u"Contact Details"_s);
    find<QLineEdit>(screen, "phoneField")->clear();

    expand(screen, u"Social Media"_s);
    EXPECT_TRUE(find<QLabel>(screen, "noHandlesText")->isVisibleTo(screen));
    // Runs when the add dialog appears. The placeholder changes with the platform, from
    // "@username" to "profile-name" for LinkedIn, so it is checked before and after the switch.
    // The handle is typed with a space at both ends and comes back as "bea-k" in the list and in
    // the document.
    shown_->answer = [](AppDialog& dialog) {
        auto* platforms = dialog.findChild<QComboBox*>(u"platformBox"_s);
        auto* handle = dialog.findChild<QLineEdit*>(u"handleField"_s);
        EXPECT_EQ(handle->placeholderText(), u"@username"_s);
        platforms->setCurrentIndex(2);
        EXPECT_EQ(platforms->currentText(), u"LinkedIn"_s);
        EXPECT_EQ(handle->placeholderText(), u"profile-name"_s);
        handle->setText(u" bea-k "_s);
        dialog.findChild<QPushButton*>(u"addButton"_s)->click();
    };
    find<QPushButton>(screen, "addHandleButton")->click();
    ASSERT_TRUE(waitUntil([&] { return handleTexts(screen) == QStringList {u"LinkedIn: bea-k"_s}; }));

    expand(screen, u"Preferences"_s);
    auto* currency = find<QComboBox>(screen, "currencyBox");
    EXPECT_EQ(currency->currentData().toString(), u"GBP"_s);
    EXPECT_EQ(currency->itemText(0), u"£  British Pound (GBP)"_s);
    // The entry is found by its currency code, so the test does not depend on the position of the
    // euro in the list.
    currency->setCurrentIndex(currency->findData(u"EUR"_s));
    auto* sharing = find<QComboBox>(screen, "sharingBox");
    ASSERT_EQ(sharing->count(), 3);
    EXPECT_EQ(sharing->itemText(1), u"Minimal — name and email only"_s);
    sharing->setCurrentIndex(1);

    auto* save = find<QPushButton>(screen, "saveProfileButton");
    ASSERT_TRUE(save->isEnabled());
    save->click();
    // The banner marks the end of the save. Reading the button or the document before it could
    // catch the write halfway.
    ASSERT_TRUE(bannerStarting(kProfileUpdatedText));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->text(), u"Save profile"_s);
    const Map doc = profile();
    EXPECT_EQ(doc.at(u"displayName"_s).toString(), u"bea"_s);
    // A cleared phone number takes its key out of the document; it is not stored as an empty
    // string.
    EXPECT_EQ(doc.count(u"phoneNumber"_s), 0u);
    EXPECT_EQ(doc.at(u"defaultCurrency"_s).toString(), u"EUR"_s);
    EXPECT_EQ(doc.at(u"profileSharing"_s).toString(), u"minimal"_s);
    EXPECT_EQ(doc.at(u"paypalEmail"_s).toString(), u"ada@pay.example"_s);
    ASSERT_EQ(doc.at(u"socialHandles"_s).toArray().size(), 1u);
    EXPECT_EQ(SocialHandle::fromJson(doc.at(u"socialHandles"_s).toArray()[0].toMap()),
        SocialHandle(SocialPlatform::linkedin, u"bea-k"_s));
}

TEST_F(UserProfileScreenTest, whileASaveRunsItsButtonIsDisabledAndShowsProgressAndABlankNameSavesNothing)
{
    UserProfileScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    auto* save = find<QPushButton>(screen, "saveProfileButton");
    auto* name = find<QLineEdit>(screen, "nameField");

    // Three spaces count as no name. Nothing was stored beforehand, so a document that still does
    // not exist proves the refusal came before the write.
    name->setText(u"   "_s);
    save->click();
    ASSERT_TRUE(bannerStarting(kNameEmptyText));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(exists(profilePath()));
    clearBanners();

    // Writes wait for as long as the shared flag is true. That keeps the save unfinished long
    // enough to look at the button, and setting the flag to false lets it complete.
    const std::shared_ptr<bool> held = holdWrites();
    name->setText(u"Ada"_s);
    save->click();
    ASSERT_TRUE(waitUntil([save] { return !save->isEnabled(); }));
    EXPECT_EQ(save->text(), QString());
    // The count is asserted first because front() on an empty list is undefined.
    ASSERT_EQ(save->findChildren<Spinner*>().size(), 1);
    EXPECT_TRUE(save->findChildren<Spinner*>().front()->isVisible());
    *held = false;
    ASSERT_TRUE(bannerStarting(kProfileUpdatedText));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->text(), u"Save profile"_s);
    EXPECT_EQ(profile().at(u"displayName"_s).toString(), u"Ada"_s);
}

TEST_F(UserProfileScreenTest, thePrivacyDialogsWriteAtOnceAndARefusedWriteSaysSoAndKeepsTheSwitchesAsTheyWere)
{
    UserProfileScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    expand(screen, u"Privacy Controls"_s);
    auto* visibility = find<QLabel>(screen, "fieldVisibilitySubtitle");
    auto* doNotContact = find<QLabel>(screen, "doNotContactSubtitle");
    EXPECT_EQ(visibility->text(), u"All fields private (default)"_s);
    EXPECT_EQ(doNotContact->text(), u"No restrictions set"_s);

    // One switch on in each dialog; "Cancel" first drops the change.
    struct Case {
        const char* button;
        const char* dialog;
        const char* toggle;
        QLabel* subtitle;
        QString after;
    };
    const Case cases[] = {
        {"editFieldVisibilityButton", "fieldVisibilityDialog", "phoneNumberSwitch", visibility,
            u"Some fields shared with contacts"_s},
        {"editDoNotContactButton", "doNotContactDialog", "allSwitch", doNotContact, u"Some contact methods restricted"_s},
    };
    // Cancel comes before save on purpose. Had the cancelled click been kept, the switch would
    // start on in the second dialog, the same click would turn it off, and the wait for the new
    // subtitle would fail.
    for (const Case& c : cases) {
        const QString before = c.subtitle->text();
        for (const char* press : {"cancelButton", "saveButton"}) {
            // Captures the loop variables by reference, so it may run only during this pass. A new
            // callback replaces it before the dialog is opened again after the loop.
            shown_->answer = [&](AppDialog& dialog) {
                EXPECT_EQ(dialog.objectName(), QString::fromLatin1(c.dialog));
                dialog.findChild<QCheckBox*>(QString::fromLatin1(c.toggle))->click();
                dialog.findChild<QPushButton*>(QString::fromLatin1(press))->click();
            };
            find<QPushButton>(screen, c.button)->click();
            if (QLatin1String(press) == QLatin1String("cancelButton")) {
                // A cancelled dialog leaves nothing to wait for, so a fixed pause gives an
                // unwanted change time to show before the text is compared.
                waitUntil([] { return false; }, 50);
                EXPECT_EQ(c.subtitle->text(), before) << c.dialog;
            } else {
                EXPECT_TRUE(waitUntil([&] { return c.subtitle->text() == c.after; })) << c.dialog;
            }
        }
    }
    const Map doc = profile();
    EXPECT_TRUE(doc.at(u"visibility"_s).toMap().at(u"phoneNumber"_s).toBool());
    const Map flags = doc.at(u"doNotContact"_s).toMap();
    EXPECT_TRUE(flags.at(u"all"_s).toBool());
    EXPECT_FALSE(flags.at(u"email"_s).toBool()) << "all methods sets no other flag";

    refuseWrites();
    shown_->answer = [](AppDialog& dialog) {
        auto* phone = dialog.findChild<QCheckBox*>(u"phoneNumberSwitch"_s);
        EXPECT_TRUE(phone->isChecked()) << "the dialog starts from the screen's record";
        // The phone switch was saved as on, so this click turns it off. With the write refused,
        // the subtitle and the state must still say it is on.
        phone->click();
        dialog.findChild<QPushButton*>(u"saveButton"_s)->click();
    };
    find<QPushButton>(screen, "editFieldVisibilityButton")->click();
    ASSERT_TRUE(bannerStarting(kProfileUpdateFailedPrefix));
    EXPECT_EQ(visibility->text(), u"Some fields shared with contacts"_s);
    EXPECT_TRUE(screen->state()->visibility().phoneNumber) << "the switch goes back";
}

TEST_F(UserProfileScreenTest, aPickedPhotoIsCroppedUploadedAndShownAndACancelledCropChangesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"me.png"_s);
    // The picture is wider than it is high so that the crop can be seen: 120 by 80 must come back
    // as 80 by 80, a square on the shorter side.
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path));
    setImageFileChooser([path] { return path; });

    UserProfileScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    auto* avatar = find<ProfileAvatar>(screen, "profileAvatar");
    EXPECT_EQ(avatar->shows(), u"initial"_s);

    shown_->answer = [](AppDialog& dialog) { dialog.dismiss(); };
    QTest::mouseClick(avatar, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown_->asked.contains(u"imageCropDialog"_s); }));
    // The dialog has been asked for by now. The pause leaves time for a mistaken upload to raise a
    // banner or store a photo address.
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(banners().isEmpty());
    EXPECT_EQ(profile().count(u"photoUrl"_s), 0u);

    shown_->answer = [](AppDialog& dialog) { dialog.findChild<QPushButton*>(u"cropButton"_s)->click(); };
    QTest::mouseClick(avatar, Qt::LeftButton);
    ASSERT_TRUE(bannerStarting(kPhotoUpdatedText));
    EXPECT_EQ(avatar->shows(), u"photo"_s);
    EXPECT_FALSE(avatar->isUploading());
    EXPECT_EQ(profile().count(u"photoUrl"_s), 1u);
    // Asserted because the next step dereferences the optional. The bytes are then decoded as
    // JPEG, although the picked file was a PNG.
    ASSERT_TRUE(profilePhotoNotifier().value().has_value());
    QImage uploaded;
    ASSERT_TRUE(uploaded.loadFromData(*profilePhotoNotifier().value(), "JPEG"));
    EXPECT_EQ(uploaded.size(), QSize(80, 80));
}

TEST_F(UserProfileScreenTest, theTravellerCardAndTheTwoFactorRowOpenTheirScreens)
{
    UserProfileScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    clickCard(find<QWidget>(screen, "travellerProfileCard"));
    // Opened by its name: the traveller screen, or its placeholder where
    // the feature is not registered.
    ASSERT_TRUE(waitUntil([] {
        return Navigator::instance().top() && Navigator::instance().top()->objectName() == u"TravellerProfileScreen"_s;
    }));
    Navigator::instance().pop();
    // The same screen object must be back on top, since the test goes on using its pointer.
    ASSERT_TRUE(waitUntil([screen] { return Navigator::instance().top() == screen; }));

    expand(screen, u"Security"_s);
    EXPECT_NE(find<QWidget>(screen, "changePasswordRow"), nullptr) << "a password account may change it";
    clickCard(find<QWidget>(screen, "twoFactorRow"));
    EXPECT_TRUE(waitUntil([] { return qobject_cast<TwoFactorSetupScreen*>(Navigator::instance().top()) != nullptr; }));
}

TEST_F(UserProfileScreenTest, theProfileKeepsAFormsCentredColumnOnAWideWindow)
{
    window_.resize(1920, 1080);
    UserProfileScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    for (const int width : {1920, 1280}) {
        // The screen opens in a wide window and is then measured at two widths, so the second pass
        // also shows that the column holds when the window is resized under an open page.
        window_.resize(width, 900);
        testing_support::expectBoundedPage(screen, PageWidth::Form, "profile");
    }
}
