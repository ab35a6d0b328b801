// A stand-in for logind on a private bus, for the screen-lock tests:
//   fake_logind <bus address> <locked: 0 or 1>
// It owns "org.freedesktop.login1", answers the manager's GetSession for its
// one session "c7", and serves that session at its own path and at
// ".../session/auto" with the properties Id and LockedHint. SetLockedHint
// changes the hint and sends the change along, as logind does;
// SetLockedHintQuietly only says that the hint changed. It prints "ready" once
// it serves.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>

#include <cstdio>

namespace {

const QString SessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");

class Session : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(bool LockedHint READ lockedHint)

public:
    Session(QDBusConnection bus, bool locked) : bus_(std::move(bus)), locked_(locked) {}

    QString id() const { return QStringLiteral("c7"); }
    bool lockedHint() const { return locked_; }

public slots:
    void SetLockedHint(bool locked) {
        locked_ = locked;
        announce({{QStringLiteral("LockedHint"), locked}}, {});
    }
    void SetLockedHintQuietly(bool locked) {
        locked_ = locked;
        announce({}, {QStringLiteral("LockedHint")});
    }

private:
    void announce(const QVariantMap& changed, const QStringList& invalidated) {
        QDBusMessage signal = QDBusMessage::createSignal(SessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.freedesktop.login1.Session") << changed << invalidated;
        bus_.send(signal);
    }

    QDBusConnection bus_;
    bool locked_;
};

class Manager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public slots:
    QDBusObjectPath GetSession(const QString& id) {
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/") + id);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_logind <bus address> <locked>\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("logind"));
    Session session(bus, QByteArray(argv[2]) == "1");
    Manager manager;
    const auto exported = QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots;
    if (!bus.registerObject(SessionPath, &session, exported) ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/login1/session/auto"), &session, exported) ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "fake logind: %s\n", qPrintable(bus.lastError().message()));
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "FakeLogind.moc"
