#include "app/requestflow/ConsoleContainer.h"

#include "app/foundation/LocalizedText.h"
#include "platform/Mutex.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <mutex>

namespace tessera {

namespace {

// The console segment before the console integration is there.
class PlainConsolePage : public ConsoleContainer {
public:
    PlainConsolePage() : view_(std::make_unique<QWidget>()) {
        view_->setObjectName(QStringLiteral("TSSOutpostViewController"));
        auto* layout = new QVBoxLayout(view_.get());
        auto* label = new QLabel(localizedText(QStringLiteral("LOC_OutpostRequestUnavailable")), view_.get());
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    QWidget* view() override { return view_.get(); }
    void setQuilletInfoDictionary(const QVariantMap&) override {}
    void showOutpostScreenSharingRequestView(const QString&) override {}
    std::shared_ptr<TSScreenSharingRequest> requestSession() const override { return nullptr; }
    void executeOutpostEndSessionApiWithResponseHandler(std::function<void()> handler) override {
        if (handler)
            handler();
    }

private:
    std::unique_ptr<QWidget> view_;
};

platform::Mutex makerMutex;
ConsoleContainer::Maker installedMaker TESSERA_GUARDED_BY(makerMutex);

} // namespace

std::unique_ptr<ConsoleContainer> ConsoleContainer::make() {
    Maker maker;
    {
        platform::MutexLock lock(makerMutex);
        maker = installedMaker;
    }
    if (maker)
        if (auto container = maker())
            return container;
    return std::make_unique<PlainConsolePage>();
}

void ConsoleContainer::setMaker(Maker maker) {
    platform::MutexLock lock(makerMutex);
    installedMaker = std::move(maker);
}

ConsoleContainer::~ConsoleContainer() = default;

} // namespace tessera
