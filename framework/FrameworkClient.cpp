#include "FrameworkClient.h"

#include "kVRFrameworkEnvironment.h"
#include "kVRFrameworkExports.h"
#include "kVRStyleDocument.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

FrameworkClient *theClient = nullptr;

} // namespace

FrameworkClient::FrameworkClient(const QString &executableFolder)
    : m_executableFolder(kVRFrameworkEnv::programFolder(executableFolder))
{
    loadStyle();
}

FrameworkClient *FrameworkClient::client()
{
    if (!theClient)
        theClient = new FrameworkClient;
    return theClient;
}

void FrameworkClient::aboutPanel(const QString &libraryVersion)
{
    client();
    kVR_aboutPanel(libraryVersion.toUtf8().constData());
}

void FrameworkClient::showSupport(const QString &libraryVersion)
{
    client();
    kVR_showSupport(libraryVersion.toUtf8().constData());
}

void FrameworkClient::searchUpdate()
{
    client();
    kVR_searchUpdate();
}

void FrameworkClient::loadStyle()
{
    if (loadFile(m_executableFolder + QStringLiteral("/style.xml"))
        || loadFile(m_executableFolder + QStringLiteral("/Resources/style.xml"))) {
        m_loaded = true;
        return;
    }
    std::fprintf(stderr, "Could not load 'style.xml'. Error='%s'. Exiting.\n",
                 m_style.ErrorDesc());
}

bool FrameworkClient::loadFile(const QString &path)
{
    // TinyXML takes the length of whatever it opens for the size of the
    // document; a folder of that name would make it allocate without bound.
    // Only regular files are handed over; anything else fails to open.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return m_style.LoadFile(static_cast<std::FILE *>(nullptr));

    // TinyXML descends one call level per nested element.
    if (!kVRStyle::withinNestingLimit(file.readAll())) {
        m_style.Clear();
        m_style.ClearError();
        m_style.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr,
                         TIXML_ENCODING_UNKNOWN);
        return false;
    }
    file.close();
    std::FILE *stream = std::fopen(QFile::encodeName(path).constData(), "rb");
    const bool loaded = m_style.LoadFile(stream);
    if (stream)
        std::fclose(stream);
    return loaded;
}
