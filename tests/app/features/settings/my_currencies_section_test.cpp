/*
 * Tests the currency section through its chips, search field, bulk buttons and two dialogs. open()
 * writes the user document, builds and expands the section and waits for the load; widgets are
 * then found by object name. Dialogs are caught by a responder that only keeps a pointer, so they
 * stay open while the test fills in fields and presses buttons. The enabled codes are checked in
 * the state and in the stored document, with polling where the write may still be under way.
 */
#include "app/features/settings/widgets/my_currencies_section.h"

#include "app/features/settings/widgets/my_currencies_state.h"
#include "app/shared/widgets/app_dialog.h"
#include "tests/app/shared/user/map_of.h"
#include "tests/support/app_fixture.h"
#include "tests/support/widget_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace my_currencies_section_test {

using namespace orvello;
using docstore::Map;
using testing_support::waitUntil;

namespace {

docstore::Array list(const QStringList& items)
{
    docstore::Array out;
    for (const QString& s : items)
        out.emplace_back(s);
    return out;
}

// Matches the exact button text and returns the first hit, or null when there is none. The tests
// use the result without a check.
QPushButton* buttonNamed(QWidget* in, const QString& text)
{
    for (QPushButton* b : in->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

class MyCurrenciesSectionTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        uid_ = signUp(QStringLiteral("chips@example.com")).uid;
    }
    // The responder goes first because it holds references to locals of a test body that has
    // already ended. The section follows, before the fixture takes down what it was built on.
    void TearDown() override
    {
        setAppDialogResponder({});
        section_.reset();
        AppFixture::TearDown();
    }

    // Writes the document before building the section, which loads from it. Showing and expanding
    // are needed for the isVisible() checks, as a child of a hidden parent is never visible.
    MyCurrenciesSection* open(Map data)
    {
        put(QStringLiteral("users/") + uid_, std::move(data));
        section_ = std::make_unique<MyCurrenciesSection>();
        section_->resize(520, 600);
        section_->show();
        section_->setExpanded(true);
        EXPECT_TRUE(waitUntil([this] { return !section_->state()->loading(); }));
        return section_.get();
    }

    QAbstractButton* chip(const char* code) const
    {
        return section_->findChild<QAbstractButton*>(QStringLiteral("currencyChip_") + QString::fromLatin1(code));
    }
    QStringList chipCodes() const
    {
        QStringList codes;
        for (QAbstractButton* b : section_->findChildren<QAbstractButton*>()) {
            // The prefix "currencyChip_" is 13 characters long, so "currencyChip_CHF" yields
            // "CHF". Hidden chips are listed too, so a search has to remove the chips that do not
            // match, not merely hide them.
            if (b->objectName().startsWith(QStringLiteral("currencyChip_")))
                codes << b->objectName().mid(13);
        }
        return codes;
    }
    QStringList stored()
    {
        const Map doc = read(QStringLiteral("users/") + uid_);
        const auto it = doc.find(QStringLiteral("enabledCurrencies"));
        return it == doc.end() ? QStringList() : strings(it->second);
    }

    QString uid_;
    std::unique_ptr<MyCurrenciesSection> section_;
};

} // namespace

TEST_F(MyCurrenciesSectionTest, TheSummaryShowsLoadingThenTheCountAndTheDefaultChipIsLocked)
{
    // EUR is the default but not in the enabled list. The summary counts the list, so it says 2,
    // while the EUR chip still has to show as selected.
    put(QStringLiteral("users/") + uid_, mapOf({{"defaultCurrency", "EUR"}, {"enabledCurrencies", list({"GBP", "USD"})}}));
    // Built here instead of through open(), and neither shown nor expanded: the count in the
    // summary has to load without either.
    auto section = std::make_unique<MyCurrenciesSection>();
    EXPECT_EQ(section->title(), QStringLiteral("My Currencies"));
    ASSERT_TRUE(waitUntil([&] { return section->summary() == QStringLiteral("2 enabled"); }));
    // Handed to the fixture so that chip() searches this section and TearDown() destroys it in the
    // right order.
    section_ = std::move(section);

    QAbstractButton* euro = chip("EUR");
    ASSERT_TRUE(euro);
    EXPECT_EQ(euro->toolTip(), kDefaultCurrencyTooltip);
    EXPECT_TRUE(chip("GBP")->toolTip().isEmpty());
    // Clicking the locked chip must neither add EUR to the list nor take away its selection.
    euro->click();
    EXPECT_EQ(section_->state()->enabledCodes(), QStringList({"GBP", "USD"}));
    EXPECT_TRUE(section_->state()->isSelected(QStringLiteral("EUR")));

    chip("JPY")->click();
    EXPECT_EQ(section_->summary(), QStringLiteral("3 enabled"));
    EXPECT_TRUE(waitUntil([&] { return stored() == QStringList({"GBP", "USD", "JPY"}); }));
}

TEST_F(MyCurrenciesSectionTest, ASearchNarrowsTheChipsAndTheBulkButtonsActOnThem)
{
    open(mapOf({{"enabledCurrencies", list({"GBP", "EUR"})}}));
    // The button for managing own currencies is hidden while the user has none.
    EXPECT_FALSE(section_->findChild<QPushButton*>(QStringLiteral("manageCustomButton"))->isVisible());
    auto* search = section_->findChild<QLineEdit*>(QStringLiteral("currencySearch"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search by currency or country…"));
    search->setText(QStringLiteral("swiss"));
    EXPECT_EQ(chipCodes(), QStringList({"CHF"}));
    // Acts on the chips the search left, here CHF alone, and keeps GBP and EUR although they are
    // filtered out.
    section_->findChild<QPushButton*>(QStringLiteral("selectAllButton"))->click();
    EXPECT_EQ(section_->state()->enabledCodes(), QStringList({"GBP", "EUR", "CHF"}));
    search->clear();
    EXPECT_EQ(chipCodes().size(), qsizetype(builtInCurrencies().size()));
    // With the search cleared this covers every chip, yet GBP stays enabled: the list is not
    // allowed to become empty.
    section_->findChild<QPushButton*>(QStringLiteral("deselectAllButton"))->click();
    EXPECT_EQ(section_->summary(), QStringLiteral("1 enabled"));
    EXPECT_TRUE(waitUntil([&] { return stored() == QStringList({"GBP"}); }));
}

TEST_F(MyCurrenciesSectionTest, TheAddDialogShowsItsErrorsAndStaysOpen)
{
    open({});
    struct Step {
        const char* code;
        const char* symbol;
        const char* name;
        QString error;
    };
    // The steps run in order in one dialog, so field contents carry over. A code of one or five
    // characters is refused, while "zz" gets past that check and the complaint moves on to the
    // symbol, then to a name of blanks only. Null marks the step where symbol and name are not
    // typed: "thb" has to replace the leftover "z" and " " by itself, and it clashes although the
    // user has no own currency.
    const Step steps[] = {
        {"x", "x", "X", kInvalidIsoCodeText},
        {"abcde", "x", "X", kInvalidIsoCodeText},
        {"zz", "", "Zed", kSymbolRequiredText},
        {"zz", "z", " ", kNameRequiredText},
        {"thb", nullptr, nullptr, QStringLiteral("THB already exists")},
    };
    // A QPointer turns null when its dialog is destroyed, which lets the test see both that a
    // dialog has opened and that it has gone.
    QPointer<AppDialog> shown;
    // Only remembers the dialog and does not answer it, so it stays open for the steps below.
    setAppDialogResponder([&](AppDialog& dialog) { shown = &dialog; });
    section_->findChild<QPushButton*>(QStringLiteral("addCustomButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return !shown.isNull(); }));
    EXPECT_EQ(shown->title(), QStringLiteral("Add Custom Currency"));
    auto* code = shown->findChild<QLineEdit*>(QStringLiteral("codeField"));
    auto* symbol = shown->findChild<QLineEdit*>(QStringLiteral("symbolField"));
    auto* name = shown->findChild<QLineEdit*>(QStringLiteral("nameField"));
    auto* error = shown->findChild<QLabel*>(QStringLiteral("addError"));
    ASSERT_TRUE(code && symbol && name && error);
    EXPECT_EQ(code->placeholderText(), QStringLiteral("e.g. UAH, THB, KRW"));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        code->setText(QString::fromLatin1(s.code));
        if (s.symbol) {
            symbol->setText(QString::fromUtf8(s.symbol));
            name->setText(QString::fromUtf8(s.name));
        } else {
            EXPECT_EQ(symbol->text(), QStringLiteral("฿")) << "filled from the ISO table";
            EXPECT_EQ(name->text(), QStringLiteral("Thai Baht"));
        }
        buttonNamed(shown, QStringLiteral("Add"))->click();
        EXPECT_FALSE(error->isHidden());
        EXPECT_EQ(error->text(), s.error);
        EXPECT_FALSE(shown.isNull());
    }
    const QStringList before = section_->state()->enabledCodes();
    buttonNamed(shown, QStringLiteral("Cancel"))->click();
    EXPECT_TRUE(testing_support::deletedSoon(shown));
    EXPECT_EQ(section_->state()->enabledCodes(), before);
    // Covers the failed attempts as well as the cancel: none of them may have added a currency.
    EXPECT_TRUE(section_->state()->customCurrencies().empty());
}

TEST_F(MyCurrenciesSectionTest, AnOwnCurrencyIsAddedFromTheDialogAndRemovedInTheManageDialog)
{
    open(mapOf({{"enabledCurrencies", list({"GBP"})}}));
    QPointer<AppDialog> shown;
    setAppDialogResponder([&](AppDialog& dialog) { shown = &dialog; });
    section_->findChild<QPushButton*>(QStringLiteral("addCustomButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return !shown.isNull(); }));
    auto* code = shown->findChild<QLineEdit*>(QStringLiteral("codeField"));
    auto* suggestions = shown->findChild<QListWidget*>(QStringLiteral("suggestionList"));
    ASSERT_TRUE(code && suggestions);
    code->setText(QStringLiteral("B"));
    // The single letter has more matches than the list will offer, so the count stops at the
    // limit.
    EXPECT_EQ(suggestions->count(), CustomCurrencyForm::kMaxSuggestions);
    // Choosing a suggestion puts its code in the field and fills the rest.
    QListWidgetItem* first = suggestions->item(0);
    // Read before the signal is sent. Choosing a suggestion changes the code field, which
    // refreshes the list, and `first` may not survive that.
    const QString offered = first->data(Qt::UserRole).toString();
    emit suggestions->itemClicked(first);
    EXPECT_EQ(code->text(), offered);
    EXPECT_EQ(shown->findChild<QLineEdit*>(QStringLiteral("nameField"))->text(), isoCurrencyName(offered)->name);
    // Has no match among the suggestions, so symbol and name have to be typed. The code is trimmed
    // and put in capitals on adding, as the chip lookup for BTC shows.
    code->setText(QStringLiteral(" btc "));
    EXPECT_EQ(suggestions->count(), 0);
    shown->findChild<QLineEdit*>(QStringLiteral("symbolField"))->setText(QStringLiteral("₿"));
    shown->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Bitcoin"));
    buttonNamed(shown, QStringLiteral("Add"))->click();
    EXPECT_TRUE(testing_support::deletedSoon(shown)) << "closes once both lists are written";

    ASSERT_TRUE(chip("BTC"));
    EXPECT_TRUE(section_->state()->isSelected(QStringLiteral("BTC")));
    EXPECT_EQ(section_->summary(), QStringLiteral("2 enabled"));
    // Read once without polling, which works because the dialog closes only after both lists are
    // written.
    EXPECT_EQ(stored(), QStringList({"GBP", "BTC"}));
    auto* manage = section_->findChild<QPushButton*>(QStringLiteral("manageCustomButton"));
    ASSERT_TRUE(manage->isVisible());

    manage->click();
    // `shown` became null when the add dialog was destroyed, so a value here can only be the new
    // dialog. Without that earlier wait this one could end at once on the old dialog.
    ASSERT_TRUE(waitUntil([&] { return !shown.isNull(); }));
    EXPECT_EQ(shown->title(), QStringLiteral("Custom Currencies"));
    auto* remove = shown->findChild<QToolButton*>(QStringLiteral("remove_BTC"));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove"));
    remove->click();
    EXPECT_TRUE(testing_support::deletedSoon(shown)) << "no own currency left";
    EXPECT_FALSE(chip("BTC"));
    EXPECT_FALSE(manage->isVisible());
    // Removing an own currency also takes its code out of the enabled list; otherwise BTC would
    // stay enabled with no chip to switch it off.
    EXPECT_EQ(section_->state()->enabledCodes(), QStringList({"GBP"}));
    // Looks the field up with at(), so the document is expected to keep customCurrencies as an
    // empty array once the last one is removed.
    EXPECT_TRUE(waitUntil([&] { return read(QStringLiteral("users/") + uid_).at("customCurrencies").toArray().empty(); }));
}

} // namespace my_currencies_section_test
