// Which of a font's wanted faces to ask Qt for. When the first face named is not installed, Qt
// asks the system's font configuration what might stand in for it, a search through every
// installed font, before it tries the next face named; where that next face is installed, the
// search is thrown away. And a font that names more than one face has Qt sort every installed
// font at once as fallbacks for characters its face lacks, where a font naming one face sorts
// them only when a character is missing, which for most texts is never.
//
// Asking only for the installed faces after the first gives the same face at the same size with
// the same fallbacks. Qt would look a face that is not installed up through the font
// configuration, whose stand-in for it is a face already asked for (for "Arial", the face made to
// its metrics), and that face lacks the same characters as before.
#pragma once

#include <QStringList>

// The installed faces of `wanted` after its first, in order, when Qt's font database lacks the
// first face and holds one of the others; otherwise `wanted` as it is, so Qt's own search runs
// wherever its result could be used.
QStringList FacesToAsk(const QStringList& wanted);
