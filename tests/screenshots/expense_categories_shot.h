#pragma once

// The claim categories screen of a user who has shaped the list: "Car
// Mileage" switched off, "Parking" moved up, and two categories of their own,
// one of them counted in miles; the rate at 45p. Stored for a sample account
// of its own, so that no other shot's categories change. The second shot
// has the add dialog open over it.

#include "app/features/expense_claims/repositories/expense_repository.h"
#include "app/features/expense_claims/screens/expense_categories_screen.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "platform/core/host_context.h"
#include "tests/screenshots/shot_support.h"

#include <QLineEdit>

#include <functional>

namespace expense_categories_shot {

inline std::vector<orvello::ExpenseCategory> shapedList()
{
    std::vector<orvello::ExpenseCategory> list = orvello::ExpenseCategory::builtIn();
    list[2] = list[2].copyWith(false, std::nullopt);
    std::swap(list[1], list[4]);
    orvello::ExpenseCategory gifts;
    gifts.id = QStringLiteral("client_gifts_1774000000000");
    gifts.name = QStringLiteral("Client Gifts");
    orvello::ExpenseCategory van;
    van.id = QStringLiteral("van_hire_1774000000001");
    van.name = QStringLiteral("Van Hire");
    van.isMileage = true;
    list.push_back(gifts);
    list.push_back(van);
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = list[i].copyWith(std::nullopt, int(i));
    return list;
}

inline std::function<QWidget*(platform::HostContext&)> screenShot(bool withAddDialog)
{
    return [withAddDialog](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        shot_support::signInSample(ctx, QStringLiteral("claims.categories@example.com"));
        const orvello::ExpenseRepository repository;
        shot_support::await(repository.saveCategories(shapedList()));
        shot_support::await(repository.saveMileageRate(45));

        auto* window = new orvello::ExpenseCategoriesScreen;
        window->setStartsOnShow(false);
        window->setAutoFillBackground(true);
        window->resize(1280, 800);
        window->show();
        shot_support::await(window->state()->load());
        if (withAddDialog) {
            orvello::runInBackground(window->addCustomCategory(), QString());
            shot_support::spinUntil([] { return false; }, 200);
            if (auto* name = window->findChild<QLineEdit*>(QStringLiteral("categoryNameField")))
                name->setText(QStringLiteral("Client Lunches"));
        }
        shot_support::spinUntil([] { return false; }, 300);
        return window;
    };
}

} // namespace expense_categories_shot
