#pragma once

#include "app/download/DMFile.h"
#include "platform/Details.h"

#include <QString>

// What the user reads about a failed download: first one plain sentence that names the file and
// what happened ("gone.bin: the server answered 404 Not Found"), then the details the failure
// carries, as the sheets and notices have always listed them.
namespace FailureText {

// Whether Start can resume the failed item from the bytes on disk: the failure was one that
// may pass (the network, a busy server), so its partial file was kept.
bool resumable(const DMFile& item);

// partialKept: the bytes downloaded so far are still on disk, so Start resumes from them.
QString sentence(const DMFile& item, bool partialKept);

// "Domain: …", "Code: …", "Message: …", then each of extra as "Key: value", one a line.
QString details(const DownloadError& error, const Details& extra);

// The sentence, a blank line, the details of the item's failure.
QString message(const DMFile& item, const Details& extra, bool partialKept);

} // namespace FailureText
