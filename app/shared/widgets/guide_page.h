#pragma once

#include "app/shared/widgets/empty_state_guide.h"

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orvello {

// The page a home shows in place of its cards: its welcome guide, with room
// under it so that the floating button hides none of it. The guide is made
// again only when it gains or loses its "Continue", so a snapshot that
// changes nothing on the page leaves it (and its scroll position) alone.
class GuidePage : public QWidget {
    Q_OBJECT
public:
    explicit GuidePage(QWidget* parent = nullptr);

    // The guide on show, or null.
    EmptyStateGuide* guide() const { return guide_; }

    // Shows the guide `options` makes, named `objectName`, with a
    // "Continue" that calls `onContinue` when that is given.
    void showGuide(const std::function<EmptyStateGuideOptions()>& options, std::function<void()> onContinue,
        const QString& objectName);
    // Takes the guide away, while the cards show.
    void removeGuide();

private:
    enum class Kind { none, alone, withContinue };

    QVBoxLayout* layout_ = nullptr;
    EmptyStateGuide* guide_ = nullptr;
    Kind kind_ = Kind::none;
};

} // namespace orvello
