// Saving a traveller's whole record: a full profile (every section, three
// emergency contacts of two phone numbers each, two insurance policies) and
// a full medical record, encrypted value by value and written through the
// repository on a local store, timed against the same two writes of the
// records' plain maps straight to the store, in the same run. The quotient
// is the counter "ratio" (goal: at most 2): encryption should cost little
// beside the writes themselves.
#include "bench/bench_support.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/trip_encryption_service.h"
#include "platform/auth/local/local_auth.h"
#include "platform/core/plugin_names.h"
#include "platform/core/plugin_registry.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "platform/functions/local/field_key_functions.h"
#include "platform/functions/local/local_functions.h"
#include "platform/secure_storage/secure_storage.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace orvello;

namespace {

using Clock = std::chrono::steady_clock;

// Saves on each side per benchmark iteration, so both the timing loop and the averages depend on
// it.
const int kSaves = bench_support::scaled(200, 3);

// Blocks until the task ends and hands back its result. The wrapper coroutine takes the task and
// the slot as parameters, not captures: parameters live in the coroutine frame, while captures
// would die with the temporary lambda if the task suspended. The optional spares T a default
// constructor, and it is filled by the time waitFor returns because the wrapper's last act is the
// emplace.
template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor([](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<> { o.emplace(co_await std::move(t)); }(
        std::move(task), out));
    return std::move(*out);
}

// Chosen for tasks without a result, since a non-template beats the template on an equal match;
// the template could not serve them, as there is no optional of void.
void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// The device's key store, in memory: only the first load asks for it.
class BenchSecureStorage final : public platform::SecureStorage {
public:
    // A missing key gives nullopt, which stays distinct from a key stored with an empty string.
    QCoro::Task<std::optional<QString>> read(const QString& key) override
    {
        const auto it = entries_.constFind(key);
        co_return it == entries_.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(const QString& key, const QString& value) override
    {
        entries_.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString& key) override
    {
        entries_.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> entries_;
};

// Takes milliseconds since 1970 in UTC, so the fixture's dates do not shift with the machine's
// time zone.
QDateTime at(qint64 millis) { return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC); }

// Fills every section with fixed values, so that each run writes the same record and the runs can
// be compared.
TravellerProfile fullProfile()
{
    TravellerProfile p;
    PersonalId id;
    id.fullLegalName = QStringLiteral("Jana Øster-Müller");
    // This is 3685 whole days and 123 ms after the epoch, that is 1980-02-03 00:00:00.123 UTC, so
    // the value has a millisecond part to carry.
    id.dateOfBirth = at(318384000123);
    id.nationality = QStringLiteral("Danish");
    id.gender = QStringLiteral("Female");
    id.phone = QStringLiteral("+45 20 11 22 33");
    id.email = QStringLiteral("jana@example.org");
    p.personalId = id;
    PassportDetails passport;
    passport.number = QStringLiteral("A12345678");
    passport.mrz = QStringLiteral("P<DNKOSTER<MULLER<<JANA<<<<<<<<<<<<<<<<<<<<<A12345678<9DNK8001014F3001019<<<<<<<<<<<<<<06");
    passport.issueDate = at(1600000000000);
    passport.expiryDate = at(1915000000000);
    passport.countryOfIssue = QStringLiteral("Denmark");
    passport.scanStoragePath = QStringLiteral("traveller_documents/u1/passport.pdf");
    p.passport = passport;
    // The index becomes the last digit of the id and of both phone numbers, which keeps the
    // contacts distinct: i = 2 gives id 170000000002 and a first number ending in 62.
    for (int i = 0; i < 3; ++i) {
        EmergencyContact c;
        c.id = QStringLiteral("17000000000%1").arg(i);
        c.fullName = QStringLiteral("Contact %1 Lindqvist").arg(i);
        c.relationship = QStringLiteral("Sibling");
        c.phoneNumbers = {QStringLiteral("+46 70 123 45 6%1").arg(i), QStringLiteral("+46 8 555 01 0%1").arg(i)};
        c.email = QStringLiteral("contact%1@example.org").arg(i);
        c.country = QStringLiteral("Sweden");
        p.emergencyContacts.push_back(c);
    }
    for (int i = 0; i < 2; ++i) {
        TravelInsurance policy;
        policy.id = QStringLiteral("17100000000%1").arg(i);
        policy.provider = QStringLiteral("Nordsafe");
        policy.policyNumber = QStringLiteral("NS-88-229%1").arg(i);
        // Start and end lie 31,536,000,000 ms apart, which is exactly 365 days.
        policy.coverageStart = at(1700000000000);
        policy.coverageEnd = at(1731536000000);
        policy.emergencyPhone = QStringLiteral("+44 20 7946 0000");
        policy.emergencyClaimPhone = QStringLiteral("+44 20 7946 0999");
        policy.coverageDetails = QStringLiteral("Medical up to 5 000 000, baggage 2 000, cancellation 3 000");
        policy.certificateStoragePath = QStringLiteral("traveller_documents/u1/policy-%1.pdf").arg(i);
        p.insurance.push_back(policy);
    }
    AccessibilityInfo access;
    access.mobilityAssistanceRequired = true;
    access.dietaryRequirements = {QStringLiteral("Vegetarian"), QStringLiteral("No nuts")};
    access.languageNeeds = QStringLiteral("Sign language");
    access.other = QStringLiteral("Aisle seat");
    access.medicationInHandLuggage = true;
    p.accessibility = access;
    p.sharedWithGroups = {{QStringLiteral("g1"), {QStringLiteral("personalId"), QStringLiteral("passport")}}};
    return p;
}

// Mixes four lists with three single strings, so the medical write covers both shapes of value.
MedicalInfo fullMedical()
{
    MedicalInfo m;
    m.conditions = {QStringLiteral("Asthma"), QStringLiteral("Migraine")};
    m.allergies = {QStringLiteral("Penicillin"), QStringLiteral("Peanuts"), QStringLiteral("Latex")};
    m.medications = {QStringLiteral("Salbutamol 100 µg as needed"), QStringLiteral("Sumatriptan 50 mg")};
    m.specialRequirements = QStringLiteral("Inhaler within reach");
    m.bloodType = QStringLiteral("0+");
    m.gpContact = QStringLiteral("Dr Holm, +45 33 12 34 56");
    m.vaccinations = {QStringLiteral("Yellow fever 2019"), QStringLiteral("Hepatitis A 2021")};
    return m;
}

// One signed-in traveller whose field key is loaded, on a store of her own.
struct World {
    // Declared first and therefore destroyed last: the database file lies in this directory, which
    // QTemporaryDir deletes in its destructor, and the members that hold the store must let go of
    // it before that.
    QTemporaryDir dir;
    platform::PluginRegistry registry;
    std::shared_ptr<docstore::DocumentStore> store;
    std::shared_ptr<platform::LocalAuth> auth;
    std::shared_ptr<platform::LocalFunctions> functions;
    QString uid;

    // The order matters. The services are built and registered, then the registry is installed,
    // then the account is created, and only then is the field key loaded, because the functions
    // answer for whoever is signed in at that moment.
    World()
    {
        store = std::make_shared<docstore::DocumentStore>(
            std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("bench.db"))));
        platform::LocalAuth::Options o;
        o.dataDirectory = dir.path();
        // Password hashing happens only in this setup, which is not timed, so the lowest cost just
        // shortens the start.
        o.passwordHashCost = platform::LocalAuth::Options::HashCost::minimal;
        // Account mail is dropped, so creating the user needs no mail service.
        o.mailSender = [](platform::AccountMail) -> QCoro::Task<> { co_return; };
        auth = std::make_shared<platform::LocalAuth>(o);
        // Reads the current user at each call rather than once here, since nobody is signed in yet
        // when this is built. The weak pointer keeps the functions from prolonging the life of the
        // auth service; with no service or no user, the caller gets an empty context.
        functions = std::make_shared<platform::LocalFunctions>(nullptr, [weak = std::weak_ptr<platform::LocalAuth>(auth)] {
            platform::CallContext context;
            if (const auto a = weak.lock()) {
                if (const auto user = a->currentUser())
                    context = platform::CallContext {user->uid, user->email, user->emailVerified};
            }
            return context;
        });
        // Both lambdas hold their own shared pointer to the store, so it lives at least as long as
        // the functions that use it.
        platform::registerFieldKeyFunctions(*functions, [s = store] { return s; }, platform::unruledReader([s = store] { return s; }));
        namespace plugins = platform::plugins;
        registry.add<docstore::DocumentStore>(QString::fromLatin1(plugins::kDocumentStore), store);
        // Registered under the interface type, not LocalAuth, because lookups go by the type given
        // here; the functions and the secure storage follow the same rule.
        registry.add<platform::Auth>(QString::fromLatin1(plugins::kAuth), auth);
        registry.add<platform::Functions>(QString::fromLatin1(plugins::kFunctions), functions);
        registry.add<platform::SecureStorage>(QString::fromLatin1(plugins::kSecureStorage), std::make_shared<BenchSecureStorage>());
        PlatformServices::install(&registry);
        uid = run(auth->createUserWithEmailAndPassword(QStringLiteral("traveller@example.com"), QStringLiteral("long enough secret 42"))).uid;
        // Waits for the traveller's own key here, so that loading it is not counted in the first
        // save.
        run(TripEncryptionService::instance().ready(FieldKeyRef::own()));
    }
    // The destructor body runs before the members go, so the installed pointer is withdrawn while
    // the registry it points to still exists.
    ~World() { PlatformServices::install(nullptr); }
};

// Built on the first call and then kept, so a repeated run of the benchmark function reuses the
// account, key and store instead of signing up the same address again.
World& world()
{
    static World w;
    return w;
}

// One save of both records through the repository, encrypted.
double encryptedNs(const TravellerProfileRepository& repo, const TravellerProfile& profile, const MedicalInfo& medical)
{
    // Each run() returns only when its task has ended, so the interval covers two completed saves,
    // one after the other.
    const auto start = Clock::now();
    run(repo.saveProfile(profile));
    run(repo.saveMedical(medical));
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The same two writes of the plain maps straight to the store, beside the
// repository's documents so that neither side touches the other's.
double plainNs(const docstore::DocumentReference& profileDoc, const docstore::DocumentReference& medicalDoc,
    const TravellerProfile& profile, const MedicalInfo& medical)
{
    const auto start = Clock::now();
    // The merge leaves fields already in the document that the map does not name, while the
    // medical write below replaces its whole document. Building both maps is part of the measured
    // time.
    run(profileDoc.set(profile.toMap(), docstore::SetOptions::merge()));
    run(medicalDoc.set(medical.toMap()));
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_TravellerProfileSave(benchmark::State& state)
{
    // The first call builds the whole world, so it has to stay ahead of the timed loop.
    World& w = world();
    const TravellerProfile profile = fullProfile();
    const MedicalInfo medical = fullMedical();
    const TravellerProfileRepository repo;
    // The suffix puts the plain copy under a user id of its own, for example users/abc-plain
    // beside users/abc, in the same database.
    const docstore::DocumentReference profileDoc
        = w.store->doc(QStringLiteral("users/%1-plain/traveller_profile/data").arg(w.uid));
    const docstore::DocumentReference medicalDoc
        = w.store->doc(QStringLiteral("users/%1-plain/traveller_medical/data").arg(w.uid));
    // Both sides' documents exist before timing starts.
    encryptedNs(repo, profile, medical);
    // The results of this first round are discarded, so creating the documents counts for neither
    // side.
    plainNs(profileDoc, medicalDoc, profile, medical);
    double encrypted = 0;
    double plain = 0;
    for (auto _ : state) {
        // Save by save in turn, so that both sides meet the same disk.
        for (int i = 0; i < kSaves; ++i) {
            encrypted += encryptedNs(repo, profile, medical);
            plain += plainNs(profileDoc, medicalDoc, profile, medical);
        }
    }
    // Turns the nanosecond totals into microseconds per save: with 5 iterations of 200 saves, a
    // total of 400,000,000 ns is divided by 1000 saves and then by 1000, giving 400 µs.
    const double saves = double(state.iterations()) * kSaves;
    state.counters["encrypted_us"] = encrypted / saves / 1e3;
    state.counters["plain_us"] = plain / saves / 1e3;
    // Both totals cover the same number of saves, so they can be divided directly; the check
    // avoids a division by zero.
    state.counters["ratio"] = plain > 0 ? encrypted / plain : 0;
}
BENCHMARK(BM_TravellerProfileSave)->Unit(benchmark::kMillisecond)->Iterations(bench_support::iterations(5));

} // namespace

// The application object must exist before the benchmarks run, because waiting on a task may spin
// a Qt event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench_support::runBenchmarks(argc, argv);
}
