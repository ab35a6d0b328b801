#include "NSDictionaryJSONCategories.h"

#include "LintelLog.h"

#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Session.h"
#include "platform/http/SessionTask.h"

#include <QFile>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Loaded {
    platform::Mutex mutex;
    platform::ConditionVariable done;
    bool finished TESSERA_GUARDED_BY(mutex) = false;
    QByteArray data TESSERA_GUARDED_BY(mutex);  // null on failure
};

// The body of an HTTP(S) document, or null when it could not be loaded.
QByteArray loadOverHttp(const QString& url, double timeoutSeconds) {
    platform::http::Request request(url);
    request.setTimeoutInterval(timeoutSeconds);
    request.setMaximumResponseLength(platform::http::Request::DocumentLimit);
    auto loaded = std::make_shared<Loaded>();
    const auto task = platform::http::Session::shared()->dataTask(
        request, [loaded](const QByteArray& data, const std::optional<platform::http::Response>& response,
                          const platform::OptionalError& error) {
            platform::MutexLock lock(loaded->mutex);
            const bool ok = !error && response && response->statusCode() < 400;
            loaded->data = ok ? (data.isNull() ? QByteArray("") : data) : QByteArray();
            loaded->finished = true;
            loaded->done.notify_all();
        });
    task->resume();
    platform::MutexUniqueLock lock(loaded->mutex);
    // The time-out is an idle one; this bounds the whole load as well.
    const auto limit = std::chrono::milliseconds(qint64(timeoutSeconds * 2000));
    if (!loaded->done.wait_for(lock, limit, [&]() TESSERA_REQUIRES(loaded->mutex) { return loaded->finished; })) {
        lock.unlock();
        task->cancel();
        return {};
    }
    return loaded->data;
}

QByteArray loadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return data.isNull() ? QByteArray("") : data;
}

} // namespace

std::optional<QByteArray> NSDictionaryJSONCategories::toJSON(const QVariantMap& dictionary) {
    auto json = platform::writeJson(dictionary);
    if (!json.ok())
        return std::nullopt;
    return std::move(json).value();
}

QVariant NSDictionaryJSONCategories::jsonDataToDictionary(const QByteArray& data, platform::OptionalError* error) {
    if (data.isNull())
        return {};
    auto parsed = platform::parseJson(data);
    lintel::infoLog("+[NSDictionary(JSONCategories) jsonDataToDictionary:withError:]", __LINE__,
                    QStringLiteral("JSON Response Data Received"));
    if (!parsed.ok()) {
        if (error)
            *error = parsed.error();
        return {};
    }
    return std::move(parsed).value();
}

QVariant NSDictionaryJSONCategories::dictionaryWithContentsOfJSONURLString(const QString& urlString,
                                                                           double timeoutSeconds) {
    const QUrl url(urlString, QUrl::StrictMode);
    if (urlString.isEmpty() || !url.isValid())
        return {};
    QByteArray data;
    if (url.isLocalFile())
        data = loadFile(url.toLocalFile());
    else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        data = loadOverHttp(urlString, timeoutSeconds);
    if (data.isNull())
        return {};
    auto parsed = platform::parseJson(data);
    return parsed.ok() ? std::move(parsed).value() : QVariant();
}
