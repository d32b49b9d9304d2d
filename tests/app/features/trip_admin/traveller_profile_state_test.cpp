// The traveller profile screen's rules without its widgets: loading, the
// account's basic details, the unlock, what a save builds and stores, the
// passport scan, the question before leaving, the contact list written at
// once, and values this computer could not decrypt going back as stored.

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "tests/app/features/trip_admin/traveller_profile_fake.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace traveller_profile_state_test {

using namespace orvello;
using namespace traveller_profile_fake;
using testing_support::await;
using testing_support::waitUntil;
using F = TravellerTextField;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// These samples carry just enough leading bytes for their type to be recognised. The PNG and JPEG
// come from hex because they contain zero bytes, at which a plain string literal would be cut
// short.
const QByteArray kPngBytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(32, '\0');
const QByteArray kPdfBytes = QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
const QByteArray kJpegBytes = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000") + QByteArray(16, '\0');

// Tests the state with no widgets at all. openWith() brings it to the point where edits count, a
// test then edits and saves, and the results are read from world_, banners_ and leaveAsks_.
class TravellerProfileStateTest : public ::testing::Test {
protected:
    void SetUp() override { makeState(); }

    // Builds a fresh state on the same world and drops the one before. Tests call it again midway
    // to start over, but world_, banners_ and the counters are not reset, so earlier saves stay
    // recorded.
    void makeState()
    {
        state_ = std::make_unique<TravellerProfileState>(world_.backend());
        TravellerProfilePrompts prompts;
        prompts.showBanner = [this](BannerRequest request) { banners_.push_back(std::move(request)); };
        prompts.askLeave = [this]() -> QCoro::Task<TravellerLeaveChoice> {
            ++leaveAsks_;
            // Read at the moment of asking, so a test sets leaveChoice_ just before each
            // mayLeave().
            const TravellerLeaveChoice choice = leaveChoice_;
            co_return choice;
        };
        prompts.pickScan = [this]() -> QCoro::Task<std::optional<PickedFile>> {
            // A copy, so picked_ keeps its file for later uploads until a test changes or resets
            // it.
            std::optional<PickedFile> picked = picked_;
            co_return picked;
        };
        state_->setPrompts(std::move(prompts));
    }

    // Opens with `profile` delivered and the fields watched.
    void openWith(const std::optional<TravellerProfile>& profile, UnreadableValues unreadable = {})
    {
        // start() makes the subscription, so it has to come before the delivery. Without a profile
        // the loading limit is called directly, which spares the eight seconds of waiting.
        state_->start();
        if (profile)
            world_.deliver(*profile, std::move(unreadable));
        else
            state_->loadingLimitReached();
        // Edits count only once the state is watching. A failed ASSERT in a helper ends the helper
        // alone, so the calling test would run on.
        ASSERT_TRUE(waitUntil([this] { return state_->isWatching(); }));
    }

    QStringList bannerTexts() const
    {
        QStringList texts;
        for (const BannerRequest& b : banners_)
            texts << b.text;
        return texts;
    }

    // Needs at least one save, as back() on an empty list is undefined. Tests check the save's
    // result or the list's size first.
    const TravellerProfile& lastSavedProfile() const { return world_.savedProfiles.back().first; }

    // Declared before state_, so the world outlives the state whose backend it made.
    FakeTravellerWorld world_;
    std::unique_ptr<TravellerProfileState> state_;
    std::vector<BannerRequest> banners_;
    TravellerLeaveChoice leaveChoice_ = TravellerLeaveChoice::cancel;
    int leaveAsks_ = 0;
    std::optional<PickedFile> picked_;
};

TEST_F(TravellerProfileStateTest, LoadingEndsAtTheFirstProfileOrAfterEightSecondsWithAnEmptyForm)
{
    // Pins the limit itself. The elapsed time is never tested, as loadingLimitReached() is called
    // by hand.
    EXPECT_EQ(TravellerProfileState::kLoadingLimitMs, 8000);
    state_->start();
    EXPECT_TRUE(state_->isLoading());
    EXPECT_EQ(world_.subscriptions, 1);
    world_.deliver(fullTravellerProfile());
    EXPECT_FALSE(state_->isLoading());
    EXPECT_TRUE(state_->isFilled());
    EXPECT_EQ(state_->text(F::fullLegalName), s("Ada Lovelace"));
    // Filling must not look like an edit, so watching is still off right after the delivery and
    // comes on only while the wait below runs.
    EXPECT_FALSE(state_->isWatching()) << "watching starts after the filled values are shown";
    EXPECT_TRUE(waitUntil([this] { return state_->isWatching(); }));

    // No profile stored: the limit ends the loading with an empty form.
    makeState();
    state_->start();
    EXPECT_TRUE(state_->isLoading());
    state_->loadingLimitReached();
    EXPECT_FALSE(state_->isLoading());
    EXPECT_FALSE(state_->isFilled());
    // An empty form has no filled values to show first, so watching is on at once, unlike after a
    // delivery.
    EXPECT_TRUE(state_->isWatching());
    state_->editText(F::nationality, s("Irish"));
    EXPECT_TRUE(state_->hasChanges());
    // A profile that arrives later still fills the form once, without a
    // second watch.
    world_.deliver(fullTravellerProfile());
    // Neither the expired limit nor the edit made meanwhile keeps the late profile from being
    // taken.
    EXPECT_TRUE(state_->isFilled());
}

// Each row opens a new form for the same account. A stored name such as "Augusta Ada King" wins
// over the account's "Ada L.", while the email, stored in no row, comes from the account each
// time.
TEST_F(TravellerProfileStateTest, TheAccountFillsNamePhoneAndEmailOnlyWhereTheyAreEmpty)
{
    struct Case {
        const char* what;
        std::optional<QString> storedName;
        std::optional<QString> storedPhone;
        QString userPhone;
        QString name, phone, email;
    };
    const std::vector<Case> cases = {
        {"empty form", std::nullopt, std::nullopt, s("+1 555 0100"), s("Ada L."), s("+1 555 0100"), s("ada@example.org")},
        {"stored name and phone kept", s("Augusta Ada King"), s("+44 1"), s("+1 555 0100"), s("Augusta Ada King"), s("+44 1"),
            s("ada@example.org")},
        {"an empty account phone fills nothing", std::nullopt, std::nullopt, QString(), s("Ada L."), QString(),
            s("ada@example.org")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeState();
        User user(s("me"), s("ada@example.org"), s("ada@example.org"));
        user.displayName = s("Ada L.");
        user.phoneNumber = c.userPhone;
        world_.user = user;
        std::optional<TravellerProfile> profile;
        // Rows without a stored name or phone leave `profile` empty, so they open through the
        // loading limit and not through a delivery.
        if (c.storedName || c.storedPhone) {
            TravellerProfile p;
            PersonalId personal;
            personal.fullLegalName = c.storedName.value_or(QString());
            personal.phone = c.storedPhone;
            p.personalId = personal;
            profile = p;
        }
        openWith(profile);
        // The account's details may arrive after the form opens. The email is the one to wait for:
        // it is filled in all the rows, while the phone stays empty in the last one.
        ASSERT_TRUE(waitUntil([this] { return !state_->text(F::email).isEmpty(); }));
        EXPECT_EQ(state_->text(F::fullLegalName), c.name);
        EXPECT_EQ(state_->text(F::phone), c.phone);
        EXPECT_EQ(state_->text(F::email), c.email);
        EXPECT_FALSE(state_->hasChanges()) << "the account's details are no edit";
    }
}

TEST_F(TravellerProfileStateTest, OpeningWithinTheWindowShowsEverythingAtOnceWithoutACheck)
{
    // Set before start(), so the state finds itself unlocked on opening and has no reason to
    // authenticate.
    world_.unlocked = true;
    world_.storedMedical = DecryptedMedical {fullMedicalRecord(), {}};
    openWith(fullTravellerProfile());
    EXPECT_TRUE(state_->isUnlocked());
    // Zero asks shows that the values below came from the open window and not from a check that
    // happened to succeed.
    EXPECT_EQ(world_.authAsks, 0);
    EXPECT_EQ(state_->text(F::passportNumber), s("925076473"));
    EXPECT_EQ(state_->text(F::mrz), s("P<GBRLOVELACE<<ADA<<<<<<<<<<<<<<<<<<<<<<<<<<"));
    // Lists become text in two ways: allergies take one line each, while dietary requirements are
    // joined with a comma and a space.
    EXPECT_EQ(state_->text(F::allergies), s("Penicillin\nPeanuts"));
    EXPECT_EQ(state_->text(F::bloodType), s("O+"));
    EXPECT_EQ(state_->text(F::dietary), s("Vegetarian, No nuts"));
    EXPECT_EQ(state_->issueDate(), QDate(2020, 5, 4));
    EXPECT_TRUE(state_->mobilityAssistance());
    EXPECT_FALSE(state_->hasChanges());
}

TEST_F(TravellerProfileStateTest, UnlockingFillsTheHiddenValuesAndLeavingUntouchedAsksNothing)
{
    world_.storedMedical = DecryptedMedical {fullMedicalRecord(), {}};
    openWith(fullTravellerProfile());
    // Locked, the field holds the mask and not the number. A save therefore has to tell the mask
    // from a typed value.
    EXPECT_EQ(state_->text(F::passportNumber), kMaskedValue);
    EXPECT_EQ(state_->text(F::mrz), kMaskedValue);
    EXPECT_EQ(world_.medicalReads, 0) << "nothing medical is read while locked";

    // The refusal comes first, to show that it changes nothing: still locked, still masked, and no
    // banner.
    world_.authAnswer = false;
    EXPECT_FALSE(await(state_->unlock()));
    EXPECT_FALSE(state_->isUnlocked());
    EXPECT_EQ(state_->text(F::passportNumber), kMaskedValue);
    EXPECT_TRUE(banners_.empty()) << "a refusal shows no message";

    world_.authAnswer = true;
    EXPECT_TRUE(await(state_->unlock()));
    EXPECT_TRUE(state_->isUnlocked());
    EXPECT_EQ(state_->text(F::passportNumber), s("925076473"));
    EXPECT_EQ(state_->text(F::conditions), s("Asthma"));
    EXPECT_EQ(world_.medicalReads, 1);
    // The unlock replaces masks with real values while edits are already being watched. If that
    // counted as a change, leaving an untouched form would ask.
    EXPECT_FALSE(state_->hasChanges());
    EXPECT_TRUE(await(state_->mayLeave()));
    EXPECT_EQ(leaveAsks_, 0);

    // Unlocked already: a tab's unlock asks nothing again.
    EXPECT_TRUE(await(state_->unlock()));
    // The refusal and the success make two asks. The third unlock() returns true without adding
    // one.
    EXPECT_EQ(world_.authAsks, 2);
}

// A locked form shows only masks for the passport, so the save takes that section from the stored
// profile and leaves the medical record alone.
TEST_F(TravellerProfileStateTest, SavingWhileLockedKeepsTheStoredPassportAndWritesNoMedicalRecord)
{
    openWith(fullTravellerProfile());
    // The spaces around the word are there to be trimmed: "Irish" is what gets saved.
    state_->editText(F::nationality, s(" Irish "));
    ASSERT_TRUE(await(state_->save()));
    ASSERT_EQ(world_.savedProfiles.size(), 1u);
    EXPECT_EQ(lastSavedProfile().passport, fullTravellerProfile().passport);
    EXPECT_EQ(lastSavedProfile().personalId->nationality, s("Irish"));
    // The groups were not edited here. They have to be carried over from the stored profile, or a
    // save would drop the sharing.
    EXPECT_EQ(lastSavedProfile().sharedWithGroups, fullTravellerProfile().sharedWithGroups);
    EXPECT_TRUE(world_.savedMedical.empty());
    EXPECT_EQ(bannerTexts(), QStringList {s("Traveller profile saved.")});
    EXPECT_EQ(banners_.back().duration, std::chrono::milliseconds(4000));
    EXPECT_FALSE(state_->hasChanges());
    EXPECT_FALSE(state_->isBusy());
}

TEST_F(TravellerProfileStateTest, AnUnlockedSaveStoresTheMedicalRecordEvenWithoutConditions)
{
    world_.unlocked = true;
    openWith(std::nullopt);
    state_->editText(F::bloodType, s(" AB- "));
    // Split at line breaks, trimmed and with blank lines dropped, this leaves two entries, "Latex"
    // and "Shellfish".
    state_->editText(F::allergies, s("Latex\n\n  Shellfish  \n"));
    ASSERT_TRUE(await(state_->save()));
    ASSERT_EQ(world_.savedMedical.size(), 1u);
    const MedicalInfo& medical = world_.savedMedical.back().first;
    // Having no conditions must not keep the record from being written, since the blood type and
    // allergies would be lost with it.
    EXPECT_TRUE(medical.conditions.isEmpty());
    EXPECT_EQ(medical.allergies, (QStringList {s("Latex"), s("Shellfish")}));
    EXPECT_EQ(medical.bloodType, s("AB-"));
    // An empty contact is saved as no value and not as an empty string.
    EXPECT_EQ(medical.gpContact, std::nullopt);
    // Nothing personal was typed: no personal section; no passport either.
    EXPECT_EQ(lastSavedProfile().personalId, std::nullopt);
    EXPECT_EQ(lastSavedProfile().passport, std::nullopt);
    // The accessibility section is written although nothing in it was touched, unlike the personal
    // and passport sections above.
    ASSERT_TRUE(lastSavedProfile().accessibility.has_value());
}

TEST_F(TravellerProfileStateTest, APassportWithoutMrzShowsAnEmptyFieldAndSavesNone)
{
    world_.unlocked = true;
    TravellerProfile profile = fullTravellerProfile();
    // No MRZ at all, which differs from an empty one: an empty string is how a value that could
    // not be decrypted arrives.
    profile.passport->mrz.reset();
    openWith(profile);
    EXPECT_EQ(state_->text(F::mrz), QString());
    ASSERT_TRUE(await(state_->save()));
    ASSERT_TRUE(lastSavedProfile().passport.has_value());
    // The empty field must go back as no value. An empty string here would store an MRZ that never
    // existed.
    EXPECT_EQ(lastSavedProfile().passport->mrz, std::nullopt);
    EXPECT_EQ(lastSavedProfile().passport->number, s("925076473"));
}

// Two emptied fields end differently. The number falls back to the stored 925076473, so the
// passport is never saved without one, while the MRZ is optional and emptying it removes it.
TEST_F(TravellerProfileStateTest, AnEmptiedPassportNumberKeepsTheStoredOneAndSavesTheOtherEdits)
{
    world_.unlocked = true;
    openWith(fullTravellerProfile());
    state_->editText(F::passportNumber, QString());
    state_->editText(F::countryOfIssue, s(" Ireland "));
    state_->editText(F::mrz, QString());
    state_->pickExpiryDate(QDate(2031, 1, 2));
    ASSERT_TRUE(await(state_->save()));
    // Refers into world_.savedProfiles, so it is read in full before the second save below adds to
    // that list.
    const std::optional<PassportDetails>& saved = lastSavedProfile().passport;
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->number, s("925076473"));
    EXPECT_EQ(saved->countryOfIssue, s("Ireland"));
    EXPECT_EQ(saved->mrz, std::nullopt);
    EXPECT_EQ(saved->expiryDate->date(), QDate(2031, 1, 2));
    // The scan path was not touched, so it has to survive the rebuilding of the passport from the
    // form.
    EXPECT_EQ(saved->scanStoragePath, s("traveller_documents/me/passport.jpg"));

    // With no passport stored and nothing typed, none is made.
    makeState();
    world_.unlocked = true;
    openWith(std::nullopt);
    ASSERT_TRUE(await(state_->save()));
    // The world still holds the first save. lastSavedProfile() reads the newest one, made by the
    // fresh state.
    EXPECT_EQ(lastSavedProfile().passport, std::nullopt);
}

TEST_F(TravellerProfileStateTest, AnIssueDateSetsTheExpiryTenYearsOnOnlyWhenThereIsNone)
{
    struct Case {
        QDate issue;
        std::optional<QDate> expiryBefore;
        QDate expiryAfter;
    };
    // The second row starts on 29 February, which 2034 does not have, so the expiry becomes 1
    // March 2034. In the third row the expiry of 30 June 2029 is already there and stays.
    const std::vector<Case> cases = {
        {QDate(2024, 3, 1), std::nullopt, QDate(2034, 3, 1)},
        {QDate(2024, 2, 29), std::nullopt, QDate(2034, 3, 1)},
        {QDate(2024, 3, 1), QDate(2029, 6, 30), QDate(2029, 6, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.issue.toString(Qt::ISODate).toStdString());
        makeState();
        world_.unlocked = true;
        openWith(std::nullopt);
        // The expiry has to be picked before the issue date. In the other order the issue date
        // would have filled it already.
        if (c.expiryBefore)
            state_->pickExpiryDate(*c.expiryBefore);
        state_->pickIssueDate(c.issue);
        EXPECT_EQ(state_->issueDate(), c.issue);
        EXPECT_EQ(state_->expiryDate(), c.expiryAfter);
        EXPECT_TRUE(state_->hasChanges());
    }
}

TEST_F(TravellerProfileStateTest, DietaryRequirementsAreSavedTrimmedWithoutEmptyParts)
{
    openWith(std::nullopt);
    // Splitting at the commas gives six parts, three of them empty or blank. Trimming and dropping
    // those leaves vegan, gluten-free and halal.
    state_->editText(F::dietary, s("  vegan ,, gluten-free , ,  halal,"));
    state_->setMedicationInHandLuggage(true);
    ASSERT_TRUE(await(state_->save()));
    // The form was opened locked, which shows that the accessibility section can be edited and
    // saved without an unlock.
    ASSERT_TRUE(lastSavedProfile().accessibility.has_value());
    EXPECT_EQ(lastSavedProfile().accessibility->dietaryRequirements, (QStringList {s("vegan"), s("gluten-free"), s("halal")}));
    EXPECT_TRUE(lastSavedProfile().accessibility->medicationInHandLuggage);
    // A text left untouched is saved as no value.
    EXPECT_EQ(lastSavedProfile().accessibility->languageNeeds, std::nullopt);
}

TEST_F(TravellerProfileStateTest, TheScanIsUploadedUnderItsLowerCasedExtensionAndTheTypeItsBytesSay)
{
    struct Case {
        const char* picked;
        QByteArray bytes;
        QString fileName;
        QString contentType;
    };
    // The picked name supplies only the extension, in lower case, and the rest becomes "passport".
    // The extension is not normalised otherwise: "photo.jpeg" stays .jpeg.
    const std::vector<Case> cases = {
        {"Scan.PNG", kPngBytes, s("passport.png"), s("image/png")},
        {"passport-2024.PDF", kPdfBytes, s("passport.pdf"), s("application/pdf")},
        {"photo.jpeg", kJpegBytes, s("passport.jpeg"), s("image/jpeg")},
    };
    // One state serves the three uploads, so each scan after the first replaces the one before.
    openWith(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        picked_ = PickedFile {s(c.picked), QString(), c.bytes};
        await(state_->uploadScan());
        ASSERT_FALSE(world_.uploads.empty());
        EXPECT_EQ(world_.uploads.back().fileName, c.fileName);
        EXPECT_EQ(world_.uploads.back().contentType, c.contentType);
        EXPECT_EQ(world_.uploads.back().bytes, c.bytes);
    }
    // The state keeps the path the backend returned for the upload and does not build one itself.
    EXPECT_EQ(state_->scanPath(), world_.uploadedPath);
    EXPECT_TRUE(state_->hasChanges());
    EXPECT_FALSE(state_->isBusy());
}

TEST_F(TravellerProfileStateTest, ACancelledEmptyForeignOrFailedUploadLeavesTheScanAsItWas)
{
    world_.unlocked = true;
    openWith(fullTravellerProfile());
    // The stored scan's path, against which the checks at the end show that no attempt replaced or
    // cleared it.
    const QString before = state_->scanPath();
    // The picker's empty answer stands for a cancelled choice. This, the text file and the empty
    // file must all stop before the backend, so no upload is recorded.
    picked_.reset();
    await(state_->uploadScan());
    picked_ = PickedFile {s("notes.txt"), QString(), QByteArray("hello")};
    await(state_->uploadScan());
    picked_ = PickedFile {s("empty.png"), QString(), QByteArray()};
    await(state_->uploadScan());
    EXPECT_TRUE(world_.uploads.empty());

    // The last attempt has a valid picture and gets as far as the backend, which fails it.
    world_.failUpload = s("storage is full");
    picked_ = PickedFile {s("scan.png"), QString(), kPngBytes};
    await(state_->uploadScan());
    EXPECT_EQ(state_->scanPath(), before);
    // The failure must also end the busy state, or the form would stay blocked after it.
    EXPECT_FALSE(state_->isBusy());
    EXPECT_FALSE(state_->hasChanges());
    EXPECT_TRUE(banners_.empty()) << "a failed upload shows no message";
}

TEST_F(TravellerProfileStateTest, LeavingWithChangesAsksAndSaveClosesOnlyOnceTheSaveSucceeded)
{
    openWith(std::nullopt);
    EXPECT_TRUE(await(state_->mayLeave()));
    EXPECT_EQ(leaveAsks_, 0) << "nothing changed: leaves at once";

    state_->editText(F::gender, s("F"));
    leaveChoice_ = TravellerLeaveChoice::cancel;
    EXPECT_FALSE(await(state_->mayLeave()));
    // Discard lets the screen go but does not undo the edit. The state lives on here, so the next
    // mayLeave() finds the change and asks again.
    leaveChoice_ = TravellerLeaveChoice::discard;
    EXPECT_TRUE(await(state_->mayLeave()));
    EXPECT_TRUE(world_.savedProfiles.empty());

    world_.failSave = s("the store cannot be reached");
    leaveChoice_ = TravellerLeaveChoice::save;
    // Save as the answer allows leaving only if the save succeeds, so its failure has to come back
    // as false.
    EXPECT_FALSE(await(state_->mayLeave())) << "a failed save keeps the screen";
    EXPECT_EQ(bannerTexts().back(), s("Error saving: the store cannot be reached"));
    EXPECT_TRUE(state_->hasChanges());
    EXPECT_FALSE(state_->isBusy());

    world_.failSave.reset();
    EXPECT_TRUE(await(state_->mayLeave()));
    EXPECT_EQ(world_.savedProfiles.size(), 1u);
    // Cancel, discard, the failed save and the good one make four. The untouched form at the start
    // asked nothing.
    EXPECT_EQ(leaveAsks_, 4);
}

// A save writes the profile first and the medical record second, with no undoing of the first if
// the second fails. The profile is therefore stored although save() returns false.
TEST_F(TravellerProfileStateTest, AFailedMedicalWriteIsShownAfterTheProfileWasStored)
{
    world_.unlocked = true;
    openWith(fullTravellerProfile());
    state_->editText(F::conditions, s("Asthma"));
    world_.failMedical = s("no field key loaded");
    EXPECT_FALSE(await(state_->save()));
    EXPECT_EQ(world_.savedProfiles.size(), 1u);
    EXPECT_EQ(bannerTexts().back(), s("Error saving: no field key loaded"));
    // Still marked as changed, so leaving asks and another save can write the medical part.
    EXPECT_TRUE(state_->hasChanges());
}

TEST_F(TravellerProfileStateTest, ANewContactListIsStoredAtOnceAndAFailedWriteIsShownAndKeptForTheSave)
{
    openWith(fullTravellerProfile());
    std::vector<EmergencyContact> contacts = state_->contacts();
    EmergencyContact added;
    added.id = s("1700000000002");
    added.fullName = s("Mary Somerville");
    added.relationship = s("Friend");
    contacts.push_back(added);

    // Returns before the write has finished, so the test waits for the fake to record it.
    state_->replaceContacts(contacts);
    ASSERT_TRUE(waitUntil([this] { return world_.contactWrites.size() == 1; }));
    EXPECT_EQ(world_.contactWrites.back().first, contacts);
    EXPECT_EQ(state_->contacts(), contacts);
    // The list was written outside a save, so it must not make the form look edited.
    EXPECT_FALSE(state_->hasChanges()) << "a stored list is no unsaved change";

    world_.failContacts = s("the store cannot be reached");
    // Removes the contact that was stored first, so the list differs from the one just written and
    // the failed write leaves something unsaved.
    contacts.erase(contacts.begin());
    state_->replaceContacts(contacts);
    // No banner appeared for the successful write, so the first one to arrive belongs to the
    // failure.
    ASSERT_TRUE(waitUntil([this] { return !banners_.empty(); }));
    EXPECT_EQ(bannerTexts().back(), s("Error saving emergency contacts: the store cannot be reached"));
    EXPECT_TRUE(banners_.back().error);
    // The failed list stays on screen as an unsaved change, and that is what lets the ordinary
    // save store it.
    EXPECT_TRUE(state_->hasChanges());
    ASSERT_TRUE(await(state_->save()));
    EXPECT_EQ(lastSavedProfile().emergencyContacts, contacts) << "the next save stores the list shown";
}

TEST_F(TravellerProfileStateTest, ValuesThatCouldNotBeDecryptedShowEmptyAndGoBackAsStored)
{
    world_.unlocked = true;
    TravellerProfile profile = fullTravellerProfile();
    profile.passport->number = QString();
    profile.passport->mrz = QString();
    profile.emergencyContacts.front().phoneNumbers = {QString()};
    // The keys are paths into the profile. The last one names the contact by its id and then the
    // position of the phone number in its list.
    const UnreadableValues profileUnreadable {{s("passport.number"), s("v2:AAAA")}, {s("passport.mrz"), s("v2:BBBB")},
        {s("emergencyContacts.1700000000000.phoneNumbers.0"), s("v2:CCCC")}};
    MedicalInfo medical = fullMedicalRecord();
    // The second condition is the unreadable one, matching the key "conditions.1" below, as
    // positions count from zero.
    medical.conditions = {s("Asthma"), QString()};
    medical.bloodType = QString();
    const UnreadableValues medicalUnreadable {{s("conditions.1"), s("v2:DDDD")}, {s("bloodType"), s("v2:EEEE")}};
    world_.storedMedical = DecryptedMedical {medical, medicalUnreadable};
    openWith(profile, profileUnreadable);
    // The medical record arrives on its own read, so its fields are checked only once it is there.
    ASSERT_TRUE(waitUntil([this] { return state_->medical().has_value(); }));

    EXPECT_EQ(state_->text(F::passportNumber), QString());
    EXPECT_TRUE(state_->isUnreadable(F::passportNumber));
    EXPECT_TRUE(state_->isUnreadable(F::mrz));
    EXPECT_TRUE(state_->isUnreadable(F::bloodType));
    EXPECT_TRUE(state_->isUnreadable(F::conditions));
    // Being unreadable is decided field by field: allergies and the country of issue came through
    // decrypted.
    EXPECT_FALSE(state_->isUnreadable(F::allergies));
    EXPECT_FALSE(state_->isUnreadable(F::countryOfIssue));

    // An edit beside the unreadable number has the passport rebuilt from the form, which is when
    // the stored texts could get lost.
    state_->editText(F::countryOfIssue, s("Ireland"));
    ASSERT_TRUE(await(state_->save()));
    const auto& [savedProfile, sentProfileMap] = world_.savedProfiles.back();
    // The map goes back unchanged with the save. The empty strings alone would not say which
    // stored text each of them stands for.
    EXPECT_EQ(sentProfileMap, profileUnreadable);
    ASSERT_TRUE(savedProfile.passport.has_value());
    EXPECT_EQ(savedProfile.passport->number, QString()) << "left empty: the stored text is written back";
    EXPECT_EQ(savedProfile.passport->mrz, QString()) << "kept as a value, so it goes back too";
    EXPECT_EQ(savedProfile.passport->countryOfIssue, s("Ireland"));
    EXPECT_EQ(savedProfile.emergencyContacts, profile.emergencyContacts);
    const auto& [savedMedical, sentMedicalMap] = world_.savedMedical.back();
    EXPECT_EQ(sentMedicalMap, medicalUnreadable);
    // Blank lines are dropped from a typed list, but here that would break the link between the
    // entry and its key "conditions.1".
    EXPECT_EQ(savedMedical.conditions, (QStringList {s("Asthma"), QString()})) << "the unreadable entry keeps its place";
    EXPECT_EQ(savedMedical.bloodType, QString());

    // A contact write hands the same map back.
    state_->replaceContacts(state_->contacts());
    ASSERT_TRUE(waitUntil([this] { return !world_.contactWrites.empty(); }));
    EXPECT_EQ(world_.contactWrites.back().second, profileUnreadable);
}

// After the first fill a newer profile is only remembered. The next save then combines the two:
// fields of the form come from what is shown, and what the form does not hold comes from the
// newest profile.
TEST_F(TravellerProfileStateTest, ALaterProfileFromAnotherComputerIsKeptWithoutRefillingTheForm)
{
    openWith(fullTravellerProfile());
    state_->editText(F::nationality, s("Irish"));
    TravellerProfile elsewhere = fullTravellerProfile();
    elsewhere.personalId->nationality = s("French");
    elsewhere.sharedWithGroups = {{s("g2"), {s("insurance")}}};
    // Arrives through the same subscription while an edit is open, as a change made elsewhere
    // would.
    world_.deliver(elsewhere);
    EXPECT_EQ(state_->text(F::nationality), s("Irish")) << "the field being edited stays";
    EXPECT_EQ(state_->latestProfile(), elsewhere);
    ASSERT_TRUE(await(state_->save()));
    // The sharing comes from the later profile, so a save here does not undo what the other
    // computer stored.
    EXPECT_EQ(lastSavedProfile().sharedWithGroups, elsewhere.sharedWithGroups);
    // For a field of the form the typed value wins, so "French" from the other computer is
    // overwritten.
    EXPECT_EQ(lastSavedProfile().personalId->nationality, s("Irish"));
}

TEST_F(TravellerProfileStateTest, ASaveStillRunningWhenTheScreenClosesCompletesWithWhatItShowed)
{
    openWith(std::nullopt);
    state_->editText(F::fullLegalName, s("Ada"));
    // Holds the save inside the backend, so the state can be destroyed in the middle of it.
    world_.saveGate = std::make_shared<testing_support::TestGate>();
    bool done = false;
    // Takes the task by value and the flag by reference as parameters, and captures nothing. The
    // lambda object dies at the end of this statement, while the coroutine's parameters live on in
    // its frame.
    [](QCoro::Task<bool> save, bool& finished) -> QCoro::Task<> {
        static_cast<void>(co_await std::move(save));
        finished = true;
    }(state_->save(), done);
    // Checked without waiting: the save has already started and is held at the gate.
    EXPECT_TRUE(state_->isBusy());
    // Closes the screen's state under the running save, which from here on may use only what it
    // took with it.
    state_.reset();
    world_.saveGate->open();
    // `done` is a local that the coroutine writes to, so the test must not end before the save has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(world_.savedProfiles.size(), 1u);
    EXPECT_EQ(lastSavedProfile().personalId->fullLegalName, s("Ada"));
    // The save succeeded, but with the state gone there is no screen left to announce it on.
    EXPECT_TRUE(banners_.empty());
}

TEST_F(TravellerProfileStateTest, TheKeyExportAsksAndShowsNothing)
{
    openWith(std::nullopt);
    await(state_->exportKey());
    // The state only passes the request on to the backend. It adds no banner of its own, not even
    // on success.
    EXPECT_EQ(world_.keyExports, 1);
    EXPECT_TRUE(banners_.empty());
}

} // namespace

} // namespace traveller_profile_state_test
