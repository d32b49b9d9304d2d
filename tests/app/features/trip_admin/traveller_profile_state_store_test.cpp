// The traveller profile screen's state on the app's own repository and a
// local store: what it saves is stored encrypted and comes back on the next
// opening, and a scan lands in the traveller's own documents.

#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/traveller_profile_state.h"
#include "app/shared/services/encryption_key_service.h"
#include "app/shared/services/trip_encryption_service.h"
#include "platform/functions/local/field_key_functions.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace traveller_profile_state_store_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;
using F = TravellerTextField;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The 64 hex digits give 32 bytes. SetUp stores them as base64 text, so both forms come from this
// one constant.
const QByteArray kOperatorKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
// The PNG signature and the start of a header, padded with zeros. It is no complete picture, but
// enough for the upload to take it as one.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(32, '\0');

// Runs the state on the app's default backend, so values really pass through the repository, the
// encryption and the local store. Only the edges are replaced: secure storage lives in memory, the
// key functions run locally, and openState() answers the unlock and the file picker.
class TravellerProfileStateStoreTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), secure_);
        // Both readers capture their own copy of the store pointer and not the fixture, so they do
        // not depend on `this`.
        platform::registerFieldKeyFunctions(*functions_, [store = store_] { return store; },
            platform::unruledReader([store = store_] { return store; }));
        ada_ = signUp(s("ada@example.com")).uid;
        // The operator key has to be in the store before a state is opened and needs encryption.
        put(s("_config/encryption"), Map {{s("key"), Value(QString::fromLatin1(kOperatorKey.toBase64()))}});
        // The key service is one instance for the whole process, so a key held from an earlier
        // test must not be carried into this one.
        await(EncryptionKeyService::instance().clear());
    }
    void TearDown() override
    {
        // Cleared while the fixture's services are still up, hence before the base TearDown.
        await(EncryptionKeyService::instance().clear());
        AppFixture::TearDown();
    }

    // The app's backend, with the unlock answered here.
    std::unique_ptr<TravellerProfileState> openState(bool unlocked)
    {
        TravellerProfileBackend backend = defaultTravellerProfileBackend();
        // Stays at the value passed in, even after a successful authentication. A state opened
        // with false therefore has to remember its own unlock.
        backend.isUnlocked = [unlocked] { return unlocked; };
        backend.authenticate = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
        auto state = std::make_unique<TravellerProfileState>(std::move(backend));
        TravellerProfilePrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners_ << request.text; };
        // The capital extension is deliberate input: the stored scan is expected under
        // "passport.png".
        prompts.pickScan = []() -> QCoro::Task<std::optional<PickedFile>> {
            co_return PickedFile {s("Scan.PNG"), QString(), kPng};
        };
        // The prompts must be in place before start(), after which the state may want to show
        // something.
        state->setPrompts(std::move(prompts));
        state->start();
        return state;
    }

    std::shared_ptr<MemorySecureStorage> secure_ = std::make_shared<MemorySecureStorage>();
    QString ada_;
    QStringList banners_;
};

// Follows one profile through three openings: filled in and saved, read back unlocked, then edited
// and saved while locked. The inner scope destroys the first state, so later values can come only
// from the store.
TEST_F(TravellerProfileStateStoreTest, WhatTheScreenSavesIsStoredEncryptedAndShownOnTheNextOpening)
{
    {
        std::unique_ptr<TravellerProfileState> state = openState(false);
        state->loadingLimitReached(); // no profile stored yet
        // The passport number and the blood type lie behind the lock, so the unlock comes before
        // they are edited.
        ASSERT_TRUE(await(state->unlock()));
        state->editText(F::fullLegalName, s("Ada Lovelace"));
        state->editText(F::passportNumber, s("925076473"));
        state->editText(F::bloodType, s("O+"));
        // The upload only puts the path into the form. The save below is what writes it into the
        // profile.
        await(state->uploadScan());
        EXPECT_EQ(state->scanPath(), s("traveller_documents/") + ada_ + s("/passport.png"));
        ASSERT_TRUE(await(state->save())) << banners_.join(u'\n').toStdString();
        EXPECT_EQ(banners_, QStringList {s("Traveller profile saved.")});
    }
    // Reads the raw document past the repository, which would decrypt it. Only here can the
    // encryption prefix be seen.
    const Map stored = read(s("users/") + ada_ + s("/traveller_profile/data"));
    const QString storedNumber = stored.at(s("passport")).toMap().at(s("number")).toString();
    EXPECT_TRUE(storedNumber.startsWith(TripEncryptionService::prefix())) << storedNumber.toStdString();

    std::unique_ptr<TravellerProfileState> again = openState(true);
    // The medical record is read separately from the profile, so both are waited for.
    ASSERT_TRUE(waitUntil([&] { return again->isFilled() && again->medical().has_value(); }));
    EXPECT_EQ(again->text(F::fullLegalName), s("Ada Lovelace"));
    EXPECT_EQ(again->text(F::passportNumber), s("925076473"));
    EXPECT_EQ(again->text(F::bloodType), s("O+"));
    EXPECT_EQ(again->scanPath(), s("traveller_documents/") + ada_ + s("/passport.png"));

    // Locked, the number is masked, and a save keeps it as stored.
    std::unique_ptr<TravellerProfileState> locked = openState(false);
    // Waits for the profile alone, because a locked state does not read the medical record.
    ASSERT_TRUE(waitUntil([&] { return locked->isFilled(); }));
    EXPECT_EQ(locked->text(F::passportNumber), kMaskedValue);
    locked->editText(F::nationality, s("British"));
    // The form holds the mask in place of the number, and the save must not store that mask. The
    // read below still finds 925076473.
    ASSERT_TRUE(await(locked->save()));
    const std::optional<DecryptedProfile> reread = await(TravellerProfileRepository().getProfile());
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->record.passport->number, s("925076473"));
    EXPECT_EQ(reread->record.personalId->nationality, s("British"));
    // A locked save writes no medical record, so the blood type from the first opening is still
    // there.
    const std::optional<DecryptedMedical> medical = await(TravellerProfileRepository().getMedical());
    ASSERT_TRUE(medical.has_value());
    EXPECT_EQ(medical->record.bloodType, s("O+"));
}

} // namespace

} // namespace traveller_profile_state_store_test
