#include "engine/kVR_ColorX11IccProperty.h"

#include <atomic>
#include <mutex>

// Xlib last: its macros (None, Bool, Status, ...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The largest cap honoured, whatever the caller asks: a QByteArray holds the
// result.
const qint64 kLargestCap = qint64(1) << 30;

std::atomic<std::size_t> connectionsOpened{0};

Display *openDisplay(const char *name)
{
    Display *display = XOpenDisplay(name);
    if (display)
        ++connectionsOpened;
    return display;
}

class DisplayConnection
{
public:
    explicit DisplayConnection(const char *name) : m_display(openDisplay(name)) {}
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

// The connection to the default display, opened on first use and kept for
// the process: opening one costs a handshake with the server and several
// round trips, a read two round trips. The mutex lets one thread at a time
// use it. Reads still ask the server every time, so a profile that colour
// tools publish or change is seen at the next read.
struct DefaultConnection
{
    std::mutex mutex;
    Display *display = nullptr;

    ~DefaultConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

DefaultConnection &defaultConnection()
{
    static DefaultConnection connection;
    return connection;
}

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

namespace {

QByteArray readIccProperty(Display *display, int screenIndex, qint64 maxBytes)
{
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

} // namespace

QByteArray kVR_Color_readX11IccProperty(int screenIndex, qint64 maxBytes, const char *displayName)
{
    if (screenIndex < 0 || maxBytes <= 0)
        return QByteArray();
    if (!displayName) {
        DefaultConnection &connection = defaultConnection();
        std::lock_guard<std::mutex> lock(connection.mutex);
        // A display that did not open is tried again at the next read.
        if (!connection.display)
            connection.display = openDisplay(nullptr);
        if (!connection.display)
            return QByteArray();
        return readIccProperty(connection.display, screenIndex, maxBytes);
    }
    const DisplayConnection connection(displayName);
    Display *display = connection.get();
    if (!display)
        return QByteArray();
    return readIccProperty(display, screenIndex, maxBytes);
}

std::size_t kVR_Color_x11ConnectionsOpened()
{
    return connectionsOpened.load();
}
