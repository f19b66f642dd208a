#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QIODevice;

// Reads an XML property list: dict becomes QVariantMap, array QVariantList, string QString,
// integer qint64, real double, true/false bool, date QDateTime and data QByteArray.
// Absent when the file cannot be read or is no well-formed property list; error says why.
std::optional<QVariant> readPropertyList(const QString& path, QString* error = nullptr);
// The same from a device open for reading.
std::optional<QVariant> readPropertyList(QIODevice& device, QString* error = nullptr);
