/*
 * Reads a program's accessibility tree over D-Bus into plain HeardElement values. The constructor
 * asks the session bus for the accessibility bus and connects to it; tree then finds the program's
 * connection by its process id and reads from the root element downwards, one blocking question
 * after another. waitForElement repeats that until a name turns up, while named and focused search
 * a tree already read and ask nothing. Either accessibility_ is set or problem_ says why not.
 */
#include "testing/acceptance/ScreenReader.h"

#include "testing/Waiting.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <atomic>

namespace acceptance {

namespace {

constexpr int CallTimeout = 5000;  // ms, for each question to a program
// A tree is read to a bounded size: a program that offers more is not read further.
constexpr int DeepestElement = 40;
// Counted over the whole tree, not per element; together with the depth limit it also ends the
// reading of a tree whose elements refer back to each other.
constexpr int MostElements = 5000;

const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
constexpr int FocusedState = 12;
constexpr int ShowingState = 25;

// Sends one question and blocks until the answer or the timeout. An error, a timeout and a reply
// without arguments all come back as nothing, so callers may take the first argument of an answer
// without checking.
std::optional<QDBusMessage> ask(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                                const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage question = QDBusMessage::createMethodCall(service, path, interface, method);
    question.setArguments(arguments);
    const QDBusMessage answer = bus.call(question, QDBus::Block, CallTimeout);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    return answer;
}

// A property read through Properties.Get comes wrapped in a variant, while GetRoleName answers a
// bare string; unwrapping by recursion lets both be read the same way. A value of another type
// gives nothing, not an empty string.
std::optional<QString> textOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return textOf(value.value<QDBusVariant>().variant());
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

// Adds an element before its children, and searches below a match too, so nested elements of the
// same name are all found.
void collect(const HeardElement& element, const QString& name, QList<HeardElement>& found) {
    if (element.name == name)
        found.append(element);
    for (const HeardElement& child : element.children)
        collect(child, name, found);
}

} // namespace

ScreenReader::ScreenReader(const QProcessEnvironment& run) {
    // Qt keeps connections by name for the whole process, and connecting under a name in use would
    // give back the existing connection. The counter gives each reader its own pair of names, also
    // when readers are made on several threads.
    static std::atomic<int> made{0};
    const int number = ++made;
    sessionName_ = QStringLiteral("acceptance-screen-reader-session-%1").arg(number);
    accessibilityName_ = QStringLiteral("acceptance-screen-reader-%1").arg(number);
    const QString address = run.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (address.isEmpty()) {
        problem_ = QStringLiteral("the run has no session bus");
        return;
    }
    const QDBusConnection session = QDBusConnection::connectToBus(address, sessionName_);
    if (!session.isConnected()) {
        problem_ = QStringLiteral("the run's session bus is not reached: ") + session.lastError().message();
        return;
    }
    // As a screen reader finds it: the session bus names the accessibility bus.
    const auto answer = ask(session, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                            QStringLiteral("GetAddress"));
    // A failed question and an answer that is not text both end as nothing here, and are reported
    // like an empty address.
    const std::optional<QString> accessibilityAddress = answer ? textOf(answer->arguments().first()) : std::nullopt;
    if (!accessibilityAddress || accessibilityAddress->isEmpty()) {
        problem_ = QStringLiteral("the run's session bus has no accessibility bus (scripts/run --screen-reader)");
        return;
    }
    const QDBusConnection accessibility = QDBusConnection::connectToBus(*accessibilityAddress, accessibilityName_);
    if (!accessibility.isConnected()) {
        problem_ = QStringLiteral("the accessibility bus is not reached: ") + accessibility.lastError().message();
        return;
    }
    // Set last, after each check has passed: tree takes an empty accessibility_ as not connected.
    accessibility_ = accessibility;
}

ScreenReader::~ScreenReader() {
    // Qt holds a named connection open until its name is given up, so dropping the member alone
    // would not close it. The session connection was only a local in the constructor, but its name
    // is still registered.
    accessibility_.reset();
    QDBusConnection::disconnectFromBus(accessibilityName_);
    QDBusConnection::disconnectFromBus(sessionName_);
}

// Needs accessibility_ to be set, which tree checks first. It asks the bus for the process behind
// each connection in turn and takes the first that matches.
std::optional<QString> ScreenReader::busNameOf(qint64 processId) const {
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    const auto names = ask(*accessibility_, bus, QStringLiteral("/org/freedesktop/DBus"), bus, QStringLiteral("ListNames"));
    if (!names)
        return std::nullopt;
    for (const QString& name : names->arguments().first().toStringList()) {
        // Each connection has a unique name starting with a colon, such as ":1.7"; the other names
        // are aliases of such connections and would only repeat the question.
        if (!name.startsWith(u':'))
            continue;
        const auto owner = ask(*accessibility_, bus, QStringLiteral("/org/freedesktop/DBus"), bus,
                               QStringLiteral("GetConnectionUnixProcessID"), {name});
        if (owner && owner->arguments().first().toLongLong() == processId)
            return name;
    }
    return std::nullopt;
}

// Fills `into` and then its children by recursion. The budget is shared by reference and is spent
// on failed elements as well; the root has depth 0, so depth 40 is still read and 41 is not. False
// means the element itself could not be read. Missing states or children do not count as failure:
// the flags stay false or the list stays empty.
bool ScreenReader::read(const QString& service, const QString& path, int depth, HeardElement& into, int& budget) const {
    if (--budget < 0 || depth > DeepestElement)
        return false;
    const auto name = ask(*accessibility_, service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                          {AccessibleInterface, QStringLiteral("Name")});
    const auto role = ask(*accessibility_, service, path, AccessibleInterface, QStringLiteral("GetRoleName"));
    if (!name || !role)
        return false;
    into.name = textOf(name->arguments().first()).value_or(QString());
    into.role = textOf(role->arguments().first()).value_or(QString());
    // The states are two words of bits; the focused state is bit 12, the showing one 25.
    if (const auto state = ask(*accessibility_, service, path, AccessibleInterface, QStringLiteral("GetState"));
        state && !state->arguments().isEmpty() && state->arguments().first().metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument words = state->arguments().first().value<QDBusArgument>();
        if (words.currentSignature() == QLatin1String("au")) {
            QList<uint> bits;
            words >> bits;
            // Both bits lie in the first 32-bit word, so the second is not needed. Bit 12 is
            // tested with 1u << 12, which is 4096.
            into.focused = !bits.isEmpty() && (bits.first() & (1u << FocusedState));
            into.showing = !bits.isEmpty() && (bits.first() & (1u << ShowingState));
        }
    }
    const auto children = ask(*accessibility_, service, path, AccessibleInterface, QStringLiteral("GetChildren"));
    if (!children || children->arguments().first().metaType() != QMetaType::fromType<QDBusArgument>())
        return true;
    const QDBusArgument list = children->arguments().first().value<QDBusArgument>();
    if (list.currentSignature() != QLatin1String("a(so)"))
        return true;
    // The references are unpacked completely before the first child is read, so the recursion does
    // not run in the middle of the reply. Each (so) pair has to be opened and closed as a
    // structure for the next to be found.
    QList<std::pair<QString, QString>> references;
    list.beginArray();
    while (!list.atEnd()) {
        QString childService;
        QDBusObjectPath childPath;
        list.beginStructure();
        list >> childService >> childPath;
        list.endStructure();
        references.append({childService, childPath.path()});
    }
    list.endArray();
    // A child names its own service, which may differ from its parent's. One that cannot be read
    // is left out with all below it, and its siblings are still tried.
    for (const auto& [childService, childPath] : references) {
        HeardElement child;
        if (read(childService, childPath, depth + 1, child, budget))
            into.children.append(std::move(child));
    }
    return true;
}

std::optional<HeardElement> ScreenReader::tree(qint64 processId) const {
    if (!accessibility_)
        return std::nullopt;
    const std::optional<QString> service = busNameOf(processId);
    if (!service)
        return std::nullopt;
    HeardElement application;
    int budget = MostElements;
    if (!read(*service, RootPath, 0, application, budget))
        return std::nullopt;
    return application;
}

std::optional<HeardElement> ScreenReader::waitForElement(qint64 processId, const QString& name, std::chrono::milliseconds timeout) const {
    std::optional<HeardElement> found;
    // Each try reads the whole tree afresh, since the program may change it meanwhile. The tree
    // returned is the one in which the name was found, so the caller can search it without asking
    // again.
    testing_support::waitUntil([&] {
        const std::optional<HeardElement> heard = tree(processId);
        if (heard && !named(*heard, name).isEmpty())
            found = heard;
        return found.has_value();
    }, timeout);
    return found;
}

std::optional<HeardElement> ScreenReader::focused(const HeardElement& tree) {
    // Children come before the element itself, so where a container and an element in it both
    // claim the focus, the inner one is returned.
    for (const HeardElement& child : tree.children)
        if (auto found = focused(child))
            return found;
    return tree.focused ? std::optional<HeardElement>(tree) : std::nullopt;
}

QList<HeardElement> ScreenReader::named(const HeardElement& tree, const QString& name) {
    QList<HeardElement> found;
    collect(tree, name, found);
    return found;
}

} // namespace acceptance
