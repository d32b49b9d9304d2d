#pragma once

#include "app/features/settings/widgets/settings_card.h"
#include "app/features/settings/widgets/settings_section.h"
#include "app/shared/help/help_section.h"
#include "app/shared/themes/app_theme_mode.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvello {

class SettingsChoiceRow;
class SettingsGroup;
class ThemeService;
class ToggleSwitch;

// The values the settings page shows and changes in place: the default
// currency, the number format, the receipt switch, the theme mode and
// whether the administrator entry shows. Each loads once when the page
// opens; a choice shows at once and is saved without waiting, and a failed
// save is only logged.
class AppSettingsScreenState : public QObject {
    Q_OBJECT
public:
    static QString receiptPreferenceKey() { return QStringLiteral("receipt_save_to_gallery"); }
    static const QString& loadingText();

    // Without a theme service the app's own is used.
    explicit AppSettingsScreenState(ThemeService* theme = nullptr, QObject* parent = nullptr);

    // Starts the loads side by side; each lands on its own.
    void start();

    QString currencyCode() const { return currencyCode_; }
    bool currencyLoaded() const { return currencyLoaded_; }
    QString currencySummary() const;
    void chooseCurrency(const QString& code);

    QString numberFormat() const { return numberFormat_; }
    bool numberFormatLoaded() const { return numberFormatLoaded_; }
    QString numberFormatSummary() const;
    void chooseNumberFormat(const QString& format);

    bool saveToGallery() const { return saveToGallery_; }
    bool receiptLoaded() const { return receiptLoaded_; }
    void setSaveToGallery(bool on);

    AppThemeMode themeMode() const;
    void chooseTheme(AppThemeMode mode);

    // Unset until the check has answered.
    std::optional<bool> isAdmin() const { return isAdmin_; }
    bool showsAdminTile() const { return isAdmin_.value_or(false); }

    // "£ British Pound (GBP)"; a code known to neither list reads as the pound.
    static QString currencySummaryFor(const QString& code);
    // "European  ·  1.234,56" for "european", else "UK / US  ·  1,234.56".
    static QString formatLabel(const QString& format);
    static QString themeLabel(AppThemeMode mode);
    static QString themeDescription(AppThemeMode mode);
    static std::vector<HelpSection> helpSections();

signals:
    void currencyChanged();
    void numberFormatChanged();
    void receiptChanged();
    void themeChanged();
    void adminChanged();

private:
    QCoro::Task<> loadCurrency();
    QCoro::Task<> loadNumberFormat();
    void loadReceipt();
    QCoro::Task<> checkAdmin();

    QPointer<ThemeService> theme_;
    QString currencyCode_ = QStringLiteral("GBP");
    bool currencyLoaded_ = false;
    // A choice made before the stored value arrived outlives it: the
    // section must end on the value saved last.
    bool currencyChosen_ = false;
    QString numberFormat_ = QStringLiteral("ukUs");
    bool numberFormatLoaded_ = false;
    bool numberFormatChosen_ = false;
    bool saveToGallery_ = true;
    bool receiptLoaded_ = false;
    std::optional<bool> isAdmin_;
    bool started_ = false;
};

// "Appearance": one choice per theme mode, following the mode live.
class ThemeSection : public SettingsSection {
    Q_OBJECT
public:
    ThemeSection(AppSettingsScreenState* state, QWidget* parent = nullptr);
    SettingsChoiceRow* choiceFor(AppThemeMode mode) const;

private:
    void refresh();
    QPointer<AppSettingsScreenState> state_;
    std::map<AppThemeMode, SettingsChoiceRow*> choices_;
};

// "Default Currency": the built-in currencies, the stored one marked.
class DefaultCurrencySection : public SettingsSection {
    Q_OBJECT
public:
    DefaultCurrencySection(AppSettingsScreenState* state, QWidget* parent = nullptr);
    SettingsChoiceRow* choiceFor(const QString& code) const;
    // The code of the marked choice; empty when none is.
    QString markedCode() const;

private:
    void refresh();
    QPointer<AppSettingsScreenState> state_;
    std::map<QString, SettingsChoiceRow*> choices_;
};

// "Number Format": how typed amounts are read.
class NumberFormatSection : public SettingsSection {
    Q_OBJECT
public:
    NumberFormatSection(AppSettingsScreenState* state, QWidget* parent = nullptr);
    SettingsChoiceRow* choiceFor(const QString& format) const;

private:
    void refresh();
    QPointer<AppSettingsScreenState> state_;
    std::map<QString, SettingsChoiceRow*> choices_;
};

// "Receipt Scanning": whether camera receipts also go to the gallery.
class ReceiptScanningSection : public SettingsSection {
    Q_OBJECT
public:
    ReceiptScanningSection(AppSettingsScreenState* state, QWidget* parent = nullptr);
    ToggleSwitch* gallerySwitch() const { return switch_; }

private:
    void refresh();
    QPointer<AppSettingsScreenState> state_;
    ToggleSwitch* switch_ = nullptr;
};

// The page of the user's money, display and device settings and the links
// to the screens that manage the profile, household, contacts, favourites
// and the per-group-type defaults. Three groups, all collapsed at first,
// and the administrator entry for administrators only.
class AppSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AppSettingsScreen(ThemeService* theme = nullptr, QWidget* parent = nullptr);

    AppSettingsScreenState* state() const { return state_; }
    const std::vector<SettingsGroup*>& groups() const { return groups_; }
    SettingsGroup* group(const QString& title) const;
    SettingsCard* card(const QString& title) const;
    SettingsSection* section(const QString& title) const;
    SettingsCard* adminTile() const { return adminTile_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsCard* addLink(SettingsGroup* group, const QString& iconName, const QString& title, const QString& subtitle,
                          std::function<QCoro::Task<>()> open);

    AppSettingsScreenState* state_ = nullptr;
    std::vector<SettingsGroup*> groups_;
    SettingsCard* adminTile_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
