#include "app/features/menu_planner/services/menu_plan_pdf_service.h"

#include "app/shared/services/pdf_report_writer.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/utils/safe_file_name.h"

#include <QDate>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <map>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The slot labels line up in a column of their own.
constexpr double kMenuPlanPdfSlotColumn = 72;
constexpr double kMenuPlanPdfIndent = 10;

pdf::TextStyle menuPlanPdfStyle(double size, QColor color = Qt::black, bool bold = false)
{
    pdf::TextStyle s;
    s.size = size;
    s.bold = bold;
    s.color = color;
    return s;
}

pdf::ElementPtr menuPlanPdfIndented(pdf::ElementPtr child)
{
    pdf::BoxStyle indent;
    indent.padding.left = kMenuPlanPdfIndent;
    return pdf::box(std::move(child), indent);
}

// "Monday   3 Mar", in English whatever the machine's language, like the
// rest of the document.
QString menuPlanPdfDayHeading(const QDate& day)
{
    return MealPlan::weekdayName(day) + u"   "_s + MealPlan::shortDay(QDateTime(day, QTime(0, 0)));
}

// 10 pt text beside 11 pt text, lowered onto the same baseline (Noto's
// ascent is about 1.07 of its size).
pdf::ElementPtr menuPlanPdfSmallText(QString content, QColor color)
{
    pdf::BoxStyle lowered;
    lowered.padding.top = 1;
    return pdf::box(pdf::text(std::move(content), menuPlanPdfStyle(10, color)), lowered);
}

pdf::ElementPtr menuPlanPdfMealRow(const PlannedMeal& meal)
{
    std::vector<pdf::ElementPtr> rest {pdf::text(meal.displayText(), menuPlanPdfStyle(11))};
    std::vector<double> restFlex {1};
    if (meal.servings) {
        rest.push_back(menuPlanPdfSmallText(QString::number(*meal.servings) + u" srv"_s, pdf::colors::grey));
        restFlex.push_back(0);
    }
    pdf::ElementPtr label
        = pdf::fixedWidth(menuPlanPdfSmallText(mealTypeLabel(meal.mealType), pdf::colors::darkGrey), kMenuPlanPdfSlotColumn);
    return menuPlanPdfIndented(pdf::row({std::move(label), pdf::row(std::move(rest), std::move(restFlex), 8)}, {0, 1}));
}

// One day: its heading, then its meals slot by slot, each slot in the
// person's order. Added element by element, so that a page may break
// between any two of them.
void addMenuPlanPdfDay(pdf::PdfReportWriter& writer, const QDate& day, const std::vector<const PlannedMeal*>& meals)
{
    pdf::BoxStyle heading;
    heading.fill = pdf::colors::lightGrey;
    heading.radius = 4;
    heading.padding = pdf::Edges::symmetric(10, 6);
    writer.add(pdf::box(pdf::text(menuPlanPdfDayHeading(day), menuPlanPdfStyle(12, Qt::black, true)), heading));
    writer.addSpace(6);
    if (meals.empty()) {
        writer.add(menuPlanPdfIndented(pdf::text(u"No meals planned"_s, menuPlanPdfStyle(10, pdf::colors::grey))));
    } else {
        for (const MealType type : kMealTypes) {
            std::vector<const PlannedMeal*> slot;
            std::copy_if(meals.begin(), meals.end(), std::back_inserter(slot),
                [type](const PlannedMeal* m) { return m->mealType == type; });
            std::stable_sort(slot.begin(), slot.end(),
                [](const PlannedMeal* a, const PlannedMeal* b) { return a->sortOrder < b->sortOrder; });
            for (const PlannedMeal* meal : slot) {
                writer.add(menuPlanPdfMealRow(*meal));
                writer.addSpace(4);
            }
        }
    }
    writer.addSpace(14);
}

} // namespace

QCoro::Task<> MenuPlanPdfService::sharePdf(MealPlan plan, std::vector<PlannedMeal> meals)
{
    QByteArray bytes = build(plan, meals);
    // The save dialog opens over the active window; a cancelled one is no
    // failure, so its answer is not needed here.
    static_cast<void>(co_await shareBytes(std::move(bytes), fileNameFor(plan), u"application/pdf"_s));
}

QByteArray MenuPlanPdfService::build(const MealPlan& plan, const std::vector<PlannedMeal>& meals)
{
    const std::optional<std::vector<QDateTime>> days = plan.days();
    if (!days)
        throw pdf::PdfReportError("The plan spans more than a hundred years and cannot be printed");
    // Each meal under its local day once, rather than every day scanning
    // every meal; a meal outside the plan's days is simply never asked for.
    std::map<QDate, std::vector<const PlannedMeal*>> byDay;
    for (const PlannedMeal& meal : meals)
        byDay[meal.date.toLocalTime().date()].push_back(&meal);

    pdf::PdfReportWriter writer;
    writer.setTitle(plan.name);
    writer.setMargins(QMarginsF(40, 36, 40, 36));
    writer.setFooterStyle(menuPlanPdfStyle(9, pdf::colors::grey));
    writer.setFooterRuleShown(false);

    writer.add(pdf::text(plan.name, menuPlanPdfStyle(22, Qt::black, true)));
    writer.addSpace(4);
    writer.add(pdf::text(plan.dateRangeLabel(), menuPlanPdfStyle(12, pdf::colors::darkGrey)));
    writer.addSpace(12);
    writer.add(pdf::rule(0.75, pdf::colors::borderGrey));
    writer.addSpace(10);

    static const std::vector<const PlannedMeal*> kNoMeals;
    for (const QDateTime& midnight : *days) {
        const QDate day = midnight.date();
        const auto found = byDay.find(day);
        addMenuPlanPdfDay(writer, day, found == byDay.end() ? kNoMeals : found->second);
    }
    return writer.write();
}

QString MenuPlanPdfService::fileNameFor(const MealPlan& plan)
{
    QString base;
    base.reserve(plan.name.size());
    for (const QChar c : plan.name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' ';
        base += kept ? c : QChar(u'_');
    }
    // The blanks the rule keeps may still leave nothing to name a file by.
    return safeFileBaseName(base, u"Menu plan"_s) + u".pdf"_s;
}

} // namespace orvello
