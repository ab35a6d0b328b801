#include "LTCmdExecutor.h"
#include "LTJWT.h"
#include "LTServiceUtility.h"
#include "LTUtility.h"
#include "LintelLog.h"
#include "NSStringLTString.h"

#include "platform/Base64.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/SystemRelease.h"
#include "platform/Task.h"
#include "platform/Value.h"
#include "testing/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

// Collects the framework's log lines for the life of the test.
class LogCapture {
public:
    LogCapture() {
        lintel::setLogWriter([this](const QString& line) {
            std::lock_guard lock(mutex_);
            lines_.append(line);
        });
    }
    ~LogCapture() { lintel::setLogWriter({}); }
    bool contains(const QString& text) {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(), [&](const QString& line) { return line.contains(text); });
    }

private:
    std::mutex mutex_;
    QStringList lines_;
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- JSON Web Tokens -------------------------------------------------------------------

struct DecodedToken {
    QVariantMap header;
    QVariantMap claims;
    QByteArray signingInput;
    QByteArray signature;
};

DecodedToken decode(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    EXPECT_EQ(parts.size(), 3);
    DecodedToken decoded;
    decoded.header = platform::parseJson(platform::base64UrlDecode(parts.value(0)).value_or(QByteArray())).valueOr({}).toMap();
    decoded.claims = platform::parseJson(platform::base64UrlDecode(parts.value(1)).value_or(QByteArray())).valueOr({}).toMap();
    decoded.signingInput = (parts.value(0) + QLatin1Char('.') + parts.value(1)).toUtf8();
    decoded.signature = platform::base64UrlDecode(parts.value(2)).value_or(QByteArray());
    return decoded;
}

QByteArray opensslHmac(const EVP_MD* digest, const QByteArray& key, const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(digest, key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
         std::size_t(data.size()), out, &length);
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

const QByteArray SecretBytes = QByteArrayLiteral("\x01\x02 shared secret of the token \xfe\xff");

TEST(JWT, TheTokenVerifiesWithOpenSSLForEachHmacAlgorithm) {
    const platform::ManualClock clock;
    const QString secret = platform::base64UrlEncode(SecretBytes);
    const std::vector<std::pair<QString, const EVP_MD*>> algorithms{
        {QStringLiteral("HS256"), EVP_sha256()}, {QStringLiteral("HS384"), EVP_sha384()}, {QStringLiteral("HS512"), EVP_sha512()}};
    for (const auto& [name, digest] : algorithms) {
        const auto token = LTJWT::generateJWTPayload({}, 60, secret, name, clock);
        ASSERT_TRUE(token) << name.toStdString();
        const DecodedToken decoded = decode(*token);
        EXPECT_EQ(decoded.header.value(QStringLiteral("alg")).toString(), name);
        EXPECT_EQ(decoded.header.value(QStringLiteral("typ")).toString(), QStringLiteral("JWT"));
        EXPECT_EQ(decoded.signature, opensslHmac(digest, SecretBytes, decoded.signingInput)) << name.toStdString();
        EXPECT_NE(decoded.signature, opensslHmac(digest, SecretBytes + "x", decoded.signingInput));
    }
}

TEST(JWT, ClaimsAndTheExpiryRule) {
    const platform::ManualClock clock;  // 1,700,000,000 s after the epoch
    const qint64 now = clock.now().toSecsSinceEpoch();
    const QString secret = platform::base64UrlEncode(SecretBytes);
    struct Case {
        double expiry;
        qint64 expected;
    };
    for (const Case& c : {Case{120, now + 120}, Case{0, now + 28800}, Case{-5, now + 28800}, Case{3600.9, now + 3600}}) {
        const auto token = LTJWT::generateJWTPayload({}, c.expiry, secret, QStringLiteral("HS256"), clock);
        ASSERT_TRUE(token);
        const QVariantMap claims = decode(*token).claims;
        EXPECT_EQ(claims.value(QStringLiteral("iss")), QVariant(QStringLiteral("Corvana Inc.")));
        EXPECT_EQ(claims.value(QStringLiteral("sub")), QVariant(QStringLiteral("Token")));
        EXPECT_EQ(claims.value(QStringLiteral("exp")), platform::number(c.expected)) << c.expiry;
    }

    // The caller's entries go over the standard claims.
    const QVariantMap payload{{QStringLiteral("iss"), QStringLiteral("Someone else")},
                              {QStringLiteral("advisor"), QVariantMap{{QStringLiteral("id"), platform::number(qint64(42))}}}};
    const auto token = LTJWT::generateJWTPayload(payload, 10, secret, QStringLiteral("HS256"), clock);
    ASSERT_TRUE(token);
    const QVariantMap claims = decode(*token).claims;
    EXPECT_EQ(claims.value(QStringLiteral("iss")), QVariant(QStringLiteral("Someone else")));
    EXPECT_EQ(claims.value(QStringLiteral("advisor")), payload.value(QStringLiteral("advisor")));
    EXPECT_EQ(claims.value(QStringLiteral("sub")), QVariant(QStringLiteral("Token")));
}

TEST(JWT, FailuresGiveNothingAndALogLine) {
    const QString secret = platform::base64UrlEncode(SecretBytes);
    const std::vector<std::tuple<const char*, QVariantMap, QString, QString>> cases{
        {"secret not Base64URL", {}, QStringLiteral("not base64 !"), QStringLiteral("HS256")},
        {"empty secret", {}, QString(), QStringLiteral("HS256")},
        {"unknown algorithm", {}, secret, QStringLiteral("XS256")},
        {"payload JSON cannot hold", {{QStringLiteral("blob"), QByteArray("\x01")}}, secret, QStringLiteral("HS256")},
    };
    for (const auto& [name, payload, key, algorithm] : cases) {
        LogCapture log;
        EXPECT_FALSE(LTJWT::generateJWTPayload(payload, 10, key, algorithm)) << name;
        EXPECT_TRUE(log.contains(QStringLiteral("LogType=Lintel Type=Info +[LTJWT generateJWTPayload:withExpiry:secret:algorithm:]")))
            << name;
        EXPECT_TRUE(log.contains(QStringLiteral("JWT creation failed!."))) << name;
    }
}

// --- text and field checks --------------------------------------------------------------

TEST(EmailPattern, AcceptanceTable) {
    ASSERT_EQ(NSStringLTString::EmailPattern.size(), 430);
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("advisor@example.com"), true},
        {QStringLiteral("first.last@mail.example.co.uk"), true},
        {QStringLiteral("a!#$%&'*+/=?^_`{|}~-z@example.com"), true},
        {QStringLiteral("user+tag@sub-domain.example.org"), true},
        {QStringLiteral("\"quoted.local!\"@example.com"), true},
        {QStringLiteral("\"quoted local\"@example.com"), false},  // a blank is not among the quoted characters
        {QStringLiteral("user@[192.168.0.1]"), true},
        {QStringLiteral("12345@example.com"), true},
        {QStringLiteral("Advisor@example.com"), false},   // case-sensitive
        {QStringLiteral("advisor@Example.com"), false},
        {QStringLiteral("advisor@example"), false},       // one label
        {QStringLiteral(".advisor@example.com"), false},
        {QStringLiteral("advisor.@example.com"), false},
        {QStringLiteral("ad..visor@example.com"), false},
        {QStringLiteral("advisor@-example.com"), false},
        {QStringLiteral("advisor@example-.com"), false},
        {QStringLiteral("advisor@example.com "), false},  // the whole text must match
        {QStringLiteral(" advisor@example.com"), false},
        {QStringLiteral("advisor@@example.com"), false},
        {QStringLiteral("advisor@[256.1.1.1]"), false},
        {QStringLiteral("advisor"), false},
        {QStringLiteral("@example.com"), false},
        {QString(), false},
        {QStringLiteral("+1 408 555 0100"), false},
        {QStringLiteral("usér@example.com"), false},
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(NSStringLTString::validateEmail(text), accepted) << text.toStdString();
}

TEST(ServiceUtility, NumberAndDateFields) {
    struct Case {
        QVariant object;
        bool number;
        bool date;
    };
    const std::vector<Case> cases{
        {QStringLiteral("20240102030405"), true, true},
        {QStringLiteral("2024010203040"), true, false},    // 13 digits
        {QStringLiteral("202401020304050"), true, false},  // 15 digits
        {QString(QStringLiteral("")), true, false},
        {QStringLiteral("12a"), false, false},
        {QStringLiteral("-12"), false, false},
        {QStringLiteral("٣٤"), false, false},  // digits of another script
        {QVariant(), false, false},
        {platform::number(qint64(12)), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LTServiceUtility::validateObjectAsNumber(c.object), c.number) << c.object.toString().toStdString();
        EXPECT_EQ(LTServiceUtility::validateObjectAsDate(c.object), c.date) << c.object.toString().toStdString();
    }
}

TEST(ServiceUtility, VersionNumbers) {
    const std::vector<std::pair<QString, int>> cases{
        {QStringLiteral("6.1.0-18-amd64"), 60100}, {QStringLiteral("10.11.6"), 101106}, {QStringLiteral("10.12"), 101200},
        {QStringLiteral("5"), 50000},           {QStringLiteral("unknown"), 0},
    };
    for (const auto& [release, number] : cases)
        EXPECT_EQ(LTServiceUtility::versionNumberOfRelease(release), number) << release.toStdString();
}

// The erase compares the platform release, never the distribution's or the
// kernel's number.
TEST(ServiceUtility, TheVersionIsThePlatformRelease) {
    platform::setDistributionReleaseForTesting(QStringLiteral("3.19"));
    EXPECT_EQ(LTServiceUtility::getOSVersion(), 120000);
    platform::setDistributionReleaseForTesting(std::nullopt);
    platform::setPlatformReleaseForTesting(QStringLiteral("10.11.6"));
    EXPECT_EQ(LTServiceUtility::getOSVersion(), 101106);
    platform::setPlatformReleaseForTesting(std::nullopt);
}

TEST(ServiceUtility, SecureEraseByRemovalOrByOverwriting) {
    QTemporaryDir folder;
    const QByteArray contents(100000, 'k');
    for (const int version : {LTServiceUtility::SecureEraseByRemovalAbove + 1, LTServiceUtility::SecureEraseByRemovalAbove}) {
        const bool overwrites = version <= LTServiceUtility::SecureEraseByRemovalAbove;
        // A second name of the same file shows whether its bytes were overwritten.
        const QString path = folder.filePath(QStringLiteral("-recording %1.MOV").arg(version));
        const QString witness = folder.filePath(QStringLiteral("witness %1").arg(version));
        ASSERT_TRUE(writeFile(path, contents));
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(witness).constData()), 0);

        EXPECT_TRUE(LTServiceUtility::secureErase(path, version)) << version;
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(readFile(witness), overwrites ? QByteArray(contents.size(), '\0') : contents) << version;
        EXPECT_TRUE(LTServiceUtility::secureErase(path, version));  // nothing there: done already
    }
}

TEST(ServiceUtility, SecureEraseOfALinkLeavesItsTargetAlone) {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("precious"));
    const QString link = folder.filePath(QStringLiteral("upload.png"));
    ASSERT_TRUE(writeFile(target, "keep me"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(LTServiceUtility::secureErase(link, LTServiceUtility::SecureEraseByRemovalAbove));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), QByteArray("keep me"));
}

TEST(ServiceUtility, SecureEraseReportsAFileThatStays) {
    QTemporaryDir folder;
    const QString inside = folder.filePath(QStringLiteral("sub/file"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("sub"))));
    ASSERT_TRUE(writeFile(inside, "x"));
    // A folder is no file to erase, by either way.
    const QString sub = folder.filePath(QStringLiteral("sub"));
    EXPECT_FALSE(LTServiceUtility::secureErase(sub, LTServiceUtility::SecureEraseByRemovalAbove));
    EXPECT_FALSE(LTServiceUtility::secureErase(sub, LTServiceUtility::SecureEraseByRemovalAbove + 1));
    EXPECT_TRUE(QFileInfo::exists(inside));
}

TEST(ServiceUtility, MoveCreatesTheFolderAndKeepsTheName) {
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("shot_1_PNG"));
    ASSERT_TRUE(writeFile(source, "png"));
    const QString destination = folder.filePath(QStringLiteral("a/b/c"));
    EXPECT_TRUE(LTServiceUtility::move(source, destination));
    EXPECT_EQ(readFile(destination + QStringLiteral("/shot_1_PNG")), QByteArray("png"));
    EXPECT_FALSE(QFileInfo::exists(source));

    // A file of the same name there already: refused, the source stays.
    ASSERT_TRUE(writeFile(source, "newer"));
    EXPECT_FALSE(LTServiceUtility::move(source, destination));
    EXPECT_EQ(readFile(source), QByteArray("newer"));
    EXPECT_FALSE(LTServiceUtility::move(folder.filePath(QStringLiteral("missing")), destination));
}

TEST(ServiceUtility, FileTypeDescriptions) {
    testing_support::TemporaryHome home;
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("home"))));
    ASSERT_TRUE(writeFile(home.filePath(QStringLiteral("home/notes.txt")), "some text\n"));
    const auto viaHome = LTServiceUtility::getFileType(QStringLiteral("~/notes.txt"));
    ASSERT_TRUE(viaHome);
    EXPECT_FALSE(viaHome->isEmpty());
    EXPECT_EQ(LTServiceUtility::getFileType(home.filePath(QStringLiteral("home/notes.txt"))), viaHome);
    EXPECT_FALSE(LTServiceUtility::getFileType(QStringLiteral("~/missing.txt")));
    EXPECT_FALSE(LTServiceUtility::getFileType(QString()));
}

// --- commands ---------------------------------------------------------------------------

TEST(Commands, RunCommandReadsToTheEndOfTheOutput) {
    EXPECT_EQ(runCommand(QStringLiteral("printf 'a%.0s' $(seq 1 2000)")), QString(2000, QLatin1Char('a')));
    // More than a pipe holds, written slowly enough to arrive in several reads.
    const auto large = runCommand(QStringLiteral("head -c 300000 /dev/zero | tr '\\0' b; sleep 0.05; printf end"));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), 300003);
    EXPECT_TRUE(large->endsWith(QStringLiteral("bend")));
    EXPECT_EQ(runCommand(QStringLiteral("printf 'caf\\303\\251'")), QStringLiteral("café"));
    EXPECT_FALSE(runCommand(QStringLiteral("true")));
    EXPECT_FALSE(runCommand(QStringLiteral("exit 3")));
}

TEST(Commands, ExecuteGivesStatusAndOutput) {
    struct Case {
        QString command;
        int status;
        qsizetype outputSize;
    };
    const std::vector<Case> cases{
        {QStringLiteral("echo hello; exit 7"), 7, 6},
        {QStringLiteral("head -c 200000 /dev/zero"), 0, 200000},  // beyond what a pipe holds
        {QStringLiteral("echo ignored >&2"), 0, 0},
        {QStringLiteral("kill -TERM $$"), 15, 0},
    };
    for (const Case& c : cases) {
        int calls = 0;
        LTCmdExecutor::execute(c.command, [&](int status, const QString& output, const platform::OptionalError& error) {
            ++calls;
            EXPECT_EQ(status, c.status) << c.command.toStdString();
            EXPECT_EQ(output.size(), c.outputSize) << c.command.toStdString();
            EXPECT_FALSE(error);
        });
        EXPECT_EQ(calls, 1);
    }
}

// --- processes and the identity service ---------------------------------------------

// A copy of "sleep" under a name of the test's choosing, so that the process
// table shows that name.
class NamedSleeper {
public:
    NamedSleeper(const QString& folder, const QString& name) : path_(folder + QLatin1Char('/') + name) {
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path_));
        task_.setExecutablePath(path_);
        task_.setArguments({QStringLiteral("30")});
        task_.setStandardOutput(platform::Task::Output::Discard);
        task_.setStandardError(platform::Task::Output::Discard);
        EXPECT_TRUE(task_.launch().ok());
    }
    ~NamedSleeper() {
        task_.terminate();
        task_.waitUntilExit(5s);
    }
    qint64 pid() const { return task_.processIdentifier(); }
    platform::Task& task() { return task_; }

private:
    QString path_;
    platform::Task task_;
};

TEST(Utility, ProcessListAndProcessIdentifier) {
    QTemporaryDir folder;
    const QString name = QStringLiteral("ltp%1").arg(::getpid());
    NamedSleeper sleeper(folder.path(), name);

    const QList<QVariantMap> processes = LTUtility::sharedUtility().getBSDProcessList();
    const auto own = std::find_if(processes.begin(), processes.end(), [](const QVariantMap& entry) {
        return platform::integerValue(entry.value(QStringLiteral("processID"))) == ::getpid();
    });
    ASSERT_NE(own, processes.end());
    EXPECT_EQ(own->value(QStringLiteral("userID")).toUInt(), ::getuid());
    EXPECT_FALSE(own->value(QStringLiteral("userName")).toString().isEmpty());
    EXPECT_TRUE(platform::isNumber(own->value(QStringLiteral("processID"))));

    EXPECT_EQ(LTUtility::sharedUtility().getProcessID(name), sleeper.pid());
    EXPECT_EQ(LTUtility::sharedUtility().getProcessID(name.left(name.size() - 1)), -1);  // exact names only
    EXPECT_EQ(LTUtility::sharedUtility().getProcessID(QStringLiteral("no such process")), -1);
}

TEST(Utility, ReloadSignalsTheIdentityDaemon) {
    LogCapture log;
    // No daemon: "kill" finds nothing to signal and says so with status 1.
    EXPECT_EQ(LTUtility::sharedUtility().reloadIXSCache(), 1 << 8);

    QTemporaryDir folder;
    NamedSleeper daemon(folder.path(), LTUtility::IdentityServiceDaemonName);
    EXPECT_EQ(LTUtility::sharedUtility().reloadIXSCache(), 0);
    ASSERT_TRUE(daemon.task().waitUntilExit(5s));
    const auto ended = daemon.task().termination();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->reason, platform::Task::TerminationReason::UncaughtSignal);
    EXPECT_EQ(ended->status, SIGUSR1);
    EXPECT_TRUE(log.contains(QStringLiteral("LogType=Lintel Type=Info -[LTUtility reloadIXSCache]")));
    EXPECT_TRUE(log.contains(QStringLiteral("reloadIXSCache child process pid: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("reloadIXSCache child process exited with status 0\n")));
}

TEST(Utility, PhoneNumberFormOfACustomerIdentifier) {
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("+1 (408) 555-0100"), QStringLiteral("+14085550100")},
        {QStringLiteral("408.555.0100"), QStringLiteral("4085550100")},
        {QStringLiteral("customer@example.com"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("no digits"), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LTUtility::sharedUtility().getPhoneNumberCorvanaIDFromIXSAPI(text), expected) << text.toStdString();
}

} // namespace
