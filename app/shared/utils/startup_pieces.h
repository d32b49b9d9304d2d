#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>

namespace orvello {

// The points of start-up where a feature may hang work of its own.
enum class StartupPiece {
    // After Google sign-in is prepared, before the app's notifications.
    todoReminders,
};

// Work that features need done while the app starts. A feature sets its
// piece when it registers; the start-up step at that point runs it, so the
// start-up steps name no feature's service.
class StartupPieces {
public:
    using Piece = std::function<QCoro::Task<>()>;

    static StartupPieces& instance();

    // Replaces an earlier piece at the same point: registering a feature
    // again (each start-up in one process does) still runs its work once.
    void set(StartupPiece point, Piece piece);
    bool has(StartupPiece point) const;
    // Resolves at once when no feature set a piece there; the piece's
    // failure is passed on for the step to judge.
    QCoro::Task<> run(StartupPiece point) const;

private:
    std::map<StartupPiece, Piece> pieces_;
};

} // namespace orvello
