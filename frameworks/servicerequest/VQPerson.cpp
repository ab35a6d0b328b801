#include "VQPerson.h"

#include "platform/Value.h"

VQPerson::VQPerson(const QVariantMap& dictionary) {
    if (dictionary.isEmpty())
        return;
    zuPersonID = dictionary.value(QStringLiteral("id"));
    firstName = platform::stringValue(dictionary.value(QStringLiteral("firstName")));
    lastName = platform::stringValue(dictionary.value(QStringLiteral("lastName")));
    nickName = platform::stringValue(dictionary.value(QStringLiteral("nickname")));
}

QString VQPerson::fullName() const {
    const QString givenName = nickName.isEmpty() ? firstName : nickName;
    if (!givenName.isEmpty() && !lastName.isEmpty())
        return givenName + QLatin1Char(' ') + lastName;
    if (!lastName.isEmpty())
        return lastName;
    return givenName;
}
