// The loading branches of the special formats. Their readers (ENVI cubes,
// PDF separations through Ghostscript, AIX containers, ASE swatch files) are
// not part of this library yet: until they are, these files are not loaded.

#include "Image.h"

bool Image::loadEnvi(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

bool Image::loadPdf(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

bool Image::loadAix(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

bool Image::loadAse(const QString &path)
{
    Q_UNUSED(path);
    return false;
}
