#pragma once

// The journal of the fake upload and capture services: one line per call the
// service received, "<pid> <selector> <arguments as compact JSON>", appended
// to the file named by the service's first argument.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QVariantList>

namespace lintel_test {

struct JournalEntry {
    qint64 pid = 0;
    QString selector;
    QVariantList arguments;
};

inline void appendToJournal(const QString& path, qint64 pid, const QString& selector, const QVariantList& arguments) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact);
    file.write(QString::number(pid).toUtf8() + ' ' + selector.toUtf8() + ' ' + json + '\n');
}

inline QList<JournalEntry> readJournal(const QString& path) {
    QList<JournalEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast();  // empty, or a line still being written
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3)
            continue;
        const QByteArray json = line.mid(parts[0].size() + parts[1].size() + 2);
        entries.append({parts[0].toLongLong(), QString::fromUtf8(parts[1]),
                        QJsonDocument::fromJson(json).array().toVariantList()});
    }
    return entries;
}

// The entries of one selector.
inline QList<JournalEntry> journalEntries(const QString& path, const QString& selector) {
    QList<JournalEntry> matching;
    for (const JournalEntry& entry : readJournal(path))
        if (entry.selector == selector)
            matching.append(entry);
    return matching;
}

} // namespace lintel_test
