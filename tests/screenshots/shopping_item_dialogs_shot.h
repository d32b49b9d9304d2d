/*
 * Opens the add or the edit dialog for a shopping item over an empty window and puts it into a
 * telling state: a half-typed name in one, a replaced photo in the other. The dialog runs as a
 * background task and its widgets are found by object name once they appear. Image picking is
 * answered by a drawn photo, so no file chooser opens and the picture is the same each time.
 */
#pragma once

// The add item dialog while a name is typed (a template name and a group
// name proposed), and the edit dialog of an item with its category and a
// newly picked photo; stand-in services answer, so nothing is written.

#include "app/features/shopping/dialogs/shopping_item_dialog_state.h"
#include "app/features/shopping/dialogs/shopping_item_dialogs.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <functional>

namespace shopping_item_dialogs_shot {

using shot_support::spinUntil;

// A small drawn photo of a bottle of milk on a wooden board.
inline QByteArray milkPhoto()
{
    QImage image(400, 400, QImage::Format_RGB32);
    // Also clears the undefined pixels of the new image.
    image.fill(QColor(0xD7, 0xB8, 0x8C));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF5, 0xF5, 0xF5));
    // Later shapes cover earlier ones, so order matters: the body starts at y 120, the neck runs
    // from 60 to 140 and hides the join, and the blue cap from 44 to 68 covers the top of the
    // neck.
    painter.drawRoundedRect(QRectF(140, 120, 120, 240), 24, 24);
    painter.drawRect(QRectF(170, 60, 60, 80));
    painter.setBrush(QColor(0x19, 0x76, 0xD2));
    painter.drawRect(QRectF(160, 44, 80, 24));
    painter.drawRect(QRectF(140, 220, 120, 60));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Only the image picker is replaced; the other members keep their defaults. It ignores the
// requested source, so camera and gallery would give the same photo.
inline orvello::ShoppingItemDialogServices services()
{
    orvello::ShoppingItemDialogServices s;
    s.pickImage = [](QWidget*, orvello::ImageSource) -> QCoro::Task<std::optional<QByteArray>> {
        std::optional<QByteArray> photo = milkPhoto();
        co_return photo;
    };
    return s;
}

// Supplies the names the add dialog can propose. For the typed "mil", the group names offer Mild
// cheddar, milk and Milk chocolate, and the templates offer Milk and Semi-skimmed milk, while
// Bread doesn't contain it. Milk occurs in both sources with different case.
inline orvello::ShoppingItemDialogContext context(QWidget* window)
{
    orvello::ShoppingItemDialogContext c;
    c.screen = window;
    c.containerId = QStringLiteral("weekly");
    c.householdId = QStringLiteral("home");
    c.householdMembers = {QStringLiteral("u1"), QStringLiteral("u2")};
    c.groups = {orvello::ProductGroup(QStringLiteral("dairy"), QStringLiteral("Dairy & Eggs"), 1,
                    {QStringLiteral("Milk"), QStringLiteral("Milk chocolate"), QStringLiteral("Mild cheddar")}, false),
        orvello::ProductGroup(QStringLiteral("bakery"), QStringLiteral("Bakery"), 2, {QStringLiteral("Bread")}, false)};
    c.groupItemNames = {QStringLiteral("Bread"), QStringLiteral("Mild cheddar"), QStringLiteral("milk"),
        QStringLiteral("Milk chocolate")};
    c.templateNames = {QStringLiteral("Milk"), QStringLiteral("Semi-skimmed milk")};
    return c;
}

// Both variants share the window and the name field; edit decides which dialog opens and what is
// done to it.
inline std::function<QWidget*(platform::HostContext&)> itemDialogShot(bool edit)
{
    return [edit](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        auto* window = new QWidget;
        window->resize(760, 1040);
        window->setAutoFillBackground(true);
        window->show();
        const auto field = [window] { return window->findChild<QLineEdit*>(QStringLiteral("itemNameField")); };
        if (!edit) {
            orvello::runInBackground(orvello::showAddListItemDialog(context(window), services()), QString());
            spinUntil([&field] { return field() != nullptr; }, 10000);
            // The wait may have timed out, so the field can still be null here.
            if (QLineEdit* name = field())
                name->setText(QStringLiteral("mil"));
        } else {
            // Named like an entry of the dairy group in context(), so the item has a category to
            // show; two pieces of 2 l fill the count, size and unit.
            orvello::ShoppingListItem item;
            item.id = QStringLiteral("i1");
            item.name = QStringLiteral("Milk");
            item.itemCount = 2;
            item.size = 2;
            item.sizeUnit = QStringLiteral("l");
            item.notes = QStringLiteral("semi-skimmed");
            orvello::runInBackground(orvello::showEditListItemDialog(context(window), item, services()), QString());
            spinUntil([&field] { return field() != nullptr; }, 10000);
            if (auto* gallery = window->findChild<QPushButton*>(QStringLiteral("galleryButton")))
                gallery->click();
        }
        // The picked photo arrives through a coroutine, so events must run on for a while before
        // it can be seen.
        spinUntil([] { return false; }, 300);
        return window;
    };
}

} // namespace shopping_item_dialogs_shot
