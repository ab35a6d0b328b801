#pragma once

// The signed-in advisor as the layers under the sign-in read it: the session's
// information and whether the web service has created the session. The
// sign-in's user session (TSUserSession) is one, and installs itself with
// setShared when it is made; until then shared() answers as a session before
// sign-in does: no information, not valid. Any thread reads it.

#include <QString>
#include <QVariantMap>

#include <memory>

namespace tessera {

class SignedInAdvisor {
public:
    static std::shared_ptr<SignedInAdvisor> shared();
    // Installs the advisor that shared() answers (nullptr: one before sign-in)
    // and returns the one it replaced.
    static std::shared_ptr<SignedInAdvisor> setShared(std::shared_ptr<SignedInAdvisor> advisor);

    SignedInAdvisor();
    virtual ~SignedInAdvisor();
    SignedInAdvisor(const SignedInAdvisor&) = delete;
    SignedInAdvisor& operator=(const SignedInAdvisor&) = delete;

    // The session's information dictionary: empty before sign-in.
    virtual QVariantMap info() const;
    // YES once the web service has created the advisor's session.
    virtual bool isSessionValid() const;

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
