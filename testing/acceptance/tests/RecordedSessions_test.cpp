// Recorded sessions beside one another: three in one advisor window, each in
// front as it comes, the advisor switching between them and ending one, while
// the customer's desktop changes twice a second. Each stored
// movie is decoded frame by frame and held against what the X server showed.
// A handheld customer's session, masked for a while: its movies show the mask
// while the advisor saw it.

#include "RecordingFaults.h"

#include "testing/BuildPaths.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using namespace recording_faults;

// The desktop's colours, in an order that does not repeat within the run, so
// that a movie lines up with the run at one time only.
const QList<QColor> Palette = {QColor(0xc0, 0x30, 0x20), QColor(0x30, 0xa0, 0x40), QColor(0x80, 0x40, 0xc0),
                               QColor(0xd0, 0xa0, 0x20), QColor(0x20, 0x90, 0x90), QColor(0xe0, 0x60, 0xa0)};

// Which colour of the palette the picture's customer screen shows; -1 for none.
int shownColour(const QImage& picture) {
    const QImage screen = picture.copy(0, picture.height() / 6, picture.width() * 3 / 4, picture.height() * 2 / 3);
    for (int i = 0; i < Palette.size(); ++i)
        if (shareOfColour(screen, Palette[i]) > 0.3)
            return i;
    return -1;
}

class RecordedSessions : public RecordingFaults {
protected:
    struct Shown {
        qint64 sent = 0;  // ms since the epoch, when the device was told
        qint64 at = 0;    // ms since the epoch, when the X server showed it
        int colour = -1;  // the colour sent
        bool seen = false;
    };

    // Changes the desktop every half second for that long, noting when the
    // X server shows each colour in the window.
    void changeTheDesktopFor(const XWindow& window, std::chrono::milliseconds span) {
        QElapsedTimer clock;
        clock.start();
        changeTheDesktopUntil(window, [&] { return clock.elapsed() >= span.count(); });
    }
    // The same until the condition holds (or a minute has gone by).
    void changeTheDesktopUntil(const XWindow& window, const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < Long.count()) {
            const int colour = next_;
            next_ = (next_ * 5 + 3 + step_++) % int(Palette.size());
            if (next_ == colour)
                next_ = (next_ + 1) % int(Palette.size());
            suite.device().command(QStringLiteral("fill ") + Palette[colour].name());
            const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
            const qint64 sent = clock.elapsed();
            // Shown when a look of the window shows it; what shows otherwise
            // (a mask, a window in front) is nothing the run can tell.
            bool seen = false;
            testing_support::waitUntil([&] {
                const auto current = screen.refreshed(window);
                seen = current && shownColour(screen.grab(*current)) == colour;
                return seen || clock.elapsed() - sent > 400;
            }, 2s);
            shown_.append({sentAt, QDateTime::currentMSecsSinceEpoch(), colour, seen});
            testing_support::waitUntil([&] { return clock.elapsed() - sent >= 500; }, 2s);
        }
    }

    struct Match {
        int frames = 0;
        int showingTheDesktop = 0;  // frames that show one of its colours
        int unseenChanges = 0;      // changes from one colour to another that the X server never showed
        int framesAtASwitch = 0;    // such a change in the last frame before a pause
        double longestStill = 0;    // seconds of the longest run of frames of one look
        double longestGap = 0;      // seconds between two frames (a pause)
        double recorded = 0;        // seconds of the movie, its pauses left out
    };

    // The movie's frames held against what the X server showed: the colours
    // the desktop had, changing as it changed, never still for longer than it was.
    Match matchMovie(const QString& path) const {
        QString problem;
        const auto frames = testing_support::decodeFrames(path, QSize(64, 40), &problem);
        if (!frames || frames->isEmpty()) {
            ADD_FAILURE() << path.toStdString() << ": " << problem.toStdString();
            return {};
        }
        // The changes the desktop went through, and those past a colour that
        // a movie may pass over.
        QSet<QPair<int, int>> changes;
        for (qsizetype i = 1; i < shown_.size(); ++i) {
            changes.insert({shown_[i - 1].colour, shown_[i].colour});
            if (i >= 2 && mayBePassedOver(i - 1))
                changes.insert({shown_[i - 2].colour, shown_[i].colour});
        }
        Match match;
        match.frames = int(frames->size());
        match.recorded = FrameInterval;
        int lastColour = -1;
        double stillSince = frames->first().time;
        for (qsizetype i = 0; i < frames->size(); ++i) {
            const auto& frame = frames->at(i);
            if (i > 0) {
                const double gap = frame.time - frames->at(i - 1).time;
                match.longestGap = std::max(match.longestGap, gap);
                match.recorded += gap > 0.5 ? FrameInterval : gap;
                // A pause starts the movie afresh.
                if (gap > 0.5)
                    lastColour = -1;
                if (gap > 0.5 || testing_support::pictureDistance(frame.picture, frames->at(i - 1).picture) > 2)
                    stillSince = frame.time;
            }
            match.longestStill = std::max(match.longestStill, frame.time - stillSince);
            const int colour = shownColour(frame.picture);
            if (colour < 0)
                continue;
            ++match.showingTheDesktop;
            // The last frame before a pause may be taken as the tab goes
            // behind a new session's tab (the same customer's screen, a
            // change or two later): a switch, not a change of the desktop.
            const bool beforeAPause = i + 1 < frames->size() && frames->at(i + 1).time - frame.time > 0.5;
            if (lastColour >= 0 && colour != lastColour && !changes.contains({lastColour, colour})) {
                if (beforeAPause)
                    ++match.framesAtASwitch;
                else
                    ++match.unseenChanges;
            }
            lastColour = colour;
        }
        return match;
    }

    // Whether a movie may go from the colour before the ith to the one after
    // it: the window may not have shown it (a switch, the window busy), or
    // showed it for less than two frames (seen late, the next colour sent
    // soon after).
    bool mayBePassedOver(qsizetype i) const {
        return !shown_[i].seen || (i + 1 < shown_.size() && shown_[i + 1].sent - shown_[i].at < qint64(2000 * FrameInterval));
    }

    // The longest the X server showed the desktop still, in seconds, as a
    // movie may show it: a colour passed over lengthens the one before it.
    double longestStillDesktop() const {
        double longest = 0;
        std::optional<qint64> last;
        for (qsizetype i = 0; i < shown_.size(); ++i) {
            if (mayBePassedOver(i))
                continue;
            if (last)
                longest = std::max(longest, double(shown_[i].at - *last) / 1000.0);
            last = shown_[i].at;
        }
        return longest;
    }

    void expectAsShown(const QString& name, const Match& match) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_GT(match.frames, 20);
        EXPECT_GE(match.showingTheDesktop, match.frames * 9 / 10) << match.showingTheDesktop << " of " << match.frames << " frames show the desktop";
        EXPECT_EQ(match.unseenChanges, 0) << "changes the window never showed";
        // A pause (another tab in front) is a gap in the movie, not still frames.
        EXPECT_LE(match.longestStill, longestStillDesktop() + 0.5) << "the desktop stood still " << longestStillDesktop() << " s at most";
        std::printf("[ recorded sessions ] %s: %d frames, %d show the desktop, %d changes not shown (%d in a last frame before a "
                    "pause), still at most %.1f s (the desktop %.1f s), longest gap %.1f s\n",
                    qPrintable(name), match.frames, match.showingTheDesktop, match.unseenChanges, match.framesAtASwitch,
                    match.longestStill, longestStillDesktop(), match.longestGap);
    }

    // From now on the window shows that tab (1 for the first session of the
    // window) in front.
    void inFront(int tab) { fronts_.append({QDateTime::currentMSecsSinceEpoch(), tab}); }
    // The seconds the tab was in front, until `end`, and how often it came.
    std::pair<double, int> secondsInFront(int tab, qint64 end) const {
        double seconds = 0;
        int times = 0;
        for (qsizetype i = 0; i < fronts_.size(); ++i) {
            if (fronts_[i].second != tab)
                continue;
            seconds += double((i + 1 < fronts_.size() ? fronts_[i + 1].first : end) - fronts_[i].first) / 1000.0;
            ++times;
        }
        return {seconds, times};
    }

    // The advisor brings the tab of that row of the side panel (0 for the
    // top one) to the front with a click.
    void switchToRow(const XWindow& window, int row, int tab) {
        QImage shown;
        ASSERT_TRUE(screen.waitForPicture(window, [](const QImage& picture) { return !sessionRows(picture).isEmpty(); }, &shown));
        const QList<SessionRow> rows = sessionRows(shown);
        ASSERT_LT(row, rows.size()) << screen.keep(shown, QStringLiteral("rows-missing")).toStdString();
        screen.click(window, rows[row].bubble.center());
        ASSERT_TRUE(screen.waitForPicture(window, [&](const QImage& picture) {
            const QList<SessionRow> now = sessionRows(picture);
            return row < now.size() && now[row].selected;
        }, &shown)) << "the row is not chosen: " << screen.keep(shown, QStringLiteral("row-not-chosen")).toStdString();
        inFront(tab);
    }

    // The advisor ends the tab in front from the Session menu and its
    // question's End Session: the window shows one row fewer, the one in
    // front then given.
    std::optional<int> endTheTabInFront(const XWindow& window, int rowsBefore) {
        if (!chooseFromMenu(window, suite.text(QStringLiteral("LOC_MenuSession")), suite.text(QStringLiteral("LOC_MenuEndCurrentSession")))) {
            ADD_FAILURE() << "no Session > End Current Session";
            return std::nullopt;
        }
        const auto question = screen.waitForOtherWindow(*application, {window.id},
                                                        suite.text(QStringLiteral("LOC_TSSAlertEndScreenSharing")).section(u' ', 0, 1));
        if (!question) {
            ADD_FAILURE() << "no question";
            return std::nullopt;
        }
        const QImage asked = screen.grab(*question);
        screen.keep(asked, QStringLiteral("end-question"));
        const QList<Word> words = AdvisorScreen::read(asked);
        const auto end = AdvisorScreen::find(words, suite.text(QStringLiteral("LOC_EndSession")));
        const auto cancel = AdvisorScreen::find(words, suite.text(QStringLiteral("LOC_TSSCancelLabelTitle")));
        if (!end && !cancel) {
            ADD_FAILURE() << "no End Session in the question: " << AdvisorScreen::readText(asked).toStdString();
            return std::nullopt;
        }
        // End Session, whose framed title the reader may miss, is left of Cancel.
        screen.click(*question, end ? end->center() : QPoint(cancel->left() - 60, cancel->center().y()));
        QImage shown;
        if (!screen.waitForPicture(window, [&](const QImage& picture) { return sessionRows(picture).size() == rowsBefore - 1; }, &shown)) {
            ADD_FAILURE() << "not one tab fewer: " << screen.keep(shown, QStringLiteral("not-one-tab-fewer")).toStdString();
            return std::nullopt;
        }
        const QList<SessionRow> rows = sessionRows(shown);
        for (int row = 0; row < rows.size(); ++row)
            if (rows[row].selected)
                return row;
        ADD_FAILURE() << "no tab in front: " << screen.keep(shown, QStringLiteral("no-tab-in-front")).toStdString();
        return std::nullopt;
    }

    // The sessions' own recordings, saved from the recording service: their
    // paths, by name.
    QStringList savedRecordings() {
        const QDir folder(saved_.filePath(QStringLiteral("recordings")));
        QDir().mkpath(folder.path());
        const qsizetype lines = suite.standIns().lineCount();
        suite.standIns().write(QStringLiteral("save-recordings ") + folder.path());
        if (!suite.standIns().waitFor(QStringLiteral("recordings saved"), lines)) {
            ADD_FAILURE() << "the recording service saved nothing";
            return {};
        }
        QStringList paths;
        for (const QString& name : folder.entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name))
            paths.append(folder.filePath(name));
        return paths;
    }

    QList<Shown> shown_;
    QList<std::pair<qint64, int>> fronts_;  // when each tab came in front
    int next_ = 0;
    int step_ = 0;
};

TEST_F(RecordedSessions, EachTabIsRecordedWhileItIsInFrontAsTheWindowShowsIt) {
    const auto window = startSession({QStringLiteral("--record")});
    ASSERT_TRUE(window);
    inFront(1);
    const auto status = suite.host().waitForEvent(QStringLiteral("SESSION_STATUS"));
    ASSERT_TRUE(status);
    const QString lsid = status->value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap().value(QStringLiteral("LSID")).toString();
    ASSERT_FALSE(lsid.isEmpty());
    changeTheDesktopFor(*window, 4s);

    // A second and a third session of the request, each in a tab of its own in front.
    for (int tab = 2; tab <= 3; ++tab) {
        suite.host().start(Customer, {{QStringLiteral("LSID"), lsid}});
        ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << "tab " << tab;
        inFront(tab);
        changeTheDesktopFor(*window, 5s);
    }
    screen.keep(screen.grab(*screen.refreshed(*window)), QStringLiteral("three-tabs"));
    // The advisor goes back to the first tab, then to the third.
    switchToRow(*window, 0, 1);
    changeTheDesktopFor(*window, 4s);
    screen.keep(screen.grab(*screen.refreshed(*window)), QStringLiteral("first-tab-again"));
    switchToRow(*window, 2, 3);
    changeTheDesktopFor(*window, 3s);
    // The advisor ends the third: one of the two others comes in front.
    const auto front = endTheTabInFront(*window, 3);
    ASSERT_TRUE(front);
    inFront(*front + 1);
    changeTheDesktopFor(*window, 4s);
    screen.keep(screen.grab(*screen.refreshed(*window)), QStringLiteral("two-tabs"));

    // The host ends the request: the tab in front stays so, the desktop
    // changing, until the window closes.
    suite.host().stop(lsid);
    changeTheDesktopUntil(*window, [&] { return !screen.refreshed(*window); });
    const qint64 ended = QDateTime::currentMSecsSinceEpoch();
    ASSERT_FALSE(screen.refreshed(*window)) << "the window stays";
    ASSERT_TRUE(waitUntilTheMoviesAreStoredAndErased()) << listing().toStdString();

    // The window's movie.
    const auto movies = storedMovies();
    ASSERT_EQ(movies.size(), 1) << QStringList(movies.keys()).join(u' ').toStdString();
    expectAsShown(movies.firstKey(), matchMovie(movies.first().first()));

    // Each session's own recording: the three tabs, each recorded while it was
    // in front and paused while another was.
    const QStringList recordings = savedRecordings();
    ASSERT_EQ(recordings.size(), 3) << recordings.join(u' ').toStdString();
    for (int tab = 1; tab <= 3; ++tab) {
        const QString& path = recordings[tab - 1];
        const QString name = QFileInfo(path).fileName();
        const Match match = matchMovie(path);
        expectAsShown(name, match);
        // Each time the tab comes in front its recording goes on within a
        // second; it goes on no longer than the tab stays there.
        const auto [seconds, times] = secondsInFront(tab, ended);
        std::printf("[ recorded sessions ] %s: tab %d in front %.1f s in %d spells, recorded %.1f s\n", qPrintable(name), tab, seconds,
                    times, match.recorded);
        EXPECT_LE(match.recorded, seconds + 1.0) << name.toStdString() << " recorded while another tab was in front";
        EXPECT_GE(match.recorded, seconds - 1.0 * times - 1.0) << name.toStdString() << " paused while its tab was in front";
        if (times > 1) {
            EXPECT_GT(match.longestGap, 3.0) << name.toStdString() << " recorded while another tab was in front";
        }
    }
}

// What a picture of the advisor window of a handheld customer's session shows.
enum class Look { Desktop, Mask, Card, Other };

// A handheld customer's mask is a window of its own over the advisor window,
// whose content the session's analysis goes on reading under it. Each stored
// movie shows the mask for as long as the advisor saw it, no more of the card
// than the advisor saw before the mask came, and the customer's screen again
// once the mask is down.
TEST_F(RecordedSessions, AHandheldCustomersMaskIsInItsMoviesWhileItIsUp) {
    // The server records handheld customers' sessions too.
    const auto window = startSession({QStringLiteral("--record"), QStringLiteral("--stand-ins"), QStringLiteral("config SCREENRECORDING_IOS_ENABLED YES")},
                                     {{QStringLiteral("iOSSession"), QStringLiteral("YES")}});
    ASSERT_TRUE(window);
    const QString card =
        QDir(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR))).filePath(QStringLiteral("identity-zoomed.png"));
    // The card's page, and the mask's grey.
    const QColor page = QImage(card).pixelColor(1000, 900);
    const QColor mask = QColor::fromRgbF(0.3f, 0.3f, 0.3f);
    const auto lookOf = [&](const QImage& picture) {
        if (shareOfColour(picture, DesktopColour) > 0.2)
            return Look::Desktop;
        if (shareOfColour(picture, mask) > 0.5)
            return Look::Mask;
        return shareOfColour(picture, page) > 0.3 ? Look::Card : Look::Other;
    };
    const auto waitToShow = [&](Look look, const QString& name) {
        QImage shown;
        const bool seen = screen.waitForPicture(*window, [&](const QImage& picture) { return lookOf(picture) == look; }, &shown);
        screen.keep(shown, name);
        return seen;
    };
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return clock.elapsed() >= 3000; }, 5s));

    // The customer shows a card: the mask comes, and stays while the card shows.
    suite.device().command(QStringLiteral("load ") + card);
    const qint64 cardSent = clock.elapsed();
    ASSERT_TRUE(waitToShow(Look::Mask, QStringLiteral("handheld-masked"))) << "no mask over the card";
    const qint64 masked = clock.elapsed();
    ASSERT_TRUE(testing_support::waitUntil([&] { return clock.elapsed() - masked >= 5000; }, 10s));
    EXPECT_EQ(lookOf(screen.grab(*screen.refreshed(*window))), Look::Mask) << "the mask went with the card still there";
    suite.device().command(DesktopFill);
    const qint64 cardGone = clock.elapsed();
    ASSERT_TRUE(waitToShow(Look::Desktop, QStringLiteral("handheld-unmasked"))) << "the mask stays";
    const qint64 unmasked = clock.elapsed();
    ASSERT_TRUE(testing_support::waitUntil([&] { return clock.elapsed() - unmasked >= 3000; }, 5s));
    suite.host().stop();
    ASSERT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*window); }, Long)) << "the window closes";
    ASSERT_TRUE(waitUntilTheMoviesAreStoredAndErased()) << listing().toStdString();
    std::printf("[ recorded sessions ] the card unmasked on screen %.1f s, masked %.1f s, the mask down %.1f s after the card left\n",
                double(masked - cardSent) / 1000, double(unmasked - masked) / 1000, double(unmasked - cardGone) / 1000);

    // The window's movie and the session's own recording.
    QStringList paths;
    const auto movies = storedMovies();
    ASSERT_EQ(movies.size(), 1) << QStringList(movies.keys()).join(u' ').toStdString();
    paths.append(movies.first().first());
    const QStringList recordings = savedRecordings();
    ASSERT_EQ(recordings.size(), 1) << recordings.join(u' ').toStdString();
    paths.append(recordings.first());

    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QString problem;
        const auto frames = testing_support::decodeFrames(path, QSize(320, 200), &problem);
        ASSERT_TRUE(frames && !frames->isEmpty()) << problem.toStdString();
        const QString movie = QFileInfo(path).completeBaseName().section(u'_', 0, 2);
        QMap<Look, double> seconds;
        qsizetype lastMask = -1;
        double desktopAfterTheMask = 0;
        for (qsizetype i = 0; i < frames->size(); ++i) {
            const double lasted = i + 1 < frames->size() ? frames->at(i + 1).time - frames->at(i).time : FrameInterval;
            const Look look = lookOf(frames->at(i).picture);
            seconds[look] += lasted;
            // The first frame of the mask, and of the screen after it, kept to be looked at.
            if (look == Look::Mask && lastMask < 0)
                screen.keep(frames->at(i).picture, movie + QStringLiteral("-first-masked-frame"));
            else if (look == Look::Desktop && lastMask >= 0 && desktopAfterTheMask == 0)
                screen.keep(frames->at(i).picture, movie + QStringLiteral("-first-frame-after-the-mask"));
            if (look == Look::Mask)
                lastMask = i;
            else if (look == Look::Desktop && lastMask >= 0)
                desktopAfterTheMask += lasted;
        }
        std::printf("[ recorded sessions ] %s: %lld frames, the desktop %.1f s, the mask %.1f s, the card %.1f s, other %.1f s\n",
                    qPrintable(QFileInfo(path).fileName()), qlonglong(frames->size()), seconds[Look::Desktop], seconds[Look::Mask],
                    seconds[Look::Card], seconds[Look::Other]);
        // No more of the card than the advisor saw before the mask came (the
        // frame that was being taken then besides).
        EXPECT_LE(seconds[Look::Card], double(masked - cardSent) / 1000 + 2 * FrameInterval) << "the card shows under the mask";
        EXPECT_GE(seconds[Look::Mask], double(unmasked - masked) / 1000 - 1.0) << "the mask is not in the movie";
        EXPECT_LE(seconds[Look::Mask], double(unmasked - cardSent) / 1000 + 1.0) << "the mask stays in the movie";
        EXPECT_GE(desktopAfterTheMask, 2.0) << "the customer's screen after the unmask";
    }
}

} // namespace
