#pragma once

#include <QVariant>

#include <nlohmann/json.hpp>

// Conversions between JSON values and QVariants that keep every number exactly: unsigned
// JSON integers become quint64, negative ones qint64, and back.
QVariant variantFromJson(const nlohmann::json& json);
nlohmann::json jsonFromVariant(const QVariant& value);
