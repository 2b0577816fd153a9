// The command wrappers against the simulated controller: request bytes on the wire and
// the test of each answer.
#include <QtTest>
#include <cstring>

#include "linkfixture.h"
#include "wrappertable.h"

namespace {

// The dataCode byte comes first, then the payload; char() keeps only its low 8 bits, so body(0x40,
// {}) is the single byte 0x40.
QByteArray body(int dataCode, const QByteArray &payload) { return char(dataCode) + payload; }

QByteArray badChecksumFrame(int dataCode, const QByteArray &payload)
{
    QByteArray frame = frameOf(body(dataCode, payload));
    // Flips the low bit of the frame's last byte, so the frame differs from the one frameOf gives
    // in that one byte alone; every wrapper must then answer -1.
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x01);
    return frame;
}

QByteArray payloadOf(const Packet &packet)
{
    // Only packet.length bytes are copied, so a comparison never looks past the length the wrapper
    // stored.
    return QByteArray(reinterpret_cast<const char *>(packet.payload), packet.length);
}

} // namespace

class TestCommandSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(linkWorks(), "no status exchange with the simulator"); }
    void answers_data();
    void answers();
    void sendFailureGivesMinusOne();
    void queryAnswerTests_data();
    void queryAnswerTests();
    void answerOfAnyLength_data();
    void answerOfAnyLength();
    void readMemoryBlockAddress_data();
    void readMemoryBlockAddress();
    void statusFields();
    void secondProductController();
    void syncDeviceClockSendsNow();
    void syncDeviceClockPassesFailureOn();
    void peakOfQuery10_10_data();
    void peakOfQuery10_10();
    void waitForAckOnAFrame_data();
    void waitForAckOnAFrame();
};

void TestCommandSet::answers_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");

    const QList<WrapperCase> &cases = wrapperCases();
    // Rows carry the position in wrapperCases rather than the case itself. A send-only wrapper
    // gets two rows, both expecting 0; any other wrapper gets three: the right answer gives 0,
    // while a wrong dataCode or a wrong checksum gives -1.
    for (int i = 0; i < cases.size(); ++i) {
        const WrapperCase &w = cases.at(i);
        if (w.kind == WrapperCase::SendOnly) {
            QTest::addRow("%s, no answer", w.name) << i << "none" << 0;
            QTest::addRow("%s, answer ignored", w.name) << i << "stray answer" << 0;
            continue;
        }
        QTest::addRow("%s, right answer", w.name) << i << "right" << 0;
        QTest::addRow("%s, wrong dataCode", w.name) << i << "wrong dataCode" << -1;
        QTest::addRow("%s, wrong checksum", w.name) << i << "wrong checksum" << -1;
    }
}

void TestCommandSet::answers()
{
    QFETCH(int, index);
    QFETCH(QString, fault);
    QFETCH(int, result);
    const WrapperCase &w = wrapperCases().at(index);
    const QByteArray request = QByteArray::fromHex(w.request);

    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    int answerCode = w.answerCode;
    // The fault strings must match those in answers_data exactly; a string matching none of them
    // adds no rule.
    if (fault == "right") {
        QVERIFY(link.addRule(replyRule(request, answerCode, w.answerPayload)));
    } else if (fault == "wrong dataCode") {
        // The substitute always differs from the expected code: an expected ACK becomes 0x41, and
        // any other expected code, such as 0x20, becomes ACK.
        answerCode = w.answerCode == ackDataCode ? 0x41 : ackDataCode;
        QVERIFY(link.addRule(replyRule(request, answerCode, w.answerPayload)));
    } else if (fault == "wrong checksum") {
        QVERIFY(link.addRule(rawRule(request, badChecksumFrame(answerCode, w.answerPayload))));
    } else if (fault == "none") {
        QVERIFY(link.addRule(silentRule(request)));
    } else if (fault == "stray answer") {
        // These raw bytes arrive after the request; a send-only wrapper must not read them, so its
        // result stays 0.
        QVERIFY(link.addRule(rawRule(request, QByteArray::fromHex("3333000140004055aa"))));
    }

    Packet packet;
    // Filled with 0xEE rather than zeroed, so the Query checks below pass only on a dataCode and
    // payload the wrapper stored itself.
    std::memset(&packet, 0xEE, sizeof packet);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.call(link.port(), &packet), result);
    // A receive on a line without an answer would take 20 x 50 ms; a send takes none of it.
    if (w.kind == WrapperCase::SendOnly)
        QVERIFY2(clock.elapsed() < 1000, "a send-only wrapper waits for nothing");

    // A send-only wrapper returns before the simulator has read the request; any other has
    // had its answer, so the request is in already (and a wrong one fails without a wait).
    if (w.kind == WrapperCase::SendOnly)
        QTRY_COMPARE(link.transcript().size(), 1);
    // Exactly one frame reaches the wire, the framed request: no wrapper resends, whatever answer
    // it got.
    QCOMPARE(link.transcript(), QList<QByteArray>{frameOf(request)});

    // A query leaves whatever answer arrived in the caller's Packet.
    if (w.kind == WrapperCase::Query) {
        QCOMPARE(int(packet.dataCode), answerCode);
        QCOMPARE(payloadOf(packet), w.answerPayload);
    }
}

void TestCommandSet::sendFailureGivesMinusOne()
{
    // Each wrapper gets an invalid handle, so no fixture is built: nothing can reach the
    // simulator, and the send itself must fail.
    for (const WrapperCase &w : wrapperCases()) {
        HANDLE bad = INVALID_HANDLE_VALUE;
        Packet packet = {};
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(w.call(&bad, &packet) == -1, w.name);
        QVERIFY2(clock.elapsed() < 1000, w.name);   // no receive after the failed send
    }
}

using QueryCall = int (*)(HANDLE *, Packet *);
// Registering the function pointer type lets it serve as a QTest column and be read back by
// QFETCH.
Q_DECLARE_METATYPE(QueryCall)

void TestCommandSet::queryAnswerTests_data()
{
    QTest::addColumn<QueryCall>("call");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("answerCode");
    QTest::addColumn<QByteArray>("answerPayload");
    QTest::addColumn<int>("result");

    const auto hex = [](const char *h) { return QByteArray::fromHex(h); };
    const auto bytes = [](int n) { return QByteArray(n, '\x07'); };
    // Lambdas without captures convert to QueryCall, adapting wrappers with other signatures;
    // ack0C and ackChannel never touch the Packet.
    const QueryCall memory7 = [](HANDLE *p, Packet *k) { return readMemoryBlock(p, 7, k); };
    const QueryCall ack0C = [](HANDLE *p, Packet *) { return cmd20_0C(p); };
    const QueryCall ackChannel = [](HANDLE *p, Packet *) { return setZigbeeChannel(p, 11); };

    // For query20_24 only dataCode 0x20 with payload[0] 0x25 passes, and extra bytes after it are
    // allowed; payload[0] 0x24, an empty payload or dataCode 0x21 gives -1.
    QTest::newRow("query20_24 with more bytes") << QueryCall(query20_24) << hex("2024") << 0x20 << hex("25ffff") << 0;
    QTest::newRow("query20_24 payload[0] 0x24") << QueryCall(query20_24) << hex("2024") << 0x20 << hex("24") << -1;
    QTest::newRow("query20_24 no payload") << QueryCall(query20_24) << hex("2024") << 0x20 << QByteArray() << -1;
    QTest::newRow("query20_24 dataCode 0x21") << QueryCall(query20_24) << hex("2024") << 0x21 << hex("25") << -1;
    QTest::newRow("readTagList payload[0] 0x20") << QueryCall(readTagList) << hex("1020") << 0x10 << hex("20") << -1;
    QTest::newRow("readTagList as ACK") << QueryCall(readTagList) << hex("1020") << 0x40 << hex("21") << -1;
    QTest::newRow("readMemoryBlock payload[0] 0x03") << memory7 << hex("2a00000005") << 0x2A << hex("03") << -1;
    QTest::newRow("readMemoryBlock as ACK") << memory7 << hex("2a00000005") << 0x40 << hex("02") << -1;
    QTest::newRow("query10_10 two bytes") << QueryCall(query10_10) << hex("1010") << 0x10 << hex("0000") << -1;
    QTest::newRow("query10_10 four bytes") << QueryCall(query10_10) << hex("1010") << 0x10 << hex("00000000") << -1;
    QTest::newRow("query10_10 as ACK") << QueryCall(query10_10) << hex("1010") << 0x40 << hex("000000") << -1;
    // query10_00 has three results: 0 for an ACK, 1 for dataCode 0x01 with or without payload, and
    // -1 for any other code, as 0x10 and 0x02 show.
    QTest::newRow("query10_00 ACK with payload") << QueryCall(query10_00) << hex("1000") << 0x40 << hex("0102") << 0;
    QTest::newRow("query10_00 dataCode 0x01") << QueryCall(query10_00) << hex("1000") << 0x01 << QByteArray() << 1;
    QTest::newRow("query10_00 dataCode 0x01 with payload") << QueryCall(query10_00) << hex("1000") << 0x01 << hex("ff") << 1;
    QTest::newRow("query10_00 dataCode 0x10") << QueryCall(query10_00) << hex("1000") << 0x10 << QByteArray() << -1;
    QTest::newRow("query10_00 dataCode 0x02") << QueryCall(query10_00) << hex("1000") << 0x02 << QByteArray() << -1;
    // The status queries check the length: 126 or 128 bytes fail for the controller, as does the
    // right length carried under ACK.
    QTest::newRow("getControllerStatus 126 bytes") << QueryCall(getControllerStatus) << hex("1001") << 0x10 << bytes(126) << -1;
    QTest::newRow("getControllerStatus 128 bytes") << QueryCall(getControllerStatus) << hex("1001") << 0x10 << bytes(128) << -1;
    QTest::newRow("getControllerStatus as ACK") << QueryCall(getControllerStatus) << hex("1001") << 0x40 << bytes(127) << -1;
    QTest::newRow("getSensorStatus 18 bytes") << QueryCall(getSensorStatus) << hex("2000") << 0x20 << bytes(18) << -1;
    QTest::newRow("getSensorStatus as ACK") << QueryCall(getSensorStatus) << hex("2000") << 0x40 << bytes(19) << -1;
    QTest::newRow("query14_04 as ACK") << QueryCall(query14_04) << hex("1404") << 0x40 << hex("05") << -1;
    QTest::newRow("query14_04 payload[0] 0x04") << QueryCall(query14_04) << hex("1404") << 0x14 << hex("04") << -1;
    QTest::newRow("query14_22 no payload") << QueryCall(query14_22) << hex("1422") << 0x14 << QByteArray() << -1;
    QTest::newRow("query14_22 payload[0] 0x05") << QueryCall(query14_22) << hex("1422") << 0x14 << hex("05") << -1;
    QTest::newRow("query14_00 dataCode 0x10") << QueryCall(query14_00) << hex("1400") << 0x10 << hex("01") << -1;
    QTest::newRow("query14_00 as ACK") << QueryCall(query14_00) << hex("1400") << 0x40 << QByteArray() << -1;
    // An ACK is told by its dataCode alone.
    QTest::newRow("cmd20_0C ACK with payload") << ack0C << hex("200c") << 0x40 << hex("0102030405") << 0;
    QTest::newRow("setZigbeeChannel ACK with payload") << ackChannel << hex("20080b") << 0x40 << hex("ff") << 0;
}

void TestCommandSet::queryAnswerTests()
{
    QFETCH(QueryCall, call);
    QFETCH(QByteArray, request);
    QFETCH(int, answerCode);
    QFETCH(QByteArray, answerPayload);
    QFETCH(int, result);

    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    // The rule answers this request's bytes with answerCode and answerPayload, whatever the
    // wrapper then makes of them.
    QVERIFY(link.addRule(replyRule(request, answerCode, answerPayload)));
    Packet packet = {};
    QCOMPARE(call(link.port(), &packet), result);
    QCOMPARE(link.transcript(), QList<QByteArray>{frameOf(request)});
}

// Answers of every length with the right dataCode: only the length each wrapper asks for
// passes, the answer stays in the Packet, and nothing reads beyond it (ASan).
void TestCommandSet::answerOfAnyLength_data()
{
    QTest::addColumn<int>("length");
    for (int length : {0, 1, 2, 3, 4, 18, 19, 20, 126, 127, 128, 1024})
        QTest::addRow("%d bytes", length) << length;
}

void TestCommandSet::answerOfAnyLength()
{
    QFETCH(int, length);
    struct Query {
        const char *name;
        QueryCall call;
        const char *request;
        int answerCode;
        int acceptedLength;   // -1: no length passes (payload[0] is wrong)
    };
    const Query queries[] = {
        {"query20_24", query20_24, "2024", 0x20, -1},
        {"readTagList", readTagList, "1020", 0x10, -1},
        {"readMemoryBlock", [](HANDLE *p, Packet *k) { return readMemoryBlock(p, 0, k); }, "2a00000000", 0x2A, -1},
        {"query10_10", query10_10, "1010", 0x10, 3},
        {"getSensorStatus", getSensorStatus, "2000", 0x20, SensorStatus::size},
        {"getControllerStatus", getControllerStatus, "1001", 0x10, ControllerStatus::size},
    };

    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    // Every answer is all 0xFF. At length 3 that is ff ff ff, which only query10_10 accepts; at
    // length 0 every query fails, and the queries marked -1 fail at every length because of
    // payload[0].
    const QByteArray payload(length, '\xff');
    // All six rules go on one link before any call; each is told apart by its own request bytes.
    for (const Query &q : queries)
        QVERIFY(link.addRule(replyRule(QByteArray::fromHex(q.request), q.answerCode, payload)));

    for (const Query &q : queries) {
        Packet packet;
        std::memset(&packet, 0, sizeof packet);
        const int expected = length == q.acceptedLength ? 0 : -1;
        QVERIFY2(q.call(link.port(), &packet) == expected, q.name);
        // The Packet keeps the answer even when the call returns -1.
        QCOMPARE(int(packet.dataCode), q.answerCode);
        QCOMPARE(payloadOf(packet), payload);
    }
}

void TestCommandSet::readMemoryBlockAddress_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("request");   // empty: nothing may be sent

    // The request is 2a followed by the address in four big-endian bytes, rounded down to a
    // multiple of 5. For example, 0x12349 is 74569, which leaves 4 over 5, giving 74565 = 0x12345.
    // Addresses from 0x50000 on, and negative ones, send nothing.
    QTest::newRow("0") << 0 << QByteArray("2a00000000");
    QTest::newRow("7 rounds down to 5") << 7 << QByteArray("2a00000005");
    QTest::newRow("0x12349 rounds down") << 0x12349 << QByteArray("2a00012345");
    QTest::newRow("0x4FFFF, the last") << 0x4FFFF << QByteArray("2a0004fffb");
    QTest::newRow("0x50000") << 0x50000 << QByteArray();
    QTest::newRow("-1") << -1 << QByteArray();
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << QByteArray();
    QTest::newRow("INT_MAX") << std::numeric_limits<int>::max() << QByteArray();
}

void TestCommandSet::readMemoryBlockAddress()
{
    QFETCH(int, address);
    QFETCH(QByteArray, request);

    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    // One rule serves every accepted row, since each of them expects the 02aabb answer.
    QVERIFY(link.addRule(replyRule(QByteArray::fromHex("2a"), 0x2A, QByteArray::fromHex("02aabb"))));

    Packet packet, before;
    // The copy taken before the call lets memcmp prove that a refused address leaves every byte of
    // the Packet as it was.
    std::memset(&packet, 0xC3, sizeof packet);
    before = packet;
    const int result = readMemoryBlock(link.port(), address, &packet);
    if (request.isEmpty()) {
        QCOMPARE(result, -1);
        QVERIFY2(std::memcmp(&packet, &before, sizeof packet) == 0, "the Packet was touched");
        // The wait gives any frame that did go out time to reach the simulator before the
        // transcript is checked for emptiness.
        QTest::qWait(100);
        QCOMPARE(link.transcript(), QList<QByteArray>());
    } else {
        QCOMPARE(result, 0);
        QCOMPARE(link.transcript(), QList<QByteArray>{frameOf(QByteArray::fromHex(request))});
        QCOMPARE(payloadOf(packet), QByteArray::fromHex("02aabb"));
    }
}

void TestCommandSet::statusFields()
{
    ControllerConfig config;
    // The id byte f1, the version 0xFFFE and the channel 0xD0 all have their top bit set, so a
    // decoding that extended the sign would not compare equal.
    config.controllerId = QByteArray::fromHex("f1b2c3d4e5");
    config.firmwareVersion = 0xFFFE;
    config.zigbeeChannel = 0xD0;
    LinkFixture link(config);
    QVERIFY2(link.ready(), link.error());

    Packet status = {};
    QCOMPARE(getControllerStatus(link.port(), &status), 0);
    QCOMPARE(ControllerStatus::controllerId(status), Q_INT64_C(0xF1B2C3D4E5));
    QCOMPARE(ControllerStatus::firmwareVersion(status), 0xFFFE);
    QCOMPARE(ControllerStatus::zigbeeChannel(status), 0xD0);
    // With no deviceId in the config, the simulator's controller reports REZUDU here.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(status.payload + ControllerStatus::deviceIdOffset),
                        ControllerStatus::deviceIdBytes),
             QByteArray("REZUDU"));

    // A zeroed status of SensorStatus::size bytes, with 5 id bytes and 2 version bytes at their
    // offsets. The expected values show both fields are read big-endian: 8a0b0c0d0e becomes
    // 0x8A0B0C0D0E.
    QByteArray sensor(SensorStatus::size, '\0');
    sensor.replace(SensorStatus::idOffset, 5, QByteArray::fromHex("8a0b0c0d0e"));
    sensor.replace(SensorStatus::firmwareVersionOffset, 2, QByteArray::fromHex("ff4e"));
    QVERIFY(link.addRule(replyRule(QByteArray::fromHex("2000"), 0x20, sensor)));
    QCOMPARE(getSensorStatus(link.port(), &status), 0);
    QCOMPARE(SensorStatus::sensorId(status), Q_INT64_C(0x8A0B0C0D0E));
    QCOMPARE(SensorStatus::firmwareVersion(status), 0xFF4E);
}

// The simulator's second-product controller answers the 0x14 requests by itself.
void TestCommandSet::secondProductController()
{
    ControllerConfig config;
    config.deviceId = QStringLiteral("REVEDA");
    LinkFixture link(config);
    QVERIFY2(link.ready(), link.error());
    // Each call below sends one frame, answered by the simulator without any rule, which makes 6
    // frames in all.
    const int values[cmd14_06Values] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Packet packet = {};
    QCOMPARE(cmd14_02(link.port()), 0);
    QCOMPARE(cmd14_06(link.port(), values), 0);
    QCOMPARE(query14_04(link.port(), &packet), 0);
    QCOMPARE(query14_22(link.port(), &packet), 0);
    QCOMPARE(query14_00(link.port(), &packet), 0);
    QCOMPARE(getControllerStatus(link.port(), &packet), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(packet.payload + ControllerStatus::deviceIdOffset),
                        ControllerStatus::deviceIdBytes),
             QByteArray("REVEDA"));
    QCOMPARE(link.transcript().size(), 6);
}

void TestCommandSet::syncDeviceClockSendsNow()
{
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.addRule(replyRule(QByteArray::fromHex("200f"), 0x40, QByteArray())));

    // The readings before and after bracket the moment of the send, so the ticks in the frame must
    // fall between them.
    const qint64 before = deviceTicks(QDateTime::currentDateTime());
    QCOMPARE(syncDeviceClock(link.port()), 0);
    const qint64 after = deviceTicks(QDateTime::currentDateTime());

    const QList<QByteArray> sent = link.transcript();
    QCOMPARE(sent.size(), 1);
    const QByteArray frame = sent.first();
    // Four header bytes 3333 0008 carry the body length 8: two command bytes 200f plus six tick
    // bytes. Two more bytes follow the body.
    QCOMPARE(frame.size(), 6 + 2 + 6);
    QCOMPARE(frame.left(6), QByteArray::fromHex("33330008200f"));
    qint64 ticks = 0;
    // The six tick bytes at offsets 6 to 11 are read big-endian.
    for (int i = 6; i < 12; ++i)
        ticks = (ticks << 8) | quint8(frame.at(i));
    QVERIFY(ticks >= before && ticks <= after);
    // The 8-byte body starts at offset 4; rebuilding the frame from it shows that the trailing
    // bytes are exactly what wire::frame adds.
    QCOMPARE(frame, frameOf(frame.mid(4, 8)));
}

void TestCommandSet::syncDeviceClockPassesFailureOn()
{
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    // The first request is answered with dataCode 0x20 instead of an ACK, the second with an ACK
    // frame whose last byte is changed; each call sends once and returns -1.
    QVERIFY(link.addRule(replyRule(QByteArray::fromHex("200f"), 0x20, QByteArray::fromHex("0f"), 1)));
    QVERIFY(link.addRule(rawRule(QByteArray::fromHex("200f"), badChecksumFrame(0x40, {}), 2)));
    QCOMPARE(syncDeviceClock(link.port()), -1);
    QCOMPARE(syncDeviceClock(link.port()), -1);
    QCOMPARE(link.transcript().size(), 2);
}

void TestCommandSet::peakOfQuery10_10_data()
{
    QTest::addColumn<QList<int>>("peaks");         // payload[2] per occurrence, 1-based; 0 elsewhere
    QTest::addColumn<int>("failAt");               // occurrence answered wrongly, 0: none
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("requests");

    // Peaks come in pairs of occurrence and payload[2]. In "peak at 57", occurrence 57 gives 200
    // and 58 gives 7, and all the others give 0, so the result is 200 after 100 requests. A
    // two-byte answer at failAt gives -1 and ends the requests there.
    QTest::newRow("all zero") << QList<int>() << 0 << 0 << 100;
    QTest::newRow("peak at 57") << QList<int>{57, 200, 58, 7} << 0 << 200 << 100;
    QTest::newRow("255 on the first and last") << QList<int>{1, 255, 100, 255} << 0 << 255 << 100;
    QTest::newRow("peak on the 100th") << QList<int>{100, 9} << 0 << 9 << 100;
    QTest::newRow("first answer wrong") << QList<int>() << 1 << -1 << 1;
    QTest::newRow("50th answer wrong, stops there") << QList<int>{10, 90} << 50 << -1 << 50;
    QTest::newRow("100th answer wrong") << QList<int>{10, 90} << 100 << -1 << 100;
}

void TestCommandSet::peakOfQuery10_10()
{
    QFETCH(QList<int>, peaks);
    QFETCH(int, failAt);
    QFETCH(int, result);
    QFETCH(int, requests);

    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    const QByteArray request = QByteArray::fromHex("1010");
    // The simulator takes the first rule that applies, so the single ones go first.
    if (failAt)
        QVERIFY(link.addRule(replyRule(request, 0x10, QByteArray::fromHex("0000"), failAt)));
    // The list is walked two at a time; an odd last entry is ignored.
    for (int i = 0; i + 1 < peaks.size(); i += 2) {
        const QByteArray answer = QByteArray::fromHex("0000") + char(peaks.at(i + 1));
        QVERIFY(link.addRule(replyRule(request, 0x10, answer, peaks.at(i))));
    }
    // payload[0] and [1] carry 0xFF so that only payload[2] can give the peak.
    QVERIFY(link.addRule(replyRule(request, 0x10, QByteArray::fromHex("ffff00"))));

    // The global scope picks the command function over the test slot of the same name.
    QCOMPARE(::peakOfQuery10_10(link.port()), result);
    const QList<QByteArray> sent = link.transcript();
    QCOMPARE(sent.size(), requests);
    for (const QByteArray &frame : sent)
        QCOMPARE(frame, frameOf(request));
}

void TestCommandSet::waitForAckOnAFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("result");

    // An ACK is recognised by dataCode 0x40 even when it carries a payload; code 0x2A fails, and
    // so does an ACK with a changed last byte.
    QTest::newRow("ACK") << frameOf(QByteArray::fromHex("40")) << 0;
    QTest::newRow("ACK with payload") << frameOf(QByteArray::fromHex("400102")) << 0;
    QTest::newRow("other dataCode") << frameOf(QByteArray::fromHex("2a02")) << -1;
    QTest::newRow("ACK, wrong checksum") << badChecksumFrame(0x40, {}) << -1;
}

void TestCommandSet::waitForAckOnAFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, result);

    // The late completion frame follows startMemoryErase, as in the erase.
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.sim().setMemory(controllerPort, 0, {}, -1));
    // The frame is sent exactly as given in answer to 2a08, so waitForAck reads it as the late
    // completion frame.
    QVERIFY(link.addRule(rawRule(QByteArray::fromHex("2a08"), frame)));
    QCOMPARE(startMemoryErase(link.port()), 0);
    QCOMPARE(waitForAck(link.port()), result);
    // waitForAck only reads: the erase request stays the only frame on the wire.
    QCOMPARE(link.transcript(), QList<QByteArray>{frameOf(QByteArray::fromHex("2a08"))});
}

// Runs the tests under a QCoreApplication, with no window system needed.
QTEST_GUILESS_MAIN(TestCommandSet)
#include "tst_commandset.moc"
