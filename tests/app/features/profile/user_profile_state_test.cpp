/*
 * Checks the logic behind the profile screen without building a widget: a state object is loaded
 * from the store, changed through its setters, saved, and compared with the document and the
 * banners. Name, phone, PayPal address and handles change in memory and reach the store with
 * save(), while the two privacy records are written at once by calls of their own. The calls are
 * awaited, so results can be read on the next line; the exception is the upload that has to
 * outlive its state. Refused writes, a blank name and a missing user are covered as well as the
 * normal path.
 */
#include "app/features/profile/user_profile_state.h"

#include "app/shared/utils/async.h"

#include "tests/app/features/profile/user_profile_fixture.h"

#include <QBuffer>
#include <QImage>

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Array;
using docstore::Map;
using testing_support::await;
using testing_support::waitUntil;
using user_profile_test::UserProfileFixture;

namespace {

class UserProfileStateTest : public UserProfileFixture {
protected:
    // Waits for load() to finish, so the caller gets a state with its stored values or defaults in
    // place. A second call builds a fresh state, which is how a test sees what a reopened screen
    // would show.
    std::unique_ptr<UserProfileState> loadedState()
    {
        auto state = std::make_unique<UserProfileState>();
        await(state->load());
        return state;
    }
};

bool has(const Map& map, const char* key) { return map.find(QString::fromLatin1(key)) != map.end(); }
// Returns a reference into the map, so the map has to live as long as the reference is used.
// Calling at(profile(), "photoUrl").toString() is fine, because the temporary map lasts until the
// end of the full expression.
const docstore::Value& at(const Map& map, const char* key) { return map.at(QString::fromLatin1(key)); }

// Encodes a real 8 by 8 picture, so the bytes handed to the upload are a valid JPEG. The buffer
// writes straight into the byte array and must be open for writing before save().
QByteArray smallJpeg()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

TEST_F(UserProfileStateTest, anAccountWithoutAProfileOpensWithItsOwnDetailsAndDefaultsAndASaveCreatesTheDocument)
{
    // The name is set on the account, not in a profile document, so the loaded name can have come
    // only from the account.
    await(auth_->updateDisplayName(u"Ada Lovelace"_s));
    ASSERT_FALSE(exists(profilePath()));

    const auto state = loadedState();
    EXPECT_TRUE(state->loaded());
    EXPECT_EQ(state->name(), u"Ada Lovelace"_s);
    EXPECT_EQ(state->emailText(), u"ada@example.com"_s);
    EXPECT_EQ(state->phone(), QString());
    EXPECT_EQ(state->paypalEmail(), QString());
    EXPECT_TRUE(state->socialHandles().empty());
    EXPECT_EQ(state->defaultCurrency(), u"GBP"_s);
    EXPECT_EQ(state->sharing(), ProfileSharing::public_);
    EXPECT_EQ(state->fieldVisibilitySubtitle(), u"All fields private (default)"_s);
    EXPECT_EQ(state->doNotContactSubtitle(), u"No restrictions set"_s);
    EXPECT_EQ(state->initial(), u"A"_s);
    EXPECT_TRUE(state->offersPasswordChange());

    // Saves without a single edit. The document that appears must therefore hold the account
    // details and the defaults, including an empty PayPal address.
    await(state->save());
    // Comparing the whole list also proves that the save raised one banner and no more.
    EXPECT_EQ(banners(), QStringList {kProfileUpdatedText});
    EXPECT_FALSE(state->busy());
    const Map doc = profile();
    EXPECT_EQ(at(doc, "displayName").toString(), u"Ada Lovelace"_s);
    EXPECT_EQ(at(doc, "email").toString(), u"ada@example.com"_s);
    EXPECT_EQ(at(doc, "defaultCurrency").toString(), u"GBP"_s);
    EXPECT_EQ(at(doc, "profileSharing").toString(), u"public"_s);
    EXPECT_EQ(at(doc, "paypalEmail").toString(), QString());
    EXPECT_EQ(ContactFieldVisibility::fromJson(at(doc, "visibility").toMap()), ContactFieldVisibility());
    EXPECT_EQ(DoNotContactFlags::fromJson(at(doc, "doNotContact").toMap()), DoNotContactFlags());
}

TEST_F(UserProfileStateTest, oneSaveStoresEveryEditedFieldAndKeepsTheFieldsTheScreenDoesNotShow)
{
    // Starts from the default record and turns on one flag that the dialog does not offer. If a
    // save rebuilt the record from the visible switches alone, this flag would be lost.
    Map stored = ContactFieldVisibility().toJson();
    stored[u"tags"_s] = true; // not offered on the screen: must stay on
    put(profilePath(),
        Map {{u"email"_s, u"ada@example.com"_s}, {u"displayName"_s, u"Ada"_s}, {u"phoneNumber"_s, u"01632 960000"_s},
            {u"company"_s, u"Analytical Engines Ltd"_s}, {u"defaultCurrency"_s, u"EUR"_s},
            {u"profileSharing"_s, u"minimal"_s}, {u"sharingExclusions"_s, Array {docstore::Value(u"someone"_s)}},
            {u"paypalEmail"_s, u"old@example.com"_s}, {u"visibility"_s, stored}});

    const auto state = loadedState();
    EXPECT_EQ(state->paypalEmail(), u"old@example.com"_s);
    EXPECT_EQ(state->defaultCurrency(), u"EUR"_s);
    EXPECT_EQ(state->sharing(), ProfileSharing::minimal);

    // The spaces around the values are deliberate: "  Ada King  " must be stored as "Ada King",
    // and the phone number and PayPal address are trimmed in the same way.
    state->setName(u"  Ada King  "_s);
    state->setPhone(u" 07700 900123 "_s);
    state->setWhatsapp(u"+447700900456"_s);
    state->setPaypalEmail(u" ada@pay.example "_s);
    EXPECT_TRUE(state->addSocialHandle(SocialPlatform::instagram, u" @ada "_s));
    EXPECT_TRUE(state->addSocialHandle(SocialPlatform::instagram, u"@ada"_s)) << "duplicates are kept";
    EXPECT_FALSE(state->addSocialHandle(SocialPlatform::linkedin, u"   "_s)) << "blanks add nothing";
    state->setDefaultCurrency(u"USD"_s);
    state->setSharing(ProfileSharing::custom);
    // The dialogs write at once; the save writes them again.
    ContactFieldVisibility visibility = state->visibility().copyWith({.phoneNumber = true, .website = true});
    // The new record is a copy of the loaded one with two flags changed, so it still carries the
    // tags flag. Starting from a default record would have dropped it.
    await(state->saveVisibility(visibility));
    await(state->saveDoNotContact(DoNotContactFlags().copyWith({.all = true})));
    EXPECT_EQ(state->fieldVisibilitySubtitle(), u"Some fields shared with contacts"_s);
    EXPECT_EQ(state->doNotContactSubtitle(), u"Some contact methods restricted"_s);
    EXPECT_FALSE(state->doNotContact().email) << "all methods sets no other flag";
    // The dialog writes may have left banners, and the next check expects the one from save()
    // alone.
    clearBanners();

    await(state->save());
    EXPECT_EQ(banners(), QStringList {kProfileUpdatedText});
    const Map doc = profile();
    EXPECT_EQ(at(doc, "displayName").toString(), u"Ada King"_s);
    EXPECT_EQ(at(doc, "phoneNumber").toString(), u"07700 900123"_s);
    EXPECT_EQ(at(doc, "whatsappNumber").toString(), u"+447700900456"_s);
    EXPECT_EQ(at(doc, "paypalEmail").toString(), u"ada@pay.example"_s);
    EXPECT_EQ(at(doc, "defaultCurrency").toString(), u"USD"_s);
    EXPECT_EQ(at(doc, "profileSharing").toString(), u"custom"_s);
    // The test never touches the exclusions or the company, so finding them here shows that the
    // save merges into the document and does not replace it.
    EXPECT_EQ(strings(at(doc, "sharingExclusions")), QStringList {u"someone"_s});
    EXPECT_EQ(at(doc, "company").toString(), u"Analytical Engines Ltd"_s);
    const ContactFieldVisibility savedVisibility = ContactFieldVisibility::fromJson(at(doc, "visibility").toMap());
    EXPECT_EQ(savedVisibility, visibility);
    EXPECT_TRUE(savedVisibility.tags);
    EXPECT_EQ(DoNotContactFlags::fromJson(at(doc, "doNotContact").toMap()), DoNotContactFlags().copyWith({.all = true}));
    const Array handles = at(doc, "socialHandles").toArray();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(SocialHandle::fromJson(handles[0].toMap()), SocialHandle(SocialPlatform::instagram, u"@ada"_s));
    EXPECT_EQ(SocialHandle::fromJson(handles[1].toMap()), SocialHandle(SocialPlatform::instagram, u"@ada"_s));
    // A save renames the account as well as the document, so the two do not drift apart.
    EXPECT_EQ(auth_->currentUser()->displayName, u"Ada King"_s);
}

TEST_F(UserProfileStateTest, emptiedNumbersAndTheLastHandleAreRemovedAndAnEmptiedPaypalAddressIsStoredEmpty)
{
    put(profilePath(),
        Map {{u"email"_s, u"ada@example.com"_s}, {u"displayName"_s, u"Ada"_s}, {u"phoneNumber"_s, u"01632 960000"_s},
            {u"whatsappNumber"_s, u"+447700900000"_s}, {u"paypalEmail"_s, u"ada@pay.example"_s},
            {u"socialHandles"_s, Array {SocialHandle(SocialPlatform::tiktok, u"@ada"_s).toJson()}}});
    const auto state = loadedState();
    ASSERT_EQ(state->socialHandles().size(), 1u);
    // Blank and null are both tried: three spaces for the phone and a null string for the other
    // number. Either one must remove its key.
    state->setPhone(u"   "_s);
    state->setWhatsapp(QString());
    state->setPaypalEmail(QString());
    // The index refers to the list in memory. The stored list is left alone until save(), as the
    // check on the document below shows.
    state->removeSocialHandleAt(0);
    EXPECT_TRUE(state->socialHandles().empty());
    EXPECT_TRUE(has(profile(), "socialHandles")) << "a deleted handle stays stored until the save";

    await(state->save());
    const Map doc = profile();
    EXPECT_FALSE(has(doc, "phoneNumber"));
    EXPECT_FALSE(has(doc, "whatsappNumber"));
    EXPECT_FALSE(has(doc, "socialHandles"));
    // The PayPal address differs from the numbers: once emptied, its key stays with an empty
    // string. The key is asserted first so that the lookup after it has something to find.
    ASSERT_TRUE(has(doc, "paypalEmail"));
    EXPECT_EQ(at(doc, "paypalEmail").toString(), QString());

    // A second state reads the store again, which shows that the removed values do not come back
    // on the next opening.
    const auto reopened = loadedState();
    EXPECT_EQ(reopened->phone(), QString());
    EXPECT_EQ(reopened->whatsapp(), QString());
    EXPECT_TRUE(reopened->socialHandles().empty());
}

TEST_F(UserProfileStateTest, aBlankNameIsRefusedBeforeAnythingIsWritten)
{
    const auto state = loadedState();
    for (const QString& name : {QString(), u"   "_s}) {
        clearBanners();
        state->setName(name);
        // The initial is taken from the name as typed, without trimming. An empty name gives "?",
        // but three spaces give a single space.
        EXPECT_EQ(state->initial(), name.isEmpty() ? u"?"_s : u" "_s);
        await(state->save());
        EXPECT_EQ(banners(), QStringList {kNameEmptyText});
        EXPECT_FALSE(state->busy());
        EXPECT_FALSE(exists(profilePath()));
    }
}

TEST_F(UserProfileStateTest, aRefusedWriteSaysSoAndKeepsWhatTheScreenHad)
{
    put(profilePath(), Map {{u"email"_s, u"ada@example.com"_s}, {u"displayName"_s, u"Ada"_s}});
    const auto state = loadedState();
    // Refusal starts after the load, so the state holds good values that a failed write could
    // spoil.
    refuseWrites();

    const ContactFieldVisibility before = state->visibility();
    await(state->saveVisibility(before.copyWith({.phoneNumber = true})));
    ASSERT_TRUE(bannerStarting(kProfileUpdateFailedPrefix));
    EXPECT_TRUE(banners().front().contains(u"the store cannot be reached"_s)) << banners().front().toStdString();
    // The record in memory must not change until the write has succeeded, otherwise the subtitle
    // would announce sharing that was never stored.
    EXPECT_EQ(state->visibility(), before);
    EXPECT_EQ(state->fieldVisibilitySubtitle(), u"All fields private (default)"_s);

    clearBanners();
    await(state->saveDoNotContact(DoNotContactFlags().copyWith({.email = true})));
    ASSERT_TRUE(bannerStarting(kProfileUpdateFailedPrefix));
    EXPECT_EQ(state->doNotContact(), DoNotContactFlags());

    clearBanners();
    state->setName(u"Ada King"_s);
    await(state->save());
    ASSERT_TRUE(bannerStarting(kProfileUpdateFailedPrefix));
    EXPECT_FALSE(state->busy());
    // An edited field is treated differently from a dialog's record: after a failed save the typed
    // name stays, so nothing has to be entered again.
    EXPECT_EQ(state->name(), u"Ada King"_s) << "the screen keeps its values for another try";
}

TEST_F(UserProfileStateTest, anUploadedPhotoIsStoredAndShownAndStillStoredWhenTheScreenClosedMeanwhile)
{
    const QByteArray jpeg = smallJpeg();
    {
        const auto state = loadedState();
        await(state->uploadPhoto(jpeg));
        EXPECT_EQ(banners(), QStringList {kPhotoUpdatedText});
        EXPECT_FALSE(state->uploading());
        EXPECT_EQ(state->photoBytes(), jpeg);
        ASSERT_TRUE(state->photoUrl().has_value());
        EXPECT_EQ(at(profile(), "photoUrl").toString(), *state->photoUrl());
        EXPECT_EQ(profilePhotoNotifier().value(), jpeg);
    }

    // Clears the traces of the first upload, the photo address and the published bytes, so that
    // the waits below can be met only by the second one.
    put(profilePath(), Map {{u"email"_s, u"ada@example.com"_s}});
    profilePhotoNotifier().setValue(std::nullopt);
    clearBanners();
    auto closing = std::make_unique<UserProfileState>();
    await(closing->load());
    // Started but not awaited, because the state has to be destroyed while its upload is still
    // running. The check on uploading() confirms that it is under way before the reset.
    runInBackground(closing->uploadPhoto(jpeg), QString());
    EXPECT_TRUE(closing->uploading());
    closing.reset();
    ASSERT_TRUE(waitUntil([&] { return has(profile(), "photoUrl"); }));
    // The new photo must still be published after the state is gone, so the rest of the upload
    // cannot rely on the state's own members.
    EXPECT_TRUE(waitUntil([&] { return profilePhotoNotifier().value() == jpeg; }));
    EXPECT_TRUE(banners().isEmpty()) << "a closed screen shows no banner";
}

TEST_F(UserProfileStateTest, aFailedUploadSaysWhyAndKeepsThePreviousPhoto)
{
    const auto state = loadedState();
    // Signing out after the load leaves a working state with no user to upload for. The reason for
    // the failure must follow the prefix in the banner.
    signOut();
    await(state->uploadPhoto(smallJpeg()));
    ASSERT_EQ(banners().size(), 1);
    EXPECT_EQ(banners().front(), kPhotoUploadFailedPrefix + u"No user logged in"_s);
    EXPECT_FALSE(state->uploading());
    // No photo was there before, so keeping the previous one means that the state and the shared
    // notifier both stay empty.
    EXPECT_FALSE(state->photoBytes().has_value());
    EXPECT_FALSE(profilePhotoNotifier().value().has_value());
}
