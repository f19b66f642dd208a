#pragma once

#include <QString>

// What the system log may say of what was handed over (and a sheet that lists refused
// addresses, which names them the same way).
namespace LogText {

// An address as the log names it: without its query, its fragment and any user or password
// in it, which may be secrets (tokens, signatures, logins). Also for a text that is no usable
// address, which loses the same parts as far as they can be told.
QString address(const QString& address);

} // namespace LogText
