#include "app/sharedsettings/window/SharedSettingsErrorTexts.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/requestflow/RequestFlowErrorAlerts.h"
#include "platform/Value.h"

#include <memory>

namespace tessera::sharedsettings_errors {

QString configuredIdNote(const QVariant& nimbraIds) {
    QString note = QStringLiteral("\n\n");
    const auto ids = platform::stringList(nimbraIds);
    if (ids && !ids->isEmpty())
        note += localizedText(QStringLiteral("LOC_NimbraIdConfiguredMessage")) + QLatin1Char('\n') + ids->first();
    return note;
}

QString settingsLink() {
    return RequestFlowErrorPresenter::accountSettingsAddress();
}

QString helpLink() {
    // A configuration still loading answers later, after the text is made:
    // the handler then writes into a value nobody reads any more.
    const auto help = std::make_shared<QString>();
    TSConfigurationManager::configurationForName(QStringLiteral("NIMBRA_SETUP_HELP_URL"),
                                                 [help](const QVariant& value, const platform::OptionalError&) {
                                                     *help = platform::isString(value) ? value.toString() : QString();
                                                 });
    return *help;
}

std::optional<QString> sheetTitle(qint64 code) {
    switch (code) {
    case 1015:
        return localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInMessage1"));
    case 1007:
    case 1008:
    case 11111:
        return std::nullopt;
    default:
        return localizedText(QStringLiteral("LOC_SessionCreationFailedTitle"));
    }
}

std::optional<ErrorStringBasedOnShareType> authorizationErrorData(ErrorTable table, qint64 code, const ErrorContext& context) {
    const bool launch = table == ErrorTable::Launch;
    const QString& feedback = context.feedbackLink;
    const QString settings = settingsLink();
    const QString step1 = localizedText(QStringLiteral("LOC_NimbraNotMappedMessageStep1"));
    const QString reg1 = localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg1"));
    const QString reg2 = localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg2"));
    const Hyperlink submitFeedback{SharedSettingsLocalizations::SubmitFeedback(), feedback};
    const Hyperlink settingsPane{localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInMessage3")), settings};
    const QString note = configuredIdNote(context.profileNimbraIds);

    switch (code) {
    case 1007:
        return ErrorStringBasedOnShareType{
            localizedFormat(QStringLiteral("LOC_TSQuilletModePermissionMessage"), context.hostApplication), {}, {},
            formattedText(SharedSettingsLocalizations::SharedSettingsQuilletModePermissionMessage(), context.hostApplication), {}, {}};
    case 1008:
        return ErrorStringBasedOnShareType{localizedText(QStringLiteral("LOC_TSStandaloneModeTesseraPermissionMessage")), {}, {},
                                           SharedSettingsLocalizations::SharedSettingsStandaloneModeTesseraPermissionMessage(), {}, {}};
    case 1015:
        if (context.autoLogin == 1) {
            if (launch)
                return ErrorStringBasedOnShareType{localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg")) + u' ' + step1, Hyperlink{reg1, feedback}, reg2,
                                                   localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMessage")), submitFeedback, {}};
            return ErrorStringBasedOnShareType{step1, Hyperlink{reg1, feedback}, reg2,
                                               localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMessage")) + u' ' + step1, submitFeedback, reg2};
        }
        if (context.signedInAccount && !context.signedInAccount->trimmed().isEmpty())
            return std::nullopt;
        return ErrorStringBasedOnShareType{localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInSystemPreferenceMessage")), settingsPane, note,
                                           SharedSettingsLocalizations::SharedSettingsNimbraNotLoggedInSystemPreferenceMessage(), settingsPane, note};
    case 1077:
        if (context.autoLogin == 1)
            return ErrorStringBasedOnShareType{localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg")), Hyperlink{reg1, feedback}, reg2,
                                               localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMessage")), submitFeedback, {}};
        if (!context.configuredIds)
            return std::nullopt;
        if (context.configuredIds->isEmpty()) {
            const Hyperlink help{localizedText(QStringLiteral("LOC_NimbraNotMappedMessageStep2")), helpLink()};
            const QString step3 = localizedText(QStringLiteral("LOC_NimbraNotMappedMessageStep3"));
            return ErrorStringBasedOnShareType{step1, help, step3, SharedSettingsLocalizations::NimbraNotMappedMessage() + u' ' + step1, help, step3};
        }
        if (!launch && !platform::stringList(context.profileNimbraIds))
            return std::nullopt;
        return ErrorStringBasedOnShareType{step1, Hyperlink{localizedText(QStringLiteral("LOC_TSNimbraLoggedInWrongNimbraIdMessage2")), settings},
                                           localizedText(QStringLiteral("LOC_TSNimbraLoggedInWrongNimbraIdMessage3")) + note,
                                           SharedSettingsLocalizations::SharedSettingsNimbraNotLoggedInSystemPreferenceMessage(), settingsPane, note};
    case 11111:
        return ErrorStringBasedOnShareType{step1, Hyperlink{reg1, feedback}, reg2,
                                           localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMessage")) + u' ' + step1, submitFeedback, {}};
    default:
        return std::nullopt;
    }
}

} // namespace tessera::sharedsettings_errors
