/*
 * Checks four small shared pieces: the initials taken from a name, the avatar that paints them or
 * a stored photo, the guide shown for an empty list, and the launching of web links. The photo
 * tests put a picture into the fixture's storage first, then pass the avatar its download address
 * and wait, as loading finishes later. The link tests swap the process-wide opener for one that
 * records addresses, and put the earlier one back after each test.
 */
#include "app/shared/utils/external_open.h"
#include "app/shared/utils/safe_launch_url.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/user_avatar.h"

#include "tests/support/app_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

TEST(UserInitials, TakeTheFirstLettersOfTheFirstTwoWordsInCapitals)
{
    // Each row pairs a name with its initials. A hyphen does not split a word but a tab does, so
    // "Jean-Luc\tpicard" gives JP. A word without a usable letter is passed over, not counted as
    // one of the two: "Tom 2 nguyen" gives TN.
    struct Case {
        std::optional<QString> name;
        const char* initials;
    };
    const Case cases[] = {
        {QStringLiteral("  ada    lovelace  "), "AL"},
        {QStringLiteral("ada"), "A"},
        {QStringLiteral("mary ann evans"), "MA"},
        {QStringLiteral("Jean-Luc\tpicard"), "JP"},
        {QStringLiteral("élodie durand"), "ÉD"},
        // A note in brackets, digits and punctuation are no initials.
        {QStringLiteral("Cat (guest)"), "C"},
        {QStringLiteral("(guest) cat"), "C"},
        {QStringLiteral("Bea (guest"), "B"},
        {QStringLiteral("\"Ben\" o'kafor"), "BO"},
        {QStringLiteral("Tom 2 nguyen"), "TN"},
        {QStringLiteral("7"), ""},
        {QStringLiteral("- & 42"), ""},
        {QStringLiteral(""), ""},
        {QStringLiteral("   \n "), ""},
        {std::nullopt, ""},
    };
    // The expected text is decoded as UTF-8 because É takes two bytes; read as Latin-1 it would
    // become two characters and never match.
    for (const Case& c : cases)
        EXPECT_EQ(userInitials(c.name), QString::fromUtf8(c.initials)) << c.name.value_or("<none>").toStdString();
}

TEST(UserAvatar, ShowsInitialsElseAPersonAtTheGivenRadius)
{
    // The last argument is a radius, so 14 gives a 28 by 28 widget.
    UserAvatar named(std::nullopt, QStringLiteral("ada lovelace"), 14);
    EXPECT_EQ(named.initials(), "AL");
    EXPECT_EQ(named.size(), QSize(28, 28));
    // The address here is present but empty, while the other two avatars pass none at all; both
    // count as having no photo.
    UserAvatar nobody(QString(), QString(), 14);
    EXPECT_EQ(nobody.initials(), "");
    UserAvatar numbered(std::nullopt, QStringLiteral("7"), 14);
    EXPECT_EQ(numbered.initials(), "") << "a person, not a digit";
    EXPECT_FALSE(nobody.hasPhoto());
    // Both paint without a photo.
    EXPECT_FALSE(named.grab().isNull());
    EXPECT_FALSE(nobody.grab().isNull());
}

class UserAvatarPhotoTest : public AppFixture { };

TEST_F(UserAvatarPhotoTest, LoadsAStoredPhotoAndIgnoresOnesThatFail)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before save can encode the PNG into bytes.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Storing is awaited before the address is asked for, so the address belongs to an object that
    // exists.
    static_cast<void>(await(storage_->putData(QStringLiteral("profile_photos/u1.png"), bytes, QStringLiteral("image/png"))));
    const QString address = await(storage_->downloadUrl(QStringLiteral("profile_photos/u1.png")));

    UserAvatar photo(address, QStringLiteral("ada lovelace"), 14);
    // The photo arrives after the constructor returns, so the test polls for it.
    EXPECT_TRUE(waitUntil([&] { return photo.hasPhoto(); }));

    // An address outside the app's storage, and one the store does not have.
    for (const char* bad : {"file:///etc/hostname", "javascript:alert(1)", "not an address"}) {
        UserAvatar avatar(QString::fromLatin1(bad), QStringLiteral("ada"), 14);
        // The spy listens for a late load: wait returns false when 50 ms pass without the signal.
        // The initials must survive the failure, as they are what the avatar paints instead.
        QSignalSpy loaded(&avatar, &UserAvatar::photoLoaded);
        QCoreApplication::processEvents();
        EXPECT_FALSE(loaded.wait(50)) << bad;
        EXPECT_FALSE(avatar.hasPhoto()) << bad;
        EXPECT_EQ(avatar.initials(), "A");
    }
}

TEST(EmptyStateGuide, ContinueOnlyWhenGiven)
{
    EmptyStateGuideOptions options;
    options.icon = QStringLiteral("checklist");
    options.title = QStringLiteral("Your lists");
    options.description = QStringLiteral("Keep what needs doing in one place.");
    options.points = {{QStringLiteral("share"), QStringLiteral("Share"), QStringLiteral("lists with your household.")}};
    options.hint = QStringLiteral("Tap + to create your first list");
    {
        // This guide has no onContinue callback, so it must hold no push button at all. The scope
        // destroys it before the options change.
        EmptyStateGuide guide(options);
        EXPECT_EQ(guide.continueButton(), nullptr);
        EXPECT_EQ(guide.findChild<QPushButton*>(), nullptr);
        EXPECT_EQ(guide.findChild<QLabel*>(QStringLiteral("emptyStateTitle"))->text(), "Your lists");
        EXPECT_EQ(guide.findChild<QLabel*>(QStringLiteral("emptyStateHint"))->text(), "Tap + to create your first list");
        // The point is rich text: its title sits in a span, followed by two non-breaking spaces
        // and then the description.
        const QString point = guide.findChild<QLabel*>(QStringLiteral("emptyStatePointText"))->text();
        EXPECT_TRUE(point.contains(QStringLiteral(">Share</span>&nbsp;&nbsp;lists with your household."))) << point.toStdString();
    }
    int continued = 0;
    // The callback writes to continued by reference, so the counter is declared before the guide
    // and outlives it.
    options.onContinue = [&] { ++continued; };
    EmptyStateGuide guide(options);
    ASSERT_NE(guide.continueButton(), nullptr);
    EXPECT_EQ(guide.continueButton()->text(), "Continue");
    guide.resize(600, 700);
    guide.show();
    QTest::mouseClick(guide.continueButton(), Qt::LeftButton);
    EXPECT_EQ(continued, 1);
}

// Records the addresses handed to the external opener, so no test here starts a browser.
class SafeLaunchUrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Setting an opener returns the one it replaces, which is kept for TearDown.
        previous_ = setExternalOpener([this](const QUrl& url) {
            opened_ << url.toString();
            return true;
        });
    }
    // The recording opener captures this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { setExternalOpener(previous_); }
    ExternalOpener previous_;
    QStringList opened_;
};

TEST_F(SafeLaunchUrlTest, OpensOnlyWebLinks)
{
    struct Case {
        std::optional<QString> text;
        bool opens;
    };
    const Case cases[] = {
        {QStringLiteral("https://example.com/menu"), true},
        {QStringLiteral("http://example.com"), true},
        {QStringLiteral("HTTPS://Example.com/a"), true},
        {QStringLiteral("mailto:ann@example.com"), false},
        {QStringLiteral("tel:+441234567890"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("ftp://example.com/x"), false},
        {QStringLiteral("example.com/menu"), false},
        {QStringLiteral("https://"), false},
        {QStringLiteral("http://exa mple.com"), false},
        {QStringLiteral(""), false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The record is shared by the rows, so it is emptied to let each one expect 0 or 1
        // entries.
        opened_.clear();
        await(safeLaunchUrl(c.text));
        EXPECT_EQ(opened_.size(), c.opens ? 1 : 0) << c.text.value_or("<none>").toStdString();
    }
}

TEST_F(SafeLaunchUrlTest, AFailedOpenIsNotReported)
{
    // Replaces the fixture's recorder with one that reports failure. The returned opener can be
    // dropped, since previous_ still holds the one to restore.
    setExternalOpener([this](const QUrl& url) {
        opened_ << url.toString();
        return false;
    });
    EXPECT_NO_THROW(await(safeLaunchUrl(QStringLiteral("https://example.com"))));
    // The attempt was made once, and its failure was swallowed rather than thrown or retried.
    EXPECT_EQ(opened_, QStringList{"https://example.com"});
}

} // namespace
