#pragma once

#include <QString>

#include <optional>

// The whole content of a file as text; absent when the file cannot be read or is not valid
// UTF-8, and then error (when given) says which.
std::optional<QString> readUtf8File(const QString& path, QString* error = nullptr);
