// Which of a font's wanted faces to ask Qt for. When the first face named is not installed, Qt
// asks the system's font configuration what might stand in for it, a search through every
// installed font, before it tries the next face named; where that next face is installed, the
// search is thrown away. Asking from the next face on gives the same face at the same size with
// the same fallbacks for characters it lacks (the face itself, which Qt would try first among
// them, has none of those characters).
#pragma once

#include <QStringList>

// `wanted` without its first face when Qt's font database lacks that face and holds the second;
// otherwise `wanted` as it is, so Qt's own search runs wherever its result could be used.
QStringList FacesToAsk(const QStringList& wanted);
