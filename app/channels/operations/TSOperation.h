#pragma once

// The base of every operation that a host message or an application-made
// request becomes, and their factory: by message id through the bundle table
// "OperationMapping", by event type through "EventMapping", each naming an
// operation class that is made by name from the class registry.
//
// The application's composition gives the factory the operations' neighbours
// once (composeWith); it hands them to each operation it makes.
//
// The factory keeps the process-wide list of live operations. An operation
// that asks the host something sets its transaction id (txtID) to a new GUID
// and sends it as TXN_GUID; it stays listed until the host's answer with the
// same TXN_GUID comes through operationWithID, which takes it off the list and
// gives it the answer as its userData. Every other operation leaves the list
// once it has finished (finish()). The list has a lock; handlers are called
// outside it.
//
// It is used from any thread: what its lock guards is marked so, and read
// and written only under it.

#include "app/channels/operations/OperationNeighbours.h"
#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessera {

class TSOperation : public std::enable_shared_from_this<TSOperation> {
public:
    // A result or none, and an error or none.
    using CompletionHandler = std::function<void(const QVariant& result, const platform::OptionalError& error)>;
    using Factory = std::function<std::shared_ptr<TSOperation>()>;
    // The factory of a class that takes the neighbours.
    using NeighbourFactory = std::function<std::shared_ptr<TSOperation>(const OperationNeighbours& neighbours)>;

    // Gives the factory the neighbours it hands to each operation it makes
    // and returns those it had (tests put them back).
    static std::optional<OperationNeighbours> composeWith(std::optional<OperationNeighbours> neighbours);
    // The neighbours the factory hands out; making an operation that takes
    // them before they are composed stops the program.
    static OperationNeighbours factoryNeighbours();

    // The operation for a message: the first listed operation whose txtID
    // equals the message's TXN_GUID (taken off the list), or else a new one of
    // the class that OperationMapping names for the message id (listed); none
    // when there is neither. Its userData becomes the message.
    static std::shared_ptr<TSOperation> operationWithID(const QString& messageId, const QVariant& userData);
    // A new listed operation of the class that EventMapping names for the
    // event type, with the message as userData; none when there is none.
    static std::shared_ptr<TSOperation> eventOperationWithID(const QString& eventType, const QVariant& userData);
    // The first listed operation whose txtID equals the message's TXN_GUID.
    static std::shared_ptr<TSOperation> getOperationWithUserData(const QVariant& userData);

    // The class registry: the operation classes by name. The classes of this
    // library are registered on first use; others register themselves.
    static void registerOperationClass(const QString& className, Factory factory);
    static void registerOperationClass(const QString& className, NeighbourFactory factory);
    // A new instance of the class, or none for a name the registry lacks.
    static std::shared_ptr<TSOperation> instanceOfClassNamed(const QString& className);

    // The live operations in list order (tests and diagnostics).
    static std::vector<std::shared_ptr<TSOperation>> liveOperations();
    // Empties the live list (tests).
    static void resetForTesting();

    TSOperation();
    explicit TSOperation(OperationNeighbours neighbours);
    virtual ~TSOperation();
    TSOperation(const TSOperation&) = delete;
    TSOperation& operator=(const TSOperation&) = delete;

    // Performs the operation. The base does nothing and calls no handler.
    virtual void excecuteWithCompletionHandler(CompletionHandler handler);

    QVariant userData() const;
    void setUserData(const QVariant& userData);
    QString txtID() const;
    void setTxtID(const QString& txtID);
    CompletionHandler requestBlock() const;
    void setRequestBlock(CompletionHandler block);

protected:
    // What the factory handed in; only operations made with neighbours ask.
    const OperationNeighbours& neighbours() const { return *neighbours_; }
    // userData as a dictionary (empty when it is none).
    QVariantMap message() const;
    // The operation's work is done: it leaves the live list, unless it awaits
    // the host's answer to a request it sent (its txtID is set).
    void finish();

private:
    const std::optional<OperationNeighbours> neighbours_;
    mutable platform::Mutex mutex_;
    QVariant userData_ TESSERA_GUARDED_BY(mutex_);
    QString txtID_ TESSERA_GUARDED_BY(mutex_);
    CompletionHandler requestBlock_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
