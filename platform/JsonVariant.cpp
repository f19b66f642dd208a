#include "platform/JsonVariant.h"

#include <QVariantList>
#include <QVariantMap>

QVariant variantFromJson(const nlohmann::json& json)
{
    using Type = nlohmann::json::value_t;
    switch (json.type()) {
    case Type::boolean:
        return json.get<bool>();
    case Type::number_unsigned:
        return QVariant::fromValue(json.get<quint64>());
    case Type::number_integer:
        return QVariant::fromValue(json.get<qint64>());
    case Type::number_float:
        return json.get<double>();
    case Type::string:
        return QString::fromStdString(json.get_ref<const std::string&>());
    case Type::array: {
        QVariantList list;
        list.reserve(qsizetype(json.size()));
        for (const auto& element : json)
            list.append(variantFromJson(element));
        return list;
    }
    case Type::object: {
        QVariantMap map;
        for (auto it = json.begin(); it != json.end(); ++it)
            map.insert(QString::fromStdString(it.key()), variantFromJson(it.value()));
        return map;
    }
    default:
        return {};
    }
}
