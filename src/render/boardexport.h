// Writing the picture of a board to an image file, the format chosen by the file's name.
#pragma once

#include "render/boardpicture.h"

#include <optional>

enum class ImageFormat { Jpeg, Bmp, Png };

// ".jpg", ".jpeg", ".jpe" and ".jfif" in any letter case are JPEG, ".png" is PNG and ".bmp" is a
// Windows bitmap; nullopt for every other extension, or none.
std::optional<ImageFormat> NamedImageFormat(const AnsiString& fileName);

// As NamedImageFormat, and a Windows bitmap for every other extension, or none, as Save as Image
// has always written them.
ImageFormat ImageFormatOf(const AnsiString& fileName);

// The extensions NamedImageFormat knows, for messages: ".jpg, .jpeg, .jpe or .jfif (JPEG), ...".
AnsiString NamedImageFormats();

// Composes the picture a band at a time for JPEG and BMP, so it is never held whole; PNG is
// composed whole. Throws what the file writers throw.
void ExportBoardPicture(const BoardScene& scene, const AnsiString& fileName);
void ExportBoardPicture(const BoardScene& scene, const AnsiString& fileName, ImageFormat format);
