#include "SessionBusNotifier.h"

#include "presentation/NotificationMarkup.h"

#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kService = "org.freedesktop.Notifications";
const char *const kPath = "/org/freedesktop/Notifications";
const char *const kInterface = "org.freedesktop.Notifications";
const char *const kAppName = "Tarvex";
const char *const kDesktopEntry = "tarvex";
// Far under libdbus's own 25 s: a hung server must not hold the command.
constexpr int kCallTimeoutMs = 2000;
// After a server that did not answer, later notifications go elsewhere at
// once instead of each waiting out the time-out again.
constexpr int kQuietMs = 30000;
// Servers show pictures at about 48 px; more is only a larger message, and
// libdbus aborts the process on an array past its limit.
constexpr int kLargestImageSide = 128;

// Errors that mean nobody serves notifications on this bus.
bool meansNoService(const QByteArray &name)
{
    return name == DBUS_ERROR_SERVICE_UNKNOWN || name == DBUS_ERROR_NAME_HAS_NO_OWNER ||
           name == DBUS_ERROR_NO_SERVER || name == DBUS_ERROR_NO_REPLY ||
           name == DBUS_ERROR_TIMEOUT || name == DBUS_ERROR_TIMED_OUT ||
           name == DBUS_ERROR_DISCONNECTED ||
           // An activatable server that failed to start.
           name.startsWith("org.freedesktop.DBus.Error.Spawn.");
}

bool meansNoAnswer(const QByteArray &name)
{
    return name == DBUS_ERROR_NO_REPLY || name == DBUS_ERROR_TIMEOUT ||
           name == DBUS_ERROR_TIMED_OUT;
}

// Where the session bus is. With no address given, libdbus would fall back to
// "autolaunch:", which starts a stray bus where dbus-launch is installed; take
// only the bus socket in the runtime dir, and only if it is the user's.
QByteArray sessionBusAddress()
{
    const QByteArray given = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty()) {
        return given;
    }
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty()) {
        return {};
    }
    const QByteArray path = runtimeDir + "/bus";
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return {};
    }
    // The path is a value inside the address; escaped, it cannot add keys.
    char *escaped = dbus_address_escape_value(path.constData());
    if (escaped == nullptr) {
        return {};
    }
    const QByteArray address = QByteArray("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

// libdbus takes NUL-terminated text and ends the process on a string it does
// not read as UTF-8. (Qt writes a lone surrogate as "?".)
QByteArray wireText(const QString &text)
{
    QByteArray utf8 = QString(text).remove(QChar(0)).toUtf8();
    if (!dbus_validate_utf8(utf8.constData(), nullptr)) {
        utf8.clear();
    }
    return utf8;
}

bool appendString(DBusMessageIter *iter, const char *text)
{
    return dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &text);
}

bool appendInt(DBusMessageIter *iter, dbus_int32_t value)
{
    return dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &value);
}

bool appendTextHint(DBusMessageIter *hints, const char *key, const char *value)
{
    DBusMessageIter entry;
    DBusMessageIter variant;
    return dbus_message_iter_open_container(hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           appendString(&entry, key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant) &&
           appendString(&variant, value) && dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(hints, &entry);
}

// The "image-data" hint: (width, height, row stride, alpha, bits per
// sample, channels, bytes) of an RGBA image.
bool appendImageHint(DBusMessageIter *hints, const QImage &rgba)
{
    DBusMessageIter entry;
    DBusMessageIter variant;
    DBusMessageIter image;
    DBusMessageIter bytes;
    const dbus_bool_t hasAlpha = TRUE;
    const unsigned char *data = rgba.constBits();
    return dbus_message_iter_open_container(hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           appendString(&entry, "image-data") &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "(iiibiiay)", &variant) &&
           dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &image) &&
           appendInt(&image, rgba.width()) && appendInt(&image, rgba.height()) &&
           appendInt(&image, dbus_int32_t(rgba.bytesPerLine())) &&
           dbus_message_iter_append_basic(&image, DBUS_TYPE_BOOLEAN, &hasAlpha) &&
           appendInt(&image, 8) && appendInt(&image, 4) &&
           dbus_message_iter_open_container(&image, DBUS_TYPE_ARRAY, "y", &bytes) &&
           dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                                int(rgba.sizeInBytes())) &&
           dbus_message_iter_close_container(&image, &bytes) &&
           dbus_message_iter_close_container(&variant, &image) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(hints, &entry);
}

} // namespace

SessionBusNotifier::SessionBusNotifier()
    : m_appIcon(QStringLiteral("tarvex"))
{}

SessionBusNotifier::~SessionBusNotifier()
{
    disconnectFromBus();
}

void SessionBusNotifier::setAppIcon(const QString &icon)
{
    m_appIcon = icon;
}

void SessionBusNotifier::setAppImage(const QImage &image)
{
    if (image.isNull()) {
        m_appImage = QImage();
        return;
    }
    QImage fitted = image;
    if (image.width() > kLargestImageSide || image.height() > kLargestImageSide) {
        fitted = image.scaled(kLargestImageSide, kLargestImageSide, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation);
    }
    m_appImage = fitted.convertToFormat(QImage::Format_RGBA8888);
}

bool SessionBusNotifier::deliver(const QString &title, const QString &body,
                                 const QString &soundName)
{
    if (!m_quietUntil.hasExpired() || !connectToBus()) {
        return false;
    }
    if (!m_capabilitiesKnown && !askCapabilities()) {
        return false;
    }
    return sendNotify(title, body, soundName);
}

bool SessionBusNotifier::connectToBus()
{
    if (m_connection != nullptr) {
        if (dbus_connection_get_is_connected(m_connection)) {
            return true;
        }
        disconnectFromBus();
    }
    const QByteArray address = sessionBusAddress();
    if (address.isEmpty()) {
        return false;
    }
    // libdbus may ignore SIGPIPE for the whole process when it connects (1.14
    // does not); a command piped into `head` must still end with it.
    dbus_connection_set_change_sigpipe(FALSE);
    DBusError error;
    dbus_error_init(&error);
    m_connection = dbus_connection_open_private(address.constData(), &error);
    dbus_error_free(&error);
    if (m_connection == nullptr) {
        return false;
    }
    // A lost bus must come back as false, never as the end of the process.
    dbus_connection_set_exit_on_disconnect(m_connection, FALSE);

    // Registering by hand rather than with dbus_bus_register(), which waits
    // the full 25 s for a bus that does not answer.
    DBusMessage *hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                      DBUS_INTERFACE_DBUS, "Hello");
    QByteArray errorName;
    DBusMessage *reply = hello != nullptr ? call(hello, &errorName) : nullptr;
    const char *uniqueName = nullptr;
    const bool registered =
        reply != nullptr &&
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &uniqueName, DBUS_TYPE_INVALID) &&
        dbus_bus_set_unique_name(m_connection, uniqueName);
    if (reply != nullptr) {
        dbus_message_unref(reply);
    }
    if (!registered) {
        disconnectFromBus();
        return false;
    }
    return true;
}

void SessionBusNotifier::disconnectFromBus()
{
    if (m_connection != nullptr) {
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
        m_connection = nullptr;
    }
    // Another bus may have another server.
    m_capabilitiesKnown = false;
    m_bodyMarkup = false;
}

DBusMessage *SessionBusNotifier::call(DBusMessage *message, QByteArray *errorName)
{
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply =
        dbus_connection_send_with_reply_and_block(m_connection, message, kCallTimeoutMs, &error);
    dbus_message_unref(message);
    if (reply == nullptr) {
        *errorName =
            dbus_error_is_set(&error) ? QByteArray(error.name) : QByteArray(DBUS_ERROR_FAILED);
    }
    dbus_error_free(&error);
    // Nothing else reads this connection: take in what came meanwhile (the
    // bus's signals, a peer's ping) so that it does not pile up over a long watch.
    dbus_connection_read_write(m_connection, 0);
    while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    return reply;
}

void SessionBusNotifier::noteFailure(const QByteArray &errorName)
{
    if (meansNoAnswer(errorName)) {
        m_quietUntil = QDeadlineTimer(kQuietMs);
    }
    if (!dbus_connection_get_is_connected(m_connection)) {
        disconnectFromBus();
    }
}

bool SessionBusNotifier::askCapabilities()
{
    DBusMessage *message =
        dbus_message_new_method_call(kService, kPath, kInterface, "GetCapabilities");
    if (message == nullptr) {
        return false;
    }
    QByteArray errorName;
    DBusMessage *reply = call(message, &errorName);
    if (reply == nullptr && meansNoService(errorName)) {
        // Asked again with the next notification: a server may start later.
        noteFailure(errorName);
        return false;
    }
    // A server that cannot list its capabilities gets plain text.
    m_bodyMarkup = false;
    DBusMessageIter args;
    if (reply != nullptr && dbus_message_iter_init(reply, &args) &&
        dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY &&
        dbus_message_iter_get_element_type(&args) == DBUS_TYPE_STRING) {
        DBusMessageIter list;
        dbus_message_iter_recurse(&args, &list);
        for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING;
             dbus_message_iter_next(&list)) {
            const char *capability = nullptr;
            dbus_message_iter_get_basic(&list, &capability);
            m_bodyMarkup = m_bodyMarkup || qstrcmp(capability, "body-markup") == 0;
        }
    }
    if (reply != nullptr) {
        dbus_message_unref(reply);
    }
    m_capabilitiesKnown = true;
    return true;
}

bool SessionBusNotifier::sendNotify(const QString &title, const QString &body,
                                    const QString &soundName)
{
    const QByteArray sound = wireText(soundName);
    const QByteArray icon = wireText(m_appIcon);
    const QByteArray summary = wireText(title);
    const QByteArray text = wireText(m_bodyMarkup ? escapedForNotificationMarkup(body) : body);
    DBusMessage *message = dbus_message_new_method_call(kService, kPath, kInterface, "Notify");
    if (message == nullptr) {
        return false;
    }
    const dbus_uint32_t replacesId = 0;
    DBusMessageIter args;
    DBusMessageIter actions;
    DBusMessageIter hints;
    dbus_message_iter_init_append(message, &args);
    const bool built =
        appendString(&args, kAppName) &&
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replacesId) &&
        appendString(&args, icon.constData()) && appendString(&args, summary.constData()) &&
        appendString(&args, text.constData()) &&
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
        dbus_message_iter_close_container(&args, &actions) &&
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
        appendTextHint(&hints, "desktop-entry", kDesktopEntry) &&
        (m_appImage.isNull() || appendImageHint(&hints, m_appImage)) &&
        (sound.isEmpty() || appendTextHint(&hints, "sound-name", sound.constData())) &&
        dbus_message_iter_close_container(&args, &hints) && appendInt(&args, -1);
    if (!built) {
        dbus_message_unref(message);
        return false;
    }
    QByteArray errorName;
    DBusMessage *reply = call(message, &errorName);
    if (reply == nullptr) {
        noteFailure(errorName);
        return false;
    }
    // The server answers with the notification's id.
    const bool shown = dbus_message_has_signature(reply, "u");
    dbus_message_unref(reply);
    return shown;
}
