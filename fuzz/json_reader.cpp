// The JSON reader of the settings file and of every record read back: any text is either
// refused with a reason or read into a value that writes out and reads back as the same value.
#include "fuzz/FuzzSupport.h"
#include "platform/JsonVariant.h"
#include "platform/JsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QString problem;
    const std::optional<QVariant> value = variantFromJsonText(fuzzInput(data, size), &problem);
    FUZZ_CHECK(value.has_value() == problem.isEmpty());
    if (!value)
        return 0;

    const QByteArray written = jsonText(*value, JsonLayout::Compact);
    const std::optional<QVariant> again = variantFromJsonText(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *value);
    FUZZ_CHECK(jsonText(*again, JsonLayout::Compact) == written);
    FUZZ_CHECK(variantFromJsonText(jsonText(*value, JsonLayout::Indented)) == value);
    return 0;
}
