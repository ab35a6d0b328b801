#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The user signed in by a server session.
class VQPerson {
public:
    VQPerson() = default;
    // "id", "firstName", "lastName" and "nickname" of the authentication reply's
    // "userDetails".
    explicit VQPerson(const QVariantMap& dictionary);

    QVariant zuPersonID;  // a number, absent when the reply had none
    QString firstName;
    QString nickName;
    QString lastName;

    // The nickname (else the first name), a blank and the last name, leaving out
    // what is empty.
    QString fullName() const;
};
