#pragma once

// The description of an interface (protocol) that crosses a service
// connection: its name and its methods. A method whose last argument is a
// reply block is marked `reply`; its reply handler receives the values the
// other side passes to that block. A connection sends only the methods of its
// remote interface and accepts only those of its exported interface.

#include <QList>
#include <QString>

#include <optional>

namespace platform::ipc {

struct ServiceMethod {
    QString selector;
    bool reply = false;
};

class ServiceInterface {
public:
    ServiceInterface() = default;
    ServiceInterface(QString name, QList<ServiceMethod> methods);

    const QString& name() const { return name_; }
    const QList<ServiceMethod>& methods() const { return methods_; }
    std::optional<ServiceMethod> method(const QString& selector) const;

private:
    QString name_;
    QList<ServiceMethod> methods_;
};

} // namespace platform::ipc
