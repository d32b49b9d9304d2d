#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orvello::server {

// What one key (a connection, an address) did within the last period: a
// sliding window of the times it was let through, at most `limit` of them,
// so that it costs no more than the limit however often it is tried.
class RateWindow {
public:
    // Lets one more through at `nowMs` while fewer than `limit` were let
    // through in the period before; answers whether it did.
    bool take(qint64 nowMs, int limit, qint64 periodMs);
    // Gives back one let through at `at`: an attempt that turned out not to
    // count (refused before it cost anything).
    void giveBack(qint64 at);
    // Nothing let through since `cutoff`: the window can be forgotten.
    bool emptySince(qint64 cutoff) const { return times_.empty() || times_.back() < cutoff; }
    qint64 latest() const { return times_.empty() ? 0 : times_.back(); }

private:
    // In the order they were let through.
    std::vector<qint64> times_;
};

// RateWindows of many keys, say addresses a client names: memory stays
// bounded whatever it names. A key is held as 8 bytes of its SHA-256 (no
// address is kept in the clear); a window with nothing in its period is
// forgotten; past maxKeys the least recently used go, so a flood of new
// keys only lets an old one start counting again.
class RateLimits {
public:
    RateLimits(int limit, std::chrono::milliseconds period, qsizetype maxKeys = 65536);

    // The time to give back (giveBack), or nothing when `key` is at its
    // limit.
    std::optional<qint64> take(const QString& key, qint64 nowMs);
    void giveBack(const QString& key, qint64 at);

    qsizetype keys() const { return qsizetype(windows_.size()); }
    int limit() const { return limit_; }
    qint64 periodMs() const { return periodMs_; }

private:
    static quint64 digest(const QString& key);
    // Forgets the windows with nothing since `cutoff`, then, while over
    // maxKeys, the ones used least recently.
    void sweep(qint64 nowMs);

    int limit_;
    qint64 periodMs_;
    qsizetype maxKeys_;
    qint64 sweptAt_ = 0;
    std::unordered_map<quint64, RateWindow> windows_;
};

} // namespace orvello::server
