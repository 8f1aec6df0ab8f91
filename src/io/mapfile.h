// Map pictures: the kinds of file a map may be, and reading one of any kind.
#pragma once

#include "base/types.h"

#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdint>
#include <string_view>

// The extensions a map's file may have, in the order a stored map name tries them: a board that
// finds a bitmap opens exactly as it always has.
inline constexpr std::array<const char*, 4> kMapExtensions = {".bmp", ".png", ".jpg", ".jpeg"};

// Compressed pictures are read whole into memory; a file larger than this is no map: a picture
// within the size limits takes less even stored without compression.
constexpr std::int64_t MaxCompressedMapBytes = std::int64_t{300} * 1024 * 1024;

// True when the name's extension is one of kMapExtensions, in any letter case.
bool IsMapFileName(std::string_view fileName);

// Reads a map by its file's extension: a bitmap as ReadBitmapFile does, a PNG or JPEG picture
// through Qt's image readers, within the same size limits and with the same messages. What a
// PNG or JPEG file holds decides which of the two it is read as; no other reader is ever asked.
// Returns the picture in QImage::Format_RGB32. Throws EFOpenError naming the file when it cannot
// be opened, EReadError when reading it fails, and EInvalidGraphic when it is no picture this
// program can show or its extension names no map kind.
QImage ReadMapFile(const AnsiString& fileName);

// The PNG or JPEG half of ReadMapFile, on bytes already read: `fileName` only names them in
// messages. Throws EInvalidGraphic for anything else.
QImage DecodeMapPicture(QByteArray bytes, const AnsiString& fileName);
