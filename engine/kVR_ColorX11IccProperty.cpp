#include "engine/kVR_ColorX11IccProperty.h"

// Xlib last: its macros (None, Bool, Status, ...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The largest cap honoured, whatever the caller asks: a QByteArray holds the
// result.
const qint64 kLargestCap = qint64(1) << 30;

class DisplayConnection
{
public:
    explicit DisplayConnection(const char *name) : m_display(XOpenDisplay(name)) {}
    ~DisplayConnection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    DisplayConnection(const DisplayConnection &) = delete;
    DisplayConnection &operator=(const DisplayConnection &) = delete;

    Display *get() const { return m_display; }

private:
    Display *m_display;
};

// One XGetWindowProperty from offset 0, which is always a valid offset (a
// later offset past a property that shrank meanwhile would be an X error,
// and Xlib's default handler ends the process). The data is freed here.
struct PropertyRead
{
    bool ok = false;
    Atom type = None;
    int format = 0;
    unsigned long itemCount = 0;
    unsigned long bytesAfter = 0;
    QByteArray data;
};

PropertyRead readProperty(Display *display, Window window, Atom atom, long lengthUnits)
{
    PropertyRead read;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display, window, atom, 0, lengthUnits, False,
                                          AnyPropertyType, &read.type, &read.format,
                                          &read.itemCount, &read.bytesAfter, &data);
    read.ok = status == Success;
    if (read.ok && read.format == 8 && data && read.itemCount > 0 &&
        read.itemCount <= (unsigned long)kLargestCap)
        read.data = QByteArray(reinterpret_cast<const char *>(data), int(read.itemCount));
    if (data)
        XFree(data);
    return read;
}

} // namespace

QByteArray kVR_Color_x11IccPropertyName(int screenIndex)
{
    QByteArray name("_ICC_PROFILE");
    if (screenIndex > 0)
        name += '_' + QByteArray::number(screenIndex);
    return name;
}

QByteArray kVR_Color_readX11IccProperty(int screenIndex, qint64 maxBytes, const char *displayName)
{
    if (screenIndex < 0 || maxBytes <= 0)
        return QByteArray();
    const DisplayConnection connection(displayName);
    Display *display = connection.get();
    if (!display)
        return QByteArray();

    const QByteArray name = kVR_Color_x11IccPropertyName(screenIndex);
    // Only an atom that exists can name a property; asking never creates one.
    const Atom atom = XInternAtom(display, name.constData(), True);
    if (atom == None)
        return QByteArray();
    const Window root = RootWindow(display, DefaultScreen(display));

    // First ask for no data: the server tells the type, format and size.
    const qint64 cap = qMin(maxBytes, kLargestCap);
    const PropertyRead probe = readProperty(display, root, atom, 0);
    if (!probe.ok || probe.type == None || probe.format != 8 ||
        probe.bytesAfter > (unsigned long)cap)
        return QByteArray();
    if (probe.bytesAfter == 0)
        return QByteArray();

    // Then the whole property. Something that changed it in between and left
    // it larger, smaller or of another kind makes the read fail.
    const long lengthUnits = long((probe.bytesAfter + 3) / 4);
    const PropertyRead full = readProperty(display, root, atom, lengthUnits);
    if (!full.ok || full.type != probe.type || full.format != 8 || full.bytesAfter != 0 ||
        full.itemCount != probe.bytesAfter || full.data.size() != int(probe.bytesAfter))
        return QByteArray();
    return full.data;
}
