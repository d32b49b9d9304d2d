/*
 * Checks what one group member sees of another: which contact details the sharing settings let
 * through, and which links those details may open. The first two tests feed the member_links
 * functions tables of text and expected addresses, with no screen involved. The others save Bob's
 * profile in the store, open the screen as Ana and compare its state, labels and rows. Changes to
 * the stored profile reach an open screen later, so tests poll for an expected change and wait a
 * fixed time where nothing may change. The fixture swaps the external opener for one that records
 * addresses, so a click can be checked without leaving the test.
 */
#include "app/features/groups/screens/member_profile_screen.h"
#include "app/shared/utils/external_open.h"
#include "app/shared/widgets/user_avatar.h"

#include "tests/support/app_fixture.h"

#include <QLabel>
#include <QTest>

using namespace orvello;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Text from someone else's profile becomes a link only in a form that can
// do nothing but what the row says.
TEST(MemberLinks, NumbersAndHandlesReduceToSafeLinksOrNone)
{
    struct Case {
        const char* text;
        const char* tel; // nullptr: no link
        const char* whatsapp;
    };
    // Spaces, hyphens, dots and brackets are dropped. The tel link keeps a leading plus and the
    // chat link loses it, so "+44 7700-900 123" becomes +447700900123 in one and 447700900123 in
    // the other. Three digits (112) pass and two do not; fifteen pass and sixteen do not. Text
    // with any other character gives no link at all, and is not cut down to the digits it
    // contains.
    const Case cases[] = {
        {"+44 7700-900 123", "tel:+447700900123", "https://wa.me/447700900123"},
        {" (020) 7946.0958 ", "tel:02079460958", "https://wa.me/02079460958"},
        {"112", "tel:112", "https://wa.me/112"},
        {"+123456789012345", "tel:+123456789012345", "https://wa.me/123456789012345"},
        {"12", nullptr, nullptr},                 // too short to be a number
        {"+1234567890123456", nullptr, nullptr},  // longer than any number
        {"", nullptr, nullptr},
        {"+", nullptr, nullptr},
        {"++447700900123", nullptr, nullptr},
        {"44+7700900123", nullptr, nullptr},
        {"+44 7700 900123;ext=9", nullptr, nullptr},
        {"07700900123,,1234#", nullptr, nullptr}, // dial modifiers
        {"07700900123?body=hi", nullptr, nullptr},
        {"javascript:alert(1)", nullptr, nullptr},
        {"tel:07700900123", nullptr, nullptr},
        {"0770/0900/123", nullptr, nullptr},
        {"07700\n900123", nullptr, nullptr},
        {"٠٧٧٠٠٩٠٠١٢٣", nullptr, nullptr},       // digits of another script
        {"０７７００９００１２３", nullptr, nullptr},
    };
    const QString base = QStringLiteral("https://wa.me");
    for (const Case& c : cases) {
        // Two rows hold digits from outside ASCII, so the text is read as UTF-8. The expected
        // links are plain ASCII, for which Latin-1 is enough.
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> tel = member_links::telLink(text);
        const std::optional<QUrl> chat = member_links::whatsappLink(text, base);
        // A missing link and a null expectation both turn into an empty string, so one comparison
        // serves both kinds of row.
        EXPECT_EQ(tel ? tel->toString() : QString(), c.tel ? QString::fromLatin1(c.tel) : QString());
        EXPECT_EQ(chat ? chat->toString() : QString(), c.whatsapp ? QString::fromLatin1(c.whatsapp) : QString());
    }

    // The chat address is a setting: a trailing slash is not doubled, and a
    // base that is not a web address gives no link.
    EXPECT_EQ(member_links::whatsappLink(QStringLiteral("+1 555 0100"), QStringLiteral("http://127.0.0.1:8080/chat/"))->toString(),
        QStringLiteral("http://127.0.0.1:8080/chat/15550100"));
    // The number is one that gave a link just above, so the refusal comes from the base address.
    EXPECT_FALSE(member_links::whatsappLink(QStringLiteral("+1 555 0100"), QStringLiteral("file:///tmp")));
    EXPECT_FALSE(member_links::whatsappLink(QStringLiteral("+1 555 0100"), QStringLiteral("javascript:alert")));
}

TEST(MemberLinks, SocialHandlesOpenOnlyTheirPlatformsProfilePage)
{
    struct Case {
        SocialPlatform platform;
        const char* handle;
        const char* url; // nullptr: no link
    };
    // Surrounding spaces and one leading @ are dropped before the handle joins the platform's
    // path, and TikTok's path puts its own @ back. Dots are allowed inside a handle, but ".."
    // alone is refused because it would step up the path. A slash, question mark, hash, second @,
    // inner space, markup or non-ASCII letter means no link.
    const Case cases[] = {
        {SocialPlatform::twitterX, "@ada_l", "https://x.com/ada_l"},
        {SocialPlatform::linkedin, "ada-lovelace", "https://www.linkedin.com/in/ada-lovelace"},
        {SocialPlatform::tiktok, "@ada.codes", "https://www.tiktok.com/@ada.codes"},
        {SocialPlatform::snapchat, " ada99 ", "https://www.snapchat.com/add/ada99"},
        {SocialPlatform::instagram, "", nullptr},
        {SocialPlatform::instagram, "@", nullptr},
        {SocialPlatform::instagram, "..", nullptr},
        {SocialPlatform::twitterX, "@@ada", nullptr},
        {SocialPlatform::twitterX, "ada/../../evil", nullptr},
        {SocialPlatform::facebook, "ada?next=https://evil.example", nullptr},
        {SocialPlatform::facebook, "ada#frag", nullptr},
        {SocialPlatform::twitterX, "@evil.example", "https://x.com/evil.example"}, // a path on x.com, not a host
        {SocialPlatform::twitterX, "user@evil.example", nullptr},
        {SocialPlatform::youtube, "javascript:alert(1)", nullptr},
        {SocialPlatform::youtube, "ada lovelace", nullptr},
        {SocialPlatform::youtube, "ädä", nullptr},
        {SocialPlatform::youtube, "<b>ada</b>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const std::optional<QUrl> url = member_links::socialLink(SocialHandle(c.platform, QString::fromUtf8(c.handle)));
        EXPECT_EQ(url ? url->toString() : QString(), c.url ? QString::fromLatin1(c.url) : QString());
    }
    // The letter is an allowed one, so the length of 101 is what refuses this handle.
    EXPECT_FALSE(member_links::socialLink(SocialHandle(SocialPlatform::twitterX, QString(101, QLatin1Char('a')))));
}

// Bob's profile as Ana, another member of his group, sees it.
class MemberProfileScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Bob signs up first and is signed out again, which leaves Ana as the signed-in user when
        // the screens open.
        bob_ = signUp(QStringLiteral("bob@example.org")).uid;
        signOut();
        ana_ = signUp(QStringLiteral("ana@example.org")).uid;
        // Addresses are recorded in the order they arrive, and true tells the caller that the
        // opening worked. The opener that was set before is kept so that TearDown can put it back.
        previousOpener_ = setExternalOpener([this](const QUrl& url) {
            opened_ << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // The screen goes while the base fixture is still up. A test may have deleted it already;
        // the QPointer is then null and the delete does nothing. The recording opener refers to
        // this fixture, so it must be replaced before the fixture goes.
        delete screen_;
        setExternalOpener(previousOpener_);
        AppFixture::TearDown();
    }

    // Everything filled in; what shows is the sharing's to decide.
    User bob(ContactFieldVisibility visibility = {}) const
    {
        // The photo address is on the loopback interface, so loading it needs no outside network.
        // The second social handle contains a path that climbs upwards: it is shown as text, but
        // must not open anything.
        User u(bob_, QStringLiteral("bob@example.org"), QStringLiteral("bob@example.org"));
        u.displayName = QStringLiteral("Bob Baker");
        u.photoUrl = QStringLiteral("http://127.0.0.1:9/bob.png");
        u.phoneNumber = QStringLiteral("+44 7700 900123");
        u.whatsappNumber = QStringLiteral("+44 7700-900 456");
        u.socialHandles = {SocialHandle(SocialPlatform::instagram, QStringLiteral("@bob.b")),
            SocialHandle(SocialPlatform::twitterX, QStringLiteral("bob/../evil"))};
        u.visibility = visibility;
        return u;
    }
    // The flags matter because bob() fills in every field: a detail missing from the screen was
    // held back, not absent from the profile.
    static ContactFieldVisibility sharing(bool phone, bool whatsapp, bool social, bool photo = false)
    {
        ContactFieldVisibility v;
        v.phoneNumber = phone;
        v.whatsappNumber = whatsapp;
        v.socialHandles = social;
        v.photoUrl = photo;
        return v;
    }
    // Hidden fields are written to the store along with the rest, which leaves the filtering to
    // the screen.
    void store(const User& u) { put(QStringLiteral("users/") + u.id, u.toJson()); }

    void open(const User& given)
    {
        screen_ = new MemberProfileScreen(given);
        screen_->resize(480, 800);
        screen_->show();
        // Handles the events already waiting after show(). It does not wait for a store snapshot,
        // so a check straight after this sees what the screen made of the profile it was given.
        QCoreApplication::processEvents();
    }
    void openFollowing(const User& given)
    {
        open(given);
        ASSERT_TRUE(screen_->state().isFollowing());
    }

    // isVisibleTo ignores whether the screen itself is on display and asks if the label is hidden
    // within it. A missing label and a hidden one both give an empty string.
    QString text(const char* name) const
    {
        const auto* label = screen_->findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(screen_) ? label->text() : QString();
    }
    // Finds a row whether or not it is visible, so null means that the row was not built. Rows
    // come and go with the profile, so look them up again after a change and do not keep the
    // pointer. All social rows share one name, and this returns just one of them.
    QWidget* row(const char* kind) const { return screen_->findChild<QWidget*>(QStringLiteral("detailRow_") + QString::fromLatin1(kind)); }
    QStringList rowTitles() const
    {
        // Read from the state and not from the widgets, so it checks the content and order of the
        // rows, each as title and subtitle joined by a dot.
        QStringList out;
        for (const MemberDetailRow& r : screen_->state().detailRows())
            out << r.title + QStringLiteral(" · ") + r.subtitle;
        return out;
    }
    bool noticeShown() const { return text("noDetailsText") == QStringLiteral("No profile details shared"); }

    QString bob_;
    QString ana_;
    // Becomes null when the screen is deleted, which lets a test delete it early and open another.
    QPointer<MemberProfileScreen> screen_;
    QStringList opened_;
    ExternalOpener previousOpener_;
};

TEST_F(MemberProfileScreenTest, ShowsOnlyWhatTheSharingAllowsAndFollowsAChangeLive)
{
    // Phone hidden, WhatsApp and handles shared. The profile is handed over
    // whole, as the members screen loaded it: the hidden number must not
    // show even before the first snapshot.
    store(bob(sharing(false, true, true)));
    open(bob(sharing(false, true, true)));
    EXPECT_EQ(screen_->state().projected().phoneNumber, std::nullopt);
    EXPECT_FALSE(row("phone"));
    EXPECT_TRUE(row("whatsapp"));
    // The phone row is already missing, so polling for its absence would end at once. The fixed
    // wait gives the first snapshot time to arrive and bring the row back by mistake.
    QTest::qWait(50);
    EXPECT_FALSE(row("phone"));

    EXPECT_EQ(text("memberName"), QStringLiteral("Bob Baker"));
    EXPECT_EQ(text("memberEmail"), QStringLiteral("bob@example.org"));
    // WhatsApp comes first, then the handles in the order of the profile. The handle that yields
    // no link is still listed, since sharing decides what is shown and the link rules decide what
    // opens.
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("+44 7700-900 456 · WhatsApp"), QStringLiteral("@bob.b · Instagram"),
                               QStringLiteral("bob/../evil · Twitter / X")}));
    EXPECT_FALSE(noticeShown());
    EXPECT_FALSE(screen_->findChild<QWidget*>(QStringLiteral("guestChip")));

    // Bob shares his phone and stops sharing everything else.
    store(bob(sharing(true, false, false)));
    // Both halves are awaited together, so the check below sees the new profile and not the old
    // rows.
    ASSERT_TRUE(waitUntil([&] { return row("phone") && !row("whatsapp"); }));
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("+44 7700 900123 · Phone")});

    // He hides that too; then his document disappears, which keeps the
    // last profile on screen.
    store(bob(sharing(false, false, false)));
    ASSERT_TRUE(waitUntil([&] { return noticeShown(); }));
    await(store_->doc(QStringLiteral("users/") + bob_).remove());
    // The notice is already up from the step before, so the time is needed for the removal to
    // reach the screen.
    QTest::qWait(50);
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(text("memberName"), QStringLiteral("Bob Baker"));
}

TEST_F(MemberProfileScreenTest, MinimalAndExcludingSharingShowNameAndEmailOnly)
{
    struct Case {
        const char* what;
        ProfileSharing mode;
        bool excludesAna;
        bool photoFlag;
        bool photoShown;
    };
    // Phone, WhatsApp and handles are switched on in the minimal and custom rows, so there it is
    // the mode or the exclusion that hides them. Minimal still obeys the photo flag, while an
    // excluded viewer gets no photo even with the flag on.
    const Case cases[] = {
        {"minimal, photo flag off", ProfileSharing::minimal, false, false, false},
        {"minimal, photo flag on", ProfileSharing::minimal, false, true, true},
        {"custom, Ana excluded", ProfileSharing::custom, true, true, false},
        {"public, every flag off", ProfileSharing::public_, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User u = bob(sharing(true, true, true, c.photoFlag));
        // The public row takes the default visibility instead, and must end with no detail rows
        // although its mode hides nothing by itself.
        if (c.mode == ProfileSharing::public_)
            u.visibility = {};
        u.profileSharing = c.mode;
        if (c.excludesAna)
            u.sharingExclusions = QStringList{ana_};
        store(u);
        openFollowing(u);
        ASSERT_TRUE(waitUntil([&] { return noticeShown(); }));
        EXPECT_EQ(text("memberName"), QStringLiteral("Bob Baker"));
        EXPECT_EQ(text("memberEmail"), QStringLiteral("bob@example.org"));
        EXPECT_EQ(screen_->state().projected().photoUrl.has_value(), c.photoShown);
        EXPECT_FALSE(screen_->findChild<QWidget*>(QStringLiteral("memberDetailsCard")));
        // Each pass needs a screen of its own, or the lookups would find widgets of the previous
        // case.
        delete screen_;
    }
}

TEST_F(MemberProfileScreenTest, AGuestShowsTheChipAndNothingIsRead)
{
    // A document under the guest's id that the screen must not follow.
    put(QStringLiteral("users/guest1"), {{QStringLiteral("displayName"), QStringLiteral("Someone else")}});
    User guest(QStringLiteral("guest1"), QStringLiteral("carla@example.org"), QStringLiteral("carla@example.org"));
    guest.displayName = QStringLiteral("Carla");
    guest.isPending = true;
    // The guest has a number filled in, yet neither the details card nor the notice about missing
    // details may appear.
    guest.phoneNumber = QStringLiteral("+44 7700 900999");
    open(guest);
    // Leaves time for a mistaken read of the stored document, which would turn the name into
    // "Someone else".
    QTest::qWait(50);

    EXPECT_FALSE(screen_->state().isFollowing());
    EXPECT_EQ(text("memberName"), QStringLiteral("Carla"));
    EXPECT_EQ(text("memberEmail"), QStringLiteral("carla@example.org"));
    EXPECT_EQ(text("guestChipText"), QStringLiteral("Guest — not yet registered"));
    EXPECT_FALSE(screen_->findChild<QWidget*>(QStringLiteral("memberDetailsCard")));
    EXPECT_FALSE(screen_->findChild<QWidget*>(QStringLiteral("noDetailsNotice")));

    // Without a name the e-mail is the label, and its first letter the avatar's.
    delete screen_;
    guest.displayName = std::nullopt;
    open(guest);
    EXPECT_EQ(text("memberName"), QStringLiteral("carla@example.org"));
    EXPECT_EQ(screen_->findChild<UserAvatar*>(QStringLiteral("memberAvatar"))->initials(), QStringLiteral("C"));
}

TEST_F(MemberProfileScreenTest, RowsOpenTheirReducedLinksAndAHostileOneOpensNothing)
{
    User u = bob(sharing(true, true, true));
    store(u);
    openFollowing(u);
    ASSERT_TRUE(waitUntil([&] { return row("phone") != nullptr; }));

    // The null check comes first because QTest::mouseClick needs a real widget.
    const auto click = [&](QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton);
    };
    click(row("phone"));
    click(row("whatsapp"));
    ASSERT_TRUE(waitUntil([&] { return opened_.size() == 2; }));
    EXPECT_EQ(opened_, (QStringList{QStringLiteral("tel:+447700900123"), QStringLiteral("https://wa.me/447700900456")}));

    // Instagram first, then the handle that would climb out of x.com's path.
    const QList<QWidget*> socials = screen_->findChildren<QWidget*>(QStringLiteral("detailRow_social"));
    ASSERT_EQ(socials.size(), 2);
    // The hostile row is clicked before the harmless one. Had it opened anything, that address
    // would be counted too, and the total would go past three.
    click(socials[1]);
    click(socials[0]);
    ASSERT_TRUE(waitUntil([&] { return opened_.size() == 3; }));
    // The count can reach three before a stray fourth address arrives, so the final checks wait a
    // little longer.
    QTest::qWait(20);
    EXPECT_EQ(opened_.last(), QStringLiteral("https://www.instagram.com/bob.b"));
    EXPECT_EQ(opened_.size(), 3);

    // A rich-text name is shown as the characters it is.
    u.displayName = QStringLiteral("<a href=\"https://evil.example\">Bob</a>");
    store(u);
    ASSERT_TRUE(waitUntil([&] { return text("memberName") == *u.displayName; }));
    // QLabel's default format guesses whether text is markup and would render this name as a link.
    // Plain text must be set for the tags to appear as typed.
    EXPECT_EQ(screen_->findChild<QLabel*>(QStringLiteral("memberName"))->textFormat(), Qt::PlainText);
}

} // namespace
