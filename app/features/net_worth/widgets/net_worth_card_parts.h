#pragma once

#include <QColor>
#include <QString>

class QFrame;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace orvello {

// One labelled line of a details card: a grey label of fixed width beside
// its value, which may carry a short grey suffix after it and a small note
// under it.
struct NetWorthCardRow {
    QString label{};
    QString value{};
    // Invalid: the text colour.
    QColor valueColour{};
    // A short grey text after the value ("calculated"); empty: none.
    QString suffix{};
    // The small line under the value, in `noteColour`; empty: none.
    QString note{};
    QColor noteColour{};
};

void addNetWorthCardRow(QVBoxLayout* column, const NetWorthCardRow& row, QWidget* parent);

// What a bordered card's title line shows.
struct NetWorthCardFrameOptions {
    QString frameName{};
    QString iconName{};
    QString title{};
    QString titleName{};
    // The owner's "Edit" and red remove buttons, which a right click on the
    // card offers too.
    bool editable = false;
    QString editName{};
    QString removeName{};
    QString removeText{};
};

// The parts of a card the caller fills and connects; the buttons are null
// on a card that is read only.
struct NetWorthCardFrame {
    QFrame* frame = nullptr;
    QVBoxLayout* column = nullptr;
    QPushButton* edit = nullptr;
    QToolButton* remove = nullptr;
};

// Lays `card` out as a bordered frame whose column starts with the title
// line and a divider. Menu entries the caller adds to `card` before this
// call stand between the menu's "Edit" and its remove entry.
NetWorthCardFrame buildNetWorthCardFrame(QWidget* card, const NetWorthCardFrameOptions& options);

// The grey of a card's labels and secondary icons.
inline constexpr QRgb kNetWorthCardGrey = 0xFF757575;

} // namespace orvello
