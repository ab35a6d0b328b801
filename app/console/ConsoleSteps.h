#pragma once

// The five steps of a console session as the progress screen shows them:
// what a change of a step's state in the session record makes of its button,
// label colour, message and status line, and what the screen does with it;
// and the observer that hands each change of the record to the main queue,
// in order.

#include "platform/Observable.h"
#include "platform/Queue.h"
#include "platform/WeakPtr.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tessera::console {

inline const QColor StepSuccessColour{27, 150, 0};
inline const QColor StepFailureColour{255, 37, 0};
inline const QColor StepPendingColour{125, 125, 125};

// The observed keys, in the order the observer compares them.
const QStringList& observedStepKeys();

struct StepContext {
    int selectedStep = 0;          // the selected progress button's step (1 to 5), 0 for none
    bool joinedInConsole = false;  // host details "ssType" "RA" and "isJoinOutpostSessionSuccesful"
    bool showTermsLabel = true;    // "SHOW_T_AND_C_LABEL" is not "NO"
};

struct StepReaction {
    int step = 0;                        // 1 to 5
    QString buttonTitle;                 // the step's number while pending
    QString buttonState;                 // "Success", "Failure" or empty
    std::optional<QColor> labelColour;   // none: left as it is
    std::optional<QString> message;      // none: left as it is
    std::optional<QString> statusMessage;
    bool moveToProgressScreen = false;
    bool selectButton = false;
    bool hideExpiryCaption = false;
    bool hideKeyButton = false;
    bool reportHandleTime = false;
    bool closeWindow = false;
};
// The reaction to a step key's value; none for another key.
std::optional<StepReaction> stepReaction(const QString& key, const QString& value, const StepContext& context);

// Hands the changes of the seven keys to `react` on the queue, in the order
// of the changes; the expiry mark's value is the one set, the others are read
// when the reaction runs. Ends with the observer.
class StepObserver {
public:
    using Reaction = std::function<void(const QString& key, const QVariant& valueAtChange)>;
    StepObserver(platform::ObservableDictionary& record, platform::QueuePtr queue, Reaction react);
    ~StepObserver();
    StepObserver(const StepObserver&) = delete;
    StepObserver& operator=(const StepObserver&) = delete;

private:
    platform::ObservableDictionary& record_;
    std::vector<platform::ObserverToken> tokens_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<StepObserver> weak_{this};
};

} // namespace tessera::console
