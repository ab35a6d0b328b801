#pragma once

// The stand-ins made hostile, by command: what a server that lies, stalls or
// overflows sends instead of its answer, for one operation of the web
// service, the server events' long poll, or the storage service.
//
//   hostile <operation code>|poll|storage overflow   the answer's status and
//                        headers, then 40 MB of a chunked body that never ends
//                        as JSON
//   hostile <...> stall  the answer one byte a second
//   hostile <...> malformed  the answer's first half only, whole and at once
//   hostile <...> empty  the answer's status and headers, with no body
//   hostile <...> off    the answer as it is
// (A reply that lies about its kinds is the "reply" command's:
// reply 500 {"responseCode":"zero",...}.) Any thread may call it.

#include "testing/http/HttpServer.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace standins {

class Hostility {
public:
    using Reply = testing_support::HttpServer::Reply;

    // A "hostile" command; false when the line is not one, and then nothing changed.
    bool command(const QString& line);
    // The reply as it goes out for that target (an operation code, "poll" or
    // "storage"; empty for anything else).
    Reply apply(const QString& target, Reply reply) const;

private:
    enum class Way { Overflow, Stall, Malformed, Empty };
    mutable std::mutex mutex_;
    QHash<QString, Way> ways_;
};

} // namespace standins
