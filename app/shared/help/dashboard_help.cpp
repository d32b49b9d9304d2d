/*
 * Holds the fixed help text of the dashboard as a list of sections, each with an icon name, a
 * heading and a body. A small helper converts the literals to Qt strings, and the one public
 * function builds the list on its first call and hands out the same list afterwards. The order of
 * the entries is the order in which a help sheet shows them.
 */
#include "app/shared/help/dashboard_help.h"

namespace orvello {

namespace {

// Icon names are plain ASCII, but headings and bodies are UTF-8 and hold signs such as "→", which
// takes three bytes; read as Latin-1 it would turn into three wrong characters.
HelpSection section(const char* icon, const char* title, const char* body)
{
    return HelpSection{QString::fromLatin1(icon), QString::fromUtf8(title), QString::fromUtf8(body)};
}

} // namespace

// The returned reference stays valid until the program ends, and the list is const, so callers
// share one copy and cannot alter it.
const std::vector<HelpSection>& dashboardHelpSections()
{
    // The font Debian ships has no outlined glyphs; the plain ones stand in.
    static const std::vector<HelpSection> sections = {
        section("apps", "Welcome to Orvello",
            "Tap any card to open that feature area. Use the ⋮ menu in the header at any time to return Home, open "
            "App Settings, or sign out."),
        section("check_box", "To Do Lists",
            "Create personal task lists with priorities, deadlines, time tracking, subtasks, recurring schedules and "
            "comments including voice notes."),
        section("shopping_cart", "Shopping Lists",
            "Build shopping lists organised by product group. Save lists as templates to reuse them next time."),
        section("receipt_long", "Bill Splits",
            "Split shared bills within a group. Track who paid what, record settlements, and see live balance "
            "summaries."),
        section("calculate", "Tip Calculator & Quick Split",
            "Work out how much tip to leave on a bill and instantly split the total across any number of people."),
        section("currency_exchange", "Currency Converter",
            "Convert amounts between currencies using live exchange rates. Your enabled currencies appear at the top "
            "for quick access."),
        section("pie_chart_outline", "Budget Tracker",
            "Set monthly spending limits per category and track actual expenditure against them. View trend charts "
            "over time."),
        section("receipt_long", "Expense Claims",
            "Record company expenses with receipts, produce monthly reports, and manage the full Draft → Submitted → "
            "Paid lifecycle."),
        section("account_balance", "Net Worth",
            "Record all your assets and debts, update values over time, and track your overall financial position "
            "with a history chart."),
        section("settings", "App Settings",
            "Configure your profile, default currency, expense categories, mileage rate, and group member contacts."),
    };
    return sections;
}

} // namespace orvello
