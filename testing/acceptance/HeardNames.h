#pragma once

// What a listener is told of each control: every control a person can focus
// or press is read out by a name that says what it does, never by nothing,
// by the toolkit's kind of control or by a name from the code (camelCase, an
// underscore, "LOC_").

#include "testing/Waiting.h"
#include "testing/acceptance/ScreenReader.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace acceptance {

// The roles of what takes the keyboard or a press, and of what holds
// information a listener must be told: tables and their cells.
inline bool interactive(const QString& role) {
    static const QStringList roles{QStringLiteral("push button"),  QStringLiteral("toggle button"), QStringLiteral("check box"),
                                   QStringLiteral("radio button"), QStringLiteral("text"),          QStringLiteral("password text"),
                                   QStringLiteral("combo box"),    QStringLiteral("slider"),        QStringLiteral("spin button"),
                                   QStringLiteral("page tab"),     QStringLiteral("link"),          QStringLiteral("menu item"),
                                   QStringLiteral("check menu item"), QStringLiteral("radio menu item"), QStringLiteral("list item"),
                                   QStringLiteral("button menu"),  QStringLiteral("table"),         QStringLiteral("table cell"),
                                   QStringLiteral("table column header"), QStringLiteral("table row header")};
    return roles.contains(role);
}

// A control a window must offer: its name and the role it is heard in.
struct ExpectedControl {
    QString name;
    QString role;
};

// Each expected control that no showing element under the element is heard
// as, by name and role: missing, or heard in another role.
inline QStringList missingControls(const HeardElement& element, const QList<ExpectedControl>& expected) {
    QList<const HeardElement*> showing;
    const std::function<void(const HeardElement&)> collect = [&](const HeardElement& each) {
        if (each.showing)
            showing << &each;
        for (const HeardElement& child : each.children)
            collect(child);
    };
    collect(element);
    QStringList missing;
    for (const ExpectedControl& control : expected) {
        const bool heard = std::any_of(showing.begin(), showing.end(), [&](const HeardElement* each) {
            return each->name == control.name && each->role == control.role;
        });
        if (heard)
            continue;
        QStringList roles;
        for (const HeardElement* each : showing)
            if (each->name == control.name)
                roles << each->role;
        missing << (roles.isEmpty() ? QStringLiteral("%1 (%2): not heard").arg(control.name, control.role)
                                    : QStringLiteral("%1 (%2): heard as %3").arg(control.name, control.role, roles.join(QStringLiteral(", "))));
    }
    return missing;
}

// Why the name would not tell a listener what the control does; empty when it does.
inline QString namingFault(const QString& name) {
    static const QRegularExpression camel(QStringLiteral("^[a-z]+[A-Z][A-Za-z0-9]*$"));
    static const QRegularExpression toolkit(QStringLiteral("^Q[A-Z][A-Za-z]+$"));
    if (name.trimmed().isEmpty())
        return QStringLiteral("no name");
    if (camel.match(name).hasMatch() || toolkit.match(name).hasMatch() || name.contains(u'_'))
        return QStringLiteral("an identifier");
    if (std::count_if(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }) < 2)
        return QStringLiteral("a sign, not a name");
    if (name.contains(QStringLiteral("segmented control"), Qt::CaseInsensitive))
        return QStringLiteral("the kind of control");
    return QString();
}

// Every showing control under the element whose name tells nothing, with its path.
inline void namingFaults(const HeardElement& element, const QString& path, QStringList& faults) {
    const QString here = path + QStringLiteral(" > ") + (element.name.isEmpty() ? u'[' + element.role + u']' : element.name);
    if (interactive(element.role) && element.showing) {
        const QString why = namingFault(element.name);
        if (!why.isEmpty())
            faults << QStringLiteral("%1 (%2): %3").arg(here, element.role, why);
    }
    for (const HeardElement& child : element.children)
        namingFaults(child, here, faults);
}

// Every control of every window the program shows now is heard by a good
// name, once its window of that name is on the bus; `shown` says what is
// open. Each expected control is heard in its role, by its name. A window
// that is still being built may be heard half made: it is read again until
// it is heard whole or the time is up, and the faults of the last reading
// are the ones told.
inline void expectHeardByName(const ScreenReader& reader, qint64 processId, const QString& shown, const QString& window,
                              const QList<ExpectedControl>& expected = {}) {
    SCOPED_TRACE(shown.toStdString());
    std::optional<HeardElement> tree;
    QStringList faults;
    const auto windowHeard = [&] {
        return tree && std::any_of(tree->children.begin(), tree->children.end(),
                                   [&](const HeardElement& each) { return each.name == window; });
    };
    testing_support::waitUntil([&] {
        tree = reader.tree(processId);
        if (!windowHeard())
            return false;
        faults.clear();
        namingFaults(*tree, QString(), faults);
        faults.removeDuplicates();
        faults << missingControls(*tree, expected);
        return faults.isEmpty();
    }, std::chrono::seconds(10));
    ASSERT_TRUE(tree) << "nothing heard of " << shown.toStdString();
    QStringList windows;
    for (const HeardElement& each : tree->children)
        windows << each.name;
    ASSERT_TRUE(windowHeard()) << "no window " << window.toStdString() << " heard among "
                               << windows.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(faults.isEmpty()) << "with " << shown.toStdString() << " open:\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace acceptance
