#include "HeaderFields.h"

#include <algorithm>

namespace platform::http {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

HeaderFields::HeaderFields(std::initializer_list<Field> fields) {
    for (const Field& field : fields)
        setValue(field.first, field.second);
}

void HeaderFields::setValue(const QString& name, const QString& value) {
    if (value.isNull()) {
        remove(name);
        return;
    }
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (sameName(it->first, name)) {
            it->second = value;
            fields_.erase(std::remove_if(it + 1, fields_.end(), [&](const Field& f) { return sameName(f.first, name); }),
                          fields_.end());
            return;
        }
    }
    fields_.append({name, value});
}

void HeaderFields::append(const QString& name, const QString& value) {
    fields_.append({name, value});
}

void HeaderFields::remove(const QString& name) {
    fields_.removeIf([&](const Field& f) { return sameName(f.first, name); });
}

bool HeaderFields::contains(const QString& name) const {
    return std::any_of(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, name); });
}

QString HeaderFields::value(const QString& name) const {
    QString joined;
    for (const Field& field : fields_) {
        if (!sameName(field.first, name))
            continue;
        if (joined.isNull())
            joined = field.second;
        else
            joined += QStringLiteral(", ") + field.second;
    }
    return joined;
}

QVariantMap HeaderFields::toMap() const {
    QVariantMap map;
    QList<QString> order;
    for (const Field& field : fields_) {
        const auto known = std::find_if(order.begin(), order.end(), [&](const QString& n) { return sameName(n, field.first); });
        if (known == order.end())
            order.append(field.first);
    }
    for (const QString& name : order)
        map.insert(name, value(name));
    return map;
}

} // namespace platform::http
