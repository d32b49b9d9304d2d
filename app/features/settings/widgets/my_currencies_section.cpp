/*
 * Builds the currency section: a search field, bulk buttons, a wrapping row of chips, and two
 * dialogs that add and remove custom currencies. User actions go to MyCurrenciesState, whose
 * changed() signal leads back to refresh(). That builds new chips only if the listed codes differ
 * from those on show, and then restyles the chips in either case. The dialogs write through
 * coroutines that hold the state and the dialog by QPointer, since either may be gone when a write
 * ends.
 */
#include "app/features/settings/widgets/my_currencies_section.h"

#include "app/features/settings/widgets/my_currencies_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace orvello {

namespace {

// The user's own currencies stand out in blue, lighter on dark themes.
QColor customBlue()
{
    return AppThemes::current().colors.dark ? QColor(0x64B5F6) : QColor(0x1565C0);
}

// One currency as a two-line chip: symbol and code over the name. The
// section decides what a tap does; the chip only shows what it is handed.
class CurrencyChip : public QAbstractButton {
public:
    // The texts and the custom flag are fixed for the chip's lifetime; only selection and locking
    // change later. The fixed size policy makes the chip exactly as large as sizeHint() says.
    CurrencyChip(const Currency& currency, bool custom, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , top_(currency.symbol + u' ' + currency.code)
        , name_(currency.name)
        , custom_(custom)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(top_ + u' ' + name_);
    }

    void setSelected(bool selected)
    {
        if (selected_ == selected)
            return;
        selected_ = selected;
        // The tick makes a selected chip 20 pixels wider (16 + 4), so the layout has to ask for
        // the size again; update() alone would repaint at the old width.
        updateGeometry();
        update();
    }
    bool isSelected() const { return selected_; }

    // The default currency: shown selected, not tappable.
    void setLocked(bool locked)
    {
        // Affects the cursor, the tooltip and the hover tint. The chip still emits clicked(), so
        // what a tap on a locked chip does is left to MyCurrenciesState::toggle().
        locked_ = locked;
        setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setToolTip(locked ? kDefaultCurrencyTooltip : QString());
    }
    bool isLocked() const { return locked_; }

    QSize sizeHint() const override
    {
        // The wider of the two lines sets the width: for 60 pixels of text, 10 * 2 + 60 = 80
        // unselected and 100 selected. Both fonts must be the ones paintEvent() draws with, or the
        // text would be cut off.
        const int text = std::max(QFontMetrics(topFont()).horizontalAdvance(top_), QFontMetrics(nameFont()).horizontalAdvance(name_));
        return QSize(kPadding * 2 + (selected_ ? kTick + kGap : 0) + text, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppThemes::current();
        const ColorScheme& c = t.colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards on each side, so that the one-pixel outline falls on whole pixels
        // and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = t.components.chipRadius;
        p.setBrush(selected_ ? c.secondaryContainer : QColor(Qt::transparent));
        // A selected chip is marked by its fill and loses the border, except in high contrast
        // mode, where it keeps both.
        p.setPen(selected_ && t.mode != AppThemeMode::highContrast ? QPen(Qt::NoPen) : QPen(t.components.chipBorder, 1));
        p.drawRoundedRect(box, radius, radius);
        // A second, translucent layer over the fill shows hover, focus or a press, the press more
        // strongly. A locked chip gets none.
        if (!locked_ && (underMouse() || hasFocus() || isDown())) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(c.onSurface, isDown() ? 0.12 : 0.08));
            p.drawRoundedRect(box, radius, radius);
        }
        // Blue wins over the selected colours, so a custom currency stays recognisable in either
        // state; its selection shows in the fill and the tick.
        const QColor main = custom_ ? customBlue() : (selected_ ? c.onSecondaryContainer : c.onSurface);
        const QColor sub = custom_ ? customBlue() : c.onSurfaceVariant;
        int x = kPadding;
        if (selected_) {
            p.setFont(iconFont(kTick));
            p.setPen(main);
            p.drawText(QRect(x, (height() - kTick) / 2, kTick, kTick), Qt::AlignCenter, iconGlyph(QStringLiteral("check")));
            // Moves the text from 10 to 30, using up the same 20 pixels that sizeHint() adds for a
            // selected chip.
            x += kTick + kGap;
        }
        // Both lines share this rectangle, one aligned to its top and one to its bottom. It is a
        // pixel wider than the measured text: in a selected chip 100 wide, 100 - 30 - 10 + 1 = 61
        // for a text of 60.
        const QRect text(x, 4, width() - x - kPadding + 1, height() - 8);
        p.setFont(topFont());
        p.setPen(main);
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop, top_);
        p.setFont(nameFont());
        p.setPen(sub);
        p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, name_);
    }

    bool event(QEvent* e) override
    {
        // paintEvent() reads underMouse(), so the pointer coming or going must cause a repaint, or
        // the tint would appear late or stay behind.
        if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
            update();
        return QAbstractButton::event(e);
    }

private:
    static constexpr int kPadding = 10;
    static constexpr int kTick = 16;
    static constexpr int kGap = 4;

    static QFont topFont()
    {
        // Read from the current theme at each call rather than stored, so measuring and painting
        // follow a change of theme.
        QFont f = AppThemes::current().text.labelMedium.font();
        f.setWeight(QFont::Bold);
        return f;
    }
    static QFont nameFont() { return AppThemes::current().text.labelSmall.font(); }

    QString top_;
    QString name_;
    bool custom_ = false;
    bool selected_ = false;
    bool locked_ = false;
};

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

} // namespace

MyCurrenciesSection::MyCurrenciesSection(QWidget* parent)
    : SettingsSection(QStringLiteral("tune"), QStringLiteral("My Currencies"), parent)
    , state_(new MyCurrenciesState(this))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);

    // The spinner and content_ share one column, and refresh() shows exactly one of them at a
    // time.
    spinner_ = new Spinner(body, 28);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);

    content_ = new QWidget(body);
    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    search_ = new QLineEdit(content_);
    search_->setObjectName(QStringLiteral("currencySearch"));
    search_->setPlaceholderText(QStringLiteral("Search by currency or country…"));
    search_->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, state_, &MyCurrenciesState::setSearchText);
    inner->addWidget(search_);

    auto* bulk = new QHBoxLayout;
    bulk->setSpacing(8);
    auto* selectAll = new QPushButton(QStringLiteral("Select all"), content_);
    selectAll->setObjectName(QStringLiteral("selectAllButton"));
    setButtonVariant(selectAll, ButtonVariant::tonal);
    connect(selectAll, &QPushButton::clicked, state_, &MyCurrenciesState::selectAll);
    auto* deselectAll = new QPushButton(QStringLiteral("Deselect all"), content_);
    deselectAll->setObjectName(QStringLiteral("deselectAllButton"));
    setButtonVariant(deselectAll, ButtonVariant::outlined);
    connect(deselectAll, &QPushButton::clicked, state_, &MyCurrenciesState::deselectAll);
    bulk->addWidget(selectAll);
    bulk->addWidget(deselectAll);
    bulk->addStretch(1);
    inner->addLayout(bulk);

    // Holds the place between the bulk buttons and the action buttons, so that rebuildChips() can
    // swap the whole chip row without knowing its position in the outer layout.
    chipSlot_ = new QWidget(content_);
    auto* slotLayout = new QVBoxLayout(chipSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(chipSlot_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* add = new QPushButton(icon(QStringLiteral("add")), QStringLiteral("Add custom currency"), content_);
    add->setObjectName(QStringLiteral("addCustomButton"));
    setButtonVariant(add, ButtonVariant::outlined);
    connect(add, &QPushButton::clicked, this, &MyCurrenciesSection::showAddCurrencyDialog);
    manage_ = new QPushButton(icon(QStringLiteral("edit"), customBlue()), QStringLiteral("Manage custom"), content_);
    manage_->setObjectName(QStringLiteral("manageCustomButton"));
    setButtonVariant(manage_, ButtonVariant::text);
    manage_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(customBlue())));
    connect(manage_, &QPushButton::clicked, this, &MyCurrenciesSection::showManageCustomCurrenciesDialog);
    actions->addWidget(add);
    actions->addWidget(manage_);
    actions->addStretch(1);
    inner->addLayout(actions);
    column->addWidget(content_);

    setBody(body);
    // Connected before start(), so that no change announced by the state is missed. The direct
    // refresh() puts the section in order for the time before the first signal.
    connect(state_, &MyCurrenciesState::changed, this, &MyCurrenciesSection::refresh);
    refresh();
    state_->start();
}

void MyCurrenciesSection::refresh()
{
    setSummary(state_->summary());
    const bool loading = state_->loading();
    spinner_->setVisible(loading);
    content_->setVisible(!loading);
    if (loading)
        return;
    QStringList codes;
    for (const Currency& c : state_->filteredCurrencies())
        codes << c.code;
    // The lists are compared in order, so a mere reordering also rebuilds. The test of chips_
    // matters on the first pass: with no currency to list, both lists are empty and equal, yet the
    // row must still be made.
    if (codes != shownCodes_ || !chips_)
        rebuildChips();
    // Needed after a rebuild too, since new chips start unselected and unlocked.
    updateChips();
    manage_->setVisible(!state_->customCurrencies().empty());
}

void MyCurrenciesSection::rebuildChips()
{
    // A search or a new own currency changes which chips there are; a tap
    // only changes how they look (updateChips).
    if (chips_) {
        // Gone from sight and from name look-ups at once; still owned by the
        // slot until its deletion comes round.
        chips_->hide();
        // Taken out of the layout now, or the old row would keep its space beside the new one
        // until it is deleted.
        chipSlot_->layout()->removeWidget(chips_);
        chips_->setObjectName(QString());
        for (QObject* chip : chips_->children())
            chip->setObjectName(QString());
        // The old chips stay alive until control is back in the event loop, so a signal handler
        // still running on one of them remains valid.
        chips_->deleteLater();
    }
    chipByCode_.clear();
    shownCodes_.clear();
    chips_ = new WrapRow(6, chipSlot_);
    chips_->setObjectName(QStringLiteral("currencyChips"));
    for (const Currency& c : state_->filteredCurrencies()) {
        // Filled in the same loop as the chips, so the list that refresh() compares with describes
        // exactly what was built.
        shownCodes_ << c.code;
        auto* chip = new CurrencyChip(c, state_->isCustom(c.code));
        chip->setObjectName(QStringLiteral("currencyChip_") + c.code);
        // The code is captured by value, because a click comes long after the loop variable is
        // gone.
        connect(chip, &QAbstractButton::clicked, this, [this, code = c.code] { state_->toggle(code); });
        chips_->add(chip);
        // A custom currency may repeat a code; the first chip answers for it.
        if (!chipByCode_.contains(c.code))
            chipByCode_.insert(c.code, chip);
    }
    chipSlot_->layout()->addWidget(chips_);
    // Made after the section was shown, so it shows itself now rather than
    // at the layout's next pass.
    chips_->show();
}

void MyCurrenciesSection::updateChips()
{
    if (!chips_)
        return;
    // Walks the row's children instead of chipByCode_, which keeps a single chip per code; where a
    // code is repeated, the second chip would never be updated.
    for (QObject* child : chips_->children()) {
        // Skips children that are not chips, such as a layout. CurrencyChip has no Q_OBJECT, so
        // qobject_cast could not pick it out.
        auto* chip = dynamic_cast<CurrencyChip*>(child);
        if (!chip)
            continue;
        // The object name doubles as the store of the code: "currencyChip_EUR" gives "EUR". The
        // prefix must stay the same as in rebuildChips().
        const QString code = chip->objectName().mid(QStringLiteral("currencyChip_").size());
        chip->setSelected(state_->isSelected(code));
        chip->setLocked(code == state_->defaultCode());
    }
    // Ticks change the chip widths, which can move chips to another line and so change the height
    // the row needs.
    chips_->updateGeometry();
}

void MyCurrenciesSection::showAddCurrencyDialog()
{
    // The dialog stays open after this function returns, so the lambdas below share ownership of
    // the form instead of referring to a local one.
    auto* dialog = new AppDialog(QStringLiteral("Add Custom Currency"), this);
    auto form = std::make_shared<CustomCurrencyForm>(state_->shownCurrencies());

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldLabel(QStringLiteral("ISO Code"), body));
    auto* code = new QLineEdit(body);
    code->setObjectName(QStringLiteral("codeField"));
    code->setPlaceholderText(QStringLiteral("e.g. UAH, THB, KRW"));
    column->addWidget(code);
    column->addWidget(fieldLabel(QStringLiteral("Symbol"), body));
    auto* symbol = new QLineEdit(body);
    symbol->setObjectName(QStringLiteral("symbolField"));
    column->addWidget(symbol);
    column->addWidget(fieldLabel(QStringLiteral("Name"), body));
    auto* name = new QLineEdit(body);
    name->setObjectName(QStringLiteral("nameField"));
    column->addWidget(name);
    auto* error = new QLabel(body);
    error->setObjectName(QStringLiteral("addError"));
    error->setWordWrap(true);
    setTextStyle(error, TextRole::bodySmall);
    setTextTone(error, TextTone::error);
    error->hide();
    column->addWidget(error);
    // Takes up the spare height that the minimum below creates, so the fields stay packed at the
    // top.
    column->addStretch(1);
    dialog->setBody(body);
    dialog->setMinimumWidth(380);
    // Room below the code field for the whole suggestion list, which may
    // also cover the buttons, so that the dialog's edge never cuts it off.
    const int codeBottom = column->itemAt(0)->sizeHint().height() + column->spacing() + code->sizeHint().height();
    // With a label 16 high and a field 30 high, codeBottom is 16 + 6 + 30 = 52, and the body gets
    // at least 212. itemAt(0) must remain the code's label for this to hold.
    body->setMinimumHeight(codeBottom + 160);

    // The suggestions float over the fields below the code, outside the
    // layout, so that the dialog does not grow and shrink while typing.
    auto* suggestions = new QListWidget(dialog);
    suggestions->setObjectName(QStringLiteral("suggestionList"));
    suggestions->setSelectionMode(QAbstractItemView::SingleSelection);
    suggestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    suggestions->hide();

    auto showSuggestions = [dialog, code, suggestions, form] {
        // The list is filled afresh for each text; when nothing fits it is hidden, so no empty
        // frame is left over the fields.
        suggestions->clear();
        const auto rows = form->suggestionsFor(code->text());
        if (rows.empty()) {
            suggestions->hide();
            return;
        }
        for (const CustomCurrencyForm::Suggestion& row : rows) {
            auto* item = new QListWidgetItem(suggestions);
            // The visible text belongs to the row widget and the item has none of its own, so the
            // click handler gets the code from here.
            item->setData(Qt::UserRole, row.code);
            auto* line = new QWidget;
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(8, 2, 8, 2);
            auto* text = new QLabel(row.code + QStringLiteral(" — ") + row.name, line);
            auto* sym = new QLabel(row.symbol, line);
            setTextTone(sym, TextTone::muted);
            h->addWidget(text, 1);
            h->addWidget(sym);
            // An item does not take its height from the widget set on it. The 30 must match the
            // row height used for the list's geometry below.
            item->setSizeHint(QSize(0, 30));
            suggestions->setItemWidget(item, line);
        }
        // The list is a child of the dialog while the field sits inside the body, so the field's
        // lower edge has to be converted to dialog coordinates.
        const QPoint under = code->mapTo(dialog, QPoint(0, code->height()));
        // Three rows give 3 * 30 + 4 = 94; eight would need 244 and are held at 220, with the rest
        // reached by scrolling.
        suggestions->setGeometry(under.x(), under.y() + 2, code->width(), std::min(220, int(rows.size()) * 30 + 4));
        suggestions->show();
        suggestions->raise();
    };

    auto onCodeChanged = [code, symbol, name, error, form] {
        // When the form returns a currency for the code, its symbol and name replace whatever
        // stands in the fields, and an earlier error is cleared. Otherwise the user's own entries
        // are left alone.
        if (const auto iso = form->onCodeChanged(code->text())) {
            symbol->setText(iso->symbol);
            name->setText(iso->name);
            error->clear();
            error->hide();
        }
    };

    connect(code, &QLineEdit::textEdited, dialog, [code] {
        // The field types in capitals.
        const int at = code->cursorPosition();
        // setText() puts the cursor at the end, so the position is saved and restored: "u" typed
        // before "AH" gives "UAH" with the cursor still after the U. It does not emit textEdited,
        // so this handler does not call itself.
        code->setText(code->text().toUpper());
        code->setCursorPosition(at);
    });
    // textChanged also fires for setText(), unlike textEdited, so picking a suggestion fills in
    // the symbol and name as typing does.
    connect(code, &QLineEdit::textChanged, dialog, [onCodeChanged, showSuggestions] {
        onCodeChanged();
        showSuggestions();
    });
    connect(suggestions, &QListWidget::itemClicked, dialog, [code, suggestions](QListWidgetItem* item) {
        // setText() can set off showSuggestions(), which deletes this item and may show the list
        // again. The code is therefore read out first, and hide() comes last.
        code->setText(item->data(Qt::UserRole).toString());
        suggestions->hide();
    });

    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    QPointer<MyCurrenciesState> state(state_);
    QPointer<AppDialog> guard(dialog);
    dialog->addButton(QStringLiteral("Add"), ButtonVariant::filled, [state, guard, form, symbol, name, error] {
        if (!state || !guard)
            return;
        // A message from the state ends the attempt here: it is shown under the fields, the dialog
        // stays open and nothing is written.
        if (const auto message = state->addError(form->code(), symbol->text(), name->text())) {
            error->setText(*message);
            error->show();
            return;
        }
        const Currency currency(form->code(), symbol->text(), name->text());
        // The coroutine lambda captures nothing and takes everything as parameters. Parameters are
        // kept in the coroutine's own frame, whereas captures would vanish with the temporary
        // lambda while the write is still waiting.
        runInBackground(
            [](QPointer<MyCurrenciesState> s, QPointer<AppDialog> d, Currency c) -> QCoro::Task<> {
                if (!s)
                    co_return;
                // A failed write leaves the dialog open; the lists stay as shown.
                QCoro::Task<> adding = s->addCustomCurrency(std::move(c));
                co_await std::move(adding);
                // Tested only after the wait, because the user may have closed the dialog in the
                // meantime.
                if (d)
                    d->finishWith(true);
            }(state, guard, currency),
            QStringLiteral("MyCurrenciesSection.addCustomCurrency"));
    });

    // The result can be dropped, because the Add handler has already passed the currency to the
    // state before it finishes the dialog.
    runInBackground(
        [](AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog), QString());
}

void MyCurrenciesSection::showManageCustomCurrenciesDialog()
{
    auto* dialog = new AppDialog(QStringLiteral("Custom Currencies"), this);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    dialog->setBody(body);
    dialog->setMinimumWidth(360);
    QPointer<MyCurrenciesState> state(state_);
    QPointer<AppDialog> guard(dialog);

    // Rebuilt after every removal, from the lists as they are then.
    auto redraw = std::make_shared<std::function<void()>>();
    *redraw = [body, rows, state, guard, weak = std::weak_ptr<std::function<void()>>(redraw)] {
        // takeAt() hands over the layout item but not its widget, so the two are freed separately.
        // The widget goes by deleteLater(), as the redraw may have been started by a button in
        // that very row; hiding it keeps it from showing until then.
        while (QLayoutItem* item = rows->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        // Without the state there is nothing to list, and the dialog stays empty.
        if (!state)
            return;
        if (state->customCurrencies().empty()) {
            auto* none = new QLabel(QStringLiteral("No custom currencies added."), body);
            setTextTone(none, TextTone::muted);
            rows->addWidget(none);
            return;
        }
        const QColor blue = customBlue();
        for (const Currency& c : state->customCurrencies()) {
            auto* row = new QWidget(body);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(12);
            auto* sym = new QLabel(c.symbol, row);
            setTextStyle(sym, TextRole::titleLarge);
            sym->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(blue)));
            sym->setMinimumWidth(36);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto* nameLabel = new QLabel(c.name, row);
            nameLabel->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(blue)));
            auto* codeLabel = new QLabel(c.code, row);
            codeLabel->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(cssColor(blue)));
            texts->addWidget(nameLabel);
            texts->addWidget(codeLabel);
            auto* remove = new QToolButton(row);
            remove->setObjectName(QStringLiteral("remove_") + c.code);
            remove->setIcon(icon(QStringLiteral("delete"), AppThemes::current().colors.error));
            remove->setIconSize(QSize(22, 22));
            remove->setAutoRaise(true);
            remove->setToolTip(QStringLiteral("Remove"));
            // The routine passes on only a weak pointer to itself; a strong one among its own
            // captures would keep it alive for good. With the row as context, the connection ends
            // when the row is deleted.
            QObject::connect(remove, &QToolButton::clicked, row, [state, guard, weak, code = c.code] {
                runInBackground(
                    [](QPointer<MyCurrenciesState> s, QPointer<AppDialog> d, std::weak_ptr<std::function<void()>> w,
                        QString removed) -> QCoro::Task<> {
                        if (!s)
                            co_return;
                        // Holds a failure back until the list has been redrawn, so the rows match
                        // the state after a failed removal too. It is then rethrown for
                        // runInBackground() to receive.
                        std::exception_ptr failure;
                        QCoro::Task<> removing = s->removeCustomCurrency(std::move(removed));
                        try {
                            co_await std::move(removing);
                        } catch (...) {
                            failure = std::current_exception();
                        }
                        if (d) {
                            // The redraw discards the row whose button started this. The coroutine
                            // can go on, since it works only on its own parameters.
                            if (const auto draw = w.lock())
                                (*draw)();
                            // Of two custom currencies, removing the first leaves one row;
                            // removing the second empties the list and closes the dialog.
                            if (s && s->customCurrencies().empty())
                                d->dismiss();
                        }
                        if (failure)
                            std::rethrow_exception(failure);
                    }(state, guard, weak, code),
                    QStringLiteral("MyCurrenciesSection.removeCustomCurrency"));
            });
            h->addWidget(sym);
            h->addLayout(texts, 1);
            h->addWidget(remove);
            rows->addWidget(row);
        }
    };
    (*redraw)();
    dialog->addResultButton(QStringLiteral("Done"), ButtonVariant::text, std::nullopt);
    // The drawing routine lives as long as the dialog.
    connect(dialog, &QObject::destroyed, dialog, [redraw]() mutable { redraw.reset(); });

    // The dialog's result carries no data: each removal went to the state when its button was
    // clicked.
    runInBackground(
        [](AppDialog* d) -> QCoro::Task<> { static_cast<void>(co_await d->showAndWait()); }(dialog), QString());
}

} // namespace orvello
