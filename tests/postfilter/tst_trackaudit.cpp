// The audit of line tracks against the subtitle layout, and the candidate blocks it makes.

#include <QtTest>

#include "model/post_filter.h"

using PostFilter::AlignmentMode;
using PostFilter::LayoutStats;

using BandSizes = QMap<int, int>;

namespace {

// A box centred exactly at (cx, cy): width 2 * halfW + 1, height h.
QRect at(int cx, int cy, int halfW = 100, int h = 41)
{
    // QRect corners are inclusive, hence the minus one at the bottom: h = 41 at cy = 640 runs from
    // 620 to 660. An even height has no middle row, so h = 40 runs from 621 to 660, whose integer
    // centre is still 640.
    const int top = cy - (h - 1) / 2;
    return QRect(QPoint(cx - halfW, top), QPoint(cx + halfW, top + h - 1));
}

// A track with one record per time; texts and boxes repeat cyclically.
LineTrack track(const QStringList &texts, const QList<qint64> &times, const QList<QRect> &boxes)
{
    // The times set the number of records, so texts and boxes must not be empty when there are
    // times, or the modulo divides by zero. The box goes into both subs and rects, which keeps the
    // two lists in step.
    LineTrack t;
    for (int i = 0; i < times.size(); ++i) {
        const QRect box = boxes[i % boxes.size()];
        t.subs << My_sub{times[i], {texts[i % texts.size()]}, 1, {box}};
        t.rects << box;
    }
    return t;
}

QList<qint64> span(qint64 duration, int count = 2)
{
    // The step divides by count - 1, so count must be at least 2. The last time is exactly 1000 +
    // duration: span(300, 3) gives 1000, 1150 and 1300.
    QList<qint64> times;
    for (int i = 0; i < count; ++i)
        times << 1000 + duration * i / (count - 1);
    return times;
}

LayoutStats layout(int medianH)
{
    // The centre 640 lies midway between the edges 440 and 840 and equals vCenterY, so a box at
    // (640, 640) has no offset in either direction and medianH alone scales the limits.
    LayoutStats s;
    s.medianH = medianH;
    s.centerMedian = 640;
    s.leftMedian = 440;
    s.rightMedian = 840;
    s.vCenterY = 640;
    s.alignment = AlignmentMode::Center;
    return s;
}

// n records of which the first `pure` read text and the rest read "X".
LineTrack purityTrack(const QString &text, int pure, int n)
{
    // Records 20 ms apart make 100 of them last 1980 ms, so a purity row cannot fail for short
    // time instead. With one box for all records, text is the only thing that varies.
    LineTrack t;
    for (int i = 0; i < n; ++i) {
        t.subs << My_sub{i * 20, {i < pure ? text : QStringLiteral("X")}, 1, {at(640, 640)}};
        t.rects << at(640, 640);
    }
    return t;
}

} // namespace

class TestTrackAudit : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data()
    {
        QTest::addColumn<LineTrack>("track");
        QTest::addColumn<int>("medianH");
        QTest::addColumn<bool>("audited");
        QTest::addColumn<QString>("reason");

        const QRect line = at(640, 640);
        const QStringList sub{"字幕文字"};
        // A single record lasts 0 ms. Like the 99 ms track it is not audited at all, so the reason
        // stays empty although the track does not pass.
        QTest::newRow("single frame") << track(sub, {1000}, {line}) << 40 << false << "";
        QTest::newRow("99 ms") << track(sub, span(99), {line}) << 40 << false << "";
        // This box sits 540 above the line, far beyond the lane's 140, yet the expected reason is
        // the short time: duration takes precedence over position.
        QTest::newRow("100 ms, also out of lane") << track(sub, span(100), {at(640, 100)}) << 40 << true
                                                  << "Too Short Time (<120ms)";
        QTest::newRow("119 ms") << track(sub, span(119), {line}) << 40 << true << "Too Short Time (<120ms)";
        QTest::newRow("120 ms") << track(sub, span(120), {line}) << 40 << true << "";

        // Height ratio against medianH 50.
        QTest::newRow("h_ratio 0.82") << track(sub, span(200), {at(640, 640, 100, 41)}) << 50 << true << "";
        // Heights 40 and 41 average 40.5, and 40.5 / 50 = 0.81, a ratio that no single whole
        // height gives at this median.
        QTest::newRow("h_ratio 0.81")
            << track(sub, span(200), {at(640, 640, 100, 40), at(640, 640, 100, 41)}) << 50 << true
            << "Non-Standard Height In-Lane";
        // The boxes are those of the row before and only the duration differs, so an odd height
        // alone must not reject a line that stays this long.
        QTest::newRow("h_ratio 0.81 for 500 ms")
            << track(sub, span(500), {at(640, 640, 100, 40), at(640, 640, 100, 41)}) << 50 << true << "";
        QTest::newRow("h_ratio 1.6") << track(sub, span(200), {at(640, 640, 100, 80)}) << 50 << true << "";
        QTest::newRow("h_ratio 1.62") << track(sub, span(200), {at(640, 640, 100, 81)}) << 50 << true
                                      << "Non-Standard Height In-Lane";

        QTest::newRow("one character, purity 0.59") << purityTrack("口", 59, 100) << 40 << true
                                                    << "Low Text Purity (Single Char)";
        QTest::newRow("one character, purity 0.6") << purityTrack("口", 60, 100) << 40 << true << "";
        // The purity is as low as in the first of these rows, but the rule covers single
        // characters only.
        QTest::newRow("two characters, purity 0.59") << purityTrack("口口", 59, 100) << 40 << true << "";

        // Debris: short non-CJK text off the line (0.3 x medianH above) or of odd height.
        QTest::newRow("two letters on the line") << track({"AB"}, span(300), {line}) << 40 << true << "";
        QTest::newRow("two letters above the line")
            << track({"AB"}, span(300), {at(640, 628)}) << 40 << true << "Physical Debris (Score:80)";
        // The scores of the debris rows fit a sum: 40 for the short text, 40 for being off the
        // line (12 = 0.3 x 40) and 30 for the height (52 / 40 = 1.3). That gives 80, 110 and 70,
        // while the 40 of the text alone passes.
        QTest::newRow("two letters above, ratio 1.3")
            << track({"AB"}, span(300), {at(640, 628, 100, 52)}) << 40 << true << "Physical Debris (Score:110)";
        QTest::newRow("two letters of ratio 1.3 on the line")
            << track({"AB"}, span(300), {at(640, 640, 100, 52)}) << 40 << true << "Physical Debris (Score:70)";
        QTest::newRow("two Chinese characters above, ratio 1.3")
            << track({"好的"}, span(300), {at(640, 628, 100, 52)}) << 40 << true << "";
        QTest::newRow("three letters above the line") << track({"ABC"}, span(300), {at(640, 628)}) << 40 << true << "";

        // Lane: 3.5 x medianH vertically, 2.5 x medianH horizontally, both ends inside.
        QTest::newRow("offY 140") << track(sub, span(300), {at(640, 780)}) << 40 << true << "";
        QTest::newRow("offY 141") << track(sub, span(300), {at(640, 781)}) << 40 << true
                                  << "Spatial Outlier (OffX:0, OffY:141)";
        QTest::newRow("offX 100") << track(sub, span(300), {at(740, 640)}) << 40 << true << "";
        // This box lies to the left and the one before to the right, so the offset counts as an
        // absolute distance: 640 - 539 = 101.
        QTest::newRow("offX 101") << track(sub, span(300), {at(539, 640)}) << 40 << true
                                  << "Spatial Outlier (OffX:101, OffY:0)";
        // The mode, not the mean, places the track: two of three boxes on the line.
        QTest::newRow("mode of the boxes") << track(sub, span(300, 3), {line, line, at(640, 100)}) << 40 << true
                                           << "";
        // The same glyph read from a busy picture here and there is no line that stays.
        QTest::newRow("one glyph at three places")
            << track({"名"}, span(300, 3), {at(600, 640, 12), at(700, 620, 12), at(560, 650, 12)}) << 40 << true
            << "Jumping Boxes";
        // Both places lie inside the lane and each holds half of the records, so seeing a place
        // again does not make the text a line that stays.
        QTest::newRow("one glyph at two places, twice")
            << track({"p"}, span(300, 4), {at(600, 640, 12), at(700, 640, 12)}) << 40 << true << "Jumping Boxes";
        // Two records share each time, so the places alternate in the list but both are present in
        // every frame. That is no jump.
        QTest::newRow("the same line twice in each frame")
            << track({"Yes."}, {1000, 1000, 1300, 1300, 1600, 1600}, {at(640, 640), at(640, 560)}) << 40 << true << "";
        // A null box counts as centred at 0, so both offsets equal the layout's 640.
        QTest::newRow("boxes all missing") << track(sub, span(300), {QRect()}) << 40 << true
                                           << "Spatial Outlier (OffX:640, OffY:640)";
    }

    void verdict()
    {
        QFETCH(LineTrack, track);
        QFETCH(int, medianH);
        QFETCH(bool, audited);
        QFETCH(QString, reason);
        const PostFilter::TrackAudit a = PostFilter::auditTrack(track, layout(medianH));
        QCOMPARE(a.audited, audited);
        QCOMPARE(a.reason, reason);
        // An empty reason is not enough to pass, because a track too short to be audited has one
        // too.
        QCOMPARE(a.passed(), audited && reason.isEmpty());
        if (a.passed()) {
            QCOMPARE(a.block.intime, track.subs.first().time);
            QCOMPARE(a.block.outtime, track.subs.last().time);
            QCOMPARE(a.block.list, track.subs);
            QCOMPARE(a.block.test_text.split(',').size(), 3);
        }
    }

    void positionTag_data()
    {
        QTest::addColumn<BandSizes>("bandSizes");
        QTest::addColumn<QString>("tag");
        QTest::newRow("own band") << BandSizes{{20, 5}} << "5,400.5,40";
        // The tag starts with 7, not the sum 14. The bands share their texts ("0", "1" and so on),
        // so seven is both the largest band and the number of distinct texts in the three.
        QTest::newRow("busier neighbour band") << BandSizes{{19, 2}, {20, 5}, {21, 7}} << "7,400.5,40";
        QTest::newRow("bands two away do not count") << BandSizes{{18, 9}, {22, 9}} << "0,400.5,40";
    }

    void positionTag()
    {
        QFETCH(BandSizes, bandSizes);
        QFETCH(QString, tag);
        LayoutStats s = layout(40);
        // The boxes below are centred near 420. Against the default 640 they would be some 220
        // off, beyond the 140 the lane allows, and the track would never reach its tag.
        s.vCenterY = 420;
        for (auto it = bandSizes.cbegin(); it != bandSizes.cend(); ++it)
            for (int i = 0; i < it.value(); ++i)
                s.bandTexts[it.key()].insert(QString::number(i));
        // The tops 400 and 401 average to the 400.5 in the tag, which shows that the fraction
        // survives. Both boxes are 40 high.
        const LineTrack t = track({"字幕"}, span(400), {QRect(QPoint(540, 400), QPoint(740, 439)),
                                                       QRect(QPoint(540, 401), QPoint(740, 440))});
        const PostFilter::TrackAudit a = PostFilter::auditTrack(t, s);
        QVERIFY2(a.passed(), qPrintable(a.reason));
        QCOMPARE(a.block.test_text, tag);
        QCOMPARE(a.block.text, QString("字幕"));
    }

    void tagNumbersUseSixSignificantDigits_data()
    {
        QTest::addColumn<float>("top");
        QTest::addColumn<float>("height");
        QTest::addColumn<QString>("tag");
        QTest::newRow("whole") << 620.0f << 40.0f << "3,620,40";
        QTest::newRow("thirds") << 620.333333f << 40.666667f << "3,620.333,40.6667";
        // Six significant digits turn to exponent form for very large and very small values, so a
        // reader of the tag must accept 1.23457e+06 as a number.
        QTest::newRow("large") << 1234567.0f << 0.00001f << "3,1.23457e+06,1e-05";
    }

    void tagNumbersUseSixSignificantDigits()
    {
        QFETCH(float, top);
        QFETCH(float, height);
        QFETCH(QString, tag);
        QCOMPARE(PostFilter::positionTag(3, top, height), tag);
    }
};

QTEST_GUILESS_MAIN(TestTrackAudit)
#include "tst_trackaudit.moc"
