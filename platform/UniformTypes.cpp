#include "platform/UniformTypes.h"
#include "platform/Mutex.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

struct Declaration {
    QString identifier;
    QString tagClass;
    QStringList tags;
};

platform::Mutex declarationsMutex;

std::vector<Declaration> declarations TESSERA_GUARDED_BY(declarationsMutex);

} // namespace

QStringList UniformTypes::typesWithTag(const QString& tag, const QString& tagClass) {
    platform::MutexLock lock(declarationsMutex);
    QStringList found;
    for (const Declaration& declaration : declarations)
        if (declaration.tagClass == tagClass && declaration.tags.contains(tag, Qt::CaseInsensitive))
            found.append(declaration.identifier);
    return found;
}

void UniformTypes::declareType(const QString& identifier, const QString& tagClass, const QStringList& tags) {
    platform::MutexLock lock(declarationsMutex);
    declarations.push_back({identifier, tagClass, tags});
}

void UniformTypes::resetForTesting() {
    platform::MutexLock lock(declarationsMutex);
    declarations.clear();
}

} // namespace platform
