/*
 * Writes and reads the NUL-terminated text layout of a tactics file. Writer appends the header,
 * map name, count and typed records into one string. Reader walks that string field by field and
 * record by record. Scan drives the Reader through the header checks in file order, then the
 * counted records, and for version 1.1 alone the tagged sections through ReadSections. Record
 * buffers are reused between records, so fields left from a longer record are cleared after each
 * read.
 */
#include "format/zolformat.h"

#include "base/sysutils.h"

namespace zol {

namespace {

constexpr char kNul = '\0';

// Counts only fields actually read, so Header::FieldsRead shows how far a damaged header got.
bool ReadHeaderField(Reader& reader, std::string& field, Header& header) {
    if (!reader.ReadField(field))
        return false;
    ++header.FieldsRead;
    return true;
}

} // namespace

Writer::Writer(std::string_view mapName, std::int32_t count) : Writer(mapName, count, kHeader) {}

// The header passed must already hold the magic and version with their NULs; Text and Number add
// the terminators for the fields after it.
Writer::Writer(std::string_view mapName, std::int32_t count, std::string_view header) {
    // Header plus a typical board in one allocation; larger boards grow geometrically.
    FBytes.reserve(256);
    FBytes.append(header);
    Text(UpperCase(mapName));
    Number(count);
}

void Writer::Player(std::int32_t x, std::int32_t y, std::int32_t number, std::int32_t background,
                    std::string_view hint) {
    Type(kPlayerRecord);
    Number(x);
    Number(y);
    Number(number);
    Number(background);
    Text(hint);
}

void Writer::Label(std::int32_t x, std::int32_t y, std::string_view text) {
    Type(kLabelRecord);
    Number(x);
    Number(y);
    Text(text);
}

void Writer::Grenade(std::int32_t x, std::int32_t y, std::uint8_t grenadeType,
                     std::string_view hint) {
    Type(kGrenadeRecord);
    Number(x);
    Number(y);
    Number(grenadeType);
    Text(hint);
}

void Writer::Type(std::uint8_t type) { FBytes.push_back(static_cast<char>(type)); }

void Writer::Number(std::int32_t value) {
    FBytes.append(IntToStr(value));
    FBytes.push_back(kNul);
}

void Writer::Text(std::string_view text) {
    // A text is cut at its first NUL: "ab" NUL "cd" is stored as "ab" plus the terminator, so the
    // field count stays intact.
    FBytes.append(text.substr(0, text.find(kNul)));
    FBytes.push_back(kNul);
}

int Record::FieldsFor(std::uint8_t type) {
    switch (type) {
    case kPlayerRecord:
        return 5;
    case kLabelRecord:
        return 3;
    case kGrenadeRecord:
        return 4;
    default:
        return 0;
    }
}

std::int32_t Record::Number(std::size_t index) const {
    if (index >= FieldCount)
        return 0;
    return StrToIntDef(Fields[index], 0);
}

std::optional<std::int32_t> CountFromField(std::string_view field) {
    if (field.empty())
        return std::nullopt;
    std::int64_t count = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + (c - '0');
        // Checked after every digit, so the int64 never overflows: the largest value before a step
        // is INT32_MAX, and ten times it plus nine still fits. "2147483648" is refused, while
        // "007" reads as 7.
        if (count > INT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(count);
}

std::uint8_t GrenadeTypeFromField(std::string_view field) {
    // Going through uint32 and masking keeps only the low byte, so a stored 300 becomes 44.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(StrToIntDef(field, 0)) & 0xFFu);
}

bool Reader::ReadField(std::string& field) {
    // Also covers "nothing left": a search that starts at the end finds nothing.
    const std::size_t end = FContent.find(kNul, FPosition);
    // The position stays where the field began, so Scan can report where the cut-off field starts.
    if (end == std::string_view::npos) {
        field.clear();
        return false;
    }
    field.assign(FContent.data() + FPosition, end - FPosition);
    FPosition = end + 1;
    return true;
}

bool Reader::ReadRecord(Record& record) {
    // When fewer than two bytes are left, the records end here without consuming the type byte.
    if (FContent.size() - FPosition < 2)
        return false;
    record.Type = static_cast<std::uint8_t>(FContent[FPosition]);
    ++FPosition;
    record.FieldCount = 0;
    const int wanted = Record::FieldsFor(record.Type);
    // Stops at the first field without a terminator, leaving FieldCount short so that Complete()
    // reports the record as partial.
    while (record.FieldCount < wanted && ReadField(record.Fields[record.FieldCount]))
        ++record.FieldCount;
    // Leftovers of an earlier, longer record must not pass for this one's values.
    for (std::size_t i = record.FieldCount; i < record.Fields.size(); ++i)
        record.Fields[i].clear();
    return true;
}

bool KnownVersion(std::string_view version) { return version == kVersion || version == kVersion11; }

ScanStop Scan(std::string_view content, Header& header,
              const std::function<void(const Record&)>& onRecord, std::size_t& position,
              Sections* sections, std::string* tag) {
    Reader reader(content);
    header = Header();
    // Every return except the finished 1.1 case goes through this, so position names where reading
    // stopped.
    const auto stop = [&](ScanStop why) {
        position = reader.Position();
        return why;
    };

    if (!ReadHeaderField(reader, header.Magic, header))
        return stop(ScanStop::Corrupt);
    if (header.Magic != kMagic)
        return stop(ScanStop::BadMagic);
    if (!ReadHeaderField(reader, header.Version, header))
        return stop(ScanStop::Corrupt);
    if (!KnownVersion(header.Version))
        return stop(ScanStop::WrongVersion);
    if (!ReadHeaderField(reader, header.MapName, header))
        return stop(ScanStop::Corrupt);
    if (!ReadHeaderField(reader, header.Count, header))
        return stop(ScanStop::Corrupt);
    const std::optional<std::int32_t> count = CountFromField(header.Count);
    if (!count)
        return stop(ScanStop::BadCount);
    header.Records = *count;

    const bool extended = header.Version == kVersion11;
    // Only a 1.1 file's texts need the record types; each record takes at least a byte, so the
    // list never outgrows the content.
    std::vector<std::uint8_t> types;
    Record record;
    for (std::int32_t i = 0; i < header.Records; ++i) {
        if (!reader.ReadRecord(record))
            return stop(ScanStop::RecordsMissing);
        // onRecord runs before the completeness check, so a caller also sees the partly read
        // record that makes the scan stop.
        onRecord(record);
        if (!record.Complete())
            return stop(ScanStop::Corrupt);
        if (extended)
            types.push_back(record.Type);
    }
    // A 1.0 file ends after its records; bytes beyond them are not examined, and position shows
    // where they begin.
    if (!extended)
        return stop(ScanStop::Complete);
    Sections read;
    // Sections are read into a local and moved into *sections only when all of them are whole.
    const SectionResult result = ReadSections(content.substr(reader.Position()), types, read);
    if (tag)
        *tag = result.Tag;
    switch (result.Stop) {
    case SectionStop::Complete:
        if (sections)
            *sections = std::move(read);
        // After whole sections nothing remains, because ReadSections reads until the content ends.
        position = content.size();
        return ScanStop::Complete;
    case SectionStop::Damaged:
        return stop(ScanStop::SectionDamaged);
    case SectionStop::UnknownTag:
        return stop(ScanStop::SectionUnknown);
    }
    return stop(ScanStop::SectionDamaged);
}

ScanResult Scan(std::string_view content) {
    ScanResult result;
    // Each record is copied into the result, because the reader reuses one Record for all of them.
    result.Stop = Scan(
        content, result.Head, [&](const Record& record) { result.Records.push_back(record); },
        result.Position, &result.Extra, &result.SectionTag);
    return result;
}

} // namespace zol
