/*
 * Builds the preferences window with its two tabs and turns each user choice into a
 * setTSPreferenceValue call on the shared manager. General items carry the text to store as item
 * data, while Sound items carry a tag that leads to a file name in soundFiles_. The handlers hang
 * on activated and clicked, which Qt does not emit for setCurrentIndex or setChecked, so showing
 * stored choices writes nothing back. The General tab loads its choices when it receives the
 * manager, the Sound tab when it is first shown, so the manager has to be there by then. Closing
 * the window runs the close callback and then sends the preferences if the window was marked as
 * modified.
 */
#include "app/shell/TSPreferencesWindowController.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/views/AppKitExtensions.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/SystemSound.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tessera {

namespace {

// One pop-up item. The identifier is the text that gets stored, the title key only chooses what
// the user sees. Tags and identifiers have to agree with the tables in
// TSPreferencesManager::getTSPreferenceTagValueWithType, or a stored choice no longer yields its
// tag.
struct Item {
    int tag;
    const char* identifier;
    const char* titleKey;
};

// The identifiers are lower case while the manager's table has "Right", "Left" and so on; the
// manager ignores case when it compares directions.
const Item DirectionItems[] = {{1201, "right", "LOC_PointerDirectionRight"},
                                  {1202, "left", "LOC_PointerDirectionLeft"},
                                  {1203, "down", "LOC_PointerDirectionDown"},
                                  {1204, "up", "LOC_PointerDirectionUp"}};
// The tags have to stay an unbroken run from 1211 to 1216, because paintSwatches counts through
// them.
const Item ColourItems[] = {{1211, "FC2B2D", "LOC_PointerColorRed"},   {1212, "000000", "LOC_PointerColorBlack"},
                            {1213, "106BFF", "LOC_PointerColorBlue"},  {1214, "30D33B", "LOC_PointerColorGreen"},
                            {1215, "FECF0F", "LOC_PointerColorYellow"}, {1216, "FFFFFF", "LOC_PointerColorWhite"}};
const Item QualityItems[] = {{811, "0", "LOC_ScreenQualityLow"},
                             {812, "1", "LOC_ScreenQualityMedium"},
                             {813, "2", "LOC_ScreenQualityHigh"},
                             {814, "3", "LOC_ScreenQualityBest"}};

// The swatch colours differ from the stored values, which the session
// windows draw with.
QColor swatchColour(int tag) {
    switch (tag) {
    case 1211: return QColor(200, 38, 6);
    case 1212: return QColor(Qt::black);
    case 1213: return QColor(27, 173, 248);
    case 1214: return QColor(99, 218, 57);
    case 1215: return QColor(255, 191, 47);
    // Covers 1216, the white item, and any tag outside the list.
    default: return QColor(Qt::white);
    }
}

// The template the swatches are tinted from: a rounded square.
QImage swatchTemplate() {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the area outside the rounded square has to be cleared
    // before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    // Spans 1 to 15 in both directions, which leaves a clear margin of one pixel on each side of
    // the 16-pixel image.
    painter.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    return image;
}

// Builds a pop-up from the items in [first, last), in table order, owned by the parent widget.
// Each item gets its identifier and tag as item data, so later lookups depend neither on the
// translated title nor on the position.
QComboBox* popUp(const Item* first, const Item* last, QWidget* parent) {
    auto* box = new QComboBox(parent);
    platform::Accessibility::nameByLabel(box);
    for (const Item* item = first; item != last; ++item) {
        box->addItem(localizedText(QLatin1String(item->titleKey)));
        // addItem appends, so the new item is the last one.
        const int index = box->count() - 1;
        box->setItemData(index, QString::fromLatin1(item->identifier), TSGeneralPreferencesViewController::IdentifierRole);
        box->setItemData(index, item->tag, TSGeneralPreferencesViewController::TagRole);
    }
    return box;
}

// Finds the first item with that tag. The answer -1 can go straight to setCurrentIndex, which then
// clears the selection. An item without a tag reads as 0.
int indexOfTag(const QComboBox* box, int tag) {
    for (int index = 0; index < box->count(); ++index)
        if (box->itemData(index, TSGeneralPreferencesViewController::TagRole).toInt() == tag)
            return index;
    return -1;
}

} // namespace

// --- General ---------------------------------------------------------------------------------------------------------

TSGeneralPreferencesViewController::TSGeneralPreferencesViewController(QWidget* parent)
    : QWidget(parent),
      direction_(popUp(std::begin(DirectionItems), std::end(DirectionItems), this)),
      colour_(popUp(std::begin(ColourItems), std::end(ColourItems), this)),
      quality_(popUp(std::begin(QualityItems), std::end(QualityItems), this)) {
    // selectTab finds the tab by this name, not by its translated title.
    setObjectName(QStringLiteral("General"));
    auto* form = new QFormLayout(this);
    form->addRow(localizedText(QStringLiteral("LOC_PreferencesPointerDirection")), direction_);
    form->addRow(localizedText(QStringLiteral("LOC_PreferencesPointerColor")), colour_);
    form->addRow(localizedText(QStringLiteral("LOC_PreferencesScreenQuality")), quality_);
    // Only item 1211 gets the untinted template. It has to be set before paintSwatches, which
    // reads it back from there and tints it for all the colours.
    colour_->setItemIcon(indexOfTag(colour_, 1211), QIcon(QPixmap::fromImage(swatchTemplate())));
    // activated is also emitted when the user picks the current item again; the manager then finds
    // an equal value and returns early.
    connect(direction_, &QComboBox::activated, this, [this] { onPointerDirection(); });
    connect(colour_, &QComboBox::activated, this, [this] { onPointerDirectionColor(); });
    connect(quality_, &QComboBox::activated, this, [this] { onScreenQuality(); });
    paintSwatches();
}

TSGeneralPreferencesViewController::~TSGeneralPreferencesViewController() {
    TS_LOG_ERROR_IN("-[TSGeneralPreferencesViewController dealloc]", "%s", "Deinit - TSGeneralPreferencesViewController");
}

void TSGeneralPreferencesViewController::setPreferencesManager(std::shared_ptr<TSPreferencesManager> manager) {
    manager_ = std::move(manager);
    loadSelections();
}

void TSGeneralPreferencesViewController::paintSwatches() {
    // The template is taken out before the loop, because the loop replaces the icon of item 1211
    // with its tinted version. A second call therefore starts from the tinted icon.
    const int templateIndex = indexOfTag(colour_, 1211);
    const QIcon templateIcon = templateIndex >= 0 ? colour_->itemIcon(templateIndex) : QIcon();
    const QImage image = templateIcon.isNull() ? QImage() : templateIcon.pixmap(16, 16).toImage();
    for (int tag = 1211; tag <= 1216; ++tag) {
        const int index = indexOfTag(colour_, tag);
        if (index < 0)
            continue;
        // Without a template the items lose their icons instead of keeping old ones.
        colour_->setItemIcon(index, image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(imageTintWithColor(image, swatchColour(tag), 1.0))));
    }
}

void TSGeneralPreferencesViewController::loadSelections() {
    // Without a manager the pop-ups keep the selection they have.
    if (!manager_)
        return;
    const std::pair<QComboBox*, int> rows[] = {{direction_, TSPreferencesManager::pointerDirection},
                                               {colour_, TSPreferencesManager::pointerColor},
                                               {quality_, TSPreferencesManager::displayQuality}};
    for (const auto& [box, key] : rows) {
        const std::optional<QString> stored = manager_->getTSPreferenceValueWithKey(key);
        // With no stored value the box stays as it is, at first on its first item. A stored text
        // that matches no item makes findData answer -1 and clears the selection. A stored "2" for
        // the quality selects the item with tag 813.
        if (stored)
            box->setCurrentIndex(box->findData(*stored, IdentifierRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
}

void TSGeneralPreferencesViewController::store(QComboBox* box, int key) {
    if (!manager_)
        return;
    // With nothing selected, no value is passed on, and the manager then removes the value from
    // the entry but keeps the entry.
    const QVariant identifier = box->currentIndex() >= 0 ? box->currentData(IdentifierRole) : QVariant();
    manager_->setTSPreferenceValue(identifier.isValid() ? std::optional<QString>(identifier.toString()) : std::nullopt, key);
}

void TSGeneralPreferencesViewController::onPointerDirection() {
    store(direction_, TSPreferencesManager::pointerDirection);
}

void TSGeneralPreferencesViewController::onPointerDirectionColor() {
    store(colour_, TSPreferencesManager::pointerColor);
}

void TSGeneralPreferencesViewController::onScreenQuality() {
    store(quality_, TSPreferencesManager::displayQuality);
}

// --- Sound -----------------------------------------------------------------------------------------------------------

TSSoundPreferencesViewController::TSSoundPreferencesViewController(QWidget* parent)
    : QWidget(parent),
      notification_(new QComboBox(this)),
      privacyMask_(new QComboBox(this)),
      muteNotification_(new QCheckBox(localizedText(QStringLiteral("LOC_PreferencesMute")), this)),
      mutePrivacyMask_(new QCheckBox(localizedText(QStringLiteral("LOC_PreferencesMute")), this)) {
    // The name by which selectTab finds this tab.
    setObjectName(QStringLiteral("Sound"));
    platform::Accessibility::nameByLabel(notification_);
    platform::Accessibility::nameByLabel(privacyMask_);
    // Both boxes read "Mute"; a screen reader says which sound each one mutes.
    muteNotification_->setAccessibleName(localizedText(QStringLiteral("LOC_PreferencesMuteNotificationName")));
    mutePrivacyMask_->setAccessibleName(localizedText(QStringLiteral("LOC_PreferencesMutePrivacyMaskName")));
    auto* form = new QFormLayout(this);
    form->addRow(localizedText(QStringLiteral("LOC_PreferencesNotificationSound")), notification_);
    // The empty label puts the mute box in the field column, right below the pop-up it belongs to.
    form->addRow(QString(), muteNotification_);
    form->addRow(localizedText(QStringLiteral("LOC_PreferencesPrivacyMaskSound")), privacyMask_);
    form->addRow(QString(), mutePrivacyMask_);
    connect(notification_, &QComboBox::activated, this, [this] { onTesseraNotification(); });
    connect(privacyMask_, &QComboBox::activated, this, [this] { onPrivacyMask(); });
    connect(muteNotification_, &QCheckBox::clicked, this, [this] { onMuteTesseraNotification(); });
    connect(mutePrivacyMask_, &QCheckBox::clicked, this, [this] { onMutePrivacyMask(); });
}

TSSoundPreferencesViewController::~TSSoundPreferencesViewController() {
    TS_LOG_ERROR_IN("-[TSSoundPreferencesViewController dealloc]", "%s", "Deinit - TSSoundPreferencesViewController");
}

// Sorts its own copy of the names. Capitals come before small letters, so "Ping.aiff" goes ahead
// of "basso.aiff".
QStringList TSSoundPreferencesViewController::sortedSoundFileNames(QStringList names) {
    // Plain character order: case-sensitive, not by locale.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    return names;
}

void TSSoundPreferencesViewController::viewDidLoad() {
    // Set before the manager is tested, so a tab shown without a manager also counts as loaded and
    // the window does not load it again.
    loaded_ = true;
    soundFiles_.clear();
    const QStringList names = sortedSoundFileNames(platform::SystemSound::installedSoundFileNames());
    // Tags count up from FirstSoundTag in sorted order, so the third name gets 1223. They shift
    // when the installed sounds change, which is why the file name is stored and not the tag.
    for (int index = 0; index < names.size(); ++index)
        soundFiles_.insert(FirstSoundTag + index, names.at(index));
    // Both pop-ups are filled before any selection is made, since indexOfSound searches their
    // items.
    fill(notification_);
    fill(privacyMask_);
    if (!manager_)
        return;
    // A stored sound that is not installed gives -1 and leaves the pop-up without a selection; the
    // stored name itself is not changed.
    if (const auto stored = manager_->getTSPreferenceValueWithKey(TSPreferencesManager::systemNotificationSound))
        notification_->setCurrentIndex(indexOfSound(tesseraNotification, *stored));
    loadMute(TSPreferencesManager::systemNotificationMuted, muteNotification_, notification_);
    if (const auto stored = manager_->getTSPreferenceValueWithKey(TSPreferencesManager::privacyMaskSound))
        privacyMask_->setCurrentIndex(indexOfSound(privacyMask, *stored));
    loadMute(TSPreferencesManager::privacyMaskMuted, mutePrivacyMask_, privacyMask_);
}

void TSSoundPreferencesViewController::fill(QComboBox* box) {
    box->clear();
    // QMap iterates in key order, so the items follow the tags and with them the sorted names.
    for (auto it = soundFiles_.cbegin(); it != soundFiles_.cend(); ++it) {
        // Drops only the last extension: "Chime.low.aiff" is shown as "Chime.low".
        box->addItem(QFileInfo(it.value()).completeBaseName());
        box->setItemData(box->count() - 1, it.key(), TSGeneralPreferencesViewController::TagRole);
    }
}

// Needs manager_ to be set; viewDidLoad tests it before calling.
void TSSoundPreferencesViewController::loadMute(int key, QCheckBox* box, QComboBox* sound) {
    const std::optional<QString> stored = manager_->getTSPreferenceValueWithKey(key);
    // Only the exact texts "true" and "false" count. Anything else leaves the box and its pop-up
    // as they are.
    if (!stored || (*stored != QLatin1String("true") && *stored != QLatin1String("false")))
        return;
    const bool muted = *stored == QLatin1String("true");
    box->setChecked(muted);
    sound->setEnabled(!muted);
}

int TSSoundPreferencesViewController::indexOfSound(SoundPreferenceType kind, const QString& fileName) const {
    // A name listed twice selects its first item.
    const int tag = soundFiles_.key(fileName, -1);
    // Real tags start at FirstSoundTag, so a negative one can only be the "not found" answer of
    // the map lookup.
    return tag < 0 ? -1 : indexOfTag(kind == tesseraNotification ? notification_ : privacyMask_, tag);
}

QString TSSoundPreferencesViewController::playAndName(int tag) const {
    const auto found = soundFiles_.constFind(tag);
    // A tag that is not in the map plays nothing, and its empty name makes pick store no value.
    if (found == soundFiles_.cend())
        return QString();
    platform::SystemSound::play(*found);
    return *found;
}

void TSSoundPreferencesViewController::pick(QComboBox* box, int key) {
    // Without a selection or a manager the sound is not played either.
    if (box->currentIndex() < 0 || !manager_)
        return;
    const QString name = playAndName(box->currentData(TSGeneralPreferencesViewController::TagRole).toInt());
    // Picking the current sound again plays it once more, but the manager finds the same name and
    // stores nothing.
    manager_->setTSPreferenceValue(name.isEmpty() ? std::nullopt : std::optional<QString>(name), key);
}

void TSSoundPreferencesViewController::mute(QCheckBox* box, QComboBox* sound, int key) {
    // By the time clicked arrives the box already has its new state. The pop-up follows it even
    // without a manager; a ticked box disables the pop-up and is stored as "true".
    sound->setEnabled(!box->isChecked());
    if (manager_)
        manager_->setTSPreferenceValue(sound->isEnabled() ? QStringLiteral("false") : QStringLiteral("true"), key);
}

void TSSoundPreferencesViewController::onTesseraNotification() {
    pick(notification_, TSPreferencesManager::systemNotificationSound);
}

void TSSoundPreferencesViewController::onPrivacyMask() {
    pick(privacyMask_, TSPreferencesManager::privacyMaskSound);
}

void TSSoundPreferencesViewController::onMuteTesseraNotification() {
    mute(muteNotification_, notification_, TSPreferencesManager::systemNotificationMuted);
}

void TSSoundPreferencesViewController::onMutePrivacyMask() {
    mute(mutePrivacyMask_, privacyMask_, TSPreferencesManager::privacyMaskMuted);
}

// --- the window ------------------------------------------------------------------------------------------------------

std::unique_ptr<TSPreferencesWindowController> TSPreferencesWindowController::instantiate(std::shared_ptr<TSPreferencesManager> manager) {
    return std::make_unique<TSPreferencesWindowController>(std::move(manager));
}

TSPreferencesWindowController::TSPreferencesWindowController(std::shared_ptr<TSPreferencesManager> manager)
    : manager_(std::move(manager)),
      tabs_(new QTabWidget(this)),
      general_(new TSGeneralPreferencesViewController),
      sound_(new TSSoundPreferencesViewController) {
    setObjectName(Identifier);
    setWindowTitle(localizedText(QStringLiteral("LOC_PreferencesWindowTitle")));
    // addTab takes ownership of the two tabs, which were made without a parent; general_ and
    // sound_ are plain pointers that live as long as the tab view.
    tabs_->addTab(general_, localizedText(QStringLiteral("LOC_PreferencesGeneral")));
    tabs_->addTab(sound_, localizedText(QStringLiteral("LOC_PreferencesSound")));
    (new QVBoxLayout(this))->addWidget(tabs_);
    // The manager goes to both tabs once the tab view is there; the Sound
    // tab reads it when it is first shown.
    general_->setPreferencesManager(manager_);
    sound_->setPreferencesManager(manager_);
    // Connected once both tabs are in, with General as the current one, so the sound list is not
    // read until the user or selectTab turns to the Sound tab. The isViewLoaded test keeps a
    // return to the tab from rebuilding it.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs_->widget(index) == sound_ && !sound_->isViewLoaded())
            sound_->viewDidLoad();
    });
}

TSPreferencesWindowController::~TSPreferencesWindowController() {
    TS_LOG_ERROR_IN("-[TSPreferencesTabViewController dealloc]", "%s", "Deinit - TSPreferencesTabViewController");
}

void TSPreferencesWindowController::selectTab(const QString& identifier) {
    // An identifier that no tab has leaves the current tab in place. Choosing "Sound" for the
    // first time also loads it, through the currentChanged handler.
    for (int index = 0; index < tabs_->count(); ++index)
        if (tabs_->widget(index)->objectName() == identifier)
            tabs_->setCurrentIndex(index);
}

void TSPreferencesWindowController::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The callback is taken out of the member before it runs, so a further close, even one started
    // by the callback itself, does not run it again unless a new one was set.
    if (std::function<void()> willClose = std::exchange(willClose_, nullptr))
        willClose();
    if (isModified_) {
        if (manager_)
            manager_->updateTSPreferencesAPI();
        // Cleared without waiting for the reply, so closing the window again sends nothing unless
        // it was marked as modified in between.
        isModified_ = false;
    }
}

} // namespace tessera
