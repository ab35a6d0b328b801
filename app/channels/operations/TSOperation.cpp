/*
 * Turns a message or event into the operation that handles it and keeps operations alive while
 * they are in use. A message is first matched by transaction id against the live list, and only
 * without a match does a bundle table name a class for the registry to make. The live list holds a
 * shared pointer to each listed operation until its answer arrives, finish drops it or a test
 * resets it. Locks nest in one order, the list's mutex and then an operation's own, as the search
 * reads txtID while holding the list.
 */
#include "app/channels/operations/TSOperation.h"

#include "app/channels/operations/OperationSupport.h"
#include "app/foundation/Composition.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include <QHash>

#include <algorithm>

namespace tessera {

void registerBuiltInOperationClasses();

namespace {

struct LiveOperations {
    platform::Mutex mutex;
    std::vector<std::shared_ptr<TSOperation>> operations TESSERA_GUARDED_BY(mutex);
};

LiveOperations& liveList() {
    static LiveOperations list;
    return list;
}

// Each class name is in at most one of the two tables, because registering in one removes it from
// the other.
struct OperationClasses {
    platform::Mutex mutex;
    // A class is made either on its own or with the neighbours.
    QHash<QString, TSOperation::Factory> factories TESSERA_GUARDED_BY(mutex);
    QHash<QString, TSOperation::NeighbourFactory> neighbourFactories TESSERA_GUARDED_BY(mutex);
};

Composition<OperationNeighbours> composition("The operations were used before main composed them");

OperationClasses& operationClasses() {
    static OperationClasses classes;
    return classes;
}

void ensureBuiltInClasses() {
    static std::once_flag once;
    std::call_once(once, [] { registerBuiltInOperationClasses(); });
}

// The class name that a bundle table holds for the key; read afresh each time.
QString classNameInTable(const QString& table, const QString& key) {
    // A null key stands for a message without an id. A missing table, a missing entry and an entry
    // that is not a string also give an empty name, for which no operation is made.
    if (key.isNull())
        return {};
    const auto mapping = platform::Bundle::main().dictionaryForResource(table);
    if (!mapping)
        return {};
    const QVariant name = mapping->value(key);
    return platform::isString(name) ? name.toString() : QString();
}

void appendLive(const std::shared_ptr<TSOperation>& operation) {
    LiveOperations& list = liveList();
    platform::MutexLock lock(list.mutex);
    list.operations.push_back(operation);
}

// User data that is not a map, or an id that is not a string, gives an empty transaction, which
// findListed never matches.
QString transactionOf(const QVariant& userData) {
    const QVariant guid = userData.toMap().value(hostmessage::TxnGuidKey);
    return platform::isString(guid) ? guid.toString() : QString();
}

// The first listed operation with the transaction id, taken off the list when `take`.
std::shared_ptr<TSOperation> findListed(const QString& transaction, bool take) {
    // Operations without a transaction have an empty txtID, so without this test a message with no
    // id would be given to the first of them.
    if (transaction.isEmpty())
        return nullptr;
    LiveOperations& list = liveList();
    platform::MutexLock lock(list.mutex);
    const auto found = std::find_if(list.operations.begin(), list.operations.end(), [&](const auto& operation) {
        return operation->txtID() == transaction;
    });
    if (found == list.operations.end())
        return nullptr;
    // Copied before the erase, since the list may hold the last reference.
    auto operation = *found;
    if (take)
        list.operations.erase(found);
    return operation;
}

} // namespace

// A message whose transaction "A1" belongs to a listed operation goes to that operation, whatever
// its message id. The operation leaves the list, so from then on the list no longer keeps it
// alive. A newly made operation is added to the list instead.
std::shared_ptr<TSOperation> TSOperation::operationWithID(const QString& messageId, const QVariant& userData) {
    TS_LOG_FUNCTION("+[TSOperation operationWithID:withUserData:]");
    TS_LOG_INFO("Operation ID=%@, operation data=%@", messageId.isNull() ? QVariant() : QVariant(messageId),
                loggable(userData));

    auto operation = findListed(transactionOf(userData), true);
    if (!operation) {
        operation = instanceOfClassNamed(classNameInTable(QStringLiteral("OperationMapping"), messageId));
        if (operation)
            appendLive(operation);
    }
    if (operation)
        operation->setUserData(userData);
    return operation;
}

// Makes a new operation for each event; transactions are not searched. The user data is set before
// listing, so whoever finds the operation in the list sees it complete.
std::shared_ptr<TSOperation> TSOperation::eventOperationWithID(const QString& eventType, const QVariant& userData) {
    auto operation = instanceOfClassNamed(classNameInTable(QStringLiteral("EventMapping"), eventType));
    if (!operation)
        return nullptr;
    operation->setUserData(userData);
    appendLive(operation);
    return operation;
}

// A look only: the operation stays listed and its user data is unchanged.
std::shared_ptr<TSOperation> TSOperation::getOperationWithUserData(const QVariant& userData) {
    return findListed(transactionOf(userData), false);
}

std::optional<OperationNeighbours> TSOperation::composeWith(std::optional<OperationNeighbours> neighbours) {
    return composition.compose(std::move(neighbours));
}

OperationNeighbours TSOperation::factoryNeighbours() {
    return composition.current();
}

void TSOperation::registerOperationClass(const QString& className, Factory factory) {
    OperationClasses& classes = operationClasses();
    platform::MutexLock lock(classes.mutex);
    classes.neighbourFactories.remove(className);
    classes.factories.insert(className, std::move(factory));
}

void TSOperation::registerOperationClass(const QString& className, NeighbourFactory factory) {
    OperationClasses& classes = operationClasses();
    platform::MutexLock lock(classes.mutex);
    // instanceOfClassNamed prefers a plain factory, so one left here would win over the newer
    // neighbour factory.
    classes.factories.remove(className);
    classes.neighbourFactories.insert(className, std::move(factory));
}

std::shared_ptr<TSOperation> TSOperation::instanceOfClassNamed(const QString& className) {
    if (className.isEmpty())
        return nullptr;
    // Runs before the registry mutex is taken, so that the registration can call
    // registerOperationClass, which locks it.
    ensureBuiltInClasses();
    Factory factory;
    NeighbourFactory neighbourFactory;
    {
        OperationClasses& classes = operationClasses();
        platform::MutexLock lock(classes.mutex);
        // Both are copied out and called after the lock ends, so a factory may itself use the
        // registry. An unknown name gives two empty functions and a null result.
        factory = classes.factories.value(className);
        neighbourFactory = classes.neighbourFactories.value(className);
    }
    if (factory)
        return factory();
    // The neighbours are fetched only for classes that take them, so a plain factory works before
    // anything is composed.
    return neighbourFactory ? neighbourFactory(factoryNeighbours()) : nullptr;
}

std::vector<std::shared_ptr<TSOperation>> TSOperation::liveOperations() {
    LiveOperations& list = liveList();
    platform::MutexLock lock(list.mutex);
    // A copy, so callers can walk it without the lock while the operations in it stay alive.
    return list.operations;
}

void TSOperation::resetForTesting() {
    std::vector<std::shared_ptr<TSOperation>> released;
    LiveOperations& list = liveList();
    {
        platform::MutexLock lock(list.mutex);
        // Emptied by swapping, so that the operations are destroyed after the lock is released; a
        // destructor that used the list would otherwise deadlock.
        released.swap(list.operations);
    }
}

TSOperation::TSOperation() = default;

TSOperation::TSOperation(OperationNeighbours neighbours) : neighbours_(std::move(neighbours)) {}

TSOperation::~TSOperation() = default;

// The base does nothing and does not call the handler; subclasses supply the work.
void TSOperation::excecuteWithCompletionHandler(CompletionHandler) {}

QVariant TSOperation::userData() const {
    platform::MutexLock lock(mutex_);
    return userData_;
}

void TSOperation::setUserData(const QVariant& userData) {
    platform::MutexLock lock(mutex_);
    userData_ = userData;
}

QString TSOperation::txtID() const {
    platform::MutexLock lock(mutex_);
    return txtID_;
}

void TSOperation::setTxtID(const QString& txtID) {
    platform::MutexLock lock(mutex_);
    txtID_ = txtID;
}

TSOperation::CompletionHandler TSOperation::requestBlock() const {
    platform::MutexLock lock(mutex_);
    // Returns a copy, so the caller runs the block without holding mutex_.
    return requestBlock_;
}

void TSOperation::setRequestBlock(CompletionHandler block) {
    platform::MutexLock lock(mutex_);
    requestBlock_ = std::move(block);
}

QVariantMap TSOperation::message() const {
    return userData().toMap();
}

// An operation with a transaction id stays listed, as its answer is still to come and
// operationWithID will take it off. Without one it is removed here, and a second call finds
// nothing. Removal may destroy this object on return, so a caller must not use it afterwards
// unless it holds its own reference.
void TSOperation::finish() {
    if (!txtID().isEmpty())
        return;
    std::shared_ptr<TSOperation> released;  // may be the last reference: dropped outside the lock
    LiveOperations& list = liveList();
    platform::MutexLock lock(list.mutex);
    const auto found = std::find_if(list.operations.begin(), list.operations.end(),
                                    [this](const auto& operation) { return operation.get() == this; });
    if (found != list.operations.end()) {
        released = std::move(*found);
        list.operations.erase(found);
    }
}

} // namespace tessera
