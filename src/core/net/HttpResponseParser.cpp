/*
 * Turns the bytes of an HTTP/1.x response, in slices of any size, into a status, header fields and
 * a body. HttpConnection calls reset() before each request, then feed() for each read; bytes go to
 * the head until its empty line, then to the body as the framing found in the head demands, until
 * the state is Complete or Failed. Both states are final until the next reset(), and feed()
 * returns how many bytes it used, so the caller can tell if more followed. Fields are kept as
 * offsets into m_head, so the two must be cleared together. A close by the server is reported
 * through endOfStream(), which for some bodies is the normal end.
 */
#include "net/HttpResponseParser.h"

#include <utility>

namespace {

// The size at which a body without an announced length is split into a further piece, so that
// growing it doesn't copy all that came before.
constexpr qsizetype kPieceSize = 64 * 1024;
// 18 decimal digits always fit in a qint64; a body that long is past any cap.
constexpr qsizetype kLengthDigits = 18;
// 15 hex digits reach at most 2^60 - 1, which fits in a qint64; a sixteenth could overflow it.
constexpr qsizetype kChunkSizeDigits = 15;

// Ignores ASCII case; names of different lengths are never equal, so a prefix does not match.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hex digit, which is how takeChunkSizeLine() finds the end
// of the number.
int hexValue(char c)
{
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Blanks and the colon are not among these, so "Name : x" is refused for the space before its
// colon.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)) {
        return true;
    }
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Field values: visible bytes, spaces, tabs and obs-text.
bool isFieldText(QByteArrayView text)
{
    for (const char c : text) {
        // A plain char may be signed: without the cast, bytes from 0x80 up would be negative and
        // count as controls.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

// Returns a view into the same storage, not a copy; parseHead() relies on that when it subtracts
// the two data pointers.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
        text.chop(1);
    }
    return text;
}

// Calls `each` with every element of a comma-separated list, trimmed; empty
// elements are skipped, as RFC 9110 asks. Stops when `each` returns false.
template <typename Each>
bool forEachElement(QByteArrayView list, Each each)
{
    // "a, ,b" gives "a" and "b". A list that is empty or holds just commas calls nothing and still
    // returns true, so callers must notice for themselves that no element came.
    while (true) {
        const qsizetype comma = list.indexOf(',');
        const QByteArrayView element = trimmed(comma < 0 ? list : list.first(comma));
        if (!element.isEmpty() && !each(element)) {
            return false;
        }
        if (comma < 0) {
            return true;
        }
        list = list.sliced(comma + 1);
    }
}

} // namespace

void HttpResponseParser::reset(qint64 bodyLimit)
{
    m_state = State::Head;
    m_failure = Failure::None;
    m_detail = "";
    m_receivedAny = false;
    // Kept allocated: the next response on this connection reuses it.
    m_head.resize(0);
    m_fields.clear();
    m_status = 0;
    m_minorVersion = 1;
    m_reason = 0;
    m_reasonLength = 0;
    m_mode = BodyMode::None;
    m_keepAlive = false;
    m_contentLength = -1;
    m_limit = bodyLimit;
    m_received = 0;
    m_body = QByteArray();
    m_pieces.clear();
    m_chunkState = ChunkState::Size;
    m_chunkLeft = 0;
    m_line.resize(0);
    m_trailerBytes = 0;
}

// Each round either uses bytes or leaves the current state, so the loop ends. One slice may hold
// an interim head, the final head and the body; what follows a complete response is left unused.
qsizetype HttpResponseParser::feed(QByteArrayView data)
{
    if (data.isEmpty()) {
        return 0;
    }
    m_receivedAny = true;
    qsizetype used = 0;
    while (used < data.size()) {
        if (m_state == State::Head) {
            used += feedHead(data.sliced(used));
        } else if (m_state == State::Body) {
            used += feedBody(data.sliced(used));
        } else {
            break;
        }
    }
    return used;
}

void HttpResponseParser::endOfStream()
{
    // Without a length or chunks, the close is the only sign that the body is whole. Anywhere else
    // before the end it means that bytes are missing; a response already Complete or Failed is
    // left as it is.
    if (m_state == State::Body && m_mode == BodyMode::UntilClose) {
        complete();
    } else if (m_state == State::Head || m_state == State::Body) {
        fail(Failure::Truncated);
    }
}

// A view into m_head, valid until the next reset(); the same holds for header().
QByteArrayView HttpResponseParser::reason() const
{
    return QByteArrayView(m_head.constData() + m_reason, m_reasonLength);
}

// The first field of that name wins, and later ones are not joined to it. A missing field gives a
// null view, one sent without a value an empty view that is not null.
QByteArrayView HttpResponseParser::header(QByteArrayView name) const
{
    for (const Field &field : m_fields) {
        if (sameName(QByteArrayView(m_head.constData() + field.name, field.nameLength), name)) {
            return QByteArrayView(m_head.constData() + field.value, field.valueLength);
        }
    }
    return {};
}

// Hands the body over, so a second call returns an empty one. A body in one piece moves out
// without a copy; otherwise the pieces are joined in order, with m_body, the newest, last.
QByteArray HttpResponseParser::takeBody()
{
    if (m_pieces.isEmpty()) {
        return std::exchange(m_body, QByteArray());
    }
    QByteArray body;
    body.reserve(m_received);
    for (const QByteArray &piece : std::as_const(m_pieces)) {
        body.append(piece);
    }
    body.append(m_body);
    m_pieces.clear();
    m_body = QByteArray();
    return body;
}

qsizetype HttpResponseParser::feedHead(QByteArrayView data)
{
    // Never more than one byte past the limit is kept.
    const qsizetype before = m_head.size();
    const qsizetype taken = qMin(data.size(), kHeadLimit + 1 - before);
    m_head.append(data.first(taken));

    // The head ends at an empty line; a line may end in "\r\n" or a bare "\n".
    qsizetype end = -1;
    // The search steps back two bytes because the empty line may be split between slices: if
    // "\n\r" was held and "\n" arrives now, the newline that starts the end is at before - 2.
    // Anything earlier was searched by the previous call.
    for (qsizetype i = m_head.indexOf('\n', qMax<qsizetype>(0, before - 2)); i >= 0;
         i = m_head.indexOf('\n', i + 1)) {
        if (i + 1 < m_head.size() && m_head.at(i + 1) == '\n') {
            end = i + 2;
            break;
        }
        if (i + 2 < m_head.size() && m_head.at(i + 1) == '\r' && m_head.at(i + 2) == '\n') {
            end = i + 3;
            break;
        }
    }
    if (end < 0) {
        if (m_head.size() > kHeadLimit) {
            fail(Failure::HeadTooLarge);
        }
        return taken;
    }
    // Body bytes may have been appended behind the head. They are cut off here and not counted as
    // used, so feed() passes them on: with 100 bytes held, 50 new and the end at 130, 30 are used
    // and 20 go to the body.
    m_head.truncate(end);
    const qsizetype used = end - before;
    if (!parseHead()) {
        return used;
    }
    // The state stays Head, so feed() parses the next head from the bytes that remain. Status 101
    // never gets here, as parseStatusLine() refuses it.
    if (m_status < 200) {
        // An interim response: the final one follows.
        m_head.resize(0);
        m_fields.clear();
        m_status = 0;
        return used;
    }
    // A response without a body must complete here: there may be no further byte to bring feed()
    // round again.
    if (parseFraming() && m_mode == BodyMode::None) {
        complete();
    }
    return used;
}

// Splits m_head into the status line and the fields. It needs a head that ends in an empty line,
// as feedHead() leaves it, so that every search for a newline succeeds.
bool HttpResponseParser::parseHead()
{
    qsizetype start = 0;
    bool first = true;
    while (start < m_head.size()) {
        const qsizetype newline = m_head.indexOf('\n', start);
        qsizetype length = newline - start;
        if (length > 0 && m_head.at(newline - 1) == '\r') {
            --length;
        }
        const QByteArrayView line(m_head.constData() + start, length);
        const qsizetype lineStart = start;
        start = newline + 1;
        // Only the one right before the newline was dropped, so "\r\r\n" fails too. Readers
        // disagree on whether a lone one ends a line.
        if (line.contains('\r')) {
            fail(Failure::Malformed, "a stray carriage return in the head");
            return false;
        }
        if (first) {
            first = false;
            if (!parseStatusLine(line)) {
                return false;
            }
            m_reason += lineStart;
            continue;
        }
        // Must come before the look at line.front(), which needs a line that isn't empty.
        if (line.isEmpty()) {
            break;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            fail(Failure::Malformed, "a folded header line");
            return false;
        }
        const qsizetype colon = line.indexOf(':');
        // Covers both a line with no colon (-1) and one that starts with it (0).
        if (colon <= 0) {
            fail(Failure::Malformed, "a header line without a name");
            return false;
        }
        for (qsizetype i = 0; i < colon; ++i) {
            if (!isTokenChar(line.at(i))) {
                fail(Failure::Malformed, "a bad header name");
                return false;
            }
        }
        const QByteArrayView rawValue = line.sliced(colon + 1);
        const QByteArrayView value = trimmed(rawValue);
        if (!isFieldText(value)) {
            fail(Failure::Malformed, "a control character in a header");
            return false;
        }
        // For "Age:  5" starting at offset 17 the colon is at 3 and two blanks were trimmed, so
        // the value starts at 17 + 3 + 1 + 2 = 23.
        const qsizetype valueStart = lineStart + colon + 1 + (value.data() - rawValue.data());
        m_fields.append({lineStart, colon, valueStart, value.size()});
    }
    return true;
}

// Works by fixed positions: in "HTTP/1.1 200 OK" the minor version is at 7, the status at 9 to 11
// and the reason from 13. The size is tested first, so that no position lies past the end.
bool HttpResponseParser::parseStatusLine(QByteArrayView line)
{
    // HTTP/1.x SP 3DIGIT [SP reason]
    const bool shaped = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line.at(7)) &&
                        line.at(8) == ' ' && isDigit(line.at(9)) && isDigit(line.at(10)) &&
                        isDigit(line.at(11)) && (line.size() == 12 || line.at(12) == ' ');
    if (!shaped) {
        fail(Failure::Malformed, "a bad status line");
        return false;
    }
    m_minorVersion = line.at(7) - '0';
    const int status = (line.at(9) - '0') * 100 + (line.at(10) - '0') * 10 + (line.at(11) - '0');
    if (status < 100) {
        fail(Failure::Malformed, "a bad status code");
        return false;
    }
    // Has to fail before feedHead() takes it for an interim response: what follows a switch is not
    // HTTP/1.x.
    if (status == 101) {
        fail(Failure::Malformed, "a protocol switch that was never asked for");
        return false;
    }
    if (line.size() > 13) {
        // Kept as sent, controls and all: it means nothing to us, and whoever
        // shows it escapes it.
        m_reason = 13; // made relative to the head by the caller
        m_reasonLength = line.size() - 13;
    } else {
        m_reason = 0;
        m_reasonLength = 0;
    }
    m_status = status;
    return true;
}

// Decides where the body ends and whether the connection outlives it. With BodyMode::None the
// state is left at Head for feedHead() to complete; with any other mode it becomes Body. False
// means that fail() was called.
bool HttpResponseParser::parseFraming()
{
    bool close = false;
    bool keepAliveAsked = false;
    bool hasTransferEncoding = false;
    bool chunked = false;
    bool codingUnsupported = false;
    qint64 length = -1;
    // Noted rather than failed at once, because a 204 or 304 ignores it and Transfer-Encoding has
    // an error of its own for it.
    const char *lengthProblem = nullptr;

    for (const Field &field : std::as_const(m_fields)) {
        const QByteArrayView name(m_head.constData() + field.name, field.nameLength);
        const QByteArrayView value(m_head.constData() + field.value, field.valueLength);
        if (sameName(name, "Connection")) {
            forEachElement(value, [&](QByteArrayView option) {
                close = close || sameName(option, "close");
                keepAliveAsked = keepAliveAsked || sameName(option, "keep-alive");
                return true;
            });
        } else if (sameName(name, "Transfer-Encoding")) {
            forEachElement(value, [&](QByteArrayView coding) {
                // Only a lone "chunked": anything layered under it we cannot undo.
                codingUnsupported = codingUnsupported || chunked || !sameName(coding, "chunked");
                hasTransferEncoding = true;
                // Set by any coding, so it means that one was seen: the second in "chunked,
                // chunked" is unsupported, also when it comes in a repeated field.
                chunked = true;
                return true;
            });
            // Also for a field with no coding in it, which then fails below instead of passing for
            // a body without Transfer-Encoding.
            hasTransferEncoding = true;
        } else if (sameName(name, "Content-Length")) {
            // "5, 5" and repeated equal fields are one length; anything else is a conflict.
            const bool wellFormed = forEachElement(value, [&](QByteArrayView digits) {
                // Checked before the sum, so number cannot overflow. Leading zeros count as
                // digits.
                if (digits.size() > kLengthDigits) {
                    lengthProblem = "a Content-Length out of range";
                    return false;
                }
                qint64 number = 0;
                for (const char c : digits) {
                    if (!isDigit(c)) {
                        lengthProblem = "a bad Content-Length";
                        return false;
                    }
                    number = number * 10 + (c - '0');
                }
                // length outlives the lambda, so this compares across repeated fields as well as
                // within one: "5, 6" fails either way.
                if (length >= 0 && number != length) {
                    lengthProblem = "conflicting Content-Length values";
                    return false;
                }
                length = number;
                return true;
            });
            if (wellFormed && length < 0) {
                lengthProblem = "an empty Content-Length";
            }
        }
    }

    // HTTP/1.1 keeps the connection unless told to close it, HTTP/1.0 closes it unless asked to
    // keep it; "close" wins over "keep-alive".
    m_keepAlive = !close && (m_minorVersion >= 1 || keepAliveAsked);
    // These never have a body, whatever their fields say.
    if (m_status == 204 || m_status == 304) {
        m_mode = BodyMode::None;
        return true;
    }
    // With both a length and a transfer coding the end of the body is ambiguous, and a wrong
    // choice would read body bytes as the next response, so the reply is refused.
    if (hasTransferEncoding) {
        if (m_minorVersion == 0) {
            fail(Failure::Malformed, "Transfer-Encoding in an HTTP/1.0 reply");
        } else if (length >= 0 || lengthProblem) {
            fail(Failure::Malformed, "a Content-Length beside Transfer-Encoding");
        } else if (codingUnsupported || !chunked) {
            fail(Failure::Malformed, "an unsupported transfer coding");
        } else {
            m_mode = BodyMode::Chunked;
            m_state = State::Body;
            return true;
        }
        return false;
    }
    if (lengthProblem) {
        fail(Failure::Malformed, lengthProblem);
        return false;
    }
    if (length >= 0) {
        // Stored before the check, since the error text quotes the announced length.
        m_contentLength = length;
        if (length > m_limit) {
            fail(Failure::AnnouncedTooLarge);
            return false;
        }
        m_mode = length == 0 ? BodyMode::None : BodyMode::Length;
        if (length > 0) {
            // Comes after the check against m_limit, so an announced length cannot reserve more
            // than the cap.
            m_body.reserve(length);
            m_state = State::Body;
        }
        return true;
    }
    // Without a length the body ends with the connection.
    m_mode = BodyMode::UntilClose;
    m_keepAlive = false;
    m_state = State::Body;
    return true;
}

qsizetype HttpResponseParser::feedBody(QByteArrayView data)
{
    switch (m_mode) {
    case BodyMode::Length: {
        // Takes no more than is missing: with 10 announced, 7 received and 8 at hand it uses 3,
        // and the other 5 are left to the caller.
        const qsizetype used = qsizetype(qMin<qint64>(data.size(), m_contentLength - m_received));
        if (appendBody(data.first(used)) && m_received == m_contentLength) {
            complete();
        }
        return used;
    }
    case BodyMode::UntilClose:
        // The result isn't needed: past the cap the state is Failed, which ends the loop in
        // feed(). Completion comes from endOfStream().
        appendBody(data);
        return data.size();
    case BodyMode::Chunked:
        return feedChunked(data);
    case BodyMode::None:
        break;
    }
    complete();
    return 0;
}

// Goes from Size to Data to DataEnd and back to Size for each chunk; a size of 0 leads to Trailer,
// whose empty line completes the response. Any step may be cut by the end of a slice, so progress
// is kept in m_line and m_chunkLeft.
qsizetype HttpResponseParser::feedChunked(QByteArrayView data)
{
    qsizetype used = 0;
    while (used < data.size() && m_state == State::Body) {
        const QByteArrayView rest = data.sliced(used);
        switch (m_chunkState) {
        case ChunkState::Size:
        case ChunkState::Trailer: {
            const qsizetype newline = rest.indexOf('\n');
            const qsizetype taken = newline < 0 ? rest.size() : newline + 1;
            const bool trailer = m_chunkState == ChunkState::Trailer;
            // A size line has a limit of its own, while all trailer lines share one:
            // m_trailerBytes holds the finished lines, m_line the one under way. The test precedes
            // the append, so m_line never outgrows the room.
            const qsizetype room = trailer ? kHeadLimit - m_trailerBytes : kChunkLineLimit;
            if (m_line.size() + taken > room) {
                if (trailer) {
                    fail(Failure::HeadTooLarge);
                } else {
                    fail(Failure::Malformed, "a chunk-size line too long");
                }
                return used;
            }
            m_line.append(rest.first(taken));
            used += taken;
            // The line goes on in the next slice; all of this one is in m_line and counted as
            // used.
            if (newline < 0) {
                break;
            }
            m_line.chop(1);
            if (m_line.endsWith('\r')) {
                m_line.chop(1);
            }
            if (!trailer) {
                if (!takeChunkSizeLine()) {
                    return used;
                }
            } else if (m_line.isEmpty()) {
                complete();
            } else {
                // Trailer fields are read and dropped: nothing of ours needs them.
                m_trailerBytes += taken;
            }
            // DataEnd needs it empty, because it uses m_line to remember a carriage return.
            m_line.resize(0);
            break;
        }
        case ChunkState::Data: {
            const qsizetype taken = qsizetype(qMin<qint64>(rest.size(), m_chunkLeft));
            if (!appendBody(rest.first(taken))) {
                return used;
            }
            used += taken;
            m_chunkLeft -= taken;
            if (m_chunkLeft == 0) {
                m_chunkState = ChunkState::DataEnd;
            }
            break;
        }
        case ChunkState::DataEnd:
            // The line end after the data may be split between slices, so the "\r" is remembered
            // in m_line. A bare "\n" is accepted, a second "\r" is not.
            if (rest.front() == '\r' && m_line.isEmpty()) {
                m_line.append('\r');
            } else if (rest.front() == '\n') {
                m_line.resize(0);
                m_chunkState = ChunkState::Size;
            } else {
                fail(Failure::Malformed, "a chunk longer than its size");
                return used;
            }
            ++used;
            break;
        }
    }
    return used;
}

bool HttpResponseParser::takeChunkSizeLine()
{
    const QByteArrayView line(m_line);
    qsizetype i = 0;
    qint64 size = 0;
    // "1a;x=1" gives 1, then 1 * 16 + 10 = 26, and stops at the semicolon.
    for (; i < line.size() && hexValue(line.at(i)) >= 0; ++i) {
        if (i == kChunkSizeDigits) {
            fail(Failure::Malformed, "a chunk size out of range");
            return false;
        }
        size = size * 16 + hexValue(line.at(i));
    }
    if (i == 0) {
        fail(Failure::Malformed, "a bad chunk size");
        return false;
    }
    // Chunk extensions, after optional blanks and a ";", are ignored.
    while (i < line.size() && (line.at(i) == ' ' || line.at(i) == '\t')) {
        ++i;
    }
    // "5 ;x" and "5 " pass, "5 x" does not.
    if (i < line.size() && line.at(i) != ';') {
        fail(Failure::Malformed, "a bad chunk size");
        return false;
    }
    // Refuses the chunk on its announced size, before its data is read. Subtracting on the right
    // avoids the overflow that m_received + size could bring.
    if (size > m_limit - m_received) {
        fail(Failure::BodyTooLarge);
        return false;
    }
    m_chunkLeft = size;
    m_chunkState = size == 0 ? ChunkState::Trailer : ChunkState::Data;
    return true;
}

// Stores decoded body bytes within the cap, or fails and stores none of them; callers must stop on
// false.
bool HttpResponseParser::appendBody(QByteArrayView bytes)
{
    if (bytes.size() > m_limit - m_received) {
        m_received += bytes.size();
        fail(Failure::BodyTooLarge);
        return false;
    }
    m_received += bytes.size();
    if (m_mode == BodyMode::Length) {
        m_body.append(bytes); // reserved for the announced length
        return true;
    }
    // The first piece grows as needed (most bodies are small); after it,
    // every piece is exactly kPieceSize, with nothing allocated past it.
    while (!bytes.isEmpty()) {
        if (m_body.size() >= kPieceSize) {
            m_pieces.append(std::exchange(m_body, QByteArray()));
            m_body.reserve(kPieceSize);
        }
        // Never zero, as a full m_body was just moved away, so the loop advances. With 60000 bytes
        // held, a capacity of at most 65536 and 10000 to add, 5536 go here and 4464 into the next
        // piece.
        const qsizetype room = qMax(kPieceSize, m_body.capacity()) - m_body.size();
        const qsizetype taken = qMin(room, bytes.size());
        m_body.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
    }
    return true;
}

// Changes the state alone: status, fields, body and keep-alive stay readable until reset().
void HttpResponseParser::complete()
{
    m_state = State::Complete;
}

// HttpConnection closes the connection after this, as it can't know where a next response would
// begin. Each detail passed in this code is a string literal, so it outlives the parser.
void HttpResponseParser::fail(Failure failure, const char *detail)
{
    m_state = State::Failed;
    m_failure = failure;
    m_detail = detail;
}
