#pragma once

#include <QString>

#include <optional>

// The reason phrase of an HTTP/1.1 status code as RFC 2616 (section 6.1.1) spells it;
// absent for a code that the RFC does not list.
std::optional<QString> httpStatusText(int code);
