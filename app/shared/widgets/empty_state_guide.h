#pragma once

#include <QScrollArea>
#include <QString>

#include <functional>
#include <vector>

class QPushButton;

namespace orvello {

// One feature point of a welcome card: an icon, a short bold lead-in and
// the rest of the sentence.
struct EmptyStatePoint {
    QString icon;
    QString label;
    QString text;
};

struct EmptyStateGuideOptions {
    QString icon;
    QString title;
    QString description;
    std::vector<EmptyStatePoint> points;
    // The closing hint, "Tap + to create your first list".
    QString hint;
    // When given, a "Continue" button calls it.
    std::function<void()> onContinue;
};

// The welcome card a list screen shows the first time it is empty: a large
// icon, a heading, a description, the feature points in a card and a hint,
// in a centred column at most 480 wide that scrolls when the space is short.
//
// A screen shows it only once its data has answered and holds nothing of
// the user's (a spinner until then, never the guide on a guess): over a
// list it would hide what the user has and tell them to create a first
// one they already own. Its "Continue" is stored (UserRepository's
// welcome-seen keys) so it never comes back, and an empty tab after it says
// only that it is empty, without the guide's points again. Keep the guide's
// own button clear of the screen's floating add button.
class EmptyStateGuide : public QScrollArea {
    Q_OBJECT
public:
    explicit EmptyStateGuide(EmptyStateGuideOptions options, QWidget* parent = nullptr);

    // Null without onContinue.
    QPushButton* continueButton() const { return continue_; }

private:
    QPushButton* continue_ = nullptr;
};

} // namespace orvello
