/*
 * Runs the file dialog through the application's interaction and, when the chosen name has no
 * extension, appends one: the selected filter's own, else DefaultExt.
 */
#include "platform/dialogs.h"

#include "base/sysutils.h"
#include "platform/application.h"

#include <vector>

bool TFileDialog::Execute() {
    if (!Application->Interaction().ExecuteFileDialog(*this))
        return false;
    if (ExtractFileExt(FileName).empty()) {
        const AnsiString extension = ExtensionFor(FilterIndex);
        if (!extension.empty())
            FileName += "." + extension;
    }
    return true;
}

AnsiString TFileDialog::ExtensionFor(int filterIndex) const {
    // Without DefaultExt no extension is added at all, even under a filter that names one.
    if (DefaultExt.empty())
        return {};
    // The pattern of the pair at that index: "desc|pattern|desc|pattern".
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = Filter.find('|', start);
        parts.push_back(
            Filter.substr(start, bar == AnsiString::npos ? AnsiString::npos : bar - start));
        if (bar == AnsiString::npos)
            break;
        start = bar + 1;
    }
    // Patterns sit at the odd parts: with "Text|*.txt|Bitmap|*.bmp", index 2 gives at 3, "*.bmp";
    // an index below 1 or past the list falls back to DefaultExt.
    const std::size_t at = static_cast<std::size_t>(filterIndex) * 2 - 1;
    if (filterIndex < 1 || at >= parts.size())
        return DefaultExt;
    // Only a single pattern of the form "*.ext" names an extension.
    const AnsiString& pattern = parts[at];
    if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
        pattern.find_first_of("*?;. ", 2) == AnsiString::npos)
        return pattern.substr(2);
    return DefaultExt;
}
