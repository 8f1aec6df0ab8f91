// What a tactics file of version 1.1 holds after its token records: tagged sections, each framed
// with its length and a CRC-32, whose fields use the little-endian, length-prefixed framing of the
// program's other binary files. A board that needs none of them is written as 1.0, so every older
// reader still opens it. docs/zol-format.md describes the bytes. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zol {

inline constexpr std::string_view kVersion11 = "1.1";
inline constexpr std::string_view kHeader11{"KELVORAN\0"
                                            "1.1\0",
                                            13};

// Section tags, four ASCII bytes each.
inline constexpr std::string_view kTextTag = "TEXT";
inline constexpr std::string_view kDrawTag = "DRAW";
// The steps of a board played as a sequence.
inline constexpr std::string_view kStepTag = "STEP";

// A step's title is UTF-8 on one line, up to this many bytes; a board has up to kMaxSteps steps.
inline constexpr std::size_t kMaxStepTitleBytes = 200;
inline constexpr std::uint32_t kMaxSteps = 1000;

enum class DrawingTool : std::uint8_t { Arrow = 1, Route = 2, Pen = 3 };
enum class DrawingDash : std::uint8_t { Solid = 0, Dashed = 1 };
enum class DrawingEnd : std::uint8_t { None = 0, ArrowHead = 1, TBar = 2 };

inline constexpr std::uint8_t kMinDrawingWidth = 1;
inline constexpr std::uint8_t kMaxDrawingWidth = 16;

struct DrawingPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const DrawingPoint&) const = default;
};

// One drawing as the file stores it. Points are relative to the map's top-left corner, as token
// positions are. Colour is 0x00BBGGRR.
struct DrawingRecord {
    DrawingTool Tool = DrawingTool::Arrow;
    std::uint32_t Color = 0;
    std::uint8_t Width = 2;
    DrawingDash Dash = DrawingDash::Solid;
    DrawingEnd End = DrawingEnd::ArrowHead;
    std::vector<DrawingPoint> Points;
    bool operator==(const DrawingRecord&) const = default;
};

// Whether a drawing is one a file may hold: a known tool, end and dash, a colour of 24 bits, a
// width in range, at least two points and exactly two for an arrow.
bool ValidDrawingRecord(const DrawingRecord& drawing);

// A text as typed, in UTF-8, for the token record at RecordIndex (0 is the first record after the
// count): a label's text or a player's or grenade's hint, whose Windows-1252 field could not hold
// every character.
struct UnicodeText {
    std::uint32_t RecordIndex = 0;
    std::string Utf8;
    bool operator==(const UnicodeText&) const = default;
};

// Where a token stands in one step, if it is shown there.
struct StepPlaceRecord {
    bool Shown = false;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const StepPlaceRecord&) const = default;
};

// The steps: their titles, per token record (records of types 01 to 03, in file order) its place
// in every step, and per drawing of DRAW the steps that show it. No titles: no STEP section.
struct StepRecords {
    std::vector<std::string> Titles;
    std::vector<std::vector<StepPlaceRecord>> Tokens;
    std::vector<std::vector<bool>> Drawings;
    bool operator==(const StepRecords&) const = default;
};

struct Sections {
    std::vector<UnicodeText> Texts;
    std::vector<DrawingRecord> Drawings;
    StepRecords Steps;
    bool Empty() const { return Texts.empty() && Drawings.empty() && Steps.Titles.empty(); }
};

// The bytes of the sections that hold anything, TEXT, DRAW, STEP; empty when nothing needs them.
// Texts must come in rising record order.
std::string WriteSections(const Sections& sections);

enum class SectionStop {
    Complete,   // every byte up to the end of the content was read
    Damaged,    // a section is cut short, fails its CRC, or holds a field out of its range
    UnknownTag, // a section of a kind this version does not read
};

struct SectionResult {
    SectionStop Stop = SectionStop::Complete;
    // The tag of the section that stopped the read ("" when the content ended inside a tag).
    std::string Tag;
};

// Reads the sections that follow the records of a file of recordCount records (with the type of
// each, to check that a text belongs to a record that has a text field). Nothing is kept from a
// read that does not complete.
SectionResult ReadSections(std::string_view rest, const std::vector<std::uint8_t>& recordTypes,
                           Sections& out);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond
// U+10FFFF) without a NUL.
bool ValidUtf8Text(std::string_view bytes);

} // namespace zol
