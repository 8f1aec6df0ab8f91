#include "format/snapshotformat.h"

#include <array>

namespace snapshot {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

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

std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string Encode(const Snapshot& snapshot) {
    std::string out;
    out.reserve(kMagic.size() + 4 + 8 + 4 * 8 + snapshot.FilePath.size() + snapshot.MapPath.size() +
                snapshot.MapName.size() + snapshot.Board.size() + 4);
    out.append(kMagic);
    PutUnsigned(out, kVersion, 4);
    PutUnsigned(out, static_cast<std::uint64_t>(snapshot.ChangedMs), 8);
    PutField(out, snapshot.FilePath);
    PutField(out, snapshot.MapPath);
    PutField(out, snapshot.MapName);
    PutField(out, snapshot.Board);
    PutUnsigned(out, Crc32(out), 4);
    return out;
}

bool Decode(std::string_view bytes, Snapshot& snapshot) {
    if (bytes.size() < 4)
        return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    Cursor tail(bytes.substr(body.size()));
    std::uint64_t crc = 0;
    if (!tail.Unsigned(crc, 4) || crc != Crc32(body))
        return false;

    Cursor cursor(body);
    std::uint64_t version = 0;
    std::uint64_t changed = 0;
    if (!cursor.Skip(kMagic) || !cursor.Unsigned(version, 4) || version != kVersion ||
        !cursor.Unsigned(changed, 8))
        return false;
    snapshot.ChangedMs = static_cast<std::int64_t>(changed);
    return cursor.Field(snapshot.FilePath) && cursor.Field(snapshot.MapPath) &&
           cursor.Field(snapshot.MapName) && cursor.Field(snapshot.Board) &&
           cursor.Position() == body.size();
}

} // namespace snapshot
