#include "app/window/TSWindowListStore.h"

#include "app/foundation/QuarkUtil.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/Format.h"
#include "platform/Value.h"

#include <QVariantList>
#include <QVariantMap>

namespace tessera {

namespace {

const QString ClearKey = QStringLiteral("customerCorvanaId");
const QString MaskedKey = QStringLiteral("maskCustomerCorvanaId");
const QString VerifiedKey = QStringLiteral("isVerified");
const QString StatusKey = QStringLiteral("SessionStatus");

QVariant storedList() {
    return TSUserSession::currentSession()->info().value(TSWindowListStore::WindowListKey);
}

bool isWellFormedArray(const QVariant& array) {
    if (!platform::isArray(array))
        return false;
    for (const QVariant& element : array.toList()) {
        if (!platform::isDictionary(element))
            return false;
        for (const QVariant& entry : element.toMap())
            if (!platform::isDictionary(entry))
                return false;
    }
    return true;
}

// The window's array of the list; none when there is none or when the list or
// the array is not of the list's form. A problem is described in `problem`
// for the caller to log (writers read the list under the session's lock,
// where nothing is logged).
std::optional<QVariantList> windowArray(const QVariant& list, const QString& windowID, QString& problem) {
    if (!list.isValid())
        return std::nullopt;
    if (!platform::isDictionary(list)) {
        problem = QStringLiteral("WindowList is not a dictionary; it is left as it is");
        return std::nullopt;
    }
    const QVariant array = list.toMap().value(windowID);
    if (!array.isValid())
        return std::nullopt;
    if (!isWellFormedArray(array)) {
        problem = platform::format("WindowList of window %@ is not an array of session entries; it is left as it is",
                                   windowID);
        return std::nullopt;
    }
    return array.toList();
}

void logProblem(const QString& problem) {
    TAV_LOG_FUNCTION("TSWindowListStore");
    if (!problem.isEmpty())
        TS_LOG_WARNING("%@", problem);
}

// windowArray, logging a problem at once.
std::optional<QVariantList> windowArray(const QVariant& list, const QString& windowID) {
    QString problem;
    std::optional<QVariantList> array = windowArray(list, windowID, problem);
    logProblem(problem);
    return array;
}

std::optional<QString> stringOf(const QVariantMap& entry, const QString& key) {
    const QVariant value = entry.value(key);
    return platform::isString(value) ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The entry of the first element that lists the session.
std::optional<QVariantMap> entryOfSession(const QVariantList& array, const QString& sessionId) {
    for (const QVariant& element : array) {
        const QVariantMap bySession = element.toMap();
        if (bySession.contains(sessionId))
            return bySession.value(sessionId).toMap();
    }
    return std::nullopt;
}

// The entry under the first key of the array's first element (empty when the
// element has none).
QVariantMap firstEntry(const QVariantList& array) {
    const QVariantMap first = array.first().toMap();
    return first.isEmpty() ? QVariantMap() : first.first().toMap();
}

TSWindowListStore::Badge badgeFor(const QVariantMap& entry) {
    return platform::boolValue(entry.value(VerifiedKey)) ? TSWindowListStore::Badge::Show
                                                         : TSWindowListStore::Badge::Hide;
}

} // namespace

std::optional<QString> TSWindowListStore::windowIDForSession(const QString& sessionId) {
    const QVariant list = storedList();
    if (!list.isValid())
        return std::nullopt;
    if (!platform::isDictionary(list)) {
        logProblem(QStringLiteral("WindowList is not a dictionary; it is left as it is"));
        return std::nullopt;
    }
    const QVariantMap windows = list.toMap();
    for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
        const std::optional<QVariantList> array = windowArray(list, it.key());
        if (array && entryOfSession(*array, sessionId))
            return it.key();
    }
    return std::nullopt;
}

bool TSWindowListStore::addCustomer(const QString& windowID, const QString& sessionId, const QString& fieldText) {
    bool added = false;
    QString problem;
    // Masking logs, and a log line reads the session: done before its lock.
    const QString maskedFieldText = QuarkUtil::maskCustomerCorvanaIDWithCustomerID(fieldText);
    TSUserSession::currentSession()->changeInfoValue(
        WindowListKey, [&](const QVariant& list) -> std::optional<QVariant> {
            std::optional<QVariantList> array = windowArray(list, windowID, problem);
            if (!array || array->isEmpty())
                return std::nullopt;
            const QVariantMap first = array->first().toMap();
            if (first.isEmpty() || first.contains(sessionId))
                return std::nullopt;
            const QVariantMap listed = first.first().toMap();
            QVariantMap entry;
            if (stringOf(listed, ClearKey) == fieldText || stringOf(listed, MaskedKey) == fieldText) {
                for (const QString& key : {ClearKey, MaskedKey})
                    if (listed.contains(key))
                        entry.insert(key, listed.value(key));
            } else {
                entry.insert(MaskedKey, maskedFieldText);
                entry.insert(ClearKey, fieldText);
            }
            array->append(QVariantMap{{sessionId, entry}});
            QVariantMap updated = list.toMap();
            updated.insert(windowID, *array);
            added = true;
            return QVariant(updated);
        });
    logProblem(problem);
    return added;
}

bool TSWindowListStore::updateSessionStatus(const QString& windowID, const QString& sessionId, const QString& status) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController updateSessionStatusInWindowList:withSessionStatus:]");
    bool updated = false;
    QVariant stored;
    QString problem;
    TSUserSession::currentSession()->changeInfoValue(
        WindowListKey, [&](const QVariant& list) -> std::optional<QVariant> {
            stored = list;
            std::optional<QVariantList> array = windowArray(list, windowID, problem);
            if (!array)
                return std::nullopt;
            for (qsizetype i = 0; i < array->size(); ++i) {
                QVariantMap entry = array->at(i).toMap().value(sessionId).toMap();
                if (entry.isEmpty())
                    continue;
                entry.insert(StatusKey, status);
                array->removeAt(i);
                array->append(QVariantMap{{sessionId, entry}});
                QVariantMap changed = list.toMap();
                changed.insert(windowID, *array);
                stored = changed;
                updated = true;
                return stored;
            }
            return std::nullopt;
        });
    logProblem(problem);
    TS_LOG_INFO("Active session user inside advisor window controller and window id %@", maskedForLog(stored));
    return updated;
}

std::optional<QString> TSWindowListStore::maskedIdentifier(const QString& windowID, const QString& activeSessionId,
                                                           const std::optional<QString>& clearIdentifier) {
    const std::optional<QVariantList> array = windowArray(storedList(), windowID);
    if (!array)
        return clearIdentifier;
    if (const std::optional<QVariantMap> entry = entryOfSession(*array, activeSessionId))
        return stringOf(*entry, MaskedKey);
    return clearIdentifier;
}

TSWindowListStore::Lookup TSWindowListStore::originalIdentifier(const QString& windowID,
                                                                const QString& activeSessionId,
                                                                const QString& fieldText) {
    const QString text = trimmedOfBlanksAndTabs(fieldText);
    const std::optional<QVariantList> array = windowArray(storedList(), windowID);
    if (!array || array->isEmpty())
        return {text, Badge::LeaveAsItIs};
    const QVariantMap entry = entryOfSession(*array, activeSessionId).value_or(firstEntry(*array));
    if (stringOf(entry, MaskedKey) == text)
        return {stringOf(entry, ClearKey).value_or(QString()), badgeFor(entry)};
    return {text, Badge::Hide};
}

TSWindowListStore::Lookup TSWindowListStore::identifierForHost(const QString& windowID,
                                                               const QString& activeSessionId,
                                                               const QString& fieldText) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController verifiedCustometIdForQuillet]");
    const QVariant list = storedList();
    TS_LOG_INFO("Active session user info2 inside advisor window controller and window id %@, %@", maskedForLog(list),
                windowID);
    const std::optional<QVariantList> array = windowArray(list, windowID);
    if (!array || array->isEmpty())
        return {fieldText, Badge::LeaveAsItIs};
    if (const std::optional<QVariantMap> entry = entryOfSession(*array, activeSessionId)) {
        if (const std::optional<QString> masked = stringOf(*entry, MaskedKey))
            return {*masked, badgeFor(*entry)};
        return {fieldText, Badge::Hide};
    }
    if (array->first().toMap().isEmpty())
        return {QStringLiteral(""), Badge::LeaveAsItIs};
    const QVariantMap entry = firstEntry(*array);
    if (stringOf(entry, MaskedKey) == fieldText)
        return {stringOf(entry, ClearKey).value_or(QString()), badgeFor(entry)};
    return {fieldText, Badge::LeaveAsItIs};
}

QString TSWindowListStore::trimmedOfBlanksAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QVariant TSWindowListStore::maskedForLog(const QVariant& windowList) {
    if (!windowList.isValid())
        return windowList;
    // What does not have the list's form may hold identifiers anywhere.
    if (!platform::isDictionary(windowList))
        return QStringLiteral("(not a window list)");
    QVariantMap windows = windowList.toMap();
    for (QVariant& array : windows) {
        if (!isWellFormedArray(array)) {
            array = QStringLiteral("(not a window's array)");
            continue;
        }
        QVariantList elements = array.toList();
        for (QVariant& element : elements) {
            QVariantMap bySession = element.toMap();
            for (QVariant& value : bySession) {
                QVariantMap sessionEntry = value.toMap();
                const QVariant clear = sessionEntry.value(ClearKey);
                if (platform::isString(clear))
                    sessionEntry.insert(ClearKey, QuarkUtil::maskCustomerCorvanaIDWithCustomerID(clear.toString()));
                else
                    sessionEntry.remove(ClearKey);
                value = sessionEntry;
            }
            element = bySession;
        }
        array = elements;
    }
    return windows;
}

} // namespace tessera
