// A stand-in for the capture service, started on demand by the capture client
// in the tests. One recording at a time, as the service does; it journals every
// call (FakeServiceJournal.h) and answers:
//   startRecording:withRecordingProperties:withHandler:
//       refuses while recording ("Screen capturing already in progress"), and
//       when "Rec_MinspaceRequired" is above the space it claims to have;
//       otherwise records, tells the client so and answers no error
//   stopRecording
//       ends the recording and tells the client so
#include "FakeServiceJournal.h"
#include "FakeServiceMain.h"
#include "LTScreenRecorderProcessor.h"

#include "platform/Value.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/ServiceConnection.h"

#include <QCoreApplication>

#include <atomic>

using namespace platform;
using namespace platform::ipc;

namespace {

constexpr qint64 AvailableSpace = 1000000;

std::atomic<bool> recording{false};

class Recorder final : public ExportedObject {
public:
    Recorder(QString journal, std::weak_ptr<ServiceConnection> connection)
        : journal_(std::move(journal)), connection_(std::move(connection)) {}

    void invoke(const Invocation& invocation) override {
        const QString& selector = invocation.selector();
        lintel_test::appendToJournal(journal_, QCoreApplication::applicationPid(), selector, invocation.arguments());
        if (selector == QLatin1String("startRecording:withRecordingProperties:withHandler:"))
            invocation.reply({start(invocation.arguments().value(1).toMap())});
        else if (selector == QLatin1String("stopRecording"))
            setRecording(false);
    }

private:
    QVariant start(const QVariantMap& properties) {
        if (recording)
            return QVariant::fromValue(Error(LTScreenRecorder::AlreadyRecordingError, -1));
        if (integerValue(properties.value(QStringLiteral("Rec_MinspaceRequired"))) > AvailableSpace)
            return QVariant::fromValue(Error(QStringLiteral("Not enough disk space. Available space=%1 bytes").arg(AvailableSpace), -1));
        setRecording(true);
        return QVariant();
    }

    void setRecording(bool value) {
        recording = value;
        if (auto connection = connection_.lock())
            connection->remoteObjectProxy().send(QStringLiteral("recordingStatusNotification:"), {value});
    }

    const QString journal_;
    const std::weak_ptr<ServiceConnection> connection_;
};

} // namespace

int main(int argc, char** argv) {
    return lintel_test::runFakeService<Recorder>(argc, argv, "fake recorder", LTScreenRecorder::processorInterface(),
                                                LTScreenRecorder::clientInterface());
}
