// The medical card and the profile sharing of a member's trip record on the
// app's own repositories and a local store. Ada administers the trip, Ben
// and Cy are its members.

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/trip_medical_section.h"
#include "app/features/trip_admin/screens/trip_profile_sharing.h"
#include "app/shared/services/encryption_key_service.h"
#include "app/shared/services/trip_encryption_service.h"
#include "app/shared/utils/async.h"
#include "app/shared/widgets/app_dialog.h"
#include "platform/functions/local/field_key_functions.h"
#include "platform/functions/local/trip_medical_functions.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_medical_sharing_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::waitUntil;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kGroup = QStringLiteral("g1");
// 64 hex digits, so 32 bytes. SetUp stores them as base64 text.
const QByteArray kOperatorKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Two conditions, so that a test can check the second entry of a list and the editor can show more
// than one line.
MedicalInfo bensMedical()
{
    MedicalInfo m;
    m.conditions = {s("Asthma"), s("Migraine")};
    m.allergies = {s("Penicillin")};
    m.bloodType = s("O+");
    m.gpContact = s("Dr Adeyemi, 020 7946 0000");
    return m;
}

// Fills three of the five sections that can be shared and leaves insurance and accessibility
// empty, which is what the consent dialog's offer is checked against. The passport has no MRZ on
// purpose: the sharing test uses that to tell a replaced section from a merged one.
TravellerProfile bensTravellerProfile()
{
    TravellerProfile p;
    PersonalId id;
    id.fullLegalName = s("Ben Okafor");
    p.personalId = id;
    PassportDetails passport;
    passport.number = s("P7654321");
    passport.countryOfIssue = s("Nigeria");
    p.passport = passport;
    EmergencyContact mum;
    mum.id = s("c1");
    mum.fullName = s("Grace Okafor");
    mum.relationship = s("Mother");
    mum.phoneNumbers = {s("+234 1 111")};
    p.emergencyContacts = {mum};
    return p;
}

// Puts the local key and medical functions, an in-memory secure storage and a group of three
// behind the app's own repositories. The prompts built here stand in for the dialogs and note what
// they were given and answered, so a test can run a whole edit or share without a window.
class TripMedicalSharingTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), secure_);
        // The lambdas hold their own copy of store_ and not the fixture itself.
        platform::registerFieldKeyFunctions(
            *functions_, [store = store_] { return store; }, platform::unruledReader([store = store_] { return store; }));
        platform::registerTripMedicalFunctions(*functions_, [store = store_] { return store; });
        // Has to be in place before a test saves anything that is encrypted.
        put(s("_config/encryption"), Map {{s("key"), Value(QString::fromLatin1(kOperatorKey.toBase64()))}});
        cy_ = signUp(s("cy@example.com")).uid;
        ada_ = signUp(s("ada@example.com")).uid;
        ben_ = signUp(s("ben@example.com")).uid;
        Map group {{s("name"), Value(s("Lagos"))}, {s("createdBy"), Value(ada_)}};
        group[s("members")] = Array {Value(ada_), Value(ben_), Value(cy_)};
        group[s("admins")] = Array {Value(ada_)};
        put(s("groups/g1"), group);
        // The name the consent dialog is expected to list for the administrator comes from this
        // document; the group holds only her uid.
        put(s("users/") + ada_, Map {{s("displayName"), Value(s("Ada Obi"))}, {s("email"), Value(s("ada@example.com"))}});
        // The key service is a single instance shared by the whole process. It is emptied here and
        // again in TearDown, so no test can pass on keys left by another.
        await(EncryptionKeyService::instance().clear());
    }
    void TearDown() override
    {
        // The dialog tests install responders that capture their own local variables by reference.
        // Those are gone by now, so the responder must not stay behind for the next test.
        setAppDialogResponder({});
        await(EncryptionKeyService::instance().clear());
        AppFixture::TearDown();
    }

    // Changes the signed-in person. The keys are dropped first, so the next one can't open a value
    // with a key the previous one had loaded. Any uid other than Ada's or Ben's signs in as Cy.
    void as(const QString& uid)
    {
        await(EncryptionKeyService::instance().clear());
        signIn(uid == ada_ ? s("ada@example.com") : uid == ben_ ? s("ben@example.com") : s("cy@example.com"));
    }
    QString profilePath(const QString& uid) const { return s("groups/g1/trip_profiles/") + uid; }
    // Decrypts a stored value under the given key. Decrypting does not wait for a key, so ready()
    // has to finish first. A value that does not open under the key comes back marked unreadable,
    // which the tests use to show which key a value was stored under.
    DecryptedField open(const QString& stored, const FieldKeyRef& key)
    {
        await(TripEncryptionService::instance().ready(key));
        return TripEncryptionService::instance().decryptField(stored, key);
    }

    // The flags are taken as given and not looked up in the group, so a test can also hand the
    // card a claim that is false.
    TripMedicalViewer viewer(const QString& memberUid, bool admin, bool member) const
    {
        TripMedicalViewer v;
        v.groupId = kGroup;
        v.groupName = s("Lagos");
        v.memberUid = memberUid;
        v.memberName = memberUid == ben_ ? s("Ben") : s("Cy");
        v.viewerIsAdmin = admin;
        v.viewerIsMember = member;
        return v;
    }

    // A state whose editor types `typed` and saves it; the editor's prefill
    // and the save's answer are kept.
    std::unique_ptr<TripMedicalState> medicalState(TripMedicalViewer v, MedicalInfo typed)
    {
        auto state = std::make_unique<TripMedicalState>(std::move(v));
        TripMedicalPrompts prompts;
        prompts.editMedical = [this, typed](MedicalInfo current, UnreadableValues, TripMedicalPrompts::SaveMedical save)
            -> QCoro::Task<> {
            // Counted so that a test can tell an editor that never opened from one whose save was
            // refused.
            ++editorsOpened_;
            prefill_ = current;
            // An empty answer means the save went through; any other text is the error to show.
            saveAnswer_ = co_await save(typed);
        };
        prompts.showBanner = [this](QString text) { banners_ << text; };
        state->setPrompts(std::move(prompts));
        // A locked card offers no editor, so without this the edits in these tests would have
        // nothing to start from.
        state->setUnlocked(true);
        return state;
    }

    // A sharing state whose consent dialog answers with `choose`, once per
    // call of share().
    std::unique_ptr<TripProfileSharingState> sharingState(QStringList choose)
    {
        // The record is Ben's whoever is signed in, which lets a test try the same share as Ada.
        auto state = std::make_unique<TripProfileSharingState>(kGroup, ben_);
        TripSharePrompts prompts;
        prompts.consent = [this, choose](TripShareSelection available, QStringList admins, TripSharePrompts::Share share)
            -> QCoro::Task<> {
            // Kept before the share runs. As long as this is empty, the consent dialog has not
            // been opened, and several tests rely on that.
            offered_ = available;
            admins_ = admins;
            shareAnswer_ = co_await share(choose);
        };
        prompts.showBanner = [this](QString text) { banners_ << text; };
        state->setPrompts(std::move(prompts));
        return state;
    }

    std::shared_ptr<MemorySecureStorage> secure_ = std::make_shared<MemorySecureStorage>();
    QString ada_;
    QString ben_;
    QString cy_;
    int editorsOpened_ = 0;
    MedicalInfo prefill_;
    // Starts as a text because an empty string means success; otherwise a save that never ran
    // would look like one that worked. shareAnswer_ starts the same way.
    QString saveAnswer_ = s("not saved");
    TripShareSelection offered_;
    QStringList admins_;
    QString shareAnswer_ = s("not shared");
    QStringList banners_;
};

} // namespace

// One save has three results: the member's own record, a separate copy for the trip, and the mark
// on the trip record that a copy exists. The test reads each of them from where it is stored.
TEST_F(TripMedicalSharingTest, TheMembersSaveStoresTheirOwnRecordAndTheGroupsCopyEncryptedAndMarksItOnFile)
{
    as(ben_);
    std::unique_ptr<TripMedicalState> state = medicalState(viewer(ben_, false, true), bensMedical());
    std::optional<DecryptedRecord<TripProfile>> changed;
    // Connected before the edit starts, so the signal sent during the save is not missed.
    QObject::connect(state.get(), &TripMedicalState::recordChanged,
        [&](const DecryptedRecord<TripProfile>& record) { changed = record; });

    await(state->editMedical());
    EXPECT_EQ(saveAnswer_, QString());
    EXPECT_EQ(prefill_, MedicalInfo()); // nothing of his own yet
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->record.medicalDataOnFile);
    EXPECT_TRUE(state->isOnFile());
    EXPECT_FALSE(state->isBusy());

    // His own record, under his own key.
    const TravellerProfileRepository profiles;
    EXPECT_EQ(await(profiles.getMedical())->record, bensMedical());
    // The trip's copy: every value encrypted under the group's key only.
    const Map copy = read(profilePath(ben_) + s("/medical_data/data"));
    // Taken from the raw document, because the repository would hand back the value already
    // decrypted.
    const QString storedBlood = copy.at(s("bloodType")).toString();
    // List entries are encrypted one by one and keep their order: index 1 is Migraine, the second
    // condition.
    const QString storedCondition = copy.at(s("conditions")).toArray().at(1).toString();
    EXPECT_NE(storedBlood, s("O+"));
    EXPECT_EQ(open(storedBlood, FieldKeyRef::group(kGroup)).plain, s("O+"));
    EXPECT_EQ(open(storedCondition, FieldKeyRef::group(kGroup)).plain, s("Migraine"));
    // The group's value must not open under Ben's own key; if it did, the copy would have been
    // stored under the wrong one.
    EXPECT_TRUE(open(storedBlood, FieldKeyRef::own()).unreadable);
    EXPECT_TRUE(read(profilePath(ben_)).at(s("medicalDataOnFile")).toBool());

    // The next edit starts from what he saved; saving every field empty
    // still leaves a copy on file.
    std::unique_ptr<TripMedicalState> again = medicalState(viewer(ben_, false, true), MedicalInfo());
    await(again->editMedical());
    EXPECT_EQ(prefill_, bensMedical());
    EXPECT_EQ(saveAnswer_, QString());
    EXPECT_EQ(await(profiles.getMedical())->record, MedicalInfo());
    const Map emptied = read(profilePath(ben_) + s("/medical_data/data"));
    EXPECT_TRUE(emptied.at(s("conditions")).toArray().empty());
    // A list without entries is stored as an empty list, while a single text without a value is
    // not stored at all.
    EXPECT_FALSE(emptied.count(s("bloodType")));
    EXPECT_TRUE(read(profilePath(ben_)).at(s("medicalDataOnFile")).toBool());
}

// The flags only decide whether the button is offered. Who may write is checked again against the
// signed-in person when the edit starts, which the second half shows with flags that are false.
TEST_F(TripMedicalSharingTest, TheEditorIsTheMembersOnlyAndNeverWritesAnotherMembersRecord)
{
    struct Case {
        const char* who;
        bool admin;
        bool member;
        bool unlocked;
        bool loadFailed;
        bool offered;
    };
    // The editor is offered when the viewer is the member, the record is unlocked and the load did
    // not fail. Being an administrator neither adds to that nor takes away from it, as the second
    // and fifth rows show.
    const Case cases[] = {
        {"the member, unlocked", false, true, true, false, true},
        {"an administrator on their own record", true, true, true, false, true},
        {"the member, locked", false, true, false, false, false},
        {"the member after a failed load", false, true, true, true, false},
        {"an administrator acting for the member", true, false, true, false, false},
        {"anyone else", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        TripMedicalState state(viewer(ben_, c.admin, c.member));
        state.setUnlocked(c.unlocked);
        state.setLoadFailed(c.loadFailed);
        EXPECT_EQ(state.offersEditor(), c.offered) << c.who;
    }

    // Ada, signed in, on Ben's record with flags that claim she is him: the
    // editor never opens and nothing of Ben's or hers is written.
    as(ada_);
    // With both flags set and the card unlocked, the button would be offered, so what stops the
    // edit here is the check of who is signed in.
    std::unique_ptr<TripMedicalState> forged = medicalState(viewer(ben_, true, true), bensMedical());
    await(forged->editMedical());
    EXPECT_EQ(editorsOpened_, 0);
    ASSERT_EQ(banners_.size(), 1);
    EXPECT_TRUE(banners_.front().startsWith(TripMedicalState::kErrorPrefix)) << banners_.front().toStdString();
    // Both places a save writes to are checked: the trip's copy under Ben, and the medical record
    // of Ada's own that a save under her sign-in could have hit.
    EXPECT_FALSE(exists(profilePath(ben_) + s("/medical_data/data")));
    EXPECT_FALSE(exists(s("users/") + ada_ + s("/traveller_medical/data")));
}

TEST_F(TripMedicalSharingTest, ValuesThatCouldNotBeReadAreWrittenBackAsStoredAndLeftOutOfTheGroupsCopy)
{
    // Each key names the field, with the index after a dot for a list entry; the value is the
    // stored text exactly as it was, still encrypted.
    const UnreadableValues unreadable {
        {s("bloodType"), s("enc:v2:stored-blood")},
        {s("allergies.0"), s("enc:v2:stored-allergy")},
        {s("gpContact"), s("enc:v2:stored-gp")},
    };
    TripMedicalState::EditorTexts typed;
    // Each line becomes one entry, trimmed, with blank lines dropped, so this gives Latex and
    // Nuts.
    typed.allergies = s("  Latex \n\n Nuts ");
    typed.gpContact = s("Dr New");
    // Joins what was typed with what could not be read. The unreadable allergy was entry 0; with
    // two typed entries before it, it becomes entry 2, held by an empty text in the list, and its
    // key moves along to allergies.2. Without the new key the stored text would be written over
    // Latex.
    const DecryptedMedical own = TripMedicalState::medicalForSave(typed, unreadable);
    // Typed entries first, the unreadable one after them, where it now lies.
    EXPECT_EQ(own.record.allergies, (QStringList {s("Latex"), s("Nuts"), QString()}));
    EXPECT_EQ(own.unreadable.value(s("allergies.2")), s("enc:v2:stored-allergy"));
    // An emptied field keeps the stored value; a typed one replaces it.
    EXPECT_EQ(own.record.bloodType, QString());
    EXPECT_EQ(own.unreadable.value(s("bloodType")), s("enc:v2:stored-blood"));
    EXPECT_EQ(own.record.gpContact, s("Dr New"));
    EXPECT_FALSE(own.unreadable.contains(s("gpContact")));

    // The group's copy takes only what can be read. The empty entry that holds the place of the
    // unreadable allergy goes, and the blood type becomes absent instead of an empty text.
    const MedicalInfo copy = TripMedicalState::readableCopy(own);
    EXPECT_EQ(copy.allergies, (QStringList {s("Latex"), s("Nuts")}));
    EXPECT_EQ(copy.bloodType, std::nullopt);
    EXPECT_EQ(copy.gpContact, s("Dr New"));
}

TEST_F(TripMedicalSharingTest, TheEditorStaysOpenWhileItSavesAndAFailureKeepsWhatWasTyped)
{
    // A QPointer turns null once the dialog is deleted, so it can't be left dangling. The
    // responder only notes the dialog and leaves it open, and the test then presses its buttons.
    QPointer<AppDialog> shown;
    setAppDialogResponder([&](AppDialog& dialog) { shown = &dialog; });
    // The first save fails and the second succeeds.
    QStringList answers {s("disk full"), QString()};
    QList<MedicalInfo> saved;
    bool closed = false;
    const TripMedicalPrompts::SaveMedical save = [&](MedicalInfo medical) -> QCoro::Task<QString> {
        saved << medical;
        co_return answers.takeFirst();
    };
    // The editor's task ends only when the dialog closes, so awaiting it here would keep the test
    // from ever pressing a button. The lambda takes its values as parameters and captures nothing:
    // parameters are copied into the coroutine, while captures would vanish with the temporary
    // lambda at the first suspension.
    runInBackground(
        [](TripMedicalPrompts::SaveMedical write, bool* done) -> QCoro::Task<> {
            co_await showTripMedicalEditor(nullptr, bensMedical(), {}, write);
            *done = true;
        }(save, &closed),
        s("test"));
    ASSERT_TRUE(waitUntil([&] { return shown != nullptr; }));
    auto* blood = shown->findChild<ProfileField*>(s("bloodTypeField"));
    auto* conditions = shown->findChild<ProfileField*>(s("conditionsField"));
    ASSERT_TRUE(blood && conditions);
    EXPECT_EQ(conditions->text(), s("Asthma\nMigraine"));
    EXPECT_EQ(shown->findChild<QPushButton*>(s("saveButton"))->text(), s("Save"));
    blood->setText(s("AB-"));
    shown->findChild<QPushButton*>(s("saveButton"))->click();

    auto* error = shown->findChild<QLabel*>(s("saveError"));
    // isHidden() asks about the label's own state; isVisible() would also depend on whether the
    // dialog is showing on a screen.
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), s("Error saving: disk full"));
    EXPECT_FALSE(closed);
    EXPECT_EQ(blood->text(), s("AB-"));
    ASSERT_EQ(saved.size(), 1);
    // The save received the edited value, not the one the dialog was opened with.
    EXPECT_EQ(saved.front().bloodType, s("AB-"));

    // The same dialog is used again, and this time the answer is empty, which lets it close.
    shown->findChild<QPushButton*>(s("saveButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(saved.size(), 2);
}

// A chosen section replaces the trip's section completely, and one that was not chosen is left as
// it is. The profile's list of shared sections is replaced for this group only.
TEST_F(TripMedicalSharingTest, SharingCopiesTheChosenSectionsWholeAndSharingAgainListsOnlyTheNewChoice)
{
    as(ben_);
    const TravellerProfileRepository profiles;
    await(profiles.saveProfile(bensTravellerProfile()));
    // Another group's entry, there to show that sharing with this group does not disturb it.
    await(profiles.updateSharing(s("g2"), {s("insurance")}));
    // What the trip held before: a contact entered there, a passport with
    // an MRZ the profile does not have, a visa, and a validation entry.
    TripProfile before;
    before.uid = ben_;
    PassportDetails oldPassport;
    oldPassport.number = s("OLD-1");
    // The profile's passport has no MRZ, so if the sections were merged field by field, this old
    // one would survive beside the new number.
    oldPassport.mrz = s("P<OLD<<<<");
    before.passport = oldPassport;
    EmergencyContact tripOnly;
    tripOnly.id = s("t1");
    tripOnly.fullName = s("Trip Contact");
    tripOnly.phoneNumbers = {s("+1 555")};
    before.emergencyContacts = {tripOnly};
    TripVisa visa;
    visa.type = s("Tourist");
    before.visa = visa;
    const TripAdminRepository trips;
    await(trips.saveProfile(kGroup, before));
    // The mark that an administrator entered the passport is set as Ada, so the test changes
    // person for that one call and then back to Ben.
    as(ada_);
    await(trips.setAdminEnteredSections(kGroup, ben_, {s("passport")}));
    as(ben_);
    const std::optional<DecryptedRecord<TripProfile>> loaded = await(trips.getProfile(kGroup, ben_));
    ASSERT_TRUE(loaded);

    // Chosen in the reverse of the order in which the profile is expected to list them.
    std::unique_ptr<TripProfileSharingState> state = sharingState({s("emergencyContacts"), s("passport")});
    // The state works on the record the screen has loaded, together with the values that could not
    // be read, and does so only once it has been given them.
    state->setRecord(loaded->record, loaded->unreadable);
    std::optional<DecryptedRecord<TripProfile>> shared;
    QObject::connect(state.get(), &TripProfileSharingState::recordShared,
        [&](const DecryptedRecord<TripProfile>& record) { shared = record; });
    await(state->share());
    EXPECT_EQ(shareAnswer_, QString());
    EXPECT_EQ(banners_, QStringList {TripProfileSharingState::kSharedText});
    // Three sections available in the profile, each ticked at first.
    EXPECT_EQ(offered_, (TripShareSelection {{s("personalId"), true}, {s("passport"), true},
                            {s("emergencyContacts"), true}, {s("insurance"), false}, {s("accessibility"), false}}));
    // Shown by display name, not by uid.
    EXPECT_EQ(admins_, QStringList {s("Ada Obi")});

    const TripProfile stored = await(trips.getProfile(kGroup, ben_))->record;
    EXPECT_EQ(stored.passport, bensTravellerProfile().passport); // whole: the old MRZ is gone
    EXPECT_EQ(stored.emergencyContacts, bensTravellerProfile().emergencyContacts);
    EXPECT_EQ(stored.personalId, std::nullopt); // not chosen
    EXPECT_EQ(stored.visa, before.visa);
    // Sharing replaces the passport's data but keeps the validation entry Ada had set for it.
    EXPECT_EQ(stored.dataValidation.at(s("passport")), ValidationStatus::adminEntered);
    EXPECT_TRUE(stored.pendingValidation);
    ASSERT_TRUE(shared);
    // The record announced to the screen has to equal the stored one, so the screen can show it
    // without loading again.
    EXPECT_EQ(shared->record, stored);
    // In the table's order, whatever order they were chosen in.
    std::map<QString, QStringList> sharing = await(profiles.getProfile())->record.sharedWithGroups;
    EXPECT_EQ(sharing[kGroup], (QStringList {s("passport"), s("emergencyContacts")}));
    // The index operator gives an empty list for a group that is not there, so a lost entry for g2
    // would fail here.
    EXPECT_EQ(sharing[s("g2")], QStringList {s("insurance")});

    // The copied number is stored under the group's key, not Ben's own.
    const QString number = read(profilePath(ben_)).at(s("passport")).toMap().at(s("number")).toString();
    EXPECT_NE(number, s("P7654321"));
    EXPECT_EQ(open(number, FieldKeyRef::group(kGroup)).plain, s("P7654321"));
    // If the value had been copied over as it was stored in the profile, it would open here and
    // Ada could not read it below.
    EXPECT_TRUE(open(number, FieldKeyRef::own()).unreadable);
    // Ada reads it too.
    as(ada_);
    EXPECT_EQ(await(trips.getProfile(kGroup, ben_))->record.passport->number, s("P7654321"));

    // Again with only the passport: the contacts stay in the trip but leave
    // the list.
    as(ben_);
    std::unique_ptr<TripProfileSharingState> second = sharingState({s("passport")});
    // Starts from the record as it now stands in the trip; the one loaded before the first share
    // is out of date.
    second->setRecord(stored, {});
    await(second->share());
    EXPECT_EQ(shareAnswer_, QString());
    EXPECT_EQ(await(trips.getProfile(kGroup, ben_))->record.emergencyContacts, bensTravellerProfile().emergencyContacts);
    sharing = await(profiles.getProfile())->record.sharedWithGroups;
    EXPECT_EQ(sharing[kGroup], QStringList {s("passport")});
    EXPECT_EQ(sharing[s("g2")], QStringList {s("insurance")});
}

// Three things stop a share before the consent dialog opens: no profile to copy from, a record
// that failed to load, and a signed-in person who is not the member. offered_ stays empty through
// the whole test because the dialog is never reached.
TEST_F(TripMedicalSharingTest, SharingStartsOnlyFromALoadedRecordAndAProfileTheMemberHas)
{
    as(ben_);
    // No profile yet.
    std::unique_ptr<TripProfileSharingState> state = sharingState({s("passport")});
    await(state->share());
    EXPECT_EQ(banners_, QStringList {TripProfileSharingState::kNoProfileText});
    EXPECT_TRUE(offered_.empty());

    // A failed load: the banner is disabled and says so; a share started
    // anyway asks nothing and writes nothing.
    const TravellerProfileRepository profiles;
    await(profiles.saveProfile(bensTravellerProfile()));
    // The banner is a separate widget with its own load flag, so the failure is set on it and on
    // the state.
    TripShareBanner banner(kGroup, ben_);
    banner.setLoadFailed(true);
    EXPECT_FALSE(banner.isEnabled());
    EXPECT_EQ(banner.lineText(), s("Could not load; retry"));
    banners_.clear();
    state->setLoadFailed(true);
    await(state->share());
    EXPECT_TRUE(offered_.empty());
    // The trip record itself must not exist, so a share that wrote even an empty record would be
    // caught.
    EXPECT_FALSE(exists(profilePath(ben_)));
    banner.setLoadFailed(false);
    EXPECT_TRUE(banner.isEnabled());
    EXPECT_EQ(banner.lineText(), s("Copy your traveller profile data into this group."));

    // Ada cannot share into Ben's record, whatever the screen was told.
    as(ada_);
    banners_.clear();
    // Lifts the stop from the failed load, so that what refuses the share below is the check of
    // who is signed in.
    state->setLoadFailed(false);
    await(state->share());
    EXPECT_TRUE(offered_.empty());
    ASSERT_EQ(banners_.size(), 1);
    // Only the prefix is compared, since the rest of the text comes from the error.
    EXPECT_TRUE(banners_.front().startsWith(TripProfileSharingState::kErrorPrefix));
    EXPECT_FALSE(exists(profilePath(ben_)));
}

TEST_F(TripMedicalSharingTest, TheConsentDialogOffersOnlyWhatIsAvailableAndKeepsTheChoicesWhenTheShareFails)
{
    // All five sections are listed even when none can be shared; the flag says whether the profile
    // has something for it.
    const TripShareSelection nothing {{s("personalId"), false}, {s("passport"), false},
        {s("emergencyContacts"), false}, {s("insurance"), false}, {s("accessibility"), false}};
    {
        // Built without being shown and without a parent, so the test owns it and has to delete
        // it.
        std::unique_ptr<AppDialog> empty(buildTripShareConsentDialog(nullptr, nothing, {}, {}));
        for (QCheckBox* box : empty->findChildren<QCheckBox*>()) {
            EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
            EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        }
        EXPECT_FALSE(empty->findChild<QPushButton*>(s("shareButton"))->isEnabled());
        EXPECT_TRUE(empty->findChildren<QWidget*>(s("shareAdminRow")).isEmpty());
    }

    // Three sections are available, and these start ticked; emergency contacts and insurance are
    // greyed out.
    const TripShareSelection some {{s("personalId"), true}, {s("passport"), true}, {s("emergencyContacts"), false},
        {s("insurance"), false}, {s("accessibility"), true}};
    QStringList answers {s("network down"), QString()};
    QList<QStringList> asked;
    // Captures by reference, so the test has to see the dialog closed before it ends and these
    // variables go.
    const TripSharePrompts::Share share = [&](QStringList sections) -> QCoro::Task<QString> {
        asked << sections;
        co_return answers.takeFirst();
    };
    QPointer<AppDialog> shown;
    setAppDialogResponder([&](AppDialog& dialog) { shown = &dialog; });
    bool closed = false;
    runInBackground(
        [](TripSharePrompts::Share write, TripShareSelection available, QStringList admins, bool* done) -> QCoro::Task<> {
            co_await showTripShareConsentDialog(nullptr, available, admins, write);
            *done = true;
        }(share, some, QStringList {s("Ada"), s("Zed")}, &closed),
        s("test"));
    ASSERT_TRUE(waitUntil([&] { return shown != nullptr; }));
    EXPECT_EQ(shown->title(), s("Share with this Trip"));
    EXPECT_EQ(shown->findChildren<QWidget*>(s("shareAdminRow")).size(), 2);
    auto* passport = shown->findChild<QCheckBox*>(s("share_passport"));
    auto* contacts = shown->findChild<QCheckBox*>(s("share_emergencyContacts"));
    EXPECT_EQ(passport->text(), s("Passport & Documents"));
    EXPECT_FALSE(contacts->isEnabled());
    // Leaves personalId and accessibility ticked, the two sections the first call is expected to
    // ask for.
    passport->setChecked(false);
    auto* confirm = shown->findChild<QPushButton*>(s("shareButton"));
    confirm->click();
    auto* error = shown->findChild<QLabel*>(s("saveError"));
    ASSERT_TRUE(waitUntil([&] { return !error->isHidden(); }));
    EXPECT_EQ(error->text(), s("Error saving: network down"));
    EXPECT_FALSE(closed);
    // After a failure the boxes stay as the member left them and are not reset to all that is
    // available.
    EXPECT_FALSE(passport->isChecked());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front(), (QStringList {s("personalId"), s("accessibility")}));

    // Nothing ticked: nothing to share.
    shown->findChild<QCheckBox*>(s("share_personalId"))->setChecked(false);
    shown->findChild<QCheckBox*>(s("share_accessibility"))->setChecked(false);
    EXPECT_FALSE(confirm->isEnabled());
    // Ticking one box makes the button usable again. The second answer is empty, so the dialog
    // closes, and only the passport is asked for.
    passport->setChecked(true);
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(asked.back(), QStringList {s("passport")});
}

} // namespace trip_medical_sharing_test
