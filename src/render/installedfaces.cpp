#include "render/installedfaces.h"

#include <QFontDatabase>

namespace {

// Every face the database holds has at least one style.
bool Installed(const QString& face) { return !QFontDatabase::styles(face).isEmpty(); }

} // namespace

QStringList FacesToAsk(const QStringList& wanted) {
    // A face named with its foundry ("Face [Foundry]") is matched by Qt more loosely than by
    // name; such a font is asked for as it is.
    if (wanted.size() < 2 || wanted[0].contains(QLatin1Char('[')) || Installed(wanted[0]))
        return wanted;
    QStringList installed;
    for (qsizetype i = 1; i < wanted.size(); ++i)
        if (Installed(wanted[i]))
            installed.append(wanted[i]);
    return installed.isEmpty() ? wanted : installed;
}
