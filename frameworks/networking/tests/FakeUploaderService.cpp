// A stand-in for the upload service, started on demand by the upload client in
// the tests. It keeps the upload settings as the service does and journals
// every call (FakeServiceJournal.h); its answers:
//   initFileUpload:             keeps the settings, adds the empty working lists
//   upload                      asks the client for a token and reports event
//                               2066 with it, or logs that no token came
//   stopFileUpload              nothing more
//   getFileUploadState:         0 (no transfer)
//   getPendingFilesToUpload:    the "PendingFiles" list
//   removeUploads:withHandler:  deletes each named file of the metadata folder
//                               and answers {"filename", "eraseStatus"} for each
#include "FakeServiceJournal.h"
#include "FakeServiceMain.h"
#include "LTOstromUploaderProcessor.h"

#include "platform/Value.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/ServiceConnection.h"

#include <QCoreApplication>
#include <QFile>

#include <mutex>

using namespace platform;
using namespace platform::ipc;

namespace {

class Uploader final : public ExportedObject {
public:
    Uploader(QString journal, std::weak_ptr<ServiceConnection> connection)
        : journal_(std::move(journal)), connection_(std::move(connection)) {}

    void invoke(const Invocation& invocation) override {
        const QString& selector = invocation.selector();
        const QVariantList& arguments = invocation.arguments();
        lintel_test::appendToJournal(journal_, QCoreApplication::applicationPid(), selector, arguments);
        if (selector == QLatin1String("initFileUpload:")) {
            QVariantMap settings = arguments.value(0).toMap();
            settings.insert(QStringLiteral("OSTROMBUCKETLIST"), QVariantMap());
            settings.insert(QStringLiteral("UploadList"), QVariantList());
            settings.insert(QStringLiteral("PendingFiles"), QVariantList());
            std::lock_guard lock(mutex_);
            settings_ = settings;
        } else if (selector == QLatin1String("upload")) {
            askForToken();
        } else if (selector == QLatin1String("getFileUploadState:")) {
            invocation.reply({number(qint64(0))});
        } else if (selector == QLatin1String("getPendingFilesToUpload:")) {
            std::lock_guard lock(mutex_);
            invocation.reply({settings_.value(QStringLiteral("PendingFiles"))});
        } else if (selector == QLatin1String("removeUploads:withHandler:")) {
            invocation.reply({QVariant(erase(arguments.value(0).toList()))});
        }
    }

private:
    void askForToken() {
        auto connection = connection_.lock();
        if (!connection)
            return;
        const QVariantMap entry{{QStringLiteral("FILEINBUCKET"), QStringLiteral("s1_a1_20240101000000.MOV")}};
        connection->remoteObjectProxy().send(
            QStringLiteral("getUploadToken:withResponseHandler:"), {entry}, [weak = connection_](const QVariantList& values) {
                auto connection = weak.lock();
                if (!connection)
                    return;
                if (values.value(1).isValid()) {
                    connection->remoteObjectProxy().send(QStringLiteral("logEvent:"),
                                                         {QStringLiteral("Error getting Ostrom upload token")});
                    return;
                }
                const QVariantMap event{{QStringLiteral("event"), number(qint64(2066))},
                                        {QStringLiteral("sessionId"), QStringLiteral("s1")},
                                        {QStringLiteral("metaDataType"), QStringLiteral("MOV")},
                                        {QStringLiteral("eventmessage"), QStringLiteral("Upload started")},
                                        {QStringLiteral("TS-Metadata-Token"), values.value(0)}};
                connection->remoteObjectProxy().send(QStringLiteral("updateEvent:error:"), {event, QVariant()});
            });
    }

    QVariantList erase(const QVariantList& names) {
        QString folder;
        {
            std::lock_guard lock(mutex_);
            folder = settings_.value(QStringLiteral("METADATA_FOLDER")).toString();
        }
        QVariantList results;
        for (const QVariant& name : names) {
            const QString path = folder + QLatin1Char('/') + name.toString();
            QFile::remove(path);
            results.append(QVariantMap{{QStringLiteral("filename"), name},
                                       {QStringLiteral("eraseStatus"), QFile::exists(path) ? QStringLiteral("0") : QStringLiteral("1")}});
        }
        return results;
    }

    const QString journal_;
    const std::weak_ptr<ServiceConnection> connection_;
    std::mutex mutex_;
    QVariantMap settings_;
};

} // namespace

int main(int argc, char** argv) {
    return lintel_test::runFakeService<Uploader>(argc, argv, "fake uploader", LTOstromUploader::processorInterface(),
                                                LTOstromUploader::clientInterface());
}
