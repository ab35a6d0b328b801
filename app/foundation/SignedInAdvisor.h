#pragma once

// The signed-in advisor as the layers under the sign-in read it: the session's
// information, whether the web service has created the session, and the
// state of the account's automatic registration. The sign-in's user session
// (TSUserSession) is one, which main hands to the layers under the sign-in;
// one made on its own answers as a session before sign-in does: no
// information, not valid. Any thread reads it.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace tessera {

class SignedInAdvisor {
public:
    // The single-sign-on values of the information, as the sign-in stores
    // them: the service ticket (Base64 text) and the account name.
    static inline const QString ServiceTicketKey = QStringLiteral("service-ticket");
    static inline const QString UserIdKey = QStringLiteral("user-id");

    SignedInAdvisor();
    virtual ~SignedInAdvisor();
    SignedInAdvisor(const SignedInAdvisor&) = delete;
    SignedInAdvisor& operator=(const SignedInAdvisor&) = delete;

    // The session's information dictionary: empty before sign-in.
    virtual QVariantMap info() const;
    // Stores one entry of the information (an invalid value removes it);
    // before sign-in there is nothing to store it in.
    virtual void setInfoValue(const QString& key, const QVariant& value);
    // YES once the web service has created the advisor's session.
    virtual bool isSessionValid() const;
    // The agent's automatic registration of the advisor's account, as the
    // agent last reported it (0 before any report).
    virtual qint32 autoRegistrationState() const;
    virtual void setAutoRegistrationState(qint32 state);

    // The advisor's business unit, "PW" when unknown.
    QString businessUnit() const;
    // Each "Unknown" when the information lacks it.
    QString providerName() const;
    QString siteName() const;
    QString jobRole() const;
    // YES for an advisor of the retail business unit ("KTRS").
    bool isRetailUnit() const;

private:
    // The text of one entry of the information, or the fallback.
    QString infoText(const QString& key, const QString& fallback) const;
};

} // namespace tessera
