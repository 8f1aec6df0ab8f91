// Feeds any bytes to the tactics file reader, 1.0 and 1.1. Besides the sanitizers it checks three
// things: the scan agrees with a plain byte-by-byte walk of the same rules (up to a 1.1 file's
// sections), it never reports more than the content holds, and a board it read completely, its
// sections included, survives being written and read again.
#include "base/sysutils.h"
#include "format/zolformat.h"
#include "fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The same rules as the reader, written for clarity instead of speed.
struct PlainWalk {
    // The whole input as one view; every field is cut out of it without copying the bytes in
    // between.
    std::string_view content;
    // Offset of the next unread byte, left just after the last NUL-ended field read, so the caller
    // can compare it with the reader's Position.
    std::size_t pos = 0;

    // A field is the bytes up to the next NUL. One with no NUL before the end of content fails,
    // clears the field and leaves pos where it was. For example, "AB\0C" from pos 0 gives "AB" and
    // moves pos to 3; the next call finds no NUL and fails.
    bool Field(std::string& field) {
        std::size_t end = pos;
        while (end < content.size() && content[end] != '\0')
            ++end;
        if (end >= content.size()) {
            field.clear();
            return false;
        }
        field.assign(content.substr(pos, end - pos));
        pos = end + 1;
        return true;
    }

    // Reads the four header fields in order and then the records. FieldsRead is raised as soon as
    // a field is read, before its value is checked, so a file with the wrong magic still reports
    // one field read.
    zol::ScanStop Walk(zol::Header& head, std::vector<zol::Record>& records) {
        if (!Field(head.Magic))
            return zol::ScanStop::Corrupt;
        head.FieldsRead = 1;
        if (head.Magic != "KELVORAN")
            return zol::ScanStop::BadMagic;
        if (!Field(head.Version))
            return zol::ScanStop::Corrupt;
        head.FieldsRead = 2;
        if (head.Version != "1.0" && head.Version != "1.1")
            return zol::ScanStop::WrongVersion;
        if (!Field(head.MapName))
            return zol::ScanStop::Corrupt;
        head.FieldsRead = 3;
        if (!Field(head.Count))
            return zol::ScanStop::Corrupt;
        head.FieldsRead = 4;
        // The count must be one or more decimal digits; a sign, a space or an empty count stops as
        // BadCount.
        if (head.Count.empty() || head.Count.find_first_not_of("0123456789") != std::string::npos)
            return zol::ScanStop::BadCount;
        // Leading zeros are allowed in any number; only the digits after them must fit.
        const std::size_t first = head.Count.find_first_not_of('0');
        // Stripping leading zeros turns "007" into "7"; a count of only zeros, such as "000",
        // becomes "0".
        const std::string value = first == std::string::npos ? "0" : head.Count.substr(first);
        // The length test comes first, so stoll only ever sees up to ten digits and cannot
        // overflow. "2147483648" has ten digits but is above INT32_MAX, so it stops as BadCount.
        if (value.size() > 10 || std::stoll(value) > INT32_MAX)
            return zol::ScanStop::BadCount;
        head.Records = static_cast<std::int32_t>(std::stoll(value));
        for (std::int64_t i = 0; i < head.Records; ++i) {
            // Field never moves pos past content.size(), so this subtraction cannot wrap. A record
            // needs its type byte and at least one byte more, even a type that wants no fields.
            if (content.size() - pos < 2)
                return zol::ScanStop::RecordsMissing;
            zol::Record r;
            r.Type = static_cast<std::uint8_t>(content[pos++]);
            // Type 1 wants five fields, type 2 three and type 3 four. Any other type wants none
            // and is its type byte alone.
            const int wanted = r.Type == 1 ? 5 : r.Type == 2 ? 3 : r.Type == 3 ? 4 : 0;
            bool ok = true;
            for (int f = 0; f < wanted && ok; ++f) {
                ok = Field(r.Fields[static_cast<std::size_t>(f)]);
                if (ok)
                    ++r.FieldCount;
            }
            // A record whose fields ran out is kept with the fields it did get, so the reader's
            // partial last record is compared too.
            records.push_back(r);
            if (!ok)
                return zol::ScanStop::Corrupt;
        }
        return zol::ScanStop::Complete;
    }
};

// Only the first FieldCount fields of a record are compared; slots beyond them may hold anything.
bool SameRecords(const std::vector<zol::Record>& a, const std::vector<zol::Record>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Type != b[i].Type || a[i].FieldCount != b[i].FieldCount)
            return false;
        for (std::size_t f = 0; f < a[i].FieldCount; ++f)
            if (a[i].Fields[f] != b[i].Fields[f])
                return false;
    }
    return true;
}

// Writes the known records of a completely read board, the way a save of the loaded board would.
std::string Rewrite(const zol::ScanResult& scan) {
    // Counts only records of a type with fields, since a plain board drops the others when
    // written.
    std::int32_t known = 0;
    for (const zol::Record& r : scan.Records)
        known += zol::Record::FieldsFor(r.Type) > 0 ? 1 : 0;
    // Texts name records by their place, which dropping unknown records would shift: such a board
    // is written with its records as they are.
    const bool extended = !scan.Extra.Empty();
    // With sections, the count includes the unknown records, which the default case then writes as
    // their type byte.
    if (extended)
        known = static_cast<std::int32_t>(scan.Records.size());
    // The extended header is chosen only when the board has sections.
    zol::Writer writer(scan.Head.MapName, known, extended ? zol::kHeader11 : zol::kHeader);
    for (const zol::Record& r : scan.Records) {
        // X and Y are read for every record, unknown types included, even though the default case
        // does not use them.
        const std::int32_t x = r.Number(zol::kFieldX);
        const std::int32_t y = r.Number(zol::kFieldY);
        switch (r.Type) {
        case zol::kPlayerRecord:
            writer.Player(x, y, r.Number(zol::kPlayerNumber), r.Number(zol::kPlayerBackground),
                          r.Fields[zol::kPlayerHint]);
            break;
        case zol::kLabelRecord:
            writer.Label(x, y, r.Fields[zol::kLabelText]);
            break;
        case zol::kGrenadeRecord:
            writer.Grenade(x, y, zol::GrenadeTypeFromField(r.Fields[zol::kGrenadeType]),
                           r.Fields[zol::kGrenadeHint]);
            break;
        default:
            // A record of a type this version does not know is its type byte alone.
            if (extended)
                writer.Append(std::string(1, static_cast<char>(r.Type)));
            break;
        }
    }
    writer.Append(zol::WriteSections(scan.Extra));
    return writer.Take();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const zol::ScanResult scan = zol::Scan(content);

    // Each record takes at least its type byte, so neither the stop position nor the record count
    // can exceed the input size.
    FUZZ_CHECK(scan.Position <= size);
    FUZZ_CHECK(scan.Records.size() <= size);
    for (const zol::Record& r : scan.Records)
        FUZZ_CHECK(r.FieldCount <= zol::Record::FieldsFor(r.Type));
    // A complete scan holds exactly as many records as the header counts, with a count that is not
    // positive read as none.
    if (scan.Stop == zol::ScanStop::Complete)
        FUZZ_CHECK(static_cast<std::int64_t>(scan.Records.size()) ==
                   (scan.Head.Records > 0 ? scan.Head.Records : 0));

    PlainWalk plain{content};
    zol::Header plainHead;
    std::vector<zol::Record> plainRecords;
    const zol::ScanStop plainStop = plain.Walk(plainHead, plainRecords);
    // The plain walk stops at the end of the records. A complete 1.1 file may go on into sections
    // that only the reader understands, so from there on only the reader's own outcome is checked.
    const bool sectionsFollow = plainStop == zol::ScanStop::Complete && plainHead.Version == "1.1";
    if (sectionsFollow) {
        FUZZ_CHECK(scan.Stop == zol::ScanStop::Complete ||
                   scan.Stop == zol::ScanStop::SectionDamaged ||
                   scan.Stop == zol::ScanStop::SectionUnknown);
        // A complete reader has consumed every byte. A reader stopped by a section reports the
        // place where the records ended, which is where the plain walk stopped.
        FUZZ_CHECK(scan.Position == (scan.Stop == zol::ScanStop::Complete ? size : plain.pos));
    } else {
        // Without sections, the reader must stop for the same reason, at the same byte, with
        // nothing extra.
        FUZZ_CHECK(scan.Stop == plainStop);
        FUZZ_CHECK(scan.Position == plain.pos);
        FUZZ_CHECK(scan.Extra.Empty());
    }
    // Section contents are kept only from a scan that completed.
    if (scan.Stop != zol::ScanStop::Complete)
        FUZZ_CHECK(scan.Extra.Empty());
    for (const zol::DrawingRecord& d : scan.Extra.Drawings) {
        // For a 100-byte input a drawing may hold from two to twelve points.
        FUZZ_CHECK(d.Points.size() >= 2 && d.Points.size() <= size / 8);
        FUZZ_CHECK(d.Width >= zol::kMinDrawingWidth && d.Width <= zol::kMaxDrawingWidth);
    }
    for (const zol::UnicodeText& t : scan.Extra.Texts) {
        // A text names its record by index, which must point at a record that was read.
        FUZZ_CHECK(t.RecordIndex < scan.Records.size());
        FUZZ_CHECK(zol::ValidUtf8Text(t.Utf8));
    }
    // Steps name every token record and every drawing, with a place in every step.
    if (const zol::StepRecords& steps = scan.Extra.Steps; !steps.Titles.empty()) {
        // Tokens counts records of a type with fields, the same test Rewrite uses.
        std::size_t tokens = 0;
        for (const zol::Record& r : scan.Records)
            tokens += zol::Record::FieldsFor(r.Type) != 0 ? 1 : 0;
        FUZZ_CHECK(steps.Titles.size() <= zol::kMaxSteps);
        FUZZ_CHECK(steps.Tokens.size() == tokens);
        FUZZ_CHECK(steps.Drawings.size() == scan.Extra.Drawings.size());
        for (const std::string& title : steps.Titles)
            FUZZ_CHECK(title.size() <= zol::kMaxStepTitleBytes && zol::ValidUtf8Text(title));
        for (const auto& places : steps.Tokens)
            FUZZ_CHECK(places.size() == steps.Titles.size());
        for (const auto& shown : steps.Drawings)
            FUZZ_CHECK(shown.size() == steps.Titles.size());
    }
    // The header is compared even when the scan failed, so a reader that stops early must have
    // filled the same fields as the plain walk.
    FUZZ_CHECK(scan.Head.FieldsRead == plainHead.FieldsRead);
    FUZZ_CHECK(scan.Head.Magic == plainHead.Magic);
    FUZZ_CHECK(scan.Head.Version == plainHead.Version);
    FUZZ_CHECK(scan.Head.MapName == plainHead.MapName);
    FUZZ_CHECK(scan.Head.Count == plainHead.Count);
    FUZZ_CHECK(SameRecords(scan.Records, plainRecords));

    if (scan.Stop == zol::ScanStop::Complete) {
        const std::string written = Rewrite(scan);
        const zol::ScanResult again = zol::Scan(written);
        FUZZ_CHECK(again.Stop == zol::ScanStop::Complete);
        FUZZ_CHECK(again.Position == written.size());
        // The name read back is the upper-case form of the one read, so the name's case is not
        // kept.
        FUZZ_CHECK(again.Head.MapName == UpperCase(scan.Head.MapName));
        FUZZ_CHECK(again.Extra.Texts == scan.Extra.Texts);
        FUZZ_CHECK(again.Extra.Drawings == scan.Extra.Drawings);
        FUZZ_CHECK(again.Extra.Steps == scan.Extra.Steps);
        // Numbers come back normalised, texts unchanged: a second save gives the same bytes.
        FUZZ_CHECK(Rewrite(again) == written);
        // Index into the records read back. An unknown record takes a slot there only when the
        // board had sections, because only then did Rewrite write it.
        std::size_t j = 0;
        for (const zol::Record& r : scan.Records) {
            if (zol::Record::FieldsFor(r.Type) == 0) {
                if (!scan.Extra.Empty())
                    ++j;
                continue;
            }
            FUZZ_CHECK(j < again.Records.size());
            const zol::Record& back = again.Records[j++];
            FUZZ_CHECK(back.Type == r.Type);
            FUZZ_CHECK(back.Number(zol::kFieldX) == r.Number(zol::kFieldX));
            FUZZ_CHECK(back.Number(zol::kFieldY) == r.Number(zol::kFieldY));
            // The last field of each known type is its text, such as a hint or a label's text, and
            // it must come back byte for byte; other fields are compared only as numbers.
            const std::size_t text = static_cast<std::size_t>(zol::Record::FieldsFor(r.Type) - 1);
            FUZZ_CHECK(back.Fields[text] == r.Fields[text]);
        }
        // Every record read back was matched, so the rewrite added none.
        FUZZ_CHECK(j == again.Records.size());
    }
    return 0;
}
