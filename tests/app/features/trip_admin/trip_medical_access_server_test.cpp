// The emergency read of a member's medical copy from their trip record's
// medical card, on a real server on 127.0.0.1 with its own rules. Amy
// administers the trip "Lisbon"; Ben and Cy are its members; Eve is in
// nothing. Only Amy's read goes through; the server logs it with its own
// time, and Ben is told once per read that found his copy.

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/screens/trip_medical_section.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/trip_encryption_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_medical_access_server_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using docstore::Value;
using testing_support::await;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kGroup = QStringLiteral("g1");
const QString kBase = QStringLiteral("groups/g1");

MedicalInfo bensMedical()
{
    MedicalInfo m;
    m.conditions = {s("Type 1 diabetes")};
    m.allergies = {s("Latex"), s("Peanuts")};
    m.medications = {s("Insulin")};
    m.vaccinations = {s("Tetanus 2021")};
    m.bloodType = s("AB+");
    return m;
}

class TripMedicalAccessServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        if (HasFatalFailure())
            return;
        Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(14, 7)));
        amy_ = withDevice(anotherComputer(s("amy@example.com")));
        ben_ = withDevice(anotherComputer(s("ben@example.com")));
        cy_ = withDevice(anotherComputer(s("cy@example.com")));
        eve_ = withDevice(anotherComputer(s("eve@example.com")));
        Map group {{s("name"), Value(s("Lisbon"))}, {s("type"), Value(s("trip"))}, {s("createdBy"), Value(amy_->uid)}};
        group[s("members")] = Array {Value(amy_->uid)};
        group[s("admins")] = Array {Value(amy_->uid)};
        await(amy_->store->doc(kBase).set(group));
        Map joined;
        joined[s("members")] = docstore::FieldValue::arrayUnion(Array {Value(ben_->uid), Value(cy_->uid)});
        await(amy_->store->doc(kBase).update(joined));
        // Ben keeps a medical copy in the trip; Cy has none.
        on(*ben_, [&] {
            const TripAdminRepository repo;
            await(repo.saveMedicalToGroup(kGroup, ben_->uid, bensMedical()));
        });
    }
    void TearDown() override
    {
        Clock::reset();
        for (std::unique_ptr<Computer>* c : {&amy_, &ben_, &cy_, &eve_}) {
            if (*c)
                on(**c, [] { await(EncryptionKeyService::instance().clear()); });
        }
        amy_.reset();
        ben_.reset();
        cy_.reset();
        eve_.reset();
        TwoPeopleOnAServer::TearDown();
    }

    std::unique_ptr<Computer> withDevice(std::unique_ptr<Computer> c)
    {
        c->registry.add<platform::SecureStorage>(
            QString::fromLatin1(platform::plugins::kSecureStorage), std::make_shared<MemorySecureStorage>());
        return c;
    }

    // The card as the screen makes it for `member`, shown to a viewer with
    // these flags; the confirmation answers `confirm`.
    std::unique_ptr<TripMedicalState> card(const Computer& member, bool admin, bool isMember, bool confirm = true)
    {
        TripMedicalViewer v;
        v.groupId = kGroup;
        v.groupName = s("Lisbon");
        v.memberUid = member.uid;
        v.memberName = &member == ben_.get() ? s("Ben") : s("Cy");
        v.viewerIsAdmin = admin;
        v.viewerIsMember = isMember;
        auto state = std::make_unique<TripMedicalState>(std::move(v));
        TripMedicalPrompts prompts;
        prompts.confirmEmergency = [this, confirm](QString name) -> QCoro::Task<bool> {
            confirmedFor_ << name;
            co_return confirm;
        };
        prompts.showBanner = [this](QString text) { banners_ << text; };
        state->setPrompts(std::move(prompts));
        TripProfile record;
        record.uid = member.uid;
        record.medicalDataOnFile = true; // as the record says, copy or not
        state->setRecord(record);
        return state;
    }

    QString log() const { return kBase + s("/medical_access_log"); }
    docstore::QuerySnapshot logEntries() { return await(amy_->store->collection(log()).get()); }
    std::vector<AppNotification> noticesOf(Computer& c)
    {
        std::vector<AppNotification> out;
        on(c, [&] {
            const AppNotificationRepository notices;
            for (const AppNotification& n : await(notices.getAll())) {
                if (n.type == TripMedicalState::kNoticeType)
                    out.push_back(n);
            }
        });
        return out;
    }

    std::unique_ptr<Computer> amy_;
    std::unique_ptr<Computer> ben_;
    std::unique_ptr<Computer> cy_;
    std::unique_ptr<Computer> eve_;
    QStringList confirmedFor_;
    QStringList banners_;
};

} // namespace

TEST_F(TripMedicalAccessServerTest, OnlyAnAdministratorOpensTheCopyAndEachReadIsLoggedByTheServerAndToldOnce)
{
    struct Viewer {
        const char* who;
        Computer* computer;
        bool admin;
        bool member;
        // The card offers the button to this viewer.
        bool offered;
    };
    // The members and the outsider are also tried with the flags of an
    // administrator, as a screen opened with the wrong flags would have
    // them: the server refuses them all.
    const Viewer refused[] = {
        {"Ben, the member", ben_.get(), false, true, false},
        {"Ben, told he administers", ben_.get(), true, false, true},
        {"Cy, another member", cy_.get(), false, false, false},
        {"Cy, told she administers", cy_.get(), true, false, true},
        {"Eve, outside the group", eve_.get(), false, false, false},
        {"Eve, told she administers", eve_.get(), true, false, true},
    };
    for (const Viewer& v : refused) {
        banners_.clear();
        on(*v.computer, [&] {
            std::unique_ptr<TripMedicalState> state = card(*ben_, v.admin, v.member);
            EXPECT_EQ(state->offersEmergencyAccess(), v.offered) << v.who;
            await(state->accessEmergency());
            EXPECT_EQ(state->emergencyData(), std::nullopt) << v.who;
        });
        if (v.offered) {
            ASSERT_EQ(banners_.size(), 1) << v.who;
            EXPECT_TRUE(banners_.front().startsWith(TripMedicalState::kErrorPrefix)) << v.who;
        } else {
            EXPECT_TRUE(banners_.isEmpty()) << v.who;
        }
    }
    EXPECT_EQ(logEntries().size(), 0);
    EXPECT_TRUE(noticesOf(*ben_).empty());

    // Amy cancels: nothing is read, logged or sent.
    on(*amy_, [&] {
        std::unique_ptr<TripMedicalState> state = card(*ben_, true, false, false);
        await(state->accessEmergency());
        EXPECT_TRUE(state->offersEmergencyAccess());
    });
    EXPECT_EQ(confirmedFor_.back(), s("Ben"));
    EXPECT_EQ(logEntries().size(), 0);
    EXPECT_TRUE(noticesOf(*ben_).empty());

    // Amy confirms: she sees the copy, and the button is gone.
    QString amysName;
    const docstore::Timestamp before = docstore::Timestamp::now();
    on(*amy_, [&] {
        amysName = await(UserRepository().getUserById(amy_->uid))->displayLabel();
        std::unique_ptr<TripMedicalState> state = card(*ben_, true, false);
        await(state->accessEmergency());
        EXPECT_EQ(state->emergencyData(), bensMedical());
        EXPECT_FALSE(state->offersEmergencyAccess());
        // A second press of a button no longer there reads nothing more.
        await(state->accessEmergency());
    });
    const docstore::Timestamp after = docstore::Timestamp::now();
    const docstore::QuerySnapshot entries = logEntries();
    ASSERT_EQ(entries.size(), 1);
    const Map entry = entries.docs().front().data();
    EXPECT_EQ(entry.at(s("memberUid")).toString(), ben_->uid);
    EXPECT_EQ(entry.at(s("accessedByUid")).toString(), amy_->uid);
    EXPECT_TRUE(entry.at(s("emergency")).toBool());
    // The server's time, not the app's fixed clock.
    const std::optional<docstore::Timestamp> at = entry.at(s("accessedAt")).asTimestamp();
    ASSERT_TRUE(at);
    EXPECT_LE(before.toMillis() - 1000, at->toMillis());
    EXPECT_LE(at->toMillis(), after.toMillis() + 1000);

    const std::vector<AppNotification> notices = noticesOf(*ben_);
    ASSERT_EQ(notices.size(), 1);
    const AppNotification& notice = notices.front();
    EXPECT_NE(amysName, TripMedicalState::kUnnamedAccessor);
    EXPECT_EQ(notice.title, s("Medical information accessed"));
    EXPECT_EQ(notice.body, s("Your medical information was accessed in an emergency by ") + amysName
            + s(" in \"Lisbon\" at 5 Mar 2026 14:07."));
    EXPECT_EQ(notice.data, (Map {{s("groupId"), Value(kGroup)}}));
    EXPECT_EQ(notice.senderUid, amy_->uid);
    EXPECT_FALSE(notice.isRead);
    EXPECT_FALSE(notice.isArchived);

    // A new screen, a new read: logged and told again.
    on(*amy_, [&] {
        std::unique_ptr<TripMedicalState> state = card(*ben_, true, false);
        await(state->accessEmergency());
    });
    EXPECT_EQ(logEntries().size(), 2);
    EXPECT_EQ(noticesOf(*ben_).size(), 2u);
}

TEST_F(TripMedicalAccessServerTest, WithoutACopyNothingIsLoggedAndTheMemberIsNotTold)
{
    // Cy's record says her copy is on file, but there is none.
    banners_.clear();
    on(*amy_, [&] {
        std::unique_ptr<TripMedicalState> state = card(*cy_, true, false);
        await(state->accessEmergency());
        EXPECT_EQ(state->emergencyData(), std::nullopt);
        // The card stays as it was, button and all.
        EXPECT_TRUE(state->offersEmergencyAccess());
    });
    EXPECT_EQ(banners_, QStringList {TripMedicalState::kNotOnFileText});
    EXPECT_EQ(logEntries().size(), 0);
    EXPECT_TRUE(noticesOf(*cy_).empty());
}

} // namespace trip_medical_access_server_test
