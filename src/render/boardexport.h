// Writing the picture of a board to an image file, the format chosen by the file's name.
#pragma once

#include "render/boardpicture.h"

enum class ImageFormat { Jpeg, Bmp, Png };

// ".jpg", ".jpeg", ".jpe" and ".jfif" in any letter case are JPEG, ".png" is PNG, and every other
// extension, or none, is a Windows bitmap.
ImageFormat ImageFormatOf(const AnsiString& fileName);

// Composes the picture a band at a time for JPEG and BMP, so it is never held whole; PNG is
// composed whole. Throws what the file writers throw.
void ExportBoardPicture(const board::Document& document, const AnsiString& fileName);
void ExportBoardPicture(const board::Document& document, const AnsiString& fileName,
                        ImageFormat format);
