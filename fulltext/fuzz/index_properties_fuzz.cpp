// Reads arbitrary bytes as an index property stream, a "STR0" string table and a stored
// container: each must end in a clean exception or a result, never a crash.

#include "fulltext/cx_bits.h"
#include "fulltext/cx_dictionary.h"
#include "fulltext/cx_strings.h"
#include "fulltext/testsupport/string_resources.h"
#include "fulltext/ts_engine.h"

#include "platform/stream/value_reader.h"

#include <QBuffer>

#include <cstdint>
#include <exception>

namespace {
class FuzzEngine : public TtsEngine {
public:
    // Words are dropped, as the target uses the engine only to read index properties.
    void ProcessWord(QStringView) override {}
};
}  // namespace

// Each block gets the same bytes and has its own try, so input rejected by one reader still
// reaches the next. Only exceptions derived from std::exception count as a clean refusal; another
// type would escape and end the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        FuzzEngine engine;
        stream::ValueReader reader(bytes);
        int version = 0;
        engine.ReadIndexPropertiesFrom(reader, version);
    } catch (const std::exception&) {
    }
    try {
        fulltext::RegisterStringResource(QStringLiteral("FUZZ"), bytes);
        TCxStringResource table(QStringLiteral("FUZZ"));
        // Reached only when Open accepted the table. Ids that are absent give an empty text, those
        // present exercise the copying of the text.
        for (std::uint32_t id = 0; id < 8; ++id) table.GetString(id);
    } catch (const std::exception&) {
    }
    try {
        TCxBits set(1);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        set.LoadFromStream(buffer);
    } catch (const std::exception&) {
    }
    try {
        TCxDictionary dict(1);
        // Item data is read from the same stream, so the input controls it too.
        dict.LoadDataProc = [](stream::ValueReader& r) { return fulltext::CxData(r.ReadInteger()); };
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        dict.LoadFromStream(buffer);
    } catch (const std::exception&) {
    }
    return 0;
}
