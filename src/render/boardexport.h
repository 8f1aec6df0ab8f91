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

// The rows of the bands a picture of this width is exported in: as many as about two megabytes of
// pixels hold, so that the rows drawn beyond each band and the tokens drawn again in the next one
// cost little, while the two bands in hand at once stay a small part of a large picture.
int ExportBandRows(int width);

// Composes the picture a band at a time for JPEG and BMP, so it is never held whole; PNG is
// composed whole. Throws what the file writers throw.
void ExportBoardPicture(const board::Document& document, const AnsiString& fileName);
void ExportBoardPicture(const board::Document& document, const AnsiString& fileName,
                        ImageFormat format);
