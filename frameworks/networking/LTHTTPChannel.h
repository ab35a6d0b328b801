#pragma once

#include "LTCommunicationChannel.h"
#include "LTHTTPServiceDelegate.h"

#include "platform/http/Response.h"

#include <QMetaType>

#include <memory>

class LTHTTPService;

// A channel that turns a request dictionary into one HTTP request with JSON in
// and out, sent through its own LTHTTPService.
class LTHTTPChannel : public LTCommunicationChannel,
                      public LTHTTPServiceDelegate,
                      public std::enable_shared_from_this<LTHTTPChannel> {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.corvana.Lintel.LTHTTPChannel");
    enum ErrorCode : qint64 {
        MissingURLError = 2,
        // "httpBody" is neither a dictionary that JSON can hold, data nor text.
        InvalidBodyError = 3,
        // "httpMethod" is not one of the method numbers 0-3.
        InvalidMethodError = 4,
    };

    // The channel is its service's delegate.
    static std::shared_ptr<LTHTTPChannel> create();
    ~LTHTTPChannel() override;

    // Keys: "httpURL" (text, required); "httpBody" (a dictionary goes as its
    // JSON text, data and text as they are); "httpMethod" (0 "GET", 1 "POST",
    // 2 "PUT", 3 "DELETE"; GET when absent); "httpHeaders" (header fields over
    // "Content-Type: application/json"). The handler gets {"httpResponse": the
    // response (platform::http::Response), "responseDict": the parsed body} with
    // what there is, and the request's error; it runs on the request's thread.
    // A request that cannot be made is answered at once with an error.
    void sendData(const QVariant& data, ResponseHandler handler) override;

    // Kept; nothing calls them.
    void listenWithBlock(ListenBlock block) override;
    void startWithBlock(CompletionHandler block);
    void stopWithBlock(CompletionHandler block) override;

    std::shared_ptr<LTHTTPService> httpServiceObject() const;

private:
    LTHTTPChannel();

    std::shared_ptr<LTHTTPService> httpService_;
    struct Blocks;
    std::unique_ptr<Blocks> blocks_;
};

