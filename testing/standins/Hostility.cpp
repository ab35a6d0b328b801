#include "testing/standins/Hostility.h"

#include <QRegularExpression>

#include <chrono>

namespace standins {

namespace {

using namespace std::chrono_literals;

// More than any limit of the programs (a document is 16 MB).
constexpr int OverflowMegabytes = 40;

} // namespace

bool Hostility::command(const QString& line) {
    static const QRegularExpression shape(QStringLiteral("^hostile (\\d+|poll|storage) (overflow|stall|malformed|empty|off)$"));
    const auto match = shape.match(line.simplified());
    if (!match.hasMatch())
        return false;
    const QString target = match.captured(1);
    const QString way = match.captured(2);
    std::lock_guard lock(mutex_);
    if (way == u"off")
        ways_.remove(target);
    else if (way == u"overflow")
        ways_.insert(target, Way::Overflow);
    else if (way == u"stall")
        ways_.insert(target, Way::Stall);
    else
        ways_.insert(target, way == u"malformed" ? Way::Malformed : Way::Empty);
    return true;
}

Hostility::Reply Hostility::apply(const QString& target, Reply reply) const {
    Way way;
    {
        std::lock_guard lock(mutex_);
        const auto found = ways_.constFind(target);
        if (target.isEmpty() || found == ways_.constEnd())
            return reply;
        way = *found;
    }
    QByteArray body = reply.body;
    for (const auto& piece : reply.pieces)
        body += piece.bytes;
    reply.body.clear();
    reply.pieces.clear();
    reply.file.clear();
    reply.headers.removeIf([](const auto& field) { return field.first.compare("Content-Length", Qt::CaseInsensitive) == 0; });
    if (way == Way::Malformed || way == Way::Empty) {
        // Whole and at once: the answer's first half, which no reader can
        // parse, or nothing at all.
        reply.body = way == Way::Malformed ? body.left(std::max<qsizetype>(1, body.size() / 2)) : QByteArray();
        return reply;
    }
    if (way == Way::Overflow) {
        // The answer begins as it would, and goes on past every limit.
        reply.chunked = true;
        reply.pieces.push_back({body.left(body.lastIndexOf('}') > 0 ? body.lastIndexOf('}') : body.size()) + ",\"pad\":\"", 0ms});
        const QByteArray megabyte(1 << 20, 'x');
        for (int i = 0; i < OverflowMegabytes; ++i)
            reply.pieces.push_back({megabyte, 0ms});
        return reply;
    }
    // One byte a second: never idle, never done in any time a program waits.
    if (body.isEmpty())
        body = "{}";
    for (qsizetype i = 0; i < body.size(); ++i)
        reply.pieces.push_back({body.mid(i, 1), i == 0 ? 0ms : 1000ms});
    return reply;
}

} // namespace standins
