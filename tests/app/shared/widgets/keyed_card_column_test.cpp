/*
 * Drives a keyed card column inside a real scroll area, through updates of its items and drags
 * with the mouse. The fixture's show() passes a list of items in and counts the cards made for it,
 * so a test can tell a kept card from a new one. drag() presses, moves and releases on one widget,
 * while the drop callback set in SetUp collects the resulting pairs of rows. Positions are read
 * from the laid-out cards, so the layout must have run before a drag is aimed.
 */
#include "app/shared/widgets/keyed_card_column.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvello;

namespace {

struct KeyedColumnItem {
    QString key;
    QString text;
};

// The handle and the text are separate children so that a test can press on either one. The fixed
// height keeps each card's middle predictable.
class KeyedColumnCard : public QFrame {
public:
    explicit KeyedColumnCard(QWidget* parent)
        : QFrame(parent)
    {
        setFixedHeight(40);
        auto* row = new QHBoxLayout(this);
        handle_ = new QLabel(QStringLiteral("="), this);
        text_ = new QLabel(this);
        row->addWidget(handle_);
        row->addWidget(text_, 1);
    }
    QLabel* dragHandle() const { return handle_; }
    QLabel* textLabel() const { return text_; }
    // Written on each update from the first and last flags: a middle card gets an empty string,
    // and a card alone in the list would get "firstlast".
    QString where;

private:
    QLabel* handle_;
    QLabel* text_;
};

// A column of 40-high cards 8 apart in a scroll area, as a screen has it.
class KeyedCardColumnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scroll.setWidgetResizable(true);
        column = new QWidget;
        layout = new QVBoxLayout(column);
        layout->setSpacing(8);
        // The stretch takes up the spare height so that the cards stay packed at the top. They go
        // in before it, which is why a card's index in the layout can equal its row.
        layout->addStretch(1);
        scroll.setWidget(column);
        scroll.resize(300, 400);
        cards = new KeyedCardColumn(column, layout, &scroll);
        cards->setOnDrop([this](int from, int to) { drops.emplace_back(from, to); });
        scroll.show();
    }

    void show(const std::vector<KeyedColumnItem>& items)
    {
        cards->update(
            items, [](const KeyedColumnItem& item) { return item.key; },
            [this](const KeyedColumnItem&) {
                // Counts only the calls that make a card; a card reused for a key it already has
                // leaves it alone.
                ++made;
                return new KeyedColumnCard(column);
            },
            [](KeyedColumnCard* card, const KeyedColumnItem& item, bool first, bool last) {
                card->textLabel()->setText(item.text);
                card->where = QString(first ? QStringLiteral("first") : QString())
                    + (last ? QStringLiteral("last") : QString());
            });
        // Lays the cards out now rather than at the next turn of the event loop, so callers can
        // read geometry straight away.
        layout->activate();
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (KeyedColumnCard* card : cards->cards<KeyedColumnCard>())
            texts << card->textLabel()->text();
        return texts;
    }

    // Pressed on `from`, moved and let go at `y` in the column.
    void drag(QWidget* from, int y)
    {
        // The target is given in the column's coordinates but mouse events need the pressed
        // widget's own, so `from` has to be a descendant of the column.
        const QPoint end = from->mapFrom(column, QPoint(10, y));
        QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, from->rect().center());
        // A move has no button of its own but reports the left one as held, which is what makes it
        // a drag and not a hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(end), from->mapToGlobal(QPointF(end)), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(from, &move);
        // Has to be read between the move and the release, as the line is hidden again once the
        // card is dropped.
        lineShownDuringDrag = column->findChild<QFrame*>(QStringLiteral("dropLine"))->isVisible();
        QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, end);
    }

    QScrollArea scroll;
    QWidget* column = nullptr;
    QVBoxLayout* layout = nullptr;
    KeyedCardColumn* cards = nullptr;
    std::vector<std::pair<int, int>> drops;
    int made = 0;
    bool lineShownDuringDrag = false;
};

TEST_F(KeyedCardColumnTest, KeepsEachKeysCardInTheItemsOrderAndDeletesTheGoneOnesLater)
{
    show({{"a", "A"}, {"b", "B"}, {"c", "C"}});
    ASSERT_EQ(made, 3);
    auto* a = static_cast<KeyedColumnCard*>(cards->at(0));
    // A QPointer turns null when its widget is destroyed, so it can tell a removed card from a
    // deleted one.
    const QPointer<QWidget> b = cards->at(1);
    auto* c = static_cast<KeyedColumnCard*>(cards->at(2));

    // Reordered, renamed, one gone and one new.
    show({{"c", "C2"}, {"d", "D"}, {"a", "A2"}});
    // Three cards from the first call plus one for "d"; "a" and "c" kept theirs although both
    // moved and changed text.
    EXPECT_EQ(made, 4);
    EXPECT_EQ(shownTexts(), (QStringList{"C2", "D", "A2"}));
    EXPECT_EQ(cards->at(0), c);
    EXPECT_EQ(cards->at(2), a);
    EXPECT_EQ(c->where, QStringLiteral("first"));
    EXPECT_EQ(a->where, QStringLiteral("last"));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(layout->indexOf(cards->at(row)), row);
        EXPECT_EQ(cards->rowOf(cards->at(row)), row);
    }
    EXPECT_EQ(cards->at(3), nullptr);
    EXPECT_EQ(cards->at(-1), nullptr);
    // The gone card is off the layout at once and deleted only later.
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(layout->indexOf(b), -1);
    EXPECT_EQ(cards->rowOf(b), -1);
    // Deferred deletes are not run by a plain sendPostedEvents() call made outside an event loop,
    // so they are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(b);

    show({});
    EXPECT_EQ(cards->count(), 0);
}

TEST_F(KeyedCardColumnTest, OnlyAHandleDragsAndTheDropSaysWhereTheCardLands)
{
    show({{"a", "A"}, {"b", "B"}, {"c", "C"}});
    // Lets the shown scroll area settle its size first, since the targets below are computed from
    // the cards' geometry.
    QCoreApplication::processEvents();
    const QRect second = cards->at(1)->geometry();
    const QRect last = cards->at(2)->geometry();
    const struct {
        const char* name;
        int from;
        int y;
        // The gap the card lands in, counted with the dragged card still in place: 0 is before the
        // first of three cards and 3 is after the last. Moving card 0 to gap 1 leaves it where it
        // was, yet the drop is still reported.
        int to;
    } cases[] = {
        {"above the first card's middle", 2, cards->at(0)->geometry().top() + 2, 0},
        {"just above the second card's middle", 0, second.center().y() - 1, 1},
        {"at the second card's middle: after it", 0, second.center().y(), 2},
        {"below the last card", 0, last.bottom() + 20, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drops.clear();
        auto* card = static_cast<KeyedColumnCard*>(cards->at(c.from));
        drag(card->dragHandle(), c.y);
        EXPECT_TRUE(lineShownDuringDrag);
        EXPECT_FALSE(column->findChild<QFrame*>(QStringLiteral("dropLine"))->isVisible());
        EXPECT_EQ(drops, (std::vector<std::pair<int, int>>{{c.from, c.to}}));
    }

    // Not by the card's text, nor while dragging is not allowed.
    drops.clear();
    drag(static_cast<KeyedColumnCard*>(cards->at(0))->textLabel(), last.bottom() + 20);
    EXPECT_TRUE(drops.empty());
    cards->setCanDrag([] { return false; });
    drag(static_cast<KeyedColumnCard*>(cards->at(0))->dragHandle(), last.bottom() + 20);
    EXPECT_TRUE(drops.empty());
    // drag() sets the flag anew each time, so this speaks for the refused drag just above.
    EXPECT_FALSE(lineShownDuringDrag);
}

} // namespace
