#include "server/rate_limits.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>

namespace orvello::server {

bool RateWindow::take(qint64 nowMs, int limit, qint64 periodMs)
{
    const qint64 cutoff = nowMs - periodMs;
    times_.erase(times_.begin(), std::find_if(times_.begin(), times_.end(), [&](qint64 t) { return t > cutoff; }));
    if (limit <= 0 || qsizetype(times_.size()) >= limit)
        return false;
    // A clock set back keeps the order: the window only ever grows at its end.
    times_.push_back(std::max(nowMs, latest()));
    return true;
}

void RateWindow::giveBack(qint64 at)
{
    // The latest such time: the one this attempt added.
    const auto it = std::find(times_.rbegin(), times_.rend(), at);
    if (it != times_.rend())
        times_.erase(std::next(it).base());
}

RateLimits::RateLimits(int limit, std::chrono::milliseconds period, qsizetype maxKeys)
    : limit_(limit)
    , periodMs_(period.count())
    , maxKeys_(std::max<qsizetype>(1, maxKeys))
{
}

quint64 RateLimits::digest(const QString& key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(hash.constData());
}

std::optional<qint64> RateLimits::take(const QString& key, qint64 nowMs)
{
    if (nowMs - sweptAt_ >= periodMs_ || qsizetype(windows_.size()) >= maxKeys_)
        sweep(nowMs);
    RateWindow& window = windows_[digest(key)];
    if (!window.take(nowMs, limit_, periodMs_))
        return std::nullopt;
    return window.latest();
}

void RateLimits::giveBack(const QString& key, qint64 at)
{
    if (const auto it = windows_.find(digest(key)); it != windows_.end())
        it->second.giveBack(at);
}

void RateLimits::sweep(qint64 nowMs)
{
    sweptAt_ = nowMs;
    const qint64 cutoff = nowMs - periodMs_;
    std::erase_if(windows_, [&](const auto& entry) { return entry.second.emptySince(cutoff); });
    if (qsizetype(windows_.size()) < maxKeys_)
        return;
    // Full of live windows: an eighth goes at once, the least recently used,
    // so that a flood of new keys sorts only now and then.
    std::vector<qint64> latest;
    latest.reserve(windows_.size());
    for (const auto& [key, window] : windows_)
        latest.push_back(window.latest());
    const auto nth = latest.begin() + std::max<qsizetype>(1, maxKeys_ / 8) - 1;
    std::nth_element(latest.begin(), nth, latest.end());
    const qint64 oldest = *nth;
    qsizetype over = qsizetype(windows_.size()) - maxKeys_ + std::max<qsizetype>(1, maxKeys_ / 8);
    for (auto it = windows_.begin(); it != windows_.end() && over > 0;) {
        if (it->second.latest() <= oldest) {
            it = windows_.erase(it);
            --over;
        } else {
            ++it;
        }
    }
}

} // namespace orvello::server
