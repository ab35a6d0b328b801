#include "platform/ipc/PeerCredentials.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform::ipc;

namespace {

const QString Entitlement = QStringLiteral("com.corvana.private.tessera.livemonitoring");

PeerCredentials peer(unsigned uid, const QString& executable) {
    PeerCredentials credentials;
    credentials.processIdentifier = 4242;
    credentials.userIdentifier = uid;
    credentials.executablePath = executable;
    return credentials;
}

} // namespace

TEST(PeerCredentialsTest, ASocketPeerIsThisProcessWithItsExecutable) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    auto credentials = PeerCredentials::ofSocket(pair[0]);
    ::close(pair[0]);
    ::close(pair[1]);
    ASSERT_TRUE(credentials.ok());
    EXPECT_EQ(credentials->processIdentifier, ::getpid());
    EXPECT_EQ(credentials->userIdentifier, ::getuid());
    EXPECT_EQ(credentials->executablePath, QCoreApplication::applicationFilePath());

    auto notASocket = PeerCredentials::ofSocket(-1);
    EXPECT_FALSE(notASocket.ok());
}

TEST(PeerCredentialsTest, OnlyPeersOfOurOwnUserIdAreAdmitted) {
    EXPECT_TRUE(checkPeerUser(peer(1000, {}), 1000).ok());
    for (unsigned other : {0u, 999u, 1001u}) {
        SCOPED_TRACE(other);
        auto refused = checkPeerUser(peer(other, {}), 1000);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code(), EACCES);
    }
}

TEST(PeerCredentialsTest, AnEntitlementIsHeldOnlyByAllowedExecutables) {
    const QString allowed = QStringLiteral("/opt/tessera/bin/Bastion");
    const QList<PeerRequirement> requirements{PeerRequirement(Entitlement, {allowed})};

    const struct {
        const char* name;
        QString executable;
        QString entitlement;
        bool holds;
    } cases[] = {
        {"allowed executable", allowed, Entitlement, true},
        {"other executable", QStringLiteral("/usr/bin/python3"), Entitlement, false},
        {"unknown executable", QString(), Entitlement, false},
        {"replaced executable", allowed + QStringLiteral(" (deleted)"), Entitlement, false},
        {"another entitlement", allowed, QStringLiteral("com.corvana.private.other"), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QVariant value = entitlementValue(peer(1000, test.executable), requirements, test.entitlement);
        EXPECT_EQ(value.isValid(), test.holds);
        if (test.holds) {
            EXPECT_EQ(value, QVariant(true));
        }
    }
}

TEST(PeerCredentialsTest, AnAllowedPathGivenThroughASymbolicLinkMatchesTheRealExecutable) {
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("linked-test"));
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), link));

    const PeerRequirement requirement(Entitlement, {link});
    EXPECT_TRUE(requirement.isSatisfiedBy(peer(1000, QCoreApplication::applicationFilePath())));
}
