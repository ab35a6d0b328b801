#include "testing/MediaProbe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>

namespace testing_support {

namespace {

struct WholeBoxes {
    int fragments = 0;
    qint64 end = 0;  // where the last whole box (a fragment: its mdat) ends
    qint64 size = 0;
};

WholeBoxes wholeBoxes(const QString& path) {
    WholeBoxes whole;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return whole;
    whole.size = file.size();
    bool inFragment = false;
    qint64 at = 0;
    // Top-level boxes: a 32-bit size (1: a 64-bit size follows the type) and a type.
    while (at + 8 <= whole.size) {
        file.seek(at);
        const QByteArray head = file.read(16);
        qint64 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        if (length == 1 && head.size() == 16)
            length = qint64(qFromBigEndian<quint64>(head.constData() + 8));
        if (length < 8 || at + length > whole.size)
            break;  // cut off, or not a box
        at += length;
        if (type == "moof") {
            inFragment = true;
            continue;
        }
        if (type == "mdat" && inFragment)
            ++whole.fragments, inFragment = false;
        if (!inFragment)
            whole.end = at;
    }
    return whole;
}

} // namespace

int completeFragments(const QString& path) {
    return wholeBoxes(path).fragments;
}

qint64 bytesAfterWholeBoxes(const QString& path) {
    const WholeBoxes whole = wholeBoxes(path);
    return whole.size - whole.end;
}

std::optional<ProbedVideo> probeVideo(const QString& path, QString* problem) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,codec_tag_string,width,height,nb_read_frames:format=format_name,duration"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    const bool finished = probe.waitForFinished(60000);
    const QByteArray errors = probe.readAllStandardError();
    if (!finished || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        if (problem)
            *problem = QStringLiteral("ffprobe failed: ") + QString::fromUtf8(errors) + probe.errorString();
        return std::nullopt;
    }
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();
    if (streams.isEmpty()) {
        if (problem)
            *problem = QStringLiteral("no video stream: ") + QString::fromUtf8(errors);
        return std::nullopt;
    }
    const QJsonObject stream = streams.first().toObject();
    const QJsonObject format = root.value(QLatin1String("format")).toObject();
    ProbedVideo video;
    video.formatName = format.value(QLatin1String("format_name")).toString();
    video.duration = format.value(QLatin1String("duration")).toString().toDouble();
    video.codecName = stream.value(QLatin1String("codec_name")).toString();
    video.codecTag = stream.value(QLatin1String("codec_tag_string")).toString();
    video.width = stream.value(QLatin1String("width")).toInt();
    video.height = stream.value(QLatin1String("height")).toInt();
    video.frameCount = stream.value(QLatin1String("nb_read_frames")).toString().toLongLong();
    if (problem)
        *problem = QString::fromUtf8(errors);
    return video;
}

bool concatenateFiles(const QStringList& parts, const QString& path) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString& part : parts) {
        QFile in(part);
        if (!in.open(QIODevice::ReadOnly) || out.write(in.readAll()) < 0)
            return false;
    }
    return true;
}

} // namespace testing_support
