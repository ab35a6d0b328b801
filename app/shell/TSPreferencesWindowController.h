#pragma once

// The preferences window: a "General" tab (the pointer's direction and
// colour, the screen quality) and a "Sound" tab (the notification and
// privacy-mask sounds and their mute boxes). Each choice is stored at once
// through the preferences manager; a window in which a preference changed
// sends the preferences to the web service once, when it closes.
// Main thread.

#include <QImage>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QTabWidget;

namespace tessera {

class TSPreferencesManager;

class TSGeneralPreferencesViewController : public QWidget {
public:
    enum GeneralPreferenceType { pointerDirection = 0, pointerDirectionColor = 1, screenQuality = 2 };
    // Each item carries its stored value as its identifier and its tag.
    static constexpr int IdentifierRole = Qt::UserRole;
    static constexpr int TagRole = Qt::UserRole + 1;

    explicit TSGeneralPreferencesViewController(QWidget* parent = nullptr);
    ~TSGeneralPreferencesViewController() override;

    QComboBox* btnPointerDirection() const { return direction_; }
    QComboBox* btnPointerDirectionColor() const { return colour_; }
    QComboBox* btnScreenQuality() const { return quality_; }

    // Setting the manager shows its stored choices.
    void setPreferencesManager(std::shared_ptr<TSPreferencesManager> manager);
    // The colour items' swatches: the template of item 1211 tinted per tag.
    void paintSwatches();
    void loadSelections();

    void onPointerDirection();
    void onPointerDirectionColor();
    void onScreenQuality();

private:
    void store(QComboBox* popUp, int key);
    QComboBox* direction_;
    QComboBox* colour_;
    QComboBox* quality_;
    std::shared_ptr<TSPreferencesManager> manager_;
};

class TSSoundPreferencesViewController : public QWidget {
public:
    enum SoundPreferenceType { tesseraNotification = 0, privacyMask = 1 };
    static constexpr int FirstSoundTag = 1221;

    explicit TSSoundPreferencesViewController(QWidget* parent = nullptr);
    ~TSSoundPreferencesViewController() override;

    QComboBox* btnTesseraNotification() const { return notification_; }
    QComboBox* btnPrivacyMask() const { return privacyMask_; }
    QCheckBox* btnMuteTesseraNotification() const { return muteNotification_; }
    QCheckBox* btnMutePrivacyMask() const { return mutePrivacyMask_; }

    // Read when the tab loads; a later manager does not refresh it.
    void setPreferencesManager(std::shared_ptr<TSPreferencesManager> manager) { manager_ = std::move(manager); }
    // The tab's view loads: the sound list, both pop-ups, the selections.
    void viewDidLoad();
    bool isViewLoaded() const { return loaded_; }
    // Tag to sound file name.
    const QMap<int, QString>& dicNotificationSoundFile() const { return soundFiles_; }
    // The installed sound file names, sorted by plain character order.
    static QStringList sortedSoundFileNames(QStringList names);
    // The item of a stored file name; -1 when it is not listed.
    int indexOfSound(SoundPreferenceType kind, const QString& fileName) const;
    // Plays the sound of a tag and answers its file name; empty when unknown.
    QString playAndName(int tag) const;

    void onTesseraNotification();
    void onPrivacyMask();
    void onMuteTesseraNotification();
    void onMutePrivacyMask();

private:
    void fill(QComboBox* popUp);
    void loadMute(int key, QCheckBox* box, QComboBox* popUp);
    void pick(QComboBox* popUp, int key);
    void mute(QCheckBox* box, QComboBox* popUp, int key);
    QComboBox* notification_;
    QComboBox* privacyMask_;
    QCheckBox* muteNotification_;
    QCheckBox* mutePrivacyMask_;
    std::shared_ptr<TSPreferencesManager> manager_;
    QMap<int, QString> soundFiles_;
    bool loaded_ = false;
};

class TSPreferencesWindowController : public QWidget {
public:
    static inline const QString StoryboardName = QStringLiteral("TSPreferences");
    static inline const QString Identifier = QStringLiteral("TSPreferencesWindowController");

    // The window with its two tabs ("General" first), the manager handed to both.
    static std::unique_ptr<TSPreferencesWindowController> instantiate(std::shared_ptr<TSPreferencesManager> manager);
    explicit TSPreferencesWindowController(std::shared_ptr<TSPreferencesManager> manager);
    ~TSPreferencesWindowController() override;

    bool isModified() const { return isModified_; }
    void setIsModified(bool modified) { isModified_ = modified; }
    // Runs when the window closes, before the preferences are sent.
    void setWillClose(std::function<void()> willClose) { willClose_ = std::move(willClose); }

    QTabWidget* tabView() const { return tabs_; }
    TSGeneralPreferencesViewController* generalTab() const { return general_; }
    TSSoundPreferencesViewController* soundTab() const { return sound_; }
    // Shows the tab of that identifier ("General", "Sound").
    void selectTab(const QString& identifier);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<TSPreferencesManager> manager_;
    QTabWidget* tabs_;
    TSGeneralPreferencesViewController* general_;
    TSSoundPreferencesViewController* sound_;
    std::function<void()> willClose_;
    bool isModified_ = false;
};

} // namespace tessera
