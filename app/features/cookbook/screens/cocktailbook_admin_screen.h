#pragma once

#include "app/features/cookbook/screens/book_admin_view.h"

#include <vector>

namespace orvello {

// The cocktail book's administration: its roles and the import of the sample
// cocktails.
class CocktailbookAdminScreen : public BookAdminView {
    Q_OBJECT
public:
    explicit CocktailbookAdminScreen(QWidget* parent = nullptr);
    // On a backend of the caller's (tests, the screenshots).
    explicit CocktailbookAdminScreen(BookAdminBackend backend, QWidget* parent = nullptr);
    ~CocktailbookAdminScreen() override;

    static std::vector<HelpSection> helpSections();
    static BookAdminLook look();
};

} // namespace orvello
