#include "app/NativeBridge/base/NativeBridgeState.h"

namespace tessera {

QString rawValue(BubbleState state) {
    switch (state) {
    case BubbleState::notificationSuccess: return QStringLiteral("notificationSuccess");
    case BubbleState::inviteAccepted: return QStringLiteral("inviteAccepted");
    case BubbleState::diagnosticsStarted: return QStringLiteral("diagnosticsStarted");
    case BubbleState::diagnosticsCompleted: return QStringLiteral("diagnosticsCompleted");
    }
    return QString();
}

std::optional<BubbleState> bubbleStateFromRawValue(const QString& text) {
    for (const BubbleState state : {BubbleState::notificationSuccess, BubbleState::inviteAccepted,
                                    BubbleState::diagnosticsStarted, BubbleState::diagnosticsCompleted}) {
        if (text == rawValue(state))
            return state;
    }
    return std::nullopt;
}

} // namespace tessera
