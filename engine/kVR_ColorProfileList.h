#ifndef KVR_COLORPROFILELIST_H
#define KVR_COLORPROFILELIST_H

#include <QString>
#include <QStringList>
#include <QVector>

// One entry of a profile list: the name shown to the user and the profile's
// absolute file path.
struct kVR_ColorProfileListEntry
{
    QString name;
    QString path;

    bool operator==(const kVR_ColorProfileListEntry &other) const
    {
        return name == other.name && path == other.path;
    }
    bool operator!=(const kVR_ColorProfileListEntry &other) const { return !(*this == other); }
};

// The engine's list of profiles: (name, path) pairs in ascending order of the
// name as QString compares it (UTF-16 code units, case-sensitive, so "Z"
// comes before "a"). Names need not be unique; an entry inserted with a name
// that is already present goes before the entries of equal name, so among
// equal names the entry added last comes first.
//
// The order is kept by insertSorted, the only way to add an entry. The list
// is a value type: returned by value, copied cheaply, cleared or replaced by
// the caller.
class kVR_ColorProfileList
{
public:
    typedef QVector<kVR_ColorProfileListEntry>::const_iterator const_iterator;

    // Inserts (name, path) before the first entry whose name is not less
    // than name.
    void insertSorted(const QString &name, const QString &path);

    int size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }

    // Entry, name and path of position index (0 <= index < size()).
    const kVR_ColorProfileListEntry &at(int index) const { return m_entries.at(index); }
    QString name(int index) const { return m_entries.at(index).name; }
    QString path(int index) const { return m_entries.at(index).path; }

    // The names and the paths in list order.
    QStringList names() const;
    QStringList paths() const;

    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }

    bool operator==(const kVR_ColorProfileList &other) const { return m_entries == other.m_entries; }
    bool operator!=(const kVR_ColorProfileList &other) const { return !(*this == other); }

private:
    QVector<kVR_ColorProfileListEntry> m_entries;
};

#endif
