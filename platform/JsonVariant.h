#pragma once

#include <QVariant>

#include <nlohmann/json.hpp>

// A parsed JSON value as a QVariant that keeps every number exactly: unsigned JSON integers
// become quint64, negative ones qint64.
QVariant variantFromJson(const nlohmann::json& json);
