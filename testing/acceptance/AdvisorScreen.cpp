/*
 * Finds a process's windows on the X display, reads their text with Tesseract and works them with
 * the mouse and keyboard through xdotool. Pictures come from the capture connection, read() turns
 * them into words with boxes, find() looks for a text among those, and click() adds the place
 * found to the window's present position. The waiting methods run on poll(), which looks again
 * until its condition holds or the time is up. The Tesseract engine and its last readings belong
 * to a thread, while the list of typed texts is shared by the whole process under a mutex.
 */
#include "testing/acceptance/AdvisorScreen.h"

#include "ocr/TesseractLineRecognizer.h"
#include "platform/gui/X11WindowCapture.h"
#include "testing/Waiting.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <mutex>

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace acceptance {

namespace {

// Interface text is small: it is read from a picture enlarged this much.
constexpr int ReadingScale = 2;

// How often a waiting test looks at a window again, and how often one that
// watches for what shows for a moment does. Tesseract, the X server and the
// programs under test share the machine's cores: a test that looked without
// a pause would take one of them from the programs it waits for.
constexpr std::chrono::milliseconds LookInterval(25);
constexpr std::chrono::milliseconds WatchInterval(10);

// Tesseract, loaded once per thread; what it read in the last pictures,
// which a waiting test hands in again and again while a window is unchanged.
struct Reader {
    tesseract::TessBaseAPI api;
    bool ready = false;
    struct Reading {
        QImage picture;
        QList<Word> words;  // in the picture
    };
    // Newest first, at most eight. A hit does not move an entry forward, so the one read longest
    // ago is dropped, even if it was just asked for.
    std::deque<Reading> recent;
};

// When the language data does not load, ready stays false: read() then gives no words, and the
// next call tries to load again.
Reader& reader() {
    thread_local Reader one;
    if (!one.ready) {
        // Tesseract's own parallel regions would spin on the cores that the
        // programs under test need.
        kelvane::ocr::TesseractLineRecognizer::keepTesseractOnThisThread();
        one.ready = one.api.Init(nullptr, "eng") == 0;
    }
    return one;
}

// The words with their boxes in the coordinates of the unscaled picture; an empty list when
// recognition fails.
QList<Word> recognise(tesseract::TessBaseAPI& api, const QImage& picture) {
    QList<Word> words;
    const QImage gray =
        picture.scaled(picture.size() * ReadingScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
    // Labels and buttons lie scattered over a window, so the engine looks for separate pieces of
    // text rather than for a page with columns.
    api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    // QImage pads its rows to four bytes, so the row length is passed apart from the width: a
    // picture 101 pixels wide is enlarged to 202, and its rows take 204 bytes.
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api.SetSourceResolution(96 * ReadingScale);
    if (api.Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it)
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                int left = 0, top = 0, right = 0, bottom = 0;
                // In a do-while loop, continue still evaluates the condition, so the iterator
                // moves on past a word without text or box.
                if (!text || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                    continue;
                const QString word = QString::fromUtf8(text.get()).trimmed();
                // Back from the enlarged picture to the given one: a left edge at 41 becomes 20,
                // rounded down.
                if (!word.isEmpty())
                    words.append({word, QRect(QPoint(left / ReadingScale, top / ReadingScale),
                                              QPoint(right / ReadingScale, bottom / ReadingScale))});
            } while (it->Next(tesseract::RIL_WORD));
    }
    // Each picture is read as a fresh engine reads it: nothing learnt from
    // the ones before.
    api.Clear();
    api.ClearAdaptiveClassifier();
    return words;
}

} // namespace

// The condition is tried at least once, even with no time given, and the deadline is checked only
// after a look that failed. A slow look can therefore end past the deadline and still count, and
// the call can last longer than its timeout.
bool AdvisorScreen::poll(const std::function<bool()>& condition, std::chrono::milliseconds timeout, std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Taken before the look, so the interval runs from the start of one look to the start of
        // the next: at 25 ms, a look of 10 ms leaves up to 15 ms to wait, and one of 40 ms leaves
        // none.
        const auto next = std::chrono::steady_clock::now() + interval;
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Events run every round, even when the look took longer than the
        // pace: the programs' output is read and the test's input written.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        testing_support::waitUntil([&] { return std::chrono::steady_clock::now() >= next; }, interval);
    }
}

// The connection may be null. Then windows() finds nothing and grab() gives a null picture, so the
// waiting methods run out their time instead of crashing.
AdvisorScreen::AdvisorScreen(QString picturesFolder)
    // What the screen shows, as a person sees it: a window in front shows in the one behind.
    : capture_(platform::X11WindowCapture::connect(QString(), platform::X11WindowCapture::CoveredWindows::AsShown)),
      picturesFolder_(std::move(picturesFolder)) {}

AdvisorScreen::~AdvisorScreen() = default;

// Blocks until the command ends, or kills it after 20 seconds; a wait whose condition comes here
// can overrun by as much. The arguments go to the program without a shell, so typed text needs no
// quoting. The output is filled in even when the exit code is not zero, but left alone when the
// command did not finish.
bool AdvisorScreen::xdotool(const QStringList& arguments, QByteArray* output) const {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QList<XWindow> AdvisorScreen::windows(qint64 processId) const {
    QList<XWindow> found;
    if (!capture_)
        return found;
    const auto content = capture_->shareableContent(platform::WindowCapture::ContentScope::OnScreenWindows);
    if (!content)
        return found;
    for (const platform::ShareableWindow& window : content->windows) {
        if (!window.owningApplication || window.owningApplication->processIdentifier != processId)
            continue;
        XWindow described{window.windowID, window.frame.toRect(), {}};
        QByteArray name;
        // The title takes an xdotool run per window. If that fails, as when the window closes in
        // between, the window stays in the list with an empty title.
        if (xdotool({QStringLiteral("getwindowname"), QString::number(window.windowID)}, &name))
            described.title = QString::fromUtf8(name).trimmed();
        found.append(described);
    }
    // Largest first, so that a wait taking the first match gets the main window before a small
    // one: 1200x800 (960000) comes before 300x200 (60000). Windows of equal area keep the order
    // the capture gave them.
    std::stable_sort(found.begin(), found.end(), [](const XWindow& a, const XWindow& b) {
        return qint64(a.frame.width()) * a.frame.height() > qint64(b.frame.width()) * b.frame.height();
    });
    return found;
}

// The title need only contain the given text, in the same case; an empty one accepts any window of
// the process. Both sides must be over 40 pixels, so a 40x40 window is passed over.
std::optional<XWindow> AdvisorScreen::waitForWindow(qint64 processId, const QString& title, std::chrono::milliseconds timeout) const {
    std::optional<XWindow> found;
    poll(
        [&] {
            for (const XWindow& window : windows(processId))
                if (window.frame.width() > 40 && window.frame.height() > 40 && (title.isEmpty() || window.title.contains(title))) {
                    found = window;
                    return true;
                }
            return false;
        },
        timeout, LookInterval);
    return found;
}

// For menus and dialogs that appear beside windows already known by id. The limits are lower than
// in waitForWindow(), so a menu only 20 pixels high counts.
std::optional<XWindow> AdvisorScreen::waitForOtherWindow(qint64 processId, const QList<quint32>& known, const QString& showing,
                                                         std::chrono::milliseconds timeout) const {
    std::optional<XWindow> found;
    poll(
        [&] {
            for (const XWindow& window : windows(processId)) {
                if (known.contains(window.id) || window.frame.width() < 40 || window.frame.height() < 20)
                    continue;
                // The cheap checks on id and size come first, since this one captures and reads
                // the window. With no text to show, the picture is not even taken.
                if (showing.isEmpty() || find(read(grab(window)), showing)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout, LookInterval);
    return found;
}

// Only the frame is fresh; the title is carried over from the argument, which saves an xdotool
// run. Empty when the window is no longer on the screen.
std::optional<XWindow> AdvisorScreen::refreshed(const XWindow& window) const {
    if (!capture_)
        return std::nullopt;
    const auto content = capture_->shareableContent(platform::WindowCapture::ContentScope::OnScreenWindows);
    if (!content)
        return std::nullopt;
    for (const platform::ShareableWindow& shown : content->windows)
        if (shown.windowID == window.id)
            return XWindow{window.id, shown.frame.toRect(), window.title};
    return std::nullopt;
}

QImage AdvisorScreen::grab(const XWindow& window) const {
    return capture_ ? capture_->captureWindow(window.id) : QImage();
}

// The test is not called with a null picture. The last picture is handed out after a timeout too,
// so that a failing test can keep what it saw; it is null if the last grab failed.
bool AdvisorScreen::waitForPicture(const XWindow& window, const std::function<bool(const QImage&)>& test, QImage* last,
                                   std::chrono::milliseconds timeout) const {
    QImage picture;
    const bool passed = poll(
        [&] {
            picture = grab(window);
            return !picture.isNull() && test(picture);
        },
        timeout, LookInterval);
    if (last)
        *last = picture;
    return passed;
}

// The changes of one part of the window until the test passes on the whole picture. A look is
// added only when it differs from the one before it, so A, A, B, A gives A, B, A. After 50 looks
// no more are stored, but the test goes on. The result does not tell a pass from a timeout; the
// last picture has to.
QList<QImage> AdvisorScreen::watchUntil(const XWindow& window, const QRect& part, const std::function<bool(const QImage&)>& test,
                                        QImage* last, std::chrono::milliseconds timeout) const {
    constexpr qsizetype MostLooks = 50;
    QList<QImage> looks;
    QImage picture;
    poll(
        [&] {
            picture = grab(window);
            if (picture.isNull())
                return false;
            const QImage look = picture.copy(part);
            if ((looks.isEmpty() || looks.last() != look) && looks.size() < MostLooks)
                looks.append(look);
            return test(picture);
        },
        timeout, WatchInterval);
    if (last)
        *last = picture;
    return looks;
}

// The running number keeps the pictures in the order they were taken: 01-request-window.png, then
// 02-file-menu.png. A null picture takes a number too, though no file is written for it.
QString AdvisorScreen::keep(const QImage& picture, const QString& name) const {
    QDir().mkpath(picturesFolder_);
    const QString path = QDir(picturesFolder_).filePath(QStringLiteral("%1-%2.png").arg(++kept_, 2, 10, QLatin1Char('0')).arg(name));
    picture.save(path);
    return path;
}

// A null part means the whole picture; a part that lies outside it gives no words. The boxes are
// in the picture's coordinates, not the part's, so they can go to click() as they are.
QList<Word> AdvisorScreen::read(const QImage& picture, const QRect& part) {
    const QRect area = part.isNull() ? picture.rect() : part.intersected(picture.rect());
    if (area.isEmpty())
        return {};
    Reader& one = reader();
    if (!one.ready)
        return {};
    const QImage cut = picture.copy(area).convertToFormat(QImage::Format_RGB32);
    // Compared pixel by pixel after the cut and the conversion, so a change elsewhere in the
    // window does not cause a new reading of an unchanged part.
    auto known = std::find_if(one.recent.begin(), one.recent.end(), [&](const Reader::Reading& reading) { return reading.picture == cut; });
    if (known == one.recent.end()) {
        constexpr std::size_t Kept = 8;
        if (one.recent.size() == Kept)
            one.recent.pop_back();
        one.recent.push_front({cut, recognise(one.api, cut)});
        known = one.recent.begin();
    }
    // A copy is moved, because the stored boxes must stay relative to the cut: the same pixels may
    // be asked for at another place.
    QList<Word> words = known->words;
    for (Word& word : words)
        word.box.translate(area.topLeft());
    return words;
}

// Words are parted by a space, or by a line break when their tops differ by more than half the
// word's height: at height 12, tops of 100 and 103 share a line, 100 and 120 do not. A phrase
// broken over two lines is thus not found by contains() with spaces, while find() ignores lines.
QString AdvisorScreen::readText(const QImage& picture, const QRect& part) {
    QString text;
    int lastTop = -1000;
    for (const Word& word : read(picture, part)) {
        if (!text.isEmpty())
            text += std::abs(word.box.top() - lastTop) > word.box.height() / 2 ? u'\n' : u' ';
        text += word.text;
        lastTop = word.box.top();
    }
    return text;
}

// The first run of consecutive words, in reading order, that matches the text word by word without
// regard to case; the box spans them all. Empty for a blank text.
std::optional<QRect> AdvisorScreen::find(const QList<Word>& words, const QString& text) {
    const QStringList wanted = text.split(u' ', Qt::SkipEmptyParts);
    if (wanted.isEmpty())
        return std::nullopt;
    // Punctuation around a word ("Preferences...", "direction:") is no part
    // of it, nor a few marks that an icon beside it reads as ("|_bdSave").
    const auto same = [](const QString& read, const QString& word) {
        static const QRegularExpression around(QStringLiteral("^[^\\w@]+|[^\\w@]+$"));
        const QString seen = QString(read).remove(around).toLower();
        const QString wanted = QString(word).remove(around).toLower();
        // "|_bdSave" loses its bar and becomes "_bdsave", which ends in "save" with three
        // characters to spare, so it matches. A wanted word under four letters, such as "OK", must
        // match exactly, since short endings occur in too many words.
        return seen == wanted || (wanted.size() >= 4 && seen.endsWith(wanted) && seen.size() - wanted.size() <= 4);
    };
    for (qsizetype i = 0; i + wanted.size() <= words.size(); ++i) {
        QRect box;
        bool all = true;
        for (qsizetype j = 0; j < wanted.size() && all; ++j) {
            all = same(words[i + j].text, wanted[j]);
            box = box.united(words[i + j].box);
        }
        if (all)
            return box;
    }
    return std::nullopt;
}

void AdvisorScreen::click(const QPoint& screenPoint) const {
    // Both steps go in one run, and --sync holds the click back until the pointer has moved.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screenPoint.x()), QString::number(screenPoint.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

void AdvisorScreen::click(const XWindow& window, const QPoint& inWindow) const {
    // The window may have moved since it was found, so its frame is asked for again; the old one
    // serves if it is no longer listed. A point (50,10) in a window now at (200,100) is clicked at
    // (250,110).
    const XWindow now = refreshed(window).value_or(window);
    click(now.frame.topLeft() + inWindow);
}

// Waits for the text to be readable, then clicks the middle of its box. True means the click was
// sent, not that the program acted on it.
bool AdvisorScreen::clickText(const XWindow& window, const QString& text, const QRect& part, std::chrono::milliseconds timeout) const {
    std::optional<QRect> box;
    poll(
        [&] {
            const QImage picture = grab(window);
            box = picture.isNull() ? std::nullopt : find(read(picture, part), text);
            return box.has_value();
        },
        timeout, LookInterval);
    if (!box)
        return false;
    click(window, box->center());
    return true;
}

bool AdvisorScreen::clickFirstText(const XWindow& window, const QStringList& texts, const QRect& part,
                                   std::chrono::milliseconds timeout) const {
    std::optional<QRect> box;
    poll(
        [&] {
            const QImage picture = grab(window);
            if (picture.isNull())
                return false;
            const QList<Word> words = read(picture, part);
            // All the texts are looked for in one reading, and their order in the list decides,
            // not their place in the window. A text further down the list still wins if it shows
            // in an earlier look.
            for (const QString& text : texts)
                if ((box = find(words, text)))
                    return true;
            return false;
        },
        timeout, LookInterval);
    if (!box)
        return false;
    click(window, box->center());
    return true;
}

// type() and key() name no window, so their input goes to whichever has the focus: call this first
// when that is in doubt.
void AdvisorScreen::focus(const XWindow& window) const {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.id)});
}

// Changes the stacking only, not the focus. It matters for reading too, because a window in front
// shows in the picture of the one it covers.
void AdvisorScreen::raise(const XWindow& window) const {
    xdotool({QStringLiteral("windowraise"), QString::number(window.id)});
}

namespace {

// Guards the list that typed() returns by reference; take it before calling typed().
std::mutex typedMutex;
QStringList& typed() {
    static QStringList texts;
    return texts;
}

} // namespace

void AdvisorScreen::type(const QString& text) const {
    {
        // Recorded before the typing, so a text counts even if xdotool fails halfway. The lock
        // ends with this block and is not held during the typing, which at 15 ms a character takes
        // 1.5 seconds for 100 of them.
        std::lock_guard lock(typedMutex);
        typed().append(text);
    }
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
}

// A copy made under the lock, so the caller can go through it while another thread types.
QStringList typedByTheAdvisor() {
    std::lock_guard lock(typedMutex);
    return typed();
}

void AdvisorScreen::key(const QString& keys) const {
    xdotool({QStringLiteral("key"), keys});
}

// The key stays down through later clicks and typing until keyUp() is called with the same name.
void AdvisorScreen::keyDown(const QString& key) const {
    xdotool({QStringLiteral("keydown"), key});
}

void AdvisorScreen::keyUp(const QString& key) const {
    xdotool({QStringLiteral("keyup"), key});
}

// The share, from 0 to 1, of the sampled pixels within 11 of the colour in each channel: for a red
// of 42, 31 to 53 pass. Every second pixel of every second row is looked at, a quarter of the
// work. A null picture gives 0.
double shareOfColour(const QImage& picture, const QColor& colour) {
    if (picture.isNull())
        return 0;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    qint64 matching = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            if (std::abs(qRed(row[x]) - colour.red()) < 12 && std::abs(qGreen(row[x]) - colour.green()) < 12
                && std::abs(qBlue(row[x]) - colour.blue()) < 12)
                ++matching;
    }
    // Rounded up as the loops do, or an odd size could give more than 1: 101x51 pixels make 51 x
    // 26 = 1326 samples.
    return double(matching) / (double((image.width() + 1) / 2) * double((image.height() + 1) / 2));
}

} // namespace acceptance
