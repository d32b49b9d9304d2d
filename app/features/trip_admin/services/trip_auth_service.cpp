/*
 * Keeps an unlock for travel details in memory, granted when the signed-in account proves itself
 * again and lasting kWindowSeconds. authenticate() returns at once while isUnlocked() holds;
 * otherwise it runs reauthenticate() and stores the time and the account's uid. isUnlocked()
 * checks both on each call, so no timer is needed, and lock() ends the unlock early.
 */
#include "app/features/trip_admin/services/trip_auth_service.h"

#include "app/shared/widgets/security_reauthentication.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/plugin_names.h"

#include <chrono>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kBannerTime(4000);
constexpr const char* kPasswordProvider = "password";

void banner(const QString& text) { BannerQueue::instance().show(text, kBannerTime); }

} // namespace

TripAuthService& TripAuthService::instance()
{
    static TripAuthService service;
    return service;
}

TripAuthService::TripAuthService(AuthSource auth)
    : authSource_(std::move(auth))
{
}

std::shared_ptr<platform::Auth> TripAuthService::auth() const
{
    // A source given to the constructor wins; otherwise the platform's service is looked up on
    // each call, not cached.
    if (authSource_)
        return authSource_();
    return PlatformServices::get<platform::Auth>(platform::plugins::kAuth);
}

std::optional<QString> TripAuthService::signedInUid() const
{
    const std::shared_ptr<platform::Auth> service = auth();
    // A missing service counts as nobody signed in.
    const std::optional<platform::AuthUser> user = service ? service->currentUser() : std::nullopt;
    if (!user)
        return std::nullopt;
    return user->uid;
}

bool TripAuthService::isUnlocked() const
{
    if (!unlocked_ || !unlockedAt_.isValid())
        return false;
    const qint64 elapsed = unlockedAt_.msecsTo(Clock::now());
    // A negative time means the clock was set back, and counts as locked. The end is exclusive: a
    // 300 s window would hold at 299999 ms and not at 300000 ms.
    if (elapsed < 0 || elapsed >= kWindowSeconds * 1000)
        return false;
    // Another account signed in on this computer did not prove anything.
    return signedInUid() == unlockedUid_;
}

void TripAuthService::lock()
{
    unlocked_ = false;
    unlockedAt_ = QDateTime();
    unlockedUid_.clear();
}

QCoro::Task<bool> TripAuthService::authenticate(QWidget* parent)
{
    // An unlock in force is not extended; the window still runs from the last proof.
    if (isUnlocked())
        co_return true;
    const std::shared_ptr<platform::Auth> service = auth();
    const std::optional<platform::AuthUser> user = service ? service->currentUser() : std::nullopt;
    if (!user)
        co_return false;
    if (!user->providers.contains(QLatin1String(kPasswordProvider))) {
        banner(u"Travel details unlock with your account password, and this account has none."_s);
        co_return false;
    }
    const QString reason = QString::fromLatin1(kReason);
    bool proven = false;
    try {
        proven = co_await reauthenticate(service, reason, parent);
    } catch (const platform::AuthError& e) {
        banner(e.message().isEmpty() ? u"Could not confirm it is you."_s : e.message());
        co_return false;
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"TripAuthService.authenticate", e);
        banner(u"Could not confirm it is you."_s);
        co_return false;
    }
    // The proof is the account's that was asked, not whoever is signed in
    // once the dialog closes.
    if (!proven || signedInUid() != user->uid)
        co_return false;
    // Reached only with a proof for the account asked; the earlier exits leave the stored unlock
    // untouched.
    unlocked_ = true;
    unlockedAt_ = Clock::now();
    unlockedUid_ = user->uid;
    co_return true;
}

} // namespace orvello
