#pragma once

// What the advisor sees and does, from outside the programs: the windows of a
// process as the X server has them, their pictures, the text a person reads
// in them (Tesseract), and real input (XTest, through xdotool) to them. The
// pictures a test takes are kept as PNG under screensFolder() for a person to
// look at.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class X11WindowCapture;
}

namespace acceptance {

struct XWindow {
    quint32 id = 0;
    QRect frame;  // in the screen
    QString title;
};

// A word read in a picture, with its box in that picture.
struct Word {
    QString text;
    QRect box;
};

class AdvisorScreen {
public:
    // Pictures kept go to the folder (the test's screens folder, screensFolder()).
    explicit AdvisorScreen(QString picturesFolder = QStringLiteral("screens"));
    ~AdvisorScreen();
    bool connected() const { return bool(capture_); }

    // The mapped windows of the process, largest first.
    QList<XWindow> windows(qint64 processId) const;
    // Waits for a window of the process whose title holds the text (any
    // window of a real size when the text is empty).
    std::optional<XWindow> waitForWindow(qint64 processId, const QString& title = QString(),
                                         std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Waits for a window of the process other than those named (a popover, a
    // sheet, an alert, a second window), whose picture shows the text when one is given.
    std::optional<XWindow> waitForOtherWindow(qint64 processId, const QList<quint32>& known, const QString& showing = QString(),
                                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // The window again, with its present frame; nothing when it is gone.
    std::optional<XWindow> refreshed(const XWindow& window) const;

    QImage grab(const XWindow& window) const;
    // Waits until a picture of the window passes the test; the last picture is
    // given back either way through `last`.
    bool waitForPicture(const XWindow& window, const std::function<bool(const QImage&)>& test, QImage* last = nullptr,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Grabs the window every few milliseconds until a picture passes the test,
    // keeping each new look of the part (no reading meanwhile, so that what
    // shows for a moment is not missed on a busy machine); the last picture
    // through `last`.
    QList<QImage> watchUntil(const XWindow& window, const QRect& part, const std::function<bool(const QImage&)>& test,
                             QImage* last = nullptr, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Saves the picture as "<NN>-<name>.png" in the test's screens folder; gives the path.
    QString keep(const QImage& picture, const QString& name) const;

    // The words a person reads in the picture (or the part of it).
    static QList<Word> read(const QImage& picture, const QRect& part = QRect());
    // All the text read, one line per line of the picture.
    static QString readText(const QImage& picture, const QRect& part = QRect());
    // The box of the first word that equals the text (ignoring case), or of a
    // run of words that spells it.
    static std::optional<QRect> find(const QList<Word>& words, const QString& text);

    // Input through the X server, as a person gives it.
    void click(const QPoint& screenPoint) const;
    void click(const XWindow& window, const QPoint& inWindow) const;
    // Clicks the centre of the text where the window shows it; false when it
    // does not show it within the time.
    bool clickText(const XWindow& window, const QString& text, const QRect& part = QRect(),
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Clicks the first of the texts that the window shows (texts that
    // changed between versions, or a label and its placeholder).
    bool clickFirstText(const XWindow& window, const QStringList& texts, const QRect& part = QRect(),
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    void focus(const XWindow& window) const;
    // Brings it in front of the others, as the advisor's click on it does.
    void raise(const XWindow& window) const;
    // Typed as the advisor types it; what was typed is kept for the scan of
    // the run's files (typedByTheAdvisor).
    void type(const QString& text) const;
    // A key or chord in xdotool's names: "Return", "ctrl+w", "Escape".
    void key(const QString& keys) const;
    // A key held down until it is let go, as a person holds Ctrl.
    void keyDown(const QString& key) const;
    void keyUp(const QString& key) const;

private:
    // Waits until the condition holds, looking again at a steady pace.
    static bool poll(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                     std::chrono::milliseconds interval);
    bool xdotool(const QStringList& arguments, QByteArray* output = nullptr) const;

    std::shared_ptr<platform::X11WindowCapture> capture_;
    QString picturesFolder_;
    mutable int kept_ = 0;
};

// How much of the picture shows the colour, within a small distance.
double shareOfColour(const QImage& picture, const QColor& colour);

// Every text the advisor typed in this process (AdvisorScreen::type).
QStringList typedByTheAdvisor();

} // namespace acceptance
