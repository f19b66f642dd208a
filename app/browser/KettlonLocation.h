#pragma once

#include "platform/Bundle.h"

#include <QString>

#include <optional>

// The resolved path (links followed) of the tool "Kettlon" among the resources of bundle;
// absent without a bundle or when the bundle holds no such file.
std::optional<QString> kettlonPathIn(const std::optional<Bundle>& bundle);

// The same for the bundle of the running program.
std::optional<QString> kettlonPathOfRunningProgram();
