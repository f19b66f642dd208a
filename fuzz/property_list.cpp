// The XML property-list reader of the bundle's Info.plist and user-agent list: any bytes are
// read into a value or refused with a reason.
#include "fuzz/FuzzSupport.h"
#include "platform/PropertyList.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes = fuzzInput(data, size);
    QBuffer device(&bytes);
    FUZZ_CHECK(device.open(QIODevice::ReadOnly));
    QString error;
    const std::optional<QVariant> value = readPropertyList(device, &error);
    FUZZ_CHECK(value.has_value() || !error.isEmpty());
    return 0;
}
