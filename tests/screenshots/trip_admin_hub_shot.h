/*
 * Builds the trip hub and the trip information page, each for an admin or for a member. Both
 * backends draw on the same list of five sample users, so the ids in the group record, the
 * profiles and the user lookups agree with each other. The hub is told only who is viewing and
 * reads the admins from the group record, while the information page is given the admin flag
 * directly. Each builder shows its screen, spins the event loop until the state reports data or a
 * time limit passes, and then waits a little longer before returning.
 */
#pragma once

// The trip hub of a ski trip, as its admin and as a member see it, and its
// trip information page filled in, for the admin who edits it and for a
// member who reads it. The reads answer from fixed records; writes go
// nowhere.

#include "app/features/trip_admin/screens/trip_admin_screen.h"
#include "app/features/trip_admin/screens/trip_group_info_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "platform/core/host_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <map>

namespace trip_admin_hub_shot {

// Checks done() before each pass and gives up after timeoutMs without reporting it. A done that
// never holds turns it into a plain delay, which the builders below make use of.
inline void settle(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Decodes as UTF-8 because some of the texts contain accented letters and a dash, which a Latin-1
// conversion would garble.
inline QString q(const char* text) { return QString::fromUtf8(text); }

inline orvello::User shotUser(const char* id, const char* name, const char* email, const char* phone = "")
{
    orvello::User user;
    user.id = q(id);
    user.displayName = q(name);
    user.email = q(email);
    // Tests the first character, so phone may be empty but must not be null. With an empty text
    // the user's phone number is left untouched.
    if (*phone)
        user.phoneNumber = q(phone);
    return user;
}

// The ids are what the other samples refer to. The last user, "eli", has a display name in lower
// case and no entry in the progress table of getProfile, so that member is shown without a
// profile.
inline std::vector<orvello::User> shotMembers()
{
    return {shotUser("ada", "Ada Lovelace", "ada@example.org", "+44 20 7946 0018"),
        shotUser("ben", "Ben Okafor", "ben@example.org"), shotUser("chloe", "Chloé Martin", "chloe@example.org"),
        shotUser("dev", "Dev Patel", "dev@example.org"), shotUser("eli", "mary ann smith", "mary@example.org")};
}

// How far each traveller has got: Ben is done, Chloé has sections an admin
// entered for her to check.
inline orvello::TripProfile shotProfile(const QString& uid, int sections, bool pending)
{
    using namespace orvello;
    TripProfile p;
    p.uid = uid;
    // The thresholds build on each other: sections = n fills in the first n of twelve parts, in
    // the order of these tests. With 2, only the personal id and the passport are set; with 5, it
    // stops after accessibility; 12 sets them all. A new part belongs at the end, or the existing
    // counts will mean something else.
    if (sections > 0) {
        PersonalId id;
        id.fullLegalName = q("Name");
        p.personalId = id;
    }
    if (sections > 1) {
        PassportDetails passport;
        passport.number = q("P1");
        p.passport = passport;
    }
    // A single default entry is enough to make the list non-empty; its fields are left blank. The
    // insurance below works the same way.
    if (sections > 2)
        p.emergencyContacts = {EmergencyContact {}};
    if (sections > 3)
        p.insurance = {TravelInsurance {}};
    if (sections > 4) {
        AccessibilityInfo access;
        access.languageNeeds = q("None");
        p.accessibility = access;
    }
    if (sections > 5) {
        TripVisa visa;
        visa.type = q("Tourist");
        p.visa = visa;
    }
    if (sections > 6) {
        TripFinancials money;
        money.travelCards = q("Card");
        p.financials = money;
    }
    if (sections > 7) {
        TripLegalForms forms;
        forms.consentFormsSigned = true;
        p.legalForms = forms;
    }
    if (sections > 8) {
        TripCommunication talk;
        talk.localSimDetails = q("eSIM");
        p.communication = talk;
    }
    if (sections > 9) {
        TripDestinationRequirements entry;
        entry.entryFormCompleted = true;
        p.destinationRequirements = entry;
    }
    if (sections > 10)
        p.documents = TripDocumentChecklist {};
    // The last step sets only a flag that medical data exists. The profile carries no medical
    // details.
    if (sections > 11)
        p.medicalDataOnFile = true;
    // Independent of the count, so a partly filled profile can be marked as waiting for a check.
    p.pendingValidation = pending;
    return p;
}

inline orvello::TripGroupInfo shotInfo()
{
    orvello::TripGroupInfo info;
    // Must be one of the ids in shotMembers for the lead to match a member.
    info.groupLeadUid = q("ada");
    info.groupLeaderName = q("Ada Lovelace");
    info.groupLeaderPhone = q("+44 20 7946 0018");
    info.groupLeaderEmail = q("ada@example.org");
    info.groupLeaderWhatsApp = q("+44 7700 900123");
    // A figure of its own, not derived from the five sample members.
    info.headcount = 14;
    info.roomSharing = q("Twin rooms by booking order; Dev and Ben share the chalet loft.");
    info.whatsappGroup = q("Alps 2027 — chat.example.org/alps27");
    info.communicationPlan = q("Check in on the group chat at 08:00 and 18:00 each day.");
    info.localEmbassy = q("British Consulate, Geneva: +41 22 918 24 00");
    info.powerAdapterType = q("Type J (Swiss)");
    info.emergencyMeetingPoints = {q("Hotel lobby, Rue du Marché 4"), q("Bottom station of the gondola")};
    return info;
}

inline orvello::TripAdminBackend hubBackend(const QString& viewer)
{
    using namespace orvello;
    TripAdminBackend b;
    // Captured by copy, since the backend outlives the reference passed to hubBackend.
    b.viewerUid = [viewer] { return viewer; };
    // Ignores the group id and builds the record in its stored form: two arrays of user ids under
    // "members" and "admins". "ada" and "ben" are admins, so a viewer "chloe" is a member only.
    b.readGroup = [](QString) -> QCoro::Task<docstore::Map> {
        docstore::Map group;
        docstore::Array members;
        for (const User& user : shotMembers())
            members.push_back(docstore::Value(user.id));
        group[q("members")] = docstore::Value(members);
        docstore::Array admins;
        admins.push_back(docstore::Value(q("ada")));
        admins.push_back(docstore::Value(q("ben")));
        group[q("admins")] = docstore::Value(admins);
        co_return group;
    };
    b.getProfile = [](QString, QString uid) -> QCoro::Task<std::optional<TripProfile>> {
        // Maps each user id to the number of filled sections and the pending mark. "chloe" with 5
        // and true gets the first five parts and waits for a check; "ben" with 12 has everything.
        const std::map<QString, std::pair<int, bool>> progress = {{q("ada"), {9, false}}, {q("ben"), {12, false}},
            {q("chloe"), {5, true}}, {q("dev"), {2, false}}};
        // Looked up with find, so an id that is not listed, such as "eli", yields an empty
        // optional and not a blank profile.
        const auto it = progress.find(uid);
        std::optional<TripProfile> profile;
        if (it != progress.end())
            profile = shotProfile(uid, it->second.first, it->second.second);
        co_return profile;
    };
    // Returns the users in the order of shotMembers, not in the order of uids. Unknown ids are
    // left out, so the result can be shorter than the request.
    b.getUsers = [](QStringList uids) -> QCoro::Task<std::vector<User>> {
        std::vector<User> found;
        for (const User& user : shotMembers())
            if (uids.contains(user.id))
                found.push_back(user);
        co_return found;
    };
    b.firstGroupInfo = [](QString) -> QCoro::Task<std::optional<TripGroupInfo>> {
        std::optional<TripGroupInfo> info = shotInfo();
        co_return info;
    };
    return b;
}

// The hub as Ada (an admin) or Chloé (a member) sees it.
inline std::function<QWidget*(platform::HostContext&)> hubShot(bool admin)
{
    return [admin](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        // The two variants differ only in the viewer's id. Everything else comes from the same
        // records.
        auto* screen = new orvello::TripAdminScreen(q("shotTrip"), q("Alps 2027"), hubBackend(admin ? q("ada") : q("chloe")));
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        settle([screen] { return screen->state()->view() == orvello::TripAdminView::loaded; }, 5000);
        settle([] { return false; }, 200);
        return screen;
    };
}

inline orvello::TripGroupInfoBackend infoBackend()
{
    using namespace orvello;
    TripGroupInfoBackend b;
    // Delivers the information during the call itself, before the caller has the registration.
    b.streamGroupInfo = [](QString, TripGroupInfoBackend::InfoHandler onInfo, TripGroupInfoBackend::ErrorHandler) {
        onInfo(shotInfo());
        return docstore::ListenerRegistration();
    };
    b.saveGroupInfo = [](QString, TripGroupInfo) -> QCoro::Task<> { co_return; };
    b.readMembers = [](QString) -> QCoro::Task<QStringList> {
        QStringList uids;
        for (const User& user : shotMembers())
            uids << user.id;
        co_return uids;
    };
    // Ignores the requested ids and returns all five users. That agrees with readMembers above,
    // which lists exactly these five.
    b.getUsers = [](QStringList) -> QCoro::Task<std::vector<User>> { co_return shotMembers(); };
    return b;
}

// `atEnd`: scrolled down to the meeting points and the save button.
inline std::function<QWidget*(platform::HostContext&)> infoShot(bool admin, bool atEnd = false)
{
    return [admin, atEnd](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* screen = new orvello::TripGroupInfoScreen(q("shotTrip"), admin, infoBackend());
        screen->setAutoFillBackground(true);
        screen->resize(1280, 800);
        screen->show();
        // Waits for the members, which come through the asynchronous reads, whereas the
        // information itself is delivered on subscribing.
        settle([screen] { return !screen->state()->members().empty(); }, 5000);
        settle([] { return false; }, 200);
        if (atEnd) {
            // Resized to each desktop size after this: stay at the bottom.
            QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
            // The bar is also the context object, so the connection ends with it and the captured
            // pointer is not used after that. Each change of range moves the bar to its new
            // maximum.
            QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int max) { bar->setValue(max); });
            // The connection reacts only to later changes, so the current position has to be set
            // once here.
            bar->setValue(bar->maximum());
        }
        return screen;
    };
}

} // namespace trip_admin_hub_shot
