// The local name of a download that the browser named not: taken from the address's last path
// segment, then cleaned and made unique as the intake does. Whatever the address, the name is
// one name (never empty, never a path) and the unique path stays in the download's folder.
#include "app/controller/core/LocalFileNames.h"
#include "fuzz/FuzzSupport.h"

#include <QSet>
#include <QStringDecoder>

namespace {
// A folder that does not exist, so that no candidate is found on this machine's disk.
const QString folder = QStringLiteral("/nonexistent-fuzz-folder/");
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString address = decoder(fuzzInput(data, size));
    if (decoder.hasError())
        return 0;

    const QString name = LocalFileNames::nameFromAddress(address);
    FUZZ_CHECK(!name.isEmpty());
    FUZZ_CHECK(!name.contains(u'/'));

    const QString cleaned = LocalFileNames::standardizeFile(name);
    FUZZ_CHECK(LocalFileNames::isFileName(cleaned));
    const QString path = folder + cleaned;
    FUZZ_CHECK(path.indexOf(u'/', folder.size()) < 0);
    // The path and the first two other candidates are taken by other listed downloads.
    QSet<QString> taken{path};
    const QString unique = LocalFileNames::uniqueLocalPath(path, [&taken](const QString& name) {
        if (taken.contains(name))
            return true;
        if (taken.size() >= 3)
            return false;
        taken.insert(name);
        return true;
    });
    FUZZ_CHECK(unique.startsWith(folder));
    FUZZ_CHECK(unique.indexOf(u'/', folder.size()) < 0);
    FUZZ_CHECK(unique != path);
    return 0;
}
