#pragma once

#include <QString>
#include <QVariant>

// The input of an automatic sign-in, filled by the agent from the server's
// registration message.
class LTAutoLoginData {
public:
    const QString& ixsToken() const { return ixsToken_; }
    void setIxsToken(const QString& token) { ixsToken_ = token; }

    const QString& aliasEmailID() const { return aliasEmailID_; }
    void setAliasEmailID(const QString& alias) { aliasEmailID_ = alias; }

    // Text or number, as the server delivered it.
    const QVariant& zuid() const { return zuid_; }
    void setZuid(const QVariant& zuid) { zuid_ = zuid; }

    bool isConvertTesseraToken() const { return isConvertTesseraToken_; }
    void setIsConvertTesseraToken(bool convert) { isConvertTesseraToken_ = convert; }

private:
    QString ixsToken_;
    QString aliasEmailID_;
    QVariant zuid_;
    bool isConvertTesseraToken_ = false;
};
