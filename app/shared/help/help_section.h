#pragma once

#include <QString>

namespace orvello {

// One entry of a screen's help: its icon (a Material icon font name), its
// heading and a body that may hold blank-line paragraph breaks.
struct HelpSection {
    QString iconName;
    QString title;
    QString body;

    friend bool operator==(const HelpSection&, const HelpSection&) = default;
};

} // namespace orvello
