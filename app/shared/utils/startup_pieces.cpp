#include "app/shared/utils/startup_pieces.h"

namespace orvello {

StartupPieces& StartupPieces::instance()
{
    static StartupPieces pieces;
    return pieces;
}

void StartupPieces::set(StartupPiece point, Piece piece)
{
    if (piece)
        pieces_[point] = std::move(piece);
    else
        pieces_.erase(point);
}

bool StartupPieces::has(StartupPiece point) const
{
    return pieces_.count(point) > 0;
}

QCoro::Task<> StartupPieces::run(StartupPiece point) const
{
    const auto it = pieces_.find(point);
    if (it == pieces_.end())
        co_return;
    // Copied: a feature registering again while this runs must not pull the
    // function out from under its own coroutine.
    const Piece piece = it->second;
    co_await piece();
}

} // namespace orvello
