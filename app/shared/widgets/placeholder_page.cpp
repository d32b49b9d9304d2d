/*
 * Lays out a centred title and screen name, with a back button above and room for action buttons
 * below. The constructor builds everything once with the back button hidden, and each show decides
 * afresh whether it appears, since that depends on where the page sits in the navigator. Buttons
 * added later go into a layout that is already in place, so they can come at any time after
 * construction.
 */
#include "app/shared/widgets/placeholder_page.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

PlaceholderPage::PlaceholderPage(const QString& title, const QString& screenName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(screenName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);

    back_ = new QPushButton(icon(QStringLiteral("arrow_back")), QStringLiteral("Back"), this);
    back_->setObjectName(QStringLiteral("placeholderBack"));
    setButtonVariant(back_, ButtonVariant::text);
    back_->hide();
    connect(back_, &QPushButton::clicked, this, [this] { Navigator::instance().close(this); });
    layout->addWidget(back_, 0, Qt::AlignLeft);

    // With the stretch of 2 at the end, spare height is shared one to two, which sets the texts
    // above the middle: 300 spare pixels put 100 above and 200 below.
    layout->addStretch(1);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("placeholderTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    setTextStyle(title_, TextRole::headlineMedium);
    layout->addWidget(title_);

    auto* name = new QLabel(screenName, this);
    name->setObjectName(QStringLiteral("placeholderScreenName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    setTextStyle(name, TextRole::bodyMedium);
    setTextTone(name, TextTone::muted);
    layout->addWidget(name);

    // Empty until addAction() fills it, in the order of the calls.
    actions_ = new QVBoxLayout;
    actions_->setSpacing(8);
    layout->addLayout(actions_);
    layout->addStretch(2);
}

QString PlaceholderPage::title() const
{
    return title_->text();
}

QPushButton* PlaceholderPage::addAction(const QString& text, std::function<void()> onClick)
{
    auto* button = new QPushButton(text, this);
    // The button's click keeps its own copy of the callback, and an empty one makes a button that
    // does nothing, where calling it would throw.
    connect(button, &QPushButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    actions_->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

// Sets the button before the base class handles the event, asking the navigator whether this
// widget is itself a page of its own rather than part of another.
void PlaceholderPage::showEvent(QShowEvent* event)
{
    // Only a page that was pushed can go back; the home page cannot.
    back_->setVisible(Navigator::instance().pageOf(this) == this);
    QWidget::showEvent(event);
}

} // namespace orvello
