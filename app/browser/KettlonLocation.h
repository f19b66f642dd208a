#pragma once

#include "app/browser/BrowserIntegration.h"
#include "platform/Bundle.h"

#include <QString>

#include <optional>

// Where the bundle's programs for the browsers are.
//
// The resolved path (links followed) of the tool "Kettlon" among the resources of bundle;
// absent without a bundle or when the bundle holds no such file.
std::optional<QString> kettlonPathIn(const std::optional<Bundle>& bundle);

// The browsers' native-messaging host of bundle (resolved like Kettlon) and the folder of the
// templates of its manifests; absent when the bundle holds either not.
std::optional<BrowserIntegration::NativeHost> nativeHostIn(const std::optional<Bundle>& bundle);
