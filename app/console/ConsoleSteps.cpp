#include "app/console/ConsoleSteps.h"

#include "app/foundation/LocalizedText.h"

namespace tessera::console {

namespace {

struct StepTexts {
    const char* key;
    int step;
    const char* success;  // nullptr: the message stays
    const char* failure;
};

const StepTexts steps[] = {
    {"launchOutpostState", 1, "LOC_OutpostLaunchSuccessMessage", "LOC_OutpostReprsentativeConsoleNotLaunched"},
    {"shareSessionKeyState", 2, nullptr, nullptr},
    {"customerDownloadedState", 3, "LOC_OutpostCustomerDownloadedSuccessMessage", "LOC_OutpostCustomerDownloadedFailureMessage"},
    {"customerLaunchingState", 4, "LOC_CustomerLaunchingSuccessMessage", "LOC_CustomerLaunchingFailureMessage"},
    {"customerJoinedState", 5, "LOC_OutpostCustomerJoinedSuccessMessage", nullptr},
};

} // namespace

const QStringList& observedStepKeys() {
    static const QStringList keys{QStringLiteral("launchOutpostState"),     QStringLiteral("customerName"),
                                  QStringLiteral("sessionExpiryKey"),       QStringLiteral("shareSessionKeyState"),
                                  QStringLiteral("customerDownloadedState"), QStringLiteral("customerJoinedState"),
                                  QStringLiteral("customerLaunchingState")};
    return keys;
}

std::optional<StepReaction> stepReaction(const QString& key, const QString& value, const StepContext& context) {
    const StepTexts* texts = nullptr;
    for (const StepTexts& candidate : steps)
        if (key == QLatin1String(candidate.key))
            texts = &candidate;
    if (!texts)
        return std::nullopt;
    StepReaction reaction;
    reaction.step = texts->step;
    const bool success = value == QLatin1String("Success");
    const bool failure = value == QLatin1String("Failure");
    // A joined step that fails closes the window and changes nothing else.
    if (texts->step == 5 && failure) {
        reaction.buttonTitle = QString::number(texts->step);
        reaction.closeWindow = true;
        return reaction;
    }
    if (success || failure) {
        reaction.buttonState = value;
        reaction.labelColour = success ? StepSuccessColour : StepFailureColour;
        if (texts->step != 2) {
            const char* messageKey = success ? texts->success : texts->failure;
            if (texts->step == 5 && success && !context.showTermsLabel)
                messageKey = "LOC_AdvisorJoinedMessage";
            reaction.message = messageKey ? localizedText(QLatin1String(messageKey)) : QString();
        }
    } else {
        reaction.buttonTitle = QString::number(texts->step);
        reaction.labelColour = StepPendingColour;
        reaction.message = QString();
    }
    const bool shows = texts->step == 1 || success;
    if (texts->step != 2 && shows && context.selectedStep == texts->step)
        reaction.statusMessage = reaction.message;
    if (success && texts->step >= 3) {
        reaction.selectButton = texts->step != 4 || !context.joinedInConsole;
        if (!context.joinedInConsole) {
            reaction.moveToProgressScreen = true;
            reaction.hideExpiryCaption = true;
            reaction.hideKeyButton = texts->step == 5;
            reaction.reportHandleTime = texts->step == 5;
        }
    }
    return reaction;
}

StepObserver::StepObserver(platform::ObservableDictionary& record, platform::QueuePtr queue, Reaction react) : record_(record) {
    const auto alive = weak_.weakPtr();
    for (const QString& key : observedStepKeys()) {
        tokens_.push_back(record_.addObserver(key, [queue, react, alive](const QString& changed, const QVariant&, const QVariant& value) {
            // The expiry mark is painted as it was set; the others as they are then.
            const QVariant atChange = changed == QLatin1String("sessionExpiryKey") ? value : QVariant();
            queue->async([react, alive, changed, atChange] {
                if (alive.get() && react)
                    react(changed, atChange);
            });
        }));
    }
}

StepObserver::~StepObserver() {
    for (const platform::ObserverToken token : tokens_)
        record_.removeObserver(token);
}

} // namespace tessera::console
