#include "engine/kVR_ColorProfileList.h"

#include <algorithm>

void kVR_ColorProfileList::insertSorted(const QString &name, const QString &path)
{
    // The entries are always in ascending name order, so the first entry whose
    // name is not less than the new one is the lower bound.
    auto position = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                     [](const kVR_ColorProfileListEntry &entry, const QString &n) {
                                         return entry.name < n;
                                     });
    m_entries.insert(position, kVR_ColorProfileListEntry{name, path});
}

QStringList kVR_ColorProfileList::names() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const kVR_ColorProfileListEntry &entry : m_entries)
        result.append(entry.name);
    return result;
}

QStringList kVR_ColorProfileList::paths() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const kVR_ColorProfileListEntry &entry : m_entries)
        result.append(entry.path);
    return result;
}
