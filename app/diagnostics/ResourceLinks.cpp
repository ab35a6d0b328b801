#include "app/diagnostics/ResourceLinks.h"

#include "app/foundation/LocalizedText.h"

#include "platform/Value.h"

namespace tessera {

namespace {

const QString DefaultLane = QStringLiteral("Bastion");

// The knowledge-base articles the page names in its own words; the article
// numbers are the deployment's.
struct KnownTitle {
    const char* title;
    const char* key;
};
constexpr KnownTitle ResourceTitles[] = {
    {"Tessera/Outpost Cantor", "LOC_TesseraOutpostCantor"},
    {"KB0011 - Sharing screens with Tessera", "LOC_ShareScreens"},
    {"KB0012 - Getting help with Outpost", "LOC_OutpostHelp"},
    {"KB0013 - Getting help with Tessera", "LOC_TesseraHelp"},
    {"KB0014 - Gathering Outpost and Tessera crash reports and logs", "LOC_MurmurOutpostTSCrash"},
};
constexpr KnownTitle FeedbackTitles[] = {
    {"Report Issue - Submit a Deskwise Ticket", "LOC_ReportIsuse"},
    {"Provide feedback on Murmur", "LOC_SubmitIdea"},
};

} // namespace

QString laneFromHostApplication(const std::optional<QString>& hostApplication) {
    if (!hostApplication || *hostApplication == DefaultLane)
        return DefaultLane;
    const qsizetype blank = hostApplication->indexOf(QLatin1Char(' '));
    if (blank < 0)
        return DefaultLane;
    return hostApplication->mid(blank + 1);
}

QString resourceTitleText(const QString& title) {
    for (const KnownTitle& known : ResourceTitles)
        if (title.compare(QLatin1String(known.title), Qt::CaseInsensitive) == 0)
            return localizedText(QLatin1String(known.key));
    return title;
}

QString feedbackTitleText(const QString& title) {
    for (const KnownTitle& known : FeedbackTitles)
        if (title == QLatin1String(known.title))
            return localizedText(QLatin1String(known.key));
    return title;
}

QUrl resourceLinkToOpen(const QString& link, qsizetype row, const QString& lane) {
    QUrl url(link);
    if (row == 0 || lane == DefaultLane)
        return url;
    url.setScheme(QStringLiteral("Quillet") + lane);
    return url;
}

QList<ArticleEntry> articleEntries(const QVariant& articleConfig) {
    QList<ArticleEntry> entries;
    for (const QVariant& item : articleConfig.toList()) {
        const QVariantMap article = item.toMap();
        const QVariant title = article.value(QStringLiteral("configTitle"));
        const QVariant link = article.value(QStringLiteral("configLink"));
        entries.append({platform::isString(title) ? title.toString() : QString(), platform::isString(link) ? link.toString() : QString()});
    }
    return entries;
}

} // namespace tessera
