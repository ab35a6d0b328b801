// What the diagnostics window's pages read from outside: the local
// diagnostics agent's status dictionaries and lists (as property lists) and
// the diagnostics tool's printed output. Nothing crashes, the progress stays
// between 0 and 100, and a path read from the output holds no white space.
#include "app/diagnostics/LogsStatusPresenter.h"
#include "app/diagnostics/ResourceLinks.h"
#include "app/diagnostics/TestingStatusPresenter.h"
#include "app/foundation/LocalizedText.h"
#include "platform/PropertyList.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool texts = (tessera::setLocalizedTextLookupForTesting([](const QString& key) { return key; }), true);
    (void)texts;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const tessera::SysDiagnoseOutcome outcome = tessera::parseSysDiagnoseOutput(QString::fromUtf8(bytes));
    for (const QChar c : outcome.path)
        if (c.isSpace())
            std::abort();

    const auto list = platform::readPropertyList(bytes);
    if (!list)
        return 0;
    const QVariantMap status = list->toMap();
    tessera::TestingStatusPresenter testing;
    tessera::LogsStatusPresenter logs;
    // Each status several times, as an agent repeating itself would.
    for (int round = 0; round < 5; ++round) {
        testing.present(status);
        logs.present(status);
        if (testing.percentage() < 0 || testing.percentage() > 100 || logs.percentage() < 0 || logs.percentage() > 100)
            std::abort();
    }
    for (const tessera::ArticleEntry& entry : tessera::articleEntries(status.value(QStringLiteral("articleConfig")))) {
        (void)tessera::resourceTitleText(entry.title);
        (void)tessera::resourceLinkToOpen(entry.link, 1, QStringLiteral("T"));
    }
    return 0;
}
