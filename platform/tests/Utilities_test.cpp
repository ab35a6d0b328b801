#include "platform/AppendingFile.h"
#include "platform/Base64.h"
#include "platform/Clock.h"
#include "platform/FileItems.h"
#include "platform/FileLock.h"
#include "platform/FileMove.h"
#include "platform/PercentEncoding.h"
#include "platform/PosixError.h"
#include "platform/ProcessTable.h"
#include "platform/SecureErase.h"
#include "platform/SharedInstance.h"
#include "platform/SystemProfiler.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "platform/Value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The 30 characters that the service request client escapes, and nothing else.
const QString ServiceEscapedCharacters = QStringLiteral("*!'();:@+$,/?%#[]\"<>~`{}|^.\\&=");

QString encoded(const QString& text, const CharacterSet& set) {
    return percentEncoded(text, set).value_or(QStringLiteral("<nothing>"));
}

// A temporary folder whose files are written and read by their relative names.
struct ScratchFolder {
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    void write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList entries(const QString& name) const {
        return QDir(path(name)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST(Uuid, IsUpperCaseHexadecimalInFiveGroupsAndNew) {
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString uuid = uuidString();
        EXPECT_TRUE(form.match(uuid).hasMatch()) << qPrintable(uuid);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100);
}

TEST(Base64, EncodesTheRfcVectorsAndRoundTrips) {
    const struct {
        const char* data;
        const char* standard;
        const char* url;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
    };
    for (const auto& c : cases) {
        const QByteArray data(c.data);
        EXPECT_EQ(base64Encode(data), QLatin1String(c.standard)) << c.data;
        EXPECT_EQ(base64UrlEncode(data), QLatin1String(c.url)) << c.data;
        EXPECT_EQ(base64Decode(QString::fromLatin1(c.standard)), data) << c.standard;
        EXPECT_EQ(base64UrlDecode(QString::fromLatin1(c.url)), data) << c.url;
    }
    // Padded Base64URL is read too; long data encodes without line breaks.
    EXPECT_EQ(base64UrlDecode(u"Zm8="), QByteArray("fo"));
    QByteArray all;
    for (int i = 0; i < 1024; ++i)
        all.append(static_cast<char>(i));
    const QString text = base64Encode(all);
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_EQ(base64Decode(text), all);
    EXPECT_EQ(base64UrlDecode(base64UrlEncode(all)), all);
}

TEST(Base64, RefusesAnythingEncodingCannotProduce) {
    const char16_t* standardBad[] = {
        u"Zm9v YmFy", u"Zm9vYmFy\n", u"Zm8", u"Zm9=v", u"Z===", u"Zm9vY", u"-_8=", u"Zm9é", u"=", u"Zg=", u"Zg===",
    };
    for (const char16_t* text : standardBad)
        EXPECT_FALSE(base64Decode(text).has_value()) << QString::fromUtf16(text).toStdString();
    const char16_t* urlBad[] = {u"+/8", u"Zm9vY", u"Zm 9v", u"Zg=", u"Z=g=", u"Zm9v\r\n"};
    for (const char16_t* text : urlBad)
        EXPECT_FALSE(base64UrlDecode(text).has_value()) << QString::fromUtf16(text).toStdString();
}

TEST(PercentEncoding, ServiceSetEncodesExactlyItsThirtyCharacters) {
    ASSERT_EQ(ServiceEscapedCharacters.size(), 30);
    const CharacterSet set = CharacterSet::allExcept(ServiceEscapedCharacters);
    for (QChar c : ServiceEscapedCharacters) {
        EXPECT_EQ(encoded(QString(c), set), QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper())
            << QString(c).toStdString();
    }
    // Letters, digits, "-", "_", blanks, controls and other scripts stay.
    EXPECT_EQ(encoded(QStringLiteral("a Z-9_\t\u00e9\u4e2d"), set), QStringLiteral("a Z-9_\t\u00e9\u4e2d"));
    EXPECT_EQ(encoded(QStringLiteral("a b.c"), set), QStringLiteral("a b%2Ec"));
    EXPECT_EQ(encoded(QStringLiteral("AB+/9="), set), QStringLiteral("AB%2B%2F9%3D"));
}

TEST(PercentEncoding, PlatformSetsKeepWhatTheirPartAllows) {
    const struct {
        const char* name;
        CharacterSet set;
        QString input;
        QString expected;
    } cases[] = {
        {"query", CharacterSet::urlQueryAllowed(), QStringLiteral("a b&c=d?/:@;+$,!*'()~#%\"<>[]{}|\\^`"),
         QStringLiteral("a%20b&c=d?/:@;+$,!*'()~%23%25%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60")},
        {"query, UTF-8 bytes", CharacterSet::urlQueryAllowed(), QStringLiteral("Jos\u00e9 \U0001F600"),
         QStringLiteral("Jos%C3%A9%20%F0%9F%98%80")},
        {"path", CharacterSet::urlPathAllowed(), QStringLiteral("a b/c?d#e;f:g@h"), QStringLiteral("a%20b/c%3Fd%23e%3Bf:g@h")},
        {"host", CharacterSet::urlHostAllowed(), QStringLiteral("[::1]:80/x@y"), QStringLiteral("[::1]:80%2Fx%40y")},
        {"fragment", CharacterSet::urlFragmentAllowed(), QStringLiteral("a?b/c#d"), QStringLiteral("a?b/c%23d")},
        {"user", CharacterSet::urlUserAllowed(), QStringLiteral("me:x@y/z;w"), QStringLiteral("me%3Ax%40y%2Fz;w")},
        {"password", CharacterSet::urlPasswordAllowed(), QStringLiteral("p@ss:w/rd"), QStringLiteral("p%40ss%3Aw%2Frd")},
        {"unreserved", CharacterSet::unreserved(), QStringLiteral("a-b.c_d~e f/g+h"), QStringLiteral("a-b.c_d~e%20f%2Fg%2Bh")},
        {"alphanumerics", CharacterSet::alphanumerics(), QStringLiteral("\u00e9\u0661x -"), QStringLiteral("\u00e9\u0661x%20%2D")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoded(c.input, c.set), c.expected) << c.name;
}

TEST(PercentEncoding, UnpairedSurrogateCannotBeEncoded) {
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("a");
    EXPECT_FALSE(percentEncoded(lone, CharacterSet::urlQueryAllowed()).has_value());
}

TEST(PercentEncoding, DecodingRefusesBrokenEscapes) {
    EXPECT_EQ(percentDecoded(u"%41%c3%A9 b+c"), QStringLiteral("A\u00e9 b+c"));
    EXPECT_EQ(percentDecoded(u""), QString());
    for (const char16_t* bad : {u"%4", u"%", u"%zz", u"%FF", u"%C3"})
        EXPECT_FALSE(percentDecoded(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST(Url, ResolvesReferencesAsRfc3986Does) {
    const QString base = QStringLiteral("http://a/b/c/d;p?q");
    const struct {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"g:h", "g:h"},           {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},            {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
        {";x", "http://a/b/c/;x"}, {"", "http://a/b/c/d;p?q"},      {".", "http://a/b/c/"},
        {"..", "http://a/b/"},     {"../g", "http://a/b/g"},        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},    {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvedUrl(base, QLatin1String(c.reference)), QLatin1String(c.expected)) << c.reference;

    EXPECT_EQ(resolvedUrl(QStringLiteral("https://host:8443/api/"), QStringLiteral("v1/items?id=2")),
              QStringLiteral("https://host:8443/api/v1/items?id=2"));
    EXPECT_EQ(resolvedUrl(QStringLiteral("https://host/api"), QStringLiteral("v1")), QStringLiteral("https://host/v1"));
    EXPECT_EQ(resolvedUrl(QStringLiteral("https://host"), QStringLiteral("v1")), QStringLiteral("https://host/v1"));
    // Text is kept as given: no case folding, no re-encoding.
    EXPECT_EQ(resolvedUrl(QStringLiteral("https://Host/A%7e/"), QStringLiteral("B%2f")), QStringLiteral("https://Host/A%7e/B%2f"));
}

TEST(Url, AppendsOnePathComponent) {
    EXPECT_EQ(urlByAppendingPathComponent(QStringLiteral("https://h/api"), QStringLiteral("auth")), QStringLiteral("https://h/api/auth"));
    EXPECT_EQ(urlByAppendingPathComponent(QStringLiteral("https://h/api/"), QStringLiteral("/auth")), QStringLiteral("https://h/api/auth"));
    EXPECT_EQ(urlByAppendingPathComponent(QStringLiteral("https://h"), QStringLiteral("auth")), QStringLiteral("https://h/auth"));
    EXPECT_EQ(urlByAppendingPathComponent(QStringLiteral("https://h/a?x=1#f"), QStringLiteral("b")), QStringLiteral("https://h/a/b?x=1#f"));
}

TEST(Url, QueryItemsRoundTrip) {
    const QList<QueryItem> items{
        {QStringLiteral("name"), QStringLiteral("a b&c=d+e")},
        {QStringLiteral("\u00e9t\u00e9"), QStringLiteral("")},
        {QStringLiteral("flag"), QString()},
    };
    const QString url = urlByAddingQueryItems(QStringLiteral("https://h/p?x=1#top"), items);
    EXPECT_EQ(url, QStringLiteral("https://h/p?x=1&name=a%20b%26c%3Dd%2Be&%C3%A9t%C3%A9=&flag#top"));
    const QList<QueryItem> read = queryItems(url);
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[0], (QueryItem{QStringLiteral("x"), QStringLiteral("1")}));
    EXPECT_EQ(read.mid(1), items);
    EXPECT_FALSE(read[2].value.isNull());
    EXPECT_TRUE(read[3].value.isNull());

    EXPECT_TRUE(queryItems(QStringLiteral("https://h/p")).isEmpty());
    EXPECT_EQ(urlByAddingQueryItems(QStringLiteral("https://h/p"), {{QStringLiteral("a"), QStringLiteral("1")}}),
              QStringLiteral("https://h/p?a=1"));
    // A part that does not decode is kept as written; "+" is not a blank.
    EXPECT_EQ(queryItems(QStringLiteral("https://h/?a=%zz&b=1+2")),
              (QList<QueryItem>{{QStringLiteral("a"), QStringLiteral("%zz")}, {QStringLiteral("b"), QStringLiteral("1+2")}}));
}

TEST(Clock, GivesMillisecondsSinceTheEpoch) {
    const ManualClock clock(QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC));
    EXPECT_EQ(clock.currentTimeMillis(), 1'700'000'000'123);
}

TEST(FileMove, MovesButNeverReplaces) {
    QTemporaryDir folder;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto read = [&](const QString& name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    write(QStringLiteral("a"), "first");
    write(QStringLiteral("taken"), "kept");

    const auto refused = moveWithoutReplacing(folder.filePath(QStringLiteral("a")), folder.filePath(QStringLiteral("taken")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain(), PosixErrorDomain);
    EXPECT_EQ(refused.error().code(), EEXIST);
    EXPECT_EQ(read(QStringLiteral("a")), "first");
    EXPECT_EQ(read(QStringLiteral("taken")), "kept");

    ASSERT_TRUE(moveWithoutReplacing(folder.filePath(QStringLiteral("a")), folder.filePath(QStringLiteral("b"))));
    EXPECT_EQ(read(QStringLiteral("a")), "<missing>");
    EXPECT_EQ(read(QStringLiteral("b")), "first");
}

TEST(FileMove, PlacedItemTakesTheNameOnlyWhenItIsThere) {
    const ScratchFolder folder;
    const auto placed = [&](const QString& from, const QString& to) { return placeItem(folder.path(from), folder.path(to)); };
    // Nothing there yet, a file there, a folder replaced by a folder.
    folder.write(QStringLiteral("new/a"), "first");
    QDir().mkpath(folder.path(QStringLiteral("target")));
    ASSERT_TRUE(placed(QStringLiteral("new/a"), QStringLiteral("target/a")));
    folder.write(QStringLiteral("new/a"), "second");
    ASSERT_TRUE(placed(QStringLiteral("new/a"), QStringLiteral("target/a")));
    EXPECT_EQ(folder.read(QStringLiteral("target/a")), "second");
    folder.write(QStringLiteral("old/tree/x"), "old");
    folder.write(QStringLiteral("new/tree/y"), "new");
    ASSERT_TRUE(placed(QStringLiteral("new/tree"), QStringLiteral("old/tree")));
    EXPECT_EQ(folder.read(QStringLiteral("old/tree/y")), "new");
    EXPECT_EQ(folder.read(QStringLiteral("old/tree/x")), "<missing>");
    EXPECT_EQ(folder.entries(QStringLiteral("target")), QStringList{QStringLiteral("a")}) << "nothing is left beside it";
    EXPECT_EQ(folder.entries(QStringLiteral("old")), QStringList{QStringLiteral("tree")});
    EXPECT_TRUE(folder.entries(QStringLiteral("new")).isEmpty());

    // A folder that cannot take it: the item stays where it was.
    folder.write(QStringLiteral("new/b"), "kept");
    const auto refused = placed(QStringLiteral("new/b"), QStringLiteral("missing/b"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), ENOENT);
    EXPECT_EQ(folder.read(QStringLiteral("new/b")), "kept");
}

TEST(AppendingFile, AppendsInOrderAndRefusesEverythingAfterAFailedWrite) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("parts"));
    {
        AppendingFile first(path, true);
        ASSERT_TRUE(first.write("one,"));
        first.close();
        ASSERT_TRUE(first.write("two,"));  // opens again after a close
        EXPECT_FALSE(first.error());
    }
    {
        AppendingFile behind(path, false);
        ASSERT_TRUE(behind.write("three"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "one,two,three");
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    AppendingFile afresh(path, true);
    EXPECT_EQ(QFileInfo(path).size(), 0);

    // The folder is gone: the first write fails, and so does every later one.
    const QString lost = folder.filePath(QStringLiteral("gone/parts"));
    AppendingFile broken(lost, true);
    EXPECT_FALSE(broken.write("x"));
    ASSERT_TRUE(broken.error());
    EXPECT_EQ(broken.error()->code(), ENOENT);
    QDir().mkpath(folder.filePath(QStringLiteral("gone")));
    EXPECT_FALSE(broken.write("y"));
    EXPECT_FALSE(QFileInfo::exists(lost));
}

// A file system that takes only part of a line (here a file size limit, as a
// full disk does): the part is taken back, and what fits still goes.
TEST(AppendingFile, AFileThatTakesOnlyPartOfALineKeepsNoneOfIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(appendWholeOrNothing(fd, "line one\n", 9));
    // In a child, which alone has the limit: its writes past 20 bytes stop short.
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20, 20};
        const bool limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        const bool torn = appendWholeOrNothing(fd, "a line that goes past the limit\n", 32);
        const bool fits = appendWholeOrNothing(fd, "short\n", 6);
        ::_exit(limited && !torn && fits ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "line one\nshort\n");

    // A pipe takes what it takes.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    EXPECT_TRUE(appendWholeOrNothing(pipe[1], "to a pipe\n", 10));
    char read[16] = {};
    EXPECT_EQ(::read(pipe[0], read, sizeof read), 10);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// An erase cut short (here by a file size limit that refuses the writes past
// half the file, as the process ending halfway cuts it) leaves nothing under
// the name that a reader could take for the file, half of it zeros, and
// says it did not finish.
TEST(SecureErase, AnEraseCutShortLeavesNoFileUnderItsName) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ScreenRecording_4242_7001_MOV.MOV"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(1 << 20, 'm')), 1 << 20);
    }
    // In a child, which alone has the limit.
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 19, 1 << 19};
        const bool limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        const auto erased = overwriteAndUnlink(path);
        ::_exit(!limited ? 2 : erased ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the cut-short erase was reported as done; 2: no limit";
    EXPECT_FALSE(QFileInfo::exists(path)) << "a file half zeros stayed under the name";
}

TEST(FileItems, CopyAndRemoveFoldersWithTheirContents) {
    const ScratchFolder scratch;
    const QTemporaryDir& folder = scratch.dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) { scratch.write(name, bytes); };
    write(QStringLiteral("source/a"), "first");
    write(QStringLiteral("source/inner/.b"), "second");
    write(QStringLiteral("taken/c"), "kept");

    ASSERT_TRUE(copyItem(folder.filePath(QStringLiteral("source")), folder.filePath(QStringLiteral("copy"))));
    QFile copied(folder.filePath(QStringLiteral("copy/inner/.b")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "second");
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("source/a"))));

    const auto refused = copyItem(folder.filePath(QStringLiteral("source")), folder.filePath(QStringLiteral("taken")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), EEXIST);
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("taken"))).entryList(QDir::Files), QStringList{QStringLiteral("c")});
    EXPECT_EQ(copyItem(folder.filePath(QStringLiteral("missing")), folder.filePath(QStringLiteral("other"))).error().code(), ENOENT);

    ASSERT_TRUE(removeItem(folder.filePath(QStringLiteral("copy"))));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("copy"))));
    EXPECT_TRUE(removeItem(folder.filePath(QStringLiteral("copy"))));  // already gone
    ASSERT_TRUE(removeItem(folder.filePath(QStringLiteral("taken/c"))));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("taken/c"))));
}

TEST(FileItems, JoinedFilesKeepTheirOrderAndGoOnlyOnceAllAreCopied) {
    const ScratchFolder scratch;
    const auto path = [&](const char* name) { return scratch.path(QString::fromLatin1(name)); };
    scratch.write(QStringLiteral("target"), "old content");
    scratch.write(QStringLiteral("1"), "one ");
    scratch.write(QStringLiteral("2"), QByteArray(3 << 20, 'x'));  // more than one block
    scratch.write(QStringLiteral("3"), " three");
    QDir().mkpath(path("folder"));

    // A part that is missing, or not a file, fails the join and nothing is removed.
    for (const char* bad : {"missing", "folder"}) {
        EXPECT_TRUE(joinFiles({path("1"), path(bad), path("3")}, path("target"))) << bad;
        EXPECT_TRUE(QFileInfo::exists(path("1")) && QFileInfo::exists(path("3"))) << bad;
    }

    EXPECT_FALSE(joinFiles({path("1"), path("2"), path("3")}, path("target")));
    EXPECT_EQ(scratch.read(QStringLiteral("target")), "one " + QByteArray(3 << 20, 'x') + " three");
    for (const char* part : {"1", "2", "3"})
        EXPECT_FALSE(QFileInfo::exists(path(part))) << part;
}

TEST(FileItems, OnlyAPlainNameStaysInItsFolder) {
    for (const QString& name : {QStringLiteral("report.zip"), QStringLiteral(".hidden"), QStringLiteral("..."),
                                QStringLiteral("a b"), QStringLiteral("ID-%2F")})
        EXPECT_TRUE(isPlainFileName(name)) << qPrintable(name);
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                                QStringLiteral("/etc/passwd"), QStringLiteral("a/b"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")})
        EXPECT_FALSE(isPlainFileName(name)) << qPrintable(name);
}

TEST(FileLock, KeepsEveryOtherOpeningOutUntilReleased) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lock"));
    // Another opening of the file, as another thread or process would have.
    const auto tryLock = [&] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        const bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return taken;
    };
    {
        auto lock = FileLock::acquire(path);
        ASSERT_TRUE(lock);
        EXPECT_FALSE(tryLock());
        FileLock moved = std::move(lock.value());
        EXPECT_FALSE(tryLock());
    }
    EXPECT_TRUE(tryLock());
    EXPECT_TRUE(FileLock::acquire(path));

    const auto missingFolder = FileLock::acquire(folder.filePath(QStringLiteral("missing/lock")));
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().code(), ENOENT);
}

TEST(ProcessStatus, TellsRunningEndedAndGoneProcessesApart) {
    const auto own = readProcessStatus(::getpid());
    ASSERT_TRUE(own.has_value());
    EXPECT_FALSE(own->hasEnded());
    EXPECT_FALSE(own->commandName.isEmpty());
    EXPECT_GE(own->startTicks, 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);  // exited, not yet reaped
    const auto zombie = readProcessStatus(child);
    ASSERT_TRUE(zombie.has_value());
    EXPECT_TRUE(zombie->hasEnded());

    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(readProcessStatus(child).has_value());
    EXPECT_FALSE(readProcessStatus(0).has_value());
}

TEST(LocalSystemProfiler, ReadsTheProcessorFromTheSystemsLscpuByDefault) {
    QTemporaryDir empty;
    LocalSystemProfiler::Sources sources;
    sources.dmiFolder = empty.path();
    sources.meminfoPath = empty.filePath(QStringLiteral("meminfo"));
    const QVariantMap overview = LocalSystemProfiler(sources).hardwareOverview();
    EXPECT_TRUE(overview.contains(QStringLiteral("cpu_type")) || overview.contains(QStringLiteral("packages")))
        << qPrintable(description(overview));
    EXPECT_FALSE(overview.contains(QStringLiteral("physical_memory")));
}

namespace {

int gNamesMade = 0;

SharedInstance<QString>& sharedName() {
    static SharedInstance<QString> instance([] {
        ++gNamesMade;
        return std::make_shared<QString>(QStringLiteral("made"));
    });
    return instance;
}

std::shared_ptr<QString> setSharedName(std::shared_ptr<QString> name) {
    return sharedName().set(std::move(name));
}

} // namespace

TEST(ScopedOverride, NestsAndPutsBackExactlyWhatWasThereIncludingNothing) {
    {
        const ScopedOverride outer(&setSharedName, std::make_shared<QString>(QStringLiteral("outer")));
        {
            const ScopedOverride inner(&setSharedName, std::make_shared<QString>(QStringLiteral("inner")));
            EXPECT_EQ(*sharedName().get(), QStringLiteral("inner"));
        }
        EXPECT_EQ(*sharedName().get(), QStringLiteral("outer"));
    }
    EXPECT_EQ(gNamesMade, 0);
    EXPECT_EQ(*sharedName().get(), QStringLiteral("made")) << "nothing was there: the factory makes it anew";
    EXPECT_EQ(gNamesMade, 1);

    const auto made = sharedName().get();
    {
        const ScopedOverride again(&setSharedName, nullptr);
        EXPECT_NE(sharedName().get(), made);
    }
    EXPECT_EQ(sharedName().get(), made) << "the instance made before comes back, not a new one";
}
