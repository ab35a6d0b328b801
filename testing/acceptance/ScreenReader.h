#pragma once

// What a screen reader hears of a program's windows: the tree of elements
// that its toolkit offers on the desktop's accessibility bus (AT-SPI), found
// as a screen reader finds it, through the session bus of the run (scripts/run
// --screen-reader runs that bus). Each element has the name and the role that
// are read out ("Customer", "panel"; "Continue", "push button").

#include <QDBusConnection>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <optional>

namespace acceptance {

struct HeardElement {
    QString name;
    QString role;
    // It has the keyboard: what a screen reader reads out as Tab moves on.
    bool focused = false;
    // It is on the screen: a reader skips what is hidden.
    bool showing = false;
    QList<HeardElement> children;
};

class ScreenReader {
public:
    // Connects to the accessibility bus of the run whose environment is given.
    explicit ScreenReader(const QProcessEnvironment& run);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Empty when connected; else what went wrong.
    const QString& problem() const { return problem_; }

    // The program's elements from its application on, read now; nothing when
    // the program offers none on the bus.
    std::optional<HeardElement> tree(qint64 processId) const;
    // Waits until the program's tree holds an element of that name.
    std::optional<HeardElement> waitForElement(qint64 processId, const QString& name,
                                               std::chrono::milliseconds timeout) const;

    // The elements of the tree with that name, depth first.
    static QList<HeardElement> named(const HeardElement& tree, const QString& name);
    // The element that has the keyboard, if one has.
    static std::optional<HeardElement> focused(const HeardElement& tree);

private:
    std::optional<QString> busNameOf(qint64 processId) const;
    bool read(const QString& service, const QString& path, int depth, HeardElement& into, int& budget) const;

    QString sessionName_;
    QString accessibilityName_;
    std::optional<QDBusConnection> accessibility_;
    QString problem_;
};

} // namespace acceptance
