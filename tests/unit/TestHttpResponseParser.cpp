/*
 * Runs whole HTTP responses as byte strings through the parser and compares the final state,
 * failure, status, body, keep-alive flag and number of untaken bytes. Table rows go through one
 * helper that feeds the input in pieces, reports a closed connection if asked, and snapshots the
 * parser. Each row is repeated with several piece sizes, so a result may not depend on where a
 * read happens to end. Two further tests use the parser directly, for header lookup and for reuse
 * on one connection through a reset between responses.
 */
#include "net/HttpResponseParser.h"

#include <QTest>

namespace {

using Parser = HttpResponseParser;

// A snapshot of the parser after the last byte was offered, so it can be compared once the parser
// itself is gone. `used` adds up what each `feed` call reported as taken. `body` stays empty
// unless the response completed.
struct Parsed
{
    Parser::State state = Parser::State::Head;
    Parser::Failure failure = Parser::Failure::None;
    int status = 0;
    QByteArray body;
    bool keepAlive = false;
    qsizetype used = 0;
};

// Feeds `input` in pieces of `piece` bytes (0: whole), stopping where the
// parser stops taking, then tells it the peer closed if `closes`.
Parsed parse(const QByteArray &input, qint64 limit, qsizetype piece, bool closes)
{
    Parser parser(limit);
    Parsed parsed;
    // For 0 the step is the input's own length, so the loop runs once. The lower bound of 1 keeps
    // the step positive even for an empty input.
    const qsizetype step = piece > 0 ? piece : qMax<qsizetype>(1, input.size());
    for (qsizetype at = 0; at < input.size(); at += step) {
        // The last piece is cut short with `qMin`, because `sliced` needs its range to lie inside
        // the view. With 43 bytes in steps of 7, the seventh piece starts at 42 and holds one
        // byte.
        const QByteArrayView bytes =
            QByteArrayView(input).sliced(at, qMin(step, input.size() - at));
        const qsizetype used = parser.feed(bytes);
        parsed.used += used;
        // Taking less than was offered means the parser is finished with this response, or has
        // failed. In "the next response is left" the first response is 43 bytes, so with 7-byte
        // pieces the seventh `feed` takes one byte and the loop ends with `used` at 43. Feeding on
        // would skip the six bytes it refused.
        if (used < bytes.size()) {
            break;
        }
    }
    // The close is reported after the feeding, even if that stopped early. It decides two kinds of
    // row: a body that runs until the close becomes complete, and an unfinished response becomes
    // truncated.
    if (closes) {
        parser.endOfStream();
    }
    parsed.state = parser.state();
    parsed.failure = parser.failure();
    parsed.status = parser.status();
    parsed.keepAlive = parser.keepAlive();
    // The body is asked for only when complete. Rows that end in `Failed` or `Body` therefore
    // expect an empty body, whatever part of it had already arrived.
    if (parsed.state == Parser::State::Complete) {
        parsed.body = parser.takeBody();
    }
    return parsed;
}

} // namespace

class TestHttpResponseParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void responses_data();
    void responses();
    void headersAreFoundByAnyCase();
    void resetServesTheNextResponse();
};

void TestHttpResponseParser::responses_data()
{
    // The order here is the order of the values in each row below, and `responses()` fetches them
    // by these names. `keepAlive` is compared only for rows that complete, and `trailing` only
    // where the input is fed whole.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("closes"); // the peer closes after the input
    QTest::addColumn<Parser::State>("state");
    QTest::addColumn<Parser::Failure>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<qsizetype>("trailing"); // input bytes not taken

    using S = Parser::State;
    using F = Parser::Failure;
    // The body limit for nearly all rows. Those that test it go over by a single byte, 1025, so a
    // comparison that is off by one shows up.
    const qint64 cap = 1024;
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray next = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    // The head is 65568 bytes: 17 for the status line, 11 for the field name and its separator,
    // 65536 of padding and 4 for the line ends. It has to stay longer than `kHeadLimit` for its
    // row to mean anything.
    const QByteArray bigHead = ok + "X-Padding: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n";

    QTest::newRow("Content-Length")
        << ok + "Content-Length: 5\r\n\r\nhello" << cap << false << S::Complete << F::None << 200
        << QByteArray("hello") << true << qsizetype(0);
    // Bytes after the body belong to the following response and must stay with the caller. The
    // input is 81 bytes and 43 are taken, which leaves the 38 bytes of `next`.
    QTest::newRow("the next response is left")
        << ok + "Content-Length: 5\r\n\r\nhello" + next << cap << false << S::Complete << F::None
        << 200 << QByteArray("hello") << true << next.size();
    QTest::newRow("bare line feeds")
        << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nhi") << cap << false << S::Complete
        << F::None << 200 << QByteArray("hi") << true << qsizetype(0);
    // The length 2 is given three times, twice in one list and once in a repeated field. Agreement
    // makes it a single length; the conflicting rows further down show that any difference is a
    // failure.
    QTest::newRow("equal lengths are one")
        << ok + "Content-Length: 2, 2\r\nContent-Length: 2\r\n\r\nhi" << cap << false << S::Complete
        << F::None << 200 << QByteArray("hi") << true << qsizetype(0);
    // The sizes are 5 and 6, the latter counting the space before "world", and what follows a
    // semicolon is ignored. Nothing may be left over, so the parser has to read past the zero
    // chunk and both trailer fields to the empty line. Stopping sooner would leave trailer text in
    // front of the next response.
    QTest::newRow("chunked, extensions, trailers")
        << ok + "Transfer-Encoding: chunked\r\n\r\n5;name=\"v\"\r\nhello\r\n6 ; x\r\n world\r\n"
                "0\r\nX-Checksum: 1\r\nX-More: 2\r\n\r\n"
        << cap << false << S::Complete << F::None << 200 << QByteArray("hello world") << true
        << qsizetype(0);
    // Hex digit A announces ten bytes. The coding name is also written with a capital here, so
    // both comparisons have to ignore case.
    QTest::newRow("chunked, upper-case hex")
        << ok + "Transfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n"
        << cap << false << S::Complete << F::None << 200 << QByteArray("0123456789") << true
        << qsizetype(0);
    // Two complete heads come before the real one, the second with a field of its own. The status
    // must be that of the last head, and the 1xx responses must not end the parse.
    QTest::newRow("interim responses skipped")
        << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok +
               "Content-Length: 2\r\n\r\nhi"
        << cap << false << S::Complete << F::None << 200 << QByteArray("hi") << true
        << qsizetype(0);
    // The status overrules the announced length. If the 5 were believed, the first five bytes of
    // `next` would be swallowed as a body; the trailing count catches that.
    QTest::newRow("204 has no body")
        << "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n" + next << cap << false
        << S::Complete << F::None << 204 << QByteArray() << true << next.size();
    QTest::newRow("304 has no body")
        << "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n" + next << cap << false
        << S::Complete << F::None << 304 << QByteArray() << true << next.size();
    // When both options are listed, `close` wins over `keep-alive`.
    QTest::newRow("Connection: close")
        << ok + "Connection: keep-alive, close\r\n"
                "Content-Length: 0\r\n\r\n"
        << cap << false << S::Complete << F::None << 200 << QByteArray() << false << qsizetype(0);
    // The default depends on the version: 1.1 keeps the connection unless told otherwise, 1.0
    // closes it unless the next row's header asks to keep it.
    QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n") << cap
                              << false << S::Complete << F::None << 200 << QByteArray() << false
                              << qsizetype(0);
    QTest::newRow("HTTP/1.0 keep-alive")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n")
        << cap << false << S::Complete << F::None << 200 << QByteArray() << true << qsizetype(0);
    // With neither a length nor chunks, only the close marks the end of the body, so the
    // connection cannot be kept even under HTTP/1.1.
    QTest::newRow("until close") << ok + "\r\nall of it" << cap << true << S::Complete << F::None
                                 << 200 << QByteArray("all of it") << false << qsizetype(0);
    QByteArray large(200 * 1024, 'x');
    // A letter is set every 997 bytes so that a lost, repeated or swapped stretch changes the
    // content, which a run of equal bytes would hide. Offsets 0, 997 and 1994 get a, j and s, as
    // 997 leaves 9 when divided by 26.
    for (qsizetype i = 0; i < large.size(); i += 997) {
        large[i] = char('a' + i % 26);
    }
    QTest::newRow("until close, larger than a piece")
        << ok + "\r\n" + large << qint64(1024 * 1024) << true << S::Complete << F::None << 200
        << large << false << qsizetype(0);
    // The same bytes as "until close" without the close. The parser must keep waiting in `Body`,
    // since more could still come.
    QTest::newRow("until close, not yet")
        << ok + "\r\nall of it" << cap << false << S::Body << F::None << 200 << QByteArray()
        << false << qsizetype(0);

    // The failure comes at the end of the head, before any body byte is taken, so the six bytes of
    // "hello!" remain. The status is already known by then and stays 200.
    QTest::newRow("conflicting lengths")
        << ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!" << cap << false << S::Failed
        << F::Malformed << 200 << QByteArray() << true << qsizetype(6);
    QTest::newRow("conflicting lengths in one field")
        << ok + "Content-Length: 5, 6\r\n\r\nhello!" << cap << false << S::Failed << F::Malformed
        << 200 << QByteArray() << true << qsizetype(6);
    // A length is digits only. A number parser that accepts a sign would read this as 5 and let it
    // through.
    QTest::newRow("signed length")
        << ok + "Content-Length: +5\r\n\r\nhello" << cap << false << S::Failed << F::Malformed
        << 200 << QByteArray() << true << qsizetype(5);
    // Two ways of framing the body at once are refused instead of one being preferred. The whole
    // chunked body, 15 bytes, stays untaken.
    QTest::newRow("length beside chunked")
        << ok + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
        << cap << false << S::Failed << F::Malformed << 200 << QByteArray() << true
        << qsizetype(15);
    QTest::newRow("gzip under chunked")
        << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"
        << cap << false << S::Failed << F::Malformed << 200 << QByteArray() << true << qsizetype(5);
    QTest::newRow("chunked in HTTP/1.0")
        << QByteArray("HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << cap
        << false << S::Failed << F::Malformed << 200 << QByteArray() << false << qsizetype(5);
    QTest::newRow("bad status line")
        << QByteArray("HTTP/2 200 OK\r\n\r\n") << cap << false << S::Failed << F::Malformed << 0
        << QByteArray() << false << qsizetype(0);
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << cap << false
                              << S::Failed << F::Malformed << 0 << QByteArray() << false
                              << qsizetype(0);
    // Although 101 is a 1xx status, it is not skipped like 100 and 103: what follows it would no
    // longer be HTTP. The status stays 0.
    QTest::newRow("protocol switch")
        << QByteArray("HTTP/1.1 101 Switching\r\n\r\n") << cap << false << S::Failed << F::Malformed
        << 0 << QByteArray() << false << qsizetype(0);
    QTest::newRow("folded header") << ok + "X-A: 1\r\n 2\r\nContent-Length: 0\r\n\r\n"
                                   << cap << false << S::Failed << F::Malformed << 200
                                   << QByteArray() << false << qsizetype(0);
    QTest::newRow("space before colon") << ok + "Content-Length : 0\r\n\r\n"
                                        << cap << false << S::Failed << F::Malformed << 200
                                        << QByteArray() << false << qsizetype(0);
    // The zero byte is added as an array of length one, because a string literal would end at it
    // when converted and the rest of the line would be lost.
    QTest::newRow("NUL in a value") << ok + "X-A: a" + QByteArray(1, '\0') + "b\r\n\r\n"
                                    << cap << false << S::Failed << F::Malformed << 200
                                    << QByteArray() << false << qsizetype(0);
    QTest::newRow("stray CR") << ok + "X-A: a\rb\r\n\r\n"
                              << cap << false << S::Failed << F::Malformed << 200 << QByteArray()
                              << false << qsizetype(0);
    // The parser takes one byte more than the limit before it gives up, hence the extra 1. The
    // status is still 0, since the status line is not evaluated until the head is complete.
    QTest::newRow("head past the limit")
        << bigHead << cap << false << S::Failed << F::HeadTooLarge << 0 << QByteArray() << false
        << bigHead.size() - Parser::kHeadLimit - 1;
    // An announced length is refused from the head alone, with a failure of its own. Chunked and
    // until-close bodies have no total in the head, so they report `BodyTooLarge` instead.
    QTest::newRow("length past the cap") << ok + "Content-Length: 1025\r\n\r\n"
                                         << cap << false << S::Failed << F::AnnouncedTooLarge << 200
                                         << QByteArray() << true << qsizetype(0);
    // 401 in hex is 1025. The size line is enough to fail, without any chunk data.
    QTest::newRow("chunk past the cap") << ok + "Transfer-Encoding: chunked\r\n\r\n401\r\n"
                                        << cap << false << S::Failed << F::BodyTooLarge << 200
                                        << QByteArray() << true << qsizetype(0);
    // The cap applies to the sum. Hex 200 is 512 and hex 201 is 513, each below 1024, but together
    // they make 1025.
    QTest::newRow("chunks past the cap")
        << ok + "Transfer-Encoding: chunked\r\n\r\n200\r\n" + QByteArray(512, 'a') + "\r\n201\r\n"
        << cap << false << S::Failed << F::BodyTooLarge << 200 << QByteArray() << true
        << qsizetype(0);
    QTest::newRow("until close past the cap")
        << ok + "\r\n" + QByteArray(1025, 'a') << cap << false << S::Failed << F::BodyTooLarge
        << 200 << QByteArray() << false << qsizetype(0);
    // The line has no end, so the parser must fail on length alone or it would buffer without
    // bound. Fed whole, it takes none of the 5002 bytes of the line.
    QTest::newRow("chunk-size line too long")
        << ok + "Transfer-Encoding: chunked\r\n\r\n5;" + QByteArray(5000, 'x') << cap << false
        << S::Failed << F::Malformed << 200 << QByteArray() << true << qsizetype(5002);
    // After the two announced bytes "he" a line end must follow. Finding "llo" there is a failure,
    // with that and the rest, 10 bytes, untaken.
    QTest::newRow("chunk longer than its size")
        << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n"
        << cap << false << S::Failed << F::Malformed << 200 << QByteArray() << true
        << qsizetype(10);
    QTest::newRow("chunk size not hex")
        << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
        << cap << false << S::Failed << F::Malformed << 200 << QByteArray() << true << qsizetype(0);
    // A full status line has arrived, yet the status is 0 because the head never ended.
    QTest::newRow("cut in the head")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-") << cap << true << S::Failed << F::Truncated
        << 0 << QByteArray() << false << qsizetype(0);
    QTest::newRow("cut in the body")
        << ok + "Content-Length: 100\r\n\r\nshort" << cap << true << S::Failed << F::Truncated
        << 200 << QByteArray() << true << qsizetype(0);
    // The chunk itself is whole, but without the zero chunk the close cannot be told from a lost
    // connection. It must count as truncated and not as a short, complete body.
    QTest::newRow("cut before the last chunk")
        << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
        << cap << true << S::Failed << F::Truncated << 200 << QByteArray() << true << qsizetype(0);
}

void TestHttpResponseParser::responses()
{
    QFETCH(QByteArray, input);
    QFETCH(qint64, limit);
    QFETCH(bool, closes);
    QFETCH(Parser::State, state);
    QFETCH(Parser::Failure, failure);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, keepAlive);
    QFETCH(qsizetype, trailing);

    // Whole, and in pieces that split every line end and chunk boundary.
    for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(3), qsizetype(7)}) {
        const Parsed parsed = parse(input, limit, piece, closes);
        // Names the piece size in the failure message, where 0 stands for the whole input. A
        // failed check leaves the function, so the remaining sizes of that row are not tried.
        const QByteArray where = "in pieces of " + QByteArray::number(piece);
        QVERIFY2(parsed.state == state, where);
        QVERIFY2(parsed.failure == failure, where);
        QCOMPARE(parsed.status, status);
        QCOMPARE(parsed.body, body);
        if (state == Parser::State::Complete) {
            QCOMPARE(parsed.keepAlive, keepAlive);
            // Only the whole input says where the parser stopped.
            if (piece == 0) {
                QCOMPARE(input.size() - parsed.used, trailing);
            }
        }
    }
    // A failure stops the parser where it saw it.
    if (state == Parser::State::Failed && !closes) {
        QCOMPARE(input.size() - parse(input, limit, 0, false).used, trailing);
    }
}

void TestHttpResponseParser::headersAreFoundByAnyCase()
{
    Parser parser(100);
    // The fields vary the spacing: two spaces before and one after the first value, none around
    // the second. The lookups below expect the bare values, and a reason phrase with its inner
    // space kept.
    const QByteArray input = "HTTP/1.1 503 Busy Now\r\nretry-after:  120 \r\nLocation:/x\r\n"
                             "Content-Length: 0\r\n\r\n";
    QCOMPARE(parser.feed(input), input.size());
    QCOMPARE(parser.state(), Parser::State::Complete);
    QCOMPARE(parser.reason().toByteArray(), QByteArray("Busy Now"));
    QCOMPARE(parser.header("Retry-After").toByteArray(), QByteArray("120"));
    QCOMPARE(parser.header("LOCATION").toByteArray(), QByteArray("/x"));
    // A missing field gives null, which differs from a field that is present but empty.
    QVERIFY(parser.header("Content-Encoding").isNull());
}

void TestHttpResponseParser::resetServesTheNextResponse()
{
    Parser parser(100);
    const QByteArray first = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Old: 1\r\n\r\nhello";
    const QByteArray second = "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "2\r\nno\r\n0\r\n\r\n";
    // Both responses arrive in one read, but only the first is taken. The caller has to keep the
    // rest and offer it again after the reset.
    QCOMPARE(parser.feed(first + second), first.size());
    QCOMPARE(parser.takeBody(), QByteArray("hello"));
    // The body is taken out before this call. The reset also sets the limit anew, and no header,
    // status or body of the first response may show in the second.
    parser.reset(100);
    QCOMPARE(parser.feed(second), second.size());
    QCOMPARE(parser.state(), Parser::State::Complete);
    QCOMPARE(parser.status(), 404);
    QVERIFY(parser.header("X-Old").isNull());
    QCOMPARE(parser.takeBody(), QByteArray("no"));
}

// The parser needs no window system, so the test runs on a plain core application.
QTEST_GUILESS_MAIN(TestHttpResponseParser)
#include "TestHttpResponseParser.moc"
