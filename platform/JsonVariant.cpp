#include "platform/JsonVariant.h"

#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

QVariant variantFromJson(const nlohmann::json& json) {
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

nlohmann::json jsonFromVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QVariantMap: {
        auto object = nlohmann::json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = jsonFromVariant(it.value());
        return object;
    }
    case QMetaType::QVariantHash: {
        auto object = nlohmann::json::object();
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            object[it.key().toStdString()] = jsonFromVariant(it.value());
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        auto array = nlohmann::json::array();
        for (const QVariant& element : value.toList())
            array.push_back(jsonFromVariant(element));
        return array;
    }
    default:
        return value.toString().toStdString();
    }
}
