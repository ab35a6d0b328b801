#include "app/Tessera/composition/NativeBridgeComposition.h"

#include "app/NativeBridge/ViewExtensions.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shell/TSSAppDelegate.h"

namespace tessera {

namespace {

class AppDelegateTrigger : public NativeBridgeTriggerDelegate {
public:
    explicit AppDelegateTrigger(std::weak_ptr<TSSAppDelegate> delegate) : delegate_(std::move(delegate)) {}
    void didReceivedResponseWithDictionary(const QVariantMap& reply) override {
        if (const auto delegate = delegate_.lock())
            delegate->didReceivedResponseWithDictionary(reply);
    }

private:
    std::weak_ptr<TSSAppDelegate> delegate_;
};

} // namespace

std::shared_ptr<NativeBridge> makeApplicationNativeBridge(const std::shared_ptr<TSSAppDelegate>& delegate,
                                                          NativeBridge::Dependencies dependencies) {
    nbviews::installButtonPointingCursor();
    const auto bridge = NativeBridge::create(std::move(dependencies));
    bridge->setTriggerDelegate(std::make_shared<AppDelegateTrigger>(delegate));
    delegate->setNativeBridgeConfigFetcher([weak = std::weak_ptr<NativeBridge>(bridge)](const QString& tesseraId) {
        const auto bridge = weak.lock();
        if (!bridge)
            return;
        bridge->fetchConfig(tesseraId, [](bool found) {
            if (found)
                TS_LOG_INFO_IN("-[TSSAppDelegate fetchNativeBridgeConfig:]_block_invoke", "NativeBridge:: Config found");
            else
                TS_LOG_INFO_IN("-[TSSAppDelegate fetchNativeBridgeConfig:]_block_invoke", "NativeBridge:: Config Not found");
        });
    });
    return bridge;
}

} // namespace tessera
