/*
 * Turns requests on one XCB connection into window lists, pictures and activation. connect()
 * checks the server and gathers its fixed facts in a Setup, from which Impl is built; the methods
 * that talk to the server take Impl's mutex and then call its helpers, which expect it held. A
 * picture goes through keepApart and readPicture, and paintWindowsOver then lays the windows above
 * it on top with the same two helpers. A list starts at topLevelWindows and passes each id through
 * describe. The windows belong to other programs and may vanish between two requests, so a missing
 * reply is an ordinary outcome.
 */
#include "platform/gui/X11WindowCapture.h"

#include "platform/Bundle.h"
#include "platform/Mutex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSet>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

// X protocol error codes.
constexpr uint8_t BadWindow = 3;
// An image request names a drawable, so a vanished window can be reported under this code as well
// as under BadWindow; readPicture takes both as gone.
constexpr uint8_t BadDrawable = 9;

// Owns a reply that xcb allocated with malloc and frees it at the end of the scope; a null reply
// is fine. Initialise it straight from the reply call and do not copy it, since both copies would
// free the same pointer.
template <typename Reply>
struct Freed {
    Reply* reply = nullptr;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// The bundle identifier of the program a process runs, when that program lies
// in a bundle ("<x>.app/Contents/MacOS/<exe>").
QString bundleIdentifierOfProcess(qint64 pid) {
    if (pid == QCoreApplication::applicationPid())
        return Bundle::main().bundleIdentifier();
    const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // An unreadable link gives an empty path and so no match. The last match picks the innermost
    // bundle: "/a/X.app/Contents/MacOS/Y.app/Contents/MacOS/y" gives
    // "/a/X.app/Contents/MacOS/Y.app".
    const qsizetype contents = executable.lastIndexOf(QLatin1String("/Contents/MacOS/"));
    if (contents < 0)
        return QString();
    return Bundle(executable.left(contents)).bundleIdentifier();
}

// The 0 asks the server to create the atom when nobody has yet, so XCB_NONE means that the request
// failed, not that the name is unknown. Each call waits for its reply.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection, cookie, nullptr)};
    return reply ? reply->atom : XCB_NONE;
}

// What connect() learns before there is an Impl; the constructor copies it into const members.
struct Setup {
    xcb_window_t root = 0;
    // Indexed by colour depth, 0 to 32, hence 33 entries. An entry of 0 is a depth for which the
    // server announced no format.
    std::array<uint8_t, 33> bitsPerPixelOfDepth{};
    QSize rootSize;
    bool keepsCoveredWindows = false;
    bool asShown = false;
};

// Whether the server keeps windows apart from the screen for this connection.
bool offersComposite(xcb_connection_t* connection) {
    // This data belongs to the connection's cache and must not be freed, unlike the replies held
    // in Freed.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_composite_id);
    if (!extension || !extension->present)
        return false;
    Freed<xcb_composite_query_version_reply_t> version{xcb_composite_query_version_reply(
        connection, xcb_composite_query_version(connection, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION), nullptr)};
    // Takes 0.2 and later: 0.4 passes by its minor number, 1.0 by its major one.
    return version && (version->major_version > 0 || version->minor_version >= 2);
}

} // namespace

// Owns the connection. The const members are fixed at construction and can be read without the
// mutex; keptApart changes and needs it.
struct X11WindowCapture::Impl {
    Impl(xcb_connection_t* connection, const Setup& setup)
        : connection(connection), root(setup.root), pidAtom(internAtom(connection, "_NET_WM_PID")),
          clientListAtom(internAtom(connection, "_NET_CLIENT_LIST")),
          stackingListAtom(internAtom(connection, "_NET_CLIENT_LIST_STACKING")),
          activeWindowAtom(internAtom(connection, "_NET_ACTIVE_WINDOW")),
          wmStateAtom(internAtom(connection, "WM_STATE")),
          bitsPerPixelOfDepth(setup.bitsPerPixelOfDepth), rootSize(setup.rootSize),
          keepsCoveredWindows(setup.keepsCoveredWindows), asShown(setup.asShown) {}
    ~Impl() { xcb_disconnect(connection); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // One request and its reply at a time on the connection: every function
    // that talks to the server holds it.
    platform::Mutex mutex;
    xcb_connection_t* const connection;
    const xcb_window_t root;
    const xcb_atom_t pidAtom;
    const xcb_atom_t clientListAtom;
    const xcb_atom_t stackingListAtom;
    const xcb_atom_t activeWindowAtom;
    const xcb_atom_t wmStateAtom;
    const std::array<uint8_t, 33> bitsPerPixelOfDepth;
    const QSize rootSize;
    const bool keepsCoveredWindows;
    const bool asShown;  // pictures read from the screen, over the window
    // The windows the server keeps apart for us, until the connection ends.
    QSet<xcb_window_t> keptApart TESSERA_GUARDED_BY(mutex);

    // Has the server keep the window's picture apart from the screen, once.
    void keepApart(xcb_window_t window) TESSERA_REQUIRES(mutex) {
        if (!keepsCoveredWindows || keptApart.contains(window))
            return;
        // Noted before the outcome is known, so that a refused redirection is not asked for again
        // with each picture. The checked request waits for the server, so the redirection is
        // settled before the caller reads the picture.
        keptApart.insert(window);
        // A window redirected by someone else already, or gone, stays as it is.
        std::free(xcb_request_check(connection, xcb_composite_redirect_window_checked(connection, window,
                                                                                    XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    }

    // The top-level windows, from the bottom of the stack to its top when
    // `stacked` (where the window manager says so, or without one).
    QList<xcb_window_t> topLevelWindows(bool stacked = false) TESSERA_REQUIRES(mutex);
    // The picture of that part of a drawable: an error when it is gone, a
    // null image when there is none to give this time.
    Expected<QImage> readPicture(xcb_drawable_t source, const QRect& area) TESSERA_REQUIRES(mutex);
    // Paints over the window's picture the windows its application keeps over
    // it (those transient for it, such as an opaque overlay), as they show
    // over it, bottom to top.
    void paintWindowsOver(xcb_window_t window, QImage& picture) TESSERA_REQUIRES(mutex);
    std::optional<ShareableWindow> describe(xcb_window_t window) TESSERA_REQUIRES(mutex);
    // Whether the window manager keeps the window minimised (its WM_STATE is
    // the iconic state), as against withdrawn, which its application hid.
    bool isIconic(xcb_window_t window) TESSERA_REQUIRES(mutex);
};

std::shared_ptr<X11WindowCapture> X11WindowCapture::connect(const QString& display, CoveredWindows covered) {
    const QByteArray name = display.toLocal8Bit();
    // An empty name stands for $DISPLAY; with neither there is no server to try.
    if (name.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    // xcb_connect hands back an object even when it fails, and that object still has to be
    // released with xcb_disconnect.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_setup_t* serverSetup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(serverSetup);
    // The screen number comes from the display name: ":0.1" gives 1 and steps once. If the server
    // has fewer screens, the iterator runs out and rem is 0, which is refused below.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    Setup setup;
    setup.root = screens.data->root;
    setup.rootSize = QSize(screens.data->width_in_pixels, screens.data->height_in_pixels);
    // Composite is asked about only for OwnPicture. An AsShown connection reads the root, so
    // keepApart does nothing there.
    setup.keepsCoveredWindows = covered == CoveredWindows::OwnPicture && offersComposite(connection);
    setup.asShown = covered == CoveredWindows::AsShown;
    for (auto formats = xcb_setup_pixmap_formats_iterator(serverSetup); formats.rem; xcb_format_next(&formats)) {
        // The bound keeps a depth sent by the server inside the 33 entries.
        if (formats.data->depth <= 32)
            setup.bitsPerPixelOfDepth[formats.data->depth] = formats.data->bits_per_pixel;
    }
    // Impl takes over the connection here, so the paths above disconnect by hand and later ones
    // leave it to ~Impl. The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<X11WindowCapture>(new X11WindowCapture(std::make_unique<Impl>(connection, setup)));
}

X11WindowCapture::X11WindowCapture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defaulted here, where Impl is complete, because unique_ptr has to see its destructor.
X11WindowCapture::~X11WindowCapture() = default;

// Folds both failures into one: a window that is gone and one with nothing to show each give a
// null image. The lock is taken in streamPicture.
QImage X11WindowCapture::captureWindow(quint32 windowNumber) {
    Expected<QImage> picture = streamPicture(windowNumber);
    return picture ? *picture : QImage();
}

Expected<QImage> X11WindowCapture::streamPicture(quint32 windowNumber) {
    const Error gone(ErrorDomain, CannotCapture, QStringLiteral("The window is gone"));
    if (windowNumber == 0)
        return gone;
    platform::MutexLock lock(impl_->mutex);
    xcb_connection_t* c = impl_->connection;
    xcb_generic_error_t* error = nullptr;
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two.
    const auto attributesCookie = xcb_get_window_attributes(c, windowNumber);
    const auto geometryCookie = xcb_get_geometry(c, windowNumber);
    Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(c, attributesCookie, &error)};
    // An error is allocated by xcb and is ours to free; the exchange leaves the pointer null for
    // the next call.
    std::free(std::exchange(error, nullptr));
    Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, geometryCookie, &error)};
    std::free(std::exchange(error, nullptr));
    if (!attributes || !geometry)
        return gone;
    // Viewable means that the window and all its ancestors are mapped; the server refuses an image
    // of a window that is not. This is a null image and no error, as the window may be shown
    // again.
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || geometry->width == 0 || geometry->height == 0)
        return QImage();
    // The depth is tested first, so that the index stays in range. readPicture hands the bytes to
    // QImage as four-byte pixels, so another size is refused here.
    if (geometry->depth > 32 || impl_->bitsPerPixelOfDepth[geometry->depth] != 32)
        return Error(ErrorDomain, CannotCapture, QStringLiteral("The window's colours are not 32 bits a pixel"));
    impl_->keepApart(windowNumber);

    // The window's own picture, or what the screen shows where it lies.
    xcb_drawable_t source = windowNumber;
    QRect area(0, 0, geometry->width, geometry->height);
    if (impl_->asShown) {
        Freed<xcb_translate_coordinates_reply_t> position{
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windowNumber, impl_->root, 0, 0), nullptr)};
        if (!position)
            return gone;
        // The server refuses an area that reaches outside the root, so the window is clipped to
        // it. An 800x600 window at (-100, 50) on a 1920x1080 screen gives the area (0, 50) of
        // 700x600, and a picture only 700 wide.
        area = QRect(position->dst_x, position->dst_y, area.width(), area.height()).intersected(QRect(QPoint(0, 0), impl_->rootSize));
        if (area.isEmpty())
            return QImage();
        source = impl_->root;
    }
    Expected<QImage> picture = impl_->readPicture(source, area);
    // What the screen shows has them already.
    if (picture && !picture->isNull() && !impl_->asShown)
        impl_->paintWindowsOver(windowNumber, *picture);
    return picture;
}

// The area must not be empty, as its height divides below, and must lie inside the source; both
// callers clip and test it first.
Expected<QImage> X11WindowCapture::Impl::readPicture(xcb_drawable_t source, const QRect& area) {
    const Error gone(ErrorDomain, CannotCapture, QStringLiteral("The window is gone"));
    xcb_generic_error_t* error = nullptr;
    const auto imageCookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, source, int16_t(area.x()), int16_t(area.y()),
                                           uint16_t(area.width()), uint16_t(area.height()), ~0u);
    // Held as a plain pointer, not in Freed, because the returned image takes the reply over; each
    // path that returns no such image frees it itself.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection, imageCookie, &error);
    if (!reply) {
        const bool windowGone = error && (error->error_code == BadWindow || error->error_code == BadDrawable);
        std::free(error);
        // Anything else (a window just unmapped) only means no picture this time.
        return windowGone ? Expected<QImage>(gone) : Expected<QImage>(QImage());
    }
    const int width = area.width();
    const int height = area.height();
    const int length = xcb_get_image_data_length(reply);
    // The line length is derived from what arrived: 700x600 pixels in 1,680,000 bytes make 2800 a
    // line, which is 700 * 4.
    const int bytesPerLine = length / height;
    // With shorter lines QImage would read past the end of the reply.
    if (bytesPerLine < width * 4) {
        std::free(reply);
        return QImage();
    }
    // The picture keeps the reply's bytes (blue, green, red, unused) and frees
    // them with itself.
    return QImage(xcb_get_image_data(reply), width, height, bytesPerLine, QImage::Format_RGB32,
                  [](void* data) { std::free(data); }, reply);
}

void X11WindowCapture::Impl::paintWindowsOver(xcb_window_t window, QImage& picture) {
    const QList<xcb_window_t> stack = topLevelWindows(true);
    QList<xcb_get_property_cookie_t> transientCookies;
    transientCookies.reserve(stack.size());
    // All the requests are sent before the first reply is read, so a long stack costs about one
    // round trip and not one per window.
    for (xcb_window_t candidate : stack)
        transientCookies.append(xcb_get_property(connection, 0, candidate, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1));
    // Those stacked under the window do not show over it.
    bool above = !stack.contains(window);
    QList<xcb_window_t> over;
    // With the stack 5, 7, 9 and the window 7, only 9 can count, as above turns true at 7. When
    // the list lacks the window, its place is unknown and each one transient for it counts.
    for (qsizetype i = 0; i < stack.size(); ++i) {
        // Read before the test for the window itself, because each cookie's reply has to be
        // collected; a skipped one would stay queued in the connection.
        Freed<xcb_get_property_reply_t> transientFor{xcb_get_property_reply(connection, transientCookies[i], nullptr)};
        if (stack[i] == window) {
            above = true;
            continue;
        }
        // A window without the property answers with format 0 and no value, so format and length
        // are tested before the value is read.
        if (above && transientFor && transientFor->format == 32 && xcb_get_property_value_length(transientFor.reply) >= 4 &&
            *static_cast<const xcb_window_t*>(xcb_get_property_value(transientFor.reply)) == window)
            over.append(stack[i]);
    }
    if (over.isEmpty())
        return;
    QPainter painter(&picture);
    for (xcb_window_t other : over) {
        const auto attributesCookie = xcb_get_window_attributes(connection, other);
        const auto geometryCookie = xcb_get_geometry(connection, other);
        // Relative to the window and not to the root, since the picture begins at the window's own
        // corner.
        const auto positionCookie = xcb_translate_coordinates(connection, other, window, 0, 0);
        Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(connection, attributesCookie, nullptr)};
        Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(connection, geometryCookie, nullptr)};
        Freed<xcb_translate_coordinates_reply_t> position{xcb_translate_coordinates_reply(connection, positionCookie, nullptr)};
        // One hidden, gone or of other colours meanwhile shows nothing.
        if (!attributes || !geometry || !position || attributes->map_state != XCB_MAP_STATE_VIEWABLE || geometry->width == 0 ||
            geometry->height == 0 || geometry->depth > 32 || bitsPerPixelOfDepth[geometry->depth] != 32)
            continue;
        // Only the part over the picture is read. An overlay of 300x200 at (-20, 10) over an
        // 800x600 picture is placed at (0, 10) with 280x200, and is read from its own point (20,
        // 0).
        const QRect placed = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height).intersected(picture.rect());
        if (placed.isEmpty())
            continue;
        // Another window may cover this one too, so it is kept apart before its picture is read.
        keepApart(other);
        const Expected<QImage> shown =
            readPicture(other, QRect(placed.topLeft() - QPoint(position->dst_x, position->dst_y), placed.size()));
        // A failed read leaves out this window only. The image is RGB32, so it replaces what lies
        // under it, whatever its unused fourth bytes hold.
        if (shown && !shown->isNull())
            painter.drawImage(placed.topLeft(), *shown);
    }
}

QList<xcb_window_t> X11WindowCapture::Impl::topLevelWindows(bool stacked) {
    QList<xcb_window_t> windows;
    if (const xcb_atom_t listAtom = stacked ? stackingListAtom : clientListAtom; listAtom != XCB_NONE) {
        // The length counts 32-bit units, so up to 65536 ids are read.
        const auto cookie = xcb_get_property(connection, 0, root, listAtom, XCB_ATOM_WINDOW, 0, 1 << 16);
        Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection, cookie, nullptr)};
        // A missing or empty list falls through to the root's children below, for stacked and
        // unstacked calls alike.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.reply) > 0) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.reply));
            const int count = xcb_get_property_value_length(reply.reply) / 4;
            for (int i = 0; i < count; ++i)
                windows.append(ids[i]);
            return windows;
        }
    }
    // Without a window manager the windows of the applications are the root's
    // children, bottom to top.
    Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)};
    // Without a reply the list is empty, which callers treat as no windows.
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.reply);
    for (int i = 0; i < xcb_query_tree_children_length(tree.reply); ++i)
        windows.append(children[i]);
    return windows;
}

// Gives nullopt for a window that is gone or is input-only, which has no picture. Position,
// process and class may be missing without that: the first falls back to the geometry, the others
// leave their fields unset.
std::optional<ShareableWindow> X11WindowCapture::Impl::describe(xcb_window_t window) {
    // The five requests are sent together and then collected, so that listing many windows costs
    // one round trip each.
    const auto attributesCookie = xcb_get_window_attributes(connection, window);
    const auto geometryCookie = xcb_get_geometry(connection, window);
    const auto positionCookie = xcb_translate_coordinates(connection, window, root, 0, 0);
    const auto pidCookie = xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    const auto classCookie = xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    Freed<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr)};
    Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(connection, geometryCookie, nullptr)};
    Freed<xcb_translate_coordinates_reply_t> position{
        xcb_translate_coordinates_reply(connection, positionCookie, nullptr)};
    Freed<xcb_get_property_reply_t> pid{xcb_get_property_reply(connection, pidCookie, nullptr)};
    Freed<xcb_get_property_reply_t> windowClass{xcb_get_property_reply(connection, classCookie, nullptr)};
    if (!attributes || !geometry || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return std::nullopt;

    ShareableWindow description;
    description.windowID = window;
    description.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // The geometry's own x and y are relative to the parent, which under many window managers is a
    // frame around the window; the translated position is relative to the root.
    const QPointF origin = position ? QPointF(position->dst_x, position->dst_y) : QPointF(geometry->x, geometry->y);
    description.frame = QRectF(origin, QSizeF(geometry->width, geometry->height));
    // A window without a process number gets no owner. It then matches no process in
    // activateWindowsOfProcess and does not count as our own in shareableContent.
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.reply) >= 4) {
        WindowOwner application;
        application.processIdentifier = *static_cast<const uint32_t*>(xcb_get_property_value(pid.reply));
        application.bundleIdentifier = bundleIdentifierOfProcess(application.processIdentifier);
        if (windowClass && xcb_get_property_value_length(windowClass.reply) > 0) {
            // "instance\0class\0": the class names the application.
            const QByteArray names(static_cast<const char*>(xcb_get_property_value(windowClass.reply)),
                                   xcb_get_property_value_length(windowClass.reply));
            // "editor\0Editor\0" splits into "editor", "Editor" and an empty part, and value(1)
            // takes "Editor". Without a separator value(1) is empty, not out of range.
            application.applicationName = QString::fromLocal8Bit(names.split('\0').value(1));
        }
        description.owningApplication = application;
    }
    return description;
}

bool X11WindowCapture::Impl::isIconic(xcb_window_t window) {
    constexpr uint32_t IconicState = 3;
    if (wmStateAtom == XCB_NONE)
        return false;
    // The property's type is the WM_STATE atom itself. Of the two values asked for, only the
    // first, the state, is read.
    const auto cookie = xcb_get_property(connection, 0, window, wmStateAtom, wmStateAtom, 0, 2);
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection, cookie, nullptr)};
    return reply && reply->format == 32 && xcb_get_property_value_length(reply.reply) >= 4 &&
           *static_cast<const uint32_t*>(xcb_get_property_value(reply.reply)) == IconicState;
}

bool X11WindowCapture::activateWindowsOfProcess(qint64 processIdentifier) {
    if (processIdentifier <= 0)
        return false;
    platform::MutexLock lock(impl_->mutex);
    xcb_connection_t* c = impl_->connection;
    if (xcb_connection_has_error(c))
        return false;
    xcb_window_t last = XCB_NONE;
    // Each window is raised above those before it, so the last one listed ends on top and is the
    // one given the keyboard below.
    for (xcb_window_t window : impl_->topLevelWindows()) {
        const std::optional<ShareableWindow> description = impl_->describe(window);
        if (!description || !description->owningApplication ||
            description->owningApplication->processIdentifier != processIdentifier)
            continue;
        if (!description->onScreen) {
            // A minimised window comes back as the window manager's rules
            // have it: mapped again (without one it shows at once).
            if (!impl_->isIconic(window))
                continue;
            xcb_map_window(c, window);
        }
        if (impl_->activeWindowAtom != XCB_NONE) {
            // Zeroed, so that the data fields not set below are sent as 0.
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = impl_->activeWindowAtom;
            message.data.data32[0] = 2;  // source: a pager
            message.data.data32[1] = XCB_CURRENT_TIME;
            // Sent to the root with the substructure masks, because that is where a window manager
            // listens for such requests.
            xcb_send_event(c, 0, impl_->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        }
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        last = window;
    }
    if (last == XCB_NONE)
        return false;
    // If the window stops being viewable, the focus goes back to its parent.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, last, XCB_CURRENT_TIME);
    // The round trip makes the requests reach the server before the answer.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

Expected<ShareableContent> X11WindowCapture::shareableContent(ContentScope scope) {
    platform::MutexLock lock(impl_->mutex);
    // Tested first, because on a broken connection the requests below would only yield an empty
    // list, which looks like a desktop without windows.
    if (xcb_connection_has_error(impl_->connection))
        return Error(ErrorDomain, NoDisplay, QStringLiteral("The connection to the X server broke"));
    const qint64 ownPid = QCoreApplication::applicationPid();
    ShareableContent content;
    for (xcb_window_t window : impl_->topLevelWindows()) {
        std::optional<ShareableWindow> description = impl_->describe(window);
        if (!description)
            continue;
        const bool own = description->owningApplication && description->owningApplication->processIdentifier == ownPid;
        // CurrentProcess keeps our windows whether shown or not, and OnScreenWindows keeps shown
        // ones whoever owns them; another scope drops nothing here.
        if ((scope == ContentScope::CurrentProcess && !own) ||
            (scope == ContentScope::OnScreenWindows && !description->onScreen))
            continue;
        content.windows.append(*description);
    }
    return content;
}

} // namespace platform
