/*
 * Shows a group's places in a bottom sheet, where each row can be edited or deleted and a button
 * adds a new one. ManagePlacesState holds the list and runs the deletion; the widget builds a row
 * per place and removes it when placeRemoved arrives, so the data changes before the view. Adding
 * and editing go to the dialog of showAddEditPlaceDialog with the sheet's services. The free
 * functions at the end open the sheet and wait for it to close.
 */
#include "app/features/location/sheets/group_places_sheet.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/divider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

// ---- the state ----

ManagePlacesState::ManagePlacesState(
    QList<GroupPlace> places, QString currentUid, PlaceServices services, QObject* parent)
    : QObject(parent)
    , places_(std::move(places))
    , currentUid_(std::move(currentUid))
    , services_(std::move(services))
{
}

// Takes the label in whole metres, not the dialog's choice labels: 1000 with alerts on gives "1000
// m radius · notifications on".
QString ManagePlacesState::subtitleFor(const GroupPlace& place)
{
    QString text = AddEditPlaceState::radiusLabel(place.radiusMetres) + QStringLiteral(" radius");
    if (place.notifyOnArrival)
        text += QStringLiteral(" · notifications on");
    return text;
}

// Asks, deletes, then updates the list. The place and the services are held by value, since the
// sheet may be closed and destroyed while the question or the write is pending.
QCoro::Task<bool> ManagePlacesState::confirmDelete(GroupPlace place)
{
    QPointer<ManagePlacesState> self(this);
    const PlaceServices services = services_;
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Delete place");
    options.message = QStringLiteral("Remove \"") + place.name + QStringLiteral("\" from the group?");
    options.confirmText = QStringLiteral("Delete");
    options.cancelText = QStringLiteral("Cancel");
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asked = showConfirmDialog(options);
    const std::optional<bool> answer = co_await std::move(asked);
    // Closing the question without an answer counts as a no.
    if (!answer.value_or(false))
        co_return false;
    try {
        QCoro::Task<> pending = services.deletePlace(place.id);
        co_await std::move(pending);
    } catch (...) {
        // A failed delete leaves places_ and the row as they were, and the banner comes from the
        // copied services, which do not need the sheet.
        const std::exception_ptr failure = std::current_exception();
        log::logFailure(log::ui(), u"ManagePlacesState.confirmDelete", failure);
        if (services.banner)
            services.banner(QStringLiteral("Could not delete place: ") + log::shownText(failure));
        co_return false;
    }
    // The deletion has gone through even if the sheet has not lasted, hence true; there is just no
    // list left to update.
    if (!self)
        co_return true;
    // Removed before the signal, so a listener that reads places() finds the list already without
    // it.
    places_.removeIf([&place](const GroupPlace& p) { return p.id == place.id; });
    emit placeRemoved(place.id);
    co_return true;
}

// ---- the sheet ----

ManagePlacesSheet::ManagePlacesSheet(
    QList<GroupPlace> places, QString currentUid, PlaceServices services, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("managePlacesSheet"));
    state_ = new ManagePlacesState(std::move(places), std::move(currentUid), std::move(services), this);
    connect(state_, &ManagePlacesState::placeRemoved, this, &ManagePlacesSheet::removeRow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Group places"), this);
    title->setObjectName(QStringLiteral("placesSheetTitle"));
    setTextStyle(title, TextRole::titleLarge);
    top->addWidget(title, 1);
    add_ = new QToolButton(this);
    add_->setObjectName(QStringLiteral("addPlaceButton"));
    add_->setIcon(icon(QStringLiteral("add")));
    add_->setIconSize(QSize(24, 24));
    add_->setToolTip(QStringLiteral("Add place"));
    add_->setAccessibleName(QStringLiteral("Add place"));
    add_->setAutoRaise(true);
    connect(add_, &QToolButton::clicked, this,
        [this] { runInBackground(openAddEdit(std::nullopt), QStringLiteral("ManagePlacesSheet.openAddEdit")); });
    top->addWidget(add_);
    column->addLayout(top);
    column->addWidget(new Divider(this));

    empty_ = new QLabel(QStringLiteral("No places defined yet"), this);
    empty_->setObjectName(QStringLiteral("noPlacesLabel"));
    empty_->setAlignment(Qt::AlignCenter);
    setTextTone(empty_, TextTone::muted);
    empty_->setContentsMargins(0, 24, 0, 24);
    column->addWidget(empty_);

    auto* scroll = new QScrollArea(this);
    // The name is used twice more: by the style sheet's selector and by removeRow, which looks the
    // scroll area up by it.
    scroll->setObjectName(QStringLiteral("placesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows lie on the sheet's own surface.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#placesScroll, QWidget#placesList { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("placesList"));
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    for (const GroupPlace& place : state_->places()) {
        QWidget* row = buildRow(place);
        // Keyed by id, so removeRow can find the widget from the id that placeRemoved carries.
        rows_.insert(place.id, row);
        rowsLayout_->addWidget(row);
    }
    rowsLayout_->addStretch(1);
    // Comes after the layout is set on the list, as QScrollArea requires for the widget to appear.
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // Exactly one of the label and the list is visible; removeRow makes the same switch when the
    // last row goes.
    empty_->setVisible(state_->places().isEmpty());
    scroll->setVisible(!state_->places().isEmpty());
}

QWidget* ManagePlacesSheet::buildRow(const GroupPlace& place)
{
    const AppTheme& theme = AppThemes::current();
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("placeRow"));
    row->setProperty("placeId", place.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 8, 0, 8);
    line->setSpacing(16);
    line->addWidget(iconLabel(QStringLiteral("place"), 24, theme.colors.primary, row));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(place.name, row);
    name->setObjectName(QStringLiteral("placeName"));
    // By default a QLabel guesses the format, and a name that looks like HTML would be drawn as
    // markup instead of as typed.
    name->setTextFormat(Qt::PlainText);
    setTextStyle(name, TextRole::bodyLarge);
    texts->addWidget(name);
    auto* subtitle = new QLabel(ManagePlacesState::subtitleFor(place), row);
    subtitle->setObjectName(QStringLiteral("placeSubtitle"));
    setTextStyle(subtitle, TextRole::bodyMedium);
    setTextTone(subtitle, TextTone::muted);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);

    auto* edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("editPlaceButton"));
    edit->setIcon(icon(QStringLiteral("edit")));
    edit->setIconSize(QSize(22, 22));
    edit->setAccessibleName(QStringLiteral("Edit"));
    edit->setAutoRaise(true);
    // place is copied, because the reference passed to buildRow need not live as long as the
    // button.
    connect(edit, &QToolButton::clicked, this, [this, place] {
        runInBackground(openAddEdit(place), QStringLiteral("ManagePlacesSheet.openAddEdit"));
    });
    line->addWidget(edit);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("deletePlaceButton"));
    remove->setIcon(icon(QStringLiteral("delete"), theme.colors.error));
    remove->setIconSize(QSize(22, 22));
    remove->setAccessibleName(QStringLiteral("Delete"));
    remove->setAutoRaise(true);
    // The inner lambda is itself a coroutine, so the state and the place go in as arguments, which
    // are copied into its frame; captures would die with the temporary lambda at the end of the
    // statement, while the task may still be waiting.
    connect(remove, &QToolButton::clicked, this, [this, place] {
        runInBackground(
            [](QPointer<ManagePlacesState> state, GroupPlace p) -> QCoro::Task<> {
                if (!state)
                    co_return;
                QCoro::Task<bool> pending = state->confirmDelete(std::move(p));
                // The answer is dropped because the row is removed through placeRemoved.
                static_cast<void>(co_await std::move(pending));
            }(QPointer<ManagePlacesState>(state_), place),
            QStringLiteral("ManagePlacesSheet.confirmDelete"));
    });
    line->addWidget(remove);
    return row;
}

QToolButton* ManagePlacesSheet::editButtonOf(const QString& placeId) const
{
    QWidget* row = rowOf(placeId);
    return row ? row->findChild<QToolButton*>(QStringLiteral("editPlaceButton")) : nullptr;
}

QToolButton* ManagePlacesSheet::deleteButtonOf(const QString& placeId) const
{
    QWidget* row = rowOf(placeId);
    return row ? row->findChild<QToolButton*>(QStringLiteral("deletePlaceButton")) : nullptr;
}

void ManagePlacesSheet::removeRow(const QString& placeId)
{
    // take forgets the row along with finding it, so a second signal for the same id does nothing.
    if (QWidget* row = rows_.take(placeId)) {
        // Hidden first so the layout closes the gap at once; the deletion waits for the event
        // loop, since the row holds the button whose click led here.
        row->hide();
        row->deleteLater();
    }
    if (rows_.isEmpty()) {
        empty_->show();
        if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("placesScroll")))
            scroll->hide();
    }
}

QCoro::Task<> ManagePlacesSheet::openAddEdit(std::optional<GroupPlace> place)
{
    // A copy, so the state keeps its own picker as it was; wrapping that one would add another
    // layer with each opening.
    PlaceServices services = state_->services();
    // The sheet lies over the window's pages, so it steps aside while the
    // map picker is on screen.
    services.pickOnMap = hiddenWhilePicking(BottomSheet::of(this), std::move(services.pickOnMap));
    QPointer<ManagePlacesSheet> self(this);
    QCoro::Task<bool> shown = showAddEditPlaceDialog(std::move(place), state_->currentUid(), std::move(services), this);
    static_cast<void>(co_await std::move(shown));
    // The sheet was hidden while the picker showed, which took the keyboard
    // focus away: give it back, so Escape closes the sheet again.
    if (self)
        if (BottomSheet* sheet = BottomSheet::of(self))
            sheet->setFocus();
}

QCoro::Task<> showManagePlacesSheet(QList<GroupPlace> places, QString currentUid, PlaceServices services, QWidget* host)
{
    BottomSheet::Options options;
    options.heightFraction = 0.5;
    options.minDragFraction = 0.25;
    options.maxHeightFraction = 0.9;
    auto* content = new ManagePlacesSheet(std::move(places), std::move(currentUid), std::move(services));
    BottomSheet* sheet = BottomSheet::open(content, options, host);
    if (!sheet)
        co_return;
    // Suspends until the sheet closes; its result carries nothing used here.
    const std::optional<QVariant> ignored = co_await sheet->result();
    Q_UNUSED(ignored);
}

QCoro::Task<> showManagePlacesSheet(QList<GroupPlace> places, QString currentUid, LocationRepository repository)
{
    PlaceServices services = PlaceServices::standard(std::move(repository));
    // Four arguments select the overload above, so both entries share one way of opening the
    // sheet.
    QCoro::Task<> shown = showManagePlacesSheet(std::move(places), std::move(currentUid), std::move(services), nullptr);
    co_await std::move(shown);
}

} // namespace orvello
