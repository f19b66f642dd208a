#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Arrays and objects nested deeper than this are refused: no file of ours comes near it, and
// a limit keeps a hostile or damaged file from exhausting the stack of whatever walks the
// value later (copying, comparing, writing and destroying a QVariant all recurse).
inline constexpr int maxJsonNestingDepth = 200;

// Parses JSON text straight into a QVariant that keeps every number exactly: unsigned JSON
// integers become quint64, negative ones qint64 (but -0, a negative zero, a double), objects
// QVariantMap, arrays QVariantList.
// Neither the parse nor the building recurses. Absent when the text is not valid JSON
// (UTF-8 included) or nests more than maxDepth arrays and objects; problem then says which,
// as "not valid JSON" or "nested more than N levels deep".
std::optional<QVariant> variantFromJsonText(const QByteArray& text, QString* problem = nullptr,
                                            int maxDepth = maxJsonNestingDepth);
