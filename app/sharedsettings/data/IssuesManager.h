#pragma once

// The known issues of one result screen: asks the web service (api 6052) which
// known issue applies to the customer's device and case, or answers from the
// built-in "IssueJsonConfiguration" resource while any value is stored under
// the user default "sstIssueServerResponse", and holds the issue that the
// result screen marks. Owned by a shared_ptr: a pending request keeps it.

#include "app/sharedsettings/data/IssueModels.h"
#include "app/sharedsettings/data/TSBaseViewModel.h"

#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class TSBaseShareSessionModel;

class IssuesManager : public TSBaseViewModel {
public:
    using Completion =
        std::function<void(const std::optional<IssuesServerObject>& reply, const platform::OptionalError& error)>;

    // The last reply decoded from the server.
    std::optional<IssuesServerObject> issuesConfigResponse() const;
    void setIssuesConfigResponse(const std::optional<IssuesServerObject>& response);
    // The issue that the result screen marks; its user writes it.
    std::optional<IssueHighlightObject> issuesConfig() const;
    void setIssuesConfig(const std::optional<IssueHighlightObject>& issue);

    // Sends the request built from the session's initiation details and host
    // details and the device's model and version; the completion runs at most
    // once, on the channel's reply queue (on the caller's thread for the
    // built-in reply), with the decoded reply or with the error. It is not run
    // when the built-in reply is missing or unreadable, or when there is no
    // web-service channel.
    void fetchIssues(const std::shared_ptr<TSBaseShareSessionModel>& session, const QVariantMap& userSettings,
                     Completion completion);

private:
    void answerFromBuiltInReply(const Completion& completion) const;
    void handleReply(const QVariant& reply, const platform::OptionalError& error, const Completion& completion);

    mutable platform::Mutex issuesMutex_;
    std::optional<IssuesServerObject> issuesConfigResponse_ TESSERA_GUARDED_BY(issuesMutex_);
    std::optional<IssueHighlightObject> issuesConfig_ TESSERA_GUARDED_BY(issuesMutex_);
};

} // namespace tessera
