#include "format/journalformat.h"

#include "format/snapshotformat.h"

namespace journal {

namespace {

void PutUnsigned(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutField(std::string& out, std::string_view field) {
    PutUnsigned(out, field.size(), 8);
    out.append(field);
}

class Cursor {
public:
    explicit Cursor(std::string_view bytes) : FBytes(bytes) {}

    bool Unsigned(std::uint64_t& value, int bytes) {
        if (FBytes.size() - FPosition < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(FBytes[FPosition + i])} << (8 * i);
        FPosition += static_cast<std::size_t>(bytes);
        return true;
    }

    bool Field(std::string& field) {
        std::uint64_t size = 0;
        if (!Unsigned(size, 8) || size > FBytes.size() - FPosition)
            return false;
        field.assign(FBytes.substr(FPosition, static_cast<std::size_t>(size)));
        FPosition += static_cast<std::size_t>(size);
        return true;
    }

    bool Skip(std::string_view expected) {
        if (FBytes.substr(FPosition, expected.size()) != expected)
            return false;
        FPosition += expected.size();
        return true;
    }

    std::size_t Position() const { return FPosition; }

private:
    std::string_view FBytes;
    std::size_t FPosition = 0;
};

} // namespace

std::string Encode(const Journal& journal) {
    std::string out;
    out.reserve(kMagic.size() + 4 + 2 * 8 + 2 * 8 + journal.Path.size() +
                journal.OldContent.size() + 4);
    out.append(kMagic);
    PutUnsigned(out, kVersion, 4);
    PutUnsigned(out, journal.Device, 8);
    PutUnsigned(out, journal.Inode, 8);
    PutField(out, journal.Path);
    PutField(out, journal.OldContent);
    PutUnsigned(out, snapshot::Crc32(out), 4);
    return out;
}

bool Decode(std::string_view bytes, Journal& journal) {
    // The checksum first: nothing from a torn journal is believed, its lengths least of all.
    if (bytes.size() < kMagic.size() + 4 + 4)
        return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    std::uint64_t stored = 0;
    Cursor trailer(bytes.substr(body.size()));
    if (!trailer.Unsigned(stored, 4) || stored != snapshot::Crc32(body))
        return false;
    Cursor cursor(body);
    std::uint64_t version = 0;
    if (!cursor.Skip(kMagic) || !cursor.Unsigned(version, 4) || version != kVersion)
        return false;
    if (!cursor.Unsigned(journal.Device, 8) || !cursor.Unsigned(journal.Inode, 8) ||
        !cursor.Field(journal.Path) || !cursor.Field(journal.OldContent))
        return false;
    if (journal.Path.empty() || journal.Path.find('\0') != std::string::npos)
        return false;
    return cursor.Position() == body.size();
}

} // namespace journal
