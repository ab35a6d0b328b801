#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

namespace platform::http {

// HTTP header fields in the order they were given. Names compare without regard
// to case, as HTTP requires; a name keeps the spelling it was first set with.
class HeaderFields {
public:
    using Field = QPair<QString, QString>;

    HeaderFields() = default;
    HeaderFields(std::initializer_list<Field> fields);

    // Replaces every field of that name (the platform's setValue:forHTTPHeaderField:);
    // a null value removes the field.
    void setValue(const QString& name, const QString& value);
    // Adds a field, keeping those of the same name (as a response lists them).
    void append(const QString& name, const QString& value);
    void remove(const QString& name);

    bool contains(const QString& name) const;
    // The values of every field of that name joined with ", ", or a null string.
    QString value(const QString& name) const;

    const QList<Field>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.isEmpty(); }

    // As a dictionary (the platform's allHTTPHeaderFields): one entry per name,
    // repeated fields joined with ", ".
    QVariantMap toMap() const;

private:
    QList<Field> fields_;
};

} // namespace platform::http
