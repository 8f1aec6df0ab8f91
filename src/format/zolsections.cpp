/*
 * Writes and reads the tagged sections that follow the records of a 1.1 tactics file and the
 * clipboard's token list: Unicode texts for records, drawings, and the per-step places of tokens
 * and drawings. Each section is a four-byte tag, a 32-bit length, the payload and the payload's
 * CRC-32. WriteSections emits only the kinds that have content. ReadSections checks framing, tag,
 * checksum and duplicates before it hands the payload to that kind's reader. Every payload reader
 * bounds each count by the bytes left before allocating, and requires the payload to be used up
 * exactly.
 */
#include "format/zolsections.h"

#include "format/binaryfields.h"
#include "format/snapshotformat.h"
#include "format/zolformat.h"

#include <algorithm>

namespace zol {

namespace {

using binaryfields::Cursor;
using binaryfields::PutField;
using binaryfields::PutUnsigned;

// Bytes of one point: two 32-bit numbers.
constexpr std::size_t kPointBytes = 8;
// Bytes of a drawing without its points: tool, colour, width, dash, end, point count.
constexpr std::size_t kDrawingBytes = 1 + 4 + 1 + 1 + 1 + 4;
// Bytes of a text without its characters: record index and the field's length.
constexpr std::size_t kTextBytes = 4 + 8;

// The checksum covers the payload only, not the tag or the length.
void PutSection(std::string& out, std::string_view tag, const std::string& payload) {
    out.append(tag);
    PutUnsigned(out, payload.size(), 4);
    out.append(payload);
    PutUnsigned(out, snapshot::Crc32(payload), 4);
}

// Texts must be in ascending RecordIndex order with no repeats, because ReadTexts refuses anything
// else.
std::string TextPayload(const std::vector<UnicodeText>& texts) {
    std::string payload;
    PutUnsigned(payload, texts.size(), 4);
    for (const UnicodeText& text : texts) {
        PutUnsigned(payload, text.RecordIndex, 4);
        PutField(payload, text.Utf8);
    }
    return payload;
}

// Coordinates go through uint32 so negatives keep their bit pattern; ReadDrawings casts them back
// the same way.
std::string DrawPayload(const std::vector<DrawingRecord>& drawings) {
    std::string payload;
    PutUnsigned(payload, drawings.size(), 4);
    for (const DrawingRecord& d : drawings) {
        PutUnsigned(payload, static_cast<std::uint8_t>(d.Tool), 1);
        PutUnsigned(payload, d.Color, 4);
        PutUnsigned(payload, d.Width, 1);
        PutUnsigned(payload, static_cast<std::uint8_t>(d.Dash), 1);
        PutUnsigned(payload, static_cast<std::uint8_t>(d.End), 1);
        PutUnsigned(payload, d.Points.size(), 4);
        for (const DrawingPoint& p : d.Points) {
            PutUnsigned(payload, static_cast<std::uint32_t>(p.X), 4);
            PutUnsigned(payload, static_cast<std::uint32_t>(p.Y), 4);
        }
    }
    return payload;
}

// Any other type byte, 0 included, may carry neither a text nor step places.
bool HasText(std::uint8_t type) {
    return type == kPlayerRecord || type == kLabelRecord || type == kGrenadeRecord;
}

// A count of items that each take at least itemBytes cannot exceed what is left.
bool Count(Cursor& cursor, std::size_t left, std::size_t itemBytes, std::uint64_t& count) {
    // A 100-byte payload with 12-byte items allows a count of at most 8. The bound keeps reserve
    // and resize from allocating for a count the bytes cannot hold.
    return cursor.Unsigned(count, 4) && count <= left / itemBytes;
}

bool ReadTexts(std::string_view payload, const std::vector<std::uint8_t>& recordTypes,
               std::vector<UnicodeText>& texts) {
    Cursor cursor(payload);
    std::uint64_t count = 0;
    // Bounded by the whole payload at 12 bytes per text: an index plus an empty field's length.
    if (!Count(cursor, payload.size(), kTextBytes, count))
        return false;
    texts.reserve(static_cast<std::size_t>(count));
    // Starts at -1 so that record 0 can be the first index. Indices 0 then 2 pass, while 2 then 2,
    // or 3 then 1, fail.
    std::int64_t previous = -1;
    for (std::uint64_t i = 0; i < count; ++i) {
        UnicodeText text;
        std::uint64_t index = 0;
        if (!cursor.Unsigned(index, 4) || !cursor.Field(text.Utf8))
            return false;
        // One text for each record at most, in record order, and only for records with a text.
        if (static_cast<std::int64_t>(index) <= previous || index >= recordTypes.size() ||
            !HasText(recordTypes[static_cast<std::size_t>(index)]) || !ValidUtf8Text(text.Utf8))
            return false;
        previous = static_cast<std::int64_t>(index);
        text.RecordIndex = static_cast<std::uint32_t>(index);
        texts.push_back(std::move(text));
    }
    return cursor.Position() == payload.size();
}

bool ReadDrawings(std::string_view payload, std::vector<DrawingRecord>& drawings) {
    Cursor cursor(payload);
    std::uint64_t count = 0;
    // At least 28 bytes per drawing, since a valid drawing has two points or more.
    if (!Count(cursor, payload.size(), kDrawingBytes + 2 * kPointBytes, count))
        return false;
    drawings.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        DrawingRecord d;
        std::uint64_t tool = 0, color = 0, width = 0, dash = 0, end = 0, points = 0;
        if (!cursor.Unsigned(tool, 1) || !cursor.Unsigned(color, 4) || !cursor.Unsigned(width, 1) ||
            !cursor.Unsigned(dash, 1) || !cursor.Unsigned(end, 1) ||
            !Count(cursor, payload.size() - cursor.Position(), kPointBytes, points))
            return false;
        d.Tool = static_cast<DrawingTool>(tool);
        d.Color = static_cast<std::uint32_t>(color);
        d.Width = static_cast<std::uint8_t>(width);
        d.Dash = static_cast<DrawingDash>(dash);
        d.End = static_cast<DrawingEnd>(end);
        d.Points.resize(static_cast<std::size_t>(points));
        // Checked before the coordinates are read. Validity depends only on the point count and
        // the other fields, so the zeroed points do not matter yet.
        if (!ValidDrawingRecord(d))
            return false;
        for (DrawingPoint& p : d.Points) {
            std::uint64_t x = 0, y = 0;
            cursor.Unsigned(x, 4);
            cursor.Unsigned(y, 4);
            p.X = static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
            p.Y = static_cast<std::int32_t>(static_cast<std::uint32_t>(y));
        }
        drawings.push_back(std::move(d));
    }
    return cursor.Position() == payload.size();
}

// Each entry in Tokens and Drawings is written with as many places as it holds. ReadSteps expects
// exactly one per title, so each must match Titles.size() to read back.
std::string StepPayload(const StepRecords& steps) {
    std::string payload;
    PutUnsigned(payload, steps.Titles.size(), 4);
    for (const std::string& title : steps.Titles)
        PutField(payload, title);
    PutUnsigned(payload, steps.Tokens.size(), 4);
    for (const auto& places : steps.Tokens)
        for (const StepPlaceRecord& place : places) {
            // A hidden place takes one byte; a shown place adds X and Y, making 9 bytes.
            PutUnsigned(payload, place.Shown ? 1 : 0, 1);
            if (place.Shown) {
                PutUnsigned(payload, static_cast<std::uint32_t>(place.X), 4);
                PutUnsigned(payload, static_cast<std::uint32_t>(place.Y), 4);
            }
        }
    PutUnsigned(payload, steps.Drawings.size(), 4);
    for (const auto& shown : steps.Drawings)
        for (bool step : shown)
            PutUnsigned(payload, step ? 1 : 0, 1);
    return payload;
}

bool ValidStepTitle(std::string_view title) {
    // A title must fit within kMaxStepTitleBytes, be valid UTF-8 without NUL, and sit on a single
    // line.
    return title.size() <= kMaxStepTitleBytes && ValidUtf8Text(title) &&
           title.find_first_of("\r\n") == std::string_view::npos;
}

// Each token's and drawing's entry takes at least a byte per step.
bool ReadSteps(std::string_view payload, StepRecords& steps) {
    Cursor cursor(payload);
    std::uint64_t count = 0;
    // Each title takes at least its 8-byte length, which gives the bound. A step section always
    // names between 1 and kMaxSteps steps.
    if (!Count(cursor, payload.size(), 8, count) || count < 1 || count > kMaxSteps)
        return false;
    steps.Titles.resize(static_cast<std::size_t>(count));
    for (std::string& title : steps.Titles)
        if (!cursor.Field(title) || !ValidStepTitle(title))
            return false;
    const auto stepCount = static_cast<std::size_t>(count);
    std::uint64_t tokens = 0;
    // Each token takes at least one byte per step: with 3 steps and 30 bytes left, at most 10
    // tokens may be claimed.
    if (!cursor.Unsigned(tokens, 4) || tokens > (payload.size() - cursor.Position()) / stepCount)
        return false;
    steps.Tokens.resize(static_cast<std::size_t>(tokens));
    for (auto& places : steps.Tokens) {
        places.resize(stepCount);
        for (StepPlaceRecord& place : places) {
            std::uint64_t shown = 0, x = 0, y = 0;
            // Only 0 or 1 is accepted; any other byte marks the section damaged.
            if (!cursor.Unsigned(shown, 1) || shown > 1)
                return false;
            place.Shown = shown == 1;
            if (place.Shown && (!cursor.Unsigned(x, 4) || !cursor.Unsigned(y, 4)))
                return false;
            // A hidden place keeps X and Y at 0, since x and y are not read for it.
            place.X = static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
            place.Y = static_cast<std::int32_t>(static_cast<std::uint32_t>(y));
        }
    }
    std::uint64_t drawings = 0;
    // The same bound as for tokens: one byte per step for each drawing.
    if (!cursor.Unsigned(drawings, 4) ||
        drawings > (payload.size() - cursor.Position()) / stepCount)
        return false;
    steps.Drawings.resize(static_cast<std::size_t>(drawings));
    for (auto& shown : steps.Drawings) {
        shown.resize(stepCount);
        for (std::size_t i = 0; i < stepCount; ++i) {
            std::uint64_t step = 0;
            if (!cursor.Unsigned(step, 1) || step > 1)
                return false;
            shown[i] = step == 1;
        }
    }
    return cursor.Position() == payload.size();
}

} // namespace

bool ValidDrawingRecord(const DrawingRecord& d) {
    const auto tool = static_cast<std::uint8_t>(d.Tool);
    // Only the point count is checked, not the coordinates, so ReadDrawings can call this before
    // it reads them.
    return tool >= 1 && tool <= 3 && d.Color <= 0x00FFFFFF && d.Width >= kMinDrawingWidth &&
           d.Width <= kMaxDrawingWidth && static_cast<std::uint8_t>(d.Dash) <= 1 &&
           static_cast<std::uint8_t>(d.End) <= 2 && d.Points.size() >= 2 &&
           (d.Tool != DrawingTool::Arrow || d.Points.size() == 2);
}

std::string WriteSections(const Sections& sections) {
    std::string out;
    // Empty kinds are left out, so nothing to add gives no bytes. The order is texts, drawings,
    // then steps, though the reader accepts any order.
    if (!sections.Texts.empty())
        PutSection(out, kTextTag, TextPayload(sections.Texts));
    if (!sections.Drawings.empty())
        PutSection(out, kDrawTag, DrawPayload(sections.Drawings));
    // Steps are written only when there is at least one title, matching ReadSteps, which refuses a
    // count of 0.
    if (!sections.Steps.Titles.empty())
        PutSection(out, kStepTag, StepPayload(sections.Steps));
    return out;
}

SectionResult ReadSections(std::string_view rest, const std::vector<std::uint8_t>& recordTypes,
                           Sections& out) {
    Sections read;
    Cursor cursor(rest);
    bool seenText = false;
    bool seenDraw = false;
    bool seenStep = false;
    // An empty rest skips the loop and gives Complete with nothing read.
    while (cursor.Position() < rest.size()) {
        // With fewer than four bytes left, the tag comes out short and is reported as Damaged with
        // those bytes as its tag.
        const std::string_view tag = rest.substr(cursor.Position(), 4);
        SectionResult stopped{SectionStop::Damaged, std::string(tag)};
        std::uint64_t size = 0;
        // The length must fit in what follows it, so the payload view below stays inside rest.
        if (tag.size() < 4 || !cursor.Skip(tag) || !cursor.Unsigned(size, 4) ||
            size > rest.size() - cursor.Position())
            return stopped;
        const std::string_view payload = rest.substr(cursor.Position(), size);
        // Advances past the payload; the Skip always matches, since the payload is the bytes at
        // the cursor.
        cursor.Skip(payload);
        std::uint64_t crc = 0;
        if (!cursor.Unsigned(crc, 4))
            return stopped;
        // A tag is judged before its bytes: a later kind of section is reported as such, even
        // where its payload means something this version cannot check.
        const bool text = tag == kTextTag;
        const bool draw = tag == kDrawTag;
        const bool step = tag == kStepTag;
        if (!text && !draw && !step)
            return {SectionStop::UnknownTag, std::string(tag)};
        // A second section of the same kind is Damaged rather than merged with the first.
        if (crc != snapshot::Crc32(payload) || (text && seenText) || (draw && seenDraw) ||
            (step && seenStep))
            return stopped;
        if (text) {
            seenText = true;
            if (!ReadTexts(payload, recordTypes, read.Texts))
                return stopped;
        } else if (step) {
            seenStep = true;
            if (!ReadSteps(payload, read.Steps))
                return stopped;
        } else {
            seenDraw = true;
            if (!ReadDrawings(payload, read.Drawings))
                return stopped;
        }
    }
    // The steps name every token record and every drawing, wherever DRAW lies.
    if (seenStep) {
        // Only records that may carry a text count as tokens, which for the known types means
        // every known record.
        const auto tokens = static_cast<std::size_t>(
            std::count_if(recordTypes.begin(), recordTypes.end(), HasText));
        if (read.Steps.Tokens.size() != tokens ||
            read.Steps.Drawings.size() != read.Drawings.size())
            return {SectionStop::Damaged, std::string(kStepTag)};
    }
    // out changes only here, so a failed read leaves the caller's Sections as they were.
    out = std::move(read);
    return {SectionStop::Complete, {}};
}

bool ValidUtf8Text(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // NUL is refused, even though it is valid UTF-8.
        if (b == 0)
            return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        std::uint32_t code = 0;
        // C0 and C1 are excluded because they could only begin overlong two-byte forms.
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            code = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            code = b & 0x07;
        } else {
            return false;
        }
        // The lead byte and all its continuation bytes must be present: with more = 2, at least 3
        // bytes must remain from i.
        if (bytes.size() - i <= static_cast<std::size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                return false;
            // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            code = (code << 6) | (c & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, surrogates (ED A0 80 gives 0xD800) and
        // anything past 0x10FFFF (F4 90 80 80 gives 0x110000).
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

} // namespace zol
