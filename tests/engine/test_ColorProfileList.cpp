/*
 * Tests kVR_ColorProfileList, where insertSorted keeps name and path pairs in ascending order of
 * name. Names are compared by UTF-16 code unit, so upper case sorts before lower case and a prefix
 * sorts before longer names. Among equal names, the entry inserted last comes first. The remaining
 * tests cover the accessors, iteration, equality, clear, and the fact that copies are independent.
 */
#include "engine/kVR_ColorProfileList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The name is a char16_t literal, so names outside ASCII can be written as exact UTF-16 units.
struct Insert
{
    const char16_t *name;
    const char *path;
};

// Inserts the entries in the given order, so each case shows that the result does not depend on
// insertion order.
kVR_ColorProfileList listOf(const std::vector<Insert> &inserts)
{
    kVR_ColorProfileList list;
    for (const Insert &insert : inserts)
        list.insertSorted(QString::fromUtf16(insert.name), QString::fromLatin1(insert.path));
    return list;
}

TEST(ColorProfileList, InsertionOrder)
{
    const struct {
        const char *what;
        std::vector<Insert> inserts;
        QStringList names;
        QStringList paths;
    } cases[] = {
        {"empty", {}, {}, {}},
        {"ascending names from any insertion order",
         {{u"b", "/b"}, {u"a", "/a"}, {u"c", "/c"}},
         {"a", "b", "c"},
         {"/a", "/b", "/c"}},
        {"upper case sorts before lower case",
         {{u"b", "/b"}, {u"A", "/A"}, {u"c", "/c"}, {u"a", "/a"}, {u"Z", "/Z"}},
         {"A", "Z", "a", "b", "c"},
         {"/A", "/Z", "/a", "/b", "/c"}},
        {"equal names: the entry added last comes first",
         {{u"X", "/1"}, {u"X", "/2"}, {u"X", "/3"}},
         {"X", "X", "X"},
         {"/3", "/2", "/1"}},
        {"equal names among others",
         {{u"m", "/m1"}, {u"a", "/a"}, {u"m", "/m2"}, {u"z", "/z"}, {u"m", "/m3"}},
         {"a", "m", "m", "m", "z"},
         {"/a", "/m3", "/m2", "/m1", "/z"}},
        {"a prefix sorts first, the empty name before everything",
         {{u"abc", "/abc"}, {u"ab", "/ab"}, {u"", "/empty"}},
         {"", "ab", "abc"},
         {"/empty", "/ab", "/abc"}},
        // UTF-16 code units, not code points: a surrogate pair (0xD83D...)
        // comes before U+FFFD, and U+00E9 after every ASCII letter.
        {"UTF-16 code-unit order",
         {{u"\uFFFD", "/fffd"}, {u"\U0001F600", "/smiley"}, {u"\u00E9", "/e-acute"}, {u"z", "/z"}},
         {"z", QString::fromUtf16(u"\u00E9"), QString::fromUtf16(u"\U0001F600"),
          QString::fromUtf16(u"\uFFFD")},
         {"/z", "/e-acute", "/smiley", "/fffd"}},
    };
    // Each case checks names, paths, size and isEmpty together, so a list whose names and paths
    // have drifted apart would fail.
    for (const auto &c : cases) {
        const kVR_ColorProfileList list = listOf(c.inserts);
        EXPECT_EQ(list.names(), c.names) << c.what;
        EXPECT_EQ(list.paths(), c.paths) << c.what;
        EXPECT_EQ(list.size(), c.names.size()) << c.what;
        EXPECT_EQ(list.isEmpty(), c.names.isEmpty()) << c.what;
    }
}

TEST(ColorProfileList, AccessIterationAndValueSemantics)
{
    kVR_ColorProfileList list = listOf({{u"b", "/b"}, {u"a", "/a"}});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.name(0), "a");
    EXPECT_EQ(list.path(1), "/b");
    // at returns one whole entry, which is compared by value with a name and path pair.
    EXPECT_EQ(list.at(1), (kVR_ColorProfileListEntry{"b", "/b"}));

    QStringList iterated;
    for (const kVR_ColorProfileListEntry &entry : list)
        iterated << entry.name + '=' + entry.path;
    EXPECT_EQ(iterated, QStringList({"a=/a", "b=/b"}));

    // A copy is independent of the original.
    const kVR_ColorProfileList copy = list;
    // The list is changed after it was copied, and the copy keeps its two entries.
    list.insertSorted("c", "/c");
    EXPECT_EQ(copy.size(), 2);
    EXPECT_NE(copy, list);
    // clear leaves a list that compares equal to a newly constructed one.
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list, kVR_ColorProfileList());
    EXPECT_EQ(copy.names(), QStringList({"a", "b"}));
}

} // namespace
