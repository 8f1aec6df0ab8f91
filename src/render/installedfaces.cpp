#include "render/installedfaces.h"

#include <QFontDatabase>

namespace {

// The database lists a face made by several foundries once per foundry, as "Face [Foundry]".
QStringView FamilyOf(const QString& listed) {
    const qsizetype bracket = listed.indexOf(QLatin1String(" ["));
    return bracket < 0 ? QStringView(listed) : QStringView(listed).left(bracket);
}

bool Installed(const QString& face, const QStringList& families) {
    for (const QString& listed : families)
        if (FamilyOf(listed).compare(face, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QStringList FacesToAsk(const QStringList& wanted) {
    if (wanted.size() < 2)
        return wanted;
    const QStringList families = QFontDatabase::families();
    if (!Installed(wanted[0], families) && Installed(wanted[1], families))
        return wanted.mid(1);
    return wanted;
}
