// The bytes of a tactics file (.zol): NUL-terminated fields after a fixed header, no Qt.
//
// Layout: "KELVORAN" NUL "1.0" NUL, the upper-cased map name NUL, the record count NUL, then that
// many records. A record is one type byte (no terminator) followed by its fields. Numbers are
// decimal text as IntToStr writes them and are read back with StrToIntDef(field, 0).
#pragma once

#include "format/zolsections.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zol {

// Magic and version are always written together as this 13-byte constant.
inline constexpr std::string_view kHeader{"KELVORAN\0"
                                          "1.0\0",
                                          13};
inline constexpr std::string_view kMagic = "KELVORAN";
inline constexpr std::string_view kVersion = "1.0";

// The largest tactics file that is read. Once open, a board is held in memory several times over
// (the file's bytes, a control for each token, every text again as the window's UTF-16 text), so
// a board of a gigabyte would need many gigabytes; the largest boards anyone makes, a million
// tokens or a label of tens of megabytes, stay far below it. A larger file is refused before any
// of it is read, so a huge or wrongly named file cannot exhaust memory.
inline constexpr std::int64_t kMaxFileSize = std::int64_t{1} << 30;

inline constexpr std::uint8_t kPlayerRecord = 0x01;
inline constexpr std::uint8_t kLabelRecord = 0x02;
inline constexpr std::uint8_t kGrenadeRecord = 0x03;

// Field positions inside a record. Every known record starts with X and Y, relative to the map
// origin.
inline constexpr std::size_t kFieldX = 0;
inline constexpr std::size_t kFieldY = 1;
inline constexpr std::size_t kPlayerNumber = 2;
inline constexpr std::size_t kPlayerBackground = 3;
inline constexpr std::size_t kPlayerHint = 4;
inline constexpr std::size_t kLabelText = 2;
inline constexpr std::size_t kGrenadeType = 2;
inline constexpr std::size_t kGrenadeHint = 3;

// Builds a whole file in memory; nothing touches the disk, so a failed save cannot leave half a
// file behind. Text fields cannot hold a NUL (it is the terminator): a text is stored up to its
// first NUL, so that one odd character cannot shift every field after it.
class Writer {
public:
    // The map name is stored upper-cased; count must equal the number of records that follow.
    Writer(std::string_view mapName, std::int32_t count);
    // The same with another 13-byte header: kHeader11 for a board whose sections follow.
    Writer(std::string_view mapName, std::int32_t count, std::string_view header);

    void Player(std::int32_t x, std::int32_t y, std::int32_t number, std::int32_t background,
                std::string_view hint);
    // text holds the label's lines, each followed by CR LF.
    void Label(std::int32_t x, std::int32_t y, std::string_view text);
    void Grenade(std::int32_t x, std::int32_t y, std::uint8_t grenadeType, std::string_view hint);

    const std::string& Bytes() const { return FBytes; }
    std::string Take() { return std::move(FBytes); }
    // The sections after the records of a 1.1 file.
    void Append(std::string_view bytes) { FBytes.append(bytes); }

private:
    void Type(std::uint8_t type);
    void Number(std::int32_t value);
    void Text(std::string_view text);

    std::string FBytes;
};

// One token record as far as it could be read. The strings are reused from one record to the
// next, so a long load allocates only when a field outgrows every earlier one.
struct Record {
    std::uint8_t Type = 0;
    std::uint8_t FieldCount = 0;
    std::array<std::string, 5> Fields;

    // 5 for a player, 3 for a label, 4 for a grenade, 0 for any other type byte.
    static int FieldsFor(std::uint8_t type);
    bool Complete() const { return FieldCount == FieldsFor(Type); }
    // A field that is not an integer reads as 0; so does a field that was never read.
    std::int32_t Number(std::size_t index) const;
};

// The record count as the writer stores it: decimal digits that fit a signed 32-bit integer. A
// blank, a sign, a hex prefix or an empty field mean the file was damaged: read as 0, such a count
// would load an empty board that the next save writes back without its tokens.
std::optional<std::int32_t> CountFromField(std::string_view field);

// A grenade kind is one byte: a larger stored number keeps its low 8 bits ("258" is a smoke).
std::uint8_t GrenadeTypeFromField(std::string_view field);

// Walks the fields and records of a file held in memory. It keeps a view of the content, which
// must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view content) : FContent(content) {}

    // Reads the next field into `field` and moves past its NUL. Fails, leaving the position where
    // it was and `field` empty, when nothing is left or when the rest of the content holds no NUL:
    // a field without its terminator means the file was cut short.
    bool ReadField(std::string& field);

    // Fails without consuming anything when fewer than two bytes are left, which is where a short
    // file simply ends. Otherwise consumes the type byte and reads that type's fields one by one
    // until one fails; record.FieldCount tells how far it got. A type byte the reader does not
    // know carries no fields and still counts as a record.
    bool ReadRecord(Record& record);

    std::size_t Position() const { return FPosition; }
    std::string_view Content() const { return FContent; }

private:
    std::string_view FContent;
    std::size_t FPosition = 0;
};

// Why a whole-file scan stopped.
enum class ScanStop {
    Complete,       // header and every counted record read
    Corrupt,        // a field ran out: in the header or inside a record
    BadMagic,       // the first field is not "KELVORAN"
    WrongVersion,   // the second field is neither "1.0" nor "1.1"
    BadCount,       // the count field is not a whole decimal number
    RecordsMissing, // the content ended where a counted record should start
    // Only in 1.1, after every record was read:
    SectionDamaged, // a section is cut short, fails its CRC or holds a value out of range
    SectionUnknown, // a section of a kind this version does not read
};

struct Header {
    std::string Magic;
    std::string Version;
    std::string MapName;
    std::string Count;
    // How many of the four header fields were read (0 to 4).
    int FieldsRead = 0;
    // The count as CountFromField reads it; 0 when the count is not a whole decimal number.
    std::int32_t Records = 0;
};

struct ScanResult {
    ScanStop Stop = ScanStop::Corrupt;
    Header Head;
    // Every record reached, in file order; after a Corrupt stop inside a record the last one is
    // the partly read record.
    std::vector<Record> Records;
    // The read position where the scan ended: after a 1.1 file's sections, the content's end.
    std::size_t Position = 0;
    // What the sections of a 1.1 file hold, when they were read completely.
    Sections Extra;
    // The tag of the section that stopped the scan.
    std::string SectionTag;
};

// Whether a version field names a version this program reads.
bool KnownVersion(std::string_view version);

// Reads a whole file the way a load does, without any map: header checks in file order, then the
// counted records. onRecord sees each record as soon as it is read, a partly read one included;
// the reference is valid only during the call. The count only bounds the loop: every record
// consumes at least its type byte, so the content's size limits the work, whatever the count
// claims.
// In a 1.1 file the sections that follow the records are read into *sections (when given) and
// *tag names the section that stopped the scan.
ScanStop Scan(std::string_view content, Header& header,
              const std::function<void(const Record&)>& onRecord, std::size_t& position,
              Sections* sections = nullptr, std::string* tag = nullptr);

// The same scan, keeping a copy of every record.
ScanResult Scan(std::string_view content);

} // namespace zol
