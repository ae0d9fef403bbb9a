// Exports to the press against tificc on the second program's back end, the
// embedded profiles those whose version, class or media white decide the
// absolute colorimetric white.
#include "imageview/exportTificcTable.h"

#include <QTemporaryDir>

TEST(AbsoluteExports, PressExportIsTificcs)
{
    workertest::setUpSettings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const exporttificc::Source &source : exporttificc::sources())
        exporttificc::runPressExport(dir.path(), source);
}
