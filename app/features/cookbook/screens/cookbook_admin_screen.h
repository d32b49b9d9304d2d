#pragma once

#include "app/features/cookbook/screens/book_admin_view.h"

#include <vector>

namespace orvello {

// The cookbook's administration: who administers it and who may publish to
// the Global Cookbook.
class CookbookAdminScreen : public BookAdminView {
    Q_OBJECT
public:
    explicit CookbookAdminScreen(QWidget* parent = nullptr);
    // On a backend of the caller's (tests, the screenshots).
    explicit CookbookAdminScreen(BookAdminBackend backend, QWidget* parent = nullptr);
    ~CookbookAdminScreen() override;

    static std::vector<HelpSection> helpSections();
    static BookAdminLook look();
};

} // namespace orvello
