#pragma once

#include <QString>

// Small operations on local file paths, shared by the engine and the controller.
namespace Paths {

// The text after the last "." of the path's last component; empty when it holds none.
QString extensionOf(const QString& path);

// "~" alone or before a "/" stands for the home folder; "~name" is left as written.
QString expandHome(const QString& path);

} // namespace Paths
