#pragma once

#include "platform/auth/auth.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvello {

// Proves that the person at the computer is the signed-in account's owner
// before passports, contact phones, policy numbers and medical details are
// shown, and remembers the proof for ten minutes, so that moving between
// the traveller screens does not ask again. A desktop offers no biometric
// or device check of its own, so the proof is the account's password (and
// its authenticator code, when it has one).
class TripAuthService {
public:
    using AuthSource = std::function<std::shared_ptr<platform::Auth>()>;

    // From the unlock, not extended by later use.
    static constexpr qint64 kWindowSeconds = 600;
    static constexpr const char* kReason = "Authenticate to access sensitive travel data";

    // The one all screens share: an unlock on one serves the others.
    static TripAuthService& instance();

    // `auth` gives the accounts service; the app's by default.
    explicit TripAuthService(AuthSource auth = {});

    // Unlocked less than ten minutes ago on the app's clock, by the account
    // still signed in. A clock set back before the unlock counts as locked.
    bool isUnlocked() const;

    // True when the details may be shown: at once while unlocked, otherwise
    // once the password (and code) were proven, which opens a new window.
    // False, leaving the state as it was, when the person cancels, gets the
    // password or code wrong (said in a banner), nobody is signed in, or the
    // account has no password to prove: with nothing to check there is no
    // proof, so nothing unlocks. Never throws.
    QCoro::Task<bool> authenticate(QWidget* parent = nullptr);

    // Forgets the unlock.
    void lock();

private:
    std::shared_ptr<platform::Auth> auth() const;
    std::optional<QString> signedInUid() const;

    AuthSource authSource_;
    bool unlocked_ = false;
    QDateTime unlockedAt_;
    QString unlockedUid_;
};

} // namespace orvello
