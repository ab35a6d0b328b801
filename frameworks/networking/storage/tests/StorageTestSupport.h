#pragma once

// Shared helpers of the storage client's tests: files with known contents, a
// delegate that records what the client tells it, and waits for handlers.

#include "frameworks/networking/storage/OstromFS.h"
#include "frameworks/networking/storage/OstromFSAbstractDelegate.h"
#include "frameworks/networking/storage/OstromFSBucketFile.h"
#include "frameworks/networking/storage/OstromFSOperation.h"

#include "testing/Waiting.h"
#include "testing/storage/OstromStandIn.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace storage_test {

using testing_support::OstromStandIn;

inline QByteArray sha256Of(const QString& path) {
    return OstromStandIn::sha256Of(path);
}

// A file of `size` bytes that differ from those of other sizes and seeds.
inline QString writeFile(const QString& path, qint64 size, int seed = 1) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        const qint64 count = std::min<qint64>(block.size(), size - written);
        for (qint64 i = 0; i < count; ++i)
            block[qsizetype(i)] = char(((written + i) * 31 + seed * 7 + (written + i) / 4093) & 0xff);
        file.write(block.constData(), count);
        written += count;
    }
    return path;
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the client's lines; optionally keeps its transfer state, and adds
// headers to requests.
class RecordingDelegate : public OstromFSAbstractDelegate {
public:
    bool implements(Method method) const override {
        if (method == Method::SaveTransferState || method == Method::LoadSavedTransferState)
            return keepsState;
        return OstromFSAbstractDelegate::implements(method);
    }
    void ostromFSLogMessage(OstromFS&, const QString& message, int level) override {
        std::lock_guard lock(mutex);
        lines.push_back({level, message});
    }
    std::optional<QVariantMap> ostromFSAuthorizationHeadersForOperation(OstromFS&, qint32, const QString&,
                                                                        platform::OptionalError& error) override {
        std::lock_guard lock(mutex);
        if (refusal)
            error = refusal;
        return headers;
    }
    void ostromFSSaveTransferState(OstromFS&, const QByteArray& state) override {
        std::lock_guard lock(mutex);
        saved = state;
        ++saves;
    }
    QByteArray loadSavedTransferStateForOstromFS(OstromFS&) override {
        std::lock_guard lock(mutex);
        return saved;
    }

    // The lines so far containing the text (once the logging queue is idle).
    QStringList linesWith(OstromFS& client, const QString& text) {
        client.loggingQ()->sync([] {});
        QStringList found;
        std::lock_guard lock(mutex);
        for (const auto& [level, line] : lines) {
            if (line.contains(text))
                found << line;
        }
        return found;
    }

    std::mutex mutex;
    std::vector<std::pair<int, QString>> lines;
    std::optional<QVariantMap> headers;
    platform::OptionalError refusal;
    bool keepsState = false;
    QByteArray saved;
    int saves = 0;
};

// What an upload or download reported. Its handlers hold it, so that a
// report that comes after the test looked never finds it gone.
struct Outcome : std::enable_shared_from_this<Outcome> {
    testing_support::Slot<std::pair<OstromFSBucketFilePtr, platform::OptionalError>> uploaded;
    testing_support::Slot<std::pair<QString, platform::OptionalError>> downloaded;
    testing_support::Event interrupted;
    std::mutex mutex;
    std::vector<std::pair<quint64, quint64>> progress;
    std::atomic<int> completions{0};

    static std::shared_ptr<Outcome> make() { return std::make_shared<Outcome>(); }

    OstromFSProgressHandler progressHandler() {
        return [self = shared_from_this()](quint64 transferred, quint64 total, bool wasInterrupted) {
            {
                std::lock_guard lock(self->mutex);
                self->progress.emplace_back(transferred, total);
            }
            if (wasInterrupted)
                self->interrupted.set();
        };
    }
    OstromFSUploadCompletionHandler uploadHandler() {
        return [self = shared_from_this()](const OstromFSBucketFilePtr& file, const platform::OptionalError& error) {
            ++self->completions;
            self->uploaded.put({file, error});
        };
    }
    OstromFSDownloadCompletionHandler downloadHandler() {
        return [self = shared_from_this()](const QString& path, const platform::OptionalError& error) {
            ++self->completions;
            self->downloaded.put({path, error});
        };
    }
};

} // namespace storage_test
