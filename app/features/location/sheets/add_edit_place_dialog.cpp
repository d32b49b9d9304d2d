/*
 * Lets a user create or change a place of a group: a name, an arrival radius, an arrival alert
 * switch and a point. AddEditPlaceState holds the working values and runs the asynchronous steps
 * through the callables in PlaceServices; AddEditPlaceDialog sends input to it and redraws from
 * its changed signal. A write, a location request or a map pick can outlast the dialog, so the
 * state's coroutines copy what they need first and check a QPointer before touching the state
 * again. Saving builds a place from the working values, and an empty id decides between adding and
 * updating.
 */
#include "app/features/location/sheets/add_edit_place_dialog.h"

#include "app/features/location/screens/map_picker_screen.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/spinner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvello {

namespace {

const QString kPermissionDenied = QStringLiteral(
    "Location permission denied. Enable it in your browser or device settings, or use \"Pick on map\" instead.");
const QString kNoPosition = QStringLiteral("Could not determine your location. Try \"Pick on map\" instead.");

// The order must stay ascending: the constructor puts an unlisted radius before the first larger
// entry, which is the right spot only in a sorted list.
QList<RadiusChoice> offeredRadii()
{
    return {{QStringLiteral("100 m"), 100}, {QStringLiteral("200 m"), 200}, {QStringLiteral("500 m"), 500},
        {QStringLiteral("1 km"), 1000}};
}

using PickFunction = std::function<QCoro::Task<std::optional<GeoPoint>>(std::optional<GeoPoint>)>;

// Hides the cover, awaits the pick and brings the cover back, passing the picked point through
// unchanged. The parameters live in the coroutine's frame, so pick stays valid until its task ends
// even if the callable that started this is gone.
QCoro::Task<std::optional<GeoPoint>> pickWithCoverHidden(
    QPointer<QWidget> cover, PickFunction pick, std::optional<GeoPoint> initial)
{
    const bool wasShown = cover && cover->isVisible();
    if (wasShown)
        cover->hide();
    std::optional<GeoPoint> picked;
    if (pick) {
        QCoro::Task<std::optional<GeoPoint>> pending = pick(initial);
        picked = co_await std::move(pending);
    }
    // The cover may have been destroyed during the wait; the QPointer is null then and just the
    // point is returned.
    if (wasShown && cover) {
        cover->show();
        cover->raise();
        cover->activateWindow();
    }
    co_return picked;
}

// The repository travels by value into each write, so the write never
// reaches back into a callable that may be gone before it ends.
QCoro::Task<QString> addThrough(LocationRepository repository, GroupPlace place)
{
    QCoro::Task<QString> pending = repository.addPlace(std::move(place));
    QString id = co_await std::move(pending);
    co_return id;
}

QCoro::Task<> updateThrough(LocationRepository repository, GroupPlace place)
{
    QCoro::Task<> pending = repository.updatePlace(std::move(place));
    co_await std::move(pending);
}

QCoro::Task<> deleteThrough(LocationRepository repository, QString placeId)
{
    QCoro::Task<> pending = repository.deletePlace(std::move(placeId));
    co_await std::move(pending);
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

} // namespace

// Each write callable holds its own copy of the repository and hands a further copy to the helper
// coroutine, so the returned struct can be copied, or dropped during a write, without cutting the
// write off.
PlaceServices PlaceServices::standard(LocationRepository repository)
{
    PlaceServices s;
    s.addPlace = [repository](GroupPlace place) { return addThrough(repository, std::move(place)); };
    s.updatePlace = [repository](GroupPlace place) { return updateThrough(repository, std::move(place)); };
    s.deletePlace = [repository](QString placeId) { return deleteThrough(repository, std::move(placeId)); };
    s.requestPermission = [] { return LocationSharingService::requestPermission(); };
    s.getCurrentPosition = [] { return LocationSharingService::getCurrentPosition(); };
    s.pickOnMap = [](std::optional<GeoPoint> initial) { return pickPointOnMap(initial); };
    s.banner = [](const QString& text) { BannerQueue::instance().show(text); };
    return s;
}

// Covers can be nested: the sheet wraps the picker first and the dialog wraps that again, so the
// dialog hides before the sheet, and on the way back the sheet shows first and the dialog is
// raised over it. The result is callable even when pick is empty; pickWithCoverHidden handles that
// case.
PickFunction hiddenWhilePicking(QWidget* cover, PickFunction pick)
{
    return [cover = QPointer<QWidget>(cover), pick = std::move(pick)](std::optional<GeoPoint> initial) {
        return pickWithCoverHidden(cover, pick, initial);
    };
}

// ---- the state ----

AddEditPlaceState::AddEditPlaceState(
    std::optional<GroupPlace> place, QString currentUid, PlaceServices services, QObject* parent)
    : QObject(parent)
    , place_(std::move(place))
    , currentUid_(std::move(currentUid))
    , services_(std::move(services))
    , choices_(offeredRadii())
{
    if (!place_)
        return;
    name_ = place_->name;
    radius_ = place_->radiusMetres;
    notify_ = place_->notifyOnArrival;
    position_ = GeoPoint {place_->lat, place_->lng};
    const bool listed = std::any_of(choices_.cbegin(), choices_.cend(), [this](const RadiusChoice& c) { return c.metres == radius_; });
    if (!listed) {
        // A stored 300 finds 500 as the first larger choice and goes before it, giving 100, 200,
        // 300, 500, 1000; a stored 1500 finds none and goes to the end.
        const auto at = std::find_if(choices_.begin(), choices_.end(), [this](const RadiusChoice& c) { return c.metres > radius_; });
        choices_.insert(at, RadiusChoice {radiusLabel(radius_), radius_});
    }
}

QString AddEditPlaceState::title() const
{
    return isEdit() ? QStringLiteral("Edit place") : QStringLiteral("Add place");
}

void AddEditPlaceState::setName(const QString& name)
{
    if (name == name_)
        return;
    name_ = name;
    emit changed();
}

void AddEditPlaceState::setRadiusMetres(double metres)
{
    if (metres == radius_)
        return;
    radius_ = metres;
    emit changed();
}

// Finds the choice by exact equality, which works for an unlisted stored radius such as 300
// because the constructor added it to the choices. With no match the result is -1, which a
// QComboBox takes as no selection.
int AddEditPlaceState::radiusIndex() const
{
    for (int i = 0; i < choices_.size(); ++i) {
        if (choices_[i].metres == radius_)
            return i;
    }
    return -1;
}

void AddEditPlaceState::setNotifyOnArrival(bool on)
{
    if (on == notify_)
        return;
    notify_ = on;
    emit changed();
}

void AddEditPlaceState::setPosition(GeoPoint point)
{
    position_ = point;
    emit changed();
}

QString AddEditPlaceState::coordinatesText() const
{
    if (!position_)
        return {};
    // The qualifier is needed: inside the class the plain name means this member function, which
    // takes no argument.
    return orvello::coordinatesText(*position_);
}

// Also the guard against two writes at once, since save checks it first and saving_ is true while
// a write runs. A name of spaces trims to nothing and counts as missing.
bool AddEditPlaceState::canSave() const
{
    return !saving_ && position_.has_value() && !name_.trimmed().isEmpty();
}

QString AddEditPlaceState::radiusLabel(double metres)
{
    // Through the double: a damaged stored value (huge, not a number) must
    // not reach an integer conversion.
    return QString::number(std::trunc(metres), 'f', 0) + QStringLiteral(" m");
}

GroupPlace AddEditPlaceState::buildPlace() const
{
    GroupPlace p;
    // An empty id marks a new place, and save picks addPlace or updatePlace by it.
    p.id = place_ ? place_->id : QString();
    p.name = name_.trimmed();
    p.lat = position_ ? position_->lat : 0;
    p.lng = position_ ? position_->lng : 0;
    p.radiusMetres = radius_;
    p.notifyOnArrival = notify_;
    p.createdBy = currentUid_;
    p.createdAt = place_ ? place_->createdAt : Clock::now();
    return p;
}

void AddEditPlaceState::setSaving(bool saving)
{
    saving_ = saving;
    emit changed();
}

void AddEditPlaceState::setLocating(bool locating)
{
    locating_ = locating;
    emit changed();
}

void AddEditPlaceState::banner(const QString& text) const
{
    if (services_.banner)
        services_.banner(text);
}

QCoro::Task<bool> AddEditPlaceState::save()
{
    if (!canSave())
        co_return false;
    QPointer<AddEditPlaceState> self(this);
    // Kept apart from the state, which goes when the dialog is closed
    // while the write is under way.
    const PlaceServices services = services_;
    // A snapshot taken before the wait: typing while the write runs does not alter what is
    // written.
    const GroupPlace place = buildPlace();
    setSaving(true);
    std::exception_ptr failure;
    try {
        if (place.id.isEmpty()) {
            QCoro::Task<QString> pending = services.addPlace(place);
            static_cast<void>(co_await std::move(pending));
        } else {
            QCoro::Task<> pending = services.updatePlace(place);
            co_await std::move(pending);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // On success saving_ stays true, so Save remains disabled until the dialog closes. No member
    // is touched on this path, so it needs no check that the state still exists.
    if (!failure)
        co_return true;
    log::logFailure(log::ui(), u"AddEditPlaceState.save", failure);
    // Said even when the dialog has gone: a refused write must not pass
    // for a saved one.
    if (services.banner)
        services.banner(QStringLiteral("Could not save place: ") + log::shownText(failure));
    if (self)
        setSaving(false);
    co_return false;
}

// Asks for permission first and reads the position only if it is granted. Each path that set
// locating_ clears it again while the state is alive; missing one would leave the dialog's button
// disabled.
QCoro::Task<> AddEditPlaceState::useCurrentLocation()
{
    if (locating_)
        co_return;
    QPointer<AddEditPlaceState> self(this);
    const PlaceServices services = services_;
    setLocating(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<LocationPermission> asked = services.requestPermission();
        const LocationPermission permission = co_await std::move(asked);
        // Closing the dialog during the wait can destroy the state, its child; banner and
        // setLocating are members and must not be called after that.
        if (!self)
            co_return;
        if (!isGranted(permission)) {
            banner(kPermissionDenied);
            setLocating(false);
            co_return;
        }
        QCoro::Task<std::optional<DevicePositionFix>> located = services.getCurrentPosition();
        const std::optional<DevicePositionFix> fix = co_await std::move(located);
        if (!self)
            co_return;
        if (fix)
            setPosition(GeoPoint {fix->latitude, fix->longitude});
        else
            banner(kNoPosition);
    } catch (...) {
        failure = std::current_exception();
    }
    // Uses the copied services, as the exception may arrive after the state is gone; the banner is
    // then shown all the same.
    if (failure) {
        log::logFailure(log::ui(), u"AddEditPlaceState.useCurrentLocation", failure);
        if (services.banner)
            services.banner(QStringLiteral("Location error: ") + log::shownText(failure));
    }
    if (self)
        setLocating(false);
}

QCoro::Task<> AddEditPlaceState::pickOnMap()
{
    if (!services_.pickOnMap)
        co_return;
    QPointer<AddEditPlaceState> self(this);
    const PickFunction pick = services_.pickOnMap;
    const std::optional<GeoPoint> current = position_;
    QCoro::Task<std::optional<GeoPoint>> pending = pick(current);
    const std::optional<GeoPoint> picked = co_await std::move(pending);
    // The state may have gone while the map was open, and an absent point must not overwrite the
    // position.
    if (!self || !picked)
        co_return;
    setPosition(*picked);
}

// ---- the dialog ----

AddEditPlaceDialog::AddEditPlaceDialog(
    std::optional<GroupPlace> place, QString currentUid, PlaceServices services, QWidget* parent)
    : AppDialog(place ? QStringLiteral("Edit place") : QStringLiteral("Add place"), parent)
{
    setObjectName(QStringLiteral("addEditPlaceDialog"));
    setMinimumWidth(420);
    // Must come before the services move into the state, which would otherwise keep the unwrapped
    // picker and leave this dialog on top of the map page.
    services.pickOnMap = hiddenWhilePicking(this, std::move(services.pickOnMap));
    // The dialog owns the state as its QObject parent, so both go together; this is what the
    // QPointer checks in the state's coroutines watch for.
    state_ = new AddEditPlaceState(std::move(place), std::move(currentUid), std::move(services), this);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(fieldLabel(QStringLiteral("Place name *"), body));
    name_ = new QLineEdit(state_->name(), body);
    name_->setObjectName(QStringLiteral("placeNameField"));
    name_->setAccessibleName(QStringLiteral("Place name *"));
    connect(name_, &QLineEdit::textChanged, state_, &AddEditPlaceState::setName);
    column->addWidget(name_);

    column->addSpacing(4);
    column->addWidget(fieldLabel(QStringLiteral("Arrival radius"), body));
    radius_ = new QComboBox(body);
    radius_->setObjectName(QStringLiteral("placeRadiusBox"));
    radius_->setAccessibleName(QStringLiteral("Arrival radius"));
    for (const RadiusChoice& choice : state_->radiusChoices())
        radius_->addItem(choice.label, choice.metres);
    radius_->setCurrentIndex(state_->radiusIndex());
    // activated fires for the user's choice and not for setCurrentIndex, so the initial selection
    // writes nothing back. The metres come from the choice list, not from the label, so an added
    // choice such as 300 m works the same way.
    connect(radius_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < state_->radiusChoices().size())
            state_->setRadiusMetres(state_->radiusChoices()[index].metres);
    });
    column->addWidget(radius_);

    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(0, 4, 0, 4);
    auto* switchLabel = new QLabel(QStringLiteral("Notify on arrival"), body);
    setTextStyle(switchLabel, TextRole::bodyLarge);
    switchRow->addWidget(switchLabel, 1);
    notify_ = new QCheckBox(body);
    notify_->setObjectName(QStringLiteral("placeNotifySwitch"));
    notify_->setAccessibleName(QStringLiteral("Notify on arrival"));
    notify_->setChecked(state_->notifyOnArrival());
    connect(notify_, &QCheckBox::toggled, state_, &AddEditPlaceState::setNotifyOnArrival);
    switchRow->addWidget(notify_);
    column->addLayout(switchRow);

    auto* positionRow = new QHBoxLayout;
    positionRow->setSpacing(8);
    useLocation_ = new QPushButton(icon(QStringLiteral("my_location")), QStringLiteral("Use my location"), body);
    useLocation_->setObjectName(QStringLiteral("useMyLocationButton"));
    setButtonVariant(useLocation_, ButtonVariant::outlined);
    locating_ = new Spinner(useLocation_, 16);
    locating_->setObjectName(QStringLiteral("locatingSpinner"));
    locating_->hide();
    connect(useLocation_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->useCurrentLocation(), QStringLiteral("AddEditPlaceDialog.useCurrentLocation"));
    });
    positionRow->addWidget(useLocation_, 1);
    pickOnMap_ = new QPushButton(icon(QStringLiteral("map")), QStringLiteral("Pick on map"), body);
    pickOnMap_->setObjectName(QStringLiteral("pickOnMapButton"));
    setButtonVariant(pickOnMap_, ButtonVariant::outlined);
    connect(pickOnMap_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->pickOnMap(), QStringLiteral("AddEditPlaceDialog.pickOnMap"));
    });
    positionRow->addWidget(pickOnMap_, 1);
    column->addSpacing(4);
    column->addLayout(positionRow);

    coordinates_ = new QLabel(body);
    coordinates_->setObjectName(QStringLiteral("placeCoordinates"));
    setTextStyle(coordinates_, TextRole::bodySmall);
    column->addWidget(coordinates_);
    setBody(body);

    cancel_ = addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    save_ = addButton(QStringLiteral("Save"), ButtonVariant::filled,
        [this] { runInBackground(saveAndClose(), QStringLiteral("AddEditPlaceDialog.save")); });
    save_->setObjectName(QStringLiteral("saveButton"));
    // The spinner takes the label's place; the button keeps its width.
    save_->setMinimumWidth(save_->sizeHint().width());
    saving_ = new Spinner(save_, 16);
    saving_->setObjectName(QStringLiteral("savingSpinner"));
    saving_->setColor(Qt::white);
    saving_->hide();
    // Enter in the name field goes through the button, so it obeys canSave: with a blank name, no
    // position or a write under way nothing happens.
    connect(name_, &QLineEdit::returnPressed, save_, [this] {
        if (save_->isEnabled())
            save_->click();
    });

    // Last, because refresh touches the buttons, the label and the spinners made above; the direct
    // call draws the first state, for which no signal has been emitted.
    connect(state_, &AddEditPlaceState::changed, this, &AddEditPlaceDialog::refresh);
    refresh();
    name_->setFocus();
}

// The zero timer postpones the cursor step until control is back in the event loop; done right
// here, it would come before the focus and its selection.
void AddEditPlaceDialog::showEvent(QShowEvent* event)
{
    AppDialog::showEvent(event);
    // The focus arrives with the whole name selected, where one key press
    // would replace the name of the place being edited: the cursor goes to
    // its end instead.
    QTimer::singleShot(0, name_, [field = QPointer<QLineEdit>(name_)] {
        if (field) {
            field->deselect();
            field->end(false);
        }
    });
}

// Redraws what depends on the state: buttons, coordinates and spinners. The name, radius and alert
// widgets are not written back, so a value set directly on the state does not show in them.
void AddEditPlaceDialog::refresh()
{
    const bool locating = state_->locating();
    useLocation_->setEnabled(!locating);
    useLocation_->setIcon(locating ? QIcon() : icon(QStringLiteral("my_location")));
    // Recomputed each time since the layout may have resized the button: 40 high with a spinner 16
    // high gives a top of 12.
    locating_->move(14, (useLocation_->height() - locating_->height()) / 2);
    locating_->setVisible(locating);

    if (state_->position()) {
        coordinates_->setText(state_->coordinatesText());
        setTextTone(coordinates_, TextTone::muted);
    } else {
        coordinates_->setText(QStringLiteral("Location required"));
        setTextTone(coordinates_, TextTone::error);
    }

    const bool saving = state_->saving();
    save_->setEnabled(state_->canSave());
    save_->setText(saving ? QString() : QStringLiteral("Save"));
    saving_->move((save_->width() - saving_->width()) / 2, (save_->height() - saving_->height()) / 2);
    saving_->setVisible(saving);
}

// Closes the dialog only after a successful write; a refused or failed save leaves it open with
// its values.
QCoro::Task<> AddEditPlaceDialog::saveAndClose()
{
    QPointer<AddEditPlaceDialog> self(this);
    QCoro::Task<bool> pending = state_->save();
    const bool saved = co_await std::move(pending);
    if (self && saved)
        finishWith(true);
}

QCoro::Task<bool> showAddEditPlaceDialog(
    std::optional<GroupPlace> place, QString currentUid, PlaceServices services, QWidget* parent)
{
    auto* dialog = new AddEditPlaceDialog(std::move(place), std::move(currentUid), std::move(services), parent);
    QCoro::Task<std::optional<bool>> shown = showAppDialog<bool>(dialog);
    const std::optional<bool> saved = co_await std::move(shown);
    co_return saved.value_or(false);
}

} // namespace orvello
